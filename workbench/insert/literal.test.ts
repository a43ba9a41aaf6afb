import { describe, expect, it } from 'vitest';
import { escapeLiteral } from './literal';

describe('escapeLiteral', () => {
  it.each([
    ['a.b*c', 'javascript', false, 'a\\.b\\*c'],
    ['a.b*c', 'lua', false, 'a%.b%*c'],
    ['a.b*c', 'pomsky-pcre2', false, "'a.b*c'"],
    ["it's \"x\"\\", 'pomsky-java', false, '"it\'s \\"x\\"\\\\"'],
    ['a\nb', 'javascript', false, 'a\\nb'],
    ['a\nb', 'lua', false, 'a\nb'],
    ['a\nb', 'emacs', false, 'a\nb'],
    ['a\nb', 'cpp-extended', false, 'a\nb'],
    ['a b#c', 'pcre2', true, 'a\\ b\\#c'],
    ['a b#c', 'pcre2', false, 'a b#c'],
    ['~a.', 'vim', false, '\\~a\\.'],
    ['[x]', 'posix-bre', false, '\\[x\\]'],
    ['[x]', 'cpp-basic', false, '\\[x]'],
    ['a/b', 'rust', false, 'a/b'],
    ['a/b', 'go', false, 'a\\/b'],
  ] as const)('%j in %s (x %s)', (text, flavor, extended, literal) => {
    expect(escapeLiteral(text, flavor, extended)).toBe(literal);
  });
});
