/**
 * The explanation tree: a list of `ExplainRow` drawn as an outline, one line per row with its
 * fold toggle, badge, sentence and the piece of text it explains. Pointing at a line marks its
 * span in the editor, clicking selects it there, and (where enabled) a line can be dragged to
 * move or copy its span.
 *
 * Large explanations stay light: past 400 rows the deeper branches start folded, folded
 * branches are not drawn, lists from depth 10 on are one flat run instead of nested lists,
 * and drawing is cut into slices of a few milliseconds (the active line's top-level row
 * first) so typing never waits for it. Every walk keeps its own stack; all text goes in as
 * text.
 *
 * The folds are kept in tree-folds.ts, the lines made in tree-lines.ts, drawn in
 * tree-drawing.ts, and the pointer's events taken in tree-events.ts.
 */
import type { ExplainRow } from '../../workbench/explain/rows';
import { createTreeDrawing } from './tree-drawing';
import { wireTreeEvents, type ExplainTreeCallbacks } from './tree-events';
import { createTreeFolds } from './tree-folds';
import { createLineMaker, markActiveLine, type TreeShared } from './tree-lines';

export { spanType, type ExplainTreeCallbacks } from './tree-events';
export type { DraggedSpan, TreeSpan } from './tree-lines';

export interface ExplainTreeOptions {
  /** Whether lines can be dragged (default true). */
  draggable?: boolean;
  /** The text shown when there are no rows. */
  emptyHint?: string;
  /** Longest slice of drawing before the rest waits for the next task, in ms (default 8). */
  sliceMs?: number;
  /** Runs the next slice of drawing (default: a zero-delay timer). */
  later?(run: () => void): void;
}

export interface ExplainTree {
  render(rows: readonly ExplainRow[], source: string): void;
  /** Marks the line at an editor selection and scrolls it into view (unless `scroll` is false). */
  markActive(start: number, end: number, scroll?: boolean): void;
  expandAll(): void;
  collapseAll(): void;
}

export const defaultEmptyHint = 'Type a pattern, or build one with Insert token.';
/** More rows than this make a tree big: its rows from depth 2 on start folded. */
export const bigTree = 400;

export function createExplainTree(element: HTMLElement, callbacks: ExplainTreeCallbacks, options: ExplainTreeOptions = {}): ExplainTree {
  const draggable = options.draggable ?? true;
  const later = options.later ?? ((run: () => void) => void setTimeout(run, 0));
  const shared: TreeShared = { element, rows: [], source: '', big: false, active: null, drawn: new WeakMap(), hovered: null, marked: null };
  const folds = createTreeFolds();
  const drawing = createTreeDrawing(shared, folds, createLineMaker(shared, folds, draggable), {
    emptyHint: options.emptyHint ?? defaultEmptyHint,
    sliceMs: options.sliceMs ?? 8,
    later,
  });
  wireTreeEvents(shared, callbacks, folds, drawing.redrawItem, draggable);
  /** A big tree's render waits for its first slice (see `render`). */
  let drawWaits = false;

  function draw(): void {
    drawWaits = false;
    drawing.draw();
  }

  return {
    render(nextRows, nextSource) {
      shared.rows = nextRows;
      shared.source = nextSource;
      shared.big = moreRowsThan(nextRows, bigTree);
      folds.reset(nextSource, shared.big);
      if (!shared.big) {
        draw();
        return;
      }
      // A big tree is drawn from the next task on, after one that hashes its text for the fold
      // keys: the caller's own work (reading the rows, the other views), the hashing of a long
      // pattern and the first slice then don't add up to one long task.
      const mine = drawing.stop();
      drawWaits = true;
      later(() => {
        if (!drawing.current(mine)) return;
        folds.hashText();
        later(() => {
          if (drawing.current(mine)) draw();
        });
      });
    },
    markActive(start, end, scroll = true) {
      shared.active = { start, end };
      if (!drawing.drawing() && !drawWaits) markActiveLine(shared, start, end, scroll);
    },
    expandAll() {
      folds.rememberAll(shared.rows, false);
      draw();
    },
    collapseAll() {
      folds.rememberAll(shared.rows, true);
      draw();
    },
  };
}

/** Whether `rows` hold more than `limit` rows at every depth; counts no further than that. */
function moreRowsThan(rows: readonly ExplainRow[], limit: number): boolean {
  let n = 0;
  const stack = [...rows];
  while (stack.length > 0) {
    if (++n > limit) return true;
    for (const child of stack.pop()!.children) stack.push(child);
  }
  return false;
}
