// The Debugger panel's worker client: one debug worker with a time limit of its own. One request
// in flight at most: a new request while one is still running terminates that worker (the older
// request never answers) and starts a fresh one; a request past the limit terminates the worker
// and answers the time-limit message; the next request starts a new worker. A worker left without
// a request for a while is terminated too, with the engines it loaded.
import { idleWorkerLimit, type WorkerLike } from '../client';
import { errorResult, type DebugRequest, type DebugResult } from './steps';
import { pageFile } from '../page-files';

/** How long a debug run may take, in milliseconds. */
export const debugLimit = 15_000;

export function debugStoppedMessage(limit: number): string {
  return `Stopped after ${Math.round(limit / 1000)} s without finishing.`;
}

export interface DebugClient {
  /** Steps through one match; never fails (every failure is the result's error). */
  run(request: Omit<DebugRequest, 'id'>): Promise<DebugResult>;
  /** Abandons the request in flight, if any: it never answers. */
  cancel(): void;
}

export interface DebugClientOptions {
  limit?: number;
  /** Makes the worker; a module worker running the debug worker by default. */
  makeWorker?: () => WorkerLike;
}

function makeDebugWorker(): WorkerLike {
  return new Worker(pageFile('debug-worker.js'), { type: 'module' }) as unknown as WorkerLike;
}

interface InFlight {
  id: number;
  answer: (result: DebugResult) => void;
  timer: ReturnType<typeof setTimeout>;
}

export function createDebugClient(options: DebugClientOptions = {}): DebugClient {
  const limit = options.limit ?? debugLimit;
  const makeWorker = options.makeWorker ?? makeDebugWorker;
  let worker: WorkerLike | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;
  let lastId = 0;
  let inFlight: InFlight | null = null;

  function dropWorker(): void {
    clearTimeout(idleTimer);
    worker?.terminate();
    worker = null;
  }

  function finish(result: DebugResult): void {
    const request = inFlight;
    if (!request) return;
    inFlight = null;
    clearTimeout(request.timer);
    request.answer(result);
  }

  function cancel(): void {
    if (!inFlight) return;
    clearTimeout(inFlight.timer);
    inFlight = null;
    dropWorker();
  }

  function start(): WorkerLike | null {
    try {
      const made = makeWorker();
      made.onmessage = (event) => {
        const data = event.data as { id?: unknown; result?: DebugResult } | null;
        if (made === worker && inFlight && data?.id === inFlight.id && data.result) {
          idleTimer = setTimeout(dropWorker, idleWorkerLimit);
          finish(data.result);
        }
      };
      made.onerror = (event) => {
        event.preventDefault();
        if (made !== worker) return;
        dropWorker();
        finish(errorResult(`The debugger failed: ${event.message || 'an unknown error'}`));
      };
      return made;
    } catch {
      // A worker that cannot start sends nothing: the request ends when its timer fires.
      return null;
    }
  }

  return {
    run(request) {
      cancel();
      clearTimeout(idleTimer);
      worker ??= start();
      const id = ++lastId;
      return new Promise<DebugResult>((answer) => {
        const timer = setTimeout(() => {
          dropWorker();
          finish(errorResult(debugStoppedMessage(limit), true));
        }, limit);
        inFlight = { id, answer, timer };
        try {
          worker?.postMessage({ id, ...request });
        } catch {
          // Nothing was sent; the timer ends the request.
        }
      });
    },
    cancel,
  };
}
