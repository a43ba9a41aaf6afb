// The check of converted code: the converted pattern run in the target flavor's engine, its
// matches compared with the workbench's, the groups read back through the group mapping.

import type { MatchRecord, RunResult } from '../../engines/contract';
import type { CodeGroup } from './tables';
import { grouped } from '../../files/grouped';

/** A match's key: its span and its groups, the converted ones renumbered to the user's. */
function matchKey(match: MatchRecord, toUser?: ReadonlyMap<number, number>): string {
  const groups = match.groups
    .map((g) => ({ n: toUser ? toUser.get(g.index) : g.index, s: g.start, e: g.end }))
    .filter((g) => g.n !== undefined)
    .sort((a, b) => a.n! - b.n!)
    .map((g) => `${g.n}:${g.s}-${g.e}`);
  return `${match.start},${match.end}|${groups.join(',')}`;
}

function where(text: string, match: MatchRecord): string {
  const found = text.slice(match.start, match.end);
  const shown = found.length > 40 ? found.slice(0, 40) + '…' : found;
  const line = text.slice(0, match.start).split('\n').length;
  return `“${shown}” at line ${line}`;
}

/**
 * The check line's text and state for a check's answer. `groups` maps the user's groups to the
 * converted pattern's numbers; `loadFailed` marks an answer that says the engine didn't load.
 */
export function checkVerdict(
  label: string,
  text: string,
  here: { matches: readonly MatchRecord[]; truncated: boolean },
  answer: RunResult | 'timeout',
  groups: readonly CodeGroup[],
  userNumbers: readonly number[],
  loadFailed = false,
): { text: string; state: 'same' | 'different' } {
  if (answer === 'timeout') return { text: `${label} took too long on your text, so this wasn’t checked.`, state: 'different' };
  if (!answer.ok) {
    if (loadFailed) return { text: `Couldn’t check in ${label}: ${answer.error}`, state: 'different' };
    return { text: `${label} can’t compile this pattern: ${answer.error}`, state: 'different' };
  }
  const toUser = new Map<number, number>();
  groups.forEach((g, i) => toUser.set(g.number, userNumbers[i]));
  const there = answer.matches;
  const length = Math.min(here.matches.length, there.length);
  for (let i = 0; i < length; i++) {
    if (matchKey(here.matches[i]) === matchKey(there[i], toUser)) continue;
    const a = here.matches[i];
    const b = there[i];
    if (a.start === b.start && a.end === b.end) {
      return { text: `In ${label} match ${i + 1} (${where(text, a)}) captures different groups.`, state: 'different' };
    }
    return { text: `In ${label} match ${i + 1} differs: here ${where(text, a)}, there ${where(text, b)}.`, state: 'different' };
  }
  if (!here.truncated && !answer.truncated && here.matches.length !== there.length) {
    const count = there.length;
    return {
      text: `In ${label} this finds ${grouped(count)} ${count === 1 ? 'match' : 'matches'} in your text, not ${grouped(here.matches.length)} as here.`,
      state: 'different',
    };
  }
  if (length === 0) return { text: `Checked in ${label}: it finds no matches in your text either.`, state: 'same' };
  if (length === 1) return { text: `Checked in ${label}: it finds the same match in your text.`, state: 'same' };
  return { text: `Checked in ${label}: it finds the same ${grouped(length)} matches in your text.`, state: 'same' };
}
