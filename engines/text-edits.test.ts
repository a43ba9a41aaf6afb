import { describe, expect, it } from 'vitest';
import { applyTextEdits, isTextEdits } from './text-edits';

describe('applyTextEdits', () => {
  it.each([
    ['one replacement', 'abcdef', [{ from: 1, to: 3, insert: 'XY' }], 'aXYdef'],
    ['an insertion and a deletion, in the positions of the old text', 'abcdef', [{ from: 0, to: 0, insert: '>' }, { from: 4, to: 6, insert: '' }], '>abcd'],
    ['at the very end', 'ab', [{ from: 2, to: 2, insert: 'c' }], 'abc'],
    ['no edits', 'ab', [], 'ab'],
    ['past the end', 'ab', [{ from: 1, to: 3, insert: '' }], null],
    ['out of order', 'abcd', [{ from: 2, to: 3, insert: '' }, { from: 0, to: 1, insert: '' }], null],
    ['overlapping', 'abcd', [{ from: 0, to: 2, insert: '' }, { from: 1, to: 3, insert: '' }], null],
    ['backwards', 'abcd', [{ from: 2, to: 1, insert: '' }], null],
  ])('%s', (_what, text, edits, expected) => {
    expect(applyTextEdits(text, edits)).toBe(expected);
  });

  it('reads only well-formed edit lists', () => {
    expect(isTextEdits([{ from: 0, to: 1, insert: 'a' }])).toBe(true);
    expect(isTextEdits([{ from: 0.5, to: 1, insert: 'a' }])).toBe(false);
    expect(isTextEdits([{ from: 0, to: 1 }])).toBe(false);
    expect(isTextEdits('edits')).toBe(false);
  });
});
