import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { maxNesting, nestingMessage } from '../nesting';
import { emacsErrorMessages, emacsFirstError, parseEmacs } from './parse';

const emacs = (pattern: string, spans = false) => printTree(parseEmacs(pattern), { spans });

describe('Emacs patterns', () => {
  it.each([
    ['*a', 'seq(lit("*a"))'],
    ['^*a', 'seq(anchor(start) lit("*a"))'],
    ['\\`*a', 'seq(anchor(textStart) lit("*a"))'],
    ['a**', 'seq(quant(char("a") 0..inf))'],
    ['a*+', 'seq(quant(char("a") 0..inf))'],
    ['a+?*', 'seq(quant(char("a") 0..inf?))'],
    ['a*?', 'seq(quant(char("a") 0..inf?))'],
    ['a??', 'seq(quant(char("a") 0..1?))'],
    ['?+', 'seq(quant(char("?") 1..inf))'],
    ['a?+', 'seq(quant(char("a") 0..inf))'],
    ['^^a', 'seq(anchor(start) lit("^a"))'],
    ['\\`^a', 'seq(anchor(textStart) lit("^a"))'],
    ['\\`^*', 'seq(anchor(textStart) quant(char("^") 0..inf))'],
    ['\\(?:^a\\)', 'seq(group(noncapture: seq(anchor(start) char("a"))))'],
    ['\\(?2:^a\\)', 'seq(group(capture #2: seq(anchor(start) char("a"))))'],
    ['a^b', 'seq(lit("a^b"))'],
    ['a$b', 'seq(lit("a$b"))'],
    ['a$\\|b', 'alt(seq(char("a") anchor(end)) | seq(char("b")))'],
    ['\\(a$\\)', 'seq(group(capture #1: seq(char("a") anchor(end))))'],
    ['$', 'seq(anchor(end))'],
    ['\\(^a\\)', 'seq(group(capture #1: seq(anchor(start) char("a"))))'],
    ['a\\|^b', 'alt(seq(char("a")) | seq(anchor(start) char("b")))'],
    ['\\{2\\}a', 'seq(lit("{2}a"))'],
    ['a\\{,5\\}', 'seq(quant(char("a") 0..5))'],
    ['a\\{\\}', 'seq(quant(char("a") 0..0))'],
    ['a\\{3,\\}', 'seq(quant(char("a") 3..inf))'],
    ['a\\{2\\}*', 'seq(quant(quant(char("a") 2..2) 0..inf))'],
    ['\\(?3:a\\)\\(b\\)\\4', 'seq(group(capture #3: seq(char("a"))) group(capture #4: seq(char("b"))) backref(4))'],
    ['\\(?:a\\)', 'seq(group(noncapture: seq(char("a"))))'],
    ['\\(?01:a\\)', 'seq(group(capture #1: seq(char("a"))))'],
    ['\\(ab', 'seq(group(capture #1 unterminated: seq(lit("ab"))))'],
    ['\\sw', 'seq(sh(s "w"))'],
    ['\\c|', 'seq(sh(c "|"))'],
    ['\\S-', 'seq(sh(S "-"))'],
    ['\\w\\W', 'seq(sh(w) sh(W))'],
    ['\\`\\\'\\=\\b\\B\\<\\>\\_<\\_>', 'seq(anchor(textStart) anchor(textEnd) anchor(searchStart) anchor(boundary) anchor(nonBoundary) anchor(wordStart) anchor(wordEnd) anchor(symbolStart) anchor(symbolEnd))'],
    ['\\n\\.\\\\\\}\\0', 'seq(lit("n.\\\\}0"))'],
    ['😀\\😀', 'seq(lit("😀😀"))'],
    ['\\(?1:a\\)\\(?1:b\\)', 'seq(group(capture #1: seq(char("a"))) group(capture #1: seq(char("b"))))'],
  ])('%s', (pattern, expected) => {
    expect(emacs(pattern)).toBe(expected);
  });

  it.each([
    ['a\\{2,1\\}', 'seq(char("a")@0-1 error("Invalid content of \\\\{\\\\}")@1-8)@0-8'],
    ['a\\{70000\\}', 'seq(char("a")@0-1 error("Invalid content of \\\\{\\\\}")@1-10)@0-10'],
    ['a\\{2', 'seq(char("a")@0-1 error("Unmatched \\\\{")@1-4)@0-4'],
    ['a\\{2x', 'seq(char("a")@0-1 error("Invalid content of \\\\{\\\\}")@1-5)@0-5'],
    ['a\\{2x\\}b', 'seq(char("a")@0-1 error("Invalid content of \\\\{\\\\}")@1-7 char("b")@7-8)@0-8'],
    ['a\\{2\\', 'seq(char("a")@0-1 error("Trailing backslash")@1-5)@0-5'],
    ['\\(a\\1\\)', 'seq(group(capture #1: seq(char("a")@2-3 error("Invalid back reference")@3-5)@2-5)@0-7)@0-7'],
    ['\\(a\\)\\2', 'seq(group(capture #1: seq(char("a")@2-3)@2-3)@0-5 error("Invalid back reference")@5-7)@0-7'],
    ['\\(?x', 'seq(error("Invalid regular expression")@0-3 char("x")@3-4)@0-4'],
    ['a\\(?', 'seq(char("a")@0-1 error("Unmatched ( or \\\\(")@1-4)@0-4'],
    ['\\(?0:a\\)', 'seq(error("Invalid regular expression")@0-5 char("a")@5-6 error("Unmatched ) or \\\\)")@6-8)@0-8'],
    ['\\(?1:\\(?1:a\\)\\)', 'seq(group(capture #1: seq(error("Invalid regular expression")@5-10 char("a")@10-11)@5-11)@0-13 error("Unmatched ) or \\\\)")@13-15)@0-15'],
    ['a\\)b', 'seq(char("a")@0-1 error("Unmatched ) or \\\\)")@1-3 char("b")@3-4)@0-4'],
    ['\\s', 'seq(error("Premature end of regular expression")@0-2)@0-2'],
    ['\\_', 'seq(error("Premature end of regular expression")@0-2)@0-2'],
    ['\\_x', 'seq(error("Invalid regular expression")@0-3)@0-3'],
    ['a\\', 'seq(char("a")@0-1 error("Trailing backslash")@1-2)@0-2'],
  ])('faults and spans: %s', (pattern, expected) => {
    expect(emacs(pattern, true)).toBe(expected);
  });

  it.each([
    ['[]a]', 'seq(class(char("]")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[^]a]', 'seq(class^(char("]")@2-3 char("a")@3-4)@0-5)@0-5'],
    ['[a-]', 'seq(class(char("a")@1-2 char("-")@2-3)@0-4)@0-4'],
    ['[a-', 'seq(error("Premature end of regular expression")@0-3)@0-3'],
    ['[z-a]', 'seq(class(range(char("z")@1-2-char("a")@3-4)@1-4)@0-5)@0-5'],
    ['[[:foo:]x]', 'seq(class(error("Invalid character class name")@1-8 char("x")@8-9)@0-10)@0-10'],
    ['a[[:]:]]b', 'seq(char("a")@0-1 class(error("Invalid character class name")@2-7)@1-8 char("b")@8-9)@0-9'],
    ['[[:a:b:]x]', 'seq(class(error("Invalid character class name")@1-8 char("x")@8-9)@0-10)@0-10'],
    ['[[:a]', 'seq(class(char("[")@1-2 char(":")@2-3 char("a")@3-4)@0-5)@0-5'],
    ['[[:alpha:]-z]', 'seq(class(posix(alpha)@1-10 char("-")@10-11 char("z")@11-12)@0-13)@0-13'],
    ['[\\]', 'seq(class(char("\\\\")@1-2)@0-3)@0-3'],
    ['[a', 'seq(error("Unmatched [ or [^")@0-2)@0-2'],
    ['[^', 'seq(error("Unmatched [ or [^")@0-2)@0-2'],
    ['[]', 'seq(error("Unmatched [ or [^")@0-2)@0-2'],
    ['[😀-😂]', 'seq(class(range(char("😀")@1-3-char("😂")@4-6)@1-6)@0-7)@0-7'],
  ])('bracket expressions: %s', (pattern, expected) => {
    expect(emacs(pattern, true)).toBe(expected);
  });

  it.each([
    ['a', undefined],
    ['\\(ab', emacsErrorMessages.unmatchedOpen],
    ['\\(a[b', emacsErrorMessages.unmatchedBracket],
    ['a\\{2\\}\\{70000\\}\\)', emacsErrorMessages.braceContent],
    ['[[:foo:]]\\(', emacsErrorMessages.className],
    ['\\(\\(a\\)\\1', emacsErrorMessages.backref],
    ['\\(\\(a\\)\\2', emacsErrorMessages.unmatchedOpen],
  ])('emacsFirstError(%s)', (pattern, expected) => {
    expect(emacsFirstError(parseEmacs(pattern))).toBe(expected);
  });

  it('lists explicitly numbered groups by number, each with its own entry', () => {
    expect(parseEmacs('\\(?5:a\\)\\(b\\)\\(?1:c\\)\\(?1:d\\)').groups).toEqual([
      { number: 1 },
      { number: 1 },
      { number: 5 },
      { number: 6 },
    ]);
  });

  it('turns nesting past the cap into one error, also for stacked repetitions', () => {
    const deep = parseEmacs('\\('.repeat(100_000));
    expect(JSON.stringify(deep.root).split(nestingMessage)).toHaveLength(2);
    expect(deep.groups).toHaveLength(maxNesting);
    expect(emacsFirstError(deep)).toBe(nestingMessage);
    const stacked = parseEmacs('a' + '*\\{1\\}'.repeat(50_000));
    expect(printTree(stacked, { spans: true })).toBe(`seq(error(${JSON.stringify(nestingMessage)})@0-300001)@0-300001`);
  });
});
