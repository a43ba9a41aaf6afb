import { describe, expect, it } from 'vitest';
import type { RunSuccess } from '../engines/contract';
import { replacedTooLongMessage } from '../engines/contract';
import { EmacsChars, decodeDeltaRanges } from './emacs-chars';
import { emacsGaveUpMessage } from './emacs-machine';
import { EmacsStarRegex, codePointToUtf16, emacsHasUpperCase, parseEmacsTemplate } from './emacs-star';
import { builtEmacsTables } from './emacs-tables.testing';

const engine = new EmacsStarRegex(builtEmacsTables());
const chars = engine.chars;

function run(source: string, flags: string, text: string, replacement?: string, tests?: string[]) {
  return engine.run({ flavor: 'emacs', source, flags, text, replacement, tests }, 20_000);
}

function ok(source: string, flags: string, text: string, replacement?: string, tests?: string[]): RunSuccess {
  const result = run(source, flags, text, replacement, tests);
  if (!result.ok) throw new Error(`unexpected failure: ${result.error}`);
  return result;
}

/** Matches as "start-end" with groups as "(n:start-end)". */
function spans(result: RunSuccess): string[] {
  return result.matches.map((m) => `${m.start}-${m.end}${m.groups.map((g) => `(${g.index}:${g.start}-${g.end})`).join('')}`);
}

const cp = (s: string) => s.codePointAt(0)!;

describe('EmacsChars', () => {
  it('decodes DeltaRanges', () => {
    expect([...decodeDeltaRanges([0, 8, 0, 1, 0, 0])]).toEqual([0, 8, 9, 10, 11, 11]);
  });

  it.each([
    ['syntax of "$"', () => chars.syntax(cp('$')), 'w'],
    ['syntax of "&"', () => chars.syntax(cp('&')), '_'],
    ['syntax of tab', () => chars.syntax(9), ' '],
    ['syntax of "_"', () => chars.syntax(cp('_')), '_'],
    ['syntax of "("', () => chars.syntax(cp('(')), '('],
    ['syntax of U+10FFFF', () => chars.syntax(0x10ffff), 'w'],
    ['variants of "K"', () => chars.variants(cp('K')), [cp('k'), cp('K')]],
    ['variants of "σ"', () => chars.variants(cp('σ')).length, 3],
    ['variants of "#"', () => chars.variants(cp('#')), [cp('#')]],
    ['upcase "ß"', () => chars.upcase('ß'), 'SS'],
    ['title "ß"', () => chars.title('ß'), 'Ss'],
    ['title "ǆ"', () => chars.title('ǆ'), 'ǅ'],
    ['script of "a"', () => chars.script(cp('a')), 'latin'],
    ['script of "一"', () => chars.script(0x4e00), 'han'],
    ['han then kana', () => chars.scriptBoundary(0x4e00, 0x3042), false],
    ['hiragana then katakana', () => chars.scriptBoundary(0x3042, 0x30a2), true],
    ['"A" then a combining Cyrillic mark', () => chars.scriptBoundary(cp('A'), 0x0483), false],
    ['"a" then "b"', () => chars.scriptBoundary(cp('a'), cp('b')), false],
    ['"a" then "α"', () => chars.scriptBoundary(cp('a'), cp('α')), true],
  ])('%s', (_name, ask, expected) => {
    expect(ask()).toEqual(expected);
  });

  it('treats a code point outside every syntax range as a word character', () => {
    const bare = new EmacsChars({ ...builtEmacsTables(), syntax: { ranges: [], values: [] } });
    expect(bare.word(cp('-'))).toBe(true);
  });
});

describe('Emacs* matching', () => {
  it.each([
    // pattern, flags, text, matches
    ['\\W*\\_<_a', '', '- _a', []],
    ['\\(\\W\\)*\\_<_a', '', '- _a', ['0-4(1:1-2)']],
    ['\\b\\`*', '', 'x', []],
    ['\\b\\`*?', '', 'x', ['0-0']],
    ['\\`^a', '', '^a', ['0-2']],
    ['\\`^', '', 'a', []],
    ['\\(a\\)?b\\1', '', 'b', []],
    ['\\B', 'g', 'ab', ['1-1']],
    ['\\b', 'g', 'ab c', ['0-0', '2-2', '3-3']],
    ['\\<α', '', 'aα', ['1-2']],
    ['字\\>', '', '漢字か', []],
    ['\\(a*\\)*', '', 'b', ['0-0(1:0-0)']],
    ['\\(?:\\(a\\)\\|b\\)+', '', 'ab', ['0-2(1:0-1)']],
    ['k', 'g', 'Kk', ['1-2']],
    ['k', 'gi', 'Kk', ['0-1', '1-2']],
    ['\\(k\\)\\1', 'i', 'Kk', ['0-2(1:0-1)']],
    ['K', 'gi', 'Kk', ['0-1']],
    ['\\W', 'i', 'a-', ['1-2']],
    ['[[:upper:]]', 'gi', 'aB', ['1-2']],
    ['x*', 'g', 'ab', ['0-0', '1-1']],
    ['b*', 'g', 'abb', ['0-0', '1-3']],
    ['a', 'g', 'aaa', ['0-1', '1-2', '2-3']],
    ['a', 'g', '😀a', ['2-3']],
    ['', 'g', '', []],
    ['\\(?2:a\\)\\(b\\)', '', 'ab', ['0-2(2:0-1)(3:1-2)']],
    ['\\sw+', 'g', 'ab-c', ['0-2', '3-4']],
    ['\\s_', '', 'ab-c', ['2-3']],
    ['\\cg', '', 'aσ', ['1-2']],
    ['^b', 'g', 'a\nb', ['2-3']],
    ['a$', 'g', 'a\na', ['0-1', '2-3']],
    ['\\_<x\\_>', 'g', 'x-y x', ['4-5']],
    ['a\\{2,3\\}', 'g', 'aaaaaaa', ['0-3', '3-6']],
    ['a+?', 'g', 'aa', ['0-1', '1-2']],
    ['a*ab', '', 'aaab', ['0-4']],
    ['.\\{1,2\\}b', 'g', 'xxxb xb', ['1-4', '4-7']],
    ['[^x]+x', '', 'abxcx', ['0-3']],
    ['K*k', 'gi', 'kKk', ['0-1', '1-3']],
    ['k*K', 'gi', 'kkK', ['0-3']],
  ])('%s /%s on %j', (source, flags, text, expected) => {
    expect(spans(ok(source, flags, text))).toEqual(expected);
  });

  // 50,000,000 steps: about a second alone, far longer on a busy machine.
  it('gives up on exponential backtracking with its own message', { timeout: 180_000 }, () => {
    expect(run('\\(a*\\)*b', '', 'a'.repeat(40))).toEqual({ ok: false, error: emacsGaveUpMessage });
  });

  it('refuses a faulty pattern in Emacs’s words, quoted', () => {
    expect(run('[a', '', 'a')).toEqual({ ok: false, error: 'Invalid regexp: "Unmatched [ or [^"' });
    expect(run('\\(a', '', 'a')).toEqual({ ok: false, error: 'Invalid regexp: "Unmatched ( or \\\\("' });
  });

  it('finds nothing in an empty text or an empty test string', () => {
    const result = ok('', 'g', '', 'x', ['']);
    expect(result.matches).toEqual([]);
    expect(result.replaced).toEqual({ text: '', spans: [], count: 0 });
    expect(result.tests).toEqual([null]);
  });
});

describe('Emacs* replacing', () => {
  it.each([
    // pattern, flags, text, replacement, replaced text
    ['x*', 'g', 'ab', '-', '-a-b'],
    ['abc', 'gi', 'ABC abc Abc', 'xyz', 'XYZ xyz Xyz'],
    ['a', 'i', 'A', 'xy', 'XY'],
    ['a', 'gi', 'a A', 'ß', 'ß SS'],
    ['ab', 'gi', 'Ab', 'ǆx', 'ǅx'],
    ['\\(a\\)\\|b', 'g', 'ab', '[\\1]', '[a][]'],
    ['\\(a\\)\\|\\(b\\)', 'g', 'ab', '[\\2]', '[][b]'],
    ['a', 'g', 'aaa', '\\&\\&', 'aaaaaa'],
    ['a', '', 'aaa', 'b', 'baa'],
    ['a', 'g', 'x\\y', '\\\\', 'x\\y'],
    ['\\ba', 'g', 'aaa', 'b', 'baa'],
    ['a\\b', 'g', 'aa aa', '', 'a a'],
    ['^a', 'g', 'aab', '', 'ab'],
    ['\\`a', 'g', 'aab', '', 'ab'],
    ['a', 'g', '😀a😀a', 'é', '😀é😀é'],
  ])('%s /%s on %j with %j', (source, flags, text, replacement, expected) => {
    expect(ok(source, flags, text, replacement).replaced?.text).toBe(expected);
  });

  it('marks each replacement in the new text, in UTF-16 units', () => {
    expect(ok('a', 'g', '😀a😀a', 'é').replaced).toEqual({
      text: '😀é😀é',
      spans: [{ start: 2, end: 3 }, { start: 5, end: 6 }],
      count: 2,
    });
  });

  it.each([
    ['\\?', '\\? asks you to edit the replacement for each match, which Emacs* can’t do'],
    ['x\\', 'Invalid use of ‘\\’ in replacement text'],
    ['\\0', 'Invalid use of ‘\\’ in replacement text'],
    ['\\3', 'Invalid use of ‘\\’ in replacement text'],
  ])('refuses the replacement %j only when something matches', (replacement, error) => {
    expect(run('\\(a\\)', 'g', 'a', replacement)).toEqual({ ok: false, error });
    expect(run('\\(a\\)', 'g', 'b', replacement).ok).toBe(true);
  });

  it('refuses a replaced text over the cap', { timeout: 120_000 }, () => {
    expect(run('', 'g', 'a'.repeat(10), 'x'.repeat(7_000_000))).toEqual({ ok: false, error: replacedTooLongMessage });
  });
});

describe('Emacs* helpers', () => {
  it.each([
    ['abc', false],
    ['aBc', true],
    ['\\W', false],
    ['\\\\W', true],
    ['[[:upper:]]', true],
    ['[[:lower:]]', true],
    ['É', true],
  ])('emacsHasUpperCase(%j) is %s', (pattern, expected) => {
    expect(emacsHasUpperCase(pattern)).toBe(expected);
  });

  it('parses templates', () => {
    expect(parseEmacsTemplate('a\\&b\\2\\\\')).toEqual([
      { kind: 'text', value: 'a' },
      { kind: 'group', group: 0 },
      { kind: 'text', value: 'b' },
      { kind: 'group', group: 2 },
      { kind: 'text', value: '\\' },
    ]);
  });

  it('maps code points to UTF-16 offsets, a lone surrogate counting as one', () => {
    expect([...codePointToUtf16('a😀\ud800b')]).toEqual([0, 1, 3, 4, 5]);
  });
});
