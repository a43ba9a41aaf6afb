// The matching worker: a module worker that answers run requests of every flavor, loading each
// engine the first time a request needs it. It keeps no time limit: its owner terminates it when
// a run takes too long, which also discards every engine it loaded.

import { emulatedEngines } from '../emulated/engines';
import { createEngineLoading } from './engine-loading';
import { provideEmulatedEngines } from './loaders';
import { createMatcher, type SentMessage } from './matching';

interface WorkerScope {
  location: { href: string };
  postMessage(message: unknown, transfer: ArrayBuffer[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
provideEmulatedEngines(emulatedEngines);
const matcher = createMatcher({
  loading: createEngineLoading({ base: scope.location.href }),
  post: (message: SentMessage, transfer: ArrayBuffer[]) => scope.postMessage(message, transfer),
});
scope.onmessage = (event) => {
  void matcher.handle(event.data);
};
