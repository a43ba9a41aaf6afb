// The reader of OpenJDK's regex test files, on a fixture in their form.
import { describe, expect, it } from 'vitest';
import { decodeTestLine, readOpenJdkTestCases } from './openjdk-readers';

const fixture = [
  '// A comment, dropped with the line read before each test',
  '^(a)?a',
  'a',
  'true a 1',
  '',
  "'ab'i",
  'xAB\\n',
  'true AB 0',
  '',
  '(b)(c)?',
  'ab\\u00e9',
  'true b 2 b',
  '',
  '[',
  'a',
  'error',
  '',
].join('\n');

describe('OpenJDK’s regex test files', () => {
  it('decode \\n and \\uXXXX as RegExTest does', () => {
    expect(decodeTestLine('a\\nb\\u00e9\\uD83D\\uDE00')).toBe('a\nbé😀');
  });

  it('read three lines a test, with the quoted pattern’s flag, and check the result line', () => {
    const rows = readOpenJdkTestCases('T.txt', fixture);
    expect(rows.map((row) => [row.origin, row.pattern, row.flags, row.text])).toEqual([
      ['T.txt:2', '^(a)?a', '', 'a'],
      ['T.txt:6', 'ab', 'i', 'xAB\n'],
      ['T.txt:10', '(b)(c)?', '', 'abé'],
      ['T.txt:14', '[', '', 'a'],
    ]);
    const [first, , third, fourth] = rows;
    const check = (row: (typeof rows)[number], outcome: Parameters<Extract<typeof row.expected, { check: unknown }>['check']>[0]) =>
      'check' in row.expected && row.expected.check(outcome);
    expect(check(first, { id: 0, ok: true, matches: [[0, 1, -1, -1]] })).toBe(true);
    expect(check(first, { id: 0, ok: true, matches: [[0, 1, 0, 1]] })).toBe(false);
    expect(check(third, { id: 2, ok: true, matches: [[1, 2, 1, 2]] })).toBe(true);
    expect(check(third, { id: 2, ok: true, matches: [] })).toBe(false);
    expect(fourth.expected).toEqual({ error: true });
  });
});
