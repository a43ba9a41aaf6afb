// The loader table: which engine runs each flavor, and how each engine is made from its files.
// Every loadable engine has one row; an engine's own folder fills in its `load` with one line,
// as PCRE2's row below does.
//
// The matching worker, the grep worker and Node tests share this table through
// `createEngineLoading` (engine-loading.ts), which fetches once, shares the load between requests
// and forgets a failed one.
//
// The engines written in TypeScript, Emacs* and VBScript*, live in emulated/, which builds on this
// folder: their rows are here, and what makes them is handed in by the program that runs them
// (`provideEmulatedEngines`, at the start of each worker and of the page).

import type { SendAhead } from './host-bodies';
import { cppGrammar } from '../flavors/registry';
import type { EngineDialect, RegexEngine } from './contract';
import type { CompiledModules } from './hosted/compiled-modules';
import type { SnapshotStore } from './hosted/snapshot-store';
import { endJavaSession } from './java/sessions';

// What the page shows of the installed JDK that runs Java is asked through the engine's own code.
export { askInstalledJava, type JavaStatus } from './java/status';

/** The engines a worker loads on first use. */
export const engineKeys = ['pcre2', 'go', 'rust', 're2', 'icu', 'posix', 'cpp', 'lua', 'vim', 'ruby', 'emacs', 'perl', 'swift', 'python', 'dotnet', 'java'] as const;
export type EngineKey = (typeof engineKeys)[number];

/**
 * How a loader reaches its engine's files. In a worker, paths resolve against the worker's own
 * address (the page's files: `wasm/<name>.wasm` for the engine modules); in Node tests against the
 * build's output. A bad HTTP status fails with "Couldn’t load the <name> engine (<status>)".
 */
export interface EngineFiles {
  /** The bytes of one of the page's files, such as "wasm/pcre2.wasm". */
  bytes(path: string): Promise<ArrayBuffer>;
  /**
   * One of the page's engine modules compiled, where the program compiles each once for all its
   * workers; absent where every loader compiles its own from `bytes`.
   */
  module?(path: string): Promise<WebAssembly.Module>;
  /** One of the page's files read as JSON. */
  json(path: string): Promise<unknown>;
  /** The address of a hosted engine's pack (its folder under the host's `engine` scheme), ending in "/". */
  packUrl(folder: string): string;
  /** Where a hosted engine keeps its runtime's snapshot between starts; absent outside the desktop program. */
  snapshots?: SnapshotStore;
  /** Runtime modules other workers compiled, and where those compiled here are told of; absent where workers share none. */
  runtimeModules?: CompiledModules;
  /** The address of the host's commands (ending in "/"); absent outside the desktop program. */
  hostCommands?: string;
  /**
   * Sends a large request body for one of those commands to the host ahead of it, through the
   * worker's owner (host-bodies.ts), answering its ticket, or 0 where it didn't go (the body then
   * goes with its request); absent where the owner takes no bodies.
   */
  sendAhead?: SendAhead;
}

/** An engine's module for its adapter's `load`: the shared compiled one where there is one, else its bytes. */
export function engineModule(files: EngineFiles, path: string): Promise<ArrayBuffer | WebAssembly.Module> {
  return files.module ? files.module(path) : files.bytes(path);
}

/** One loadable engine. */
export interface EngineLoader {
  /** The engine's name in "Couldn’t load the … engine (…)". */
  readonly name: string;
  /** Fetches the engine's files and makes its adapter; fails with a message for the user. */
  load(files: EngineFiles): Promise<RegexEngine>;
  /** True for an engine this build does not carry. */
  readonly absent?: true;
  /**
   * True for an engine that is a whole language runtime (an interpreter and its library): loading
   * one is costly however quickly a load went once, so the page keeps a second one loaded.
   */
  readonly runtime?: true;
  /**
   * True for a runtime that keeps nothing between loads but its compiled module (.NET): its spare
   * starts as soon as the running worker has compiled that module, beside the rest of that
   * worker's load, rather than once the load is done, so that a stop soon after the first result
   * finds the spare ready. (Python's spare waits for the whole load: that load keeps a snapshot the
   * spare then starts from.)
   */
  readonly spareOnceCompiled?: true;
  /**
   * False for an engine that takes no practice run: its runs go to a program of the host's, which
   * is started only for a real run.
   */
  readonly practice?: false;
  /**
   * For an engine whose runs the host carries out: tells the host that the worker of `session`
   * has ended, so that it stops what that worker left running. Never fails.
   */
  endSession?(session: string): void;
}

/** A loader for an engine that this build does not carry: every load fails and says so. */
export function absent(name: string): EngineLoader {
  return {
    name,
    absent: true,
    load: () => Promise.reject(new Error(`The ${name} engine isn’t part of this build.`)),
  };
}

/** What makes the engines of emulated/. */
export interface EmulatedEngines {
  /** Emacs*, over its character tables as read from the page's files. */
  loadEmacsStar(tables: unknown): Promise<RegexEngine>;
  /** A fresh VBScript*. */
  makeVBScriptStar(): RegexEngine;
}

let provided: EmulatedEngines | undefined;

/** Hands the table what makes the engines of emulated/; called once by each program that runs them. */
export function provideEmulatedEngines(engines: EmulatedEngines): void {
  provided = engines;
}

function emulated(): EmulatedEngines {
  if (!provided) throw new Error('The emulated engines were not provided to the loader table.');
  return provided;
}

/** Every loadable engine, by key. */
export const engineLoaders: Readonly<Record<EngineKey, EngineLoader>> = {
  pcre2: { name: 'PCRE2', load: async (files) => (await import('./pcre2/pcre2')).Pcre2Regex.load(await engineModule(files, 'wasm/pcre2.wasm')) },
  go: { name: 'Go', load: async (files) => (await import('./go/go')).GoRegex.load(await engineModule(files, 'wasm/go.wasm')) },
  rust: { name: 'Rust', load: async (files) => (await import('./rust/rust')).RustRegex.load(await engineModule(files, 'wasm/rust.wasm')) },
  re2: { name: 'RE2', load: async (files) => (await import('./re2/re2')).Re2Regex.load(await engineModule(files, 'wasm/re2.wasm')) },
  icu: {
    name: 'ICU',
    // The module and its data file are fetched together; ICU compiles nothing without its data.
    load: async (files) => {
      const [{ IcuRegex }, module, data] = await Promise.all([import('./icu/icu'), engineModule(files, 'wasm/icu.wasm'), files.bytes('wasm/icu.dat')]);
      return IcuRegex.load(module, data);
    },
  },
  posix: { name: 'POSIX', load: async (files) => (await import('./posix/posix')).PosixRegex.load(await engineModule(files, 'wasm/posix.wasm')) },
  cpp: { name: 'C++', load: async (files) => (await import('./cpp/cpp')).CppRegex.load(await engineModule(files, 'wasm/cpp.wasm')) },
  lua: { name: 'Lua', load: async (files) => (await import('./lua/lua')).LuaRegex.load(await engineModule(files, 'wasm/lua.wasm')) },
  vim: { name: 'Vim', load: async (files) => (await import('./vim/vim')).VimRegex.load(await engineModule(files, 'wasm/vim.wasm')) },
  ruby: { name: 'Ruby', load: async (files) => (await import('./ruby/ruby')).RubyRegex.load(await engineModule(files, 'wasm/ruby.wasm')) },
  emacs: { name: 'Emacs*', load: async (files) => emulated().loadEmacsStar(await files.json('emacs-tables.json')) },
  perl: { name: 'Perl', load: async (files) => (await import('./perl/perl')).PerlRegex.load(await engineModule(files, 'wasm/perl.wasm')) },
  swift: { name: 'Swift*', load: async (files) => (await import('./swift/swift')).SwiftRegex.load(await engineModule(files, 'wasm/swift.wasm')) },
  python: { name: 'Python', runtime: true, load: async (files) => (await import('./python/python')).PythonRe.load(files.packUrl('pyodide'), files.snapshots, files.runtimeModules) },
  dotnet: { name: '.NET', runtime: true, spareOnceCompiled: true, load: async (files) => (await import('./dotnet/dotnet')).DotnetRegex.load(files.packUrl('dotnet'), files.runtimeModules) },
  java: { name: 'Java', runtime: true, practice: false, load: async (files) => (await import('./java/load')).loadJava(files), endSession: endJavaSession },
};

/** A maker for an engine that this build does not carry: it fails and says so. */
export function absentFresh(name: string): () => RegexEngine {
  return () => {
    throw new Error(`The ${name} engine isn’t part of this build.`);
  };
}

/** Engines made afresh for every request, with nothing to load (so no progress is reported). */
export const freshEngines: Readonly<Partial<Record<string, () => RegexEngine>>> = {
  vbscript: () => emulated().makeVBScriptStar(),
};

/** Which engine runs a flavor, and the dialect it is told (for the C++ and POSIX engines). */
export interface EngineChoice {
  key: EngineKey;
  dialect?: EngineDialect;
}

/** The engines that run one flavor each, under the flavor's own id: all but C++ and POSIX, which are told a dialect. */
const singleEngines: ReadonlySet<string> = new Set(engineKeys.filter((key) => key !== 'cpp' && key !== 'posix'));

/**
 * The loadable engine of a flavor, or undefined for a flavor that loads nothing: `javascript`,
 * `vbscript`, a Pomsky id, or any other text (these run on the web view's engine or afresh).
 */
export function engineFor(flavor: unknown): EngineChoice | undefined {
  if (typeof flavor !== 'string') return undefined;
  if (singleEngines.has(flavor)) return { key: flavor as EngineKey };
  if (flavor.startsWith('cpp-')) return { key: 'cpp', dialect: cppGrammar(flavor) };
  if (flavor === 'posix-ere' || flavor === 'posix-bre') return { key: 'posix', dialect: flavor === 'posix-ere' };
  return undefined;
}
