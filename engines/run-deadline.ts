// The time a run's owner gave it. Ending a worker doesn't reliably interrupt WebAssembly that
// never calls out: the stopped search may go on in the ended worker, a busy thread, until it
// would have finished. So the engines whose match loops call out of the module every so often
// check here whether the run is past its time; past it (and past a margin, so that the owner's
// own stop is what the user sees), the call throws and unwinds the engine's code.
//
// An engine outside the worker (the installed JDK's companion) is first carried the run's text,
// which is no part of its own work and may take long on a large text: meanwhile the run's time
// stands still, and its owner is told so that its limit waits too.

/** How long after the owner's limit the worker gives up by itself, in milliseconds. */
export const deadlineMargin = 500;

/** Thrown out of an engine's call when its run went past its owner's limit; nothing is answered. */
export class AbandonedRun extends Error {
  constructor() {
    super('The run went past its time limit.');
  }
}

/** Told `true` when a run's text begins its way to an engine outside the worker, `false` once it is there. */
export type CarryListener = (carrying: boolean) => void;

let deadline = Infinity;
let runLimit: number | undefined;
let carryListener: CarryListener | undefined;
let searchListener: (() => void) | undefined;

/**
 * Starts the clock of a run that its owner stops after `limit` ms; without one the run has no end.
 * `onCarry` hears of the run's text being carried (see `carryingText`).
 */
export function startRunClock(limit: number | undefined, onCarry?: CarryListener): void {
  runLimit = typeof limit === 'number' && Number.isFinite(limit) && limit > 0 ? limit : undefined;
  deadline = runLimit === undefined ? Infinity : performance.now() + runLimit + deadlineMargin;
  carryListener = onCarry;
}

export function stopRunClock(): void {
  deadline = Infinity;
  runLimit = undefined;
  carryListener = undefined;
}

/** The run's text is on its way to an engine outside the worker: the run's time stands still until `textCarried`. */
export function carryingText(): void {
  deadline = Infinity;
  carryListener?.(true);
}

/** The run's text has reached its engine: the run has its whole limit from now, for the engine's own work. */
export function textCarried(): void {
  if (runLimit !== undefined) deadline = performance.now() + runLimit + deadlineMargin;
  carryListener?.(false);
}

/** Throws `AbandonedRun` when the run is past its time. Cheap enough for a match loop's call out. */
export function checkRunClock(): void {
  if (runPastTime()) throw new AbandonedRun();
}

/** Whether the run is past its time: for engines that give up by their own means. */
export function runPastTime(): boolean {
  return deadline !== Infinity && performance.now() > deadline;
}

/**
 * WASI's `sched_yield`, for engines whose match loops yield every so often: where a run past its
 * time gives up.
 */
export function yieldToRunClock(): number {
  checkRunClock();
  return 0;
}

/**
 * Hears, once, that the run's search is done (see `searchDone`); `undefined` stops listening.
 * The worker tells the run's owner, whose time limit then no longer holds.
 */
export function onSearchDone(listener: (() => void) | undefined): void {
  searchListener = listener;
}

/**
 * Called by an engine once its search is done, before it makes the replaced text: what remains is
 * no part of the engine's own work, on a large text as on a small one, and the run's limit no
 * longer holds.
 */
export function searchDone(): void {
  deadline = Infinity;
  const listener = searchListener;
  searchListener = undefined;
  listener?.();
}
