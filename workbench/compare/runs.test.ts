import { describe, expect, it } from 'vitest';
import type { MatchRecord } from '../../engines/contract';
import type { FlavorId } from '../../flavors/registry';
import {
  clusterResults, compareMatchLists, engineLabels, flavorsToRun, matchKey, sourceForFlavor, type FlavorRun,
} from './runs';
import { ordinal, plural, shown } from './texts';

const m = (start: number, end: number, groups: MatchRecord['groups'] = []): MatchRecord => ({ start, end, groups });
const ok = (flavor: FlavorId, matches: MatchRecord[], truncated = false): FlavorRun => ({ flavor, state: 'ok', matches, truncated });

describe('flavors to run', () => {
  it('puts the current flavor first, then the fixed order, without Pomsky flavors or repeats', () => {
    const list = flavorsToRun('rust');
    expect(list.slice(0, 10)).toEqual(['rust', 'javascript', 'pcre2', 'go', 'python', 'dotnet', 'java', 're2', 'icu', 'posix-ere']);
    expect(new Set(list).size).toBe(list.length);
    expect(list.some((flavor) => flavor.startsWith('pomsky'))).toBe(false);
    expect(flavorsToRun('vbscript')).toHaveLength(24);
    expect(flavorsToRun('pomsky-rust')).toEqual(flavorsToRun('javascript'));
  });
  it('names every engine but JavaScript’s', () => {
    expect(flavorsToRun('javascript').filter((flavor) => !engineLabels[flavor])).toEqual(['javascript']);
  });
});

describe('source for a flavor', () => {
  it.each([
    ['lua drops what it hasn’t', 'written', 'javascript', 'lua', 'imx', 'g', 'Ran without i and m and x, a flag it hasn’t'],
    ['javascript keeps i and gains g', 'written', 'pcre2', 'javascript', 'i', 'gi', undefined],
    ['g stays where it was', 'written', 'javascript', 'pcre2', 'ig', 'ig', undefined],
    ['the same flavor in converted mode is as written', 'converted', 'lua', 'lua', 'x', 'g', 'Ran without x, a flag it hasn’t'],
  ] as const)('%s', (_, mode, from, to, flags, expected, note) => {
    const source = sourceForFlavor(mode, from, to, 'a.b', flags);
    expect(source).toEqual(note ? { source: 'a.b', flags: expected, note } : { source: 'a.b', flags: expected });
  });
  it('gives no note for a conversion without notes, even when the pattern changed', () => {
    const source = sourceForFlavor('converted', 'javascript', 'python', '(?<year>\\d{4})', 'g');
    expect(source.source).not.toBe('(?<year>\\d{4})');
    expect(source.note).toBeUndefined();
    expect(source.flags.startsWith('g')).toBe(true);
  });
  it('writes the conversion’s notes under the converted pattern', () => {
    const source = sourceForFlavor('converted', 'pcre2', 'go', '(?<=a)b', 'g');
    const lines = source.note!.split('\n');
    expect(lines[0]).toBe(`Converted: ${source.source}`);
    expect(lines.slice(1).every((line) => /^(Lost|Differs): ./.test(line))).toBe(true);
    expect(lines.length).toBeGreaterThan(1);
  });
});

describe('match keys and match lists', () => {
  it('keys named groups sorted and unnamed groups in order', () => {
    const match = m(1, 5, [{ index: 2, name: 'b', start: 2, end: 3 }, { index: 1, start: 1, end: 2 }, { index: 3, name: 'a', start: 3, end: 5 }]);
    expect(matchKey(match)).toBe('1,5,a:3-5,b:2-3,|,1-2');
  });
  it.each([
    ['a group in another place', [m(0, 3, [{ index: 1, start: 0, end: 1 }])], [m(0, 3, [{ index: 1, start: 1, end: 2 }])], false, { kind: 'differs', index: 0 }],
    ['a group that took no part', [m(0, 1), m(2, 3, [{ index: 1, start: 2, end: 3 }])], [m(0, 1), m(2, 3)], false, { kind: 'differs', index: 1 }],
    ['another span later on', [m(0, 1), m(2, 3)], [m(0, 1), m(2, 4)], false, { kind: 'differs', index: 1 }],
    ['fewer matches', [m(0, 1), m(2, 3)], [m(0, 1)], false, { kind: 'count', here: 2, there: 1 }],
    ['fewer matches, one list cut short', [m(0, 1), m(2, 3)], [m(0, 1)], true, { kind: 'same', count: 1 }],
    ['the same', [m(0, 1)], [m(0, 1)], false, { kind: 'same', count: 1 }],
    ['neither matched', [], [], false, { kind: 'same', count: 0 }],
  ] as const)('%s', (_, here, there, cut, expected) => {
    expect(compareMatchLists(here as readonly MatchRecord[], there as readonly MatchRecord[], cut)).toMatchObject(expected);
  });
});

describe('clusters', () => {
  it('groups alike runs in menu order and sets each against the current flavor’s', () => {
    const result = clusterResults(
      [
        ok('python', [m(0, 1)]),
        ok('javascript', [m(0, 1), m(2, 3)]),
        { flavor: 'go', state: 'error', matches: [], truncated: false, error: 'no' },
        ok('pcre2', [m(0, 1), m(2, 3)]),
        { flavor: 'lua', state: 'pending', matches: [], truncated: false },
        { flavor: 'rust', state: 'timeout', matches: [], truncated: false },
      ],
      'python',
    );
    expect(result.clusters.map((c) => c.flavors)).toEqual([['javascript', 'pcre2'], ['python']]);
    expect(result.clusters.map((c) => c.here)).toEqual([false, true]);
    expect(result.clusters[0].vs).toEqual({ kind: 'count', here: 1, there: 2 });
    expect(result.clusters[1].vs).toBeUndefined();
    expect(result.failed.map((run) => run.flavor)).toEqual(['go', 'rust']);
    expect(result.pending).toEqual(['lua']);
  });
  it('parts a run cut at the match limit from one that was not, and compares them as the same', () => {
    const result = clusterResults([ok('javascript', [m(0, 1), m(1, 2)], true), ok('pcre2', [m(0, 1), m(1, 2), m(2, 3)])], 'javascript');
    expect(result.clusters).toHaveLength(2);
    expect(result.clusters[1].vs).toEqual({ kind: 'same', count: 2 });
  });
  it('sets no cluster here, and none against it, when the current flavor did not run', () => {
    const result = clusterResults([ok('pcre2', [m(0, 1)]), { flavor: 'javascript', state: 'error', matches: [], truncated: false, error: 'x' }], 'javascript');
    expect(result.clusters.map((c) => [c.here, c.vs])).toEqual([[false, undefined]]);
  });
});

describe('texts', () => {
  it.each([
    [plural(1, 'match'), '1 match'],
    [plural(2, 'match'), '2 matches'],
    [plural(20000, 'character'), '20,000 characters'],
    [plural(0, 'run'), '0 runs'],
    [[1, 2, 3, 4, 9, 11, 12, 13, 21, 22, 111, 112, 123].map(ordinal).join(' '), '1st 2nd 3rd 4th 9th 11th 12th 13th 21st 22nd 111th 112th 123rd'],
    [shown('a"b\\c\n\u0001'), 'a\\"b\\\\c\\n\\u0001'],
    [shown('x'.repeat(41)), 'x'.repeat(40) + '…'],
    [shown('x'.repeat(40)), 'x'.repeat(40)],
  ])('%s', (actual, expected) => expect(actual).toBe(expected));
});
