// How a duration reads: never finer than the clock that measured it.

import { grouped } from './texts';

/**
 * A duration for people: "< 0.01 ms", two significant digits below 10 ms, whole milliseconds
 * below 10 s, then seconds with one decimal. With a resolution (the clock's step), no digit finer
 * than it is shown, and a value below it reads "< " and the step.
 */
export function formatDuration(ms: number, resolution = 0): string {
  if (resolution > 0.01 && ms < resolution) return `< ${formatDuration(resolution, resolution)}`;
  if (ms < 0.01) return '< 0.01 ms';
  if (ms < 10) {
    let digits = ms.toPrecision(2);
    if (resolution > 0) {
      const allowed = Math.max(0, Math.ceil(-Math.log10(resolution) - 1e-9));
      const decimals = (digits.split('.')[1] ?? '').length;
      if (decimals > allowed) digits = ms.toFixed(allowed);
    }
    return `${digits} ms`;
  }
  if (ms < 10_000) return `${grouped(Math.round(ms))} ms`;
  return `${(ms / 1000).toFixed(1)} s`;
}

