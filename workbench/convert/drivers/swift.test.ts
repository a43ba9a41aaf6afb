// The Swift driver: Swift's Regex syntax to PCRE2 and back by edits on the text, its notes, its
// literal template, and chains through PCRE2.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('Swift to PCRE2', () => {
  it.each<ConversionRow>([
    // Swift's $ stands before a final line break (of any kind), as PCRE2's \Z does (before \n only).
    ['swift', 'pcre2', 'a$', 'g', 'a\\Z', 'gu', ['differs:Swift’s $ also stands before \\r\\n and Unicode’s other line ends, PCRE2’s before \\n only']],
    ['swift', 'pcre2', 'a\\Z', 'g', 'a\\Z', 'gu', ['differs:Swift’s \\Z also stands before \\r\\n']],
    ['swift', 'pcre2', '(?i)\\p{Lu}', 'g', '(?i)\\p{Lu}', 'gu', ['differs:Ignoring case, PCRE2’s \\p{Lu} takes lowercase letters too']],
    ['swift', 'pcre2', '[:alpha:][:Lu:]', 'g', '[[:alpha:]]\\p{Lu}', 'gu'],
    ['swift', 'pcre2', '\\u{e9}\\u00e9\\U000000e9\\N{U+E9}x', 'g', '\\x{e9}\\x{e9}\\x{e9}\\x{e9}x', 'gu'],
    // Swift's own spellings PCRE2 reads otherwise: a list of scalars, three octal digits after \0,
    // loose POSIX names, any property in [:…:], spaces inside {n,m}.
    ['swift', 'pcre2', '\\u{61 62}+\\0101', 'g', '(?:\\x{61}\\x{62})+\\x{41}', 'gu'],
    ['swift', 'pcre2', '[[:isALNUM:][:script=Greek:]][:AL_NUM:]', 'g', '[[:alnum:]\\p{script=Greek}][[:alnum:]]', 'gu'],
    ['swift', 'pcre2', 'a{ 1 , 2 }b{ 3 }?', 'g', 'a{1,2}b{3}?', 'gu'],
    ['swift', 'pcre2', '\\p{isGreek}\\P{word}[\\p{ISscript=isGreek}\\p{is_alnum}]', 'g', '\\p{Greek}[[:^word:]][\\p{script=Greek}[:alnum:]]', 'gu'],
    ['swift', 'pcre2', '\\N{LATIN SMALL LETTER E}', 'g', '\\N{LATIN SMALL LETTER E}', 'gu', ['lost:PCRE2 doesn’t know characters by name']],
    ['swift', 'pcre2', 'x\\y', 'g', 'x\\y', 'gu', ['lost:PCRE2 has no \\y (a boundary between characters)']],
    ['swift', 'pcre2', '\\bx', 'g', '\\bx', 'gu', ['differs:Swift’s \\b is Unicode’s word boundary']],
    ['swift', 'pcre2', '\\bx', 'gw', '\\bx', 'gu', ['!Swift’s \\b is Unicode’s word boundary']],
    ['swift', 'pcre2', '(?DS-i:a)(?P)', 'g', '(?aDaS-i:a)(?aP)', 'gu'],
    ['swift', 'pcre2', '[a-z&&b]', 'g', '[a-z&&b]', 'gu', ['lost:PCRE2 has no class operations']],
    ['swift', 'pcre2', '[ a b ]', 'gx', '[ab]', 'gux'],
    ['swift', 'pcre2', '^a.', 'gm', '^a.', 'gum', ['differs:With m, Swift’s ^ and $ know every line break', 'differs:Swift’s . takes no line break']],
    ['swift', 'pcre2', 'e\u0301', 'g', 'e\u0301', 'gu', ['differs:Swift matches whole characters']],
    ['swift', 'pcre2', '\\1(a)', 'g', '\\1(a)', 'gu', ['lost:A backreference comes before its group closes']],
    ['swift', 'pcre2', '[[:word:]]', 'g', '[[:word:]]', 'gu', ['differs:Swift’s [[:word:]] leaves out _']],
    ['swift', 'pcre2', '(?:a+?)*+', 'g', '(?:a+?)*+', 'gu', ['differs:Swift gives back from a possessive repeat of something lazy']],
    ['swift', 'pcre2', 'a??', 'g', 'a??', 'gu', ['differs:after one Swift goes on from the next character']],
    ['swift', 'posix-ere', '[^a]', 'gm', '[^a]', 'gm', ['differs:Swift’s [^…] and \\W take line breaks']],
    // The ASCII options go when the target's shorthands are ASCII anyway.
    ['swift', 'javascript', '(?DSW)\\w+', 'g', '\\w+', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});

describe('PCRE2 to Swift', () => {
  it.each<ConversionRow>([
    ['pcre2', 'swift', 'a$', 'g', 'a(?=\\n?\\z)', 'g'],
    ['pcre2', 'swift', 'a\\Z', 'g', 'a(?=\\n?\\z)', 'g'],
    ['pcre2', 'swift', '\\bcat\\b', 'g', '(?DSW)\\bcat\\b', 'gw'],
    ['pcre2', 'swift', '\\bcat\\b', 'gu', '\\bcat\\b', 'gw'],
    ['pcre2', 'swift', '(?:a+?)*+a', 'g', '(?>(?:a+?)*)a', 'g'],
    ['pcre2', 'swift', '(?=a)*b', 'g', '(?:(?=a)|)b', 'g'],
    ['pcre2', 'swift', '(?=a)+b', 'g', '(?=a)b', 'g'],
    ['pcre2', 'swift', '(?aD)(?aT:x)(?J)', 'g', '(?D)(?DSWP:x)', 'g', ['lost:Swift doesn’t let groups share a name']],
    ['pcre2', 'swift', '\\07\\cA\\o{101}[]a]{x', 'g', '\\x{7}\\x{1}\\x{41}[\\]a]\\{x', 'g'],
    ['pcre2', 'swift', '\\pL\\P{^L}', 'g', '\\p{L}\\p{L}', 'g'],
    ['pcre2', 'swift', '(a)\\g{-1}(?#c)', 'g', '(a)\\g{1}', 'g'],
    ['pcre2', 'swift', '[[:alpha:]]', 'g', '[[A-Za-z]]', 'g'],
    ['pcre2', 'swift', 'é', 'gi', 'é', 'gi', ['differs:Ignoring case, Swift lets é match É']],
    ['pcre2', 'swift', 'a', 'gimsxnU', 'a', 'gimsxnU'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it.each([
    ['$1-$2', '-', undefined, true],
    ['x\ty\\', 'x\\ty\\\\', true, false],
  ] as const)('writes the template %j as Swift’s literal text %j', (replacement, expected, escapes, lost) => {
    const result = convertPattern({ pattern: '(a)-(b)', flags: 'g', replacement }, 'pcre2', 'swift');
    expect(result.replacement).toBe(expected);
    expect(result.replacementEscapes).toBe(escapes);
    expect(result.notes.some((n) => n.severity === 'lost')).toBe(lost);
  });
});

describe('chains through PCRE2, and the word-boundary step', () => {
  it.each<ConversionRow>([
    ['javascript', 'swift', '\\d+$', 'g', '(?DSW)\\d+\\z', 'g'],
    ['swift', 'go', 'a$', 'g', 'a\\z', 'g'],
    // ICU's w means Unicode boundaries, which Swift has without w: no note that they differ.
    ['icu', 'swift', '\\bx', 'gw', '\\bx', 'g', ['!follows Unicode’s word boundaries']],
    ['icu', 'swift', '\\bx', 'g', '\\bx', 'gw'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
