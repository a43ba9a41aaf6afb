// The Emacs driver: Emacs regular expressions to PCRE2 and back, written afresh, with the
// bracket ordering that stands in for Emacs's missing escapes.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('Emacs to PCRE2', () => {
  it.each<ConversionRow>([
    ['emacs', 'pcre2', 'Foo', 'gi', 'Foo', 'gmu', ['differs:With a capital in the pattern, Emacs doesn’t ignore case (search-upper-case): here neither']],
    ['emacs', 'pcre2', 'foo', 'gi', 'foo', 'gimu'],
    ['emacs', 'pcre2', '\\(?3:a\\)', 'g', '(a)', 'gmu', ['differs:PCRE2 numbers its groups in order: Emacs’s \\(?3:…\\) is group 1 there']],
    ['emacs', 'pcre2', '[z-a]', 'g', '(?!)', 'gmu'],
    ['emacs', 'pcre2', '[z-ab]', 'g', '[b]', 'gmu'],
    ['emacs', 'pcre2', '\\sw\\S-\\s.', 'g', '\\w\\S[\\p{P}\\p{S}]', 'gmu', ['differs:Emacs’s \\sw goes by its syntax table', '!Emacs’s \\S- goes']],
    ['emacs', 'pcre2', 'a\\cg', 'g', 'a', 'gmu', ['lost:PCRE2 has no categories like Emacs’s \\cg']],
    ['emacs', 'pcre2', 'a\\s<', 'g', 'a', 'gmu', ['lost:PCRE2 has nothing like Emacs’s syntax class \\s<']],
    ['emacs', 'pcre2', '\\`a\\\'\\=', 'g', '\\Aa\\z\\G', 'gmu'],
    ['emacs', 'pcre2', '\\_<x\\_>', 'g', '(?<![\\w_])(?=[\\w_])x(?<=[\\w_])(?![\\w_])', 'gmu'],
    ['emacs', 'pcre2', '\\<y\\>', 'g', '\\b(?=\\w)y\\b(?<=\\w)', 'gmu', ['differs:Emacs’s \\w goes by its syntax table']],
    ['emacs', 'pcre2', '\\bz\\B', 'g', '\\bz\\B', 'gmu', ['differs:Emacs’s \\b also matches', 'differs:Emacs’s \\B never matches']],
    ['emacs', 'pcre2', '[[:alpha:][:digit:]]', 'g', '[\\p{L}0-9]', 'gmu', ['differs:Emacs’s [:alpha:] goes by its own tables', '!Emacs’s [:digit:]']],
    ['emacs', 'pcre2', 'a\\{2,3\\}?', 'g', '(?:a{2,3})?', 'gmu'],
    ['emacs', 'pcre2', '\\(?:a\\|b\\)+', 'g', '(?:a|b)+', 'gmu'],
    // A faulty piece is kept as written, with its note.
    ['emacs', 'pcre2', 'ab[', 'g', 'ab[', 'gmu', ['lost:Not converted: Unmatched [ or [^']],
    ['emacs', 'javascript', 'ab[', 'g', 'ab[', null, ['lost:Not converted: Unmatched [ or [^']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});

describe('PCRE2 to Emacs', () => {
  it.each<ConversionRow>([
    ['pcre2', 'emacs', '[^\\p{L}]', 'g', '\\(?:.\\|\n\\)', 'g', ['lost:Emacs’s [...] has no \\p{L}']],
    ['pcre2', 'emacs', '[a\\]^-]', 'g', '[]a^-]', 'g'],
    ['pcre2', 'emacs', '[\\^]', 'g', '\\^', 'g'],
    // A plain bracket never begins with ^, which Emacs would read as negating it.
    ['pcre2', 'emacs', '[\\^-]', 'g', '[-^]', 'g'],
    ['pcre2', 'emacs', '[\\^-a]', 'g', '[_-a^]', 'g', ['differs:A range that starts or ends with ], - or ^']],
    ['pcre2', 'emacs', '[\\d\\w\\sx]', 'g', '[x0-9[:word:][:space:]]', 'g'],
    ['pcre2', 'emacs', 'a{1}', 'g', 'a\\{1\\}', 'g'],
    ['pcre2', 'emacs', 'a{2,}?', 'g', 'a\\{2,\\}', 'g', ['lost:Emacs has no lazy \\{m,n\\}']],
    ['pcre2', 'emacs', 'a??', 'g', 'a??', 'g'],
    ['pcre2', 'emacs', '^a', 'g', '\\`a', 'g'],
    ['pcre2', 'emacs', 'a$', 'g', "a\\'", 'g', ['differs:PCRE2’s $ (without m) also matches before a line break']],
    ['pcre2', 'emacs', 'x^a', 'gm', 'x\\(?:^\\)a', 'g', ['differs:Emacs’s ^ also matches at the very end']],
    ['pcre2', 'emacs', 'a.b', 'gs', 'a\\(?:.\\|\n\\)b', 'g'],
    // \h is every horizontal space PCRE2 knows, written as the characters themselves.
    ['pcre2', 'emacs', '\\d\\D\\w\\s\\h\\N', 'g', '[0-9][^0-9]\\w\\s-[ \t\u00a0\u1680\u180e\u202f\u205f\u3000\u2000-\u200a].', 'g'],
    ['pcre2', 'emacs', '(?<n>a)(?=b)(?i:c)', 'g', '\\(a\\)\\(?:b\\)\\(?:c\\)', 'g', ['differs:Emacs has no named groups', 'lost:Emacs has no lookarounds', 'lost:Emacs has no modes for part of a pattern']],
    ['pcre2', 'emacs', 'a++', 'g', 'a+', 'g', ['lost:Emacs has no possessive quantifiers']],
    ['pcre2', 'emacs', 'A', 'gi', 'A', 'gi', ['differs:With a capital in the pattern, Emacs doesn’t ignore case (search-upper-case)']],
    ['pcre2', 'emacs', 'a)', 'g', 'a)', 'g', ['lost:Not converted: ']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('writes a template for Emacs, up to \\9', () => {
    const result = convertPattern({ pattern: '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)', flags: 'gi', replacement: '$1$10$0\\x' }, 'pcre2', 'emacs');
    expect(result.replacement).toBe('\\1\\&\\\\x');
    expect(result.notes.map((n) => n.message)).toEqual(
      expect.arrayContaining(['Emacs’s replacements go up to \\9', 'Ignoring case, Emacs gives the replacement the match’s case (a match in capitals gets capitals); the others insert it as written']),
    );
  });
});

describe('chains through PCRE2', () => {
  it.each<ConversionRow>([
    ['emacs', 'lua', 'a\\{2\\}', 'g', 'aa', 'g'],
    ['javascript', 'emacs', '\\d+', 'g', '[0-9]+', 'g'],
    ['emacs', 'javascript', '\\(a\\)\\1', 'g', '(a)\\1', 'gm'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
