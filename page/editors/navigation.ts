// Stepping from match to match in the test text.

export interface MatchSpan {
  start: number;
  end: number;
}

export interface Step {
  index: number;
  /** True when the step went past either end and started over from the other. */
  wrapped: boolean;
}

/**
 * The match to select next from a selection, in `direction` (1 forward, -1 backward), given the
 * selected index (-1 for none). A selection that is exactly the selected match steps from it;
 * otherwise forward finds the first match starting after the selection's start (or at it, when the
 * selection is empty) and backward the last match starting before it. Past either end it wraps
 * to the first (forward) or last (backward) match. An empty list gives null.
 */
export function nextMatchIndex(
  matches: readonly MatchSpan[],
  selection: { from: number; to: number },
  direction: 1 | -1,
  current = -1,
): Step | null {
  const count = matches.length;
  if (count === 0) return null;
  let index: number;
  const selected = current >= 0 && current < count ? matches[current] : undefined;
  if (selected && selected.start === selection.from && selected.end === selection.to) {
    index = current + direction;
  } else if (direction === 1) {
    const atStart = selection.from === selection.to;
    index = firstIndex(matches, (m) => (atStart ? m.start >= selection.from : m.start > selection.from));
  } else {
    index = firstIndex(matches, (m) => m.start >= selection.from) - 1;
  }
  if (index >= 0 && index < count) return { index, wrapped: false };
  return { index: direction === 1 ? 0 : count - 1, wrapped: true };
}

// The first index whose match passes `test` (matches are in text order, so the test is monotonic);
// the list's length when none does.
function firstIndex(matches: readonly MatchSpan[], test: (m: MatchSpan) => boolean): number {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (test(matches[mid])) high = mid;
    else low = mid + 1;
  }
  return low;
}
