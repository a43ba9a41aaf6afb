// The Lua driver: Lua patterns written afresh as JavaScript and back, what Lua cannot say, the
// bound on writing repeats out, the frontier at the text's ends, and chains through JavaScript.
import { describe, expect, it } from 'vitest';
import { recordLimits } from '../../../files/records';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('JavaScript to Lua', () => {
  it.each<ConversionRow>([
    ['javascript', 'lua', 'a{2,4}', 'g', 'aaa?a?', 'g'],
    ['javascript', 'lua', 'a{3,}', 'g', 'aaa+', 'g'],
    ['javascript', 'lua', 'a+?', 'g', 'aa-', 'g'],
    ['javascript', 'lua', 'a*?b+', 'g', 'a-b+', 'g'],
    ['javascript', 'lua', 'a??', 'g', 'a?', 'g', ['differs:Lua has a lazy * (written -)']],
    ['javascript', 'lua', 'a{0,30}', 'g', 'a?'.repeat(30), 'g', ['lost:A long {n,m} is written out in full']],
    ['javascript', 'lua', '(?:ab){3}', 'g', 'ababab', 'g'],
    ['javascript', 'lua', '(ab){3}', 'g', '(ab)', 'g', ['lost:Lua repeats only a single character or class, not a group']],
    ['javascript', 'lua', 'é+', 'g', 'é', 'g', ['lost:Lua repeats a byte, not a character: é is several']],
    ['javascript', 'lua', 'a|b|c', 'g', '[abc]', 'g'],
    ['javascript', 'lua', 'ab|c', 'g', 'ab', 'g', ['lost:Lua has no alternation (|): only the first alternative is kept']],
    ['javascript', 'lua', '\\bword\\b', 'g', '%f[%w_]word%f[^%w_]', 'g'],
    ['javascript', 'lua', '-\\b-', 'g', '%-%-', 'g', ['lost:Lua has no \\b']],
    ['javascript', 'lua', 'x^', 'g', 'x', 'g', ['lost:Lua’s ^ is an anchor only at the very start']],
    ['javascript', 'lua', '^x$', 'g', '^x$', 'g'],
    ['javascript', 'lua', '(^x)', 'g', '(x)', 'g', ['lost:Lua’s ^ is an anchor only at the very start']],
    ['javascript', 'lua', '[^]', 'g', '.', 'g', ['differs:Lua reads the text a byte at a time']],
    ['javascript', 'lua', '[]', 'g', '[]', 'g', ['lost:Lua has no set that matches nothing']],
    ['javascript', 'lua', 'a[b-d]', 'gi', '[aA][b-dB-D]', 'g'],
    ['javascript', 'lua', '[\\d\\w%\\]-]', 'g', '[%d%w_%%%]%-]', 'g'],
    ['javascript', 'lua', '[\\W]', 'g', '[]', 'g', ['lost:Lua can’t put \\W inside a set']],
    ['javascript', 'lua', '[à-é]', 'g', '[]', 'g', ['lost:Lua’s ranges are of bytes']],
    ['javascript', 'lua', 'a.\\w\\W', 'g', 'a[^\n\r][%w_][^%w_]', 'g'],
    ['javascript', 'lua', 'a.', 'gs', 'a.', 'g'],
    ['javascript', 'lua', '(?<n>a)\\k<n>', 'g', '(a)%1', 'g', ['differs:Lua has no named captures']],
    ['javascript', 'lua', '(?=a)b\\p{L}', 'gu', 'b', 'g', ['lost:Lua has no lookarounds', 'lost:Lua has no Unicode properties like \\p{L}']],
    ['javascript', 'lua', '^a', 'gm', '^a', 'g', ['lost:Lua has no multiline mode']],
    ['javascript', 'lua', '(a)\\$\\(\\)\\.%', 'g', '(a)%$%(%)%.%%', 'g'],
    ['javascript', 'lua', 'a*', 'g', 'a*', 'g', ['differs:This pattern can match an empty string, and Lua steps past empty matches differently from JavaScript']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it.each([
    // pattern, what is written in its place (with a … at the end: how it begins), what the note says was written
    ['a{1000000}', 'a+', 'it is written a+, one or more times rather than exactly 1000000'],
    ['x{300000,}', 'x+', 'it is written x+, one or more times rather than 300000 or more'],
    ['a{0,100000000}', 'a*', 'it is written a*, with no upper bound'],
    ['[ab]{0,100000000}', '[ab]*', 'it is written [ab]*, with no upper bound'],
    ['a{2,100000000}', 'aaa*', 'it is written out 2 times, then a*, with no upper bound'],
    ['a{300000,100000000}', 'a+', 'it is written a+, one or more times rather than 300000 to 100000000'],
    ['(?:(?:(?:(?:(?:(?:ab){20}){20}){20}){20}){20}){20}', 'abab…', 'this one written out would make the pattern too long: it is written once'],
  ])('stops writing %s out before the pattern passes the longest a pattern may be', (pattern, written, said) => {
    for (const from of ['javascript', 'python'] as const) {
      const result = convertPattern({ pattern, flags: 'g' }, from, 'lua');
      expect(result.pattern.length).toBeLessThanOrEqual(recordLimits.pattern + pattern.length);
      if (written.endsWith('…')) expect(result.pattern.startsWith(written.slice(0, -1))).toBe(true);
      else expect(result.pattern).toBe(written);
      expect(result.notes).toContainEqual({ message: expect.stringContaining(said), severity: 'lost' });
      expect(result.notes.map((n) => n.message)).not.toContainEqual(expect.stringContaining('written out in full'));
    }
  });

  it('writes a template in Lua’s syntax', () => {
    const result = convertPattern({ pattern: '(a)', flags: 'g', replacement: '$1-$&%$`' }, 'javascript', 'lua');
    expect(result.replacement).toBe('%1-%0%%');
    expect(result.notes.map((n) => n.message)).toContain('Lua’s replacements can’t insert the text before the match');
  });
});

describe('Lua to JavaScript', () => {
  it.each<ConversionRow>([
    ['lua', 'javascript', '%bxy', 'g', 'x[^xy]*y', 'g', ['differs:%bxy matches nested pairs']],
    ['lua', 'javascript', '%b""', 'g', '"[^"]*"', 'g'],
    // The frontier: the places before and after the text count as NUL.
    ['lua', 'javascript', '%f[%w]', 'g', '(?<=[^0-9A-Za-z]|^)(?=[0-9A-Za-z])', 'g'],
    ['lua', 'javascript', '%f[^%w]', 'g', '(?<=[0-9A-Za-z])(?=[^0-9A-Za-z]|$)', 'g'],
    ['lua', 'javascript', '(a)%12', 'g', '(a)\\1(?:)2', 'g'],
    // Lua 5.4 still reads %z as NUL and %Z as any other byte.
    ['lua', 'javascript', 'a%z%Z[%zb][%Z]', 'g', 'a[\\x00][^\\x00][\\x00b][\\x01-\\uffff]', 'g', ['!Not converted']],
    ['lua', 'javascript', '()a', 'g', '()a', 'g', ['differs:Lua’s () captures a position']],
    ['lua', 'javascript', 'a.%a%S%A', 'g', 'a[\\s\\S][A-Za-z][^\\t-\\r ][^A-Za-z]', 'g', ['differs:Lua reads the text a byte at a time']],
    ['lua', 'javascript', '[%a%d%A]', 'g', '[A-Za-z0-9]', 'g', ['lost:JavaScript can’t put %A (the complement of %a) inside a set']],
    ['lua', 'javascript', 'a-b+c?d*', 'g', 'a*?b+c?d*', 'g'],
    ['lua', 'javascript', '^a/b$', '', '^a\\/b$', ''],
    // A faulty piece is kept, with its note.
    ['lua', 'javascript', 'a(', 'g', 'a(', 'g', ['lost:Not converted: unfinished capture']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('reads a template with its escapes decoded', () => {
    const result = convertPattern({ pattern: '(%d)', flags: 'g', replacement: '%1\\x25', replacementEscapes: true }, 'lua', 'javascript');
    expect(result.replacement).toBe('$1%');
  });
});

describe('chains through JavaScript', () => {
  it.each<ConversionRow>([
    ['lua', 'pcre2', '%d+', 'g', '\\d+', 'g'],
    ['python', 'lua', '\\d{2}', 'g', '%d%d', 'g'],
    ['lua', 'cpp-basic', '%d', 'g', '[[:digit:]]', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
