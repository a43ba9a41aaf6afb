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
    ['a sequence of scalars in a class', '[\\u{61 62}]', 'A sequence of scalars is not supported in a custom character class'],
    ['spaces inside \\x{…}', '\\x{ 61 }', 'Expected hexadecimal number'],
    ['an unknown POSIX class', '[[:nope:]]', 'Unknown POSIX class \'nope\''],
  ])('refuses %s', (_name, source, message) => {
    expect(run(source, 'g', 'x')).toEqual({ ok: false, error: message });
  });
});

/** The first match as the text it covers, or null. */
function first(source: string, flags: string, text: string): string | null {
  const [match] = ok(run(source, flags, text)).matches;
  return match ? text.slice(match.start, match.end) : null;
}

const eDecomposed = 'e\u0301';
const eComposed = '\u00e9';
const allNewlines = '\n\u000b\u000c\r\r\n\u0085\u2028\u2029';

// Cases of Swift's regex documents and their authors' test tables: pattern, flags, text, first match.
describe('the documents’ own cases', () => {
  it.each<[string, string, string, string, string | null]>([
    // \u{…} lists scalars, each of any number of hex digits, with whitespace between; it is one atom.
    ['scalars', '\\u{61 62 63}', '', '123abcxyz', 'abc'],
    ['scalars', '3\\u{  61  62 63 }', '', '123abcxyz', '3abc'],
    ['scalars', '\\u{61}\\u{62 63}', '', '123abcxyz', 'abc'],
    ['scalars', 'e\\u{301 302 303}', '', 'e\u0301\u0302\u0303', 'e\u0301\u0302\u0303'],
    ['scalars', '\\u{65 301}$', '', eComposed, eComposed],
    ['scalars', '\\u{1F1F0 1F1F7}', '', '\u{1F1F0}\u{1F1F7}', '\u{1F1F0}\u{1F1F7}'],
    ['scalars', '\\u{61 62}+', '', 'abab', 'abab'],
    ['scalars', '\\u{00000000000000000000000000A}', '', '123\nxyz', '\n'],
    ['scalars', '\\x{00000000000000000000000000A}', '', '123\nxyz', '\n'],
    ['scalars', '\\x{000000061}', '', 'ab', 'a'],
    // Property names compare loosely (UAX44-LM3): case, spaces, - and _, and an "is" in front.
    ['properties', '\\p{isGreek}', '', '123αβγxyz', 'α'],
    ['properties', '\\p{ISBAMUM}', '', '123\ua6a0\ua6a1xyz', '\ua6a0'],
    ['properties', '\\p{ISscript=isGreek}', '', '123αβγxyz', 'α'],
    ['properties', '\\p{- general category =  is__l_ l  _ }', '', '123abcXYZ', 'a'],
    ['properties', '\\p{isAlpha=isFalse}', '', '123abcXYZ', '1'],
    ['properties', '\\p{isAny}', '', '123', '1'],
    // The POSIX names are properties too, and [:…:] takes any property.
    ['properties', '\\p{word}', '', '\u0007\u001b\n\r\t abc', 'a'],
    ['properties', '\\p{is_alnum}', '', '[[:alnum:]]', 'a'],
    ['properties', '[[:isALNUM:]]', '', '[[:alnum:]]', 'a'],
    ['properties', '[[:AL_NUM:]]', '', '[[:alnum:]]', 'a'],
    ['properties', '[[:script=Greek:]]', '', '123αβγxyz', 'α'],
    // A quoted Character of several scalars is one member of a class (by canonical equivalence).
    ['quoted members', '[\\Qe\u0301\\E]', '', eDecomposed, eDecomposed],
    ['quoted members', '[\\Qe\u0301\\E]', '', eComposed, eComposed],
    ['quoted members', '[\\Qe\u0301\\E]', '', 'e', null],
    ['quoted members', '[\\Qe\u0301\\E]', '', '\u0301', null],
    ['quoted members', '(?i)[\\Qe\u0301\\E]', '', 'E\u0301', 'E\u0301'],
    ['quoted members', '(?i)[\\Qe\u0301\\E]', '', '\u00c9', '\u00c9'],
    // By scalars each quoted scalar is a member of its own.
    ['quoted members', '[\\Qe\u0301\\E]', 'u', eDecomposed, 'e'],
    ['quoted members', '[\\Qe\u0301\\E]', 'u', '\u0301', '\u0301'],
    // (?U), and the U flag (repetitionBehavior(.reluctant)), swap greedy and lazy.
    ['reluctant by default', '(?U)a*?', '', 'aaa', 'aaa'],
    ['reluctant by default', '(?U)a+?', '', 'aaa', 'aaa'],
    ['reluctant by default', '(?U)a??a', '', 'aaa', 'aa'],
    ['reluctant by default', '(?U)a+', '', 'aaa', 'a'],
    ['reluctant by default', 'a+?', 'U', 'aaa', 'aaa'],
    ['reluctant by default', '(?-U)a+?', 'U', 'aaa', 'a'],
    // (?P) makes the POSIX classes ASCII-only, \d \w and \s among them.
    ['ASCII-only classes', '\\d', '', '\u0ce8', '\u0ce8'],
    ['ASCII-only classes', '(?P)\\d', '', '\u0ce8', null],
    ['ASCII-only classes', '(?P)\\w+', '', 'åe\u0301ïôú', null],
    ['ASCII-only classes', '(?P)a\\sb', '', 'a\u202fb', null],
    ['ASCII-only classes', '(?P)a\\sb', '', 'a\tb', 'a\tb'],
    ['ASCII-only classes', '[\\d]', '', '1\ufe0f\u20e3', '1\ufe0f\u20e3'],
    ['ASCII-only classes', '(?P)[\\d]', '', '1\ufe0f\u20e3', null],
    // Spaces around the numbers and the comma of {n,m}.
    ['counted repetition', 'a{ 1 , 2 }', '', '123aaaxyz', 'aa'],
    ['counted repetition', 'a{ , 2 }x', '', '123aaaxyz', 'aax'],
    ['counted repetition', 'a{ 1 }', '', '123aaaxyz', 'a'],
    ['counted repetition', 'a{1, 2}', 'x', 'aa', 'aa'],
    // \0 takes up to three octal digits.
    ['other rules', '\\0101', '', 'xA', 'A'],
    ['other rules', '\\0707', '', '12387\u01c7xyz', '\u01c7'],
    // (?S) keeps \R to ASCII line breaks.
    ['other rules', '\\R', '', '\u2028', '\u2028'],
    ['other rules', '(?S)\\R', '', '\u2028', null],
    ['other rules', '(?S)\\R+', '', allNewlines, '\n\u000b\u000c\r\r\n'],
    // A bare script name means Script_Extensions; sc= means Script.
    ['other rules', '\\p{Gujr}', '', '\ua839', '\ua839'],
    ['other rules', '\\p{sc=Gujr}', '', '\ua839', null],
    // By Characters a backreference compares by canonical equivalence; by scalars it doesn't.
    ['other rules', '(.)\\1', '', `${eComposed}${eDecomposed}`, `${eComposed}${eDecomposed}`],
    ['other rules', '(.+)\\1', 'u', `${eComposed}${eDecomposed}`, null],
    ['other rules', '(.)\\1', 'i', `${eComposed}E\u0301`, `${eComposed}E\u0301`],
  ])('%s: %s with flags "%s" on %j finds %j', (_kind, source, flags, text, expected) => {
    expect(first(source, flags, text)).toBe(expected);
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
