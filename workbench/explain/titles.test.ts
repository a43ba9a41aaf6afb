import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { explainPattern } from './explain';
import { eachRow, type ExplainRow } from './rows';
import { titleLookup } from './titles';

/** The rule as written: the smallest row, depth first, whose span contains the span. */
function scan(rows: readonly ExplainRow[], start: number, end: number): string {
  let best: ExplainRow | undefined;
  for (const { row } of eachRow(rows)) {
    if (row.start <= start && end <= row.end && (!best || row.end - row.start < best.end - best.start)) best = row;
  }
  return best?.label ?? '';
}

describe('titleLookup', () => {
  it.each([
    ['pcre2', '^(?<y>\\d{4})-(a|b|)[^x-z]+?(?(1)c|d)\\k<y>$'],
    ['javascript', 'a|(b(c(d)))|[e-f]*'],
    ['vim', 'a\\%[bc]\\&x\\{-}'],
  ])('%s %s: answers as a scan of every row would, for every span', (flavor, pattern) => {
    const rows = explainPattern(parsePattern(pattern, '', flavor as never), '', flavor, pattern);
    const title = titleLookup(rows);
    for (let start = 0; start <= pattern.length; start++) {
      for (let end = start; end <= pattern.length; end++) {
        expect(title(start, end), `${start}-${end}`).toBe(scan(rows, start, end));
      }
    }
  });

  it('prefers the outer row when a child is as wide', () => {
    const rows: ExplainRow[] = [
      { start: 0, end: 2, label: 'outer', badge: 'group', children: [{ start: 0, end: 2, label: 'inner', badge: 'literal', children: [] }] },
    ];
    expect(titleLookup(rows)(0, 1)).toBe('outer');
    expect(titleLookup(rows)(2, 3)).toBe('');
  });
});
