// Runs of the engines whose modules count in UTF-8 bytes. A find hands its matches and pieces to
// a `Utf8Answer`, which turns byte offsets into UTF-16 offsets with one cursor over the subject's
// bytes and writes them straight into the packed layout the matching worker sends, with no record
// per match. A replaced text is made from the subject's bytes and the engine's pieces as bytes,
// and decoded once: an engine that matches single bytes may cut a character in two, and a piece
// decoded on its own would then turn each half into U+FFFD.
//
// A boundary inside a character moves to the character's start, in the matches and in the replaced
// text's spans alike: the character belongs to the match or the stretch in which it ends.

import {
  failureOf,
  maxLength,
  now,
  planRun,
  ReplacedTooLongError,
  repeatCount,
  type CompileInfo,
  type PackedReplacedText,
  type ReplacedText,
  type RunFailure,
  type RunRequest,
  type RunResult,
  type RunSuccess,
  type Span,
} from '../contract';
import { nextWriterCapacity, PackedMatchWriter, unpackAnswer, type PackedMatches, type PackedMatchesSuccess, type PackedSpans } from '../packed-matches';
import { searchDone } from '../run-deadline';
import { isWellFormedUtf16, type ModuleMemory } from './reactor';

const utf8Encoder = new TextEncoder();
// ignoreBOM keeps a leading U+FEFF as text instead of swallowing it as a byte-order mark.
const utf8Decoder = new TextDecoder('utf-8', { ignoreBOM: true });

/** The UTF-16 units of the character whose first byte is `lead`. */
const unitsOfLead = (lead: number): number => (lead >= 0xf0 ? 2 : 1);

const isContinuation = (byte: number): boolean => (byte & 0xc0) === 0x80;

/**
 * A map from byte offsets of a well-formed UTF-8 text to UTF-16 offsets, as a cursor that walks
 * the bytes forwards or backwards to each offset asked for (match offsets come nearly in order,
 * so the whole walk is about the text's length). A byte inside a character maps to the
 * character's start; an offset at or past the end maps to the text's length. A text of one byte
 * per unit is mapped without a walk.
 */
export class Utf8Positions {
  private byte = 0;
  /** The units of the characters whose first byte lies before `byte`. */
  private unit = 0;
  private readonly ascii: boolean;
  /** The bytes four at a time, when they start on a multiple of four: a word of ASCII is stepped over at once. */
  private readonly words: Uint32Array | null;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly byteLength: number,
    unitLength: number,
  ) {
    this.ascii = byteLength === unitLength;
    this.words = !this.ascii && bytes.byteOffset % 4 === 0 ? new Uint32Array(bytes.buffer, bytes.byteOffset, byteLength >>> 2) : null;
  }

  at(offset: number): number {
    if (offset >= this.byteLength) offset = this.byteLength;
    if (this.ascii) return offset;
    const bytes = this.bytes;
    let byte = this.byte;
    let unit = this.unit;
    while (byte > offset) {
      const c = bytes[--byte];
      if (!isContinuation(c)) unit -= unitsOfLead(c);
    }
    const words = this.words;
    while (byte < offset) {
      if (words !== null && (byte & 3) === 0 && byte + 4 <= offset && (words[byte >>> 2] & 0x80808080) === 0) {
        byte += 4;
        unit += 4;
        continue;
      }
      const c = bytes[byte++];
      if (!isContinuation(c)) unit += c < 0x80 ? 1 : unitsOfLead(c);
    }
    this.byte = byte;
    this.unit = unit;
    if (offset < this.byteLength && isContinuation(bytes[offset])) {
      // Inside a character: its first byte, already counted, is at most three bytes back.
      let lead = offset - 1;
      while (isContinuation(bytes[lead])) lead--;
      return unit - unitsOfLead(bytes[lead]);
    }
    return unit;
  }
}

/**
 * Maps `count` ascending byte offsets into `bytes` (the first `length`) to UTF-16 offsets into
 * the text that decoding them gives, in place, and answers that text's length. Decoding follows
 * the Encoding Standard, as TextDecoder does: each ill-formed stretch becomes one U+FFFD. An
 * offset inside what decodes to one character maps to where that character begins.
 */
export function decodedOffsets(bytes: Uint8Array, length: number, offsets: Float64Array, count: number): number {
  let units = 0;
  let next = 0;
  let j = 0;
  for (let i = 0; i < length; i = next) {
    const b = bytes[i];
    next = i + 1;
    let size = 1;
    if (b >= 0x80) {
      let needed = 0;
      let lower = 0x80;
      let upper = 0xbf;
      if (b >= 0xc2 && b <= 0xdf) needed = 1;
      else if (b >= 0xe0 && b <= 0xef) {
        needed = 2;
        if (b === 0xe0) lower = 0xa0;
        else if (b === 0xed) upper = 0x9f;
      } else if (b >= 0xf0 && b <= 0xf4) {
        needed = 3;
        if (b === 0xf0) lower = 0x90;
        else if (b === 0xf4) upper = 0x8f;
      }
      let seen = 0;
      while (seen < needed && next < length) {
        const c = bytes[next];
        if (c < lower || c > upper) break;
        lower = 0x80;
        upper = 0xbf;
        next++;
        seen++;
      }
      // A sequence cut short is one U+FFFD; the byte that cut it starts the next character.
      if (needed === 3 && seen === 3) size = 2;
    }
    while (j < count && offsets[j] < next) offsets[j++] = units;
    units += size;
  }
  while (j < count) offsets[j++] = units;
  return units;
}

// Room the replacing answers reuse from run to run (one runs at a time): per match its byte and
// unit span and where its piece ends, and the pieces' bytes. A run over a large text then
// allocates no new arrays of its size for the collector to clear.
let matchScratch: Int32Array = new Int32Array(0);
let pieceScratch: Uint8Array = new Uint8Array(0);
let unitScratch: Uint16Array = new Uint16Array(0);

const utf16Decoder = new TextDecoder('utf-16le', { ignoreBOM: true });

/**
 * The first `length` units of `units` as a text. The decoder reads a lone surrogate as U+FFFD, so
 * when one of `sources` (where every unit came from, but for pieces decoded from UTF-8) has one,
 * the text is made from character codes instead.
 */
export function unitsText(units: Uint16Array, length: number, ...sources: string[]): string {
  if (sources.every(isWellFormedUtf16)) return utf16Decoder.decode(units.subarray(0, length));
  let text = '';
  for (let at = 0; at < length; at += 8192) text += String.fromCharCode.apply(null, units.subarray(at, Math.min(length, at + 8192)) as unknown as number[]);
  return text;
}

/** Per match in the match scratch: byte start and end, unit start and end, its piece's end in bytes and in units. */
const stride = 6;

/**
 * What one find of a UTF-8 engine answers, gathered as the adapter reads its module's output:
 * `subject` first, then each match with `match` and its groups with `group`, and with a template
 * each match's piece, in order, with `piece` or `pieceText`. `keep` matches are written packed;
 * the rest are counted (and replaced). Throws `ReplacedTooLongError` as soon as the replaced text
 * would pass `replacedLimit` UTF-16 units.
 */
export class Utf8Answer {
  private positions: Utf8Positions | null = null;
  private bytes: Uint8Array = new Uint8Array(0);
  private byteLength = 0;
  private readonly writer: PackedMatchWriter;
  /** How many matches were added. */
  count = 0;

  private readonly replacing: boolean;
  private spans: Int32Array = matchScratch;
  private pieces: Uint8Array = pieceScratch;
  private piecesLength = 0;
  private pieceUnitsSoFar = 0;
  /** The match whose piece is being written, -1 before the first. */
  private current = -1;
  /** The replaced text's length so far, in units, with the subject after the last match. */
  private length = 0;
  /** Whether every piece is whole characters placed between whole characters. */
  private regular = true;

  constructor(
    private readonly text: string,
    private readonly names: readonly (string | undefined)[],
    private readonly keep: number,
    replacing: boolean,
    private readonly replacedLimit = maxLength,
    capacity?: number,
  ) {
    this.writer = new PackedMatchWriter(capacity);
    this.replacing = replacing;
    this.length = text.length;
  }

  /**
   * The subject's UTF-8 bytes, the first `length` of `bytes`; read until the replaced text is
   * made, so a block in module memory must stay as it is until then (no call into the module).
   */
  subject(bytes: Uint8Array, length: number): void {
    this.bytes = bytes;
    this.byteLength = length;
    this.positions = new Utf8Positions(bytes, length, this.text.length);
  }

  /** Adds a match by its byte offsets. */
  match(start: number, end: number): void {
    const positions = this.positions!;
    const k = this.count++;
    if (!this.replacing) {
      if (k < this.keep) this.writer.match(positions.at(start), positions.at(end));
      return;
    }
    if (this.spans.length < stride * this.count) this.spans = matchScratch = grownInt32(this.spans, stride * this.count);
    const spans = this.spans;
    const at = stride * k;
    spans[at] = start;
    spans[at + 1] = end;
    spans[at + 2] = positions.at(start);
    spans[at + 3] = positions.at(end);
    if (this.cutsCharacter(start) || this.cutsCharacter(end)) this.regular = false;
    if (k < this.keep) this.writer.match(spans[at + 2], spans[at + 3]);
  }

  /** Whether byte `offset` lies inside a character of the subject. */
  private cutsCharacter(offset: number): boolean {
    return offset < this.byteLength && isContinuation(this.bytes[offset]);
  }

  /** Adds a group of the match last added; a negative start is a group that took no part. */
  group(index: number, start: number, end: number): void {
    if (start < 0 || this.count > this.keep) return;
    const positions = this.positions!;
    this.writer.group(index, this.names[index], positions.at(start), positions.at(end));
  }

  /** Adds the matches of a run of `count` matches of `pairs` start and end pairs each, from `at` on. */
  matches(offsets: ArrayLike<number>, at: number, count: number, pairs: number): void {
    // Every group taking part, at most: more room than that is never needed.
    this.writer.reserve(Math.min(count, Math.max(0, this.keep - this.count)) * (3 + 4 * (pairs - 1)));
    for (let k = 0; k < count; k++, at += 2 * pairs) {
      this.match(offsets[at], offsets[at + 1]);
      for (let g = 1; g < pairs; g++) this.group(g, offsets[at + 2 * g], offsets[at + 2 * g + 1]);
    }
  }

  /** Appends bytes `from` to `to` of `bytes` to the piece of match `k` (pieces come in order). */
  piece(k: number, bytes: Uint8Array, from: number, to: number): void {
    this.startPiece(k);
    const length = to - from;
    this.room(length);
    this.pieces.set(bytes.subarray(from, to), this.piecesLength);
    this.piecesLength += length;
    this.pieceUnits(this.pieces, this.piecesLength - length, this.piecesLength);
  }

  /** Appends `text` to the piece of match `k`. */
  pieceText(k: number, text: string): void {
    this.startPiece(k);
    this.room(3 * text.length);
    const from = this.piecesLength;
    this.piecesLength += utf8Encoder.encodeInto(text, this.pieces.subarray(from)).written;
    this.pieceUnits(this.pieces, from, this.piecesLength);
  }

  /** Adds `count` pieces packed from word `at` of the output at byte address `output`: each its byte length, then its bytes four to a word. */
  wordPieces(memory: ModuleMemory, output: number, at: number, count: number): void {
    const words = memory.u32();
    const bytes = memory.u8();
    let word = (output >>> 2) + at;
    for (let k = 0; k < count; k++) {
      const length = words[word];
      const from = (word + 1) * 4;
      this.piece(k, bytes, from, from + length);
      word += 1 + ((length + 3) >>> 2);
    }
  }

  private room(more: number): void {
    const need = this.piecesLength + more;
    if (need <= this.pieces.length) return;
    let capacity = Math.max(this.pieces.length * 2, 4096);
    while (capacity < need) capacity *= 2;
    const grown = new Uint8Array(capacity);
    grown.set(this.pieces.subarray(0, this.piecesLength));
    this.pieces = pieceScratch = grown;
  }

  /** Starts the piece of match `k`, after those before it (a match without a piece has an empty one). */
  private startPiece(k: number): void {
    while (this.current < k) {
      const next = ++this.current;
      const at = stride * next;
      // The match's own text leaves the replaced text as its piece comes in.
      this.length -= this.spans[at + 3] - this.spans[at + 2];
      this.endPiece(next);
    }
  }

  /** Notes where piece `k` ends so far. */
  private endPiece(k: number): void {
    this.spans[stride * k + 4] = this.piecesLength;
    this.spans[stride * k + 5] = this.pieceUnitsSoFar;
  }

  /** Counts the units of the newest bytes of the current piece, and notes bytes that are not whole characters. */
  private pieceUnits(bytes: Uint8Array, from: number, to: number): void {
    let units = 0;
    let owed = 0;
    for (let i = from; i < to; i++) {
      const c = bytes[i];
      if (c < 0x80) {
        if (owed !== 0) this.regular = false;
        units++;
      } else if (isContinuation(c)) {
        if (owed === 0) this.regular = false;
        else owed--;
      } else {
        if (owed !== 0) this.regular = false;
        units += unitsOfLead(c);
        owed = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
      }
    }
    if (owed !== 0) this.regular = false;
    this.pieceUnitsSoFar += units;
    this.endPiece(this.current);
    this.length += units;
    // The count is exact while every piece is whole characters; past that, every unit takes at
    // least one byte and at most four, so only a text surely too long stops the walk early.
    if (this.regular) this.check(this.length);
    else if (this.piecesLength > 4 * this.replacedLimit) this.check(Infinity);
  }

  private check(length: number): void {
    if (length > this.replacedLimit) throw new ReplacedTooLongError();
  }

  /** The matches added, packed. */
  packed(): PackedMatchesSuccess['matches'] {
    return this.writer.finish();
  }

  /**
   * The replaced text: the pieces in place of their matches. When every piece is whole characters
   * between whole characters, the subject's own units stand between the pieces, decoded at once;
   * otherwise the whole text is made from the bytes and decoded once.
   */
  replaced(): ReplacedText {
    if (this.count === 0) return { text: this.text, spans: [], count: 0 };
    this.startPiece(this.count - 1);
    return this.regular ? this.spliced() : this.fromBytes();
  }

  private spliced(): ReplacedText {
    const text = this.text;
    const spans = this.spans;
    const pieces = this.piecesLength === 0 ? '' : utf8Decoder.decode(this.pieces.subarray(0, this.piecesLength));
    // The units are written into one array and read as a text at once: joining thousands of
    // slices costs several times more.
    if (unitScratch.length < this.length) unitScratch = new Uint16Array(Math.max(this.length, 2 * unitScratch.length));
    const out = unitScratch;
    const kept: Span[] = new Array(Math.min(this.count, this.keep));
    let written = 0;
    let lastEnd = 0;
    let pieceStart = 0;
    for (let k = 0; k < this.count; k++) {
      const at = stride * k;
      const start = spans[at + 2];
      for (let i = lastEnd; i < start; i++) out[written++] = text.charCodeAt(i);
      const pieceEnd = spans[at + 5];
      if (k < kept.length) kept[k] = { start: written, end: written + pieceEnd - pieceStart };
      for (let i = pieceStart; i < pieceEnd; i++) out[written++] = pieces.charCodeAt(i);
      pieceStart = pieceEnd;
      lastEnd = spans[at + 3];
    }
    for (let i = lastEnd; i < text.length; i++) out[written++] = text.charCodeAt(i);
    return { text: unitsText(out, written, text), spans: kept, count: this.count };
  }

  /**
   * The replaced text made from the subject's bytes and the pieces and decoded once, except that a
   * lone surrogate of the subject, which the engine saw as U+FFFD's three bytes, stays itself where
   * those bytes were copied whole. The three bytes of U+FFFD always decode on their own, so
   * decoding the stretches between them apart gives the same text.
   */
  private fromBytes(): ReplacedText {
    const spans = this.spans;
    const bytes = this.bytes;
    const lone = isWellFormedUtf16(this.text) ? [] : loneSurrogatesOf(this.text);
    const keptSurrogates: number[] = [];
    let nextLone = 0;
    const out = new Uint8Array(this.byteLength + this.piecesLength);
    let outLength = 0;
    const copy = (from: number, to: number) => {
      while (nextLone < lone.length && lone[nextLone] < from) nextLone += 2;
      for (; nextLone < lone.length && lone[nextLone] + 3 <= to; nextLone += 2) keptSurrogates.push(outLength + lone[nextLone] - from, lone[nextLone + 1]);
      out.set(bytes.subarray(from, to), outLength);
      outLength += to - from;
    };
    const kept = Math.min(this.count, this.keep);
    const bounds = new Float64Array(2 * kept);
    let lastEnd = 0;
    let pieceStart = 0;
    for (let k = 0; k < this.count; k++) {
      const at = stride * k;
      if (spans[at] > lastEnd) copy(lastEnd, spans[at]);
      const pieceEnd = spans[at + 4];
      if (k < kept) bounds[2 * k] = outLength;
      out.set(this.pieces.subarray(pieceStart, pieceEnd), outLength);
      outLength += pieceEnd - pieceStart;
      if (k < kept) bounds[2 * k + 1] = outLength;
      pieceStart = pieceEnd;
      lastEnd = spans[at + 1];
    }
    if (lastEnd < this.byteLength) copy(lastEnd, this.byteLength);
    this.check(decodedOffsets(out, outLength, bounds, bounds.length));
    const replacedSpans: Span[] = new Array(kept);
    for (let k = 0; k < kept; k++) replacedSpans[k] = { start: bounds[2 * k], end: bounds[2 * k + 1] };
    const parts: string[] = [];
    let decoded = 0;
    for (let k = 0; k < keptSurrogates.length; k += 2) {
      parts.push(utf8Decoder.decode(out.subarray(decoded, keptSurrogates[k])), String.fromCharCode(keptSurrogates[k + 1]));
      decoded = keptSurrogates[k] + 3;
    }
    parts.push(utf8Decoder.decode(out.subarray(decoded, outLength)));
    return { text: parts.join(''), spans: replacedSpans, count: this.count };
  }

  /** The first match's span, or null when there was none (for a test string). */
  first(): Span | null {
    if (this.count === 0) return null;
    const positions = this.writer.finish().positions;
    return { start: positions[0], end: positions[1] };
  }
}

/** The byte offset in UTF-8 and the unit of each lone surrogate of `text`, in turn. */
function loneSurrogatesOf(text: string): number[] {
  const found: number[] = [];
  let byte = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) byte += 1;
    else if (unit < 0x800) byte += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      byte += 4;
      i++;
    } else {
      if (unit >= 0xd800 && unit <= 0xdfff) found.push(byte, unit);
      byte += 3;
    }
  }
  return found;
}

function grownInt32(array: Int32Array, need: number): Int32Array {
  const grown = new Int32Array(Math.max(need, 2 * array.length, 64));
  grown.set(array);
  return grown;
}


/** The subject's bytes, for adapters that do not keep it in module memory. */
export function utf8Bytes(text: string): Uint8Array {
  return utf8Encoder.encode(text);
}

/**
 * The part of a UTF-8 engine's adapter that `runUtf8` drives: `compile` as `FindingEngine`'s,
 * and `findInto`, which searches as `FindingEngine.find` does (`limit` 1 for the first match, n
 * for at most n, -1 for all; with a template each match's piece in the engine's own syntax) and
 * hands what it found to `answer`. It throws an Error with the engine's message on failure.
 */
export interface Utf8FindingEngine {
  compile(source: string, flags: string): CompileInfo;
  findInto(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], answer: Utf8Answer): void;
  /**
   * The same search by a module that maps offsets to UTF-16 itself and builds the replaced text
   * from the bytes, answering only the first `keep` matches: null when the replaced text needs
   * `findInto`'s byte-level answer (a boundary or a piece that cuts a character in two).
   */
  findPacked?(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind | null;
  readonly everyLine?: boolean;
}

/** A search answered by its module: every match counted, the kept ones packed, and the replaced text with its spans packed. */
export interface PackedFind {
  count: number;
  matches: PackedMatches;
  replaced?: PackedReplacedText;
}

/**
 * What a module that maps offsets itself hands back, as views of its memory: `count` matches, of
 * which the first `keep` are in `positions` in the packed layout (UTF-16 offsets; a named group's
 * name is given by the group's number); with a template the replaced text's UTF-16 units and the
 * span of each kept match's piece in it. The module makes the units: the platform reads UTF-16 as
 * a text at once, where decoding UTF-8 costs it several times more on non-ASCII text.
 */
export interface ModuleFind {
  count: number;
  keep: number;
  positions: Int32Array;
  replaced?: { units: Uint16Array; spans: Int32Array };
}

/** The names of a module's packed matches: each group's name at its number, '' for an unnamed one. */
const packedNames = (names: readonly (string | undefined)[]): string[] => names.map((name) => name ?? '');

/**
 * A copy of integers as float64s. `set` copies element by element in native code; the typed
 * array constructor given a view of module memory takes a generic path that costs some forty
 * times more.
 */
function float64Copy(values: Int32Array): Float64Array {
  const copy = new Float64Array(values.length);
  copy.set(values);
  return copy;
}

/**
 * A module's answer read out of its memory, with one copy of the positions and of the replaced
 * text. `sources` are the texts the replaced text's units came from, when one of them may hold a
 * lone surrogate the module kept (see `unitsText`).
 */
export function packedFind(found: ModuleFind, names: readonly (string | undefined)[], ...sources: string[]): PackedFind {
  const kept = Math.min(found.count, found.keep);
  const matches: PackedMatches = { packed: 'matches', count: kept, positions: float64Copy(found.positions), names: packedNames(names) };
  if (!found.replaced) return { count: found.count, matches };
  // The module's search is done: reading its replaced text out is no part of it.
  searchDone();
  const { units, spans } = found.replaced;
  const packedSpans: PackedSpans = { packed: 'spans', positions: float64Copy(spans.subarray(0, 2 * kept)) };
  return { count: found.count, matches, replaced: { text: unitsText(units, units.length, ...sources), spans: packedSpans, count: found.count } };
}

/** What a find of glue built with utf16-answer.h answers when the replaced text would be too long. */
export const moduleTooLong = -3;

/**
 * The answer a module made with utf16-answer.h: `summary` is where the glue's answer export says
 * it lies, `count` the matches its find answered, of which the first `keep` are packed; with a
 * template (`replacing`) the replaced text too, made from `sources` as `packedFind` says.
 */
export function moduleAnswer(memory: ModuleMemory, summary: number, count: number, keep: number, names: readonly (string | undefined)[], replacing: boolean, ...sources: string[]): PackedFind {
  const buffer = memory.memory.buffer;
  const [positions, positionCount, spans, spanCount, units, unitCount] = new Int32Array(buffer, summary, 6);
  const replaced = replacing ? { units: new Uint16Array(buffer, units, unitCount), spans: new Int32Array(buffer, spans, spanCount) } : undefined;
  return packedFind({ count, keep, positions: new Int32Array(buffer, positions, positionCount), replaced }, names, ...sources);
}

// How many numbers each engine's last run packed, to start the next run's writer at that size.
const lastPacked = new WeakMap<Utf8FindingEngine, number>();

/**
 * Runs a request by the run rules of `runWithEngine` (one match without `g`, every line's first
 * with `everyLine`, at most `maxMatches` + 1 with `g` and no replacement, all with one; the first
 * `maxMatches` reported; the replacement's escapes read by the flavor's rule), its matches packed.
 * `replacedLimit` is the longest replaced text in UTF-16 units. Every failure becomes a failure
 * result, except a trap, which passes out.
 */
export function runUtf8Packed(engine: Utf8FindingEngine, request: RunRequest, maxMatches: number, replacedLimit = maxLength): RunFailure | PackedMatchesSuccess {
  const plan = planRun(engine, request, maxMatches);
  if ('ok' in plan) return plan;
  const { names, template, limit } = plan;
  const started = now();
  try {
    const replacing = template !== undefined;
    // The test strings are searched before the subject: a replacement's search says when it is
    // done (`searchDone`), and from then on the run's time limit no longer holds.
    const tests = request.tests?.map((test) => {
      const first = new Utf8Answer(test, names, 1, false);
      engine.findInto(test, 1, undefined, names, first);
      return first.first();
    });
    // A subject with a lone surrogate, which the module saw as U+FFFD, gets its replaced text made
    // here, where the surrogate can be put back.
    const direct = engine.findPacked !== undefined && (!replacing || isWellFormedUtf16(request.text));
    const found = direct ? engine.findPacked!(request.text, limit, template, names, maxMatches) : null;
    if (found !== null) {
      const repeat = !replacing && !tests ? repeatCount(request.repeat) : 1;
      for (let k = 1; k < repeat; k++) engine.findPacked!(request.text, limit, undefined, names, maxMatches);
      const result: PackedMatchesSuccess = { ok: true, matches: found.matches, truncated: found.count > maxMatches, elapsed: 0 };
      if (found.replaced) result.replaced = found.replaced;
      return finished(result, tests, started, repeat);
    }
    const answer = new Utf8Answer(request.text, names, maxMatches, replacing, replacedLimit, nextWriterCapacity(lastPacked.get(engine) ?? 0));
    engine.findInto(request.text, limit, template, names, answer);
    // Further searches of the same subject, timed with the first: only a plain search repeats.
    const repeat = !replacing && !tests ? repeatCount(request.repeat) : 1;
    for (let k = 1; k < repeat; k++) engine.findInto(request.text, limit, undefined, names, new Utf8Answer(request.text, names, maxMatches, false));
    const matches = answer.packed();
    lastPacked.set(engine, matches.positions.length);
    const result: PackedMatchesSuccess = { ok: true, matches, truncated: answer.count > maxMatches, elapsed: 0 };
    if (replacing) {
      // Making the replaced text of the pieces is no part of the search.
      searchDone();
      result.replaced = answer.replaced();
    }
    return finished(result, tests, started, repeat);
  } catch (failure) {
    return failureOf(failure);
  }
}

/** The run's result with the test strings' first matches and the time per search. */
function finished(result: PackedMatchesSuccess, tests: (Span | null)[] | undefined, started: number, repeat: number): PackedMatchesSuccess {
  if (tests) result.tests = tests;
  result.elapsed = (now() - started) / repeat;
  if (repeat > 1) result.repeat = repeat;
  return result;
}

/** `runUtf8Packed`'s answer with its matches as records. */
export function runUtf8(engine: Utf8FindingEngine, request: RunRequest, maxMatches: number, replacedLimit = maxLength): RunResult {
  const result = runUtf8Packed(engine, request, maxMatches, replacedLimit);
  return result.ok ? (unpackAnswer(result) as unknown as RunSuccess) : result;
}
