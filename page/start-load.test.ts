// @vitest-environment happy-dom
import { expect, it } from 'vitest';

// The workbench's modules load before its first frame: a number formatter made as they load costs
// the page's thread the locale's number data (about 10 ms) before anything is drawn.
it('loading the workbench formats no number in the locale’s way', async () => {
  const made: string[] = [];
  const real = { NumberFormat: Intl.NumberFormat, toLocaleString: Number.prototype.toLocaleString };
  Intl.NumberFormat = function (...args: ConstructorParameters<typeof Intl.NumberFormat>) {
    made.push(`Intl.NumberFormat(${JSON.stringify(args)})`);
    return new real.NumberFormat(...args);
  } as unknown as typeof Intl.NumberFormat;
  Number.prototype.toLocaleString = function (this: number, ...args: Parameters<number['toLocaleString']>) {
    made.push(`${this}.toLocaleString(${JSON.stringify(args)})`);
    return real.toLocaleString.apply(this, args);
  };
  try {
    await import('./start');
  } finally {
    Intl.NumberFormat = real.NumberFormat;
    Number.prototype.toLocaleString = real.toLocaleString;
  }
  expect(made).toEqual([]);
});
