// The run loop's spare workers: which engines get a spare loading beside the worker that runs, and
// when it starts, so that a run stopped at its time limit hands over to an engine already loaded.
import { engineFor, engineLoaders, type EngineLoader } from '../../engines/loaders';
import { flavorInFlight, type Loop } from './run-state';

/**
 * An engine whose load took at least this long gets a spare worker loading it beside the one that
 * runs: a run stopped at its time limit then hands over to the spare rather than waiting for the
 * engine to load again. A whole language runtime gets one however quickly it loaded (see
 * `runsOnRuntime`).
 */
export const spareAfterLoad = 1_000;

/**
 * Whether `flavor` runs on a whole language runtime (Python's interpreter, say). Its load is quick
 * only while the machine is: from a kept snapshot it takes half a second on a quiet machine and
 * tens of seconds on a busy one, so a stop must never wait for it.
 */
export function runsOnRuntime(flavor: string): boolean {
  return loaderOf(flavor)?.runtime === true;
}

function loaderOf(flavor: string): EngineLoader | undefined {
  const choice = engineFor(flavor);
  return choice === undefined ? undefined : engineLoaders[choice.key];
}
/** Whether `flavor`'s runtime has its spare start once the running worker has compiled its module (see `EngineLoader.spareOnceCompiled`). */
function sparesOnceCompiled(flavor: string): boolean {
  return loaderOf(flavor)?.spareOnceCompiled === true;
}

/** Starts a spare of `flavor`'s engine: one spare at a time, and a runtime's comes first (another engine reloads in a second or two). */
export function keepSpare(loop: Loop, flavor: string): void {
  const holding = loop.workers.spareFlavor;
  if (holding !== null && holding !== flavor && runsOnRuntime(holding) && !runsOnRuntime(flavor)) return;
  loop.workers.keepSpare(flavor);
}

/**
 * A runtime's spare starts as soon as the running worker holds the runtime: at once when a run is
 * sent to a worker that has it loaded, else when its load ends. If the run runs away, the stop
 * hands over to the spare rather than loading the runtime again. Not beside the worker's own load:
 * a first load with nothing saved yet builds the runtime from scratch, which doing twice at once
 * only slows, and the spare that starts after it loads from what that first load saved. (A runtime
 * whose load keeps only its compiled module starts its spare once that is compiled: see
 * `onCompiledModule`.)
 */
export function keepRuntimeSpare(loop: Loop): void {
  const flavor = flavorInFlight(loop.state);
  if (flavor !== null && runsOnRuntime(flavor) && !loop.state.unloadable.has(flavor)) keepSpare(loop, flavor);
}

/**
 * The running worker has compiled a runtime's module. While it loads a runtime that keeps nothing
 * else between loads, the spare starts now, handed that module, beside the rest of the load.
 */
export function onCompiledModule(loop: Loop): void {
  const { phase, unloadable } = loop.state;
  const flavor = flavorInFlight(loop.state);
  if (phase.kind === 'load' && flavor !== null && sparesOnceCompiled(flavor) && !unloadable.has(flavor)) keepSpare(loop, flavor);
}
