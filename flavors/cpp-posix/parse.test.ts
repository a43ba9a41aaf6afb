import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { maxNesting, nestingMessage } from '../nesting';
import { parseStdRegex, type StdRegexGrammar } from './parse';

const read = (grammar: StdRegexGrammar) => (pattern: string, spans = true) =>
  printTree(parseStdRegex(pattern, grammar), { spans });
const basic = read('basic');
const extended = read('extended');
const awk = read('awk');
const grep = read('grep');
const egrep = read('egrep');

describe('std::regex basic', () => {
  it.each([
    ['*a', 'seq(lit("*a"))'],
    ['^*a', 'seq(anchor(start) lit("*a"))'],
    ['a**', 'seq(quant(char("a") 0..inf) char("*"))'],
    ['a***', 'seq(quant(char("a") 0..inf) quant(char("*") 0..inf))'],
    ['a\\{2\\}*', 'seq(quant(char("a") 2..2) char("*"))'],
    ['a+', 'seq(lit("a+"))'],
    ['a|b', 'seq(lit("a|b"))'],
    ['(a)', 'seq(lit("(a)"))'],
    ['{}', 'seq(lit("{}"))'],
    ['\\(^a$\\)', 'seq(group(capture #1: seq(lit("^a$"))))'],
    ['\\(\\)', 'seq(group(capture #1: seq()))'],
    ['\\(a\\1\\)', 'seq(group(capture #1: seq(char("a") backref(1))))'],
    ['^a$', 'seq(anchor(start) char("a") anchor(end))'],
    ['a\\.\\*\\[\\$\\\\\\^', 'seq(lit("a.*[$\\\\^"))'],
    ['a\\{2,\\}', 'seq(quant(char("a") 2..inf))'],
    ['a\\{2,5\\}', 'seq(quant(char("a") 2..5))'],
    ['a\\{99999\\}', 'seq(quant(char("a") 99999..99999))'],
    ['[a]*', 'seq(quant(class(char("a")) 0..inf))'],
    ['.', 'seq(dot)'],
  ])('%s', (pattern, expected) => {
    expect(basic(pattern, false)).toBe(expected);
  });

  it.each([
    ['a*\\{2\\}', 'seq(quant(char("a")@0-1 0..inf)@0-2 error("\\\\{ isn’t an escape this grammar knows")@2-7)@0-7'],
    ['\\1\\(a\\)', 'seq(error("\\\\1 refers to a group that hasn’t begun yet: std::regex needs it opened first")@0-7)@0-7'],
    ['ab\\{x\\}', 'seq(char("a")@0-1 error("An invalid range in \\\\{…\\\\}: it starts with a number")@4-7)@0-7'],
    ['^a\\w', 'seq(char("a")@1-2 error("\\\\w isn’t an escape this grammar knows")@2-4)@0-4'],
    ['a\\{2,1\\}', 'seq(error("An invalid range in \\\\{…\\\\}: the smaller number comes first")@1-8)@0-8'],
    ['a\\{2', 'seq(error("Mismatched \\\\{ and \\\\}")@4-4)@0-4'],
    ['a\\{2,', 'seq(error("Mismatched \\\\{ and \\\\}")@5-5)@0-5'],
    ['a\\{2x\\}', 'seq(error("Mismatched \\\\{ and \\\\}")@4-7)@0-7'],
    ['\\(a$', 'seq(error("Mismatched \\\\( and \\\\)")@3-4)@0-4'],
    ['\\(a', 'seq(error("Mismatched \\\\( and \\\\)")@3-3)@0-3'],
    ['a\\)', 'seq(char("a")@0-1 error("\\\\) isn’t an escape this grammar knows")@1-3)@0-3'],
    ['a\\', 'seq(char("a")@0-1 error("\\\\ isn’t an escape this grammar knows")@1-2)@0-2'],
    ['\\(ab\\|c\\)', 'seq(error("Mismatched \\\\( and \\\\)")@4-9)@0-9'],
  ])('stops at the first fault: %s', (pattern, expected) => {
    expect(basic(pattern)).toBe(expected);
  });
});

describe('std::regex extended', () => {
  it.each([
    ['a|b', 'alt(seq(char("a")) | seq(char("b")))'],
    ['a)b', 'seq(lit("a)b"))'],
    ['^*', 'seq(quant(anchor(start) 0..inf))'],
    ['a}]', 'seq(lit("a}]"))'],
    ['(a|b)c', 'seq(group(capture #1: alt(seq(char("a")) | seq(char("b")))) char("c"))'],
    ['\\(\\)\\|\\{', 'seq(lit("()|{"))'],
    ['a{2,}', 'seq(quant(char("a") 2..inf))'],
    ['a{3,5}', 'seq(quant(char("a") 3..5))'],
    ['a{99999}', 'seq(quant(char("a") 99999..99999))'],
    ['(a)\\1', 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['^a$|b', 'alt(seq(anchor(start) char("a") anchor(end)) | seq(char("b")))'],
  ])('%s', (pattern, expected) => {
    expect(extended(pattern, false)).toBe(expected);
  });

  it.each([
    ['', 'seq(error("An empty alternative or group, which std::regex refuses here")@0-0)@0-0'],
    ['a|', 'seq(char("a")@0-1 error("An empty alternative or group, which std::regex refuses here")@2-2)@0-2'],
    ['|a', 'seq(error("An empty alternative or group, which std::regex refuses here")@0-2)@0-2'],
    ['()', 'seq(error("An empty alternative or group, which std::regex refuses here")@1-2)@0-2'],
    ['a||b', 'seq(char("a")@0-1 error("An empty alternative or group, which std::regex refuses here")@2-4)@0-4'],
    ['*a', 'seq(error("* with nothing before it to repeat (std::regex repeats each part once at most)")@0-2)@0-2'],
    ['a**', 'seq(quant(char("a")@0-1 0..inf)@0-2 error("* with nothing before it to repeat (std::regex repeats each part once at most)")@2-3)@0-3'],
    ['a*?', 'seq(quant(char("a")@0-1 0..inf)@0-2 error("? with nothing before it to repeat (std::regex repeats each part once at most)")@2-3)@0-3'],
    ['a\\w', 'seq(char("a")@0-1 error("\\\\w isn’t an escape this grammar knows")@1-3)@0-3'],
    ['(a\\w)', 'seq(error("Mismatched ( and )")@2-5)@0-5'],
    ['(a**)', 'seq(error("Mismatched ( and )")@3-5)@0-5'],
    ['a\\', 'seq(char("a")@0-1 error("\\\\ isn’t an escape this grammar knows")@1-2)@0-2'],
    ['\\1(a)', 'seq(error("\\\\1 refers to a group that hasn’t begun yet: std::regex needs it opened first")@0-5)@0-5'],
    ['a{2', 'seq(error("Mismatched { and }")@3-3)@0-3'],
    ['a{2,', 'seq(error("An invalid range in {…}")@4-4)@0-4'],
    ['a{x}', 'seq(error("An invalid range in {…}: it starts with a number")@2-4)@0-4'],
    ['a{3,2}', 'seq(error("An invalid range in {…}: the smaller number comes first")@1-6)@0-6'],
    ['a{2x}', 'seq(error("An invalid range in {…}")@3-5)@0-5'],
    ['a{2,x}', 'seq(error("Mismatched { and }")@4-6)@0-6'],
    ['a{2,3', 'seq(error("Mismatched { and }")@5-5)@0-5'],
    ['(a', 'seq(error("Mismatched ( and )")@2-2)@0-2'],
    ['b|a{', 'seq(char("b")@0-1 error("An invalid range in {…}: it starts with a number")@4-4)@0-4'],
  ])('stops at the first fault: %s', (pattern, expected) => {
    expect(extended(pattern)).toBe(expected);
  });
});

describe('std::regex awk', () => {
  it.each([
    ['\\n', 'seq(char("\\n" "the line feed character")@0-2)@0-2'],
    ['\\101', 'seq(char("A" "the character with octal code 101")@0-4)@0-4'],
    ['\\1', 'seq(char("\\u0001" "the character with octal code 1")@0-2)@0-2'],
    ['\\"\\/\\\\', 'seq(lit("\\"/\\\\")@0-6)@0-6'],
    ['\\b\\t', 'seq(char("\\b" "the backspace character")@0-2 char("\\t" "the tab character")@2-4)@0-4'],
    ['\\q', 'seq(error("\\\\q isn’t an escape awk knows")@0-2)@0-2'],
    ['[\\]]', 'seq(error("\\\\] isn’t an escape awk knows")@1-4)@0-4'],
    ['[\\d]', 'seq(error("\\\\d isn’t an escape awk knows")@1-4)@0-4'],
    ['[\\n-\\r]', 'seq(class(range(char("\\n" "the line feed character")@1-3-char("\\r" "the carriage return character")@4-6)@1-6)@0-7)@0-7'],
    ['\\8', 'seq(error("\\\\8 isn’t an escape awk knows")@0-2)@0-2'],
    ['\\(\\|', 'seq(lit("(|")@0-4)@0-4'],
  ])('%s', (pattern, expected) => {
    expect(awk(pattern)).toBe(expected);
  });
});

describe('std::regex grep and egrep: one alternative per line', () => {
  it.each([
    ['a\nb', 'alt(seq(char("a")@0-1)@0-1 | seq(char("b")@2-3)@2-3)@0-3'],
    ['a\\w', 'seq(char("a")@0-1 error("\\\\w isn’t an escape this grammar knows")@1-3)@0-3'],
    ['^a$\nb$', 'alt(seq(anchor(start)@0-1 char("a")@1-2 anchor(end)@2-3)@0-3 | seq(char("b")@4-5 anchor(end)@5-6)@4-6)@0-6'],
    ['a\n', 'seq(char("a")@0-1)@0-2'],
    ['\na', 'alt(seq()@0-0 | seq(char("a")@1-2)@1-2)@0-2'],
  ])('grep %j', (pattern, expected) => {
    expect(grep(pattern)).toBe(expected);
  });

  it.each([
    ['a\nb', 'alt(seq(char("a")@0-1)@0-1 | seq(char("b")@2-3)@2-3)@0-3'],
    ['a\n\nb', 'alt(seq(char("a")@0-1)@0-1 | seq()@2-2 | seq(char("b")@3-4)@3-4)@0-4'],
    ['a**', 'seq(quant(char("a")@0-1 0..inf)@0-2 comment("Not read: egrep ignores the rest of a line it can’t read further")@2-3)@0-3'],
    ['a\\w', 'seq(char("a")@0-1 comment("Not read: egrep ignores the rest of a line it can’t read further")@1-3)@0-3'],
    ['a**\nb', 'alt(seq(quant(char("a")@0-1 0..inf)@0-2 comment("Not read: egrep ignores the rest of a line it can’t read further")@2-3)@0-3 | seq(char("b")@4-5)@4-5)@0-5'],
    ['', 'seq()@0-0'],
    ['(a\nb)', 'seq(error("Mismatched ( and )")@2-5)@0-5'],
    ['a|\nb', 'seq(char("a")@0-1 error("An empty alternative or group, which std::regex refuses here")@2-4)@0-4'],
  ])('egrep %j', (pattern, expected) => {
    expect(egrep(pattern)).toBe(expected);
  });
});

describe('std::regex bracket expressions', () => {
  it.each([
    ['[]a]', 'seq(class(char("]")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[^]a]', 'seq(class^(char("]")@2-3 char("a")@3-4)@0-5)@0-5'],
    ['[a-]', 'seq(class(char("a")@1-2 char("-")@2-3)@0-4)@0-4'],
    ['[-a]', 'seq(class(char("-")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[z-a]', 'seq(class(range(char("z")@1-2-char("a")@3-4)@1-4)@0-5)@0-5'],
    ['[[:w:]]', 'seq(class(posix(w)@1-6)@0-7)@0-7'],
    ['[[:word:]]', 'seq(error("Unknown character class [:word:]")@1-10)@0-10'],
    // Pattern text reaches a message as it is written: plain text, never markup or entities.
    ['[[:<b>&amp;:]]', 'seq(error("Unknown character class [:<b>&amp;:]")@1-14)@0-14'],
    ['[[.ch.]]', 'seq(error("std::regex knows no collating element [.ch.]")@1-8)@0-8'],
    ['[[.a.]]', 'seq(class(char("a" "the collating element a")@1-6)@0-7)@0-7'],
    ['[[=e=]]', 'seq(class(char("e" "the equivalence class of e")@1-6)@0-7)@0-7'],
    ['[[=ab=]]', 'seq(error("std::regex knows no collating element [=ab=]")@1-8)@0-8'],
    ['[[.a.]-c]', 'seq(class(range(char("a" "the collating element a")@1-6-char("c")@7-8)@1-8)@0-9)@0-9'],
    ['[a-[.c.]]', 'seq(class(range(char("a")@1-2-char("c")@3-8)@1-8)@0-9)@0-9'],
    ['[\\d]', 'seq(class(char("\\\\")@1-2 char("d")@2-3)@0-4)@0-4'],
    ['[a', 'seq(error("Mismatched [ and ]")@0-2)@0-2'],
    ['[', 'seq(error("Mismatched [ and ]")@0-1)@0-1'],
    ['[^', 'seq(error("Mismatched [ and ]")@0-2)@0-2'],
    ['[[:alpha:]', 'seq(error("Mismatched [ and ]")@0-10)@0-10'],
    ['[😀-😂]', 'seq(class(range(char("😀")@1-3-char("😂")@4-6)@1-6)@0-7)@0-7'],
  ])('%s', (pattern, expected) => {
    expect(extended(pattern)).toBe(expected);
  });
});

describe('std::regex groups and nesting', () => {
  it('lists every group begun before a fault', () => {
    expect(parseStdRegex('(a(b))(c)', 'extended').groups).toEqual([{ number: 1 }, { number: 2 }, { number: 3 }]);
    expect(parseStdRegex('(a)(b*', 'extended').groups).toEqual([{ number: 1 }, { number: 2 }]);
  });

  it.each(['basic', 'extended', 'egrep'] as const)('stops with one error past the nesting cap (%s)', (grammar) => {
    const open = grammar === 'basic' ? '\\(' : '(';
    const result = parseStdRegex(open.repeat(200_000), grammar);
    expect(printTree(result, { spans: true })).toBe(
      `seq(error(${JSON.stringify(nestingMessage)})@${maxNesting * open.length}-${200_000 * open.length})@0-${200_000 * open.length}`,
    );
  });
});
