import { describe, expect, it } from 'vitest';
import { parsePattern } from '../parse';
import { printTree } from '../tree-print';
import { dotnetGroupProblem, goGroupProblem, javaGroupProblem, pythonGroupProblem, swiftGroupProblem } from './checkers';

describe('group-syntax checkers', () => {
  it.each([
    ['(?<=a)', false, false, 'Go doesn’t support lookarounds'],
    ['(?<=a)', false, true, 'RE2 doesn’t support lookarounds'],
    ['(?<=a)', true, false, 'Rust doesn’t support lookarounds (look-ahead and look-behind): it never backtracks'],
    ['(?>a)', false, false, 'Go doesn’t support atomic groups'],
    ['(?#c)', true, false, 'Rust doesn’t support (?#…) comments; with the x flag, # starts one'],
    ['(?1)', false, false, 'Go doesn’t support recursion'],
    ["(?'a'x)", false, false, 'Go names groups as (?P<name>…) or (?<name>…)'],
    ['(*FAIL)', false, false, 'Go doesn’t support (*…) verbs'],
    ['(?x)', false, false, 'Go only knows the modes i, m, s and U'],
    ['(?)', false, false, undefined],
    ['(?)', false, true, undefined],
    ['(?)', true, false, 'Rust has no empty mode switch (?)'],
    ['(?-)', false, false, 'A - in a mode switch must be followed by the modes it turns off, as in (?-i)'],
    ['(?i-:a)', true, false, 'A - in a mode switch must be followed by the modes it turns off, as in (?-i)'],
    ['(?-i-s)', false, true, 'RE2 takes one - in a mode switch'],
    ['(?--)', true, false, 'Rust takes one - in a mode switch'],
    ['(?-1)', false, false, 'Go doesn’t support recursion'],
    ['(?z)', true, false, 'Rust only knows the modes i, m, s, U, u, x and R'],
    ['(?i-s:a)', false, false, undefined],
    ['(?P<n>a)', false, false, undefined],
    ['(?<n>a)', false, false, undefined],
    ['(?x)', true, false, undefined],
    ['(a)', false, false, undefined],
  ])('Go family: %s (rust %s, re2 %s)', (text, rust, re2, message) => {
    expect(goGroupProblem(text, rust, re2)).toBe(message);
  });

  it.each([
    ['(?i)', true, undefined],
    ['(?i)', false, 'Global flags like (?i) must be at the start of the pattern; use (?i:…) for part of it'],
    ['(?i:a)', false, undefined],
    ['(?-i:a)', false, undefined],
    ['(?-:a)', false, 'A - in a mode switch must be followed by the modes it turns off, as in (?-i:…)'],
    ['(?i-:a)', false, 'A - in a mode switch must be followed by the modes it turns off, as in (?-i:…)'],
    ['(?-)', true, 'A - in a mode switch must be followed by the modes it turns off, as in (?-i:…)'],
    ['(?-i)', true, 'Python turns flags off only for a part of the pattern, as in (?-i:…)'],
    ['(?-1)', false, 'Python doesn’t support recursion'],
    ['(?(1)a)', false, undefined],
    ['(?(?=a)b)', false, 'Python’s conditionals test a group number or name only'],
    ['(?R)', false, 'Python doesn’t support recursion'],
    ['(?<n>a)', false, 'Python names groups as (?P<name>…)'],
    ['(?|a)', false, 'Python doesn’t support branch reset groups'],
    ['(?~a)', false, 'Unknown extension: Python doesn’t know this (? group'],
  ])('Python: %s (at start %s)', (text, atStart, message) => {
    expect(pythonGroupProblem(text, atStart)).toBe(message);
  });

  it.each([
    ['(?P<a>x)', '.NET names groups as (?<name>…) or (?\'name\'…), and refers to them as \\k<name>'],
    ['(?<a>x)', undefined],
    ['(?2)', '.NET doesn’t support recursion'],
    ['(?*a)', '.NET doesn’t support non-atomic lookarounds'],
  ])('.NET: %s', (text, message) => {
    expect(dotnetGroupProblem(text)).toBe(message);
  });

  it.each([
    ['(?#c)', false, 'Java has no (?#…) comments; with the x flag, # starts one to the end of the line'],
    ['(?#c)', true, undefined],
    ['(?<a_b>x)', false, '“a_b” isn’t a name Java takes: letters and digits, starting with a letter'],
    ['(?<ab1>x)', false, undefined],
    ['(?(1)a)', false, 'Java doesn’t support conditionals'],
  ])('Java: %s (ICU %s)', (text, icu, message) => {
    expect(javaGroupProblem(text, icu)).toBe(message);
  });

  it.each([
    ['(?<=a)', 'Lookbehind is not currently supported'],
    ['(*plb:a)', 'Lookbehind is not currently supported'],
    ['(?*a)', 'Non-atomic lookahead is not currently supported'],
    ['(*sr:a)', 'Script run is not currently supported'],
    ['(?<a-b>x)', 'Balanced capture is not currently supported'],
    ['(*ACCEPT)', 'Backtracking directive is not currently supported'],
    ['(?J)', 'Duplicate group naming is not currently supported'],
    ['(?w)', 'Unicode word boundary mode is not currently supported'],
    ['(?y{g})', 'Text segment mode is not currently supported'],
    ['(?i)', undefined],
    ['(?<a>x)', undefined],
    ['(*pla:a)', undefined],
    ['(*', undefined],
  ])('Swift: %s', (text, message) => {
    expect(swiftGroupProblem(text)).toBe(message);
  });
});

describe('a refused group in the parser', () => {
  it.each([
    ['go', '(?<=a)b', 'seq(error("Go doesn’t support lookarounds")@0-6 char("b")@6-7)@0-7'],
    ['re2', '(?<=a)b', 'seq(error("RE2 doesn’t support lookarounds")@0-6 char("b")@6-7)@0-7'],
    ['swift', '(?<=a(b))c', 'seq(error("Lookbehind is not currently supported")@0-9 char("c")@9-10)@0-10'],
    ['python', '(?<n>a)', 'seq(error("Python names groups as (?P<name>…)")@0-7)@0-7'],
  ])('%s %s becomes one error read to its end', (flavor, pattern, expected) => {
    expect(printTree(parsePattern(pattern, '', flavor), { spans: true })).toBe(expected);
  });

  it('keeps the numbers of groups inside a refused group', () => {
    expect(parsePattern('(?<=(a))(b)', '', 'go').groups).toEqual([{ number: 1 }, { number: 2 }]);
  });
});
