// Turning an engine's match offsets, in one flat array, into match records in UTF-16 units.
// Shared by the engines that answer every match of a find at once as (groups + 1) pairs of
// offsets in their own unit, -1 for a group that took no part.

import type { GroupSpan, MatchRecord, OffsetMap } from './contract';

/**
 * The records of `count` matches read from `offsets` at index `at` on, `names.length` pairs each,
 * mapped to UTF-16 by `map`. A group that took no part is left out; a named one carries its name.
 */
export function matchesFromOffsets(
  offsets: ArrayLike<number>,
  at: number,
  count: number,
  names: readonly (string | undefined)[],
  map: OffsetMap,
): MatchRecord[] {
  const stride = names.length * 2;
  const matches: MatchRecord[] = new Array(count);
  for (let k = 0; k < count; k++, at += stride) {
    const groups: GroupSpan[] = [];
    for (let n = 1; n < names.length; n++) {
      const start = offsets[at + 2 * n];
      if (start < 0) continue;
      const group: GroupSpan = { index: n, start: map(start), end: map(offsets[at + 2 * n + 1]) };
      const name = names[n];
      if (name !== undefined) group.name = name;
      groups.push(group);
    }
    matches[k] = { start: map(offsets[at]), end: map(offsets[at + 1]), groups };
  }
  return matches;
}

/**
 * The map of `utf16FromCodePoints` (an offset at or past the number of code points maps to the
 * text's length) without its table: a cursor walks the text forwards or backwards to each offset
 * asked for. Match offsets come nearly in order (a match's groups lie inside it), so the cursor's
 * whole walk is about the text's length.
 */
export function codePointOffsetWalker(text: string): OffsetMap {
  const length = text.length;
  let point = 0;
  let unit = 0;
  return (offset) => {
    while (point > offset) {
      unit--;
      // The second half of a pair steps back over the first too.
      if (unit > 0 && (text.charCodeAt(unit) & 0xfc00) === 0xdc00 && (text.charCodeAt(unit - 1) & 0xfc00) === 0xd800) unit--;
      point--;
    }
    while (point < offset && unit < length) {
      const c = text.charCodeAt(unit);
      unit += c >= 0xd800 && c <= 0xdbff && (text.charCodeAt(unit + 1) & 0xfc00) === 0xdc00 ? 2 : 1;
      point++;
    }
    return unit;
  };
}
