// Test workers: each made worker keeps what was posted to it and whether it was terminated, and
// the test answers or fails it through its handlers.
import type { WorkerLike } from './client';
import { isShareModulesMessage } from './shared-modules';

export interface FakeWorker extends WorkerLike {
  posted: unknown[];
  terminated: boolean;
}

/** A maker of fake workers and every worker it made, in order. */
export function fakeWorkers(): { made: FakeWorker[]; makeWorker: () => FakeWorker } {
  const made: FakeWorker[] = [];
  const makeWorker = (): FakeWorker => {
    const worker: FakeWorker = {
      posted: [],
      terminated: false,
      onmessage: null,
      onerror: null,
      postMessage(message) {
        if (isShareModulesMessage(message)) return;
        worker.posted.push(message);
      },
      terminate() {
        worker.terminated = true;
      },
    };
    made.push(worker);
    return worker;
  };
  return { made, makeWorker };
}
