// The comparer: lines up what the native library and the module answered for each case and
// writes every disagreement as one row (the case, then both sides: compile result and message,
// match and group spans, replaced text).

import type { DifferentialCase, Outcome } from './cases';

export interface Comparison {
  agreed: number;
  disagreed: number;
  /** One row per disagreement that no known reason explains, in case order. */
  rows: string[];
  /** Disagreements with a known reason, counted by reason. */
  explained: Map<string, number>;
}

/**
 * Names the known reason for a disagreement (a rule of the system, a version gap), or answers
 * undefined when there is none. Each engine's test says which reasons apply to it.
 */
export type Explain = (item: DifferentialCase, native: Outcome, module: Outcome) => string | undefined;

const show = (value: unknown): string => JSON.stringify(value);

/** One side's answer on one line: the error, or the spans and the replaced text. */
export function describeOutcome(outcome: Outcome | undefined): string {
  if (!outcome) return 'no answer';
  if (!outcome.ok) return `error ${show(outcome.error ?? '')}`;
  const spans = (outcome.matches ?? []).map((m) => `[${m.join(',')}]`).join(' ') || 'no match';
  return outcome.replaced === undefined ? spans : `${spans} → ${show(outcome.replaced)}`;
}

function sameMatches(a: readonly number[][] | undefined, b: readonly number[][] | undefined): boolean {
  const left = a ?? [];
  const right = b ?? [];
  if (left.length !== right.length) return false;
  for (let k = 0; k < left.length; k++) {
    if (left[k].length !== right[k].length) return false;
    for (let i = 0; i < left[k].length; i++) if (left[k][i] !== right[k][i]) return false;
  }
  return true;
}

/** The outcome without the groups at the end that took no part (a side that lists none of them). */
export function withoutTrailingUnsetGroups(outcome: Outcome): Outcome {
  const matches = (outcome.matches ?? []).map((row) => {
    let end = row.length;
    while (end > 2 && row[end - 1] === -1 && row[end - 2] === -1) end -= 2;
    return row.slice(0, end);
  });
  return { ...outcome, matches };
}

/** Whether two outcomes of one case agree: both fail with one message, or both find and replace alike. */
export function sameOutcome(native: Outcome, module: Outcome): boolean {
  if (native.ok !== module.ok) return false;
  if (!native.ok) return (native.error ?? '') === (module.error ?? '');
  return sameMatches(native.matches, module.matches) && native.replaced === module.replaced;
}

/** Compares both sides case by case (outcomes are looked up by id, so order does not matter). */
export function compareOutcomes(
  cases: readonly DifferentialCase[],
  native: readonly Outcome[],
  module: readonly Outcome[],
  explain?: Explain,
): Comparison {
  const nativeById = new Map(native.map((o) => [o.id, o]));
  const moduleById = new Map(module.map((o) => [o.id, o]));
  const rows: string[] = [];
  const explained = new Map<string, number>();
  let agreed = 0;
  for (const item of cases) {
    const left = nativeById.get(item.id);
    const right = moduleById.get(item.id);
    if (left && right && sameOutcome(left, right)) {
      agreed++;
      continue;
    }
    const reason = left && right && explain ? explain(item, left, right) : undefined;
    if (reason !== undefined) {
      explained.set(reason, (explained.get(reason) ?? 0) + 1);
      continue;
    }
    const replacement = item.replacement === undefined ? '' : ` replace ${show(item.replacement)}`;
    rows.push(
      `#${item.id} ${item.flavor} ${show(item.pattern)} flags ${show(item.flags)} on ${show(item.text)}${replacement}\n` +
        `    native: ${describeOutcome(left)}\n` +
        `    module: ${describeOutcome(right)}`,
    );
  }
  return { agreed, disagreed: rows.length, rows, explained };
}
