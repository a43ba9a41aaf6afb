import { describe, expect, it } from 'vitest';
import { covers, RowHeights } from './row-window';

describe('rows in sight', () => {
  it('takes the rows that cross the view, the others as space above and below', () => {
    const heights = new RowHeights(20);
    // [count, top, bottom, first, end, before, after]
    const cases: [number, number, number, number, number, number, number][] = [
      [500, 0, 100, 0, 5, 0, 9_900],
      [500, -50, 100, 0, 5, 0, 9_900],
      [500, 10, 110, 0, 6, 0, 9_880],
      [500, 20, 120, 1, 6, 20, 9_880],
      [500, 9_950, 10_500, 497, 500, 9_940, 0],
      [500, 20_000, 20_100, 499, 500, 9_980, 0],
      [3, 0, 1_000, 0, 3, 0, 0],
      [1, 40, 40, 0, 1, 0, 0],
      [0, 0, 100, 0, 0, 0, 0],
    ];
    for (const [count, top, bottom, first, end, before, after] of cases) {
      expect(heights.range(count, top, bottom), `${count} rows, ${top}–${bottom}`).toEqual({ first, end, before, after });
    }
  });

  it('rows measured keep their height, the rest take the average of those measured', () => {
    const heights = new RowHeights(10);
    expect(heights.estimate).toBe(10);
    expect(heights.set(0, 30)).toBe(true);
    expect(heights.set(1, 50)).toBe(true);
    expect(heights.set(1, 50)).toBe(false);
    expect(heights.estimate).toBe(40);
    expect(heights.span(0, 4)).toBe(30 + 50 + 40 + 40);
    expect(heights.range(10, 35, 60)).toEqual({ first: 1, end: 2, before: 30, after: 8 * 40 });
    heights.set(1, 10);
    expect(heights.estimate).toBe(20);
    heights.clear();
    expect(heights.span(0, 2)).toBe(20);
  });

  it('a range covers another that lies within its rows', () => {
    const outer = { first: 10, end: 30, before: 0, after: 0 };
    expect(covers(outer, { first: 10, end: 30, before: 1, after: 1 })).toBe(true);
    expect(covers(outer, { first: 12, end: 20, before: 0, after: 0 })).toBe(true);
    expect(covers(outer, { first: 9, end: 20, before: 0, after: 0 })).toBe(false);
    expect(covers(outer, { first: 12, end: 31, before: 0, after: 0 })).toBe(false);
  });
});
