import { describe, expect, it, vi } from 'vitest';
import { maxLength, replacedTooLongMessage } from '../contract';
import { detectJsEngine } from './detect';
import { jsEdgeCases } from './edge-cases';
import { expandJavaScriptTemplate, jsGroupNames, plausiblySlow, runJavaScriptFlavor, runJavaScriptPacked, watchedSearch } from './run';
import { MatchList } from '../packed-matches';

describe('runJavaScriptFlavor', () => {
  it.each(jsEdgeCases.filter((c) => !c.jscOnly).map((c) => [c.name, c] as const))('%s', (_name, c) => {
    expect(c.pick(runJavaScriptFlavor(c.request, c.maxMatches, c.watch ?? false))).toEqual(c.expected);
  });

  it('refuses a replaced text over maxLength, during and after the search', () => {
    const during = runJavaScriptFlavor({ flavor: 'javascript', source: 'a', flags: 'g', text: 'aa', replacement: 'y'.repeat(maxLength / 2 + 1) });
    expect(during).toEqual({ ok: false, error: replacedTooLongMessage });
    const after = runJavaScriptFlavor({ flavor: 'javascript', source: '^', flags: '', text: 'z'.repeat(maxLength), replacement: 'y' });
    expect(after).toEqual({ ok: false, error: replacedTooLongMessage });
    const exact = runJavaScriptFlavor({ flavor: 'javascript', source: '^', flags: '', text: 'z'.repeat(maxLength - 1), replacement: 'y' });
    expect(exact.ok && exact.replaced!.text.length).toBe(maxLength);
  });

  it('replaces past the kept matches without asking for group positions, the answer the same', () => {
    const text = 'k1 k22 k333 kk k4444 '.repeat(3);
    const request = { flavor: 'javascript' as const, source: 'k(\\d*)', flags: 'g', text, replacement: '<$1>' };
    const exec = vi.spyOn(RegExp.prototype, 'exec');
    const result = runJavaScriptFlavor(request, 3, false);
    const indexed = exec.mock.contexts.map((regex) => (regex as RegExp).hasIndices);
    exec.mockRestore();
    expect(result).toMatchObject({ ok: true, truncated: true, replaced: { text: text.replace(/k(\d*)/g, '<$1>'), count: 18 } });
    expect(result.ok && result.matches.map((m) => [m.start, m.end, m.groups.map((g) => [g.start, g.end])])).toEqual([
      [0, 2, [[1, 2]]],
      [3, 6, [[4, 6]]],
      [7, 11, [[8, 11]]],
    ]);
    // The first match found without them, then found again with them, the next two with them.
    expect(indexed.slice(0, 4)).toEqual([false, true, true, true]);
    expect(indexed.slice(4).filter(Boolean)).toEqual([]);
  });

  it('never marks a possible give-up when not watching (V8, SpiderMonkey)', () => {
    const result = runJavaScriptFlavor({ flavor: 'javascript', source: '(a+)+$', flags: '', text: `${'a'.repeat(20)}b` }, 20_000, false);
    expect(result).toMatchObject({ ok: true, matches: [] });
    expect('mayHaveGivenUp' in result).toBe(false);
  });

  it('marks a slow failed search on a short subject when watching', () => {
    // About a second of backtracking in V8; JavaScriptCore would give up on it.
    const result = runJavaScriptFlavor({ flavor: 'javascript', source: '(a+)+$', flags: '', text: `${'a'.repeat(27)}b` }, 20_000, true);
    expect(result).toMatchObject({ ok: true, matches: [], mayHaveGivenUp: true });
  });

  it.each([
    ['with g, every search again', 'g', {}, 3, 12],
    ['without g, the one search again', '', {}, 3, 3],
    ['with g, up to one past the match limit', 'g', { max: 2 }, 3, 9],
    ['not when replacing', 'g', { replacement: 'b' }, undefined, 4],
    ['not with tests', 'g', { tests: [] }, undefined, 4],
  ])('repeats timed searches: %s', (_name, flags, extra: { max?: number; replacement?: string; tests?: string[] }, repeat, searches) => {
    const exec = vi.spyOn(RegExp.prototype, 'exec');
    try {
      const { max, ...more } = extra;
      const result = runJavaScriptFlavor({ flavor: 'javascript', source: 'a', flags, text: 'aaa', repeat: 3, ...more }, max ?? 20_000, false);
      expect(result.ok && result.repeat).toBe(repeat);
      expect(exec.mock.calls.filter(([subject]) => subject === 'aaa').length).toBe(searches);
    } finally {
      exec.mockRestore();
    }
  });

  it.each<[string, number, string, number]>([
    ['a much smaller run after a large one', 5_000, 'xaxa', 2],
    ['a slightly larger run after a smaller one', 1_000, 'a'.repeat(1_200), 1_200],
  ])('%s packs its own matches, in a buffer at most twice their size', (_name, before, text, count) => {
    runJavaScriptPacked({ flavor: 'javascript', source: 'a', flags: 'g', text: 'a'.repeat(before) }, 20_000, false);
    const result = runJavaScriptPacked({ flavor: 'javascript', source: 'a', flags: 'g', text }, 20_000, false);
    if (!result.ok) throw new Error(result.error);
    const starts = [...text].flatMap((c, i) => (c === 'a' ? [i] : []));
    expect(MatchList.fromPacked(result.matches).records()).toEqual(starts.map((start) => ({ start, end: start + 1, groups: [] })));
    expect(starts).toHaveLength(count);
    const positions = result.matches.positions;
    expect(positions.buffer.byteLength).toBeLessThanOrEqual(2 * positions.byteLength);
  });

  it('counts elapsed from after the compile', () => {
    const result = runJavaScriptFlavor({ flavor: 'javascript', source: 'a', flags: 'g', text: 'aaa' });
    expect(result.ok && result.elapsed).toBeGreaterThanOrEqual(0);
  });
});

describe('plausiblySlow', () => {
  it('is false for a short rest of the subject', () => {
    expect(plausiblySlow(/a/, 'x'.repeat(200_000), 100_000, 400)).toBe(false);
  });

  // A clock that says the 64,000-unit sample took 10 ms: 1,000,000 units explain up to 3 × 156.25 + 300 ms.
  const sampleTook10 = () => {
    let calls = 0;
    return () => (calls++ === 0 ? 0 : 10);
  };
  it.each([
    [300, true],
    [768, true],
    [769, false],
    [60_000, false],
  ])('explains a failed search of %d ms by the length it covered: %s', (took, explained) => {
    expect(plausiblySlow(/y/g, 'x'.repeat(1_000_000), 0, took, sampleTook10())).toBe(explained);
  });

  it('does not explain anything by a slow sample', () => {
    let calls = 0;
    expect(plausiblySlow(/y/g, 'x'.repeat(1_000_000), 0, 400, () => (calls++ === 0 ? 0 : 300))).toBe(false);
  });
});

describe('watchedSearch', () => {
  // A global search of "a" over `subject` whose searches take the given times (ms) on a fake
  // clock, in order; a search beyond the list takes 1 ms. The subject is short, so the length it
  // covers never explains a slow failure.
  const searchAll = (subject: string, costs: number[]) => {
    let time = 0;
    let searches = 0;
    const re = /a/g;
    re.exec = function (text: string) {
      time += costs[searches++] ?? 1;
      return RegExp.prototype.exec.call(this, text);
    };
    const watched = watchedSearch(() => time);
    const found: number[] = [];
    for (let at = 0; ; ) {
      const match = watched.search(re, subject, at);
      if (!match) break;
      found.push(match.index);
      at = re.lastIndex;
    }
    return { found, gaveUp: watched.gaveUp, searches };
  };
  const many = (n: number, ms: number) => new Array<number>(n).fill(ms);

  it.each<[string, string, number[], boolean, number]>([
    ['quick searches', 'aaab', [], false, 4],
    ['a slow failure first', 'b', [400], true, 1],
    ['a slow failure after quick matches', 'aaab', [1, 1, 1, 400, 400], true, 5],
    ['a quick failure after slow matches', 'aaab', [200, 200, 1, 1, 1], false, 5],
    ['a slow failure after slow matches', 'aaab', [200, 200, 1, 400, 400], true, 5],
    ['a slow failure long after the last reading', 'a'.repeat(100) + 'b', [...many(100, 1), 400, 400], true, 102],
    ['slow matches between readings, then a quick failure', 'a'.repeat(100) + 'b', [...many(64, 1), ...many(36, 10), 1, 1], false, 102],
    ['a failure that keeps the total under the limit', 'aab', [1, 1, 297], false, 3],
    ['a failure just under the limit on its own', 'aab', [1, 1, 298, 298], false, 4],
    ['a failure at the limit on its own', 'aab', [1, 1, 300, 300], true, 4],
  ])('%s', (_name, subject, costs, gaveUp, searches) => {
    const result = searchAll(subject, costs);
    expect(result.found).toEqual([...subject].flatMap((c, i) => (c === 'a' ? [i] : [])));
    expect(result.gaveUp).toBe(gaveUp);
    // A failed search is searched again only when matches share its time.
    expect(result.searches).toBe(searches);
  });

  it('times a search after a failure from its own start', () => {
    let time = 0;
    const watched = watchedSearch(() => time);
    expect(watched.search(/x/, 'abc', 0)).toBeNull();
    time += 1_000; // work between the two searches
    expect(watched.search(/x/, 'abc', 0)).toBeNull();
    expect(watched.gaveUp).toBe(false);
  });
});

describe('expandJavaScriptTemplate', () => {
  const match = /(?<word>b)(c)?/.exec('abd')!;
  it.each<[string, boolean, string]>([
    ['$&-$1-$2-$<word>', false, 'b-b--b'],
    ['$', false, '$'],
    ['a$', false, 'a$'],
    ['$x', false, '$x'],
    ['$<nope>', false, ''],
    ['\\u{1F600}$&', true, '😀b'],
    ['\\q$&', true, '\\qb'],
    ['$\\x26', true, '$&'],
  ])('%j (escapes %s) gives %j', (template, escapes, expected) => {
    expect(expandJavaScriptTemplate(template, match, 'abd', escapes)).toBe(expected);
  });
});

describe('jsGroupNames', () => {
  it.each<[string, (string | undefined)[]]>([
    ['(a)(?<x>b)(?:c)(?=d)(?<!e)(?<=f)', [undefined, undefined, 'x']],
    ['\\((a)[(](?<y>z)', [undefined, undefined, 'y']],
    ['[\\]](?<n>a)', [undefined, 'n']],
    ['(?<>a)(?<a', [undefined]],
    [`(?<${'n'.repeat(196)}>a)`, [undefined, 'n'.repeat(196)]],
    [`(?<${'n'.repeat(197)}>a)`, [undefined]],
  ])('%j names %j', (pattern, names) => {
    expect(jsGroupNames(pattern)).toEqual(names);
  });
});

describe('detectJsEngine', () => {
  it.each<[string, string | null]>([
    ['Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0', 'SpiderMonkey'],
    ['Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36 Edg/130.0', 'V8'],
    ['Node.js/20', 'V8'],
    ['Deno/2.0', 'V8'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', 'JavaScriptCore'],
    ['Bun/1.1', 'JavaScriptCore'],
    ['', null],
    ['curl/8', null],
  ])('%j is %s', (agent, engine) => {
    expect(detectJsEngine(agent)).toBe(engine);
  });
});
