import { describe, expect, it } from 'vitest';
import { extractLines } from './records';
import type { MatchRecord } from '../engines/contract';
import { collectEntries, formatCollectEntries, noGroupKey } from './collect-entries';

const text = 'id=7 x\nid=10 y\nid=7 z\nnone\n';
// Matches of /id=(\d+) (?<tag>\w)|(none)/g over the text.
const m = (start: number, end: number, groups: [number, number, number, string?][]): MatchRecord => ({
  start, end, groups: groups.map(([index, s, e, name]) => ({ index, start: s, end: e, name })),
});
const matches = [
  m(0, 6, [[1, 3, 4], [2, 5, 6, 'tag']]),
  m(7, 14, [[1, 10, 12], [2, 13, 14, 'tag']]),
  m(15, 21, [[1, 18, 19], [2, 20, 21, 'tag']]),
  m(22, 26, [[3, 22, 26]]),
];
const groups = [{ number: 1 }, { number: 2, name: 'tag' }, { number: 3 }];

describe('collecting', () => {
  it('fills the template per match, with escapes, $$, before and after, and notes the line', () => {
    const entries = collectEntries(text, matches, { template: '$1\\t$<tag>$$', groups, unique: 'off' }, 'a.log');
    expect(entries.map((e) => [e.out, e.line, e.path])).toEqual([
      ['7\tx$', 1, 'a.log'], ['10\ty$', 2, 'a.log'], ['7\tz$', 3, 'a.log'], ['\t$', 4, 'a.log'],
    ]);
    const around = collectEntries('ab', [m(1, 1, [])], { template: "[$`|$']", groups: [], unique: 'off' });
    expect(around[0].out).toBe('[a|b]');
  });

  it('judges duplicates by a group, with one key for every match where it took no part', () => {
    const entries = collectEntries(text, matches, { template: '', groups, unique: 1 });
    expect(entries.map((e) => e.key)).toEqual(['7', '10', '7', noGroupKey]);
    const out = formatCollectEntries(entries, { unique: 1 }, { sort: true, withPath: false, withLine: true });
    expect(out).toEqual({ text: '1:id=7 x\n2:id=10 y\n4:none\n', matches: 4, lines: 3 });
  });

  it('sorts digit runs as numbers and keeps equal outputs in order', () => {
    const entries = ['item 10', 'item 2', 'b', 'a'].map((out, i) => ({ out, key: out, line: i + 1, path: `f${i}` }));
    const out = formatCollectEntries(entries, { unique: 'off' }, { sort: true, withPath: true, withLine: true });
    expect(out.text).toBe('f3:4:a\nf2:3:b\nf1:2:item 2\nf0:1:item 10\n');
  });
});

describe('extractLines', () => {
  it('writes one line per match in order, repeats kept; nothing for no match', () => {
    expect(extractLines(text, matches, '$1', groups)).toBe('7\n10\n7\n\n');
    expect(extractLines(text, matches.slice(0, 1), '', groups)).toBe('id=7 x\n');
    expect(extractLines(text, [], '$1', groups)).toBe('');
  });
});
