// The page's own copies of the engines, on the main thread, used only to compile: to learn
// whether a pattern compiles (before a history entry is kept) and, beside the Pomsky compiler,
// for Pomsky flavors. All matching happens in workers. Each engine has one memoised loader that
// resolves the engine's files against the page's own script and forgets a failed load; there is
// no copy of the ICU, Python, .NET, Java, VBScript* or JavaScript engines here.

import { isPomsky, targetFlavor, type FlavorId } from '../flavors/registry';
import type { RegexEngine } from './contract';
import { engineFiles, withDialect, type FetchedFile } from './engine-loading';
import { engineFor, engineKeys, engineLoaders, type EngineKey, type EngineLoader } from './loaders';
import type { PomskyCompiler } from './pomsky/pomsky';

/** One promise shared by every caller; a failed one is forgotten, so the next call tries again. */
export function memoised<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (pending) return pending;
    const attempt = Promise.resolve().then(load);
    pending = attempt;
    attempt.catch(() => {
      if (pending === attempt) pending = null;
    });
    return attempt;
  };
}

/** The loadable engines the page carries no copy of. */
const notOnPage = ['icu', 'python', 'dotnet', 'java'] as const satisfies readonly EngineKey[];
type PageEngineKey = Exclude<EngineKey, (typeof notOnPage)[number]>;
const isPageKey = (key: EngineKey): key is PageEngineKey => !(notOnPage as readonly EngineKey[]).includes(key);
/** The engines the page carries a copy of. */
const pageEngineKeys = engineKeys.filter(isPageKey);

export interface PageEnginesOptions {
  /** What the engines' files resolve against: the page's script. */
  base: string;
  fetch?: (url: string) => Promise<FetchedFile>;
  loaders?: Readonly<Record<EngineKey, EngineLoader>>;
}

export interface PageEngines {
  loadPcre2(): Promise<RegexEngine>;
  loadGo(): Promise<RegexEngine>;
  loadRust(): Promise<RegexEngine>;
  loadRe2(): Promise<RegexEngine>;
  loadPosix(): Promise<RegexEngine>;
  loadCpp(): Promise<RegexEngine>;
  loadLua(): Promise<RegexEngine>;
  loadVim(): Promise<RegexEngine>;
  loadRuby(): Promise<RegexEngine>;
  loadPerl(): Promise<RegexEngine>;
  loadSwift(): Promise<RegexEngine>;
  loadEmacsStar(): Promise<RegexEngine>;
  /** The Pomsky* compiler; a bad status fails with "Couldn’t load Pomsky (<status>)". */
  loadPomsky(): Promise<PomskyCompiler>;
  /**
   * The engine that compiles a flavor's patterns here, with its dialect bound (for a Pomsky
   * flavor, its target's), or undefined when the page has no copy of it.
   */
  compilerFor(flavor: FlavorId): Promise<RegexEngine> | undefined;
  /** Starts loading what a flavor needs, ignoring a failure; called when a flavor is chosen. */
  preload(flavor: FlavorId): void;
}

export function createPageEngines(options: PageEnginesOptions): PageEngines {
  const loaders = options.loaders ?? engineLoaders;
  const fetchFile = options.fetch ?? ((url: string) => fetch(url));
  const load = {} as Record<PageEngineKey, () => Promise<RegexEngine>>;
  for (const key of pageEngineKeys) {
    const loader = loaders[key];
    load[key] = memoised(() => loader.load(engineFiles(loader.name, options.base, fetchFile)));
  }
  const loadPomsky = memoised(async () => {
    const response = await fetchFile(new URL('wasm/pomsky.wasm', options.base).href);
    if (!response.ok) throw new Error(`Couldn’t load Pomsky (${response.status})`);
    const [{ PomskyCompiler }, bytes] = await Promise.all([import('./pomsky/pomsky'), response.arrayBuffer()]);
    return PomskyCompiler.load(bytes);
  });

  function compilerFor(flavor: FlavorId): Promise<RegexEngine> | undefined {
    const choice = engineFor(isPomsky(flavor) ? targetFlavor(flavor) : flavor);
    if (!choice || !isPageKey(choice.key)) return undefined;
    const { dialect } = choice;
    const engine = load[choice.key]();
    return dialect === undefined ? engine : engine.then((loaded) => withDialect(loaded, dialect));
  }

  return {
    loadPcre2: load.pcre2,
    loadGo: load.go,
    loadRust: load.rust,
    loadRe2: load.re2,
    loadPosix: load.posix,
    loadCpp: load.cpp,
    loadLua: load.lua,
    loadVim: load.vim,
    loadRuby: load.ruby,
    loadPerl: load.perl,
    loadSwift: load.swift,
    loadEmacsStar: load.emacs,
    loadPomsky,
    compilerFor,
    preload(flavor) {
      compilerFor(flavor)?.catch(() => {});
    },
  };
}

let shared: PageEngines | null = null;

/** The page's engines, resolved against the page's own script (made on first use). */
export function pageEngines(): PageEngines {
  shared ??= createPageEngines({ base: import.meta.url });
  return shared;
}
