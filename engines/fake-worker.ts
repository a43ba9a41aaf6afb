// A matching worker in the test's own thread, for tests of the tools that run patterns through an
// engine client: the real matcher over a loader table the test chooses, answering asynchronously
// as a worker does. Every loader in the table that the test does not name is absent.

import type { WorkerLike } from './client';
import { createEngineLoading } from './engine-loading';
import { FakeEngine } from './fake-engine';
import { absent, absentFresh, engineLoaders, type EngineKey, type EngineLoader } from './loaders';
import { createMatcher } from './matching';
import { isShareModulesMessage } from './shared-modules';

/** A loader that makes a `FakeEngine` (a literal finder), named as the real engine is. */
export function fakeLoader(key: EngineKey): EngineLoader {
  return { name: engineLoaders[key].name, load: async () => new FakeEngine() };
}

/** Every engine absent except those given; `vbscript` absent too unless `fresh` makes it. */
export function fakeLoaders(present: Partial<Record<EngineKey, EngineLoader>>): Record<EngineKey, EngineLoader> {
  const table = {} as Record<EngineKey, EngineLoader>;
  for (const key of Object.keys(engineLoaders) as EngineKey[]) table[key] = present[key] ?? absent(engineLoaders[key].name);
  return table;
}

/** The next turn of the event loop, as a worker's message arrives: without the timers' minimum delay where Node offers that. */
const later: (run: () => void) => void =
  typeof setImmediate === 'function' ? (run) => void setImmediate(run) : (run) => void setTimeout(run, 0);

export interface FakeWorkerRig {
  makeWorker(): WorkerLike;
  /** The texts each request carried (undefined: the worker's kept one). */
  texts: (string | undefined)[];
}

/** Workers over one loader table; the table is read at each request, so a test may fill a row later. */
export function fakeWorkers(loaders: () => Record<EngineKey, EngineLoader>): FakeWorkerRig {
  const texts: (string | undefined)[] = [];
  return {
    texts,
    makeWorker() {
      const table = new Proxy({} as Record<EngineKey, EngineLoader>, { get: (_, key) => loaders()[key as EngineKey] });
      const loading = createEngineLoading({
        base: 'glimmet://localhost/matching-worker.js',
        loaders: table,
        // VBScript* is made afresh for each run; here it is absent, never the web view's engine.
        fresh: { vbscript: absentFresh('VBScript*') },
        fetch: async () => ({ ok: true, status: 200, arrayBuffer: async () => new ArrayBuffer(8), json: async () => ({}) }),
      });
      let alive = true;
      const worker: WorkerLike = {
        onmessage: null,
        onerror: null,
        terminate() {
          alive = false;
        },
        postMessage(message) {
          // This stand-in compiles its own modules, as a worker never told that its owner shares them.
          if (isShareModulesMessage(message)) return;
          texts.push((message as { text?: string }).text);
          void matcher.handle(message);
        },
      };
      const matcher = createMatcher({
        loading,
        post: (data) =>
          later(() => {
            if (alive) worker.onmessage?.({ data });
          }),
      });
      return worker;
    },
  };
}
