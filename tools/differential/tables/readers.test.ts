// The table readers on small rows written in each upstream format.
import { describe, expect, it } from 'vitest';
import { agreesWithTable } from './table';
import { anchoredPattern, readPythonTestRe, type PythonTestReLine } from './python-readers';
import { emacsBoostUnescape, emacsUnextend, readEmacsBoost, readEmacsPcre, readEmacsTests } from './emacs-readers';
import { goUnquote, icuTagged, icuUnescape, perlExpression, readFowler, readIcuRegextst, readPcre2Testinput, readRe2Search, readRubyRegexpTests, readVimTests, type RubyTestLine } from './readers';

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

describe('Emacs’s regex-resources tables', () => {
  it.each<[string, string]>([
    ['a(b|c){2}', 'a\\(b\\|c\\)\\{2\\}'],
    ['a\\(b\\)', 'a(b)'],
    ['a\\\\(b', 'a\\\\\\(b'],
    ['\\s+x\\S', '\\s-+x\\S-'],
    // The .el's search takes the character before each \s, so the second of two in a row stays.
    ['\\s\\s', '\\s-\\s'],
    ['\\\\s', '\\\\s'],
  ])('rewrites the extended pattern %j as %j', (pattern, emacs) => expect(emacsUnextend(pattern)).toBe(emacs));

  it.each<[string, boolean, string]>([
    ['a\\tb\\n', true, 'a\tb\n'],
    ['\\\\t', true, '\\\\t'],
    ['\\{\\|\\}\\^\\\\', false, '{|}^\\'],
    ['\\{', true, '\\{'],
  ])('reads the BOOST escapes of %j (a pattern: %j) as %j', (text, isPattern, read) => expect(emacsBoostUnescape(text, isPattern)).toBe(read));

  it('reads TESTS and BOOST rows with their options, quoted subjects, refusals and groups', () => {
    expect(readEmacsTests(['# c', '0:a(b):xab', '1:[[:alpha:]]:1', '2:a(:a'].join('\n'), [3]).map((r) => [r.pattern, r.text, r.expected, r.skippedUpstream])).toEqual([
      ['a\\(b\\)', 'xab', { match: [undefined, undefined], groupsListed: false }, undefined],
      ['[[:alpha:]]', '1', { match: null }, 'a row Emacs’s own test skips as a known difference of Emacs'],
      ['a\\(', 'a', { error: true }, undefined],
    ]);
    const boost = ['; c', '- match_default REG_EXTENDED', '(a)|b "x é" 2 3 -1 -1', 'a( !', '- REG_BASIC REG_ICASE', '\\(A\\) zA 1 2', 'x\\ty x\\ty 0 3'];
    expect(readEmacsBoost(boost.join('\n'), [], (p) => /[A-Z]/.test(p)).map((r) => [r.pattern, r.flags, r.text, r.expected, r.inexpressible])).toEqual([
      ['\\(a\\)\\|b', '', 'x é', { match: [2, 3, -1, -1], groupsListed: false }, undefined],
      ['a\\(', '', '!', { error: true }, undefined],
      ['\\(A\\)', 'i', 'zA', { match: [1, 2], groupsListed: false }, 'case folding with a capital in the pattern, which the flavor’s i turns off as Emacs’s search-upper-case does'],
      ['x\ty', 'i', 'x\ty', { match: [0, 3], groupsListed: false }, undefined],
    ]);
  });

  it('reads PCRE subjects with the group texts that follow them, leaving out the lines the .el skips', () => {
    const source = ['# c', '/(a)(x)?|b/', '    za', ' 0: a', ' 1: a', ' 2: <unset>', '    q', 'No match', '    zb', ' 0: b', ' 1: a', '', '/c/i', '    C', ' 0: C'].join('\n');
    const rows = readEmacsPcre(source, [11], () => false);
    expect(rows.map((r) => [r.pattern, r.flags, r.text, r.origin])).toEqual([
      ['\\(a\\)\\(x\\)?\\|b', '', 'za', 'PCRE.tests:3'],
      ['\\(a\\)\\(x\\)?\\|b', '', 'q', 'PCRE.tests:7'],
      ['\\(a\\)\\(x\\)?\\|b', '', 'zb', 'PCRE.tests:9'],
      ['c', 'i', 'C', 'PCRE.tests:14'],
    ]);
    expect(agreesWithTable(rows[0].expected, { id: 0, ok: true, matches: [[1, 2, 1, 2]] })).toBe(true);
    expect(agreesWithTable(rows[0].expected, { id: 0, ok: true, matches: [[1, 2, 1, 2, 1, 2]] })).toBe(false);
    expect(agreesWithTable(rows[0].expected, { id: 0, ok: true, matches: [] })).toBe(false);
    expect(rows[1].expected).toEqual({ match: null });
    expect(agreesWithTable(rows[2].expected, { id: 0, ok: true, matches: [[1, 2]] })).toBe(true);
  });
});

describe('Ruby test_regexp.rb assertions', () => {
  const line = { line: 1, pattern: '(x)?(b)', flags: '', text: '😀ab', encoding: false };
  const found = { id: 0, ok: true, matches: [[3, 4, -1, -1, 3, 4]], replaced: '😀a-' };
  it.each<[Partial<RubyTestLine>, boolean]>([
    [{ answer: 'at', value: 2 }, true],
    [{ answer: 'at', value: 1 }, false],
    [{ answer: 'at', value: null }, false],
    [{ answer: 'group', group: 2, value: 'b' }, true],
    [{ answer: 'group', group: 2, value: 'a' }, false],
    [{ answer: 'group', group: 1, value: null }, true],
    [{ answer: 'begin', group: 2, value: 2 }, true],
    [{ answer: 'end', group: 2, value: 2 }, false],
    [{ answer: 'replaced', replacement: '-', value: '😀a-' }, true],
    [{ answer: 'replaced', replacement: '-', value: '😀-b' }, false],
    [{ answer: 'scan', value: [[null, 'b']] }, true],
    [{ answer: 'scan', value: ['b'] }, false],
  ])('counts %j in characters against a match in UTF-16 units', (assertion, agrees) => {
    const [row] = readRubyRegexpTests([{ ...line, answer: 'match', ...assertion }]);
    expect(agreesWithTable(row.expected, found)).toBe(agrees);
  });

  it('runs gsub with every match and leaves option letters Ruby refuses unrun', () => {
    const rows = readRubyRegexpTests([
      { ...line, answer: 'replaced', all: true, replacement: '', value: '' },
      { ...line, flags: 'z', answer: 'error' },
    ]);
    expect(rows.map((r) => [r.flags, r.replacement, r.inexpressible])).toEqual([
      ['g', '', undefined],
      ['z', undefined, 'a regexp literal with the option letters z, which Ruby refuses as it reads the program'],
    ]);
  });
});

describe('CPython test_re.py assertions', () => {
  it.each<[string, string, 'match' | 'fullmatch', string]>([
    ['a|b', '', 'match', '\\A(?:a|b)'],
    ['a|b', '', 'fullmatch', '\\A(?:a|b)\\Z'],
    ['(?i)(?s)a', '', 'match', '(?i)(?s)\\A(?:a)'],
    ['a # c', 'x', 'match', '\\A(?:a # c\n)'],
    ['(?x) (?i) a', '', 'fullmatch', '(?x) (?i)\\A(?: a\n)\\Z'],
    [' #c\n(?x)a', 'x', 'match', ' #c\n(?x)\\A(?:a\n)'],
  ])('searches for %j (flags %j) with %s as %j', (pattern, flags, call, anchored) => expect(anchoredPattern(pattern, flags, call)).toBe(anchored));

  const line = { line: 1, pattern: '(x)?(b)', flags: '', text: '😀ab' };
  const one = { id: 0, ok: true, matches: [[3, 4, -1, -1, 3, 4]], replaced: '😀a-' };
  it.each<[Partial<PythonTestReLine>, boolean]>([
    [{ call: 'search', accessor: 'span', args: [2], value: [2, 3] }, true],
    [{ call: 'search', accessor: 'span', args: [1], value: [-1, -1] }, true],
    [{ call: 'search', accessor: 'start', args: [], value: 3 }, false],
    [{ call: 'search', accessor: 'groups', args: [], value: [null, 'b'] }, true],
    [{ call: 'search', accessor: 'group', args: [0, 2], value: ['b', 'b'] }, true],
    [{ call: 'search', accessor: 'group', args: [1], value: '' }, false],
    [{ call: 'sub', replacement: '-', value: '😀a-' }, true],
    [{ call: 'subn', replacement: '-', value: ['😀a-', 1] }, true],
    [{ call: 'subn', replacement: '-', value: ['😀a-', 2] }, false],
    [{ call: 'split', value: ['😀a', null, 'b', ''] }, true],
    [{ call: 'split', maxsplit: 1, value: ['😀a', null, 'b', ''] }, true],
    [{ call: 'findall', value: [['', 'b']] }, true],
    [{ call: 'findall', value: ['b'] }, false],
  ])('checks %j in code points against a run in UTF-16 units', (assertion, agrees) => {
    const [row] = readPythonTestRe([{ ...line, call: 'search', ...assertion } as PythonTestReLine]);
    expect(agreesWithTable(row.expected, one)).toBe(agrees);
  });

  it('checks a refusal’s message and position', () => {
    const [row] = readPythonTestRe([{ line: 1, call: 'error', pattern: '(', text: '', flags: '', message: 'missing ), unterminated subpattern', position: 0 }]);
    expect(agreesWithTable(row.expected, { id: 0, ok: false, error: 'Missing ), unterminated subpattern at position 0' })).toBe(true);
    expect(agreesWithTable(row.expected, { id: 0, ok: false, error: 'Missing ), unterminated subpattern at position 1' })).toBe(false);
    expect(agreesWithTable(row.expected, { id: 0, ok: true, matches: [] })).toBe(false);
    const [refused] = readPythonTestRe([{ line: 1, call: 'error', pattern: '(?L)', text: '', flags: '' }]);
    expect(agreesWithTable(refused.expected, { id: 0, ok: false, error: 'Bad inline flags: cannot use \'L\' flag with a str pattern at position 0' })).toBe(true);
    expect(agreesWithTable(refused.expected, { id: 0, ok: true, matches: [[0, 0]] })).toBe(false);
    const [template] = readPythonTestRe([{ line: 1, call: 'error', pattern: 'x', replacement: '\\1', text: 'x', flags: '', message: 'invalid group reference 1', position: 1 }]);
    expect([template.flags, template.replacement]).toEqual(['g', '\\1']);
    expect(agreesWithTable(template.expected, { id: 0, ok: false, error: 'Replacement: Invalid group reference 1 at position 1' })).toBe(true);
    expect(agreesWithTable(template.expected, { id: 0, ok: false, error: 'Invalid group reference 1 at position 1' })).toBe(false);
  });
});
