import { describe, expect, it } from 'vitest';
import { EditorState, type TransactionSpec } from '@codemirror/state';
import type { DecorationSet, EditorView } from '@codemirror/view';
import type { MatchRecord } from '../../engines/contract';
import { MatchList, packMatches } from '../../engines/packed-matches';
import { groupClass, lintDecorations, marksIn, matchDecorations, patternMarks, replacedDecorations, setLintMarks } from './marks';

const byStart = (a: string, b: string) => parseInt(a) - parseInt(b) || a.localeCompare(b);

// Each decoration as "from-to class" (widgets show their class and side).
function list(set: DecorationSet): string[] {
  const out: string[] = [];
  for (const it = set.iter(); it.value; it.next()) {
    const spec = it.value.spec as { class?: string; widget?: { className: string }; side?: number; attributes?: { title: string } };
    const what = spec.widget ? `widget ${spec.widget.className} side ${spec.side}` : spec.class;
    out.push(`${it.from}-${it.to} ${what}${spec.attributes ? ` "${spec.attributes.title}"` : ''}`);
  }
  return out.sort(byStart);
}

const group = (index: number, start: number, end: number) => ({ index, start, end });

describe('match marks', () => {
  it('alternates match classes, colours non-empty groups and draws empty matches after their position', () => {
    const set = matchDecorations(
      [
        { start: 0, end: 3, groups: [group(1, 0, 1), group(2, 1, 1), group(7, 2, 3)] },
        { start: 5, end: 5, groups: [group(1, 5, 5)] },
        { start: 6, end: 8, groups: [group(12, 6, 8)] },
      ],
      10,
    );
    expect(list(set)).toEqual([
      '0-1 g g1',
      '0-3 m m-a',
      '2-3 g g1',
      '5-5 widget m-empty side 1',
      '6-8 g g6',
      '6-8 m m-a',
    ]);
  });

  it('marks a group that lies before its match (a lookbehind’s) in order', () => {
    expect(list(matchDecorations([{ start: 3, end: 4, groups: [group(1, 1, 3)] }, { start: 6, end: 7, groups: [] }], 8))).toEqual([
      '1-3 g g1',
      '3-4 m m-a',
      '6-7 m m-b',
    ]);
  });

  it('keeps every mark when a group lies past the next match (a lookahead’s), found after marks in order', () => {
    const matches = [
      { start: 0, end: 1, groups: [] },
      { start: 2, end: 3, groups: [group(1, 5, 6)] },
      { start: 4, end: 5, groups: [] },
    ];
    expect(list(matchDecorations(matches, 8))).toEqual(['0-1 m m-a', '2-3 m m-b', '4-5 m m-a', '5-6 g g1']);
  });

  it('leaves out matches past the end of a text that was shortened', () => {
    expect(list(matchDecorations([{ start: 0, end: 2, groups: [] }, { start: 4, end: 6, groups: [] }], 5))).toEqual(['0-2 m m-a']);
  });

  it('a window takes only the spans that touch it, a group outside its match on its own', () => {
    const matches = [
      { start: 0, end: 2, groups: [] },
      { start: 10, end: 12, groups: [group(1, 20, 22)] },
      { start: 30, end: 30, groups: [] },
      { start: 40, end: 42, groups: [] },
    ];
    const cases: [number, number, string[]][] = [
      [0, 100, ['0-2 m m-a', '10-12 m m-b', '20-22 g g1', '30-30 widget m-empty side 1', '40-42 m m-b']],
      [11, 11, ['10-12 m m-b']],
      [15, 25, ['20-22 g g1']],
      [2, 10, ['0-2 m m-a', '10-12 m m-b']],
      [30, 39, ['30-30 widget m-empty side 1']],
      [13, 19, []],
    ];
    for (const [from, to, expected] of cases) expect(list(matchDecorations(matches, 100, from, to)), `${from}-${to}`).toEqual(expected);
  });

  // Matches without groups in text order are found by a binary search, others by reading them
  // all; each window must give exactly the marks that touch it, as worked out one by one.
  describe('the marks of a window over many matches', () => {
    const spans: [number, number][] = [[0, 2], [2, 2], [2, 5], [9, 9], [9, 12], [20, 24], [24, 24], [30, 31]];
    const records = spans.map(([start, end]) => ({ start, end, groups: [] }));
    const packed = MatchList.fromPacked(packMatches(records));
    const touching = (length: number, from: number, to: number) =>
      spans.flatMap(([start, end], i) =>
        end <= length && start <= to && end >= from ? [`${start}-${end} ${start === end ? 'widget m-empty side 1' : i % 2 === 0 ? 'm m-a' : 'm m-b'}`] : [],
      );
    const windows: [length: number, from: number, to: number][] = [
      [40, 0, 40],
      [40, 0, 0],
      [40, 2, 2],
      [40, 3, 8],
      [40, 5, 9],
      [40, 6, 8],
      [40, 12, 20],
      [40, 13, 19],
      [40, 24, 24],
      [40, 25, 29],
      [40, 31, 40],
      [40, 32, 40],
      [22, 0, 40],
      [24, 20, 30],
    ];
    it.each([
      ['packed', packed],
      ['records', MatchList.of(records)],
    ])('without groups, %s', (_name, matches) => {
      expect(matches.plainInOrder).toBe(true);
      for (const [length, from, to] of windows) {
        expect(list(matchDecorations(matches, length, from, to)), `${length}: ${from}-${to}`).toEqual(touching(length, from, to).sort(byStart));
      }
    });

    // Groups before and past their matches (lookarounds'), empty matches and groups, and texts
    // shortened after the run, from a fixed seed: every window as the marks read one by one.
    it('with groups reaching outside their matches', () => {
      let seed = 2026;
      const random = (n: number) => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % n;
      };
      const records: MatchRecord[] = [];
      for (let at = 0, i = 0; i < 300; i++) {
        const start = at + random(12);
        const end = start + (random(4) === 0 ? 0 : 1 + random(6));
        const groups = Array.from({ length: random(3) }, (_, k) => {
          const groupStart = Math.max(0, start - random(25) + random(10));
          return { index: 1 + k + random(8), start: groupStart, end: groupStart + random(12) };
        });
        records.push({ start, end, groups });
        at = end;
      }
      const length = records[records.length - 1].end + 30;
      const expected = (shortened: number, from: number, to: number) => {
        const out: string[] = [];
        records.forEach(({ start, end, groups }, i) => {
          if (end > shortened) return;
          if (start <= to && end >= from) out.push(`${start}-${end} ${start === end ? 'widget m-empty side 1' : i % 2 === 0 ? 'm m-a' : 'm m-b'}`);
          if (start === end) return;
          for (const g of groups) {
            if (g.end > g.start && g.end <= shortened && g.start <= to && g.end >= from) out.push(`${g.start}-${g.end} g ${groupClass(g.index)}`);
          }
        });
        return out.sort(byStart);
      };
      for (const matches of [MatchList.fromPacked(packMatches(records)), MatchList.of(records)]) {
        for (let k = 0; k < 200; k++) {
          const shortened = k % 5 === 0 ? random(length) : length;
          const from = random(length);
          const to = from + random(k % 2 === 0 ? 40 : 400);
          expect(list(matchDecorations(matches, shortened, from, to)), `${shortened}: ${from}-${to}`).toEqual(expected(shortened, from, to));
        }
      }
    });

    it('matches out of order or overlapping are each still marked where they touch the window', () => {
      const cases: [string, [number, number][], number, number, string[]][] = [
        ['out of order', [[10, 12], [0, 2], [20, 22]], 0, 3, ['0-2 m m-b']],
        ['overlapping', [[0, 30], [4, 6], [10, 12]], 20, 25, ['0-30 m m-a']],
        ['ending before it starts', [[0, 2], [8, 4], [10, 12]], 3, 5, []],
      ];
      for (const [name, given, from, to, expected] of cases) {
        const matches = MatchList.fromPacked(packMatches(given.map(([start, end]) => ({ start, end, groups: [] }))));
        expect(matches.plainInOrder, name).toBe(false);
        expect(list(matchDecorations(matches, 40, from, to)), name).toEqual(expected);
      }
    });
  });

  it('group classes wrap every six groups', () => {
    expect([1, 6, 7, 12, 13].map(groupClass)).toEqual(['g1', 'g6', 'g1', 'g6', 'g1']);
  });
});

describe('other marks', () => {
  it.each<[string, { start: number; end: number }[], string[]]>([
    ['r over text, a marker for an empty span', [{ start: 0, end: 2 }, { start: 4, end: 4 }], ['0-2 r', '4-4 widget r-empty side 1']],
    ['an empty piece, then a piece where it stands', [{ start: 0, end: 0 }, { start: 0, end: 3 }], ['0-0 widget r-empty side 1', '0-3 r']],
    ['a span past the text left out', [{ start: 1, end: 2 }, { start: 5, end: 7 }], ['1-2 r']],
  ])('replaced spans: %s', (_name, spans, marks) => {
    expect(list(replacedDecorations(spans, 6))).toEqual(marks);
  });

  it('replaced spans drawn for a window: only those that touch it', () => {
    const spans = Array.from({ length: 1000 }, (_, i) => ({ start: 10 * i, end: 10 * i + (i % 3) }));
    expect(list(replacedDecorations(spans, 10_000, 4_995, 5_020))).toEqual(['5000-5002 r', '5010-5010 widget r-empty side 1', '5020-5021 r']);
  });

  it('lint marks are replaced, cleared, and left alone when there is nothing to show or clear', () => {
    let dispatched = 0;
    const view = {
      state: EditorState.create({ doc: 'a\\qb', extensions: patternMarks() }),
      dispatch(spec: TransactionSpec) {
        dispatched++;
        this.state = this.state.update(spec).state;
      },
    };
    const set = (findings: Parameters<typeof setLintMarks>[1]) => {
      setLintMarks(view as unknown as EditorView, findings);
      return [list(marksIn(view.state, 'lint')), dispatched];
    };
    const escape = { start: 1, end: 3, message: 'Useless escape', severity: 'warning' as const, unfinished: false };
    expect(set([])).toEqual([[], 0]);
    expect(set([escape])).toEqual([['1-3 lint lint-warning "Useless escape"'], 1]);
    expect(set([])).toEqual([[], 2]);
    expect(set([{ ...escape, start: 9, end: 10 }])).toEqual([[], 2]);
  });

  it('lint findings are clipped to the pattern and carry their message', () => {
    const set = lintDecorations(
      [
        { start: 1, end: 9, message: 'Unclosed group', severity: 'error', unfinished: true },
        { start: 0, end: 1, message: 'Useless escape', severity: 'warning' },
        { start: 4, end: 5, message: 'past the end', severity: 'error' },
      ],
      4,
    );
    expect(list(set)).toEqual(['0-1 lint lint-warning "Useless escape"', '1-4 lint lint-unfinished "Unclosed group"']);
  });
});
