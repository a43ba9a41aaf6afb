// The page's entry, kept small so that it runs as soon as it arrives: it makes the host's shell and
// the matching worker (whose code then loads while the workbench's does), and loads the workbench
// as a module of its own.
import { prestartWorker } from './host/prestart';
import type { WorkerLike } from './run/run-loop';
import { getShell } from './host/shell';
import { newMatchingWorker } from '../engines/page-files';

// Marks of the page's start, for the start-up benchmarks to read.
performance.mark('glimmet: entry');
const shell = getShell();
const worker = prestartWorker(() => newMatchingWorker() as unknown as WorkerLike);
void import('./start').then(({ start }) => {
  performance.mark('glimmet: workbench loaded');
  start(shell, worker);
  performance.mark('glimmet: workbench made');
});
