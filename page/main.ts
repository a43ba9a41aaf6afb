// The page's entry, kept small so that it runs as soon as it arrives: it makes the host's shell and
// the matching worker (whose code then loads while the workbench's does), sends the window's menu
// bar (so that the web view has its size under it before the page is laid out), and loads the
// workbench as a module of its own. The window appears as the workbench is made, and what its
// first frame doesn't need waits until that frame is painted.
import { awaitFirstFrame } from './host/first-frame';
import { prestartWorker } from './host/prestart';
import type { WorkerLike } from '../workbench/run/run-loop';
import { getShell } from './host/shell';
import { newMatchingWorker } from '../engines/page-files';
import { sendAppMenuEarly } from './dialogs/app-menu';

// Marks of the page's start, for the start-up benchmarks to read.
performance.mark('glimmet: entry');
const shell = getShell();
const worker = prestartWorker(() => newMatchingWorker() as unknown as WorkerLike);
const menu = shell.isDesktop ? sendAppMenuEarly(shell) : undefined;
void import('./start').then(({ start }) => {
  performance.mark('glimmet: workbench loaded');
  const firstFrame = awaitFirstFrame(shell);
  start(shell, worker, menu);
  performance.mark('glimmet: workbench made');
  firstFrame.made();
});
