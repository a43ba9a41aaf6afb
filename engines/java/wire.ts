// The companion's wire format as the adapter speaks it (GlimmetJava.java and Frames.java beside
// this file are the other side): a request's bytes, and an answer's read in order, inflated first
// when it came deflated, every read past its end or of a value it can't hold a BadAnswer.

import { BadAnswer } from '../hosted/pack-answer';
import type { PackCall } from '../hosted/pack-run';
import { inflate, inflateEnd, inflateInit2 } from 'pako/lib/zlib/inflate';
import ZStream from 'pako/lib/zlib/zstream';

// zlib's own codes, as pako's port of it answers them.
const zlibOk = 0;
const zlibStreamEnd = 1;
const zlibFinish = 4;

/** The key under which the companion keeps a text between runs; 0 and 0 for a text not kept. */
export type TextKey = readonly [number, number];

/** What a request carries of its text: the text, only its key, or the text only to be kept (nothing runs). */
export type Carried = 'text' | 'key' | 'keep';

export const notKept: TextKey = [0, 0];

/**
 * What the host is told of a request's kept text, beside its bytes (which it doesn't read): the
 * key's name, and whether the request carries the text, which the companion then keeps.
 */
export interface KeptTextRoute {
  key: string;
  carried: boolean;
}

/** The route of a request with `key` carrying `carried`; undefined for a text not kept. */
export function keptTextRoute(key: TextKey, carried: Carried): KeptTextRoute | undefined {
  if (key[0] === 0 && key[1] === 0) return undefined;
  return { key: `${(key[0] >>> 0).toString(16)}.${(key[1] >>> 0).toString(16)}`, carried: carried !== 'key' };
}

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
export const enum Kind {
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
export class AnswerReader {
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

/** Whether `start` and `end` make a span inside a text of `length` units. */
export const inside = (start: number, end: number, length: number) => start >= 0 && start <= end && end <= length;
