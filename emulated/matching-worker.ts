// The matching worker: a module worker that answers run requests of every flavor, loading each
// engine the first time a request needs it. It keeps no time limit: its owner terminates it when
// a run takes too long, which also discards every engine it loaded. A runtime's module it compiles
// is told to the owner, which hands it to the workers it makes later; every other engine module
// comes compiled from an owner that said it shares them, which compiles each once for all its
// workers (without that word the worker compiles its own). An owner that takes request bodies
// sends a run's large one to the host ahead of it (host-bodies.ts). It stands here, above engines/, as the
// program that puts the loader table and the engines of this folder together.

import { emulatedEngines } from './engines';
import { createEngineLoading } from '../engines/engine-loading';
import { provideEmulatedEngines } from '../engines/loaders';
import { isCompiledModuleMessage, type CompiledModuleMessage, type CompiledModules } from '../engines/hosted/compiled-modules';
import { createMatcher, type SentMessage } from '../engines/matching';
import { createModuleAsker, isShareModulesMessage, type ModuleAnswer } from '../engines/shared-modules';
import { createBodyAsker, isBodiesTakenMessage, isBodyTicket } from '../engines/host-bodies';

interface WorkerScope {
  location: { href: string };
  postMessage(message: unknown, transfer: ArrayBuffer[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
provideEmulatedEngines(emulatedEngines);

// Runtime modules handed in by the owner, compiled by an earlier worker.
const handed = new Map<string, WebAssembly.Module>();
const modules: CompiledModules = {
  get: (url) => handed.get(url),
  compiled(url, module) {
    const message: CompiledModuleMessage = { compiledModule: url, module };
    try {
      scope.postMessage(message, []);
    } catch {
      // A module that can't be posted: the next worker compiles its own.
    }
  },
};

const asker = createModuleAsker((message) => scope.postMessage(message, []));
let sharing = false;
const sharedModule = (url: string): Promise<WebAssembly.Module> =>
  sharing ? asker.ask(url) : Promise.reject(new Error('The owner shares no modules.'));
// Large request bodies go to the host through the owner, where it takes them.
const bodies = createBodyAsker((message, transfer) => scope.postMessage(message, transfer));
const matcher = createMatcher({
  loading: createEngineLoading({ base: scope.location.href, runtimeModules: modules, sharedModule, sendAhead: bodies }),
  post: (message: SentMessage, transfer: ArrayBuffer[]) => scope.postMessage(message, transfer),
});
scope.onmessage = (event) => {
  if (isCompiledModuleMessage(event.data)) handed.set(event.data.compiledModule, event.data.module);
  else if (isShareModulesMessage(event.data)) sharing = true;
  else if (isBodiesTakenMessage(event.data)) bodies.taken();
  else if (isBodyTicket(event.data)) bodies.answered(event.data);
  else if ((event.data as ModuleAnswer | null)?.kind === 'module') asker.answered(event.data as ModuleAnswer);
  else void matcher.handle(event.data);
};
