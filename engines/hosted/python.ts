// The `python` flavor: CPython's own `re` in the Pyodide pack the host serves from its `engine`
// scheme. A small helper (python-helper.ts) runs in the runtime once; each compile and find calls
// one of its functions with the texts as values. Offsets come back in code points.
//
// Starting Python's runtime takes seconds; restoring a snapshot of its memory, taken once right
// after a first start with the helper defined, takes a fraction of that. Where a snapshot store is
// given (the desktop program's), the first start makes one and every later start restores it.

import {
  maxLength,
  replacedTooLongMessage,
  runWithEngine,
  type CompileInfo,
  type FindResult,
  type RegexEngine,
  type RunRequest,
  type RunResult,
} from '../contract';
import { codePointOffsetWalker, matchesFromOffsets } from '../match-offsets';
import { importPack, packMissingMessage } from './pack-import';
import { pythonHelper } from './python-helper';
import type { SnapshotStore } from './snapshot-store';

/** A pattern or replacement refused by Python, in Python's words. */
export class PythonError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PythonError';
  }
}

/** The parts of a Python object handed back to JavaScript that the adapter uses. */
interface PyProxy {
  toJs(options: { create_pyproxies: false }): unknown;
  destroy(): void;
}

type PyFunction = (...args: unknown[]) => unknown;

/** The parts of the Pyodide runtime the adapter uses. */
export interface PyodideRuntime {
  runPython(source: string): unknown;
  globals: { get(name: string): unknown };
  /** Only on a runtime loaded with `_makeSnapshot`. */
  makeMemorySnapshot?(): Uint8Array;
}

/** The options of `loadPyodide` the adapter passes. */
export interface PyodideOptions {
  indexURL: string;
  /** Make a runtime that can take a snapshot of its memory. */
  _makeSnapshot?: boolean;
  /**
   * Restore this snapshot instead of starting the runtime afresh. Pyodide fetches its module
   * while it waits for the promise, makes the runtime once it has the snapshot's length, and
   * copies the snapshot in once the runtime is made; a rejection fails the load.
   */
  _loadSnapshot?: Promise<Uint8Array>;
  /** Makes the runtime from Pyodide's settings; by default the pack's `pyodide.asm.mjs` does. */
  createPyodideModule?: CreatePyodideModule;
}

/** What the pack's `pyodide.asm.mjs` exports by default: makes the runtime (compiles its module) from Pyodide's settings. */
export type CreatePyodideModule = (settings: object) => Promise<unknown>;

/** What the pack's `pyodide.mjs` exports. */
export interface PyodidePack {
  loadPyodide(options: PyodideOptions): Promise<PyodideRuntime>;
  version: string;
}

/** Imports a script of the pack by its address. */
export type ImportScript = (url: string) => Promise<unknown>;

const importScript: ImportScript = (url) => import(/* @vite-ignore */ url);

/** The pack's folder, which names its snapshots. */
const snapshotPack = 'pyodide';

/** FNV-1a of `text`'s UTF-16 units, as eight hex digits. */
function fingerprint(text: string): string {
  let hash = 0x811c9dc5;
  for (let k = 0; k < text.length; k++) hash = Math.imul(hash ^ text.charCodeAt(k), 0x01000193);
  return (hash >>> 0).toString(16).padStart(8, '0');
}

/**
 * What a snapshot holds beyond the runtime's own start, written after the pack's version in the
 * snapshot's version text: the helper, named by a fingerprint of its source, so that a snapshot
 * holding another helper (or made another way) is not used.
 */
const snapshotRecipe = `helper ${fingerprint(pythonHelper)}`;

/** The version text a snapshot of the pack `version` is kept under. */
export function snapshotVersion(version: string): string {
  return `${version}; ${snapshotRecipe}`;
}

/**
 * A started runtime with the helper (python-helper.ts) defined: restored from the store's
 * snapshot when it has one for this pack, otherwise started afresh and, with a store, its snapshot
 * (taken with the helper defined) kept for the next start. A snapshot that fails to restore is
 * replaced by a new one. The snapshot's write is not waited for.
 *
 * Restoring overlaps the snapshot's arrival with the making of the runtime: Pyodide is handed the
 * snapshot's bytes as soon as their length is known, and the runtime it makes (fetching and
 * compiling its module) is handed back only once they are all in.
 */
export async function startPyodide(
  pack: PyodidePack,
  base: string,
  snapshots?: SnapshotStore,
  load: ImportScript = importScript,
): Promise<PyodideRuntime> {
  const version = snapshotVersion(String(pack.version));
  if (snapshots) {
    const kept = snapshots.read(snapshotPack, version);
    const bytes = kept.then((snapshot) => snapshot?.bytes ?? Promise.reject(new Error('No snapshot is kept.')));
    // Pyodide takes the promise up only once its own script is in; until then a rejection waits here.
    bytes.catch(() => {});
    const script = load(`${base}pyodide.asm.mjs`) as Promise<{ default: CreatePyodideModule }>;
    script.catch(() => {});
    const createPyodideModule: CreatePyodideModule = async (settings) => {
      const [{ default: create }, snapshot] = await Promise.all([script, kept]);
      const [runtime] = await Promise.all([create(settings), snapshot!.whole]);
      return runtime;
    };
    try {
      return await pack.loadPyodide({ indexURL: base, _loadSnapshot: bytes, createPyodideModule });
    } catch {
      // None kept, or not this runtime's memory after all: start afresh and keep a new one.
    }
  }
  const runtime = await pack.loadPyodide(snapshots ? { indexURL: base, _makeSnapshot: true } : { indexURL: base });
  runtime.runPython(pythonHelper);
  if (snapshots && runtime.makeMemorySnapshot) {
    try {
      void snapshots.write(snapshotPack, version, runtime.makeMemorySnapshot());
    } catch {
      // No snapshot this time; the runtime itself is fine.
    }
  }
  return runtime;
}

function upperFirst(text: string): string {
  return text.length > 0 ? text[0].toUpperCase() + text.slice(1) : text;
}

/** Every lone surrogate as U+FFFD, one unit for one, so offsets keep their meaning. */
export function withoutLoneSurrogates(text: string): string {
  return text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');
}

/** A Python result as plain values, the Python object released. */
function plain(result: unknown): unknown {
  if (typeof result !== 'object' || result === null || typeof (result as PyProxy).toJs !== 'function') return result;
  const proxy = result as PyProxy;
  try {
    return proxy.toJs({ create_pyproxies: false });
  } finally {
    proxy.destroy();
  }
}

/** The Python adapter. Serves one run at a time; the helper keeps the compiled pattern. */
export class PythonRe implements RegexEngine {
  private readonly compileHelper: PyFunction;
  private readonly findHelper: PyFunction;

  /** Over a runtime in which the helper is defined (`startPyodide`'s). */
  constructor(runtime: PyodideRuntime) {
    this.compileHelper = runtime.globals.get('gm_compile') as PyFunction;
    this.findHelper = runtime.globals.get('gm_find') as PyFunction;
  }

  /**
   * Imports the pack's `pyodide.mjs` from `base` (ending in "/"), starts the runtime (from a kept
   * snapshot when `snapshots` has one; see `startPyodide`) and the helper.
   */
  static async load(base: string, snapshots?: SnapshotStore): Promise<PythonRe> {
    const pack = (await importPack(`${base}pyodide.mjs`, packMissingMessage('Python', 'pyodide'))) as PyodidePack;
    const engine = new PythonRe(await startPyodide(pack, base, snapshots));
    // A fresh runtime's first compile and search go through code the web view has not yet
    // compiled, and take much longer than later ones: done once here, that time counts as
    // loading rather than against the user's first run and its time limit.
    engine.find('aab c', 10, '\\g<w>', engine.compile('(?P<w>a+)b|c', '').names);
    return engine;
  }

  compile(source: string, flags: string): CompileInfo {
    const answer = plain(this.compileHelper(source, flags));
    if (typeof answer === 'string') throw new PythonError(upperFirst(answer));
    const names = (answer as (string | null | undefined)[]).map((name) => (typeof name === 'string' ? name : undefined));
    return { groups: names.length - 1, names };
  }

  find(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[]): FindResult {
    const subject = withoutLoneSurrogates(text);
    // Pyodide turns undefined into None (null would arrive as a JavaScript null object).
    const answer = plain(this.findHelper(subject, limit, replacement, maxLength));
    if (answer === null || answer === undefined) throw new PythonError(replacedTooLongMessage);
    if (typeof answer === 'string') throw new PythonError(`Replacement: ${upperFirst(answer)}`);
    const [offsets, pieces] = answer as [number[], string[] | null | undefined];
    const count = offsets.length / (names.length * 2);
    const matches = matchesFromOffsets(offsets, 0, count, names, codePointOffsetWalker(subject));
    const result: FindResult = { matches };
    if (replacement !== undefined) result.replacements = pieces ?? [];
    return result;
  }

  /** A run by the shared driver; Python reads its own escapes, so the switch changes nothing. */
  run(request: RunRequest, maxMatches: number): RunResult {
    return runWithEngine(this, { ...request, replacementEscapes: false }, maxMatches);
  }
}
