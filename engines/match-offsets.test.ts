import { describe, expect, it } from 'vitest';
import { utf16FromCodePoints } from './contract';
import { codePointOffsetWalker } from './match-offsets';

const pieces = ['a', 'é', '€', '😀', '\ud800', '\udc00', 'x\r\n'];

/** A seeded text of `n` pieces, and offsets in an order like a find's: start, end, then groups inside. */
function* samples(seed: number, count: number) {
  let state = seed;
  const next = (n: number) => ((state = (state * 1103515245 + 12345) >>> 0) >>> 8) % n;
  for (let k = 0; k < count; k++) {
    let text = '';
    for (let i = next(12); i > 0; i--) text += pieces[next(pieces.length)];
    const limit = 4 * text.length + 3;
    const offsets: number[] = [];
    for (let i = next(10); i > 0; i--) offsets.push(next(limit));
    yield { text, offsets };
  }
}

describe('the walking code-point map', () => {
  it('agrees with the table, in any order, inside pairs and past the end', () => {
    for (const { text, offsets } of samples(7, 2000)) {
      const walk = codePointOffsetWalker(text);
      const map = utf16FromCodePoints(text);
      expect(offsets.map(walk), JSON.stringify(text)).toEqual(offsets.map(map));
    }
  });
});
