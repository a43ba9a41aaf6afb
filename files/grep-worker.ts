// The grep worker: a module worker that holds a folder's texts and searches, replaces and
// collects across them with each flavor's own engine. Its owner terminates it when a slice takes
// too long, which also discards every engine it loaded.

import { createEngineLoading } from '../engines/engine-loading';
import { provideEmulatedEngines } from '../engines/loaders';
import { emulatedEngines } from '../emulated/engines';
import { createGrepHandler, type GrepMessage } from './grep';

interface WorkerScope {
  location: { href: string };
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
provideEmulatedEngines(emulatedEngines);
const handler = createGrepHandler({ loading: createEngineLoading({ base: scope.location.href }) });
scope.onmessage = (event) => {
  void handler.handle(event.data as GrepMessage).then((reply) => scope.postMessage(reply));
};
