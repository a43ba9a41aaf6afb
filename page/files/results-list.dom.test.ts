// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { FileMatches } from '../../files/grep';
import { byPath, resultsList } from './results-list';

const hit = (path: string, lines = 1): FileMatches => ({
  path,
  matches: lines,
  atLeast: false,
  truncated: false,
  lines: Array.from({ length: lines }, (_, n) => ({ line: n + 1, text: 'a cat', offset: 0, ranges: [[2, 5]] })),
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

  it('shows a replacement as a change only where it changes the match', () => {
    const file: FileMatches = { ...hit('a.h'), lines: [{ line: 1, text: '#define A # define B', offset: 0, ranges: [[0, 9], [10, 20]], with: ['#define A', '#define B'] }] };
    const list = resultsList([file], true, () => {});
    document.body.replaceChildren(list);
    const line = list.querySelector('.files-text')!;
    expect([...line.children].map((part) => `${part.tagName.toLowerCase()}:${part.textContent}`)).toEqual(['mark:#define A', 'del:# define B', 'ins:#define B']);
  });

  it('orders paths that the collation calls equal by their code units, so the order is fixed', () => {
    expect(byPath([hit('a1.txt'), hit('a01.txt')]).map((file) => file.path)).toEqual(['a01.txt', 'a1.txt']);
  });

  it('draws the files in sight, with every line, and the last ones once scrolled to, however many files match', () => {
    for (const count of [400, 1_000, 3_000]) {
      const files = Array.from({ length: count }, (_, i) => hit(`f${String(i).padStart(4, '0')}.c`, 3));
      const opened: string[] = [];
      const list = resultsList(files, false, (path, line) => opened.push(`${path}:${line.line}`));
      document.body.replaceChildren(list);
      const drawn = () => [...list.querySelectorAll<HTMLElement>('.files-file')];
      expect(drawn()[0].getAttribute('aria-setsize')).toBe(String(count));
      expect(drawn().length).toBeLessThan(200);
      expect(drawn().every((section) => section.querySelectorAll('.files-line').length === 3)).toBe(true);
      expect(list.textContent).not.toMatch(/Only the first/);
      // happy-dom lays nothing out: every row keeps the height guessed for it.
      list.scrollTop = count * 20;
      list.dispatchEvent(new Event('scroll'));
      const last = drawn().find((section) => section.querySelector('.files-path')!.textContent === files[count - 1].path)!;
      expect(last.querySelectorAll('.files-line')).toHaveLength(3);
      last.querySelectorAll<HTMLElement>('.files-line')[2].click();
      expect(opened).toEqual([`${files[count - 1].path}:3`]);
    }
  });
});
