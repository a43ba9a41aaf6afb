// Test helpers of the Perl-family parser's tables: each case is one line,
// `[pattern, flags, expected tree as printed]`.
import { expect, it } from 'vitest';
import { parsePattern } from '../parse';
import { printTree } from '../tree-print';

export type Case = [pattern: string, flags: string, expected: string];

/** The printed tree of a pattern, with spans when asked. */
export const read = (flavor: string, pattern: string, flags: string, spans = false) =>
  printTree(parsePattern(pattern, flags, flavor), { spans });

/** One test per case: the pattern's printed tree in `flavor` is the expected line. */
export function table(flavor: string, cases: Case[]) {
  it.each(cases)(`${flavor}: %s /%s`, (pattern, flags, expected) => {
    expect(read(flavor, pattern, flags)).toBe(expected);
  });
}
