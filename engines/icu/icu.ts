// The `icu` flavor: ICU's regular expressions in a WebAssembly module with ICU's data, driven
// through the glue in glue.cc. ICU works in UTF-16, so strings and offsets cross the boundary as
// the page's own code units. `runWithEngine` drives each run.

import {
  engineStoppedMessage,
  isTrap,
  maxLength,
  messageOf,
  now,
  planRun,
  repeatCount,
  replacedTooLongMessage,
  runWithEngine,
  type CompileInfo,
  type FindResult,
  type FindingEngine,
  type GroupSpan,
  type MatchRecord,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import { packedPositions, packedRun, type PackedMatchesSuccess } from '../packed-matches';
import { compileModule, instantiateReactor, wasiNotSupported, type ModuleMemory, type Reactor, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { Utf16Subject } from '../wasm/utf16-subject';
import { unitsText } from '../wasm/utf8-run';

interface IcuExports extends ReactorExports {
  ic_alloc(bytes: number): number;
  ic_free(pointer: number): void;
  ic_set_data(data: number): number;
  ic_set_time_limit(units: number): void;
  ic_compile(pattern: number, length: number, flags: number): number;
  ic_group_number(name: number, length: number): number;
  ic_find(subject: number, length: number, limit: number, template: number, templateLength: number, unitLimit: bigint): number;
  ic_out(): number;
  ic_out_length(): number;
  ic_spans(): number;
  ic_replaced(): number;
  ic_replaced_length(): number;
  ic_error_name(): number;
  ic_error_offset(): number;
}

/**
 * ICU's time limit for one find, in ICU's unit of 10,000 match-engine steps. ICU calls the unit
 * "about a millisecond"; in this module one took 0.16 ms on an idle 8-core machine and 1.3 ms on
 * the same machine under heavy load (tools/bench/re2-icu-native.mjs prints it). A third of ICU's
 * usual 3,000 lets ICU's own message come well inside the page's 2 s limit on a run even then.
 */
export const icuTimeLimit = 1000;

/** ICU's URegexpFlag bit of each flag letter. */
const flagBits: Readonly<Record<string, number>> = { d: 1, i: 2, x: 4, m: 8, s: 32, w: 256 };
const TOO_LONG = -2;
const FAILED = -3;
/** An empty environment for ICU's look at its variables; every other WASI call is "not supported". */
const wasiPolicy: WasiAnswers = { errno: wasiNotSupported, answers: { environ_sizes_get: 0, environ_get: 0 } };

/** ICU's errors in the user's words, keyed by ICU's name for them. */
export const icuMessages: Readonly<Record<string, string>> = {
  U_REGEX_RULE_SYNTAX: 'A syntax error',
  U_REGEX_BAD_ESCAPE_SEQUENCE: 'An escape ICU doesn’t know',
  U_REGEX_PROPERTY_SYNTAX: 'A Unicode property ICU doesn’t know, or misspelled',
  U_REGEX_UNIMPLEMENTED: 'Something ICU’s regex doesn’t do',
  U_REGEX_MISMATCHED_PAREN: 'Parentheses that don’t pair up',
  U_REGEX_NUMBER_TOO_BIG: 'A number too large',
  U_REGEX_BAD_INTERVAL: 'A broken {min,max}',
  U_REGEX_MAX_LT_MIN: 'In {min,max}, max is less than min',
  U_REGEX_INVALID_BACK_REF: 'A backreference to a group the pattern hasn’t',
  U_REGEX_INVALID_FLAG: 'A mode ICU doesn’t know in (?…)',
  U_REGEX_LOOK_BEHIND_LIMIT: 'A lookbehind must have a longest length: no * or + in it',
  U_REGEX_SET_CONTAINS_STRING: 'A set can’t contain strings here',
  U_REGEX_MISSING_CLOSE_BRACKET: 'A [ with no ] to close it',
  U_REGEX_INVALID_RANGE: 'In a range [x-y], x is after y',
  U_REGEX_STACK_OVERFLOW: 'Too much backtracking: ICU ran out of the stack it backtracks on',
  U_REGEX_TIME_OUT: 'Too much backtracking: the match took longer than Glimmet lets ICU run',
  U_REGEX_PATTERN_TOO_BIG: 'The pattern is too large or complex for ICU',
  U_REGEX_INVALID_CAPTURE_GROUP_NAME: 'A group name ICU doesn’t take (ASCII letters and digits, starting with a letter), or used twice',
  U_INDEX_OUTOFBOUNDS_ERROR: 'A group the pattern hasn’t',
  U_ILLEGAL_CHAR_FOUND: 'A character name Unicode doesn’t have in \\N{…}',
  U_ILLEGAL_ARGUMENT_ERROR: 'Something ICU takes for a mistake',
};

/**
 * ICU's errors out of a replacement's template (its appendReplacement), in the user's words: the
 * same status names as the pattern's errors, which mean something else there.
 */
export const icuReplacementMessages: Readonly<Record<string, string>> = {
  U_REGEX_INVALID_CAPTURE_GROUP_NAME: 'A group name the pattern hasn’t, or a “$” followed by neither a digit nor “{”',
  U_INDEX_OUTOFBOUNDS_ERROR: 'A group the pattern hasn’t',
};

/**
 * The message of a failed run that replaces, ICU's status being `name`: a fault of the template
 * is the replacement's ("Replacement: …"); any other, "Matching or replacing: …". Neither has a
 * position: ICU gives none for them.
 */
export function replacingFailure(name: string): string {
  const template = icuReplacementMessages[name];
  if (template !== undefined) return `Replacement: ${template} (ICU: ${name})`;
  return `Matching or replacing: ${icuMessages[name] ?? name} (ICU: ${name})`;
}

/** The zero-terminated ASCII text at `pointer` (ICU's error names). */
function readZeroTerminated(memory: ModuleMemory, pointer: number): string {
  const bytes = memory.u8();
  let end = pointer;
  while (end < bytes.length && bytes[end] !== 0) end++;
  return memory.readUtf8(pointer, end - pointer);
}

/**
 * The names of the pattern's named groups, in pattern order, read from the pattern itself (ICU
 * lists none): a backslash skips the next character, \Q skips to the next \E, sets (which nest)
 * are skipped, and outside them "(?<" followed by an ASCII letter, letters or digits and ">" names
 * a group.
 */
export function groupNamesIn(source: string): string[] {
  const names: string[] = [];
  let sets = 0;
  for (let i = 0; i < source.length; i++) {
    const c = source[i];
    if (c === '\\') {
      if (source[i + 1] === 'Q') {
        const end = source.indexOf('\\E', i + 2);
        if (end < 0) break;
        i = end + 1;
      } else {
        i++;
      }
    } else if (c === '[') {
      sets++;
    } else if (c === ']') {
      if (sets > 0) sets--;
    } else if (c === '(' && sets === 0 && source.startsWith('?<', i + 1)) {
      const named = /^\(\?<([A-Za-z][A-Za-z0-9]*)>/.exec(source.slice(i, i + 300));
      if (named) names.push(named[1]);
    }
  }
  return names;
}

/**
 * The ICU adapter. Made by `load` from the module's bytes and ICU's data file; serves one run at
 * a time and keeps its last compiled pattern. A trap inside `run` replaces the instance with a
 * fresh one (data installed again) and fails that run; a trap out of `compile` or `find` passes
 * out as it is.
 */
export class IcuRegex implements RegexEngine, FindingEngine {
  private reactor: Reactor<IcuExports>;
  private readonly subject = new Utf16Subject();

  private constructor(
    private readonly module: WebAssembly.Module,
    private readonly data: Uint8Array,
  ) {
    this.reactor = IcuRegex.start(module, data);
  }

  /** A fresh instance with the data file copied into its memory and handed to ICU. */
  private static start(module: WebAssembly.Module, data: Uint8Array): Reactor<IcuExports> {
    const reactor = instantiateReactor<IcuExports>(module, wasiPolicy);
    const x = reactor.exports;
    const pointer = x.ic_alloc(data.byteLength);
    if (pointer === 0) throw new Error('ICU couldn’t read its data (no memory for it)');
    reactor.memory.u8().set(data, pointer);
    if (x.ic_set_data(pointer) > 0) {
      throw new Error(`ICU couldn’t read its data (${readZeroTerminated(reactor.memory, x.ic_error_name())})`);
    }
    x.ic_set_time_limit(icuTimeLimit);
    return reactor;
  }

  /**
   * Instantiates the module (environment calls answered with an empty environment, every other
   * WASI call "not supported"), calls `_initialize` and installs the data file; fails with "ICU
   * couldn’t read its data (…)" when ICU refuses the data.
   */
  static async load(bytes: BufferSource | WebAssembly.Module, data: ArrayBuffer | ArrayBufferView): Promise<IcuRegex> {
    const view = ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);
    // A copy of its own, for the fresh instances made after a trap.
    return new IcuRegex(await compileModule(bytes), view.slice());
  }

  private get x(): IcuExports {
    return this.reactor.exports;
  }

  private get memory(): ModuleMemory {
    return this.reactor.memory;
  }

  /** A fresh instance after a trap; what the old one held is forgotten. */
  private restart(): void {
    this.reactor = IcuRegex.start(this.module, this.data);
    this.subject.forget();
  }

  /** Calls `body` with `text` copied into module memory as UTF-16 (at least 2 bytes); frees it afterwards. */
  private withUtf16<T>(text: string | undefined, body: (pointer: number) => T): T {
    if (text === undefined) return body(0);
    const pointer = this.x.ic_alloc(Math.max(2, text.length * 2));
    if (pointer === 0) throw new Error('Out of memory');
    try {
      this.memory.writeUtf16(pointer, text);
      return body(pointer);
    } finally {
      this.x.ic_free(pointer);
    }
  }

  /** ICU's name for the last error status, such as "U_REGEX_RULE_SYNTAX". */
  errorName(): string {
    return readZeroTerminated(this.memory, this.x.ic_error_name());
  }

  /**
   * The message for the last error: `prefix`, the table's words for it (its name when the table
   * lacks it), " at position N" for a regex error whose offset is known and at most `highest`,
   * then " (ICU: NAME)".
   */
  describe(prefix = '', highest = Infinity): string {
    const name = this.errorName();
    const offset = this.x.ic_error_offset();
    const position = name.startsWith('U_REGEX_') && offset >= 0 && offset <= highest ? ` at position ${offset}` : '';
    return `${prefix}${icuMessages[name] ?? name}${position} (ICU: ${name})`;
  }

  /** Compiles `source` with the flag letters' bits; throws `describe` on refusal. */
  compile(source: string, flags: string): CompileInfo {
    let bits = 0;
    for (const letter of flags) bits |= flagBits[letter] ?? 0;
    const groups = this.withUtf16(source, (pattern) => this.x.ic_compile(pattern, source.length, bits));
    if (groups < 0) throw new Error(this.describe('', source.length));
    const names: (string | undefined)[] = new Array(groups + 1).fill(undefined);
    for (const name of groupNamesIn(source)) {
      const number = this.withUtf16(name, (pointer) => this.x.ic_group_number(pointer, name.length));
      if (number > 0 && number <= groups) names[number] = name;
    }
    return { groups, names };
  }

  /**
   * ICU's own walk over the subject (its matcher's `find`), under ICU's time limit, with the
   * template's piece for each match (ICU's appendReplacement) when one is given. Throws
   * `replacedTooLongMessage` as soon as the replaced text would pass `maxLength`, the table's
   * message for the time limit and the backtrack stack, and `describe` for any other error.
   */
  find(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[]): FindResult {
    const count = this.search(text, limit, template);
    const words = this.memory.u32();
    let at = this.x.ic_out() >>> 2;
    const pairs = names.length;
    const matches: MatchRecord[] = [];
    for (let k = 0; k < count; k++, at += 2 * pairs) {
      const groups: GroupSpan[] = [];
      for (let g = 1; g < pairs; g++) {
        const start = words[at + 2 * g] | 0;
        if (start < 0) continue;
        const group: GroupSpan = { index: g, start, end: words[at + 2 * g + 1] };
        const name = names[g];
        if (name !== undefined) group.name = name;
        groups.push(group);
      }
      matches.push({ start: words[at], end: words[at + 1], groups });
    }
    if (template === undefined) return { matches };

    const spans = new Int32Array(this.memory.memory.buffer, this.x.ic_spans(), 2 * count);
    const replaced = this.x.ic_replaced();
    const replacements: string[] = [];
    for (let k = 0; k < count; k++) replacements.push(this.memory.readUtf16(replaced + 2 * spans[2 * k], spans[2 * k + 1] - spans[2 * k]));
    return { matches, replacements };
  }

  /**
   * ICU's walk as `find` makes it, leaving its answer in the glue's output (`ic_out`): per match
   * the start and end of the match and of each group (-1 for a group that took no part); with a
   * template the replaced text (`ic_replaced`) and each piece's start and end in it (`ic_spans`).
   * Answers the count.
   */
  private search(text: string, limit: number, template: string | undefined): number {
    const subject = this.placeSubject(text);
    const count = this.withUtf16(template, (rewrite) => this.x.ic_find(subject, text.length, limit, rewrite, template?.length ?? 0, BigInt(maxLength)));
    if (count === TOO_LONG) throw new Error(replacedTooLongMessage);
    if (count === FAILED) {
      const name = this.errorName();
      if (name === 'U_REGEX_TIME_OUT' || name === 'U_REGEX_STACK_OVERFLOW') throw new Error(icuMessages[name]);
      throw new Error(template === undefined ? this.describe() : replacingFailure(name));
    }
    return count;
  }

  /** The address of `text` in the kept subject block (see `Utf16Subject`). */
  private placeSubject(text: string): number {
    return this.subject.place(text, () => this.memory, (bytes) => this.x.ic_alloc(bytes), (pointer) => this.x.ic_free(pointer), () => new Error('Out of memory'));
  }

  /** One whole run by the run rules; ICU reads the template's backslashes itself. Never throws. */
  run(request: RunRequest, maxMatches: number): RunResult {
    return this.guarded(() => runWithEngine(this, { ...request, replacementEscapes: false }, maxMatches));
  }

  /** The same run with its matches and replaced text packed straight from the glue's output, no record made per match. */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    // Test strings are searched one by one for their first match: the records' path does that.
    if (request.tests) return packedRun(this.run(request, maxMatches));
    return this.guarded(() => this.packedRunOf({ ...request, replacementEscapes: false }, maxMatches));
  }

  /** Calls `run`, turning a failure into a failure result; after a trap a fresh instance is made first. */
  private guarded<T extends RunResult | PackedMatchesSuccess>(run: () => T): T | RunFailure {
    try {
      return run();
    } catch (failure) {
      if (!isTrap(failure)) return { ok: false, error: messageOf(failure) };
      this.restart();
      return { ok: false, error: engineStoppedMessage('ICU', failure) };
    }
  }

  private packedRunOf(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    const plan = planRun(this, request, maxMatches);
    if ('ok' in plan) return plan;
    const { names, template, limit } = plan;
    const started = now();
    const count = this.search(request.text, limit, template);
    const words = new Int32Array(this.memory.memory.buffer, this.x.ic_out(), this.x.ic_out_length());
    const kept = Math.min(count, maxMatches);
    const result: PackedMatchesSuccess = {
      ok: true,
      matches: { packed: 'matches', count: kept, positions: packedPositions(words, kept, names), names: names.map((name) => name ?? '') },
      truncated: count > maxMatches,
      elapsed: 0,
    };
    if (template !== undefined) {
      const buffer = this.memory.memory.buffer;
      const length = this.x.ic_replaced_length();
      const text = unitsText(new Uint16Array(buffer, this.x.ic_replaced(), length), length, request.text, template);
      const spans = new Float64Array(2 * kept);
      spans.set(new Int32Array(buffer, this.x.ic_spans(), 2 * kept));
      result.replaced = { text, spans: { packed: 'spans', positions: spans }, count };
    }
    // Further searches of the same subject, timed with the first: only a plain search repeats.
    const repeat = template === undefined ? repeatCount(request.repeat) : 1;
    for (let k = 1; k < repeat; k++) this.search(request.text, limit, template);
    result.elapsed = (now() - started) / repeat;
    if (repeat > 1) result.repeat = repeat;
    return result;
  }
}
