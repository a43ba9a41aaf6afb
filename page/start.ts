// The workbench and everything it draws, loaded by the page's entry as a module of its own.
import { provideEmulatedEngines } from '../engines/loaders';
import { emulatedEngines } from '../emulated/engines';
import { createPatternAnalysis } from './analysis';
import { makeMatchingWorker } from './main-road';
import { pagePatternReader } from '../workbench/run/pattern-reading';
import type { WorkerLike } from '../workbench/run/run-loop';
import type { Shell } from '../files/shell';
import { startWorkbench } from './workbench';
import type { EarlyMenu } from './dialogs/app-menu';

/**
 * Starts the workbench over the page's document; its first matching worker is `early`'s when it
 * has one, and its menu bar the one `earlyMenu` sent.
 */
export function start(shell: Shell, early: () => WorkerLike | null, earlyMenu?: EarlyMenu): void {
  // The page's own copies of the engines compile Emacs* patterns too.
  provideEmulatedEngines(emulatedEngines);
  startWorkbench(shell, {
    analysis: (host) => createPatternAnalysis(host, pagePatternReader()),
    makeWorker: () => early() ?? makeMatchingWorker(),
    earlyMenu,
  });
}
