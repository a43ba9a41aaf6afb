/**
 * The record limits applied where data enters the page, so that nothing the page holds is ever
 * stored in a form its reader refuses. What is cut is said in a toast.
 */
import { recordLimits, type TestCases } from '../../files/records';
import { grouped } from '../../files/grouped';

/** The toast for a pattern or replacement cut to its limit. */
export function cutTextMessage(what: 'pattern' | 'replacement'): string {
  return `The ${what} can be at most ${grouped(recordLimits.pattern)} characters, so the rest was cut off.`;
}

/** The toast for test strings left out. */
export function testsLeftOutMessage(count: number): string {
  return (
    `Tests hold at most ${grouped(recordLimits.tests)} strings in each list, each at most ` +
    `${grouped(recordLimits.testLength)} characters, so ${grouped(count)} ` +
    `${count === 1 ? 'was' : 'were'} left out.`
  );
}

/** The toast for a test string, or a text a test asks for, cut to its limit. */
export function cutTestTextMessage(): string {
  return `A test’s texts can be at most ${grouped(recordLimits.testLength)} characters each, so the rest was cut off.`;
}

/** The text cut to `limit` units, never splitting a surrogate pair; null when it fits. */
export function cutToLength(text: string, limit: number): string | null {
  if (text.length <= limit) return null;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

/** The text cut to the pattern limit, never splitting a surrogate pair; null when it fits. */
export function cutToPatternLimit(text: string): string | null {
  return cutToLength(text, recordLimits.pattern);
}

/**
 * The tests within the limits: strings over `testLength` and strings past the first `tests` of a
 * list are left out (with their details). Answers the kept cases and how many strings were left out.
 */
export function limitTestCases(cases: TestCases): { cases: TestCases; leftOut: number } {
  const keep = (list: readonly string[] = []) => {
    const kept: number[] = [];
    list.forEach((text, index) => {
      if (kept.length < recordLimits.tests && text.length <= recordLimits.testLength) kept.push(index);
    });
    return kept;
  };
  const match = keep(cases.match);
  const noMatch = keep(cases.noMatch);
  const leftOut = (cases.match?.length ?? 0) - match.length + (cases.noMatch?.length ?? 0) - noMatch.length;
  if (leftOut === 0) return { cases, leftOut };
  const limited: TestCases = {
    match: match.map((i) => cases.match![i]),
    noMatch: noMatch.map((i) => cases.noMatch![i]),
  };
  if (cases.details) {
    const details = match.map((i) => cases.details![i] ?? null);
    if (details.some((detail) => detail !== null)) limited.details = details;
  }
  return { cases: limited, leftOut };
}
