// The VBScript driver: VBScript's pattern written afresh as JavaScript, JavaScript's edited into
// VBScript's, the notes on VBScript's matching, and chains through JavaScript.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('VBScript to JavaScript', () => {
  it.each<ConversionRow>([
    // A digit after a backreference never joins its number.
    ['vbscript', 'javascript', '(a)\\1(?:)2', 'g', '(a)\\1(?:)2', 'g'],
    ['vbscript', 'javascript', '(a\\1)', 'g', '(a(?:))', 'g'],
    ['vbscript', 'javascript', '(a\\1)*', 'g', '(a\\1)*', 'g', ['lost:VBScript’s \\1 inside group 1, which repeats']],
    ['vbscript', 'javascript', 'a{1}b{2,}c/', 'gim', 'ab{2,}c\\/', 'gim'],
    ['vbscript', 'javascript', '[\\d-z\\]]', 'g', '[\\d\\-z\\]]', 'g'],
    ['vbscript', 'javascript', 'a.\\s', 'g', 'a.\\s', 'g', ['differs:VBScript’s . (here) matches anything but \\n', 'differs:VBScript’s \\s (here) is only the ASCII spaces']],
    ['vbscript', 'javascript', '(a*)*', 'g', '(a*)*', 'g', ['differs:A repeated part that can match nothing', 'differs:A group inside a repeated part']],
    ['vbscript', 'javascript', '(?=(a))', 'g', '(?=(a))', 'g', ['differs:A group in a lookahead that ends after the match']],
    ['vbscript', 'javascript', 'é', 'gi', 'é', 'gi', ['differs:VBScript ignores case by its own table']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('reads a template with escapes as VBScript* does: decoded first, then read', () => {
    const result = convertPattern({ pattern: '(a)', flags: 'g', replacement: '\\x24\\x31-$1\\n', replacementEscapes: true }, 'vbscript', 'javascript');
    // \x24\x31 decodes to "$1", which VBScript then reads as the group.
    expect(result.replacement).toBe('$1-$1\\n');
    expect(result.replacementEscapes).toBe(true);
  });
});

describe('JavaScript to VBScript', () => {
  it.each<ConversionRow>([
    ['javascript', 'vbscript', '(?<y>a)\\k<y>', 'g', '(a)\\1', 'g', ['differs:VBScript has no named groups']],
    ['javascript', 'vbscript', 'a.b', 'gs', 'a[\\s\\S]b', 'g', ['differs:VBScript has no s flag']],
    ['javascript', 'vbscript', '\\u{1F600}', 'gu', '\\ud83d\\ude00', 'g', ['differs:VBScript has no u or v flag']],
    ['javascript', 'vbscript', '[]', 'g', '(?!)', 'g'],
    ['javascript', 'vbscript', '[^]', 'g', '[\\s\\S]', 'g'],
    ['javascript', 'vbscript', '(?<=a)b', 'g', '(?<=a)b', 'g', ['lost:VBScript has no lookbehind', 'lost:Not converted: ']],
    ['javascript', 'vbscript', '\\0\\cA\\c1[\\c1]a{1}', 'g', '\\0\\cA\\\\c1[\\x11]a', 'g'],
    ['javascript', 'vbscript', '\\u{e9}', 'gu', '\\xe9', 'g'],
    ['javascript', 'vbscript', 'a', 'gimy', 'a', 'gim', ['lost:VBScript has no sticky (y) flag']],
    ['javascript', 'vbscript', '\\p{L}', 'gu', '\\p{L}', 'g', ['lost:VBScript has no \\p{…}']],
    // Octal escapes in a class, and a \N no group answers, are characters spelled by code.
    ['javascript', 'vbscript', '[\\101]', 'g', '[\\x41]', 'g'],
    ['javascript', 'vbscript', '[\\0-\\37]', 'g', '[\\0-\\x1f]', 'g'],
    ['javascript', 'vbscript', '[\\101-\\132]', 'g', '[\\x41-\\x5a]', 'g', ['!Not converted']],
    ['javascript', 'vbscript', '(a)\\10\\18', 'g', '(a)\\x08\\x018', 'g'],
    // A reference that always matches empty in JavaScript is written as the empty group.
    ['javascript', 'vbscript', '\\1(a)', 'g', '(?:)(a)', 'g'],
    ['javascript', 'vbscript', '\\k<y>(?<y>a)(b\\2)', 'g', '(?:)(a)(b(?:))', 'g'],
    ['javascript', 'vbscript', '(a)|\\1', 'g', '(a)|\\1', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('numbers the named groups of a template', () => {
    const result = convertPattern({ pattern: '(?<y>a)', flags: 'g', replacement: '$<y>$1' }, 'javascript', 'vbscript');
    expect(result.replacement).toBe('$1$1');
  });
});

describe('chains through JavaScript', () => {
  it.each<ConversionRow>([
    ['vbscript', 'lua', 'a\\d+', 'g', 'a%d+', 'g'],
    ['vbscript', 'pcre2', '\\d/x', 'g', '\\d\\/x', 'g'],
    ['pcre2', 'vbscript', '\\x{e9}+', 'g', 'é+', 'g'],
    ['pcre2', 'vbscript', '[\\101](a)\\10', 'g', '[A](a)\\x08', 'g'],
    ['lua', 'vbscript', 'a%z[%z]%Z', 'g', 'a[\\x00][\\x00][^\\x00]', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
