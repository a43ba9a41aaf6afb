// The `python` flavor: CPython's own `re` in the Pyodide pack the host serves from its `engine`
// scheme. A small helper (python-helper.ts) runs in the runtime once; each compile, subject and
// search calls one of its functions with the texts as values. The helper keeps the subject
// between runs and answers offsets in code points as typed arrays, mapped here to UTF-16 from
// where the subject's characters beyond U+FFFF lie, found once per subject. It makes the replaced
// text itself, in UTF-16, where Python's own expansion runs.
//
// Starting Python's runtime takes seconds; restoring a snapshot of its memory, taken once right
// after a first start with the helper defined, takes a fraction of that. Where a snapshot store is
// given (the desktop program's), the first start makes one and every later start restores it.

import {
  failureOf,
  maxLength,
  now,
  planRun,
  repeatCount,
  replacedTooLongMessage,
  type CompileInfo,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
  type RunSuccess,
  type TestOutcome,
} from '../contract';
import { packedPositions, unpackAnswer, type PackedMatchesSuccess } from '../packed-matches';
import { AbandonedRun, runPastTime } from '../run-deadline';
import { unitsText } from '../wasm/utf8-run';
import type { CompiledModules } from '../hosted/compiled-modules';
import { fetchingPackedModule } from '../hosted/packed-module';
import { importPack, packMissingMessage } from '../hosted/pack-import';
import { pythonHelper } from './python-helper';
import type { SnapshotStore } from '../hosted/snapshot-store';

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
  /** Where Python reads a signal now and then: a number at [0], cleared once read. */
  setInterruptBuffer?(buffer: ArrayLike<number>): void;
}

/**
 * The signal Python's matcher reads every 4,096 steps: SIGINT once the run is past its time, so
 * that a search the page gave up on ends in a KeyboardInterrupt rather than going on, a busy
 * thread, in a worker whose ending doesn't reliably stop code that stays in the module.
 */
const runClockSignal: ArrayLike<number> = Object.defineProperty({ length: 1 }, 0, {
  get: () => (runPastTime() ? 2 : 0),
  // Python clears the signal once read; the next read asks the clock again.
  set: () => {},
}) as ArrayLike<number>;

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
 * Runs `start` with Pyodide's fetches of its pack, and its instantiation of its module, answered
 * by packed-module.ts: the module compiled from its packed copy from the moment it is first asked
 * for, or taken from `modules` where another worker compiled it. `damaged` rejects once that
 * module has arrived damaged.
 */
async function withPackedModule<T>(base: string, modules: CompiledModules | undefined, start: (damaged: Promise<never>) => Promise<T>): Promise<T> {
  const original = globalThis.fetch;
  const instantiate = WebAssembly.instantiateStreaming;
  if (typeof original !== 'function' || typeof DecompressionStream !== 'function' || typeof instantiate !== 'function') {
    return start(new Promise<never>(() => {}));
  }
  const packed = fetchingPackedModule(`${base}pyodide.asm.wasm`, original.bind(globalThis), instantiate.bind(WebAssembly), undefined, modules);
  globalThis.fetch = packed.fetch;
  WebAssembly.instantiateStreaming = packed.instantiateStreaming;
  try {
    return await start(packed.damaged);
  } finally {
    if (globalThis.fetch === packed.fetch) globalThis.fetch = original;
    if (WebAssembly.instantiateStreaming === packed.instantiateStreaming) WebAssembly.instantiateStreaming = instantiate;
  }
}

/**
 * A started runtime with the helper (python-helper.ts) defined: restored from the store's
 * snapshot when it has one for this pack, otherwise started afresh and, with a store, its snapshot
 * (taken with the helper defined) kept for the next start. A snapshot that fails to restore is
 * replaced by a new one. The snapshot's write is not waited for. Fails with `damagedModuleMessage`
 * when the pack's packed module arrived damaged. The runtime's module is taken from `modules` when
 * it holds it, and told to it once compiled here.
 *
 * Restoring overlaps the snapshot's arrival with the making of the runtime: the module compiles
 * while the host checks the snapshot, Pyodide is handed the snapshot's bytes as soon as their
 * length is known, and the runtime it makes is handed back only once they are all in. A fresh
 * start after a failed restore reuses the module and the pack's files already fetched.
 */
export function startPyodide(
  pack: PyodidePack,
  base: string,
  snapshots?: SnapshotStore,
  load: ImportScript = importScript,
  modules?: CompiledModules,
): Promise<PyodideRuntime> {
  return withPackedModule(base, modules, async (damaged) => {
    let script: Promise<{ default: CreatePyodideModule }> | undefined;
    const pyodideScript = () => (script ??= load(`${base}pyodide.asm.mjs`) as Promise<{ default: CreatePyodideModule }>);
    const version = snapshotVersion(String(pack.version));
    if (snapshots) {
      const kept = snapshots.read(snapshotPack, version);
      const bytes = kept.then((snapshot) => snapshot?.bytes ?? Promise.reject(new Error('No snapshot is kept.')));
      // Pyodide takes the promise up only once its own script is in; until then a rejection waits here.
      bytes.catch(() => {});
      pyodideScript().catch(() => {});
      const createPyodideModule: CreatePyodideModule = async (settings) => {
        const [{ default: create }, snapshot] = await Promise.all([pyodideScript(), kept]);
        const [runtime] = await Promise.race([Promise.all([create(settings), snapshot!.whole]), damaged]);
        return runtime;
      };
      try {
        return await pack.loadPyodide({ indexURL: base, _loadSnapshot: bytes, createPyodideModule });
      } catch {
        // None kept, or not this runtime's memory after all: start afresh and keep a new one.
      }
    }
    const createPyodideModule: CreatePyodideModule = async (settings) => Promise.race([(await pyodideScript()).default(settings), damaged]);
    const options: PyodideOptions = { indexURL: base, createPyodideModule };
    const runtime = await pack.loadPyodide(snapshots ? { ...options, _makeSnapshot: true } : options);
    runtime.runPython(pythonHelper);
    if (snapshots && runtime.makeMemorySnapshot) {
      try {
        void snapshots.write(snapshotPack, version, runtime.makeMemorySnapshot());
      } catch {
        // No snapshot this time; the runtime itself is fine.
      }
    }
    return runtime;
  });
}

function upperFirst(text: string): string {
  return text.length > 0 ? text[0].toUpperCase() + text.slice(1) : text;
}

/** A Python result as plain values (buffers as typed arrays), the Python object released. */
function plain(result: unknown): unknown {
  if (typeof result !== 'object' || result === null || typeof (result as PyProxy).toJs !== 'function') return result;
  const proxy = result as PyProxy;
  try {
    return proxy.toJs({ create_pyproxies: false });
  } finally {
    proxy.destroy();
  }
}

/**
 * Where the characters of `text` beyond U+FFFF lie, in code points as Python counts them: a
 * surrogate pair is one code point, a lone surrogate another.
 */
function widePoints(text: string): Int32Array {
  const first = text.search(/[\ud800-\udbff][\udc00-\udfff]/);
  if (first < 0) return new Int32Array(0);
  const found: number[] = [];
  for (let i = first; i < text.length - 1; i++) {
    if ((text.charCodeAt(i) & 0xfc00) === 0xd800 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      found.push(i - found.length);
      i++;
    }
  }
  return Int32Array.from(found);
}

/**
 * Turns code-point offsets into a text into UTF-16 offsets, in place, from where the text's
 * characters beyond U+FFFF lie (`wide`, as `widePoints` answers): each one before an offset adds
 * a unit. A cursor over `wide` follows the offsets, which come nearly in order; -1 stays -1.
 */
function toUnits(offsets: Int32Array, length: number, wide: Int32Array): void {
  if (wide.length === 0) return;
  let before = 0;
  for (let i = 0; i < length; i++) {
    const point = offsets[i];
    if (point < 0) continue;
    while (before < wide.length && wide[before] < point) before++;
    while (before > 0 && wide[before - 1] >= point) before--;
    offsets[i] = point + before;
  }
}

/** What `gm_find` answers: the match count, the kept matches' spans, and with a template the replaced text and its pieces' lengths. */
type FindAnswer = [count: number, offsets: Int32Array, units?: Uint8Array, lengths?: Int32Array];

/** The Python adapter. Serves one run at a time; the helper keeps the compiled pattern and the subject. */
export class PythonRe implements RegexEngine {
  private readonly compileHelper: PyFunction;
  private readonly subjectHelper: PyFunction;
  private readonly findHelper: PyFunction;
  private readonly firstHelper: PyFunction;
  /** The subject the helper holds (null before the first, or after a failure to hand one over). */
  private subject: string | null = null;
  /** Where the subject's characters beyond U+FFFF lie, in code points. */
  private wide: Int32Array = new Int32Array(0);

  /** Over a runtime in which the helper is defined (`startPyodide`'s). */
  constructor(runtime: PyodideRuntime) {
    this.compileHelper = runtime.globals.get('gm_compile') as PyFunction;
    this.subjectHelper = runtime.globals.get('gm_subject') as PyFunction;
    this.findHelper = runtime.globals.get('gm_find') as PyFunction;
    this.firstHelper = runtime.globals.get('gm_first') as PyFunction;
    runtime.setInterruptBuffer?.(runClockSignal);
  }

  /**
   * Imports the pack's `pyodide.mjs` from `base` (ending in "/"), starts the runtime (from a kept
   * snapshot when `snapshots` has one; see `startPyodide`) and the helper.
   */
  static async load(base: string, snapshots?: SnapshotStore, modules?: CompiledModules): Promise<PythonRe> {
    // The runtime's script (1.25 MB) is imported alongside the pack's small loader, not after it,
    // and like it asked for again after a failure (a pack put in place after a failed load).
    const runtimeScript = `${base}pyodide.asm.mjs`;
    const early = importPack(runtimeScript);
    early.catch(() => {});
    const pack = (await importPack(`${base}pyodide.mjs`, packMissingMessage('Python', 'pyodide'))) as PyodidePack;
    const load: ImportScript = (url) => (url === runtimeScript ? early : importScript(url));
    const engine = new PythonRe(await startPyodide(pack, base, snapshots, load, modules));
    // A fresh runtime's first compile and search go through code the web view has not yet
    // compiled, and take much longer than later ones: done once here, that time counts as
    // loading rather than against the user's first run and its time limit.
    engine.run({ flavor: 'python', source: '(?P<w>a+)b|c', flags: 'g', text: 'aab c', replacement: '\\g<w>', tests: ['ab'] }, 10);
    return engine;
  }

  compile(source: string, flags: string): CompileInfo {
    const answer = plain(this.compileHelper(source, flags));
    if (typeof answer === 'string') throw new PythonError(upperFirst(answer));
    const names = (answer as (string | null | undefined)[]).map((name) => (typeof name === 'string' ? name : undefined));
    return { groups: names.length - 1, names };
  }

  /** One whole run by the run rules (see `runWithEngine`). */
  run(request: RunRequest, maxMatches: number): RunResult {
    const result = this.runPacked(request, maxMatches);
    return result.ok ? (unpackAnswer(result) as unknown as RunSuccess) : result;
  }

  /** The same run, its matches packed from the helper's arrays with no record made per match. */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    // Python reads its own escapes, so the switch changes nothing.
    const plan = planRun(this, { ...request, replacementEscapes: false }, maxMatches);
    if ('ok' in plan) return plan;
    const { names, template, limit } = plan;
    const started = now();
    try {
      const result = this.search(request.text, limit, template, names, maxMatches);
      // Further searches of the same subject, timed with the first: only a plain search repeats.
      const repeat = template === undefined && !request.tests ? repeatCount(request.repeat) : 1;
      for (let k = 1; k < repeat; k++) this.search(request.text, limit, undefined, names, maxMatches);
      if (request.tests) result.tests = request.tests.map((test) => this.first(test));
      result.elapsed = (now() - started) / repeat;
      if (repeat > 1) result.repeat = repeat;
      return result;
    } catch (failure) {
      // Interrupted past its time: the owner has given the run up.
      if (runPastTime()) throw new AbandonedRun();
      return failureOf(failure);
    }
  }

  /** Hands the helper `text` as its subject, unless it holds it already. */
  private holdSubject(text: string): void {
    if (text === this.subject) return;
    this.subject = null;
    this.subjectHelper(text);
    this.wide = widePoints(text);
    this.subject = text;
  }

  /** Searches `text` by the helper: its first `keep` matches packed, and with a template the replaced text. */
  private search(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedMatchesSuccess {
    this.holdSubject(text);
    // Pyodide turns undefined into None (null would arrive as a JavaScript null object).
    const answer = plain(this.findHelper(limit, template, maxLength, keep));
    if (answer === null || answer === undefined) throw new PythonError(replacedTooLongMessage);
    if (typeof answer === 'string') throw new PythonError(`Replacement: ${upperFirst(answer)}`);
    const [count, offsets, units, lengths] = answer as FindAnswer;
    const kept = Math.min(count, keep);
    const stride = 2 * names.length;
    toUnits(offsets, kept * stride, this.wide);
    const result: PackedMatchesSuccess = {
      ok: true,
      matches: { packed: 'matches', count: kept, positions: packedPositions(offsets, kept, names), names: names.map((name) => name ?? '') },
      truncated: count > keep,
      elapsed: 0,
    };
    if (units && lengths) {
      const replaced = new Uint16Array(units.buffer, units.byteOffset, units.byteLength >>> 1);
      const spans = replacedSpans(offsets, stride, lengths, kept);
      result.replaced = { text: unitsText(replaced, replaced.length, text, template!), spans: { packed: 'spans', positions: spans }, count };
    }
    return result;
  }

  /** The first match's span in a test string, searched on its own; the subject stays. */
  private first(test: string): TestOutcome {
    const span = plain(this.firstHelper(test)) as [number, number] | undefined;
    return span ? { start: span[0], end: span[1] } : null;
  }
}

/**
 * The spans of the first `kept` pieces in the replaced text, from the matches' UTF-16 `offsets`
 * (`stride` numbers a match) and the pieces' UTF-16 `lengths`: the text between two matches is
 * the subject's own.
 */
function replacedSpans(offsets: Int32Array, stride: number, lengths: Int32Array, kept: number): Float64Array {
  const spans = new Float64Array(2 * kept);
  // How far the replaced text has moved from the subject before each match.
  let moved = 0;
  for (let k = 0; k < kept; k++) {
    const start = offsets[k * stride];
    spans[2 * k] = start + moved;
    spans[2 * k + 1] = start + moved + lengths[k];
    moved += lengths[k] - (offsets[k * stride + 1] - start);
  }
  return spans;
}
