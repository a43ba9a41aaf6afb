// The table readers on small rows written in each upstream format.
import { describe, expect, it } from 'vitest';
import { agreesWithTable } from './table';
import { goUnquote, icuTagged, icuUnescape, perlExpression, readFowler, readIcuRegextst, readPcre2Testinput, readRe2Search, readVimTests } from './readers';

describe('ICU regextst.txt', () => {
  it.each<[string, string | undefined]>([
    ['a\\u00e9b', 'aéb'],
    ['\\U0001F600', '😀'],
    ['\\x{1F600}\\x41', '😀A'],
    ['\\n\\t\\q', '\n\tq'],
    ['\\u00ao', undefined],
    ['\\x{2028', undefined],
  ])('unescapes %s', (text, expected) => expect(icuUnescape(text)).toBe(expected));

  it('takes the tags out and keeps the spans in UTF-16 units', () => {
    expect(icuTagged('x<0>😀<2>b</2></0>c')).toEqual({ text: 'x😀bc', spans: [1, 4, -1, -1, 3, 4], region: false });
    expect(icuTagged('abc')).toEqual({ text: 'abc', region: false });
    expect(icuTagged('<r>a<0>b</0></r>').region).toBe(true);
  });

  it('reads flags, the nth match, errors and the matcher modes it cannot run', () => {
    const rows = readIcuRegextst(['"a(b)"  i  "x<0>A<1>B</1></0>"', "'x' 2 \"x<0>x</0>\"", '"(" E "x"', '"a" L "<0>a</0>"', '"a" G "b<0>a</0>"'].join('\n'));
    expect(rows.map((r) => [r.flags, r.expected, r.inexpressible])).toEqual([
      ['i', { match: [1, 3, 2, 3], nth: 0 }, undefined],
      ['g', { match: [1, 2], nth: 1 }, undefined],
      ['', { error: true }, undefined],
      ['', { match: [0, 1], nth: 0 }, 'ICU’s lookingAt() matcher'],
      ['', { match: [undefined, undefined], nth: 0, groupsListed: false }, undefined],
    ]);
  });
});

describe('Go re2-search.txt and the AT&T tables', () => {
  it('unquotes Go strings, bytes first, and refuses what is not UTF-8', () => {
    expect(goUnquote('a\\x41\\u00e9\\303\\251')).toBe('aAéé');
    expect(goUnquote('\\xff')).toBeUndefined();
  });

  it('reads each string against each regexp, partial and full, with byte offsets turned into UTF-16 units', () => {
    const source = ['strings', '""', '"é a"', 'regexps', '"a"', '-;-;-;-', '-;3-4;-;3-4'].join('\n');
    const rows = readRe2Search(source, 'go');
    expect(rows.map((r) => [r.pattern, r.text, r.expected])).toEqual([
      ['a', '', { match: null }],
      ['\\A(?:a)\\z', '', { match: null }],
      ['a', 'é a', { match: [2, 3] }],
      ['\\A(?:a)\\z', 'é a', { match: null }],
    ]);
    expect(readRe2Search(source, 're2', 'l')).toHaveLength(8);
  });

  it('reads AT&T rows with SAME, NULL, errors and unset groups, ERE only', () => {
    const source = ['E\ta(b)?\tac\t(0,1)(?,?)', 'E\tSAME\tNULL\tNOMATCH', 'B\ta\\{1\ta\tEBRACE', 'E\ta{1\ta\tEBRACE'].join('\n');
    expect(readFowler(source, 'x.dat').map((r) => [r.pattern, r.text, r.expected])).toEqual([
      ['a(b)?', 'ac', { match: [0, 1, -1, -1], groupsListed: false }],
      ['a(b)?', '', { match: null }],
      ['a{1', 'a', { error: true }],
    ]);
  });
});

describe('PCRE2 testinput', () => {
  it('reads patterns over several lines, their modifiers, and subjects with escapes and subject modifiers', () => {
    const source = ['# comment', '/a\\/b', 'c/Ii,dupnames', '    a/\\x{e9}\\t  ', '\\= Expect no match', '    x\\=anchored', '', '/(/', '', '/z/hex', '  z'].join('\n');
    expect(readPcre2Testinput(source, 't').map((r) => [r.pattern, r.flags, r.text, r.inexpressible])).toEqual([
      ['a\\/b\nc', 'iJ', 'a/é\t', undefined],
      ['a\\/b\nc', 'iJ', 'x', 'pcre2test’s subject modifiers anchored'],
      ['(', '', '', undefined],
      ['z', '', 'z', 'pcre2test’s modifier hex'],
    ]);
  });
});

describe('Vim test_regexp_*.vim', () => {
  it('runs a row with the engines Vim’s test runs it with and checks the texts of the match and groups', () => {
    const rows = readVimTests(`  call add(tl, [1, 'a\\(b\\)', 'xab', 'ab', 'b'])\n  call add(tl, [2, "x\\\\y", 'q'])`, 't.vim');
    expect(rows.map((r) => r.pattern)).toEqual(['\\%#=0a\\(b\\)', '\\%#=2a\\(b\\)', '\\%#=0x\\y', '\\%#=1x\\y', '\\%#=2x\\y']);
    expect(agreesWithTable(rows[0].expected, { id: 0, ok: true, matches: [[1, 3, 2, 3]] })).toBe(true);
    expect(agreesWithTable(rows[0].expected, { id: 0, ok: true, matches: [[1, 3, 1, 3]] })).toBe(false);
    expect(agreesWithTable(rows[2].expected, { id: 0, ok: true, matches: [] })).toBe(true);
  });
});

describe('Perl re_tests expressions', () => {
  it.each<[string, string | undefined]>([
    ['$&', 'bc'],
    ['$1-$2', 'b-'],
    ['${1}x', 'bx'],
    ['$-[0] $+[1]', '1 2'],
    ['@-', '1 1'],
    ['@+', '3 2 '],
    ['$+', 'b'],
    ['$+{n}', undefined],
    ['pos', 'pos'],
  ])('%j counts positions in characters', (expression, value) => expect(perlExpression(expression, '😀bcd', [2, 4, 2, 3, -1, -1])).toBe(value));
});
