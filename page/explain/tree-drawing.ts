/**
 * Drawing the explanation tree: a queue of rows worked through in slices of a few milliseconds, a
 * new drawing starting a new generation. Folded branches are not drawn; lists from depth 10 on
 * are one flat run instead of nested lists; a big tree's top-level rows go into runs of their
 * own, the active line's top-level row drawn first.
 */
import type { ExplainRow } from '../../workbench/explain/rows';
import type { TreeFolds } from './tree-folds';
import { markActiveLine, topLevelAt, type LineMaker, type TreeShared } from './tree-lines';

/** Lists at this depth and deeper are drawn flat, without further indentation. */
const deepFrom = 10;
/** Top-level rows of a big tree per run of the list (see `draw`). */
const chunkRows = 64;

/**
 * One row still to draw: into `list`, before `before` (or at the end). A top-level row names its
 * index instead (`top`), and its run of the list is found when it is drawn. Top-level rows are
 * not queued but taken in turn once the queue is empty (see `draw`).
 */
type DrawTask =
  | { row: ExplainRow; depth: number; list: HTMLElement; before: Node | null }
  | { row: ExplainRow; depth: 0; top: number };

/**
 * The top-level rows of the drawing under way: the run of the list each goes into, the row drawn
 * first (the rows before it go in ahead of its marker), and how many have been taken.
 */
interface TopLevel {
  listOf(index: number): HTMLElement;
  first: number;
  marker: HTMLElement;
  taken: number;
}

export interface TreeDrawing {
  /** Draws the rows anew from the first slice. */
  draw(): void;
  /** Stops the drawing under way; the generation it returns is current until the next. */
  stop(): number;
  /** Whether the generation is still current. */
  current(generation: number): boolean;
  /** Whether rows are still to be drawn. */
  drawing(): boolean;
  /** Redraws one item (with what it shows below it) in place. */
  redrawItem(item: HTMLElement): void;
}

/**
 * The runs of a big tree's top-level rows, each a list item of its own: the web view lays a list
 * out again whenever an item joins it, so with tens of thousands of rows in one list, every slice
 * of drawing cost more than the one before. A run is made when its first row is drawn, in its
 * place among the runs made before it: the web view's first layout of each run costs as much as
 * drawing a few rows, and hundreds of them made at once held the page for tens of milliseconds.
 */
function runsOf(list: HTMLElement, chunked: boolean): (index: number) => HTMLElement {
  const runs: HTMLElement[] = [];
  return (i) => {
    if (!chunked) return list;
    const at = Math.floor(i / chunkRows);
    let run = runs[at];
    if (run) return run;
    const chunk = document.createElement('li');
    chunk.className = 'tree-chunk';
    run = document.createElement('ul');
    chunk.append(run);
    let next: HTMLElement | undefined;
    for (let k = at + 1; k < runs.length && !next; k++) next = runs[k];
    list.insertBefore(chunk, next?.parentElement ?? null);
    runs[at] = run;
    return run;
  };
}

export function createTreeDrawing(
  shared: TreeShared,
  folds: TreeFolds,
  item: LineMaker,
  options: { emptyHint: string; sliceMs: number; later(run: () => void): void },
): TreeDrawing {
  const { element } = shared;
  let queue: DrawTask[] = [];
  let generation = 0;
  let pumping = false;
  let topLevel: TopLevel | null = null;

  const drawing = () => queue.length > 0 || (topLevel !== null && topLevel.taken < shared.rows.length);

  /** The next top-level row: from the active one to the last, then from the first. */
  function nextTopLevel(): DrawTask {
    const { rows } = shared;
    const at = topLevel!;
    const k = at.taken++;
    const top = k < rows.length - at.first ? at.first + k : k - (rows.length - at.first);
    return { row: rows[top], depth: 0, top };
  }

  /** Draws one row; its drawn children are queued so that they come next, in order. */
  function drawOne(task: DrawTask): void {
    const { row, depth } = task;
    let list: HTMLElement;
    let before: Node | null = null;
    if ('top' in task) {
      const { listOf, first, marker } = topLevel!;
      list = listOf(task.top);
      if (task.top < first && list === marker.parentElement) before = marker;
    } else ({ list, before } = task);
    const folded = folds.isFolded(row, depth);
    const li = item(row, depth, folded);
    list.insertBefore(li, before);
    if (row.children.length === 0 || folded) return;
    let childList = list;
    let childBefore = before;
    if (depth < deepFrom) {
      childList = document.createElement('ul');
      if (depth + 1 >= deepFrom) childList.className = 'deep';
      li.append(childList);
      childBefore = null;
    }
    for (let i = row.children.length - 1; i >= 0; i--) {
      queue.push({ row: row.children[i], depth: depth + 1, list: childList, before: childBefore });
    }
  }

  function pump(): void {
    if (pumping) return;
    pumping = true;
    const mine = generation;
    const until = performance.now() + options.sliceMs;
    let n = 0;
    while (drawing()) {
      drawOne(queue.pop() ?? nextTopLevel());
      // The clock is read every few rows: reading it costs more than drawing one line.
      if (++n % 16 === 0 && performance.now() >= until) break;
    }
    pumping = false;
    if (drawing()) {
      options.later(() => {
        if (mine === generation) pump();
      });
      return;
    }
    element.querySelector('.tree-marker')?.remove();
    if (shared.active) markActiveLine(shared, shared.active.start, shared.active.end, false);
  }

  function stop(): number {
    queue = [];
    topLevel = null;
    return ++generation;
  }

  function draw(): void {
    stop();
    shared.hovered = null;
    shared.marked = null;
    const { rows, big, active } = shared;
    if (rows.length === 0) {
      const empty = document.createElement('p');
      empty.className = 'tree-empty';
      empty.textContent = options.emptyHint;
      element.replaceChildren(empty);
      return;
    }
    const list = document.createElement('ul');
    // A big tree's top-level items are laid out only near the view (see the style sheet).
    list.className = big ? 'tree big' : 'tree';
    element.replaceChildren(list);
    const listOf = runsOf(list, big && rows.length > chunkRows);
    // The active line's top-level row is drawn first; the rows before it go in ahead of it.
    const first = active ? topLevelAt(rows, active) : 0;
    const marker = document.createElement('li');
    marker.className = 'tree-marker';
    marker.hidden = true;
    listOf(first).append(marker);
    topLevel = { listOf, first, marker, taken: 0 };
    pump();
  }

  function redrawItem(li: HTMLElement): void {
    const { drawn } = shared;
    const at = drawn.get(li.firstElementChild!);
    const list = li.parentElement;
    if (!at || !list) return;
    // In a flat run the item's descendants follow it as siblings.
    let next = li.nextElementSibling;
    if (at.depth >= deepFrom) {
      while (next && (drawn.get(next.firstElementChild!)?.depth ?? 0) > at.depth) {
        const gone = next;
        next = next.nextElementSibling;
        gone.remove();
      }
    }
    li.remove();
    queue.push({ row: at.row, depth: at.depth, list, before: next });
    pump();
  }

  return { draw, stop, current: (mine) => mine === generation, drawing, redrawItem };
}
