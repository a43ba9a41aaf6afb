import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { firstDifference, witnessStrings } from './witness';

const strings = (pattern: string, text = '', flavor = 'pcre2') => witnessStrings(parsePattern(pattern, '', flavor).root, text);

describe('example strings', () => {
  it('varies what the pattern matches', () => {
    const out = strings('cat');
    for (const s of ['cat', 'CAT', 'catcat', '\ncat', 'cat\n', 'éat', 'ßat', 'Cat', 'cate\u0301']) expect(out).toContain(s);
    expect(strings('kit')).toEqual(expect.arrayContaining(['\u212ait', 'Kit']));
  });
  it('gives a lookahead alone the empty path’s strings, the text’s lines and the empty string', () => {
    expect(strings('(?=x)', 'one\n\ntwo')).toEqual(['', '\n', '\r\n', '  ', 'e\u0301', 'one', 'two']);
  });
  it.each([
    ['(a)\\1', 'aa'],
    ['x{2}[^a]\\d', 'xx@7'],
    ['[[:digit:]b]|q', '7'],
    ['[a-c]', 'é'],
  ])('%s yields %s', (pattern, expected) => expect(strings(pattern)).toContain(expected));
  it('tries each alternative of the root on its own', () => {
    expect(strings('ab|cd')).toEqual(expect.arrayContaining(['ab', 'cd', 'CD']));
  });
  it.each([
    ['nested repetition', '(?:'.repeat(20) + 'a{3}' + '){3}'.repeat(20)],
    ['a long pattern', 'abcdefghij'.repeat(40)],
    ['many alternatives', Array.from({ length: 500 }, (_, i) => `w${i}`).join('|')],
  ])('stays within 400 strings of at most 200 units for %s', (_, pattern) => {
    const out = strings(pattern, 'x\n'.repeat(100));
    expect(out.length).toBeLessThanOrEqual(400);
    expect(out.every((s) => s.length <= 200)).toBe(true);
  });
});

describe('first difference', () => {
  it('takes the shortest of the differing strings, the first among equals', () => {
    const example = firstDifference(['ab', 'xy', 'a', 'b'], [{ start: 0, end: 2 }, null, { start: 0, end: 1 }, null], [null, null, null, { start: 0, end: 1 }]);
    expect(example).toEqual({ text: 'a', here: 'a', there: null });
  });
  it('sees a moved match as a difference and no difference as null', () => {
    expect(firstDifference(['abc'], [{ start: 0, end: 1 }], [{ start: 1, end: 2 }])).toEqual({ text: 'abc', here: 'a', there: 'b' });
    expect(firstDifference(['abc', ''], [{ start: 0, end: 1 }, null], [{ start: 0, end: 1 }, null])).toBeNull();
  });
});
