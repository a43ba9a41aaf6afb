// The Vim driver: Vim's own syntax to PCRE2 and back, its notes, its template, and chains
// through PCRE2 to other drivers.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('Vim to PCRE2', () => {
  it.each<ConversionRow>([
    // Case: \c anywhere ignores case, \C keeps it, \c wins over \C; m always.
    ['vim', 'pcre2', 'fo\\co', 'g', 'foo', 'gim'],
    ['vim', 'pcre2', '\\Cfoo', 'gi', 'foo', 'gm'],
    ['vim', 'pcre2', '\\C\\cfoo', 'g', 'foo', 'gim'],
    // \zs and \ze.
    ['vim', 'pcre2', 'foo\\zebar', 'g', 'foo(?=bar)', 'gm'],
    ['vim', 'pcre2', 'a\\zeb\\zec', 'g', 'a(?=b(?=c))', 'gm'],
    ['vim', 'pcre2', 'a\\zsb', 'g', 'a\\Kb', 'gm'],
    ['vim', 'pcre2', '\\(a\\zsb\\)\\@=', 'g', '(?=(a\\Kb))', 'gm', ['lost:\\zs inside \\@=']],
    ['vim', 'pcre2', '\\(a\\zeb\\|c\\)', 'g', '(ab|c)', 'gm', ['lost:\\ze inside a group']],
    // Shorthands and collections.
    ['vim', 'pcre2', '\\a\\+', 'g', '[A-Za-z]+', 'gm'],
    ['vim', 'pcre2', '\\S', 'g', '[^ \\t\\n]', 'gm'],
    ['vim', 'pcre2', '\\_s', 'g', '[ \\t\\n]', 'gm', ['differs:Vim reads the text as lines']],
    ['vim', 'pcre2', '\\l', 'gi', '(?-i:[a-z])', 'gim'],
    ['vim', 'pcre2', '[^a-c]', 'g', '[^a-c\\n]', 'gm'],
    ['vim', 'pcre2', '[[:digit:]x]', 'g', '[0-9x]', 'gm'],
    ['vim', 'pcre2', '[[:lower:]x]', 'gi', '(?:[x]|(?-i:[a-z\\xb5\\xdf-\\xf6\\xf8-\\xff\\p{Ll}]))', 'gim'],
    ['vim', 'pcre2', '[[=a=]]', 'g', '[aàáâãäåāăąǎǟǡǻȁȃȧḁạảấầẩẫậắằẳẵặ]', 'gm'],
    // Groups, repeats and the rest.
    ['vim', 'pcre2', '\\%[abc]', 'g', '(?:a(?:b(?:c)?)?)?', 'gm'],
    ['vim', 'pcre2', '\\(a\\)\\{-2,}', 'g', '(a){2,}?', 'gm'],
    ['vim', 'pcre2', 'foo\\&f', 'g', '(?=foo)f', 'gm'],
    ['vim', 'pcre2', '\\(a*\\)\\@<=b', 'g', '(?<=(a*))b', 'gm', ['lost:PCRE2’s lookbehind needs a limit']],
    ['vim', 'pcre2', 'b\\1\\@<=\\(a\\)', 'g', 'b(?<=\\1)(a)', 'gm', ['lost:\\1 refers to a group that isn’t closed', 'lost:PCRE2’s lookbehind needs a limit']],
    ['vim', 'pcre2', 'a\\%23l', 'g', 'a', 'gm', ['lost:The others have no \\%23l']],
    ['vim', 'pcre2', 'a\\%$', 'g', 'a\\z', 'gm', ['differs:Vim’s \\%$ is the end of the last line']],
    ['vim', 'pcre2', 'a', '', 'a', 'm', ['differs:Without g Vim takes the first match in every line, PCRE2 the first in the text']],
    ['vim', 'pcre2', '\\(a\\)*\\1', 'g', '(a)*\\1', 'gm', ['differs:A group inside a repeated group', 'differs:A backreference to a group that may not take part']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('keeps a pattern Vim refuses whole, with the parser’s message, wherever it goes', () => {
    for (const to of ['pcre2', 'javascript', 'lua'] as const) {
      const result = convertPattern({ pattern: 'ab\\(c', flags: 'g' }, 'vim', to);
      expect(result.pattern).toBe('ab\\(c');
      expect(result.notes).toContainEqual({ message: 'Not converted: E54: Unmatched \\(', severity: 'lost' });
    }
  });

  it('writes a long \\ze chain and a long \\%[…] with no deep recursion', () => {
    const many = 'a\\ze'.repeat(5000) + 'a';
    const result = convertPattern({ pattern: many, flags: 'g' }, 'vim', 'pcre2');
    expect(result.pattern).toBe('a(?='.repeat(5000) + 'a' + ')'.repeat(5000));
    const optional = convertPattern({ pattern: '\\%[' + 'ab'.repeat(3000) + ']', flags: 'g' }, 'vim', 'pcre2');
    expect(optional.pattern.startsWith('(?:a(?:b(?:a')).toBe(true);
    expect(optional.notes.some((n) => n.message.startsWith('Not converted'))).toBe(false);
  });

  it('reads a Vim template and writes it for the target', () => {
    const result = convertPattern({ pattern: '\\(a\\)', flags: 'g', replacement: '\\1&x-\\&' }, 'vim', 'javascript');
    expect(result.replacement).toBe('$1$&x-&');
  });
});

describe('PCRE2 to Vim', () => {
  it.each<ConversionRow>([
    ['pcre2', 'vim', 'a|^b', 'gm', 'a\\|^b', 'g'],
    ['pcre2', 'vim', 'a^b', 'gm', 'a\\_^b', 'g'],
    ['pcre2', 'vim', 'a|^b', 'g', 'a\\|\\%^b', 'g'],
    ['pcre2', 'vim', 'a+?', 'g', 'a\\{-1,}', 'g'],
    ['pcre2', 'vim', 'a*?', 'g', 'a\\{-}', 'g'],
    ['pcre2', 'vim', 'a+', 'gU', 'a\\{-1,}', 'g'],
    ['pcre2', 'vim', 'a+?', 'gU', 'a\\+', 'g'],
    ['pcre2', 'vim', 'a++', 'g', '\\%(a\\+\\)\\@>', 'g', ['differs:Vim’s \\@> doesn’t always match']],
    ['pcre2', 'vim', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10', 'g', '\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)\\(j\\)', 'g', ['lost:Vim has no more than nine groups', 'lost:Vim’s backreferences go up to \\9']],
    ['pcre2', 'vim', 'a', 'gimsxnU', 'a', 'gi'],
    ['pcre2', 'vim', '\\bfoo\\b', 'g', '\\<foo\\>', 'g', ['differs:Vim’s \\< knows', 'differs:Vim’s \\> knows']],
    ['pcre2', 'vim', '\\b-', 'g', '\\%(\\w\\@<!\\w\\@=\\|\\w\\@<=\\w\\@!\\)-', 'g'],
    ['pcre2', 'vim', '(?<=a)b(?!c)', 'g', '\\%(a\\)\\@<=b\\%(c\\)\\@!', 'g'],
    ['pcre2', 'vim', '(?<n>a)\\k<n>', 'g', '\\(a\\)\\1', 'g', ['differs:Vim has no named groups']],
    ['pcre2', 'vim', '[^\\s]', 'g', '[^ \\t\\r\\x0b\\x0c]', 'g'],
    ['pcre2', 'vim', '[^a]', 'g', '\\_[^a]', 'g'],
    // A collection that leaves out only the line feed is Vim's "."; one with nothing Vim can write, anything.
    ['pcre2', 'vim', '[^\\n]+', 'g', '.\\+', 'g', ['!collection that matches nothing']],
    ['pcre2', 'vim', '[^\\p{L}]', 'g', '\\_.', 'g', ['lost:Vim’s collections have no \\p{L}', '!collection that matches nothing']],
    ['pcre2', 'vim', '[\\sa]', 'g', '\\_[ \\t\\r\\x0b\\x0c\\na]', 'g'],
    ['pcre2', 'vim', '[\\p{L}]', 'g', '\\%[]', 'g', ['lost:Vim’s collections have no \\p{L}', 'lost:Vim has no collection that matches nothing']],
    ['pcre2', 'vim', 'a.b', 'gs', 'a\\_.b', 'g'],
    ['pcre2', 'vim', 'a.*~', 'g', 'a.*\\~', 'g'],
    ['pcre2', 'vim', '\\w', 'gu', '\\w', 'g', ['differs:With u PCRE2’s \\w knows every script']],
    ['pcre2', 'vim', '(?i)a', 'g', 'a', 'g', ['lost:Vim has no inline modes']],
    // The fault is copied as written rather than dropped.
    ['pcre2', 'vim', 'a)b', 'g', 'a)b', 'g', ['lost:Not converted: ']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('writes a template in Vim’s syntax', () => {
    const result = convertPattern({ pattern: '(a)', flags: 'g', replacement: '$1&\\$0$`' }, 'pcre2', 'vim');
    expect(result.replacement).toBe('\\1\\&\\\\&');
    expect(result.notes.map((n) => n.message)).toContain('Vim’s replacements can’t insert the text before the match');
  });
});

describe('chains through PCRE2', () => {
  it.each<ConversionRow>([
    // Vim → PCRE2 → JavaScript → Lua: three rewrites.
    ['vim', 'lua', 'a\\d\\+', 'g', 'a%d+', 'g', ['lost:Lua has no multiline mode']],
    // Vim → PCRE2 by the Vim driver, PCRE2 → Ruby by the Ruby driver.
    ['vim', 'ruby', 'x\\+', 'g', 'x+', 'g'],
    ['javascript', 'vim', 'a{2}', 'g', 'a\\{2}', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
