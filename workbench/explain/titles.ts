/**
 * Titles for the diagram's items: the label of the smallest row (over all rows and their
 * children, depth first) whose span contains an item's span. The rows are read once; each
 * lookup descends from the top by binary search instead of scanning every row. DOM-free.
 */
import { eachRow, type ExplainRow } from './rows';

function contains(row: ExplainRow, start: number, end: number): boolean {
  return row.start <= start && end <= row.end;
}

/** The last index of `rows` (sorted by start) whose start is at most `start`, or -1. */
function lastStartingBy(rows: readonly ExplainRow[], start: number): number {
  let lo = 0;
  let hi = rows.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].start <= start) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/**
 * A lookup from a span to the label of the smallest row containing it ("" when none does).
 * Among rows of the same size the first met, depth first, wins. The rows of one level are in
 * text order and do not overlap, so only the few around the binary search's answer can hold the
 * span (more than one only where rows touch, or for an empty row or span).
 */
export function titleLookup(rows: readonly ExplainRow[]): (start: number, end: number) => string {
  const order = new Map<ExplainRow, number>();
  for (const { row } of eachRow(rows)) order.set(row, order.size);
  return (start, end) => {
    let best: ExplainRow | undefined;
    const levels: (readonly ExplainRow[])[] = [rows];
    while (levels.length > 0) {
      const level = levels.pop()!;
      for (let i = lastStartingBy(level, start); i >= 0 && level[i].end >= start; i--) {
        const row = level[i];
        if (!contains(row, start, end)) continue;
        const size = row.end - row.start;
        const bestSize = best ? best.end - best.start : Infinity;
        if (size < bestSize || (size === bestSize && order.get(row)! < order.get(best!)!)) best = row;
        if (row.children.length > 0) levels.push(row.children);
      }
    }
    return best?.label ?? '';
  };
}
