// The JavaScript flavor's edge cases, as data: each case runs a request and picks from the result
// what it checks. The same table is checked in Node and, because the program's web view runs
// JavaScriptCore, in Debian's `jsc` shell and in the program itself.

import type { RunRequest, RunResult } from '../contract';

export interface JsEdgeCase {
  name: string;
  request: RunRequest;
  /** The match limit (20,000 unless a case needs less). */
  maxMatches?: number;
  /** Watch for silent give-ups (JavaScriptCore's behaviour) whatever the engine. */
  watch?: boolean;
  /** Only JavaScriptCore answers this case quickly (it gives up where V8 keeps backtracking). */
  jscOnly?: boolean;
  /** What of the result the case checks; must be JSON. */
  pick(result: RunResult): unknown;
  expected: unknown;
}

const request = (source: string, flags: string, text: string, extra: Partial<RunRequest> = {}): RunRequest => ({
  flavor: 'javascript',
  source,
  flags,
  text,
  ...extra,
});

const spans = (result: RunResult) => (result.ok ? result.matches.map((m) => [m.start, m.end]) : result.error);
const replacedText = (result: RunResult) => (result.ok ? result.replaced?.text : result.error);

export const jsEdgeCases: JsEdgeCase[] = [
  {
    name: 'an unterminated group fails with the engine’s message',
    request: request('(', '', 'a', { tests: ['a'] }),
    pick: (r) => (r.ok ? r : { ok: r.ok, keys: Object.keys(r).sort(), invalid: r.error.startsWith('Invalid regular expression') }),
    expected: { ok: false, keys: ['error', 'ok'], invalid: true },
  },
  {
    name: 'a* over aaa finds the empty match at the end once',
    request: request('a*', 'g', 'aaa'),
    pick: spans,
    expected: [[0, 3], [3, 3]],
  },
  {
    name: 'with u an empty match never falls inside a surrogate pair',
    request: request('', 'gu', '😀'),
    pick: spans,
    expected: [[0, 0], [2, 2]],
  },
  {
    name: 'with v likewise',
    request: request('', 'gv', 'a😀'),
    pick: spans,
    expected: [[0, 0], [1, 1], [3, 3]],
  },
  {
    name: 'without u an empty match is tried at every unit',
    request: request('', 'g', '😀'),
    pick: spans,
    expected: [[0, 0], [1, 1], [2, 2]],
  },
  {
    name: 'gy stops at the first place the pattern does not match',
    request: request('a', 'gy', 'aab'),
    pick: spans,
    expected: [[0, 1], [1, 2]],
  },
  {
    name: 'y without g matches only at the start',
    request: request('b', 'y', 'ab'),
    pick: spans,
    expected: [],
  },
  {
    name: '$1$2 with one group leaves $2',
    request: request('(b)', '', 'abc', { replacement: '[$1$2]' }),
    pick: replacedText,
    expected: 'a[b$2]c',
  },
  {
    name: '$10 with one group is the group and 0; $01 is the group; $0 stays',
    request: request('(b)', '', 'abc', { replacement: '[$10|$01|$0|$00]' }),
    pick: replacedText,
    expected: 'a[b0|b|$0|$00]c',
  },
  {
    name: 'two digits name a group when there are that many',
    request: request('(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)', '', 'abcdefghijk', { replacement: '$11-$1' }),
    pick: replacedText,
    expected: 'k-a',
  },
  {
    name: '$<x without > stays; $<name> and unknown names',
    request: request('(?<x>b)', '', 'abc', { replacement: '$<x>$<y>|$<x' }),
    pick: replacedText,
    expected: 'ab|$<xc',
  },
  {
    name: '$<x> in a pattern without named groups stays',
    request: request('(b)', '', 'abc', { replacement: '$<x>' }),
    pick: replacedText,
    expected: 'a$<x>c',
  },
  {
    name: '$$, $&, $` and $\'',
    request: request('b', '', 'abc', { replacement: "[$$|$&|$`|$']" }),
    pick: replacedText,
    expected: 'a[$|b|a|c]c',
  },
  {
    name: 'with escapes on, \\x24& is a plain $ and &',
    request: request('b', '', 'abc', { replacement: '\\x24&', replacementEscapes: true }),
    pick: replacedText,
    expected: 'a$&c',
  },
  {
    name: 'with escapes off, \\x24& stays as typed',
    request: request('b', '', 'abc', { replacement: '\\x24&' }),
    pick: replacedText,
    expected: 'a\\x24&c',
  },
  {
    name: 'escapes are read with the $ forms: \\t$1\\\\',
    request: request('(b)', '', 'abc', { replacement: '\\t$1\\\\n', replacementEscapes: true }),
    pick: replacedText,
    expected: 'a\tb\\nc',
  },
  {
    name: '20,001 matches without a replacement: 20,000 kept, truncated',
    request: request('a', 'g', 'a'.repeat(20_001)),
    pick: (r) => (r.ok ? { count: r.matches.length, truncated: r.truncated, replaced: r.replaced ?? null } : r.error),
    expected: { count: 20_000, truncated: true, replaced: null },
  },
  {
    name: 'exactly 20,000 matches are not truncated',
    request: request('a', 'g', 'a'.repeat(20_000)),
    pick: (r) => (r.ok ? { count: r.matches.length, truncated: r.truncated } : r.error),
    expected: { count: 20_000, truncated: false },
  },
  {
    name: '20,001 matches with a replacement: all replaced, 20,000 spans',
    request: request('a', 'g', 'a'.repeat(20_001), { replacement: 'bb' }),
    pick: (r) =>
      r.ok
        ? {
            count: r.matches.length,
            truncated: r.truncated,
            spans: r.replaced!.spans.length,
            lastSpan: r.replaced!.spans[19_999],
            replaced: r.replaced!.count,
            all: r.replaced!.text === 'bb'.repeat(20_001),
          }
        : r.error,
    expected: { count: 20_000, truncated: true, spans: 20_000, lastSpan: { start: 39_998, end: 40_000 }, replaced: 20_001, all: true },
  },
  {
    name: 'groups: numbered, named, and absent when not taking part',
    request: request('(a)|(?<second>b)(c)?', 'g', 'ab'),
    pick: (r) => (r.ok ? r.matches : r.error),
    expected: [
      { start: 0, end: 1, groups: [{ index: 1, start: 0, end: 1 }] },
      { start: 1, end: 2, groups: [{ index: 2, name: 'second', start: 1, end: 2 }] },
    ],
  },
  {
    name: 'groups from the first match on, and empty matches with groups by code point',
    request: request('(x)?(?<y>y)?', 'gu', 'xy😀y'),
    pick: (r) => (r.ok ? r.matches : r.error),
    expected: [
      { start: 0, end: 2, groups: [{ index: 1, start: 0, end: 1 }, { index: 2, name: 'y', start: 1, end: 2 }] },
      { start: 2, end: 2, groups: [] },
      { start: 4, end: 5, groups: [{ index: 2, name: 'y', start: 4, end: 5 }] },
      { start: 5, end: 5, groups: [] },
    ],
  },
  {
    name: 'test strings run without g, and with y only at their start',
    request: request('b', 'gy', 'bb', { tests: ['b', 'ab', ''] }),
    pick: (r) => (r.ok ? r.tests : r.error),
    expected: [{ start: 0, end: 1 }, null, null],
  },
  {
    name: 'test strings find their first match anywhere without y',
    request: request('b+', 'g', '', { tests: ['abbc', 'c'] }),
    pick: (r) => (r.ok ? r.tests : r.error),
    expected: [{ start: 1, end: 3 }, null],
  },
  {
    name: 'without g and with a replacement only the first match is replaced',
    request: request('a', '', 'aXa', { replacement: '-' }),
    pick: (r) => (r.ok ? r.replaced : r.error),
    expected: { text: '-Xa', spans: [{ start: 0, end: 1 }], count: 1 },
  },
  {
    name: 'an empty replacement deletes each match, each span empty',
    request: request('a', 'g', 'xaya', { replacement: '' }),
    pick: (r) => (r.ok ? r.replaced : r.error),
    expected: { text: 'xy', spans: [{ start: 1, end: 1 }, { start: 2, end: 2 }], count: 2 },
  },
  {
    name: 'Unicode property escapes with u',
    request: request('\\p{Lu}+', 'gu', 'abÉÀc'),
    pick: spans,
    expected: [[2, 4]],
  },
  {
    name: 'a class with && under v',
    request: request('[\\p{L}&&[a-c]]+', 'gv', 'xabcz'),
    pick: spans,
    expected: [[1, 4]],
  },
  {
    name: 'a search that backtracks catastrophically and fails may have given up',
    request: request('(a+)+$', '', `${'a'.repeat(30)}b`),
    watch: true,
    jscOnly: true,
    pick: (r) => (r.ok ? { matches: r.matches.length, mayHaveGivenUp: r.mayHaveGivenUp ?? false } : r.error),
    expected: { matches: 0, mayHaveGivenUp: true },
  },
];
