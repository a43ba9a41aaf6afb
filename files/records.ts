/**
 * Limits and sanitizers for every record the program stores or exchanges as JSON: the workspace,
 * settings, history, library entries, projects and share links. A sanitizer never throws; it answers
 * the value when it is acceptable and `undefined` otherwise, and the caller decides whether that
 * drops a field, an item or the whole record. Lengths are UTF-16 code units. An accepted text or list
 * is the very value that was read, not a copy.
 */
import type { MatchRecord } from '../engines/contract';
import type { GroupInfo } from '../flavors/tree';
import { collectEntries, formatCollectEntries } from './collect-entries';

/** The caps of every stored or shared record. */
export const recordLimits = {
  /** A pattern, and a replacement or template. */
  pattern: 200_000,
  /** A test text (a library entry's sample, a share link's text). */
  text: 5_000_000,
  /** Strings in one test list. */
  tests: 1_000,
  /** One test string, and each text inside a `TestDetail`. */
  testLength: 10_000,
  /** Entries of a pattern library. */
  entries: 10_000,
} as const;

/** Flags are at most this many letters in every record. */
export const flagsLimit = 20;
/** Steps in a chain. */
export const chainStepLimit = 20;
/** Keys of a `TestDetail`'s groups, and their count. */
export const groupKeyLimit = 64;
export const groupCountLimit = 100;

/** What one should-match string asks beyond matching at all. */
export interface TestDetail {
  whole?: true;
  found?: string;
  replaced?: string;
  groups?: Record<string, string>;
}

/** The Tests of a workspace, project, share link or library entry. */
export interface TestCases {
  match?: string[];
  noMatch?: string[];
  /** Aligned with `match`; present only when one entry is not null. */
  details?: (TestDetail | null)[];
}

/**
 * The kinds of chain step, in the order the step menu offers them: each with the menu's caption
 * and what the step does, as Help says it.
 */
export const chainStepKinds = [
  { kind: 'replace', caption: 'Replace', does: 'replaces the matches and keeps the text around them' },
  { kind: 'extract', caption: 'Extract', does: 'keeps only the matches, each written from a template on a line of its own' },
] as const;

/** One step of a chain. */
export interface ChainStep {
  kind: (typeof chainStepKinds)[number]['kind'];
  pattern: string;
  flags: string;
  replacement: string;
  replacementEscapes?: true;
  off?: true;
}

/** A whole workspace as the page hands it to projects, links, the library, the history and New. */
export interface WorkspaceSnapshot {
  flavor?: string;
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  text?: string;
  tests?: TestCases;
  pipeline?: ChainStep[];
}

/** True for a non-null object that is not an array. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The value when it is a string of at most `max` units. */
export function textUpTo(value: unknown, max: number): string | undefined {
  return typeof value === 'string' && value.length <= max ? value : undefined;
}

export function readBoolean(value: unknown): boolean | undefined {
  return typeof value === 'boolean' ? value : undefined;
}

export function readFiniteNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The value when it is one of the texts of `list`. */
export function oneOf<T extends string>(value: unknown, list: readonly T[]): T | undefined {
  return typeof value === 'string' && (list as readonly string[]).includes(value) ? (value as T) : undefined;
}

/** The list when it holds at most `maxCount` strings of at most `maxLength` units each; else nothing. */
export function readStringList(value: unknown, maxCount: number, maxLength: number): string[] | undefined {
  if (!Array.isArray(value) || value.length > maxCount) return undefined;
  return value.every((item) => typeof item === 'string' && item.length <= maxLength) ? (value as string[]) : undefined;
}

/** How many characters of an outside value a message quotes. */
export const quoteLimit = 40;

/** The text cut to `max` units, never inside a surrogate pair, with "…" when something was cut. */
export function cutForMessage(text: string, max = quoteLimit): string {
  if (text.length <= max) return text;
  const end = /[\ud800-\udbff]/.test(text[max - 1]) ? max - 1 : max;
  return `${text.slice(0, end)}…`;
}

interface QuoteFrame {
  value: unknown[] | Record<string, unknown>;
  keys: string[] | null;
  at: number;
}

/**
 * The value as JSON for a message, cut after `max` characters with "…". It is written a piece at a
 * time and stops there, so a value of many megabytes or nested thousands deep costs no more than
 * a short one, and nothing recurses.
 */
export function quoteForMessage(value: unknown, max = quoteLimit): string {
  let out = '';
  const frames: QuoteFrame[] = [];
  const scalar = (item: unknown) =>
    typeof item === 'string' ? JSON.stringify(item.slice(0, max + 1)) : (JSON.stringify(item) ?? 'null');
  let next: unknown = value;
  let pending = true;
  while (out.length <= max) {
    if (pending) {
      pending = false;
      if (Array.isArray(next)) {
        out += '[';
        frames.push({ value: next, keys: null, at: 0 });
      } else if (isPlainObject(next)) {
        out += '{';
        frames.push({ value: next, keys: Object.keys(next), at: 0 });
      } else {
        out += scalar(next);
      }
      continue;
    }
    const frame = frames.at(-1);
    if (!frame) break;
    const count = frame.keys ? frame.keys.length : (frame.value as unknown[]).length;
    if (frame.at >= count) {
      out += frame.keys ? '}' : ']';
      frames.pop();
      continue;
    }
    if (frame.at > 0) out += ',';
    if (frame.keys) {
      const key = frame.keys[frame.at];
      out += `${scalar(key)}:`;
      next = (frame.value as Record<string, unknown>)[key];
    } else {
      next = (frame.value as unknown[])[frame.at];
    }
    frame.at++;
    pending = true;
  }
  return cutForMessage(out, max);
}

/** A copy of `record` without the fields that hold `undefined`; null and false stay. Order is kept. */
export function dropUndefined<T extends object>(record: T): T {
  const copy: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) if (value !== undefined) copy[key] = value;
  return copy as T;
}

/** A `TestDetail`, or null when the value is not an object or asks for nothing. */
export function readTestDetail(value: unknown): TestDetail | null {
  if (!isPlainObject(value)) return null;
  const max = recordLimits.testLength;
  let groups: Record<string, string> | undefined;
  if (isPlainObject(value.groups)) {
    const kept = Object.entries(value.groups)
      .filter(([key, text]) => key.length <= groupKeyLimit && textUpTo(text, max) !== undefined)
      .slice(0, groupCountLimit);
    if (kept.length > 0) groups = Object.fromEntries(kept) as Record<string, string>;
  }
  const detail = dropUndefined<TestDetail>({
    whole: value.whole === true ? true : undefined,
    found: textUpTo(value.found, max),
    replaced: textUpTo(value.replaced, max),
    groups,
  });
  return Object.keys(detail).length > 0 ? detail : null;
}

/**
 * Reads one test list leniently: the first `recordLimits.tests` strings within `testLength` are
 * kept and anything else is dropped by itself, so one oversized string costs only that string.
 * Answers the kept strings and, for each, its index in the stored list.
 */
function readTestList(value: unknown): { strings: string[]; from: number[] } | undefined {
  if (value === undefined) return { strings: [], from: [] };
  if (!Array.isArray(value)) return undefined;
  const accepted = readStringList(value, recordLimits.tests, recordLimits.testLength);
  if (accepted) return { strings: accepted, from: accepted.map((_, i) => i) };
  const strings: string[] = [];
  const from: number[] = [];
  value.forEach((item, index) => {
    if (strings.length < recordLimits.tests && textUpTo(item, recordLimits.testLength) !== undefined) {
      strings.push(item);
      from.push(index);
    }
  });
  return { strings, from };
}

/**
 * A `TestCases`, or nothing when the value is not an object or a list is not a list. A missing list
 * reads as empty. Items past the caps are dropped one by one (not the whole list), and `details`
 * stay aligned with the should-match strings that were kept.
 */
export function readTestCases(value: unknown): TestCases | undefined {
  if (!isPlainObject(value)) return undefined;
  const match = readTestList(value.match);
  const noMatch = readTestList(value.noMatch);
  if (!match || !noMatch) return undefined;
  const cases: TestCases = { match: match.strings, noMatch: noMatch.strings };
  if (Array.isArray(value.details)) {
    const stored = value.details;
    const details = match.from.map((index) => readTestDetail(stored[index]));
    if (details.some((detail) => detail !== null)) cases.details = details;
  }
  return cases;
}

/** True when the cases hold at least one should-match or should-not-match string. */
export function hasTestCases(cases: TestCases | undefined): cases is TestCases {
  return !!cases && (cases.match?.length ?? 0) + (cases.noMatch?.length ?? 0) > 0;
}

/** The first 20 valid steps of a stored chain, or nothing when none is left. */
export function readChain(value: unknown): ChainStep[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const steps: ChainStep[] = [];
  for (const item of value.slice(0, chainStepLimit)) {
    if (!isPlainObject(item)) continue;
    const kind = oneOf(item.kind, ['replace', 'extract'] as const);
    const pattern = textUpTo(item.pattern, recordLimits.pattern);
    const flags = textUpTo(item.flags, flagsLimit);
    const replacement = textUpTo(item.replacement, recordLimits.pattern);
    if (!kind || pattern === undefined || flags === undefined || replacement === undefined) continue;
    const step: ChainStep = { kind, pattern, flags, replacement };
    if (item.replacementEscapes === true) step.replacementEscapes = true;
    if (item.off === true) step.off = true;
    steps.push(step);
  }
  return steps.length > 0 ? steps : undefined;
}

/** A new chain step of that kind and those flags, with an empty pattern and replacement. */
export function newChainStep(kind: ChainStep['kind'], flags: string): ChainStep {
  return { kind, pattern: '', flags, replacement: '' };
}

/**
 * The tests as a record may hold them: each list cut to the caps (an over-long string is left out,
 * with its detail), so that what is written is always read back whole. Nothing when no string is left.
 */
export function testCasesForRecord(cases: TestCases | undefined): TestCases | undefined {
  if (!hasTestCases(cases)) return undefined;
  const read = readTestCases(cases);
  if (!hasTestCases(read)) return undefined;
  return dropUndefined({ match: read.match, noMatch: read.noMatch, details: read.details });
}

/**
 * The output of a Chain's extract step: for every match, in match order, the template filled in
 * for it (JavaScript's replacement syntax, escapes on; an empty template writes the whole match),
 * each ended by a line feed. Repeats are kept and nothing is sorted or prefixed.
 */
export function extractLines(
  text: string,
  matches: readonly MatchRecord[],
  template: string,
  groups: readonly GroupInfo[],
): string {
  const spec = { template, groups, unique: 'off' as const };
  return formatCollectEntries(collectEntries(text, matches, spec), spec, { sort: false, withPath: false, withLine: false }).text;
}
