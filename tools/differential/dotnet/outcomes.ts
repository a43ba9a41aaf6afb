// The .NET pack's answers as differential outcomes. The pack tells no group table, so a match's
// row runs to the last group that took part in it; both sides are written the same way, so two
// rows agree exactly when the same groups took part at the same places.
import type { MatchRecord } from '../../../engines/contract';
import type { Outcome } from '../cases';
import { matchRow } from '../runner';

type Answer = { ok: true; matches: MatchRecord[]; replaced?: { text: string } } | { ok: false; error: string } | { tooLong: true };

/** One line of the native harness: Engine.Run's answer, and the subject as Regex.Replace replaces it. */
export interface NativeLine {
  id: number;
  run: Answer;
  replace?: string;
}

/** A match's row, to the last group that took part in it. */
export function rowOf(match: MatchRecord): number[] {
  return matchRow(match, match.groups.reduce((most, group) => Math.max(most, group.index), 0));
}

/** A run's answer (the pack's JSON read, or the adapter's result) as an outcome of case `id`. */
export function outcomeOf(id: number, answer: Answer): Outcome {
  if ('tooLong' in answer) return { id, ok: false, error: 'too long' };
  if (!answer.ok) return { id, ok: false, error: answer.error };
  const outcome: Outcome = { id, ok: true, matches: answer.matches.map(rowOf) };
  if (answer.replaced) outcome.replaced = answer.replaced.text;
  return outcome;
}

/**
 * A line of the native harness: Engine.Run's answer on the machine's runtime, with the replaced
 * text taken from .NET's own Regex.Replace rather than from that answer.
 */
export function nativeOutcome(line: NativeLine): Outcome {
  const outcome = outcomeOf(line.id, line.run);
  if (outcome.ok && line.replace !== undefined) outcome.replaced = line.replace;
  return outcome;
}
