// The `java` flavor on the JDK installed on the computer, where no Java pack is present: the host
// keeps companion programs of ours (GlimmetJava.java beside this file) running java.util.regex,
// and this adapter hands each run to one through the host's `run_java` command. The companion
// answers the pack's own contract: what it answers is checked as a pack's answer is (pack-answer.ts)
// and becomes the same result.
//
// A run must answer synchronously (the contract's `run`), so the worker waits for the host with a
// synchronous request, which a worker may make. The worker's name is its session: when the worker's
// owner ends it for taking too long, the host is told (sessions.ts) and kills the companion that
// runs it, which is the only way to stop a pattern that backtracks catastrophically.
//
// A keystroke on a large text must not carry the text again, nor thousands of matches as JSON:
// the companion keeps the last long text under a key, and answers in a compact binary form,
// deflated when long (the host's answer reaches a worker 8 KB at a time, each piece dear), read
// here straight into the packed matches the page takes. A long text goes to the companion in a
// request of its own, before the run, while the run's clock stands still (run-deadline.ts): its
// way there is no part of the engine's work, and on tens of megabytes takes seconds. The time a
// run gives is the companion's own measure of its work.

import {
  engineTemplate,
  maxLength,
  messageOf,
  replacedTooLongMessage,
  type CompileInfo,
  type PackedMatches,
  type PackedMatchesSuccess,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
  type RunSuccess,
  type TestOutcome,
} from '../contract';
import type { PackCall } from '../hosted/pack-run';
import { readJavaStatus, type JavaStatus } from './status';
import { callWithBytesNow, jsonCall } from '../host-door';
import { carryingText, textCarried } from '../run-deadline';
import { unpackAnswer } from '../packed-matches';
import { inflate, inflateEnd, inflateInit2 } from 'pako/lib/zlib/inflate';
import ZStream from 'pako/lib/zlib/zstream';

// zlib's own codes, as pako's port of it answers them.
const zlibOk = 0;
const zlibStreamEnd = 1;
const zlibFinish = 4;

/** The host's side as the adapter uses it. */
export interface JavaHost {
  /** Starts a companion (when none runs) and answers its status. */
  start(): Promise<JavaStatus>;
  /** One run's request bytes to the companion's answer bytes; fails with the host's sentence. */
  run(request: ArrayBuffer): ArrayBuffer;
}

/** The key under which the companion keeps a text between runs; 0 and 0 for a text not kept. */
export type TextKey = readonly [number, number];

/** What a request carries of its text: the text, only its key, or the text only to be kept (nothing runs). */
export type Carried = 'text' | 'key' | 'keep';

const notKept: TextKey = [0, 0];

/**
 * The request bytes the companion reads: little-endian 32-bit integers and strings (a length in
 * UTF-16 units, then the units, padded to a multiple of 4 bytes): the text's key, 0 or 1 and the
 * text (2 and the text: only to be kept), the pattern, the flags, 0 or 1 and the replacement,
 * maxMatches, maxLength, the number of test strings and each of them. Strings go as their UTF-16
 * units unchanged, lone surrogates too. Carrying only the key, the companion runs on the text it
 * keeps under it.
 */
export function encodeJavaRequest(call: PackCall, key: TextKey = notKept, carried: Carried = 'text'): ArrayBuffer {
  const withText = carried !== 'key';
  const strings = [call.pattern, call.flags, ...(withText ? [call.text] : []), ...(call.replacement === null ? [] : [call.replacement]), ...call.tests];
  let size = 7 * 4;
  for (const text of strings) size += 4 + ((2 * text.length + 3) & ~3);
  const buffer = new ArrayBuffer(size);
  const view = new DataView(buffer);
  let at = 0;
  const int = (value: number) => {
    view.setInt32(at, value, true);
    at += 4;
  };
  const string = (text: string) => {
    int(text.length);
    const units = new Uint16Array(buffer, at, text.length);
    for (let k = 0; k < text.length; k++) units[k] = text.charCodeAt(k);
    at += (2 * text.length + 3) & ~3;
  };
  if (new Uint8Array(new Uint16Array([1]).buffer)[0] !== 1) throw new Error('Java’s requests are written for a little-endian machine.');
  int(key[0]);
  int(key[1]);
  int(carried === 'keep' ? 2 : withText ? 1 : 0);
  if (withText) string(call.text);
  string(call.pattern);
  string(call.flags);
  int(call.replacement === null ? 0 : 1);
  if (call.replacement !== null) string(call.replacement);
  int(call.maxMatches);
  int(call.maxLength);
  int(call.tests.length);
  for (const test of call.tests) string(test);
  return buffer;
}

/** The kinds of the companion's answers (its first integer). */
const enum Kind {
  Run = 0,
  Failure = 1,
  TooLong = 2,
  TextNeeded = 3,
  Deflated = 4,
  Kept = 5,
}

/** The longest answer inflated: the host takes no longer frame. */
const maxAnswer = 1 << 30;

// Fresh memory is dear: each page of it costs a fault as it is first written, and a keystroke's
// answer of a few hundred kilobytes, inflated into new memory each time, spent more on the faults
// than on inflating. Answers up to this size are inflated into room kept from one to the next.
const keptAnswerRoom = 4 << 20;
let answerRoom = new Uint8Array(0);

/**
 * A deflated answer (after its kind, its length and the raw deflate bytes) inflated straight into
 * room of the length it gives, so that nothing is copied after. The room is reused by the next
 * answer: what is kept of this one must be copied out of it before then.
 */
export function inflated(bytes: ArrayBuffer): Uint8Array {
  if (bytes.byteLength < 8) throw new BadAnswer('it ends too soon');
  const length = new DataView(bytes).getInt32(4, true);
  if (length < 0 || length > maxAnswer) throw new BadAnswer('a deflated answer has a length it can’t have');
  const stream = new ZStream();
  if (length > answerRoom.length && length <= keptAnswerRoom) answerRoom = new Uint8Array(Math.min(keptAnswerRoom, Math.max(length, 2 * answerRoom.length)));
  const plain = length <= answerRoom.length ? answerRoom.subarray(0, length) : new Uint8Array(length);
  let status: number;
  try {
    // Raw deflate: no header, the largest window.
    if (inflateInit2(stream, -15) !== zlibOk) throw new BadAnswer('a deflated answer doesn’t inflate');
    stream.input = new Uint8Array(bytes, 8);
    stream.next_in = 0;
    stream.avail_in = bytes.byteLength - 8;
    stream.output = plain;
    stream.next_out = 0;
    stream.avail_out = length;
    status = inflate(stream, zlibFinish);
  } catch (failure) {
    if (failure instanceof BadAnswer) throw failure;
    throw new BadAnswer('a deflated answer doesn’t inflate');
  } finally {
    inflateEnd(stream);
  }
  if (status === zlibStreamEnd ? stream.next_out !== length : stream.avail_out === 0) throw new BadAnswer('a deflated answer inflates to another length');
  if (status !== zlibStreamEnd) throw new BadAnswer('a deflated answer doesn’t inflate');
  return plain;
}

/** An answer the program cannot use, with what is wrong with it. */
class BadAnswer extends Error {}

const utf16 = new TextDecoder('utf-16le', { ignoreBOM: true });
const ascii = new TextDecoder('utf-8');

/** UTF-16 units as a text, lone surrogates kept (the decoder would make each a U+FFFD). */
function unitsString(units: Uint16Array): string {
  const decoded = utf16.decode(units);
  if (!decoded.includes('\ufffd')) return decoded;
  let text = '';
  for (let at = 0; at < units.length; at += 8192) text += String.fromCharCode.apply(null, units.subarray(at, at + 8192) as unknown as number[]);
  return text;
}

/** Reads the companion's answer bytes in order; every read past the end is a BadAnswer. */
class AnswerReader {
  private readonly view: DataView;
  at = 0;

  /** Over `bytes`, which begin at a multiple of 4 in their buffer. */
  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  int(): number {
    if (this.at + 4 > this.bytes.length) throw new BadAnswer('it ends too soon');
    const value = this.view.getInt32(this.at, true);
    this.at += 4;
    return value;
  }

  count(what: string, each = 4): number {
    const value = this.int();
    if (value < 0 || value * each > this.bytes.length - this.at) throw new BadAnswer(`${what} has a count it doesn’t hold`);
    return value;
  }

  /** `count` integers as a view of the answer (its positions are 4-aligned). */
  ints(count: number): Int32Array {
    if (count < 0 || this.at + 4 * count > this.bytes.length) throw new BadAnswer('it ends too soon');
    const view = new Int32Array(this.bytes.buffer, this.bytes.byteOffset + this.at, count);
    this.at += 4 * count;
    return view;
  }

  /** The next `size` bytes, then on to a multiple of 4. */
  private take(size: number): Uint8Array {
    if (size < 0 || this.at + size > this.bytes.length) throw new BadAnswer('a part runs past its end');
    const bytes = this.bytes.subarray(this.at, this.at + size);
    this.at += (size + 3) & ~3;
    return bytes;
  }

  /** A string, or undefined for length -1. */
  string(): string | undefined {
    const length = this.int();
    if (length === -1) return undefined;
    const bytes = this.take(2 * length);
    return unitsString(new Uint16Array(bytes.buffer, bytes.byteOffset, length));
  }

  /** A long text: its units one byte each (all ASCII) or two. */
  text(): string {
    const length = this.int();
    const width = this.int();
    if (width !== 1 && width !== 2) throw new BadAnswer('a text has no width Glimmet knows');
    const bytes = this.take(width * length);
    if (width === 2) return unitsString(new Uint16Array(bytes.buffer, bytes.byteOffset, length));
    // Checked by the decoder itself rather than byte by byte: a byte above 127 either begins a
    // sequence that decodes to fewer units, or decodes to U+FFFD.
    const text = ascii.decode(bytes);
    if (text.length !== length || text.includes('\ufffd')) throw new BadAnswer('an ASCII text holds a byte above 127');
    return text;
  }

  /** A block of varints. */
  block(): Varints {
    return new Varints(this.bytesBlock());
  }

  /** A block of varints as its bytes, for a reader that decodes them as it goes. */
  bytesBlock(): Uint8Array {
    const size = this.int();
    return this.take(size);
  }
}

// Room reused from one answer to the next for the numbers of a block, so that a keystroke's
// answer allocates little more than what it hands on; room over a few megabytes is given back.
const keptRoom = 1 << 20;
let numberRoom = new Uint32Array(0);

/** Room for at least `size` numbers, reused: what it held before is overwritten. */
function numbersRoom(size: number): Uint32Array {
  if (numberRoom.length >= size) return numberRoom;
  const grown = new Uint32Array(size);
  if (size <= keptRoom) numberRoom = grown;
  return grown;
}

/**
 * The numbers of a block of varints, decoded at once in one loop and then read in order; a number
 * over 32 bits, a block that ends inside a number, or reading past the last number is a BadAnswer.
 * One block is read at a time: the next block's numbers take the room of this one's.
 */
class Varints {
  private readonly values: Uint32Array;
  private readonly count: number;
  private at = 0;

  constructor(bytes: Uint8Array) {
    // No number takes less than a byte.
    const values = numbersRoom(bytes.length);
    let count = 0;
    let value = 0;
    let shift = 0;
    for (let k = 0; k < bytes.length; k++) {
      const byte = bytes[k];
      // The fifth byte of a number holds its last 4 bits.
      if (shift === 28 && byte > 0x0f) throw new BadAnswer('a number is over 32 bits');
      value |= (byte & 0x7f) << shift;
      if (byte < 0x80) {
        values[count++] = value;
        value = 0;
        shift = 0;
      } else {
        shift += 7;
      }
    }
    if (shift !== 0) throw new BadAnswer('a block of numbers ends too soon');
    this.values = values;
    this.count = count;
  }

  /** An unsigned varint, up to 2³² − 1. */
  unsigned(): number {
    if (this.at >= this.count) throw new BadAnswer('a block of numbers ends too soon');
    return this.values[this.at++];
  }

  /** A zigzagged varint. */
  signed(): number {
    const value = this.unsigned();
    return (value >>> 1) ^ -(value & 1);
  }

  /** Whether every number was read. */
  get done(): boolean {
    return this.at === this.count;
  }
}

// Where the next varint of the block being read begins.
let cursor = 0;

// The packed matches and a replaced text written as bytes go to the page with their memory, so
// each answer needs fresh memory for them, and on a large answer its faults cost more than reading
// it did. Between two runs the adapter prepares room of the size the last answer took, a little
// more, its pages written once (`prepareRoom`), which the next answer takes if it fits. Up to
// 8 MB each.
const preparedMost = 1 << 20;
let preparedPositions: Float64Array | null = null;
let preparedBytes: Uint8Array | null = null;
let lastMost = 0;
let lastReplacedLength = 0;
let preparing = false;

/** The prepared room when it holds `size` and not more than twice that, else null; it is taken. */
function takePrepared<T extends Float64Array | Uint8Array>(room: T | null, size: number): T | null {
  return room !== null && room.length >= size && room.length <= 2 * size ? room : null;
}

/** Room for `most` numbers: the prepared room when it fits (what it held is overwritten), else new. */
function positionsRoom(most: number): Float64Array {
  lastMost = most;
  const room = takePrepared(preparedPositions, most);
  if (room === null) return new Float64Array(most);
  preparedPositions = null;
  return room;
}

/** Room for a replaced text of about `size` bytes, as `positionsRoom`. */
function replacedRoom(size: number): Uint8Array {
  const room = takePrepared(preparedBytes, size);
  if (room === null) return new Uint8Array(size);
  preparedBytes = null;
  return room;
}

/** A new array of a little more than `size` elements, at most `most`, each of its pages written. */
function preparedRoom<T extends Float64Array | Uint8Array>(make: (size: number) => T, size: number, most: number): T {
  const room = make(Math.min(size + (size >> 3), most));
  for (let k = 0; k < room.length; k += 4096 / room.BYTES_PER_ELEMENT) room[k] = 0;
  return room;
}

/**
 * Prepares, once the run under way has ended, room for an answer the size of the last one, and
 * writes each of its pages, so that the next keystroke's answer finds memory ready.
 */
function prepareRoom(): void {
  const positions = lastMost >= 8192 && lastMost <= preparedMost && (preparedPositions === null || preparedPositions.length < lastMost);
  const bytes = lastReplacedLength >= 65536 && lastReplacedLength <= 8 * preparedMost && (preparedBytes === null || preparedBytes.length < lastReplacedLength);
  if (preparing || (!positions && !bytes)) return;
  preparing = true;
  setTimeout(() => {
    preparing = false;
    if (positions) preparedPositions = preparedRoom((size) => new Float64Array(size), lastMost, preparedMost);
    if (bytes) preparedBytes = preparedRoom((size) => new Uint8Array(size), lastReplacedLength, 8 * preparedMost);
  }, 0);
}

/** The unsigned varint at `cursor` in `block` (up to 2³² − 1), `cursor` then past it. */
function nextVarint(block: Uint8Array): number {
  let at = cursor;
  if (at < block.length && block[at] < 0x80) {
    cursor = at + 1;
    return block[at];
  }
  let value = 0;
  for (let shift = 0; ; shift += 7) {
    if (at >= block.length) throw new BadAnswer('a block of numbers ends too soon');
    const byte = block[at++];
    // The fifth byte of a number holds its last 4 bits.
    if (shift === 28 && byte > 0x0f) throw new BadAnswer('a number is over 32 bits');
    value |= (byte & 0x7f) << shift;
    if (byte < 0x80) {
      cursor = at;
      return value >>> 0;
    }
  }
}

/**
 * The `kept` matches of a block of varints (per match its start less the end of the match before
 * and its length, then per group 0 when it took no part, else its start less the match's plus one
 * and its length), read in one pass straight into the packed layout: start, end, the number of
 * groups that took part, then per group its number, its name's place (its number, for a named
 * group; -1 otherwise), start and end. Each number is decoded as it is reached: a keystroke's
 * answer of thousands of matches is read in few steps, most of them before the engine has had
 * the time to optimise the loop. Every span is checked against the text's `length`, the matches'
 * order too, and the block must hold exactly these numbers.
 */
function packedMatchesOf(block: Uint8Array, kept: number, names: readonly (string | undefined)[], length: number): Float64Array {
  const groups = names.length - 1;
  // Each match takes at least a byte for its start, its length and each group.
  if (kept * (2 + groups) > block.length) throw new BadAnswer('a block of numbers ends too soon');
  const most = kept * (3 + 4 * groups);
  const positions = positionsRoom(most);
  cursor = 0;
  let w = 0;
  let lastStart = 0;
  let lastEnd = 0;
  for (let k = 0; k < kept; k++) {
    let number = nextVarint(block);
    const start = lastEnd + ((number >>> 1) ^ -(number & 1));
    number = nextVarint(block);
    const end = start + ((number >>> 1) ^ -(number & 1));
    if (!inside(start, end, length)) throw new BadAnswer('a match isn’t a span inside its text');
    if (start < lastStart) throw new BadAnswer('its matches are out of order');
    positions[w] = start;
    positions[w + 1] = end;
    const took = w + 2;
    positions[took] = 0;
    w += 3;
    for (let g = 1; g <= groups; g++) {
      const part = nextVarint(block);
      if (part === 0) continue;
      const from = start + (((part - 1) >>> 1) ^ -((part - 1) & 1));
      number = nextVarint(block);
      const to = from + ((number >>> 1) ^ -(number & 1));
      if (!inside(from, to, length)) throw new BadAnswer('a group isn’t a span inside its text');
      positions[w] = g;
      positions[w + 1] = names[g] === undefined ? -1 : g;
      positions[w + 2] = from;
      positions[w + 3] = to;
      w += 4;
      positions[took]++;
    }
    lastStart = start;
    lastEnd = end;
  }
  if (cursor !== block.length) throw new BadAnswer('the matches don’t fill their block');
  // A view of the array when at least half of it is used (moving it to the page moves it whole);
  // a copy of the used part when groups that took no part left most of it empty.
  return w === positions.length ? positions : 2 * w >= positions.length ? positions.subarray(0, w) : positions.slice(0, w);
}

/** Whether `start` and `end` make a span inside a text of `length` units. */
const inside = (start: number, end: number, length: number) => start >= 0 && start <= end && end <= length;

/**
 * The replaced text and its spans: the companion's whole text, the subject with each match's piece
 * in its place, or the subject with each match replaced by the template applied to its groups.
 */
function readReplaced(reader: AnswerReader, subject: string, maxMatches: number, matches: PackedMatches, groups: number): PackedMatchesSuccess['replaced'] {
  const form = reader.int();
  if (form === -1) return undefined;
  const count = reader.int();
  if (count < 0) throw new BadAnswer('the replaced count is below zero');
  const kept = Math.min(count, maxMatches);
  if (form === 0) {
    const text = reader.text();
    const spanCount = reader.int();
    if (spanCount < 0 || spanCount > kept) throw new BadAnswer('there are more replaced spans than replacements');
    const numbers = reader.block();
    const spans = new Float64Array(2 * spanCount);
    let last = 0;
    for (let k = 0; k < spanCount; k++) {
      const start = last + numbers.signed();
      const end = start + numbers.signed();
      if (!inside(start, end, text.length)) throw new BadAnswer('a replaced span isn’t a span inside its text');
      spans[2 * k] = start;
      spans[2 * k + 1] = end;
      last = end;
    }
    return { text, spans: { packed: 'spans', positions: spans }, count };
  }
  if (form === 2) return templated(reader, subject, count, matches, groups);
  if (form !== 1) throw new BadAnswer('the replaced text is missing or malformed');
  const numbers = reader.block();
  const pieces = reader.text();
  const parts: string[] = [];
  const spans = new Float64Array(2 * kept);
  let from = 0; // in the subject
  let written = 0; // in the replaced text
  let piece = 0; // in `pieces`
  for (let k = 0; k < count; k++) {
    const start = from + numbers.signed();
    const end = start + numbers.signed();
    const length = numbers.unsigned();
    if (!inside(from, start, subject.length) || end < start || end > subject.length || piece + length > pieces.length) {
      throw new BadAnswer('a replacement isn’t inside its text');
    }
    parts.push(subject.slice(from, start), pieces.slice(piece, piece + length));
    written += start - from;
    if (k < kept) {
      spans[2 * k] = written;
      spans[2 * k + 1] = written + length;
    }
    written += length;
    piece += length;
    from = end;
  }
  if (piece !== pieces.length) throw new BadAnswer('the pieces don’t add up to their text');
  parts.push(subject.slice(from));
  return { text: parts.join(''), spans: { packed: 'spans', positions: spans }, count };
}

/**
 * The replaced text of a template: the subject with each match replaced by the template's parts in
 * order, a literal as it stands and a group as the text it took (nothing, where it took no part).
 * The matches, every one of them, are the answer's own, already checked. Written as bytes where
 * the subject and the literals are all characters the page reads back from one byte each (as
 * most texts are), else as a string.
 */
function templated(reader: AnswerReader, subject: string, count: number, matches: PackedMatches, groups: number): PackedMatchesSuccess['replaced'] {
  if (count !== matches.count) throw new BadAnswer('a template stands for other matches than those given');
  const partCount = reader.count('the template');
  const numbers: number[] = [];
  const literals: string[] = [];
  for (let p = 0; p < partCount; p++) {
    const group = reader.int();
    if (group < -1 || group > groups) throw new BadAnswer('the template names a group the pattern hasn’t');
    numbers.push(group);
    const literal = group === -1 ? reader.string() : '';
    if (literal === undefined) throw new BadAnswer('the template has a literal without its text');
    literals.push(literal);
  }
  const literalBytes = literals.map((literal) => latin1Bytes(literal));
  const source = subject.length <= bytesUpTo && literalBytes.every((bytes) => bytes !== null) ? subjectBytes(subject) : null;
  const out: ReplacedWriter = source === null ? new StringWriter(subject) : new ByteWriter(source);
  const positions = matches.positions;
  const spans = new Float64Array(2 * count);
  let from = 0; // in the subject
  for (let k = 0, w = 0; k < count; k++) {
    const start = positions[w];
    const end = positions[w + 1];
    const took = positions[w + 2];
    if (start < from) throw new BadAnswer('a replacement isn’t inside its text');
    out.copy(from, start);
    spans[2 * k] = out.length;
    for (let p = 0; p < partCount; p++) {
      const group = numbers[p];
      if (group === -1) {
        out.literal(literals[p], literalBytes[p]);
        continue;
      }
      let a = start;
      let b = end;
      if (group !== 0) {
        a = -1;
        for (let r = w + 3; r < w + 3 + 4 * took; r += 4) {
          if (positions[r] === group) {
            a = positions[r + 2];
            b = positions[r + 3];
            break;
          }
        }
        if (a < 0) continue;
      }
      out.copy(a, b);
    }
    spans[2 * k + 1] = out.length;
    from = end;
    w += 3 + 4 * took;
  }
  out.copy(from, subject.length);
  const packedSpans = { packed: 'spans' as const, positions: spans };
  if (out instanceof ByteWriter) return { latin1: out.done(), spans: packedSpans, count };
  return { text: (out as StringWriter).done(), spans: packedSpans, count };
}

/** Where a replaced text is written: spans of the subject and literals, one after another. */
interface ReplacedWriter {
  /** The units written so far. */
  readonly length: number;
  copy(from: number, to: number): void;
  literal(text: string, bytes: Uint8Array | null): void;
}

/** A replaced text as the parts of a string, joined once at the end. */
class StringWriter implements ReplacedWriter {
  private readonly parts: string[] = [];
  length = 0;

  constructor(private readonly subject: string) {}

  copy(from: number, to: number): void {
    this.parts.push(this.subject.slice(from, to));
    this.length += to - from;
  }

  literal(text: string): void {
    this.parts.push(text);
    this.length += text.length;
  }

  done(): string {
    return this.parts.join('');
  }
}

/**
 * A replaced text as bytes, one a character, written into room prepared between runs (its pages
 * already written, see `prepareRoom`): the bytes go to the page with their memory.
 */
class ByteWriter implements ReplacedWriter {
  private bytes: Uint8Array;
  length = 0;

  constructor(private readonly source: Uint8Array) {
    this.bytes = replacedRoom(source.length);
  }

  private room(more: number): void {
    if (this.length + more <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(2 * this.bytes.length, this.length + more));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }

  copy(from: number, to: number): void {
    this.room(to - from);
    const bytes = this.bytes;
    const source = this.source;
    // A short span byte by byte: making a view of it to copy it whole costs more.
    if (to - from < 64) {
      for (let k = from, w = this.length; k < to; k++, w++) bytes[w] = source[k];
    } else {
      bytes.set(source.subarray(from, to), this.length);
    }
    this.length += to - from;
  }

  literal(_text: string, literal: Uint8Array | null): void {
    const length = literal!.length;
    this.room(length);
    const bytes = this.bytes;
    for (let k = 0, w = this.length; k < length; k++, w++) bytes[w] = literal![k];
    this.length += length;
  }

  done(): Uint8Array {
    lastReplacedLength = this.length;
    return this.bytes.subarray(0, this.length);
  }
}

/** `text` as one byte a character, or null where a character isn't read back from its byte. */
function latin1Bytes(text: string, into?: Uint8Array): Uint8Array | null {
  const bytes = into ?? new Uint8Array(text.length);
  for (let k = 0; k < text.length; k++) {
    const unit = text.charCodeAt(k);
    if (unit > 0xff || (unit >= 0x80 && unit < 0xa0)) return null;
    bytes[k] = unit;
  }
  return bytes;
}

// Subjects up to this long are replaced as bytes: their copy as bytes is kept while they stay the
// same, which a text of tens of megabytes would make dear.
const bytesUpTo = 8 << 20;

// The last subject replaced and its bytes (null when it has a character no byte stands for); the
// bytes' room is written over for the next subject.
let lastSubject: string | undefined;
let lastSubjectBytes: Uint8Array | null = null;
let subjectRoom = new Uint8Array(0);

/** The subject's bytes, one a character, kept while the subject stays the same; null where it can't be. */
function subjectBytes(subject: string): Uint8Array | null {
  if (subject === lastSubject) return lastSubjectBytes;
  if (subjectRoom.length < subject.length) subjectRoom = new Uint8Array(subject.length + (subject.length >> 3));
  lastSubject = subject;
  lastSubjectBytes = latin1Bytes(subject, subjectRoom.subarray(0, subject.length));
  return lastSubjectBytes;
}

/**
 * Reads the companion's answer to `call` with its matches packed: a failure as its sentence, a
 * replaced text too long as the contract's one message, a run checked as any outside answer is
 * (every span inside its text, matches in order, no more than asked for); 'text needed' when the
 * companion doesn't hold the text the request named. `tests` only when the request had tests.
 */
export function readJavaAnswer(bytes: ArrayBuffer, call: PackCall, request: RunRequest): RunFailure | PackedMatchesSuccess | 'text needed' {
  try {
    const deflated = bytes.byteLength >= 4 && new DataView(bytes).getInt32(0, true) === Kind.Deflated;
    const reader = new AnswerReader(deflated ? inflated(bytes) : new Uint8Array(bytes));
    const kind = reader.int();
    if (kind === Kind.TextNeeded) return 'text needed';
    if (kind === Kind.TooLong) return { ok: false, error: replacedTooLongMessage };
    if (kind === Kind.Failure) return { ok: false, error: reader.string() ?? '' };
    if (kind !== Kind.Run) throw new BadAnswer('it is of no kind Glimmet knows');
    const groups = reader.count('the group table');
    const names: (string | undefined)[] = [undefined];
    for (let g = 1; g <= groups; g++) names.push(reader.string());
    const truncated = reader.int() === 1;
    const kept = reader.int();
    if (kept < 0 || kept > call.maxMatches) throw new BadAnswer(`it has more than ${call.maxMatches} matches`);
    const positions = packedMatchesOf(reader.bytesBlock(), kept, names, call.text.length);
    const matches = { packed: 'matches' as const, count: kept, positions, names: names.map((name) => name ?? '') };
    const result: PackedMatchesSuccess = { ok: true, matches, truncated, elapsed: 0 };
    const replaced = readReplaced(reader, call.text, call.maxMatches, matches, groups);
    if (request.replacement !== undefined) {
      if (replaced === undefined) throw new BadAnswer('the replaced text is missing');
      result.replaced = replaced;
    }
    const testCount = reader.count('the tests', 8);
    if (testCount !== call.tests.length) throw new BadAnswer('the tests don’t answer one outcome per test string');
    const outcomes = reader.ints(2 * testCount);
    // The run's own time, in microseconds: the request's way there and the answer's way back aside.
    const micros = reader.int();
    if (micros < 0) throw new BadAnswer('its time is below zero');
    result.elapsed = micros / 1000;
    result.tick = 0.001;
    if (request.tests) {
      result.tests = call.tests.map((test, k): TestOutcome => {
        const [start, end] = [outcomes[2 * k], outcomes[2 * k + 1]];
        if (start === -1 && end === -1) return null;
        if (!inside(start, end, test.length)) throw new BadAnswer('a test’s match isn’t a span inside its text');
        return { start, end };
      });
    }
    return result;
  } catch (failure) {
    if (failure instanceof BadAnswer) return { ok: false, error: `Java gave an answer Glimmet can’t use: ${failure.message}.` };
    throw failure;
  }
}

/** Texts shorter than this go whole with every request: keeping them saves nothing worth a key. */
const keptFrom = 16_384;

/** The Java adapter over the installed JDK. */
export class InstalledJava implements RegexEngine {
  // The text the companion is asked to keep, under `key`; `sent` once a request carried it.
  private heldText: string | undefined;
  private key: TextKey = notKept;
  private sent = false;

  constructor(
    private readonly host: JavaHost,
    /** The version of the JDK the companion runs on, such as "17.0.15". */
    readonly version: string,
    /** Texts at least this long are kept by the companion between runs. */
    private readonly keepFrom = keptFrom,
  ) {}

  /** Starts the host's companion (or finds it running); fails with the sentence naming what to install. */
  static async load(host: JavaHost, keepFrom?: number): Promise<InstalledJava> {
    return InstalledJava.started(host, await host.start(), keepFrom);
  }

  /** The adapter over a companion the host has started with `status`; fails with the sentence naming what to install. */
  static started(host: JavaHost, status: JavaStatus, keepFrom?: number): InstalledJava {
    if (!status.usable) throw new Error(status.error ?? 'Java can’t run here.');
    return new InstalledJava(host, status.version, keepFrom);
  }

  /**
   * One call to the companion, its answer read. A long text goes once, in a request of its own
   * while the run's clock stands still, and is then named by its key; when the companion no longer
   * holds it (a fresh one took over), it goes again.
   */
  private call(call: PackCall, request: RunRequest): RunFailure | PackedMatchesSuccess {
    const ask = (key: TextKey, carried: Carried) => readJavaAnswer(this.host.run(encodeJavaRequest(call, key, carried)), call, request);
    if (call.text.length < this.keepFrom) return settled(ask(notKept, 'text'));
    if (call.text !== this.heldText) {
      this.heldText = call.text;
      this.key = freshKey();
      this.sent = false;
    }
    for (let tries = 0; ; tries++) {
      if (!this.sent) {
        const failure = this.carry(call);
        if (failure !== null) return failure;
      }
      const answer = ask(this.key, 'key');
      if (answer !== 'text needed') return answer;
      this.sent = false;
      if (tries > 0) return settled(answer);
    }
  }

  /** Has the companion keep the call's text under the key, the run's clock standing still meanwhile; a failure, or null. */
  private carry(call: PackCall): RunFailure | null {
    carryingText();
    let answer: ArrayBuffer;
    try {
      answer = this.host.run(encodeJavaRequest(call, this.key, 'keep'));
    } finally {
      textCarried();
    }
    const kind = answer.byteLength >= 4 ? new DataView(answer).getInt32(0, true) : -1;
    if (kind === Kind.Kept) {
      this.sent = true;
      return null;
    }
    const read = readJavaAnswer(answer, call, { flavor: 'java', source: call.pattern, flags: call.flags, text: call.text });
    if (read !== 'text needed' && !read.ok) return read;
    return { ok: false, error: 'Java gave an answer Glimmet can’t use: it didn’t keep the text it was sent.' };
  }

  compile(source: string, flags: string): CompileInfo {
    const result = this.runPacked({ flavor: 'java', source, flags: flags.replace(/g/g, ''), text: '' }, 1);
    if (!result.ok) throw new Error(result.error);
    return { groups: 0, names: [undefined] };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    const result = this.runPacked(request, maxMatches);
    return result.ok ? (unpackAnswer(result) as unknown as RunSuccess) : result;
  }

  /** The run, its matches packed straight from the companion's answer. */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    const call: PackCall = {
      pattern: request.source,
      flags: request.flags,
      text: request.text,
      replacement: engineTemplate(request) ?? null,
      maxMatches,
      tests: request.tests ?? [],
      maxLength,
    };
    let answer: RunFailure | PackedMatchesSuccess;
    try {
      answer = this.call(call, request);
    } catch (failure) {
      return { ok: false, error: messageOf(failure) };
    }
    prepareRoom();
    return answer;
  }
}

/** An answer to a request that carried its text: asking for it again is a fault. */
function settled(answer: RunFailure | PackedMatchesSuccess | 'text needed'): RunFailure | PackedMatchesSuccess {
  return answer === 'text needed' ? { ok: false, error: 'Java gave an answer Glimmet can’t use: it asked for a text it was sent.' } : answer;
}

/** A key for a new text: random, so that no two texts sent to the companions share one. */
function freshKey(): TextKey {
  const key = crypto.getRandomValues(new Int32Array(2));
  return key[0] === 0 && key[1] === 0 ? [1, 0] : [key[0], key[1]];
}

/**
 * The host's Java commands, for a worker at the host's address `commands` (ending in "/"), in the
 * session `session`. The runs use synchronous requests: only a worker may make them.
 */
export function hostJava(commands: string, session: string): JavaHost {
  return {
    async start() {
      const response = await fetch(`${commands}start_java`, jsonCall({}));
      if (response.status !== 200) throw new Error((await response.text()) || `Java couldn’t be started (${response.status}).`);
      return readJavaStatus(await response.json());
    },
    run(request) {
      const { status, bytes } = callWithBytesNow(commands, 'run_java', { session }, request);
      if (status !== 200) throw new Error(new TextDecoder().decode(bytes) || `Java didn’t answer (${status}).`);
      return bytes;
    },
  };
}
