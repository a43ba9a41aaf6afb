// The reader of CPython's Lib/test/test_re.py assertions, as python-test-re.py writes them: each
// becomes a row for the python flavor whose expected answer is a check of the run's matches, groups
// or replaced text against the assertion's literal value. The flavor runs search() (finditer()
// with g), so a match() or fullmatch() is written as a search anchored at the start (and end).

import type { Outcome } from '../cases';
import type { Expected, TableRow } from './table';

type Row = Omit<TableRow, 'id'>;
type Value = string | number | null | Value[];

/** One assertion of test_re.py as python-test-re.py writes it (positions in code points). */
export interface PythonTestReLine {
  line: number;
  call: 'search' | 'match' | 'fullmatch' | 'sub' | 'subn' | 'split' | 'findall' | 'error';
  pattern: string;
  text: string;
  flags: string;
  accessor?: 'none' | 'some' | 'group' | 'groups' | 'span' | 'start' | 'end';
  args?: number[];
  value?: Value;
  replacement?: string;
  /** sub or subn without a count of 1. */
  all?: boolean;
  /** split's maxsplit, when not 0. */
  maxsplit?: number;
  /** A refusal's message, when the assertion names it. */
  message?: string;
  position?: number;
}

/**
 * The pattern search() runs for match() or fullmatch(): anchored after the global flags at its
 * start (in verbose mode, whitespace and comments may come before and between them).
 */
export function anchoredPattern(pattern: string, flags: string, call: 'match' | 'fullmatch'): string {
  let verbose = flags.includes('x');
  let at = 0;
  for (;;) {
    const skipped = verbose ? /^(?:[ \t\n\r\v\f]|#[^\n]*(?:\n|$))*/.exec(pattern.slice(at))![0].length : 0;
    const global = /^\(\?[aiLmsux]+\)/.exec(pattern.slice(at + skipped));
    if (global === null) break;
    verbose ||= global[0].includes('x');
    at += skipped + global[0].length;
  }
  // In verbose mode a comment runs to the end of the line, so the group is closed on a line of its own.
  const close = verbose ? '\n)' : ')';
  return `${pattern.slice(0, at)}\\A(?:${pattern.slice(at)}${close}${call === 'fullmatch' ? '\\Z' : ''}`;
}

const sameValue = (a: Value | undefined, b: Value | undefined): boolean => JSON.stringify(a) === JSON.stringify(b);

/** Python's value of an accessor on the first match, in code points, as the assertion states it. */
function accessed(t: PythonTestReLine, match: readonly number[]): Value | undefined {
  const points = (at: number) => [...t.text.slice(0, at)].length;
  const group = (n: number): string | null => (n >= match.length / 2 ? null : match[2 * n] < 0 ? null : t.text.slice(match[2 * n], match[2 * n + 1]));
  const span = (n: number): number[] => (match[2 * n] < 0 ? [-1, -1] : [points(match[2 * n]), points(match[2 * n + 1])]);
  const args = t.args ?? [];
  switch (t.accessor) {
    case 'group':
      return args.length <= 1 ? group(args[0] ?? 0) : args.map(group);
    case 'groups':
      return Array.from({ length: match.length / 2 - 1 }, (_, k) => group(k + 1));
    case 'span':
      return span(args[0] ?? 0);
    case 'start':
      return span(args[0] ?? 0)[0];
    case 'end':
      return span(args[0] ?? 0)[1];
    default:
      return undefined;
  }
}

/** re.split's list and re.findall's from every match of a run with g. */
function listed(t: PythonTestReLine, matches: readonly (readonly number[])[]): Value {
  const text = (match: readonly number[], n: number, unset: string | null) => (match[2 * n] < 0 ? unset : t.text.slice(match[2 * n], match[2 * n + 1]));
  if (t.call === 'findall') {
    return matches.map((m) => {
      const groups = m.length / 2 - 1;
      if (groups === 0) return text(m, 0, '');
      const texts = Array.from({ length: groups }, (_, k) => text(m, k + 1, ''));
      return groups === 1 ? texts[0] : texts;
    });
  }
  const pieces: Value[] = [];
  let last = 0;
  for (const m of t.maxsplit ? matches.slice(0, t.maxsplit) : matches) {
    pieces.push(t.text.slice(last, m[0]));
    for (let n = 1; n < m.length / 2; n++) pieces.push(text(m, n, null));
    last = m[1];
  }
  pieces.push(t.text.slice(last));
  return pieces;
}

function checked(t: PythonTestReLine): (outcome: Outcome) => boolean {
  switch (t.call) {
    case 'error':
      return (outcome) => {
        if (outcome.ok) return false;
        if (t.message === undefined) return true;
        const error = outcome.error ?? '';
        // A template's error comes from sub(), and the flavor words it as the replacement's.
        const message = (t.replacement === undefined ? '' : 'Replacement: ') + t.message!.charAt(0).toUpperCase() + t.message!.slice(1);
        return error.startsWith(message) && (t.position === undefined || error.includes(`at position ${t.position}`));
      };
    case 'sub':
    case 'subn':
      return (outcome) => {
        if (!outcome.ok) return false;
        if (t.call === 'sub') return outcome.replaced === t.value;
        return sameValue([outcome.replaced ?? '', outcome.matches?.length ?? 0], t.value);
      };
    case 'split':
    case 'findall':
      return (outcome) => outcome.ok && sameValue(listed(t, outcome.matches ?? []), t.value);
    default:
      return (outcome) => {
        const match = outcome.ok ? outcome.matches?.[0] : undefined;
        return match !== undefined && sameValue(accessed(t, match), t.value);
      };
  }
}

function shows(t: PythonTestReLine): string {
  if (t.call === 'error' && t.message === undefined) return 'an error';
  if (t.call === 'error') return `the error ${JSON.stringify(t.message)}${t.position === undefined ? '' : ` at position ${t.position}`}`;
  if (t.accessor === undefined) return `${t.call} ${JSON.stringify(t.value)}`;
  return `${t.accessor}(${(t.args ?? []).join(', ')}) ${JSON.stringify(t.value)}`;
}

/**
 * test_re.py's assertions for the python flavor: a match or none, a group's text or bounds, the
 * text sub gives, split's and findall's lists, or a refusal of a pattern or a template with
 * Python's message and position.
 */
export function readPythonTestRe(lines: readonly PythonTestReLine[], file = 'test_re.py'): Row[] {
  return lines.map((t) => {
    const pattern = t.call === 'match' || t.call === 'fullmatch' ? anchoredPattern(t.pattern, t.flags, t.call) : t.pattern;
    const all = t.call === 'split' || t.call === 'findall' || ((t.call === 'sub' || t.call === 'subn') && t.all) || (t.call === 'error' && t.replacement !== undefined);
    let expected: Expected;
    if (t.accessor === 'none') expected = { match: null };
    else if (t.accessor === 'some') expected = { match: [undefined, undefined], groupsListed: false };
    else expected = { check: checked(t), shows: shows(t) };
    const row: Row = { flavor: 'python', pattern, flags: (all ? 'g' : '') + t.flags, text: t.text, expected, origin: `${file}:${t.line}` };
    if (t.replacement !== undefined) row.replacement = t.replacement;
    return row;
  });
}
