/**
 * `ExplainRow`, one row of an explanation, shared by the pattern and replacement explanations,
 * the explanation tree, the diagram's titles, the insert menus and the token dialog. DOM-free.
 */
import type { badgeGlyphs } from './wording';

export type BadgeKind = keyof typeof badgeGlyphs;

export type BadgeVariant = 'negated' | 'lazy' | 'possessive';

export interface ExplainRow {
  /** The span in the pattern (or template), UTF-16 units, end exclusive. */
  start: number;
  end: number;
  /** The rows nested under this one, in text order. */
  children: ExplainRow[];
  badge: BadgeKind;
  /** The token drawn in the badge; the badge kind's own glyph shows when absent or over 6 characters. */
  glyph?: string;
  label: string;
  variant?: BadgeVariant;
  /** The row reports an error or a reference to nothing. */
  warn?: true;
  /** The pattern is not complete yet at this place. */
  unfinished?: true;
}

/** Every row with its depth, parents before their children, in text order; walks without recursion. */
export function* eachRow(rows: readonly ExplainRow[]): Generator<{ row: ExplainRow; depth: number }> {
  const stack: { row: ExplainRow; depth: number }[] = [];
  for (let i = rows.length - 1; i >= 0; i--) stack.push({ row: rows[i], depth: 0 });
  while (stack.length > 0) {
    const top = stack.pop()!;
    yield top;
    const { children } = top.row;
    for (let i = children.length - 1; i >= 0; i--) stack.push({ row: children[i], depth: top.depth + 1 });
  }
}
