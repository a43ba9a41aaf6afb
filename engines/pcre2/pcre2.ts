// The `pcre2` flavor: PCRE2 (16-bit code units) in a WebAssembly module, driven through the glue
// in glue.c. Patterns, subjects, templates and offsets cross the boundary as UTF-16 units, so no
// offset is ever converted. The adapter runs a whole request itself: each replacement piece is
// asked for right after its match, while PCRE2's match data still holds that match.

import {
  isTrap,
  maxLength,
  messageOf,
  now,
  ReplacedTooLongError,
  repeatCount,
  type CompileInfo,
  type GroupSpan,
  type MatchRecord,
  type RegexEngine,
  type RunRequest,
  type RunFailure,
  type RunResult,
  type RunSuccess,
} from '../contract';
import { MatchList, nextWriterCapacity, PackedMatchWriter, unpackAnswer, type PackedMatchesSuccess } from '../packed-matches';
import { compileModule, instantiateReactor, isWellFormedUtf16, type ModuleMemory, type Reactor, type ReactorExports } from '../wasm/reactor';
import { Utf16Subject } from '../wasm/utf16-subject';
import { moduleAnswer, unitsText } from '../wasm/utf8-run';
import { insertUnits } from '../replaced-inserts';
import { searchDone } from '../run-deadline';

interface Pcre2Exports extends ReactorExports {
  gm_alloc(bytes: number): number;
  gm_free(pointer: number): void;
  gm_compile(pattern: number, length: number, options: number, extraOptions: number): number;
  gm_error_message(): number;
  gm_describe_error(code: number): number;
  gm_error_offset(): number;
  gm_capture_count(): number;
  gm_name_count(): number;
  gm_name_entry_size(): number;
  gm_name_table(): number;
  gm_match(subject: number, length: number, start: number, options: number): number;
  gm_next(): number;
  gm_batch(subject: number, length: number, start: number, options: number, always: number, out: number, capacity: number, global: number): number;
  gm_batch_state(): number;
  gm_next_start(): number;
  gm_next_options(): number;
  gm_ovector(): number;
  gm_replace_all(subject: number, length: number, template: number, templateLength: number, options: number, always: number, global: number, keep: number, limit: number): number;
  gm_replace_failure(): number;
  gm_replace_summary(): number;
  gm_debug(subject: number, length: number, start: number, options: number, recordCap: number): number;
  gm_trace(): number;
  gm_trace_length(): number;
}

// PCRE2's own option values.
const UTF = 0x80000;
const MATCH_INVALID_UTF = 0x4000000;
const NO_UTF_CHECK = 0x40000000;
const AUTO_CALLOUT = 0x4;
/** PCRE2_NO_AUTO_POSSESS, PCRE2_NO_DOTSTAR_ANCHOR and PCRE2_NO_START_OPTIMIZE together. */
const NO_OPTIMIZATIONS = 0x1c000;
const SUBSTITUTE_EXTENDED = 0x200;
const SUBSTITUTE_UNSET_EMPTY = 0x400;
const ERROR_NOMATCH = -1;
const ERROR_MATCHLIMIT = -47;
const CALLOUT_STOPPED = -1000;
const UNSET = 0xffffffff;
const ERROR_BUFFER_UNITS = 256;
/** What gm_replace_failure says failed. */
const REPLACE_MATCH_FAILED = 1;
const REPLACE_SUBSTITUTE_FAILED = 2;
const REPLACE_TOO_LONG = 3;
/** How many matches one crossing into the module reports at most. */
const BATCH_MATCHES = 256;

const flagOptions: Readonly<Record<string, number>> = {
  i: 0x8, // PCRE2_CASELESS
  m: 0x400, // PCRE2_MULTILINE
  s: 0x20, // PCRE2_DOTALL
  x: 0x80, // PCRE2_EXTENDED
  n: 0x2000, // PCRE2_NO_AUTO_CAPTURE
  U: 0x40000, // PCRE2_UNGREEDY
  J: 0x40, // PCRE2_DUPNAMES
  u: 0x20000, // PCRE2_UCP
};

export const matchLimitMessage = 'Too much backtracking: PCRE2’s match limit was reached';
/** The failure of a run in which the module trapped; the instance has already been replaced. */
export function trapMessage(failure: unknown): string {
  return `The PCRE2 engine stopped (${messageOf(failure).replace(/\.$/, '')}). It starts afresh on the next run.`;
}

/** What `trace` answers: the records flattened to five words each, the match, and whether the cap stopped it. */
export interface Pcre2Trace {
  records: Uint32Array;
  match: MatchRecord | null;
  stopped: boolean;
  groups: number;
}

/** The engine's answers that end a run: a failure with a message for the user. */
class EngineFailure extends Error {}

/** The options of PCRE2's substitution for a run's template. */
function substituteOptions(escapes: boolean, templateWellFormed: boolean): number {
  return SUBSTITUTE_UNSET_EMPTY | (escapes ? SUBSTITUTE_EXTENDED : 0) | (templateWellFormed ? NO_UTF_CHECK : 0);
}

function upperFirst(text: string): string {
  return text.length > 0 ? text[0].toUpperCase() + text.slice(1) : text;
}

/**
 * The PCRE2 adapter. Made by `load` from the module's bytes; serves one run at a time and keeps
 * its last compiled pattern. A trap inside `run` or `trace` replaces the instance with a fresh one
 * and fails that call; a trap out of the lower-level calls (`compile`, `matches`, `eachMatch`)
 * passes out as it is, and the caller drops the adapter.
 */
export class Pcre2Regex implements RegexEngine {
  private reactor: Reactor<Pcre2Exports>;
  /** PCRE2_NO_UTF_CHECK when the last compile was vouched well-formed input, else 0. */
  private matchOptions = 0;
  private groupCount = 0;
  /** The offset vector of the compiled pattern, as an index into 32-bit words; fixed until the next compile. */
  private ovector = 0;
  /** The buffer the module writes batches of offset vectors into (a byte address, 0 before the first) and its size in words. */
  private batchBuffer = 0;
  private batchWords = 0;
  /**
   * The buffer a run's subject is copied into (a byte address, 0 before the first run), its size
   * in bytes, and the text it holds. It is kept from run to run: a new buffer for every run would
   * be placed elsewhere once the last compiled pattern sits in the freed one, and the memory, which
   * never shrinks, would keep two copies' worth of a large subject.
   */
  private readonly subject = new Utf16Subject();
  /** How many numbers the last packed run wrote: the next one's writer starts near that size. */
  private lastPacked = 0;

  private constructor(private readonly module: WebAssembly.Module) {
    this.reactor = instantiateReactor<Pcre2Exports>(module);
  }

  /** Instantiates the module (it imports nothing) and calls `_initialize`. */
  static async load(bytes: BufferSource | WebAssembly.Module): Promise<Pcre2Regex> {
    return new Pcre2Regex(await compileModule(bytes));
  }

  /** The size of the module's memory, in bytes. */
  get memoryBytes(): number {
    return this.memory.memory.buffer.byteLength;
  }

  private get x(): Pcre2Exports {
    return this.reactor.exports;
  }

  private get memory(): ModuleMemory {
    return this.reactor.memory;
  }

  /** Drops the instance (after a trap) and starts a fresh one from the compiled module. */
  private restart(): void {
    this.reactor = instantiateReactor<Pcre2Exports>(this.module);
    this.matchOptions = 0;
    this.groupCount = 0;
    this.ovector = 0;
    this.batchBuffer = 0;
    this.batchWords = 0;
    this.subject.forget();
  }

  /** Copies `text` into module memory (at least 2 bytes); the caller frees it. */
  copyIn(text: string): number {
    const pointer = this.x.gm_alloc(Math.max(2, text.length * 2));
    if (pointer === 0) throw new EngineFailure('Out of memory');
    this.memory.writeUtf16(pointer, text);
    return pointer;
  }

  free(pointer: number): void {
    if (pointer !== 0) this.x.gm_free(pointer);
  }

  /**
   * The address of `text` in module memory for a run: the kept subject buffer, written only when
   * it does not already hold this text, and made anew only when it is too small.
   */
  private subjectFor(text: string): number {
    return this.subject.place(text, () => this.memory, (bytes) => this.x.gm_alloc(bytes), (pointer) => this.free(pointer), () => new EngineFailure('Out of memory'));
  }

  /** PCRE2's message for an error code, as the glue writes it. */
  private describe(code: number): string {
    this.x.gm_describe_error(code);
    return this.memory.readUtf16z(this.x.gm_error_message(), ERROR_BUFFER_UNITS);
  }

  private matchFailure(code: number): EngineFailure {
    return new EngineFailure(code === ERROR_MATCHLIMIT ? matchLimitMessage : upperFirst(this.describe(code)));
  }

  /**
   * Compiles `source` with the flag letters' options and PCRE2_UTF. With `noUtfCheck` true the
   * caller vouches that every string it will match is well-formed UTF-16; otherwise the pattern is
   * compiled with PCRE2_MATCH_INVALID_UTF. `extraOptions` go to pcre2_set_compile_extra_options
   * (runs always pass 0). Throws with PCRE2's message and position on refusal.
   */
  compile(source: string, flags: string, noUtfCheck: boolean | string = false, additionalOptions = 0, extraOptions = 0): CompileInfo {
    // The contract's third argument is a dialect for shared engines; only `true` means the switch.
    const vouched = noUtfCheck === true;
    let options = UTF | (vouched ? 0 : MATCH_INVALID_UTF) | additionalOptions;
    for (const letter of flags) options |= flagOptions[letter] ?? 0;
    this.matchOptions = vouched ? NO_UTF_CHECK : 0;
    this.groupCount = 0;

    const pattern = this.copyIn(source);
    let result: number;
    try {
      result = this.x.gm_compile(pattern, source.length, options, extraOptions);
    } finally {
      this.free(pattern);
    }
    if (result !== 0) {
      const message = this.memory.readUtf16z(this.x.gm_error_message(), ERROR_BUFFER_UNITS);
      throw new EngineFailure(`${upperFirst(message)} at position ${this.x.gm_error_offset()}`);
    }

    const groups = this.x.gm_capture_count();
    this.groupCount = groups;
    this.ovector = this.x.gm_ovector() >>> 2;
    const names: (string | undefined)[] = new Array(groups + 1).fill(undefined);
    const count = this.x.gm_name_count();
    if (count > 0) {
      const entrySize = this.x.gm_name_entry_size();
      const table = this.x.gm_name_table();
      for (let k = 0; k < count; k++) {
        const entry = table + k * entrySize * 2;
        const number = this.memory.u16()[entry >>> 1];
        if (number <= groups && names[number] === undefined) {
          names[number] = this.memory.readUtf16z(entry + 2, entrySize - 1);
        }
      }
    }
    return { groups, names };
  }

  /** The match iteration over `text`, copied into module memory for as long as it lasts. */
  *matches(text: string, global: boolean): Generator<MatchRecord> {
    const subject = this.copyIn(text);
    try {
      yield* this.matchesIn(subject, text, global);
    } finally {
      this.free(subject);
    }
  }

  /**
   * The match iteration over a subject already in module memory at `subject`: one match, or with
   * `global` every match, stepping past empty matches as PCRE2 does. Groups carry no names.
   * Throws with the match-limit message or PCRE2's message for any other match error.
   */
  *matchesIn(subject: number, text: string, global: boolean, start = 0): Generator<MatchRecord> {
    const batch: MatchRecord[] = [];
    let more = true;
    while (more) {
      batch.length = 0;
      more = this.batchOf(subject, text.length, global, start, (words, at) => {
        batch.push(this.recordAt(words, at));
        return true;
      });
      yield* batch;
      start = -1;
    }
  }

  /**
   * Every match over a subject in module memory, as `matchesIn` finds them, handed to `visit` as
   * the module's memory words and the index of the match's offset vector there (start and end of
   * the match, then of each group, UNSET for a group that took no part), valid during the call
   * only. `visit` answers false to stop. Nothing is made per match: the module reports them in
   * batches. Throws as `matchesIn` does, after visiting the matches before the failing attempt.
   */
  eachMatch(subject: number, length: number, global: boolean, visit: (words: Uint32Array, at: number) => boolean): void {
    let start = 0;
    while (this.batchOf(subject, length, global, start, visit)) start = -1;
  }

  /**
   * One crossing: up to a batch of matches from `start` (-1: where the last batch left off),
   * visited in order. Answers true when the iteration may go on, false when it is over or
   * `visit` stopped it.
   */
  private batchOf(subject: number, length: number, global: boolean, start: number, visit: (words: Uint32Array, at: number) => boolean): boolean {
    const x = this.x;
    const stride = 2 * (this.groupCount + 1);
    if (this.batchWords < stride * BATCH_MATCHES) {
      this.free(this.batchBuffer);
      this.batchBuffer = 0;
      this.batchWords = 0;
      const pointer = x.gm_alloc(stride * BATCH_MATCHES * 4);
      if (pointer === 0) throw new EngineFailure('Out of memory');
      this.batchBuffer = pointer;
      this.batchWords = stride * BATCH_MATCHES;
    }
    const from = start < 0 ? x.gm_next_start() : start;
    const options = start < 0 ? x.gm_next_options() : 0;
    const count = x.gm_batch(subject, length, from, options, this.matchOptions, this.batchBuffer, BATCH_MATCHES, global ? 1 : 0);
    const words = this.memory.u32();
    const base = this.batchBuffer >>> 2;
    for (let i = 0; i < count; i++) if (!visit(words, base + i * stride)) return false;
    const state = x.gm_batch_state();
    if (state < 0) throw this.matchFailure(state);
    return state === 0;
  }

  /** The match whose offset vector starts at word `at`: pair 0 and every group that took part. */
  private recordAt(words: Uint32Array, at: number): MatchRecord {
    const spans: GroupSpan[] = [];
    for (let g = 1; g <= this.groupCount; g++) {
      const groupStart = words[at + 2 * g];
      if (groupStart !== UNSET) spans.push({ index: g, start: groupStart, end: words[at + 2 * g + 1] });
    }
    return { start: words[at], end: words[at + 1], groups: spans };
  }

  /** The match in the offset vector: pair 0 and every group that took part. */
  private readMatch(): MatchRecord {
    return this.recordAt(this.memory.u32(), this.ovector);
  }

  /** One whole run by the run rules. Never throws. */
  run(request: RunRequest, maxMatches: number): RunResult {
    return this.runSafely(request, maxMatches, false) as RunResult;
  }

  /**
   * The same run with its matches packed as the module reports them (`PackedMatchWriter`): the
   * answer `packAnswer` would make of `run`'s, without a record per match. Never throws.
   */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return this.runSafely(request, maxMatches, true) as RunFailure | PackedMatchesSuccess;
  }

  private runSafely(request: RunRequest, maxMatches: number, packed: boolean): RunResult | PackedMatchesSuccess {
    try {
      return this.runRequest(request, maxMatches, packed);
    } catch (failure) {
      if (isTrap(failure)) {
        this.restart();
        return { ok: false, error: trapMessage(failure) };
      }
      return { ok: false, error: messageOf(failure) };
    }
  }

  private runRequest(request: RunRequest, maxMatches: number, packed: boolean): RunResult | PackedMatchesSuccess {
    const { text, replacement, tests } = request;
    const wellFormed = isWellFormedUtf16(text) && (tests ?? []).every(isWellFormedUtf16);
    let info: CompileInfo;
    try {
      info = this.compile(request.source, request.flags, wellFormed);
    } catch (failure) {
      if (isTrap(failure)) throw failure;
      return { ok: false, error: messageOf(failure) };
    }
    const names = info.names;

    const started = now();
    let template = 0;
    try {
      const subject = this.subjectFor(text);
      const global = request.flags.includes('g');
      let result: RunSuccess | PackedMatchesSuccess;
      if (replacement !== undefined) {
        template = this.copyIn(replacement);
        const asInserts = packed && request.replacedAsInserts === true;
        const replaced = this.replaceAll(subject, text, template, replacement, request.replacementEscapes === true, global, names, maxMatches, asInserts);
        result = packed ? replaced : (unpackAnswer(replaced) as unknown as RunSuccess);
      } else {
        result = this.search(subject, text.length, global, names, maxMatches, packed);
      }

      if (tests !== undefined) {
        result.tests = tests.map((test) => {
          for (const first of this.matches(test, false)) return { start: first.start, end: first.end };
          return null;
        });
      }
      // Further searches of the same subject, timed with the first: only a plain search repeats.
      const repeat = replacement === undefined && tests === undefined ? repeatCount(request.repeat) : 1;
      for (let k = 1; k < repeat; k++) {
        let n = 0;
        this.eachMatch(subject, text.length, global, () => ++n <= maxMatches);
      }
      result.elapsed = (now() - started) / repeat;
      if (repeat > 1) result.repeat = repeat;
      return result;
    } finally {
      this.free(template);
    }
  }

  /**
   * A plain search of the subject at `subject`: its first `maxMatches` matches as records, or
   * straight into the packed layout as the module reports them in batches.
   */
  private search(subject: number, length: number, global: boolean, names: readonly (string | undefined)[], maxMatches: number, packed: boolean): RunSuccess | PackedMatchesSuccess {
    const matches: MatchRecord[] = [];
    const writer = packed ? new PackedMatchWriter(nextWriterCapacity(this.lastPacked)) : undefined;
    const groupCount = this.groupCount;
    let kept = 0;
    let truncated = false;
    this.eachMatch(subject, length, global, (words, at) => {
      if (kept >= maxMatches) {
        truncated = true;
        return false;
      }
      kept++;
      if (writer === undefined) {
        const match = this.recordAt(words, at);
        for (const group of match.groups) {
          const name = names[group.index];
          if (name !== undefined) group.name = name;
        }
        matches.push(match);
        return true;
      }
      writer.match(words[at], words[at + 1]);
      for (let g = 1, w = at + 2; g <= groupCount; g++, w += 2) {
        if (words[w] !== UNSET) writer.group(g, names[g], words[w], words[w + 1]);
      }
      return true;
    });
    if (writer === undefined) return { ok: true, matches, truncated, elapsed: 0 };
    const packedMatches = writer.finish();
    this.lastPacked = packedMatches.positions.length;
    return { ok: true, matches: packedMatches, truncated, elapsed: 0 };
  }

  /**
   * Every match of the subject at `subject` (only the first without `global`) replaced by the
   * template at `template`, expanded by PCRE2's substitution, the whole answer made by the module:
   * the first `maxMatches` matches packed, the replaced text and their pieces' spans; `asInserts`,
   * the replaced text as its pieces alone where it can be. Throws the match failure,
   * "Replacement: " and PCRE2's message, or the too-long failure.
   */
  private replaceAll(
    subject: number,
    text: string,
    template: number,
    replacement: string,
    escapes: boolean,
    global: boolean,
    names: readonly (string | undefined)[],
    maxMatches: number,
    asInserts: boolean,
  ): PackedMatchesSuccess {
    const x = this.x;
    const options = substituteOptions(escapes, isWellFormedUtf16(replacement));
    const count = x.gm_replace_all(subject, text.length, template, replacement.length, options, this.matchOptions, global ? 1 : 0, maxMatches, maxLength);
    if (count < 0) {
      const failure = x.gm_replace_failure();
      if (failure === REPLACE_MATCH_FAILED) throw this.matchFailure(count);
      if (failure === REPLACE_SUBSTITUTE_FAILED) throw new EngineFailure(`Replacement: ${this.describe(count)}`);
      if (failure === REPLACE_TOO_LONG) throw new ReplacedTooLongError();
      throw new EngineFailure('Out of memory');
    }
    // Reading the replaced text out of the module is no part of the search.
    searchDone();
    const summary = x.gm_replace_summary();
    const inserted = asInserts ? this.insertsAnswer(summary, count, maxMatches, names, text, replacement) : null;
    if (inserted !== null) return inserted;
    // A lone surrogate of the subject or the template stays in the replaced text as it is.
    const found = moduleAnswer(this.memory, summary, count, maxMatches, names, true, text, replacement);
    return { ok: true, matches: found.matches, truncated: count > maxMatches, elapsed: 0, replaced: found.replaced };
  }

  /**
   * The answer of `gm_replace_all` at `summary` with the replaced text as its pieces alone, when
   * every match was kept and each piece stands where its match did; otherwise null. The glue
   * copies the subject's units between the pieces, so only the pieces are read out.
   */
  private insertsAnswer(summary: number, count: number, maxMatches: number, names: readonly (string | undefined)[], text: string, replacement: string): PackedMatchesSuccess | null {
    const buffer = this.memory.memory.buffer;
    const { matches } = moduleAnswer(this.memory, summary, count, maxMatches, names, false);
    const [, , spansAt, spanCount, unitsAt, unitCount] = new Int32Array(buffer, summary, 6);
    const spans = new Int32Array(buffer, spansAt, spanCount);
    const units = insertUnits(MatchList.fromPacked(matches), count, text.length, new Uint16Array(buffer, unitsAt, unitCount), spans);
    if (units === null) return null;
    const positions = new Float64Array(spans.length);
    positions.set(spans);
    const inserts = unitsText(units, units.length, text, replacement);
    return { ok: true, matches, truncated: false, elapsed: 0, replaced: { inserts, spans: { packed: 'spans', positions }, count } };
  }

  /**
   * One traced match of `source` over `text` from offset 0, with a callout record for every item
   * (at most `recordCap` records; then `stopped`). Unless `optimized`, PCRE2's start-up
   * optimisations are off so that every step shows. Throws the compile message, the match-limit
   * message or PCRE2's message for another match error.
   */
  trace(source: string, flags: string, text: string, recordCap: number, optimized = false): Pcre2Trace {
    try {
      return this.traceOnce(source, flags, text, recordCap, optimized);
    } catch (failure) {
      if (isTrap(failure)) {
        this.restart();
        throw new Error(trapMessage(failure));
      }
      throw failure;
    }
  }

  private traceOnce(source: string, flags: string, text: string, recordCap: number, optimized: boolean): Pcre2Trace {
    const additional = AUTO_CALLOUT | (optimized ? 0 : NO_OPTIMIZATIONS);
    const { groups } = this.compile(source, flags.replaceAll('g', ''), isWellFormedUtf16(text), additional);
    const subject = this.copyIn(text);
    try {
      const result = this.x.gm_debug(subject, text.length, 0, this.matchOptions, recordCap);
      const length = this.x.gm_trace_length();
      const base = this.x.gm_trace() >>> 2;
      const records = this.memory.u32().slice(base, base + length * 5);
      if (result === CALLOUT_STOPPED) return { records, match: null, stopped: true, groups };
      if (result === ERROR_NOMATCH) return { records, match: null, stopped: false, groups };
      if (result < 0) throw this.matchFailure(result);
      return { records, match: this.readMatch(), stopped: false, groups };
    } finally {
      this.free(subject);
    }
  }
}
