// The time a run's owner gave it. Ending a worker doesn't reliably interrupt WebAssembly that
// never calls out: the stopped search may go on in the ended worker, a busy thread, until it
// would have finished. So the engines whose match loops call out of the module every so often
// check here whether the run is past its time; past it (and past a margin, so that the owner's
// own stop is what the user sees), the call throws and unwinds the engine's code.

/** How long after the owner's limit the worker gives up by itself, in milliseconds. */
export const deadlineMargin = 500;

/** Thrown out of an engine's call when its run went past its owner's limit; nothing is answered. */
export class AbandonedRun extends Error {
  constructor() {
    super('The run went past its time limit.');
  }
}

let deadline = Infinity;

/** Starts the clock of a run that its owner stops after `limit` ms; without one the run has no end. */
export function startRunClock(limit: number | undefined): void {
  deadline = typeof limit === 'number' && Number.isFinite(limit) && limit > 0 ? performance.now() + limit + deadlineMargin : Infinity;
}

export function stopRunClock(): void {
  deadline = Infinity;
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
