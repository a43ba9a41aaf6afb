// The address of a file bundled beside the page, such as a worker: it sits in the folder of the
// page (or of the worker that asks), while the asking code may have been bundled into a chunk in
// another folder, so the address is taken from the location rather than from the module.

import { withSession } from './worker-sessions';

/** The address of `name` in the page's own folder. */
export function pageFile(name: string): URL {
  return new URL(name, globalThis.location.href);
}

/**
 * A new matching worker, from the page's folder, named with a session of its own: ending it ends
 * any run it left with the host.
 */
export function newMatchingWorker(): Worker {
  return withSession((name) => new Worker(pageFile('matching-worker.js'), { type: 'module', name }));
}
