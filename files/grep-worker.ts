// The grep worker: a module worker that holds a folder's texts and searches, replaces and
// collects across them with each flavor's own engine. Its owner terminates it when a slice takes
// too long, which also discards every engine it loaded. Engine modules come compiled from its
// owner, which compiles each once for all its workers.

import { createEngineLoading } from '../engines/engine-loading';
import { provideEmulatedEngines } from '../engines/loaders';
import { emulatedEngines } from '../emulated/engines';
import { createGrepHandler, type GrepMessage } from './grep';
import { createModuleAsker, type ModuleAnswer } from '../engines/shared-modules';

interface WorkerScope {
  location: { href: string };
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
provideEmulatedEngines(emulatedEngines);
const modules = createModuleAsker((message) => scope.postMessage(message));
const handler = createGrepHandler({ loading: createEngineLoading({ base: scope.location.href, sharedModule: modules.ask }) });
scope.onmessage = (event) => {
  const message = event.data as GrepMessage | ModuleAnswer;
  if (message.kind === 'module') {
    modules.answered(message);
    return;
  }
  void handler.handle(message).then((reply) => scope.postMessage(reply));
};
