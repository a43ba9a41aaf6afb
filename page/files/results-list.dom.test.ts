// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { FileMatches } from '../../files/grep';
import { byPath, resultsList } from './results-list';

const hit = (path: string): FileMatches => ({
  path,
  matches: 1,
  atLeast: false,
  truncated: false,
  lines: [{ line: 1, text: 'a cat', offset: 0, ranges: [[2, 5]] }],
});

describe('the list of hits', () => {
  it('lists files by path, numbers by their value, whatever order the reads came back in', () => {
    const arrived = ['file042.txt', 'file027.txt', 'sub/a.txt', 'file10.txt', 'file9.txt', 'File1.txt', 'b.txt'].map(hit);
    const list = resultsList(arrived, false, () => {});
    expect([...list.querySelectorAll('.files-path')].map((path) => path.textContent)).toEqual([
      'b.txt', 'File1.txt', 'file9.txt', 'file10.txt', 'file027.txt', 'file042.txt', 'sub/a.txt',
    ]);
    // The hits handed in keep their own order.
    expect(arrived[0].path).toBe('file042.txt');
  });

  it('orders paths that the collation calls equal by their code units, so the order is fixed', () => {
    expect(byPath([hit('a1.txt'), hit('a01.txt')]).map((file) => file.path)).toEqual(['a01.txt', 'a1.txt']);
  });
});
