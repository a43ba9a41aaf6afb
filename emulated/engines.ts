// The engines of this folder as the loader table (engines/loaders.ts) makes them: Emacs* loaded on
// first use, in a chunk of its own; VBScript* made afresh for every run.
import type { EmulatedEngines } from '../engines/loaders';
import type { EmacsTables } from './emacs-chars';
import { VBScriptStarRegex } from './vbscript-star';

export const emulatedEngines: EmulatedEngines = {
  loadEmacsStar: async (tables) => (await import('./emacs-star')).EmacsStarRegex.load(tables as EmacsTables),
  makeVBScriptStar: () => new VBScriptStarRegex(),
};
