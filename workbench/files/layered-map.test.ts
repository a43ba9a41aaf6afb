import { describe, expect, it } from 'vitest';
import { LayeredMap } from './layered-map';

/** A small generator with a fixed seed, so every run makes the same changes. */
function numbers(seed: number): () => number {
  let state = seed;
  return () => (state = (state * 1103515245 + 12345) % 2 ** 31);
}

function expectSame(map: LayeredMap<number>, reference: ReadonlyMap<string, number>, keys: readonly string[]): void {
  for (const key of keys) {
    expect([map.has(key), map.get(key)], key).toEqual([reference.has(key), reference.get(key)]);
  }
  expect(new Map(map.entries())).toEqual(reference);
  expect(map.size).toBe(reference.size);
}

describe('a layered map', () => {
  it('answers as a map changed in place would, and every earlier map as it was', () => {
    const next = numbers(7);
    const keys = Array.from({ length: 300 }, (_, i) => `file-${i}`);
    let map = LayeredMap.empty<number>();
    const reference = new Map<string, number>();
    const kept: [LayeredMap<number>, Map<string, number>][] = [];
    for (let step = 0; step < 400; step++) {
      // Mostly batches of new texts of many sizes, sometimes a few dropped.
      const count = 1 + (next() % (step % 50 === 0 ? 200 : 12));
      const picked = Array.from({ length: count }, () => keys[next() % keys.length]);
      if (next() % 5 === 0) {
        map = map.without(picked);
        for (const key of picked) reference.delete(key);
      } else {
        const entries = picked.map((key) => [key, next()] as const);
        map = map.with(entries);
        for (const [key, value] of entries) reference.set(key, value);
      }
      if (step % 40 === 0) kept.push([map, new Map(reference)]);
      expectSame(map, reference, keys);
    }
    for (const [earlier, as] of kept) expectSame(earlier, as, keys);
  });

  it('answers itself for nothing set and for keys it does not hold', () => {
    const map = LayeredMap.empty<string | null>().with([['a', null]]);
    expect(map.with([])).toBe(map);
    expect(map.without(['b'])).toBe(map);
    expect([map.has('a'), map.get('a'), map.without(['a']).has('a')]).toEqual([true, null, false]);
  });
});
