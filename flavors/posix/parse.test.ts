import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { maxNesting, nestingMessage } from '../nesting';
import { parsePosix } from './parse';

const ere = (pattern: string, spans = false) => printTree(parsePosix(pattern, false), { spans });
const bre = (pattern: string, spans = false) => printTree(parsePosix(pattern, true), { spans });

describe('POSIX ERE', () => {
  it.each([
    ['a|b', 'alt(seq(char("a")) | seq(char("b")))'],
    ['(a)b', 'seq(group(capture #1: seq(char("a"))) char("b"))'],
    ['{2}a', 'seq(error("Repetition with nothing to repeat") char("a"))'],
    ['a)b', 'seq(lit("a)b"))'],
    ['a||b', 'alt(seq(char("a")) | seq() | seq(char("b")))'],
    ['|a', 'alt(seq() | seq(char("a")))'],
    ['^*', 'seq(quant(anchor(start) 0..inf))'],
    ['a+?', 'seq(quant(quant(char("a") 1..inf) 0..1))'],
    ['a**', 'seq(quant(quant(char("a") 0..inf) 0..inf))'],
    ['a*{2}', 'seq(quant(quant(char("a") 0..inf) 2..2))'],
    ['a{2,}', 'seq(quant(char("a") 2..inf))'],
    ['a{255}', 'seq(quant(char("a") 255..255))'],
    ['a{2,5}', 'seq(quant(char("a") 2..5))'],
    ['\\1', 'seq(char("1" "the digit 1 (ERE has no backreferences)"))'],
    ['\\x41', 'seq(char("A" "character “A” with code 0x41"))'],
    ['\\x7', 'seq(char("\\u0007" "character with code 0x7"))'],
    ['\\x', 'seq(char("x"))'],
    ['\\e', 'seq(char("\\u001b" "escape character"))'],
    ['\\n\\t', 'seq(char("\\n" "line feed character") char("\\t" "tab character"))'],
    ['\\.\\*', 'seq(lit(".*"))'],
    ['\\w\\W\\s\\S\\d\\D', 'seq(sh(w) sh(W) sh(s) sh(S) sh(d) sh(D))'],
    ['\\b\\B\\<\\>', 'seq(anchor(boundary) anchor(nonBoundary) anchor(wordStart) anchor(wordEnd))'],
    ['^a$b', 'seq(anchor(start) char("a") anchor(end) char("b"))'],
    ['(a', 'seq(group(capture #1 unterminated: seq(char("a"))))'],
    ['()', 'seq(group(capture #1: seq()))'],
    ['\\(a\\)', 'seq(lit("(a)"))'],
    ['a\\{2\\}', 'seq(lit("a{2}"))'],
    ['a\\|b', 'seq(lit("a|b"))'],
    ['a\\+', 'seq(lit("a+"))'],
    ['😀a', 'seq(lit("😀a"))'],
    ['\\😀', 'seq(char("😀"))'],
  ])('%s', (pattern, expected) => {
    expect(ere(pattern)).toBe(expected);
  });

  it.each([
    ['*a', 'seq(error("Repetition with nothing to repeat")@0-1 char("a")@1-2)@0-2'],
    ['{2}a', 'seq(error("Repetition with nothing to repeat")@0-3 char("a")@3-4)@0-4'],
    ['{a', 'seq(error("Invalid contents of {…: write {2}, {2,} or {2,5}")@0-2)@0-2'],
    ['a{x}b', 'seq(error("Invalid contents of {…: write {2}, {2,} or {2,5}")@0-4 char("b")@4-5)@0-5'],
    ['a{2', 'seq(error("Invalid contents of {…: write {2}, {2,} or {2,5}")@0-3)@0-3'],
    ['a{256}', 'seq(error("POSIX allows at most 255 repetitions in {n,m}")@0-6)@0-6'],
    ['a{1,300}', 'seq(error("POSIX allows at most 255 repetitions in {n,m}")@0-8)@0-8'],
    ['a{3,2}', 'seq(error("The repetition’s range is backwards: the smaller number comes first")@0-6)@0-6'],
    ['a\\', 'seq(char("a")@0-1 error("Pattern ends with a backslash")@1-2)@0-2'],
    ['a{2}{x}', 'seq(error("Invalid contents of {…: write {2}, {2,} or {2,5}")@0-7)@0-7'],
    ['😀b', 'seq(lit("😀b")@0-3)@0-3'],
  ])('faults and spans: %s', (pattern, expected) => {
    expect(ere(pattern, true)).toBe(expected);
  });
});

describe('POSIX BRE', () => {
  it.each([
    ['*a', 'seq(lit("*a"))'],
    ['^*a', 'seq(anchor(start) lit("*a"))'],
    ['^^', 'seq(anchor(start) anchor(start))'],
    ['a^b', 'seq(lit("a^b"))'],
    ['a$b', 'seq(lit("a$b"))'],
    ['a+', 'seq(lit("a+"))'],
    ['a?', 'seq(lit("a?"))'],
    ['a|b', 'seq(lit("a|b"))'],
    ['(a)', 'seq(lit("(a)"))'],
    ['a{2}', 'seq(lit("a{2}"))'],
    ['a\\+', 'seq(quant(char("a") 1..inf))'],
    ['a\\?', 'seq(quant(char("a") 0..1))'],
    ['a\\|b', 'alt(seq(char("a")) | seq(char("b")))'],
    ['a$\\|b', 'alt(seq(char("a") anchor(end)) | seq(char("b")))'],
    ['\\(a$\\)', 'seq(group(capture #1: seq(char("a") anchor(end))))'],
    ['a\\{2\\}', 'seq(quant(char("a") 2..2))'],
    ['a\\{2,\\}', 'seq(quant(char("a") 2..inf))'],
    ['^\\{2\\}', 'seq(quant(anchor(start) 2..2))'],
    ['\\(*a\\)', 'seq(group(capture #1: seq(lit("*a"))))'],
    ['\\(^a\\)', 'seq(group(capture #1: seq(anchor(start) char("a"))))'],
    ['$', 'seq(anchor(end))'],
    ['\\1\\(a\\)', 'seq(backref(1) group(capture #1: seq(char("a"))))'],
    ['\\(a\\)\\1', 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['\\(a', 'seq(group(capture #1 unterminated: seq(char("a"))))'],
    ['a**', 'seq(quant(quant(char("a") 0..inf) 0..inf))'],
    ['a\\{x\\}*', 'seq(error("Invalid contents of \\\\{…: write {2}, {2,} or {2,5}, with backslashes") char("*"))'],
    ['\\1', 'seq(error("\\\\1 refers to group 1, and the pattern has no groups"))'],
    ['a\\}', 'seq(lit("a}"))'],
  ])('%s', (pattern, expected) => {
    expect(bre(pattern)).toBe(expected);
  });

  it.each([
    ['\\{2\\}', 'seq(error("Repetition with nothing to repeat")@0-2 lit("2}")@2-5)@0-5'],
    ['\\+a', 'seq(error("Repetition with nothing to repeat")@0-2 char("a")@2-3)@0-3'],
    ['a\\{2', 'seq(error("Invalid contents of \\\\{…: write {2}, {2,} or {2,5}, with backslashes")@0-4)@0-4'],
    ['a\\)', 'seq(char("a")@0-1 error("Unmatched \\\\)")@1-3)@0-3'],
    ['\\(a\\)\\2', 'seq(group(capture #1: seq(char("a")@2-3)@2-3)@0-5 error("\\\\2 refers to group 2, and the pattern has only 1")@5-7)@0-7'],
    ['\\1', 'seq(error("\\\\1 refers to group 1, and the pattern has no groups")@0-2)@0-2'],
    ['a\\{256\\}', 'seq(error("POSIX allows at most 255 repetitions in {n,m}")@0-8)@0-8'],
  ])('faults and spans: %s', (pattern, expected) => {
    expect(bre(pattern, true)).toBe(expected);
  });
});

describe('POSIX bracket expressions (both grammars)', () => {
  it.each([
    ['[]a]', 'seq(class(char("]")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[^]a]', 'seq(class^(char("]")@2-3 char("a")@3-4)@0-5)@0-5'],
    ['[a-]', 'seq(class(char("a")@1-2 char("-")@2-3)@0-4)@0-4'],
    ['[-a]', 'seq(class(char("-")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[a-c-e]', 'seq(class(range(char("a")@1-2-char("c")@3-4)@1-4 char("-")@4-5 char("e")@5-6)@0-7)@0-7'],
    ['[z-a]x', 'seq(class(error("The range is backwards: the smaller character comes first")@1-4)@0-5 char("x")@5-6)@0-6'],
    ['[[:alpha:]-z]', 'seq(class(posix(alpha)@1-10 char("-")@10-11 char("z")@11-12)@0-13)@0-13'],
    ['[[:Alpha:]]', 'seq(class(char("[")@1-2 char(":")@2-3 char("A")@3-4 char("l")@4-5 char("p")@5-6 char("h")@6-7 char("a")@7-8 char(":")@8-9)@0-10 char("]")@10-11)@0-11'],
    ['[[:word:]]', 'seq(class(error("Unknown character class [:word:]")@1-9)@0-10)@0-10'],
    ['[[:]]', 'seq(class(char("[")@1-2 char(":")@2-3)@0-4 char("]")@4-5)@0-5'],
    ['[[.a.]]', 'seq(class(error("musl has no collating elements like [.a.]")@1-6)@0-7)@0-7'],
    ['[[=e=]]', 'seq(class(error("musl has no equivalence classes like [=e=]")@1-6)@0-7)@0-7'],
    ['[[.a', 'seq(class(char("[")@1-2 char(".")@2-3 char("a")@3-4 unterminated)@0-4)@0-4'],
    ['[\\d]', 'seq(class(char("\\\\")@1-2 char("d")@2-3)@0-4)@0-4'],
    ['[abc', 'seq(class(char("a")@1-2 char("b")@2-3 char("c")@3-4 unterminated)@0-4)@0-4'],
    ['[', 'seq(class( unterminated)@0-1)@0-1'],
    ['[😀-😂]', 'seq(class(range(char("😀")@1-3-char("😂")@4-6)@1-6)@0-7)@0-7'],
  ])('%s', (pattern, expected) => {
    expect(ere(pattern, true)).toBe(expected);
    expect(bre(pattern, true)).toBe(expected);
  });
});

describe('POSIX groups list and nesting', () => {
  it('numbers every group in the order of its opening parenthesis', () => {
    expect(parsePosix('(a(b))(c)', false).groups).toEqual([{ number: 1 }, { number: 2 }, { number: 3 }]);
    expect(parsePosix('\\(a\\(b\\)\\)', true).groups).toEqual([{ number: 1 }, { number: 2 }]);
    expect(parsePosix('(a)', true).groups).toEqual([]);
  });

  it('turns nesting past the cap into one error to the end of the pattern', () => {
    const deep = '('.repeat(200_000);
    const result = parsePosix(deep, false);
    const errors = JSON.stringify(result.root).split(nestingMessage).length - 1;
    expect(errors).toBe(1);
    expect(result.groups).toHaveLength(maxNesting);
    const stacked = parsePosix('a' + '*'.repeat(100_000), false);
    expect(printTree(stacked, { spans: true })).toBe(`seq(error(${JSON.stringify(nestingMessage)})@0-100001)@0-100001`);
  });
});
