// A replacement that came as a template, applied by the adapter to the matches' groups: the
// subject with each match replaced by the template's parts, written as bytes, one a character,
// where every character of the subject and the template is one the page reads back from a byte.

import type { PackedMatches, PackedMatchesSuccess } from '../contract';
import { noteReplacedLength, replacedRoom } from './answer-room';
import { BadAnswer } from '../hosted/pack-answer';
import { AnswerReader } from './wire';

/**
 * The replaced text of a template: the subject with each match replaced by the template's parts in
 * order, a literal as it stands and a group as the text it took (nothing, where it took no part).
 * The matches, every one of them, are the answer's own, already checked. Written as bytes where
 * the subject and the literals are all characters the page reads back from one byte each (as
 * most texts are), else as a string.
 */
export function templated(reader: AnswerReader, subject: string, count: number, matches: PackedMatches, groups: number): PackedMatchesSuccess['replaced'] {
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
    noteReplacedLength(this.length);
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
