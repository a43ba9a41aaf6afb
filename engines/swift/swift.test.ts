import { beforeAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/module-file';
import { SwiftRegex, swiftGaveUpMessage } from './swift';

let engine: SwiftRegex;
beforeAll(async () => {
  engine = await SwiftRegex.load(builtModule('swift'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'swift', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

/** Every match as the text it covers. */
const texts = (source: string, flags: string, text: string): string[] =>
  ok(run(source, flags, text)).matches.map((m) => text.slice(m.start, m.end));

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end, ...m.groups.flatMap((g) => [g.index, g.start, g.end])]);

const cafe = 'Cafe\u0301';
const family = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}';
const flags2 = '\u{1F1FA}\u{1F1F8}\u{1F1EB}\u{1F1F7}';

describe('whole Characters by default, Unicode scalars with u', () => {
  it.each([
    // The documentation's café: a combining accent belongs to its e.
    ['a dot takes e with its accent', 'Caf.', 'g', cafe, [cafe]],
    ['with u a dot takes the e alone', 'Caf.', 'gu', cafe, ['Cafe']],
    ['the precomposed é matches the decomposed one (canonical equivalence)', 'Caf\u00e9', 'g', cafe, [cafe]],
    ['the decomposed é matches the precomposed one', 'Cafe\u0301', 'g', 'Caf\u00e9', ['Caf\u00e9']],
    ['with u there is no canonical equivalence', 'Caf\u00e9', 'gu', cafe, []],
    ['a plain e is not the Character é', 'Cafe', 'g', cafe, []],
    ['with u a plain e is the first scalar of é', 'Cafe', 'gu', cafe, ['Cafe']],
    ['a combining accent alone is no Character of the text', '\\u{301}', 'g', cafe, []],
    ['with u the accent is a scalar of its own', '\\u{301}', 'gu', cafe, ['\u0301']],
    ['CR LF is one Character', '.', 'gs', 'a\r\nb', ['a', '\r\n', 'b']],
    ['with u CR and LF are two scalars', '.', 'gsu', 'a\r\nb', ['a', '\r', '\n', 'b']],
    ['\\n does not match the LF inside CR LF', '\\n', 'g', 'a\r\nb', []],
    ['a dot without s takes no CR LF', '.', 'g', 'a\r\nb', ['a', 'b']],
    ['an emoji ZWJ sequence is one Character', '.', 'g', `${family}!`, [family, '!']],
    ['a flag is two regional indicators', '.', 'g', flags2, ['\u{1F1FA}\u{1F1F8}', '\u{1F1EB}\u{1F1F7}']],
    ['with u every scalar of the family is matched alone', '.', 'gu', family, [...family].filter((c) => c !== '')],
    ['\\X takes a whole Character even with u', '\\X', 'gu', cafe, ['C', 'a', 'f', 'e\u0301']],
    ['Hangul jamo form one syllable', '.', 'g', '\u1100\u1161\u11A8', ['\u1100\u1161\u11A8']],
    ['\\w tests the first scalar of a Character', '\\w+', 'g', `${cafe} x`, [cafe, 'x']],
    ['a range matches no Character of several scalars', '[a-z]+', 'g', cafe, ['af']],
    ['a custom class lists a Character by canonical equivalence', '[\u00e9]', 'g', cafe, ['e\u0301']],
    ['case-insensitive Characters', 'CAF\u00c9', 'gi', cafe, [cafe]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(texts(source, flags, text)).toEqual(expected);
  });
});

describe('word boundaries: Unicode’s by default, simple with w', () => {
  it.each([
    ['an apostrophe inside a word keeps it whole', '\\b.+?\\b', 'g', "can't stop", ["can't", ' ', 'stop']],
    ['simple boundaries split at the apostrophe', '\\b.+?\\b', 'gw', "can't stop", ['can', "'", 't', ' ', 'stop']],
    ['a decimal point inside a number keeps it whole', '\\b.+?\\b', 'g', '3.14', ['3.14']],
    ['simple boundaries split at the decimal point', '\\b\\d+\\b', 'gw', '3.14', ['3', '14']],
    ['\\B between two letters', 'a\\Bb', 'g', 'ab', ['ab']],
    ['(?-w) turns on simple boundaries inside the pattern', "(?-w)\\bt\\b", 'g', "can't", ['t']],
    ['(?w) keeps Unicode’s boundaries', "(?w)\\bt\\b", 'g', "can't", []],
    ['(?w) turns Unicode’s back on under w', '(?w)\\b.+?\\b', 'gw', "can't", ["can't"]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(texts(source, flags, text)).toEqual(expected);
  });

  it.each([
    ['(?w)\\b', '', [0, 5]],
    ['(?-w)\\b', '', [0, 3, 4, 5]],
    ['(?-w)\\b', 'w', [0, 3, 4, 5]],
    ['(?w)\\b', 'w', [0, 5]],
    ['(?w:(?-w)\\b)', '', [0, 3, 4, 5]],
  ])('%s with flags "%s" on "don\'t" lies at %j', (source, flags, expected) => {
    expect(ok(run(source, `g${flags}`, "don't")).matches.map((m) => m.start)).toEqual(expected);
  });
});

describe('syntax and options', () => {
  it.each([
    ['i ignores case', 'abc', 'gi', 'ABC', ['ABC']],
    ['m: ^ and $ at every line', '^\\w$', 'gm', 'a\nb\r\nc', ['a', 'b', 'c']],
    ['without m, $ before a final line break', 'c$', 'g', 'c\n', ['c']],
    ['s: the dot takes a line break', 'a.b', 'gs', 'a\nb', ['a\nb']],
    ['U makes unmarked quantifiers lazy', 'a+', 'gU', 'aaa', ['a', 'a', 'a']],
    ['U leaves a possessive quantifier possessive', 'a++', 'gU', 'aaa', ['aaa']],
    ['x ignores spaces and comments', 'a b # note', 'gx', 'ab', ['ab']],
    ['a lazy quantifier', '<.+?>', 'g', '<a><b>', ['<a>', '<b>']],
    ['a possessive quantifier gives nothing back', 'a*+a', 'g', 'aaa', []],
    ['an atomic group gives nothing back', '(?>a+)b|a', 'g', 'aa', ['a', 'a']],
    ['counted repetition', '\\d{2,3}', 'g', '12345678', ['123', '456', '78']],
    ['{,n} repeats at most n times', 'a{,2}', 'g', 'aaa', ['aa', 'a', '']],
    ['lookahead', '\\w+(?=!)', 'g', 'hi! yo', ['hi']],
    ['negative lookahead', '\\b\\w+\\b(?!!)', 'g', 'hi! yo', ['yo']],
    ['lookbehind', '(?<=\\$)\\d+', 'g', '$12 34', ['12']],
    ['negative lookbehind', '(?<!\\$)\\b\\d+', 'g', '$12 34', ['34']],
    ['unbounded lookbehind', '(?<=a.*)b', 'g', 'xb ab', ['b']],
    ['a backreference', '(\\w)\\1', 'g', 'aabcdd', ['aa', 'dd']],
    ['a named backreference', '(?<c>\\w)\\k<c>', 'g', 'xyyz', ['yy']],
    ['a relative backreference', '(a)(b)\\g{-1}', 'g', 'abb', ['abb']],
    ['a case-insensitive backreference', '(a)\\1', 'gi', 'aA', ['aA']],
    ['a quoted sequence', '\\Qa.b\\E+', 'g', 'a.bb axb', ['a.bb']],
    ['set subtraction in a class', '[a-z--[aeiou]]+', 'g', 'rhythm and', ['rhythm', 'nd']],
    ['set intersection in a class', '[\\w&&\\d]+', 'g', 'ab12', ['12']],
    ['a POSIX class', '[[:upper:]]+', 'g', 'abCDe', ['CD']],
    ['a general category', '\\p{Lu}+', 'g', 'abΣΔe', ['ΣΔ']],
    ['a script', '\\p{Script=Greek}+', 'g', 'abΣΔe', ['ΣΔ']],
    ['a binary property', '\\p{Alphabetic}+', 'g', '12ab', ['ab']],
    ['a negated property', '\\P{L}+', 'g', 'ab12', ['12']],
    ['a scalar by its name', '\\N{LATIN SMALL LETTER A}', 'g', 'bab', ['a']],
    ['a scalar by its value', '\\N{U+62}\\u{61}\\x{62}', 'g', 'bab', ['bab']],
    ['\\R takes CR LF whole with u', '\\R', 'gu', 'a\r\nb\nc', ['\r\n', '\n']],
    ['(?i) inside a group', 'a(?i:b)c', 'g', 'aBc abC', ['aBc']],
    ['(?u) inside the pattern', '(?u)e', 'g', cafe, ['e']],
    ['\\G anchors at the search start', '\\Ga', 'g', 'aab', ['a', 'a']],
    ['an empty match after a match', 'x*', 'g', 'axb', ['', 'x', '', '']],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(texts(source, flags, text)).toEqual(expected);
  });

  it.each([
    ['an unbalanced group', '(a', 'Expected \')\''],
    ['a stray closing parenthesis', 'a)', 'Unbalanced \')\''],
    ['an unclosed class', '[a', 'Expected \']\''],
    ['a quantifier with nothing before it', '*a', 'Quantifier \'*\' must follow an operand'],
    ['an unknown escape', '\\q', 'Invalid escape sequence \'\\q\''],
    ['an unknown property', '\\p{Nope}', 'Unknown Unicode property \'Nope\''],
    ['a reversed range', '[z-a]', 'Invalid character class range'],
    ['a reference to a missing group', '(a)\\2', 'No capture numbered 2'],
    ['a reference to a missing name', '\\k<x>', 'No capture group named \'x\''],
    ['a repeated name', '(?<a>x)(?<a>y)', 'Group named \'a\' already exists'],
    ['a subpattern call', '(a)(?1)', 'Subpattern calls are not supported'],
    ['a reversed count', 'a{3,2}', 'Range lower bound is greater than its upper bound'],
  ])('refuses %s', (_name, source, message) => {
    expect(run(source, 'g', 'x')).toEqual({ ok: false, error: message });
  });
});

describe('the module contract', () => {
  it('flags gixn compile (?xn) before the pattern and ignore case', () => {
    expect(spans(run('(A) B', 'gixn', 'ab'))).toEqual([[0, 2]]);
    expect(engine.compile('(a)', 'g')).toEqual({ groups: 1, names: [undefined, undefined] });
  });

  it.each([
    ['a pattern that ends in a comment under x', '(?<a>x) # (?<b>y)', 'x', 1, ['a']],
    ['a pattern that ends inside \\Q', '(?<a>x)\\Q(?<b>', '', 1, ['a']],
    ['two plain groups under n', '(a)(b)', 'n', 0, []],
    ['a named group under n', '(a)(?<b>b)', 'n', 1, ['b']],
  ])('names: %s', (_name, source, flags, groups, named) => {
    const info = engine.compile(source, flags);
    expect(info.groups).toBe(groups);
    expect(info.names.filter((name) => name !== undefined)).toEqual(named);
  });

  it('replaces every match with the replacement as it is ("$1" stays "$1")', () => {
    expect(ok(run('(a)', 'g', 'xax', { replacement: '$1' })).replaced?.text).toBe('x$1x');
  });

  it('maps byte offsets to UTF-16 offsets', () => {
    expect(spans(run('x', 'g', '\u00e9x'))).toEqual([[1, 2]]);
    expect(spans(run('(é)(x)', 'g', '😀éx'))).toEqual([[2, 4, 1, 2, 3, 2, 3, 4]]);
  });

  it('refuses a replaced text over the bound', async () => {
    const small = await SwiftRegex.load(builtModule('swift'), 10);
    expect(small.run({ flavor: 'swift', source: 'a', flags: 'g', text: 'aaaa', replacement: 'bbb' }, 100)).toEqual({
      ok: false,
      error: replacedTooLongMessage,
    });
  });

  it('gives up after its step budget and runs the next pattern', () => {
    expect(run('(a|aa)+$', 'g', `${'a'.repeat(60)}b`)).toEqual({ ok: false, error: swiftGaveUpMessage });
    expect(texts('a', 'g', 'aa')).toEqual(['a', 'a']);
  });

  it('stops at the limit: the first match is found without searching the rest of the text', () => {
    // After "x", every later start backtracks past the budget; a run without g never gets there.
    const text = `x${'a'.repeat(60)}`;
    expect(spans(run('x|(a|aa)+$b', '', text))).toEqual([[0, 1]]);
    expect(run('x|(a|aa)+b', 'g', text)).toEqual({ ok: false, error: swiftGaveUpMessage });
  });

  it('after a stop (its call stack ran out), says so and runs the next pattern on a fresh instance', () => {
    const deep = `${'('.repeat(200_000)}a${')'.repeat(200_000)}`;
    const stopped = run(deep, 'g', 'a');
    expect(stopped.ok).toBe(false);
    expect(!stopped.ok && stopped.error).toMatch(/^Swift stopped: ./);
    expect(texts('b+', 'g', 'abba')).toEqual(['bb']);
  });
});
