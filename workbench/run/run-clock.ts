// The run loop's timers and time: the page's own, or a fake one in tests.
import { clockTick, now } from '../../engines/contract';

/** Timers and the time, replaceable in tests. */
export interface Clock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** The step of the clock the engines time their runs with, in milliseconds; unknown when absent. */
  step?(): number;
  /** Milliseconds from some fixed moment. */
  now(): number;
}

let measuredStep: number | undefined;

export const realClock: Clock = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  // The worker's clock is the page's, coarsened alike by the web view; measured once, in a few
  // milliseconds at most (a clock that does not move in that time counts as a millisecond's).
  step: () => (measuredStep ??= clockTick(now, 3, 100_000)),
  now,
};
