// What the debug worker does with one request: PCRE2's own trace for `pcre2`, the JavaScript
// stepper for every other flavor. DOM-free, so Node tests drive it with their own engine loading.
import type { Span } from '../../flavors/tree';
import type { EngineLoading } from '../engine-loading';
import type { Pcre2Regex } from '../pcre2/pcre2';
import { recordLimit, stepsFromTrace } from './pcre2-steps';
import { run as runStepper, stepLimit } from './stepper';
import { errorResult, type DebugRequest, type DebugResult } from './steps';
import { messageOf } from '../contract';

/** Whether two matches differ in where they are or in any group. */
function sameMatch(a: DebugResult['match'], b: DebugResult['match']): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** PCRE2's trace turned into steps; without optimisations, also whether the plain run finds another match. */
export function tracePcre2(engine: Pcre2Regex, request: Pick<DebugRequest, 'source' | 'flags' | 'text' | 'optimized'>): DebugResult {
  const { source, text, optimized } = request;
  const flags = request.flags.replaceAll('g', '');
  let result: DebugResult;
  try {
    result = stepsFromTrace(source, engine.trace(source, flags, text, recordLimit, optimized));
  } catch (failure) {
    return errorResult(messageOf(failure));
  }
  if (!optimized && !result.stopped) {
    // PCRE2 allows its optimisations to change the match of a pattern with backtracking verbs.
    const real = engine.run({ flavor: 'pcre2', source, flags, text }, 1);
    if (real.ok) {
      const first = real.matches[0];
      const groups: (Span | null)[] = new Array(result.match?.groups.length ?? 0).fill(null);
      for (const group of first?.groups ?? []) groups[group.index - 1] = { start: group.start, end: group.end };
      const found = first ? { start: first.start, end: first.end, groups } : null;
      if (!sameMatch(found, result.match)) result.differsFromPlain = true;
    }
  }
  return result;
}

/** The stepper's result with each step's node as a bare span, ready to post. */
export function stepThrough(request: Pick<DebugRequest, 'source' | 'flags' | 'text'>): DebugResult {
  const result = runStepper(request.source, request.flags, request.text, stepLimit);
  // One bare span per pattern node, shared by all its steps.
  const spans = new Map<Span, Span>();
  for (const step of result.steps) {
    if (!step.node) continue;
    let span = spans.get(step.node);
    if (!span) spans.set(step.node, (span = { start: step.node.start, end: step.node.end }));
    step.node = span;
  }
  return result;
}

/** Answers one request (never fails: every failure is the result's error). */
export async function answerDebugRequest(loading: EngineLoading, request: DebugRequest): Promise<DebugResult> {
  if (request.flavor !== 'pcre2') {
    try {
      return stepThrough(request);
    } catch (failure) {
      return errorResult(messageOf(failure));
    }
  }
  let engine: Pcre2Regex;
  try {
    engine = (await loading.loadEngine('pcre2')) as unknown as Pcre2Regex;
  } catch (failure) {
    return errorResult(messageOf(failure));
  }
  return tracePcre2(engine, request);
}
