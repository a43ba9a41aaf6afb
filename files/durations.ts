// How a duration reads: never finer than the clock that measured it.

import { grouped } from './grouped';

/** Two significant digits, and no decimal finer than `step` (0: any). */
function digitsOf(value: number, step: number): string {
  let digits = value.toPrecision(2);
  if (step > 0) {
    const allowed = Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));
    const decimals = (digits.split('.')[1] ?? '').length;
    if (decimals > allowed) digits = value.toFixed(allowed);
  }
  return digits;
}

/**
 * A duration for people: two significant digits below 10 ms, whole milliseconds below 10 s, then
 * seconds with one decimal; below 0.01 ms, microseconds when a clock as fine measured them, else
 * "< 0.01 ms". With a resolution (the clock's step), no digit finer than it is shown, and a value
 * below it reads "< " and the step.
 */
export function formatDuration(ms: number, resolution = 0): string {
  if (resolution > 0 && ms < resolution) return `< ${formatDuration(resolution, resolution)}`;
  if (ms < 0.01) return resolution > 0 ? `${digitsOf(ms * 1000, resolution * 1000)} µs` : '< 0.01 ms';
  if (ms < 10) return `${digitsOf(ms, resolution)} ms`;
  if (ms < 10_000) return `${grouped(Math.round(ms))} ms`;
  return `${(ms / 1000).toFixed(1)} s`;
}

