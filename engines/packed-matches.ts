// A run's answer as it crosses a worker boundary. Copying thousands of small match objects from
// the worker to the page costs more than the run itself, so the positions travel packed in one
// typed array whose buffer is transferred, not copied, and are unpacked on arrival into the very
// same `MatchRecord` values. Only an owner that asks for it (`packed: true` on the request) gets
// the packed form; everything else about the answer travels as it is.

import type { GroupSpan, MatchRecord, ReplacedText, RunResult, RunSuccess, Span } from './contract';

/**
 * The matches of a run, packed. `positions` holds, for each match in order: start, end, the
 * number k of its groups, then k times the group's index, its name's position in `names` (-1 for
 * an unnamed group), start and end. Float64 keeps every number exactly as the engine gave it.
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

/** A successful answer as it travels packed. */
export type PackedSuccess = Omit<RunSuccess, 'matches' | 'replaced'> & {
  matches: PackedMatches;
  replaced?: Omit<ReplacedText, 'spans'> & { spans: PackedSpans };
};

/** What the page's owners of a matching worker send with a request to get packed answers. */
export interface PackedRequestField {
  packed?: true;
}

/** The message of an answer and the buffers to transfer with it. */
export interface PackedAnswer<T> {
  message: T;
  transfer: ArrayBuffer[];
}

/** Packs the matches; throws (a TypeError) when a record is not shaped as the contract says. */
export function packMatches(matches: readonly MatchRecord[]): PackedMatches {
  let size = 0;
  for (let i = 0; i < matches.length; i++) size += 3 + 4 * matches[i].groups.length;
  const positions = new Float64Array(size);
  const names: string[] = [];
  const nameNumbers = new Map<string, number>();
  let at = 0;
  for (let i = 0; i < matches.length; i++) {
    const match = matches[i];
    const groups = match.groups;
    positions[at] = match.start;
    positions[at + 1] = match.end;
    positions[at + 2] = groups.length;
    at += 3;
    for (let k = 0; k < groups.length; k++) {
      const group = groups[k];
      let name = -1;
      if (group.name !== undefined) {
        const known = nameNumbers.get(group.name);
        if (known === undefined) {
          name = names.length;
          names.push(group.name);
          nameNumbers.set(group.name, name);
        } else name = known;
      }
      positions[at] = group.index;
      positions[at + 1] = name;
      positions[at + 2] = group.start;
      positions[at + 3] = group.end;
      at += 4;
    }
  }
  return { packed: 'matches', count: matches.length, positions, names };
}

// The groups of every match that has none: one list, frozen so that no reader can change it for
// the others. Thousands of matches then cost thousands fewer objects on the receiving thread.
const noGroups: GroupSpan[] = Object.freeze([]) as unknown as GroupSpan[];

/**
 * Unpacks matches; throws (a RangeError) when the packed form does not hold together. Matches
 * without groups share one frozen empty `groups` list.
 */
export function unpackMatches(packed: PackedMatches): MatchRecord[] {
  const { positions, names, count } = packed;
  if (!(positions instanceof Float64Array) || !Array.isArray(names) || !Number.isInteger(count) || count < 0) {
    throw new RangeError('packed matches without positions');
  }
  const matches: MatchRecord[] = new Array(count);
  let at = 0;
  for (let i = 0; i < count; i++) {
    const groupCount = positions[at + 2];
    if (!(at + 3 + 4 * groupCount <= positions.length)) throw new RangeError('packed matches cut short');
    const groups: GroupSpan[] = groupCount === 0 ? noGroups : new Array(groupCount);
    let g = at + 3;
    for (let k = 0; k < groupCount; k++) {
      const name = positions[g + 1];
      groups[k] =
        name < 0
          ? { index: positions[g], start: positions[g + 2], end: positions[g + 3] }
          : { index: positions[g], name: names[name], start: positions[g + 2], end: positions[g + 3] };
      g += 4;
    }
    matches[i] = { start: positions[at], end: positions[at + 1], groups };
    at = g;
  }
  if (at !== positions.length) throw new RangeError('packed matches of the wrong length');
  return matches;
}

function packSpans(spans: readonly Span[]): PackedSpans {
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
 * buffers to transfer. A failure, or a success whose records are not shaped as the contract says,
 * is answered as it is, with nothing to transfer.
 */
export function packAnswer<T extends RunResult>(answer: T): PackedAnswer<T | (Omit<T, 'matches' | 'replaced'> & PackedSuccess)> {
  if (!answer.ok) return { message: answer, transfer: [] };
  try {
    const matches = packMatches(answer.matches);
    const message = { ...answer, matches } as unknown as Omit<T, 'matches' | 'replaced'> & PackedSuccess;
    const transfer = [matches.positions.buffer as ArrayBuffer];
    if (answer.replaced) {
      const spans = packSpans(answer.replaced.spans);
      message.replaced = { ...answer.replaced, spans };
      transfer.push(spans.positions.buffer as ArrayBuffer);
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
  const replaced = fields.replaced as Record<string, unknown> | undefined;
  const packedSpans = typeof replaced === 'object' && replaced !== null && isPacked(replaced.spans, 'spans');
  if (!packedMatches && !packedSpans) return message;
  const result: Record<string, unknown> = { ...fields };
  if (packedMatches) result.matches = unpackMatches(fields.matches as PackedMatches);
  if (packedSpans) result.replaced = { ...replaced, spans: unpackSpans(replaced!.spans as PackedSpans) };
  return result as T;
}
