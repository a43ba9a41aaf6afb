// A run's answer as it crosses a worker boundary. Copying thousands of small match objects from
// the worker to the page costs more than the run itself, so the positions travel packed in one
// typed array whose buffer is transferred, not copied, and are unpacked on arrival into the very
// same `MatchRecord` values. Only an owner that asks for it (`packed: true` on the request) gets
// the packed form; everything else about the answer travels as it is.

import { linesFromInserts, replacementInserts, subjectLines, type SubjectLines } from './replaced-inserts';
import type { GroupSpan, InsertsReplacedText, Latin1ReplacedText, MatchRecord, PackedMatches, PackedMatchesSuccess, PackedSpans, ReplacedText, RunFailure, RunResult, RunSuccess, Span } from './contract';

// The packed forms of a run's matches and spans are part of the engines' contract; they are named
// here too, beside the code that writes and reads them.
export type { PackedMatches, PackedMatchesSuccess, PackedSpans } from './contract';

/** A successful answer as it travels packed. */
export type PackedSuccess = Omit<RunSuccess, 'matches' | 'replaced'> & {
  matches: PackedMatches;
  replaced?: (Omit<ReplacedText, 'spans'> & { spans: PackedSpans }) | Latin1ReplacedText | InsertsReplacedText;
};

/** A run's result, its matches as records or already packed. */
export type RunOutcome = RunResult | PackedMatchesSuccess;

/**
 * What the page's owners of a matching worker send with a request to get packed answers; with
 * `replacedAsInserts`, a replaced text that can be is sent as its replacements alone (see
 * replaced-inserts.ts), for the owner to rebuild from the subject it sent.
 */
export interface PackedRequestField {
  packed?: true;
  replacedAsInserts?: true;
}


/** The message of an answer and the buffers to transfer with it. */
export interface PackedAnswer<T> {
  message: T;
  transfer: ArrayBuffer[];
}

/** The most numbers a writer is started with from the last run's size (512 KB). */
const maxGuessedCapacity = 65_536;

/**
 * The capacity to start a run's writer with, given how many numbers the engine's last run packed
 * (0 for none): the next run, often the same pattern one key later, then fills its array without
 * growing it step by step, each step a new array and a copy for the collector to clear.
 */
export function nextWriterCapacity(lastPacked: number): number | undefined {
  return lastPacked > 0 ? Math.min(lastPacked + (lastPacked >> 3), maxGuessedCapacity) : undefined;
}

/**
 * Builds packed matches one match at a time, without a record per match: an engine's run writes
 * each match's positions here as it finds them.
 */
export class PackedMatchWriter {
  private positions: Float64Array;
  private size = 0;
  /** Where the match last added begins in `positions`. */
  private current = -1;
  private count = 0;
  private readonly names: string[] = [];
  private readonly nameNumbers = new Map<string, number>();

  /** `capacity`: the numbers expected, when known; the array grows as needed. */
  constructor(capacity = 384) {
    this.positions = new Float64Array(Math.max(capacity, 3));
  }

  /** How many matches were added. */
  get length(): number {
    return this.count;
  }

  /** Makes room for `n` more numbers at once, when the caller knows how many will come. */
  reserve(n: number): void {
    this.room(n);
  }

  private room(n: number): void {
    const need = this.size + n;
    if (need <= this.positions.length) return;
    let capacity = this.positions.length * 2;
    while (capacity < need) capacity *= 2;
    const grown = new Float64Array(capacity);
    grown.set(this.positions.subarray(0, this.size));
    this.positions = grown;
  }

  /** Adds a match; its groups follow, each with `group`. */
  match(start: number, end: number): void {
    this.room(3);
    const at = this.size;
    const positions = this.positions;
    positions[at] = start;
    positions[at + 1] = end;
    positions[at + 2] = 0;
    this.current = at;
    this.size = at + 3;
    this.count++;
  }

  /** Adds a group that took part in the match last added. */
  group(index: number, name: string | undefined, start: number, end: number): void {
    this.room(4);
    let number = -1;
    if (name !== undefined) {
      const known = this.nameNumbers.get(name);
      if (known === undefined) {
        number = this.names.length;
        this.names.push(name);
        this.nameNumbers.set(name, number);
      } else number = known;
    }
    const at = this.size;
    const positions = this.positions;
    positions[at] = index;
    positions[at + 1] = number;
    positions[at + 2] = start;
    positions[at + 3] = end;
    this.size = at + 4;
    positions[this.current + 2]++;
  }

  /**
   * The matches added, packed; the writer is done with. The positions are a view of the writer's
   * own array when at least half of it is used: a copy of the exact length would cost a second
   * array of that size on every run. Moving the view's buffer to another thread moves it whole, so
   * an array mostly unused (its capacity guessed too high) is copied instead.
   */
  finish(): PackedMatches {
    const all = this.positions;
    const positions = this.size === all.length ? all : 2 * this.size >= all.length ? all.subarray(0, this.size) : all.slice(0, this.size);
    return { packed: 'matches', count: this.count, positions, names: this.names };
  }
}

/** Packs the matches; throws (a TypeError) when a record is not shaped as the contract says. */
export function packMatches(matches: readonly MatchRecord[]): PackedMatches {
  let size = 0;
  for (let i = 0; i < matches.length; i++) size += 3 + 4 * matches[i].groups.length;
  const writer = new PackedMatchWriter(size);
  for (let i = 0; i < matches.length; i++) {
    const match = matches[i];
    writer.match(match.start, match.end);
    const groups = match.groups;
    for (let k = 0; k < groups.length; k++) writer.group(groups[k].index, groups[k].name, groups[k].start, groups[k].end);
  }
  return writer.finish();
}

/** A run's result with its records packed; a failure as it is. */
export function packedRun(result: RunResult): RunFailure | PackedMatchesSuccess {
  return result.ok ? { ...result, matches: packMatches(result.matches) } : result;
}

/**
 * The first `kept` matches of flat spans (per match, its own start and end, then each group's,
 * -1 for a group that took no part) in the packed layout: start, end, the number of groups that
 * took part, then per group its number, its name's place in `names` (its number, for a named
 * group; -1 otherwise), start and end.
 */
export function packedPositions(words: Int32Array, kept: number, names: readonly (string | undefined)[]): Float64Array {
  const pairs = names.length;
  const stride = 2 * pairs;
  let size = 3 * kept;
  for (let k = 0; k < kept; k++) for (let g = 1; g < pairs; g++) if (words[k * stride + 2 * g] >= 0) size += 4;
  const positions = new Float64Array(size);
  let w = 0;
  for (let k = 0, at = 0; k < kept; k++, at += stride) {
    positions[w++] = words[at];
    positions[w++] = words[at + 1];
    const took = w++;
    let groups = 0;
    for (let g = 1; g < pairs; g++) {
      const start = words[at + 2 * g];
      if (start < 0) continue;
      positions[w++] = g;
      positions[w++] = names[g] === undefined ? -1 : g;
      positions[w++] = start;
      positions[w++] = words[at + 2 * g + 1];
      groups++;
    }
    positions[took] = groups;
  }
  return positions;
}

// The groups of every match that has none: one list, frozen so that no reader can change it for
// the others. Thousands of matches then cost thousands fewer objects on the receiving thread.
const noGroups: GroupSpan[] = Object.freeze([]) as unknown as GroupSpan[];

/**
 * A run's matches, read by index. A list made from packed matches reads every position straight
 * from the packed array and makes records only when a reader asks for them: showing 10,000
 * matches then costs no object per match. A list made from records reads the records.
 */
export class MatchList implements Iterable<MatchRecord> {
  /** The list without matches. */
  static readonly empty: MatchList = new MatchList(0, null, null, [], Object.freeze([]) as unknown as MatchRecord[], true);

  private constructor(
    readonly length: number,
    private readonly positions: Float64Array | null,
    /** Where each match begins in `positions`; null when no match has groups (every match takes 3). */
    private readonly offsets: Uint32Array | null,
    private readonly names: readonly string[],
    private records_: MatchRecord[] | null,
    private plain_: boolean | undefined,
  ) {}

  /**
   * How many matches the run found in all, when it counted past the ones listed (a replacement
   * counts every match it replaces); undefined when the list is all that is known.
   */
  counted: number | undefined = undefined;

  /** A list of these records; `records()` answers the very same array. */
  static of(records: readonly MatchRecord[]): MatchList {
    return records.length === 0 ? MatchList.empty : new MatchList(records.length, null, null, [], records as MatchRecord[], undefined);
  }

  /** A list over packed matches; throws (a RangeError) when they do not hold together. */
  static fromPacked(packed: PackedMatches): MatchList {
    const { positions, names, count } = packed;
    if (!(positions instanceof Float64Array) || !Array.isArray(names) || !Number.isInteger(count) || count < 0) {
      throw new RangeError('packed matches without positions');
    }
    if (count === 0 && positions.length === 0) return MatchList.empty;
    // Matches without groups, the usual case, need no table of where each begins: the one pass
    // checks that each has no group and whether they follow one another in the text.
    if (positions.length === 3 * count) {
      let plain = true;
      let lastEnd = 0;
      let i = 0;
      for (let at = 0; i < count; i++, at += 3) {
        if (positions[at + 2] !== 0) break;
        const start = positions[at];
        const end = positions[at + 1];
        if (plain && !(start >= lastEnd && end >= start)) plain = false;
        lastEnd = end;
      }
      if (i === count) return new MatchList(count, positions, null, names, null, plain);
    }
    const offsets = new Uint32Array(count);
    let at = 0;
    for (let i = 0; i < count; i++) {
      const groupCount = positions[at + 2];
      if (!(Number.isInteger(groupCount) && groupCount >= 0 && at + 3 + 4 * groupCount <= positions.length)) {
        throw new RangeError('packed matches cut short');
      }
      offsets[i] = at;
      at += 3 + 4 * groupCount;
    }
    if (at !== positions.length) throw new RangeError('packed matches of the wrong length');
    return count === 0 ? MatchList.empty : new MatchList(count, positions, offsets, names, null, false);
  }

  /**
   * Whether no match has groups and each starts at or after the end of the one before (as a
   * search from left to right finds them): the matches touching a stretch of the text are then
   * one run of the list, found by a binary search.
   */
  get plainInOrder(): boolean {
    if (this.plain_ === undefined) {
      const records = this.records_!;
      let plain = true;
      let lastEnd = 0;
      for (let i = 0; i < records.length && plain; i++) {
        const { start, end, groups } = records[i];
        plain = groups.length === 0 && start >= lastEnd && end >= start;
        lastEnd = end;
      }
      this.plain_ = plain;
    }
    return this.plain_;
  }

  /** Where match `i` begins in the packed positions. */
  private base(i: number): number {
    return this.offsets ? this.offsets[i] : 3 * i;
  }

  start(i: number): number {
    return this.positions ? this.positions[this.base(i)] : this.records_![i].start;
  }

  end(i: number): number {
    return this.positions ? this.positions[this.base(i) + 1] : this.records_![i].end;
  }

  /** How many groups took part in match `i`. */
  groupCount(i: number): number {
    return this.positions ? this.positions[this.base(i) + 2] : this.records_![i].groups.length;
  }

  /** The number of the `k`th group that took part in match `i`. */
  groupIndex(i: number, k: number): number {
    return this.positions ? this.positions[this.base(i) + 3 + 4 * k] : this.records_![i].groups[k].index;
  }

  groupStart(i: number, k: number): number {
    return this.positions ? this.positions[this.base(i) + 5 + 4 * k] : this.records_![i].groups[k].start;
  }

  groupEnd(i: number, k: number): number {
    return this.positions ? this.positions[this.base(i) + 6 + 4 * k] : this.records_![i].groups[k].end;
  }

  /** Match `i` as a record: the list's own once `records()` was asked for, else a new one. */
  at(i: number): MatchRecord {
    if (this.records_) return this.records_[i];
    const positions = this.positions!;
    const at = this.base(i);
    const groupCount = positions[at + 2];
    const groups: GroupSpan[] = groupCount === 0 ? noGroups : new Array(groupCount);
    for (let k = 0, g = at + 3; k < groupCount; k++, g += 4) {
      const name = positions[g + 1];
      groups[k] =
        name < 0
          ? { index: positions[g], start: positions[g + 2], end: positions[g + 3] }
          : { index: positions[g], name: this.names[name], start: positions[g + 2], end: positions[g + 3] };
    }
    return { start: positions[at], end: positions[at + 1], groups };
  }

  /**
   * Every match as a record, made once, on the first call (matches without groups share one
   * frozen empty `groups` list).
   */
  records(): MatchRecord[] {
    if (this.records_) return this.records_;
    const records: MatchRecord[] = new Array(this.length);
    for (let i = 0; i < this.length; i++) records[i] = this.at(i);
    this.records_ = records;
    return records;
  }

  [Symbol.iterator](): Iterator<MatchRecord> {
    return this.records()[Symbol.iterator]();
  }
}

/**
 * Unpacks matches; throws (a RangeError) when the packed form does not hold together. Matches
 * without groups share one frozen empty `groups` list.
 */
export function unpackMatches(packed: PackedMatches): MatchRecord[] {
  return MatchList.fromPacked(packed).records();
}

export function packSpans(spans: readonly Span[]): PackedSpans {
  const positions = new Float64Array(2 * spans.length);
  for (let i = 0; i < spans.length; i++) {
    positions[2 * i] = spans[i].start;
    positions[2 * i + 1] = spans[i].end;
  }
  return { packed: 'spans', positions };
}

function unpackSpans(packed: PackedSpans): Span[] {
  const positions = packed.positions;
  if (!(positions instanceof Float64Array) || positions.length % 2 !== 0) throw new RangeError('packed spans of the wrong length');
  const spans: Span[] = new Array(positions.length / 2);
  for (let i = 0; i < spans.length; i++) spans[i] = { start: positions[2 * i], end: positions[2 * i + 1] };
  return spans;
}

/**
 * A run's answer (with whatever fields come before it, such as `id`) in its packed form, with the
 * buffers to transfer. Matches that came packed are sent as they are. Given the run's `subject`, a
 * replaced text that is the subject with its matches replaced goes as its replacements alone, as
 * it does when the engine answered it so. A
 * failure, or a success whose records are not shaped as the contract says, is answered as it is,
 * with nothing to transfer.
 */
export function packAnswer<T extends RunOutcome>(answer: T, subject?: string): PackedAnswer<T | (Omit<T, 'matches' | 'replaced'> & PackedSuccess)> {
  if (!answer.ok) return { message: answer, transfer: [] };
  try {
    const matches = isPacked(answer.matches, 'matches') ? (answer.matches as PackedMatches) : packMatches(answer.matches as MatchRecord[]);
    const message = { ...answer, matches } as unknown as Omit<T, 'matches' | 'replaced'> & PackedSuccess;
    const transfer = [matches.positions.buffer as ArrayBuffer];
    if (answer.replaced) {
      const spans = isPacked(answer.replaced.spans, 'spans') ? (answer.replaced.spans as PackedSpans) : packSpans(answer.replaced.spans as Span[]);
      const { count } = answer.replaced;
      const text = 'text' in answer.replaced ? answer.replaced.text : undefined;
      const inserts = subject !== undefined && text !== undefined ? replacementInserts(subject, MatchList.fromPacked(matches), text, spans.positions, count) : null;
      message.replaced = inserts !== null ? { spans, count, inserts } : { ...answer.replaced, spans };
      transfer.push(spans.positions.buffer as ArrayBuffer);
      if ('latin1' in answer.replaced) transfer.push(answer.replaced.latin1.buffer as ArrayBuffer);
    }
    return { message, transfer };
  } catch {
    return { message: answer, transfer: [] };
  }
}

const isPacked = (value: unknown, kind: string): boolean =>
  typeof value === 'object' && value !== null && (value as { packed?: unknown }).packed === kind;

/**
 * An answer as the page uses it: packed matches and spans unpacked, everything else as it came.
 * An answer that was never packed comes back unchanged. Throws a RangeError when a packed part
 * does not hold together.
 */
export function unpackAnswer<T extends object>(message: T): T {
  const fields = message as Record<string, unknown>;
  const packedMatches = isPacked(fields.matches, 'matches');
  if (!packedMatches && !hasPackedSpans(fields)) return message;
  const result = withSpansUnpacked(fields);
  if (packedMatches) result.matches = unpackMatches(fields.matches as PackedMatches);
  return result as T;
}

/**
 * A successful answer as the page shows it: its matches as a `MatchList`, read from the packed
 * positions when they came packed, and the answer itself with its replaced spans unpacked, whose
 * `matches` become records only when first read. Throws a RangeError when a packed part does not
 * hold together.
 */
export function readAnswer<T extends { matches: unknown }>(message: T, subject?: () => string): { answer: T; list: MatchList } {
  const fields = message as Record<string, unknown>;
  const list = isPacked(fields.matches, 'matches')
    ? MatchList.fromPacked(fields.matches as PackedMatches)
    : MatchList.of(fields.matches as MatchRecord[]);
  const answer = hasPackedSpans(fields) ? withSpansUnpacked(fields, list, subject) : { ...fields };
  Object.defineProperty(answer, 'matches', { get: () => list.records(), enumerable: true, configurable: true });
  return { answer: answer as T, list };
}

function hasPackedSpans(fields: Record<string, unknown>): boolean {
  const replaced = fields.replaced as Record<string, unknown> | undefined;
  return typeof replaced === 'object' && replaced !== null && isPacked(replaced.spans, 'spans');
}

// The web's Latin-1 decoder: Windows-1252, which reads every byte but 0x80 to 0x9F as Latin-1.
// Made when first needed: a bare JavaScript shell that runs this code has no decoders.
let latin1: TextDecoder | undefined;

/**
 * A copy of the answer's fields, its replaced spans unpacked when they came packed, and its
 * replaced text read from its bytes when it came as bytes, or rebuilt from the run's `subject`
 * and the `list` of its matches when it came as its replacements alone.
 */
function withSpansUnpacked(fields: Record<string, unknown>, list?: MatchList, subject?: () => string): Record<string, unknown> {
  const result: Record<string, unknown> = { ...fields };
  if (hasPackedSpans(fields)) {
    const { latin1: bytes, inserts, ...replaced } = fields.replaced as Record<string, unknown>;
    const spans = replaced.spans as PackedSpans;
    let text = {};
    if (bytes instanceof Uint8Array) text = { text: (latin1 ??= new TextDecoder('latin1')).decode(bytes) };
    else if (typeof inserts === 'string') {
      if (!list || !subject) throw new RangeError('replacements without the text they replace in');
      text = joinedWhenRead(linesFromInserts(linesOf(subject()), list, spans.positions, inserts));
    }
    result.replaced = Object.assign(Object.defineProperties({}, Object.getOwnPropertyDescriptors(text)), replaced, { spans: unpackSpans(spans) });
  }
  return result;
}

/** A replaced text's `lines`, and its `text` joined from them when first read. */
function joinedWhenRead(lines: readonly string[]): Pick<ReplacedText, 'text' | 'lines'> {
  let text: string | undefined;
  return {
    lines,
    get text() {
      return (text ??= lines.join('\n'));
    },
  };
}

// The lines of the last subject a replaced text was made from: each key in the pattern makes the
// same text's replaced text again.
let splitSubject: { subject: string; lines: SubjectLines } | null = null;

/** `subject` split at line feeds. */
function linesOf(subject: string): SubjectLines {
  if (splitSubject?.subject !== subject) splitSubject = { subject, lines: subjectLines(subject) };
  return splitSubject.lines;
}
