import { describe, expect, it } from 'vitest';
import { decodeReplacementEscapes, readReplacementEscape } from './replacement-escapes';

describe('readReplacementEscape', () => {
  it.each<[string, string, string, number]>([
    ['\\n', '\n', 'line feed', 2],
    ['\\r', '\r', 'carriage return', 2],
    ['\\t', '\t', 'tab', 2],
    ['\\v', '\v', 'vertical tab', 2],
    ['\\f', '\f', 'form feed', 2],
    ['\\0', '\0', 'null character', 2],
    ['\\01', '\0', 'null character', 2],
    ['\\\\', '\\', 'backslash', 2],
    ['\\x41', 'A', 'character U+0041', 4],
    ['\\xe9z', 'é', 'character U+00E9', 4],
    ['\\u00E9', 'é', 'character U+00E9', 6],
    ['\\ud83d', '\ud83d', 'character U+D83D', 6],
    ['\\u{1F600}', '😀', 'character U+1F600', 9],
    ['\\u{10FFFF}', '\u{10FFFF}', 'character U+10FFFF', 10],
    ['\\u{0}', '\0', 'character U+0000', 5],
    ['\\u{00e9}x', 'é', 'character U+00E9', 8],
  ])('%j reads %j', (text, value, name, length) => {
    expect(readReplacementEscape(text, 0)).toEqual({ value, name, length });
  });

  it.each(['\\u{110000}', '\\u12', '\\x4', '\\x4g', '\\q', '\\', 'n', '\\u{}', '\\u{1234567}', '\\u{12', '\\u{FFFFFFF}'])(
    '%j is no escape',
    (text) => {
      expect(readReplacementEscape(text, 0)).toBeNull();
    },
  );

  it('reads at the given index', () => {
    expect(readReplacementEscape('ab\\tc', 2)).toEqual({ value: '\t', name: 'tab', length: 2 });
    expect(readReplacementEscape('ab\\tc', 1)).toBeNull();
  });
});

describe('decodeReplacementEscapes', () => {
  it.each<[string, string]>([
    ['\\\\n', '\\n'],
    ['a\\tb\\nc', 'a\tb\nc'],
    ['\\q\\x4', '\\q\\x4'],
    ['$1\\x24&', '$1$&'],
    ['\\u{1F600}!', '😀!'],
    ['no escapes', 'no escapes'],
    ['ends with \\', 'ends with \\'],
  ])('%j becomes %j', (text, decoded) => {
    expect(decodeReplacementEscapes(text)).toBe(decoded);
  });
});
