// The engine contract: the request and answer of one run, the interface every flavor's engine
// offers, the shared driver that turns an adapter's `compile` and `find` into a run result, and
// the rules every run obeys. Every position here is a UTF-16 offset, end exclusive, whatever unit
// an engine counts in; the offset maps below convert from UTF-8 bytes and from code points.

import { flavorOf, isFlavorId, type FlavorId } from '../flavors/registry';
import { decodeReplacementEscapes, readReplacementEscape } from '../flavors/replacement-escapes';
import { AbandonedRun, searchDone } from './run-deadline';
import type { TextEdit } from './text-edits';

/** The number of matches a run keeps. */
export const maxMatches = 20_000;

/** The longest replaced text, in UTF-16 units, that any run makes (64 × 1,048,576). */
export const maxLength = 67_108_864;

const replacedTooLong = `The replaced text would be over ${maxLength / 1_048_576} million characters, so it isn’t made.`;

/** The one failure every engine gives when a replaced text would pass `maxLength`. */
export const replacedTooLongMessage = `${replacedTooLong} Try a pattern that can’t match empty text, or a shorter replacement.`;

/** The same refusal as the page words it for a pattern that can't match empty text. */
export const replacedTooLongNonEmptyMessage = `${replacedTooLong} Try a shorter replacement, or a pattern with fewer matches.`;

/** The failure of `checkReplacedLength`; its message is `replacedTooLongMessage`. */
export class ReplacedTooLongError extends Error {
  constructor() {
    super(replacedTooLongMessage);
    this.name = 'ReplacedTooLongError';
  }
}

/** Throws `ReplacedTooLongError` when `length` (UTF-16 units) is over `maxLength`; exactly `maxLength` passes. */
export function checkReplacedLength(length: number): void {
  if (length > maxLength) throw new ReplacedTooLongError();
}

/** A span of a text: UTF-16 offsets, end exclusive. */
export interface Span {
  start: number;
  end: number;
}

/** One group of a match; only groups that took part are reported. */
export interface GroupSpan {
  /** The group's number, from 1. */
  index: number;
  /** The group's name, when it has one. */
  name?: string;
  start: number;
  end: number;
}

export interface MatchRecord {
  start: number;
  end: number;
  /** In ascending group number, only the groups that took part. */
  groups: GroupSpan[];
}

export interface ReplacedText {
  /** The whole subject with every replaced match replaced. */
  text: string;
  /** Where each of the first `maxMatches` replacements lies in `text`, in order. */
  spans: Span[];
  /** How many matches were replaced, beyond `maxMatches` too. */
  count: number;
  /**
   * The lines of `text` (split at line feeds alone), when the page made the text from its
   * replacements: a line without a match is the subject's own string, and `text` is joined from
   * them only when read.
   */
  lines?: readonly string[];
}

/** A test string's first match, or null when it has none. */
export type TestOutcome = Span | null;

/** One run: a pattern of a flavor over a subject, optionally replacing, with test strings. */
export interface RunRequest {
  /** Present only on messages to a worker; the answer carries it back. */
  id?: number;
  /** The engine to run (never a Pomsky flavor: the page sends the target and the compiled pattern). */
  flavor: FlavorId;
  source: string;
  /** Flag letters, already cut to the flavor's own. */
  flags: string;
  text: string;
  /** Absent when the run only finds; an empty text replaces every match with nothing. */
  replacement?: string;
  /** Whether replacement escapes (\n, \t, \xHH, \u{…}, \\) are read as the characters they name. */
  replacementEscapes?: boolean;
  /** Test strings, should-match first; each is searched on its own, as if without `g`. */
  tests?: string[];
  /**
   * Times this many searches of the subject in one measurement and answers their mean, for a
   * clock too coarse to time one (a run without replacement or tests; absent means 1). Engines
   * driven by `runWithEngine` honour it and say so in `repeat`; the others search once.
   */
  repeat?: number;
  /**
   * The owner holds the subject: a replaced text that is the subject with each match replaced,
   * every match kept, may be answered as its replacements alone (`InsertsReplacedText`).
   */
  replacedAsInserts?: boolean;
}

/** A request to the matching worker: the subject may be left out to reuse the last one sent. */
/**
 * A request as the matching worker takes it: without `text` it runs on the text it holds, changed
 * by `edits` when given.
 */
export type WorkerRunRequest = Omit<RunRequest, 'id' | 'text'> & {
  id: number;
  text?: string;
  /** The text as Latin-1 bytes, in place of `text`: none from 0x80 to 0x9F, which the web's
   * Latin-1 decoder reads as Windows-1252. */
  textLatin1?: Uint8Array;
  edits?: TextEdit[];
  /** Milliseconds after which the owner ends the worker if the run hasn't answered. */
  limit?: number;
  /**
   * The owner times the engine's own work: the worker says when the run begins (`started`), once
   * the text has arrived and the engine has loaded, and when it has ended (`ran`), before its
   * answer, however large, is sent.
   */
  progress?: boolean;
};

export interface RunSuccess {
  ok: true;
  /** At most `maxMatches`, in order of position. */
  matches: MatchRecord[];
  /** The engine found more than `maxMatches` matches. */
  truncated: boolean;
  /** Milliseconds of matching (compiling left out), with a fraction. */
  elapsed: number;
  /** Present exactly when the request had a replacement that the engine took. */
  replaced?: ReplacedText;
  /**
   * The engine's error for the request's replacement (it begins "Replacement: "), when that alone
   * failed: the matches stand, and there is no `replaced`.
   */
  replacementError?: string;
  /** One outcome per test string, present exactly when the request had tests. */
  tests?: TestOutcome[];
  /** Only ever true: the web view's engine may have given up silently on some search. */
  mayHaveGivenUp?: true;
  /** The name of what actually ran, when it is not the flavor's own engine. */
  engine?: string;
  /** The searches `elapsed` is the mean of, when a request's `repeat` above 1 was honoured. */
  repeat?: number;
  /** The step of the clock that measured `elapsed`, in milliseconds, when the request asked for repeats. */
  tick?: number;
}

export interface RunFailure {
  ok: false;
  /** Shown to the user as it is. */
  error: string;
  /** The engine could not be loaded (it is not part of this build, or its files failed): the pattern was never read. */
  unavailable?: true;
  /**
   * The engine's runtime ended (see `RuntimeEnded`) and cannot start again in the worker that
   * answered: its owner replaces that worker before the next run.
   */
  ended?: true;
}

export type RunResult = RunSuccess | RunFailure;

/**
 * The matches of a run, packed (see packed-matches.ts). `positions` holds, for each match in
 * order: start, end, the number k of its groups, then k times the group's index, its name's
 * position in `names` (-1 for an unnamed group), start and end. Float64 keeps every number exactly
 * as the engine gave it.
 */
export interface PackedMatches {
  packed: 'matches';
  count: number;
  positions: Float64Array;
  names: string[];
}

/** A replaced text's spans, packed as start and end pairs. */
export interface PackedSpans {
  packed: 'spans';
  positions: Float64Array;
}

/** A replaced text whose spans an engine wrote packed. */
export type PackedReplacedText = Omit<ReplacedText, 'spans'> & { spans: PackedSpans };

/**
 * A replaced text written as one byte a character, none from 0x80 to 0x9F (which the web's
 * Latin-1 decoder reads as Windows-1252's), with its spans packed: its bytes go to the page with
 * their memory, where a string would be copied twice on the way.
 */
export type Latin1ReplacedText = Omit<ReplacedText, 'spans' | 'text'> & { spans: PackedSpans; latin1: Uint8Array };

/**
 * A replaced text as its replacements alone, one after another in `inserts`, for an owner that
 * holds the subject: the text is the subject with match `i` replaced by the next `end - start`
 * units of `inserts` (its span `i`), for every match. See replaced-inserts.ts.
 */
export type InsertsReplacedText = Omit<ReplacedText, 'spans' | 'text'> & { spans: PackedSpans; inserts: string };

/**
 * A successful run whose engine wrote its matches packed as it found them, and its replaced
 * text's spans packed or as records, or the text itself as bytes, or its replacements alone.
 */
export type PackedMatchesSuccess = Omit<RunSuccess, 'matches' | 'replaced'> & {
  matches: PackedMatches;
  replaced?: ReplacedText | PackedReplacedText | Latin1ReplacedText | InsertsReplacedText;
};

/** What a compile learned: the group count and the names by group number. */
export interface CompileInfo {
  groups: number;
  /** Length `groups` + 1; entry 0 unused, entry n the name of group n or undefined. */
  names: (string | undefined)[];
}

export interface FindResult {
  matches: MatchRecord[];
  /** One per match, the replacement as the engine expands it; present exactly when one was given. */
  replacements?: string[];
}

/**
 * What an engine that serves several flavors is told about the flavor it runs: for C++ the
 * grammar ("ECMAScript", "basic", "extended", "awk", "grep" or "egrep"); for POSIX whether the
 * syntax is extended (true for `posix-ere`). Engines that serve one flavor are never given one.
 */
export type EngineDialect = string | boolean;

/**
 * What every flavor's engine offers the workers and the page. An adapter is made by its own
 * asynchronous `load` (from the module's bytes, tables or pack address) and lives as long as the
 * worker that loaded it; it serves one run at a time and keeps only its last compiled pattern.
 */
export interface RegexEngine {
  /**
   * Compiles a pattern with flag letters and keeps it for the calls that follow. Throws an Error
   * whose message is shown to the user unchanged when the engine refuses the pattern.
   */
  compile(source: string, flags: string, dialect?: EngineDialect): CompileInfo;
  /**
   * One whole run by the run rules: compile, search, replace, tests. Every failure the engine
   * answers (a refused pattern, the replaced-length cap, its own limits) is a failure result. Only
   * a trap the adapter cannot recover from itself (see `isTrap`) passes out, so that the worker
   * drops this instance and makes a new one.
   */
  run(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunResult;
  /**
   * The same run, its matches packed as the engine finds them: for an owner that wants the answer
   * packed, without a record per match on the way.
   */
  runPacked?(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunFailure | PackedMatchesSuccess;
  /**
   * What a run needs done first that may wait, done before it while the worker stays free: an
   * engine outside the worker is carried the run's text. Never fails: what it couldn't do, the run
   * does as it would without it.
   */
  prepare?(request: RunRequest, maxMatches: number, dialect?: EngineDialect): Promise<void>;
  /** True for an engine that, without `g`, still finds the first match of every line. */
  readonly everyLine?: boolean;
  /** The engine's version, where it can tell. */
  readonly version?: string;
}

/**
 * An engine that runs in a program installed on the computer rather than in a worker: each run is
 * one host command, which the host limits itself. The page waits at most `backstop` ms for the
 * command's answer, a guard against one that never comes, and then says `noAnswer`.
 */
export interface InstalledEngine {
  /** Runs the request on the whole text; never fails (a failure is a failure result). */
  run(request: Omit<WorkerRunRequest, 'id'> & { text: string }, maxMatches: number): Promise<RunResult>;
  readonly backstop: number;
  readonly noAnswer: string;
}

/**
 * The part of an adapter that `runWithEngine` drives. `find` searches the subject after the last
 * `compile`: `limit` 1 asks for the first match, n > 1 for at most n, -1 for all; with a
 * replacement it expands it per match in the engine's own syntax. It throws an Error with the
 * engine's message on failure, and with `replacedTooLongMessage` as soon as the replaced text
 * would pass the engine's bound.
 */
export interface FindingEngine {
  compile(source: string, flags: string): CompileInfo;
  find(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[]): FindResult;
  readonly everyLine?: boolean;
}

/** The message of a failure, or the failure written as text when it carries none. */
export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message || String(failure);
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

/**
 * Whether a failure is a trap: a WebAssembly runtime error, or a RangeError (a recursion too
 * deep, a buffer that cannot grow). After a trap an instance is no longer trusted.
 */
export function isTrap(failure: unknown): boolean {
  return failure instanceof RangeError || (typeof WebAssembly !== 'undefined' && failure instanceof WebAssembly.RuntimeError);
}

/**
 * Thrown by an adapter whose whole language runtime has ended (it exited, aborted or ran out of
 * memory): the runtime is dead, and one worker holds only one such runtime for good, so the worker
 * must go and a new one load the engine. Its message is the runtime's own.
 */
export class RuntimeEnded extends Error {
  constructor(failure: unknown) {
    super(messageOf(failure));
    this.name = 'RuntimeEnded';
  }
}

/** What the user sees when an engine call throws instead of answering: the engine is then made afresh. */
export function engineStoppedMessage(name: string, failure: unknown): string {
  return `The ${name} engine stopped (${messageOf(failure).replace(/\.$/, '')}). It starts afresh on the next run.`;
}

/** A monotonic clock in milliseconds with a fraction. */
export const now: () => number =
  typeof performance !== 'undefined' && typeof performance.now === 'function' ? () => performance.now() : () => Date.now();

/**
 * RE2's reading of the escapes: a backslash before a digit or another backslash stays as written
 * (RE2's own \0 to \9 and \\); any other replacement escape becomes its character.
 */
export function decodeRe2ReplacementEscapes(template: string): string {
  if (!template.includes('\\')) return template;
  let out = '';
  let i = 0;
  while (i < template.length) {
    if (template[i] === '\\' && i + 1 < template.length && /[0-9\\]/.test(template[i + 1])) {
      out += template.slice(i, i + 2);
      i += 2;
      continue;
    }
    const escape = readReplacementEscape(template, i);
    if (escape) {
      out += escape.value;
      i += escape.length;
    } else {
      out += template[i];
      i++;
    }
  }
  return out;
}

/**
 * The replacement as a flavor's engine is handed it when the escapes switch is on: decoded first
 * for most flavors, by RE2's rule for `re2`, and unchanged for the flavors whose engine reads its
 * own escapes (PCRE2, JavaScript) or ignores the switch (Python, ICU, Vim, Emacs*, POSIX).
 */
export function applyEscapeRule(flavor: string, replacement: string): string {
  const rule = isFlavorId(flavor) ? flavorOf(flavor).escapesRule : 'unchanged';
  if (rule === 'decoded') return decodeReplacementEscapes(replacement);
  if (rule === 're2') return decodeRe2ReplacementEscapes(replacement);
  return replacement;
}

/**
 * Runs a request on an adapter's `compile` and `find` by the run rules: one match without `g`
 * (every line's first with `everyLine`), at most `maxMatches` + 1 with `g` and no replacement, all
 * matches with one; the first `maxMatches` are reported. Every failure becomes a failure result,
 * except a trap, which passes out (see `RegexEngine.run`).
 */
export function runWithEngine(engine: FindingEngine, request: RunRequest, maxMatches: number): RunResult {
  const plan = planRun(engine, request, maxMatches);
  if ('ok' in plan) return plan;
  const { names, template, limit } = plan;
  const started = now();
  try {
    const found = engine.find(request.text, limit, template, names);
    // Further searches of the same subject, timed with the first: only a plain search repeats.
    const repeat = template === undefined && !request.tests ? repeatCount(request.repeat) : 1;
    for (let k = 1; k < repeat; k++) engine.find(request.text, limit, template, names);
    const result: RunSuccess = {
      ok: true,
      matches: found.matches.length > maxMatches ? found.matches.slice(0, maxMatches) : found.matches,
      truncated: found.matches.length > maxMatches,
      elapsed: 0,
    };
    if (request.tests) {
      result.tests = request.tests.map((test) => {
        const first = engine.find(test, 1, undefined, names).matches[0];
        return first ? { start: first.start, end: first.end } : null;
      });
    }
    if (template !== undefined) {
      // Making the replaced text is no part of the engine's search.
      searchDone();
      result.replaced = buildReplaced(request.text, found, maxMatches);
    }
    result.elapsed = (now() - started) / repeat;
    if (repeat > 1) result.repeat = repeat;
    return result;
  } catch (failure) {
    return failureOf(failure);
  }
}

/** How a run by the run rules searches: the pattern's group names, the template as the engine reads it, and the find's limit. */
export interface RunPlan {
  names: readonly (string | undefined)[];
  template: string | undefined;
  limit: number;
}

/**
 * Compiles the request's pattern and plans its search by the run rules (see `runWithEngine`); a
 * refused pattern is a failure result, a trap passes out.
 */
export function planRun(engine: Pick<FindingEngine, 'compile' | 'everyLine'>, request: RunRequest, maxMatches: number): RunPlan | RunFailure {
  let names: readonly (string | undefined)[];
  try {
    names = engine.compile(request.source, request.flags).names;
  } catch (failure) {
    return failureOf(failure);
  }
  const global = request.flags.includes('g') || engine.everyLine === true;
  const template = engineTemplate(request);
  const limit = !global ? 1 : template === undefined ? maxMatches + 1 : -1;
  return { names, template, limit };
}

/** The request's replacement as its engine is handed it: its escapes read by the flavor's rule when the switch is on. */
export function engineTemplate(request: RunRequest): string | undefined {
  const { replacement } = request;
  return replacement !== undefined && request.replacementEscapes ? applyEscapeRule(request.flavor, replacement) : replacement;
}

/** A failure as a failure result; a trap (see `isTrap`) or an abandoned run is thrown on instead. */
export function failureOf(failure: unknown): RunFailure {
  if (isTrap(failure) || failure instanceof AbandonedRun) throw failure;
  return { ok: false, error: messageOf(failure) };
}

/** The most searches one timed run may repeat. */
export const maxRepeat = 1_000_000;

/** A request's repeat count as a whole number from 1 to `maxRepeat`. */
export function repeatCount(repeat: unknown): number {
  if (typeof repeat !== 'number' || !Number.isFinite(repeat) || repeat < 1) return 1;
  return Math.min(maxRepeat, Math.floor(repeat));
}

/**
 * The step of a clock: the smallest change seen between readings, over a few changes. A clock
 * that a web view coarsens steps by a whole fraction of a millisecond; figures finer than its
 * step are noise.
 */
export function clockTick(clock: () => number = now, changes = 5, readings = 1e9): number {
  let smallest = Infinity;
  for (let c = 0; c < changes; c++) {
    const first = clock();
    let next = clock();
    // A clock that never moves within `readings` readings is treated as stepping by a millisecond.
    for (let spins = 0; next === first && spins < readings; spins++) next = clock();
    if (next > first) smallest = Math.min(smallest, next - first);
  }
  return Number.isFinite(smallest) ? smallest : 1;
}

/** The subject with every found match replaced by its expansion; fails past `maxLength`. */
function buildReplaced(text: string, found: FindResult, maxMatches: number): ReplacedText {
  const { matches, replacements } = found;
  if (!replacements || replacements.length !== matches.length) {
    throw new Error('The engine gave no replacement for a match.');
  }
  // The length is known before anything is built, so an overlong text is never made.
  let length = text.length;
  for (let k = 0; k < matches.length; k++) length += replacements[k].length - (matches[k].end - matches[k].start);
  checkReplacedLength(length);
  const parts: string[] = [];
  const spans: Span[] = [];
  let written = 0;
  let lastEnd = 0;
  for (let k = 0; k < matches.length; k++) {
    const match = matches[k];
    const before = text.slice(lastEnd, match.start);
    parts.push(before);
    written += before.length;
    if (k < maxMatches) spans.push({ start: written, end: written + replacements[k].length });
    parts.push(replacements[k]);
    written += replacements[k].length;
    lastEnd = match.end;
  }
  parts.push(text.slice(lastEnd));
  return { text: parts.join(''), spans, count: matches.length };
}

/** Whether a surrogate pair starts at `i`. */
function isPairAt(text: string, i: number): boolean {
  const unit = text.charCodeAt(i);
  return unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00;
}

/** A map from an engine's offsets into one text to UTF-16 offsets into it. */
export type OffsetMap = (offset: number) => number;

/**
 * Maps UTF-8 byte offsets of `text` to UTF-16 offsets. A byte inside a character maps to the
 * character's start; an offset at or past the byte length maps to the text's length. A lone
 * surrogate counts as the three bytes of U+FFFD, as a UTF-8 encoder writes it.
 */
export function utf16FromUtf8(text: string): OffsetMap {
  let ascii = true;
  for (let i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) >= 0x80) {
      ascii = false;
      break;
    }
  }
  const length = text.length;
  if (ascii) return (offset) => (offset >= length ? length : offset);
  // Two passes: the byte length first, so that the table is one typed array.
  let byteLength = 0;
  for (let i = 0; i < length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) byteLength += 1;
    else if (unit < 0x800) byteLength += 2;
    else if (isPairAt(text, i)) {
      byteLength += 4;
      i++;
    } else byteLength += 3;
  }
  const table = new Uint32Array(byteLength);
  let at = 0;
  for (let i = 0; i < length; i++) {
    const unit = text.charCodeAt(i);
    const start = i;
    let bytes = 3;
    if (unit < 0x80) bytes = 1;
    else if (unit < 0x800) bytes = 2;
    else if (isPairAt(text, i)) {
      bytes = 4;
      i++;
    }
    for (let b = 0; b < bytes; b++) table[at++] = start;
  }
  return (offset) => (offset >= byteLength ? length : table[offset]);
}

/**
 * Maps code-point offsets of `text` to UTF-16 offsets (a lone surrogate is one code point); an
 * offset at or past the number of code points maps to the text's length.
 */
export function utf16FromCodePoints(text: string): OffsetMap {
  const length = text.length;
  let pairs = false;
  for (let i = 0; i + 1 < length && !pairs; i++) pairs = isPairAt(text, i);
  if (!pairs) return (offset) => (offset >= length ? length : offset);
  const table: number[] = [];
  for (let i = 0; i < length; i++) {
    table.push(i);
    if (isPairAt(text, i)) i++;
  }
  const count = table.length;
  return (offset) => (offset >= count ? length : table[offset]);
}
