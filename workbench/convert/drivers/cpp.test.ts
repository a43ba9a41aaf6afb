// The C++ driver: the general converter between the grammars' stand-in flavors, then each
// grammar's own spelling and the notes on how std::regex behaves.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('to and from the std::regex grammars', () => {
  it.each<ConversionRow>([
    ['javascript', 'cpp-ecmascript', '(?<y>a)\\k<y>', 'g', '(a)\\1', 'g', ['lost:std::regex has no named groups']],
    ['javascript', 'cpp-ecmascript', 'a.b', 'gs', 'a[\\s\\S]b', 'g', ['differs:std::regex has no s flag']],
    ['javascript', 'cpp-ecmascript', '\\u{1F600}', 'gu', '\\ud83d\\ude00', 'g', ['lost:std::regex works on bytes, so a character beyond U+FFFF won’t match as one']],
    ['javascript', 'cpp-ecmascript', '(?<=a)b', 'g', '(?<=a)b', 'g', ['lost:std::regex has no lookbehind']],
    ['javascript', 'cpp-ecmascript', '(a)(?=\\1)', 'g', '(a)(?=\\1)', 'g', ['lost:std::regex can’t refer to a group from inside a lookahead', '!C++ ECMAScript and C++ ECMAScript']],
    // JavaScript's reference to a group that hasn't closed matches empty: it is left out.
    ['javascript', 'cpp-ecmascript', '(?=\\1(a))', 'g', '(?=(a))', 'g', ['!refer to a group']],
    ['posix-ere', 'cpp-grep', 'a|b', 'g', 'a\nb', 'g'],
    ['posix-bre', 'cpp-basic', 'a\\+', 'g', 'a\\{1,\\}', 'g'],
    ['posix-bre', 'cpp-grep', 'a\\?', 'g', 'a\\{0,1\\}', 'g'],
    ['javascript', 'cpp-extended', '^a$', 'gm', '^a$', 'g', ['differs:std::regex::extended has no multiline mode']],
    ['javascript', 'cpp-awk', '\\x41\\n', 'g', 'A\\012', 'g'],
    ['javascript', 'cpp-egrep', 'a\\nb', 'g', 'a\\nb', 'g', ['lost:std::regex::egrep reads a line break as the start of another alternative']],
    ['javascript', 'cpp-extended', '\\d\\S', 'g', '[[:digit:]][^[:space:]]', 'g', ['differs:std::regex’s classes know only ASCII']],
    ['javascript', 'cpp-basic', 'a|b', 'g', 'a\\|b', 'g', ['lost:std::regex::basic has no alternation']],
    ['javascript', 'cpp-grep', '(a|b)', 'g', '\\(a\\|b\\)', 'g', ['lost:std::regex::grep separates alternatives only by line breaks']],
    ['cpp-extended', 'cpp-egrep', 'a', 'gw', 'a', 'gw'],
    ['cpp-ecmascript', 'cpp-extended', 'é', 'g', 'é', 'g', ['differs:std::regex’s ECMAScript reads \\u00e9 as one byte']],
    ['cpp-ecmascript', 'javascript', '^a', 'gm', '^a', 'gm', ['differs:std::regex::multiline puts ^ and $ at line breaks']],
    ['javascript', 'cpp-ecmascript', 'é.', 'g', 'é.', 'g', ['differs:std::regex reads the text as bytes']],
    ['javascript', 'cpp-ecmascript', '\\bx', 'gw', '\\bx', 'g', ['differs:std::regex sees no word boundary at the very end']],
    ['cpp-grep', 'python', 'a\nb', 'g', 'a|b', null],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('numbers a named group in the template, and counts the escapes switch as a change', () => {
    const named = convertPattern({ pattern: '(?<y>a)', flags: 'g', replacement: '$<y>-$<z>' }, 'javascript', 'cpp-ecmascript');
    expect(named.replacement).toBe('$1-');
    // Same pattern, flags and template, but the escapes switch goes off: that is a change.
    const escapes = convertPattern({ pattern: 'a', flags: 'g', replacement: 'x', replacementEscapes: true }, 'cpp-extended', 'cpp-egrep');
    expect([escapes.replacement, escapes.replacementEscapes, escapes.changed]).toEqual(['x', undefined, true]);
  });

  it('names the real grammars in the general converter’s notes', () => {
    const result = convertPattern({ pattern: '(a)*b', flags: 'g' }, 'javascript', 'cpp-egrep');
    const messages = result.notes.map((n) => n.message).join('\n');
    expect(messages).not.toMatch(/POSIX ERE/);
  });
});

describe('chains to the C++ grammars through other drivers', () => {
  it.each<ConversionRow>([
    ['vim', 'cpp-basic', 'a\\+', 'g', 'a\\{1,\\}', 'g'],
    ['lua', 'cpp-ecmascript', '%d+', 'g', '\\d+', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
