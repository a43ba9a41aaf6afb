import { describe, expect, it } from 'vitest';
import { countOf, grouped } from './grouped';

describe('grouped', () => {
  const english = new Intl.NumberFormat('en-US');
  it.each([0, 7, 999, 1_000, 12_345, 100_000, 1_234_567, 2_000_000, -1, -1_234, -999_999, Number.MAX_SAFE_INTEGER, -Number.MAX_SAFE_INTEGER,
    // Past whole numbers, Intl's own formatting:
    1.5, 1234.5678, -0, 2 ** 60, NaN, Infinity, -Infinity])('writes %d as Intl.NumberFormat("en-US") does', (n) => {
    expect(grouped(n)).toBe(english.format(n));
  });

  it('counts with the noun', () => {
    expect([countOf(1, 'file'), countOf(0, 'file'), countOf(12_000, 'match')]).toEqual(['1 file', '0 files', '12,000 matches']);
  });
});
