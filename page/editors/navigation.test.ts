import { describe, expect, it } from 'vitest';
import { nextMatchIndex } from './navigation';

// Matches at 0-3, 5-8, 10-13, 15-18.
const list = [0, 5, 10, 15].map((start) => ({ start, end: start + 3 }));
const sel = (from: number, to = from) => ({ from, to });

describe('nextMatchIndex', () => {
  it.each([
    ['caret inside the third match, forward: the fourth', sel(11), 1, -1, { index: 3, wrapped: false }],
    ['caret at a match start, forward: that match', sel(5), 1, -1, { index: 1, wrapped: false }],
    ['selection starting at a match, forward: the one after', sel(5, 6), 1, -1, { index: 2, wrapped: false }],
    ['nothing after the caret, forward: the first, wrapped', sel(16), 1, -1, { index: 0, wrapped: true }],
    ['caret inside the third match, backward: the third', sel(11), -1, -1, { index: 2, wrapped: false }],
    ['caret at a match start, backward: the one before', sel(5), -1, -1, { index: 0, wrapped: false }],
    ['nothing before the caret, backward: the last, wrapped', sel(0), -1, -1, { index: 3, wrapped: true }],
    ['selected match covered exactly: steps from it', sel(5, 8), 1, 1, { index: 2, wrapped: false }],
    ['selected last match, forward: wraps to the first', sel(15, 18), 1, 3, { index: 0, wrapped: true }],
    ['selected first match, backward: wraps to the last', sel(0, 3), -1, 0, { index: 3, wrapped: true }],
    ['current index not covering the selection: searched from the selection', sel(0), 1, 2, { index: 0, wrapped: false }],
  ] as const)('%s', (_name, selection, direction, current, expected) => {
    expect(nextMatchIndex(list, selection, direction, current)).toEqual(expected);
  });

  it('gives none for an empty list', () => {
    expect(nextMatchIndex([], sel(0), 1)).toBeNull();
  });

  it('steps over empty matches at one position one by one', () => {
    const empties = [{ start: 2, end: 2 }, { start: 2, end: 2 }, { start: 4, end: 4 }];
    expect(nextMatchIndex(empties, sel(2), 1, 0)).toEqual({ index: 1, wrapped: false });
    expect(nextMatchIndex(empties, sel(2), 1, 1)).toEqual({ index: 2, wrapped: false });
  });
});
