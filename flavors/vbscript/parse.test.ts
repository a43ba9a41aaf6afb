import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { maxNesting, nestingMessage } from '../nesting';
import { parseVBScript, vbscriptErrors, vbscriptFirstError } from './parse';

const vbs = (pattern: string, spans = false) => printTree(parseVBScript(pattern), { spans });
const twelveGroups = '(' + '('.repeat(10) + ')'.repeat(11);

describe('VBScript patterns', () => {
  it.each([
    ['a|b', 'alt(seq(char("a")) | seq(char("b")))'],
    ['a*?', 'seq(quant(char("a") 0..inf?))'],
    ['a+?b??', 'seq(quant(char("a") 1..inf?) quant(char("b") 0..1?))'],
    ['a{1}*', 'seq(quant(quant(char("a") 1..1) 0..inf))'],
    ['a{1}?', 'seq(quant(char("a") 1..1))'],
    ['a{1}??', 'seq(quant(quant(char("a") 1..1) 0..1?))'],
    ['a{1,1}?', 'seq(quant(char("a") 1..1))'],
    ['a{2}?', 'seq(quant(char("a") 2..2?))'],
    ['a{2,}', 'seq(quant(char("a") 2..inf))'],
    ['a{,2}', 'seq(lit("a{,2}"))'],
    ['a{x}', 'seq(lit("a{x}"))'],
    ['a}', 'seq(lit("a}"))'],
    ['(?:a)(?=b)(?!c)', 'seq(group(noncapture: seq(char("a"))) group(lookahead: seq(char("b"))) group(negLookahead: seq(char("c"))))'],
    ['(a)\\1', 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['\\1(a)', 'seq(char("\\u0001") group(capture #1: seq(char("a"))))'],
    ['(a)\\12', 'seq(group(capture #1: seq(char("a"))) backref(1) char("2"))'],
    ['(a)\\123', 'seq(group(capture #1: seq(char("a"))) char("S"))'],
    ['\\8', 'seq(char("8"))'],
    ['\\0', 'seq(char("\\u0000"))'],
    ['\\c', 'seq(class())'],
    ['\\cJ', 'seq(char("\\n"))'],
    ['\\c1', 'seq(char("1" "“1”: VBScript reads \\\\c before anything but a letter as the character after it, which is then read again") char("1"))'],
    ['\\x4', 'seq(lit("x4"))'],
    ['\\x41', 'seq(char("A"))'],
    ['\\u00e9', 'seq(char("é"))'],
    ['\\q', 'seq(char("q"))'],
    ['\\p{L}', 'seq(lit("p{L}"))'],
    ['\\d\\W\\b\\B', 'seq(sh(d) sh(W) anchor(boundary) anchor(nonBoundary))'],
    ['\\f\\n\\r\\t\\v', 'seq(lit("\\f\\n\\r\\t\\u000b"))'],
    ['^a$', 'seq(anchor(start) char("a") anchor(end))'],
    ['😀a', 'seq(lit("😀a"))'],
    ['(ab', 'seq(group(capture #1 unterminated: seq(lit("ab"))))'],
  ])('%s', (pattern, expected) => {
    expect(vbs(pattern)).toBe(expected);
  });

  it.each([
    ['*a', 'seq(error("Unexpected quantifier: there’s nothing before it to repeat")@0-1 char("a")@1-2)@0-2'],
    ['^*', 'seq(anchor(start)@0-1 error("Unexpected quantifier: an anchor can’t be repeated")@1-2)@0-2'],
    ['\\b+', 'seq(anchor(boundary)@0-2 error("Unexpected quantifier: an anchor can’t be repeated")@2-3)@0-3'],
    ['a**', 'seq(quant(char("a")@0-1 0..inf)@0-2 error("Unexpected quantifier: what’s before is repeated already")@2-3)@0-3'],
    ['a*??', 'seq(quant(char("a")@0-1 0..inf?)@0-3 error("Unexpected quantifier: what’s before is repeated already")@3-4)@0-4'],
    ['a{3,2}', 'seq(char("a")@0-1 error("Syntax error in regular expression: the repetition’s range is backwards: the smaller number comes first")@1-6)@0-6'],
    ['{2}', 'seq(error("Unexpected quantifier: there’s nothing before it to repeat")@0-3)@0-3'],
    ['a|*', 'alt(seq(char("a")@0-1)@0-1 | seq(error("Unexpected quantifier: there’s nothing before it to repeat")@2-3)@2-3)@0-3'],
    ['(?<=a)b', 'seq(error("Syntax error in regular expression: VBScript has no lookbehind: after (? only :, = and ! (for (?:…), (?=…) and (?!…))")@0-3 lit("=a")@3-5 error("Syntax error in regular expression: this ) closes no group")@5-6 char("b")@6-7)@0-7'],
    ['(?<n>a)', 'seq(error("Syntax error in regular expression: VBScript has no named groups: after (? only :, = and ! (for (?:…), (?=…) and (?!…))")@0-3 lit("n>a")@3-6 error("Syntax error in regular expression: this ) closes no group")@6-7)@0-7'],
    ['(?i)a', 'seq(error("Syntax error in regular expression: VBScript has no (?i: after (? only :, = and ! (for (?:…), (?=…) and (?!…))")@0-3 error("Syntax error in regular expression: this ) closes no group")@3-4 char("a")@4-5)@0-5'],
    ['(?#c)', 'seq(error("Syntax error in regular expression: VBScript has no (?#: after (? only :, = and ! (for (?:…), (?=…) and (?!…))")@0-3 char("c")@3-4 error("Syntax error in regular expression: this ) closes no group")@4-5)@0-5'],
    ['a(?', 'seq(char("a")@0-1 error("Syntax error in regular expression: VBScript has no a group like this: after (? only :, = and ! (for (?:…), (?=…) and (?!…))")@1-3)@0-3'],
    ['a)b', 'seq(char("a")@0-1 error("Syntax error in regular expression: this ) closes no group")@1-2 char("b")@2-3)@0-3'],
    ['\\', 'seq(error("Syntax error in regular expression: the pattern ends with a backslash")@0-1)@0-1'],
    ['a)*', 'seq(char("a")@0-1 error("Syntax error in regular expression: this ) closes no group")@1-2 error("Unexpected quantifier: there’s nothing before it to repeat")@2-3)@0-3'],
  ])('faults and spans: %s', (pattern, expected) => {
    expect(vbs(pattern, true)).toBe(expected);
  });

  it.each([
    ['[]a]', 'seq(class(char("]")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[]', 'seq(error("Expected \']\' in regular expression: the set has no closing ] (a ] right after [ or [^ is a character in VBScript, so [] and [^] are never complete)")@0-2)@0-2'],
    ['[^]', 'seq(error("Expected \']\' in regular expression: the set has no closing ] (a ] right after [ or [^ is a character in VBScript, so [] and [^] are never complete)")@0-3)@0-3'],
    ['[\\b]', 'seq(class(char("\\b")@1-3)@0-4)@0-4'],
    ['[\\d-z]', 'seq(class(sh(d)@1-3 char("-")@3-4 char("z")@4-5)@0-6)@0-6'],
    ['[a-\\d]x', 'seq(error("Invalid range in character set: a range can’t end in a set like \\\\d: write the - first or last for the character itself")@1-5 lit("]x")@5-7)@0-7'],
    ['[z-a]', 'seq(error("Invalid range in character set: the range is backwards: the smaller character comes first")@1-4 char("]")@4-5)@0-5'],
    ['[a-z]', 'seq(class(range(char("a")@1-2-char("z")@3-4)@1-4)@0-5)@0-5'],
    ['[\\1-\\7]', 'seq(class(range(char("\\u0001")@1-3-char("\\u0007")@4-6)@1-6)@0-7)@0-7'],
    ['[\\8\\B\\]\\-]', 'seq(class(char("8")@1-3 char("B")@3-5 char("]")@5-7 char("-")@7-9)@0-10)@0-10'],
    ['[a-\\c', 'seq(error("Expected \']\' in regular expression: the set has no closing ] (a ] right after [ or [^ is a character in VBScript, so [] and [^] are never complete)")@0-5)@0-5'],
    ['[\\c', 'seq(error("Expected \']\' in regular expression: the set has no closing ] (a ] right after [ or [^ is a character in VBScript, so [] and [^] are never complete)")@0-3)@0-3'],
    ['[a\\', 'seq(error("Syntax error in regular expression: the pattern ends with a backslash")@0-3)@0-3'],
    ['[^a-]', 'seq(class^(char("a")@2-3 char("-")@3-4)@0-5)@0-5'],
  ])('bracket expressions: %s', (pattern, expected) => {
    expect(vbs(pattern, true)).toBe(expected);
  });

  it.each([
    [twelveGroups + '\\11', 'backref(11)'],
    [twelveGroups + '\\118', 'backref(11) char("8")'],
    [twelveGroups + '\\112', 'char("J")'],
    ['([a(])\\2', 'char("\\u0002")'],
    ['(\\()\\2', 'char("\\u0002")'],
  ])('back references count the capturing ( before them in the text: %s', (pattern, tail) => {
    expect(vbs(pattern).endsWith(`${tail})`)).toBe(true);
  });

  it.each([
    ['a', undefined],
    ['(ab', vbscriptErrors.paren],
    ['(a', vbscriptErrors.paren],
    ['*a(', vbscriptErrors.quantifier],
    ['[a', vbscriptErrors.bracket],
    ['(?<=a)', vbscriptErrors.syntax],
    ['[z-a](', vbscriptErrors.range],
    ['((a)[b', vbscriptErrors.bracket],
    ['a{3,2}*b', vbscriptErrors.syntax],
  ])('vbscriptFirstError(%s)', (pattern, expected) => {
    expect(vbscriptFirstError(parseVBScript(pattern))).toEqual(expected);
  });

  it('numbers capturing groups only', () => {
    expect(parseVBScript('(a(?:b)(c))(?=d)').groups).toEqual([{ number: 1 }, { number: 2 }]);
  });

  it('turns nesting past the cap into one error, also for stacked {1}', () => {
    const deep = parseVBScript('('.repeat(200_000));
    expect(JSON.stringify(deep.root).split(nestingMessage)).toHaveLength(2);
    expect(deep.groups).toHaveLength(maxNesting);
    expect(vbscriptFirstError(deep)).toEqual(vbscriptErrors.syntax);
    const stacked = parseVBScript('a' + '{1}'.repeat(100_000) + 'b');
    expect(printTree(stacked, { spans: true })).toBe(
      `seq(error(${JSON.stringify(nestingMessage)})@0-300001 char("b")@300001-300002)@0-300002`,
    );
  });
});
