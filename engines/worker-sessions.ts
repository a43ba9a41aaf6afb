// Workers named with a session of their own (host-door.ts). An owner ends a worker when its run
// took too long or it is no longer needed; an engine whose runs the host carries out must then
// have the host stop what the worker left running (a pattern that backtracks without end would
// otherwise keep the host busy long after its worker was gone). Each such engine says how, in its
// row of the loader table (`EngineLoader.endSession`).

import { newSessionName } from './host-door';
import { engineLoaders, type EngineLoader } from './loaders';

/** The part of a worker this module touches. */
interface Terminable {
  terminate(): void;
}

/** Tells every engine of the loader table that carries runs out in the host that the worker of `session` has ended. */
export function endSession(session: string, loaders: Readonly<Record<string, EngineLoader>> = engineLoaders): void {
  for (const loader of Object.values(loaders)) loader.endSession?.(session);
}

/**
 * A worker made by `make` under a session name, whose `terminate` also ends its session with the
 * host.
 */
export function withSession<W extends Terminable>(make: (name: string) => W): W {
  const name = newSessionName();
  const worker = make(name);
  const terminate = worker.terminate.bind(worker);
  worker.terminate = () => {
    terminate();
    endSession(name);
  };
  return worker;
}
