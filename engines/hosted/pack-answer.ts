// What the .NET and Java packs answer, checked before it reaches the page. A pack is a runtime
// of its own that the program does not build, so its answer is read like any outside input: a
// JSON object in one of the contract's three shapes (too long; a failure; a run result), with
// every offset inside the text it belongs to. Anything else becomes a failure result.

import {
  replacedTooLongMessage,
  type GroupSpan,
  type MatchRecord,
  type ReplacedText,
  type RunRequest,
  type RunResult,
  type RunSuccess,
  type Span,
  type TestOutcome,
} from '../contract';

type Json = Record<string, unknown>;

/** An answer the program cannot use, with what is wrong with it. */
export class BadAnswer extends Error {}

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const isOffset = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;

/** A span of a text of `length` units: whole numbers, start ≤ end ≤ length. */
function readSpan(value: unknown, length: number, what: string): Span {
  if (!isObject(value) || !isOffset(value.start) || !isOffset(value.end) || value.start > value.end || value.end > length) {
    throw new BadAnswer(`${what} isn’t a span inside its text`);
  }
  return { start: value.start, end: value.end };
}

function readList(value: unknown, what: string): unknown[] {
  if (!Array.isArray(value)) throw new BadAnswer(`${what} isn’t a list`);
  return value;
}

function readMatch(value: unknown, length: number): MatchRecord {
  const { start, end } = readSpan(value, length, 'a match');
  let last = 0;
  const groups = readList((value as Json).groups ?? [], 'a match’s groups').map((item): GroupSpan => {
    const span = readSpan(item, length, 'a group');
    const { index, name } = item as Json;
    if (!Number.isInteger(index) || (index as number) <= last) throw new BadAnswer('a group’s number is missing or out of order');
    last = index as number;
    if (name !== undefined && name !== null && typeof name !== 'string') throw new BadAnswer('a group’s name isn’t text');
    return typeof name === 'string' ? { index: last, name, ...span } : { index: last, ...span };
  });
  return { start, end, groups };
}

function readReplaced(value: unknown, maxMatches: number): ReplacedText {
  if (!isObject(value) || typeof value.text !== 'string' || !isOffset(value.count)) {
    throw new BadAnswer('the replaced text is missing or malformed');
  }
  const text = value.text;
  const spans = readList(value.spans, 'the replaced spans').map((span) => readSpan(span, text.length, 'a replaced span'));
  if (spans.length > Math.min(maxMatches, value.count)) throw new BadAnswer('there are more replaced spans than replacements');
  return { text, spans, count: value.count };
}

function readTests(value: unknown, tests: readonly string[]): TestOutcome[] {
  const outcomes = readList(value, 'the tests');
  if (outcomes.length !== tests.length) throw new BadAnswer('the tests don’t answer one outcome per test string');
  return outcomes.map((outcome, k) => (outcome === null || outcome === undefined ? null : readSpan(outcome, tests[k].length, 'a test’s match')));
}

/**
 * Reads a pack's answer (the JSON text `Engine.Run` or `glimmetJava` gave) for `request`. A
 * `tooLong` answer is `replacedTooLongMessage`; { ok: false, error } passes as it is; a run result
 * is rebuilt from its checked fields, `tests` kept only when the request had tests and `elapsed`
 * left for the caller. Anything malformed answers a failure naming the pack.
 */
export function readPackAnswer(packName: string, text: string, request: RunRequest, maxMatches: number, elapsed: number): RunResult {
  try {
    const answer: unknown = JSON.parse(text);
    if (!isObject(answer)) throw new BadAnswer('it isn’t a JSON object');
    if ('tooLong' in answer) return { ok: false, error: replacedTooLongMessage };
    if (answer.ok === false) {
      if (typeof answer.error !== 'string') throw new BadAnswer('a failure without its message');
      return { ok: false, error: answer.error };
    }
    if (answer.ok !== true) throw new BadAnswer('it has no ok');
    const matches = readList(answer.matches, 'the matches').map((match) => readMatch(match, request.text.length));
    if (matches.length > maxMatches) throw new BadAnswer(`it has more than ${maxMatches} matches`);
    for (let k = 1; k < matches.length; k++) {
      if (matches[k].start < matches[k - 1].start) throw new BadAnswer('its matches are out of order');
    }
    const result: RunSuccess = { ok: true, matches, truncated: answer.truncated === true, elapsed };
    if (request.replacement !== undefined) result.replaced = readReplaced(answer.replaced, maxMatches);
    if (request.tests) result.tests = readTests(answer.tests, request.tests);
    return result;
  } catch (failure) {
    if (failure instanceof SyntaxError) return { ok: false, error: `The ${packName} pack answered something that isn’t JSON (${failure.message}).` };
    if (failure instanceof BadAnswer) return { ok: false, error: `The ${packName} pack gave an answer Glimmet can’t use: ${failure.message}.` };
    throw failure;
  }
}
