import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { convertFlags, groupNumberMap } from './general';
import { canMatchEmpty, isAsciiScoped, javaLookbehindProblem, lengthRange } from './measures';
import { NoteList } from './records';
import { checkRow, type ConversionRow } from './test-table';

describe('general converter', () => {
  const rows: ConversionRow[] = [
    // groups sharing a name
    ['javascript', 'pcre2', '(?<a>x)|(?<a>y)', '', '(?<a>x)|(?<a>y)', 'J', []],
    ['javascript', 'python', '(?<a>x)|(?<a>y)', '', '(?P<a>x)|(?P<a>y)', '', ['lost:Python doesn’t let groups share a name']],
    ['javascript', 'rust', '(?<a>x)|(?<a>y)', '', '(?P<a>x)|(?P<a>y)', '', ['lost:Rust doesn’t let groups share a name']],
    ['javascript', 'go', '(?<a>x)|(?<a>y)', '', '(?P<a>x)|(?P<a>y)', '', []],
    ['pcre2', 're2', '(?<a>x)|(?<a>y)', 'J', '(?P<a>x)|(?P<a>y)', '', []],
    ['pcre2', 'java', '(?<a>x)|(?<a>y)', 'J', '(?<a>x)|(?<a>y)', '', ['lost:Java has no J flag for groups sharing a name', 'lost:Java doesn’t let groups share a name']],
    ['dotnet', 'pcre2', '(?<a>x)|(?<a>y)', '', '(?<a>x)|(?<a>y)', 'J', ['differs:In .NET groups sharing a name are one group; in PCRE2 they are separate ones']],
    ['dotnet', 'javascript', '(?<a>x)|(?<a>y)', '', '(?<a>x)|(?<a>y)', '',
      ['differs:In .NET groups sharing a name are one group; in JavaScript they are separate ones', 'lost:JavaScript lets groups share a name only in different alternatives']],
    // ungreedy
    ['pcre2', 'javascript', 'a+b', 'U', 'a+?b', '', []],
    ['pcre2', 'go', 'a+b', 'U', 'a+b', 'U', []],
    // dots and POSIX line breaks
    ['posix-ere', 'javascript', 'a.b', '', 'a.b', 's', []],
    ['javascript', 'posix-ere', 'a.b', '', 'a.b', 'm', []],
    ['javascript', 'posix-ere', '^a.b', '', '^a.b', '', ['differs:. in POSIX ERE matches line breaks too (only m stops it, which changes ^, $ and [^…] as well)']],
    ['javascript', 'posix-ere', '[^a].', 'ms', '[^a].', 'm', ['With m, . in POSIX ERE doesn’t match line breaks', 'With m, [^…] in POSIX ERE doesn’t match line breaks either']],
    // ASCII and Unicode shorthands
    ['pcre2', 'javascript', '\\w+', 'u', '\\w+', '', ['differs:\\d, \\w and \\s match only ASCII in JavaScript, but any script in PCRE2']],
    ['pcre2', 'python', '\\w+', 'u', '\\w+', '', ['!ASCII']],
    ['pcre2', 'python', '\\w+', '', '\\w+', 'a', []],
    ['pcre2', 'python', '\\w+', 'i', '(?a:\\w)+', 'i', []],
    ['pcre2', 'java', '\\w', 'u', '\\w', 'U', []],
    ['javascript', 'java', 'a', 'i', 'a', 'iu', []],
    ['java', 'pcre2', '[a-z]+', 'i', '[a-z]+', 'i', ['!ASCII letters']],
    ['java', 'pcre2', '[a-zé]+', 'i', '[a-zé]+', 'i', ['differs:Java without u matches only ASCII letters in either case; PCRE2 any']],
    ['python', 'pcre2', '\\x41', 'ia', '\\x41', 'i', ['Python with a matches only ASCII letters in either case; PCRE2 any']],
    // flags without a counterpart
    ['javascript', 'pcre2', 'a', 'gy', 'a', 'g', ['lost:PCRE2 has no sticky (y) flag; matches may start anywhere']],
    ['javascript', 'pcre2', 'a', 'gv', 'a', 'g', ['The v flag’s class syntax doesn’t carry over']],
    ['dotnet', 'java', 'a', 'r', 'a', '', ['Java has no right-to-left matching']],
    ['dotnet', 'javascript', '(a)', 'n', '(?:a)', '', ['JavaScript has no n flag: plain groups capture there']],
    ['dotnet', 'pcre2', '(a)', 'n', '(?:a)', 'n', []],
    ['pcre2', 'javascript', 'a', 'J', 'a', '', ['JavaScript has no J flag for groups sharing a name']],
    ['pcre2', 'python', 'a b # c\n', 'x', 'ab # c\n', 'x', []],
    // group numbers
    ['javascript', 'posix-ere', '(?:a)(b)\\1', '', '(a)(b)\\2', '',
      ['POSIX ERE has no non-capturing groups', 'POSIX ERE has no backreferences; POSIX BRE has them']],
    ['dotnet', 'pcre2', '(?<n>a)(b)\\1\\2', '', '(?<n>a)(b)\\2\\1', '', []],
    ['pcre2', 'dotnet', '(?<n>a)(b)\\1\\2', '', '(?<n>a)(b)\\k<n>\\1', '', []],
    // empty matches
    ['pcre2', 'go', 'a*', 'g', 'a*', 'g', ['differs:This pattern can match an empty string, and PCRE2 and Go step past empty matches differently, so the list of matches may differ']],
    ['pcre2', 'go', 'a*', '', 'a*', '', ['!empty string']],
    // CRLF mode, from the flag and from an inline group, noted once
    ['rust', 'pcre2', '(?R:a)b', 'R', '(?:a)b', '', ['differs:PCRE2 has no CRLF mode']],
    // whole-pattern notes
    ['javascript', 'posix-ere', '(a|bc)*', '', '(a|bc)*', '', ['POSIX picks what a repeated group captures by rules of its own']],
    ['java', 'pcre2', '(?:(a)|b)+', '', '(?:(a)|b)+', '', ['differs:A group inside a repeated group: Java can keep what it captured']],
  ];
  it.each(rows)('%s → %s %s /%s', (...row) => checkRow(row));

  it('counts a CRLF note once however often it is met', () => {
    const notes = new NoteList();
    convertFlags('(?R:a)', 'R', 'rust', 'pcre2', notes.note);
    convertFlags('(?R:a)', 'R', 'rust', 'pcre2', notes.note);
    expect(notes.notes).toHaveLength(1);
  });
});

describe('group numbers, predicates and measures', () => {
  const map = (pattern: string, from: 'dotnet' | 'pcre2' | 'javascript', to: 'dotnet' | 'pcre2' | 'posix-ere', n: number) =>
    groupNumberMap(parsePattern(pattern, '', from).root, from, to)(n);
  it.each([
    ['(?<n>a)(b)', 'dotnet', 'pcre2', 1, { number: 2 }],
    ['(?<n>a)(b)', 'dotnet', 'pcre2', 2, { number: 1 }],
    ['(?<n>a)(b)', 'pcre2', 'dotnet', 1, { name: 'n' }],
    ['(?<n>a)(b)', 'pcre2', 'dotnet', 2, { number: 1 }],
    ['(?:a)(?i:b)(c)', 'javascript', 'posix-ere', 1, { number: 3 }],
    ['(a)', 'pcre2', 'dotnet', 7, { number: 7 }],
  ] as const)('%s %s→%s group %i', (pattern, from, to, n, expected) => expect(map(pattern, from, to, n)).toEqual(expected));

  it.each([
    ['(?aDaSaW)x', true],
    ['(?a)x', true],
    ['(?aD)(?aS)(?aW)x', true],
    ['(?aDaS)x', false],
    ['x(?a)', false],
    ['(?i)(?aT)x', false],
  ])('isAsciiScoped %s', (pattern, expected) => expect(isAsciiScoped(pattern)).toBe(expected));

  const root = (pattern: string) => parsePattern(pattern, '', 'pcre2').root;
  it.each([
    ['a?', true], ['(a|)', true], ['(?=a)', true], ['\\b', true], ['a', false], ['[a]', false], ['(a)+', false], ['(a)\\1', false],
  ])('canMatchEmpty %s', (pattern, expected) => expect(canMatchEmpty(root(pattern))).toBe(expected));
  it.each([
    ['$', false, true], ['\\z', false, true], ['a*', false, true], ['^', false, false], ['^', true, true], ['\\A', true, false],
    ['(?=a)', false, false], ['(?!a)', false, true], ['x?\\b', false, true], ['a', false, false],
  ] as const)('canMatchEmpty %s at the end of a text (multiline %s)', (pattern, multiline, expected) =>
    expect(canMatchEmpty(root(pattern), { multiline })).toBe(expected));
  it.each([
    ['abc', [3, 3]], ['a|bcd', [1, 3]], ['\\R', [1, 2]], ['a{2,5}', [2, 5]], ['(?=abc)x', [1, 1]], ['a+', [1, Infinity]], ['(a)\\1', [1, Infinity]],
  ])('lengthRange %s', (pattern, expected) => expect(lengthRange(root(pattern))).toEqual(expected));
  it.each([
    ['(a|b){2}', true], ['(ab?){2}', true], ['(ab)?', false], ['(ab){3}', false], ['(?=(a|b){2})', false],
  ])('javaLookbehindProblem %s', (pattern, expected) => expect(javaLookbehindProblem(root(pattern))).toBe(expected));
});
