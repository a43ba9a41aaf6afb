import type { WorkerLike } from '../../workbench/run/run-loop';

/**
 * Makes a worker at once and hands it out to the first caller, so that its code loads while the
 * rest of the page is still arriving. Answers null to every later caller, and to the first one when
 * the worker could not be made or failed before it was taken: the caller then makes its own, whose
 * failure reaches its own error handler.
 */
export function prestartWorker(make: () => WorkerLike): () => WorkerLike | null {
  let worker: WorkerLike | null;
  try {
    worker = make();
  } catch {
    worker = null;
  }
  let failed = false;
  if (worker) worker.onerror = () => void (failed = true);
  return () => {
    const taken = worker;
    worker = null;
    if (taken && failed) {
      taken.terminate();
      return null;
    }
    if (taken) taken.onerror = null;
    return taken;
  };
}
