// The page's entry, kept small so that it runs as soon as it arrives. WebKit shows a page on the
// screen once it has loaded (or once it has drawn a good deal of text, which the bare shell of
// index.html has not), so the workbench and the matching worker are loaded only after the load
// event: the shell is on the screen while they arrive.
import { prestartWorker } from './prestart';
import type { WorkerLike } from './run-loop';
import { getShell } from './shell';

const shell = getShell();
function load(): void {
  const worker = prestartWorker(
    () => new Worker(new URL('./matching-worker.js', import.meta.url), { type: 'module' }) as unknown as WorkerLike,
  );
  void import('./start').then(({ start }) => start(shell, worker));
}
if (document.readyState === 'complete') load();
else window.addEventListener('load', load, { once: true });
