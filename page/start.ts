// The workbench and everything it draws, loaded by the page's entry as a module of its own.
import { createPatternAnalysis } from './run/analysis';
import { makeMatchingWorker } from './editors/main-road';
import type { WorkerLike } from './run/run-loop';
import type { Shell } from './host/shell';
import { startWorkbench } from './workbench';

/** Starts the workbench over the page's document; its first matching worker is `early`'s when it has one. */
export function start(shell: Shell, early: () => WorkerLike | null): void {
  startWorkbench(shell, { analysis: createPatternAnalysis, makeWorker: () => early() ?? makeMatchingWorker() });
}
