// The engines the program has loaded, in any of its workers: the run loop's, an engine client's.
// A worker that loads an engine the program already has is making its own copy, not waiting for
// the engine to arrive: what the page says of an engine still loading is said of its first load
// only. Engines are told apart by their key, so that the dialects of one engine count as one.

import { engineFor } from './loaders';

export interface LoadedEngines {
  /** A worker has answered a run of `flavor` on its engine. */
  mark(flavor: string): void;
  /** Whether `flavor`'s engine has loaded in some worker of the program. */
  has(flavor: string): boolean;
}

export function createLoadedEngines(): LoadedEngines {
  const loaded = new Set<string>();
  const keyOf = (flavor: string) => engineFor(flavor)?.key ?? flavor;
  return {
    mark: (flavor) => void loaded.add(keyOf(flavor)),
    has: (flavor) => loaded.has(keyOf(flavor)),
  };
}

let program: LoadedEngines | null = null;

/** The program's one record of the engines it has loaded, made on first use. */
export function programEngines(): LoadedEngines {
  return (program ??= createLoadedEngines());
}
