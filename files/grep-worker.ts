// The grep worker: a module worker that holds a folder's texts and searches, replaces and
// collects across them with each flavor's own engine. It tells its owner when a slice's pattern
// begins to run, and its owner terminates it when the slice then takes too long, which also discards every engine it loaded. Engine modules come compiled from its
// owner, which compiles each once for all its workers; a run's large request body goes to the host
// through the owner, where it takes them (host-bodies.ts).

import { createEngineLoading } from '../engines/engine-loading';
import { provideEmulatedEngines } from '../engines/loaders';
import { emulatedEngines } from '../emulated/engines';
import { createGrepHandler, type GrepMessage } from './grep';
import { createModuleAsker, type ModuleAnswer } from '../engines/shared-modules';
import { createBodyAsker, isBodiesTakenMessage, isBodyTicket } from '../engines/host-bodies';

interface WorkerScope {
  location: { href: string };
  postMessage(message: unknown, transfer?: ArrayBuffer[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
provideEmulatedEngines(emulatedEngines);
const modules = createModuleAsker((message) => scope.postMessage(message));
// Large request bodies go to the host through the owner, where it takes them.
const bodies = createBodyAsker((message, transfer) => scope.postMessage(message, transfer));
const handler = createGrepHandler({
  loading: createEngineLoading({ base: scope.location.href, sharedModule: modules.ask, sendAhead: bodies }),
  tell: (message) => scope.postMessage(message),
});
scope.onmessage = (event) => {
  const message = event.data as GrepMessage | ModuleAnswer;
  if (message.kind === 'module') {
    modules.answered(message);
    return;
  }
  if (isBodiesTakenMessage(message)) return bodies.taken();
  if (isBodyTicket(message)) return bodies.answered(message);
  void handler.handle(message).then((reply) => scope.postMessage(reply));
};
