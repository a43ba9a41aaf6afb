// OpenJDK's regex test files (test/jdk/java/util/regex/TestCases.txt, BMPTestCases.txt and
// SupplementaryTestCases.txt), read into table rows as RegExTest.processFile reads them: each
// test is three lines (pattern, input, expected) found by skipping comments and empty lines, with
// one line read and dropped before each test; "\n" and "\uXXXX" in a line are decoded; a pattern
// written 'like this'i or 'like this'm carries CASE_INSENSITIVE or MULTILINE. The expected line is
// "true MATCH COUNT GROUP…" (the groups that took part, in order), "false COUNT", or "error…".

import type { Outcome } from '../cases';
import type { TableRow } from './table';

/** A line as grabLine decodes it: each "\n" becomes a line feed, then each "\uXXXX" its unit, leftmost first. */
export function decodeTestLine(line: string): string {
  let out = line;
  for (let at = out.indexOf('\\n'); at !== -1; at = out.indexOf('\\n')) out = out.slice(0, at) + '\n' + out.slice(at + 2);
  for (let at = out.indexOf('\\u'); at !== -1; at = out.indexOf('\\u')) {
    out = out.slice(0, at) + String.fromCharCode(Number.parseInt(out.slice(at + 2, at + 6), 16)) + out.slice(at + 6);
  }
  return out;
}

/** The result line RegExTest writes for an outcome, with the group count `count` (the table's own). */
export function resultLine(outcome: Outcome, text: string, count: number): string | null {
  if (!outcome.ok) return null;
  const match = outcome.matches?.[0];
  if (!match) return `false ${count}`;
  let line = `true ${text.slice(match[0], match[1])} ${count}`;
  for (let k = 2; k + 1 < match.length; k += 2) {
    if (match[k] >= 0) line += ` ${text.slice(match[k], match[k + 1])}`;
  }
  return line;
}

/**
 * The group count an expected line names for a run that found `matched` (undefined when the
 * line cannot be read so): the contract's answer holds the groups that took part, not the count.
 */
export function expectedCount(expected: string, matched: string | null): number | undefined {
  const prefix = matched === null ? 'false ' : `true ${matched} `;
  if (!expected.startsWith(prefix)) return undefined;
  const digits = /^\d+/.exec(expected.slice(prefix.length));
  return digits ? Number(digits[0]) : undefined;
}

/** The rows of one file (`name` is its file name, for the rows' origins). */
export function readOpenJdkTestCases(name: string, text: string): Omit<TableRow, 'id'>[] {
  const lines = text.split(/\r\n|\n|\r/);
  let at = 0;
  const next = (): string | null => (at < lines.length ? lines[at++] : null);
  const grab = (): { line: string; number: number } | null => {
    let line = next();
    while (line !== null && (line.startsWith('//') || line.length < 1)) line = next();
    return line === null ? null : { line: decodeTestLine(line), number: at };
  };
  const rows: Omit<TableRow, 'id'>[] = [];
  while (next() !== null) {
    const pattern = grab();
    const data = grab();
    const result = grab();
    if (!pattern || !data || !result) break;
    let source = pattern.line;
    let flags = '';
    if (source.startsWith("'")) {
      const close = source.lastIndexOf("'");
      const flag = source.slice(close + 1);
      flags = flag === 'i' || flag === 'm' ? flag : '';
      source = source.slice(1, close);
    }
    const expected = result.line;
    const subject = data.line;
    rows.push({
      origin: `${name}:${pattern.number}`,
      flavor: 'java',
      pattern: source,
      flags,
      text: subject,
      expected: expected.startsWith('error')
        ? { error: true }
        : {
            check: (outcome) => {
              const match = outcome.ok ? outcome.matches?.[0] : undefined;
              const count = expectedCount(expected, match ? subject.slice(match[0], match[1]) : null);
              return count !== undefined && resultLine(outcome, subject, count) === expected;
            },
            shows: expected,
          },
    });
  }
  return rows;
}
