// The companion's answers read into the contract's result: the matches straight into the packed
// layout the page takes, the replaced text in whichever form it came (templated, in template.ts,
// where it came as a template), the tests and the run's own time; every span checked as any
// outside answer is.

import { replacedTooLongMessage, type PackedMatches, type PackedMatchesSuccess, type RunFailure, type RunRequest, type TestOutcome } from '../contract';
import type { PackCall } from '../hosted/pack-run';
import { positionsRoom } from './answer-room';
import { templated } from './template';
import { BadAnswer } from '../hosted/pack-answer';
import { AnswerReader, inflated, inside, Kind } from './wire';

// Where the next varint of the block being read begins.
let cursor = 0;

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
