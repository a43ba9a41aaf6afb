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
 */
import { keyLabel } from '../widgets/keys';
import { badgeElement } from './badge';
import { eachRow, type ExplainRow } from '../../workbench/explain/rows';

export interface TreeSpan {
  start: number;
  end: number;
}

export interface DraggedSpan extends TreeSpan {
  quantifier: boolean;
}

export interface ExplainTreeCallbacks {
  /** A line's span when the pointer enters it; null when it leaves the lines. */
  hover(span: TreeSpan | null): void;
  /** A line was clicked. */
  select(span: TreeSpan): void;
  /** A dragged line was dropped at `position` of the source; `copy` when Alt was held. */
  move?(span: DraggedSpan, position: number, copy: boolean): void;
}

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

export const spanType = 'application/x-glimmet-span';
export const defaultEmptyHint = 'Type a pattern, or build one with Insert token.';
/** More rows than this make a tree big: its rows from depth 2 on start folded. */
export const bigTree = 400;
const tokenLimit = 40;
/** Lists at this depth and deeper are drawn flat, without further indentation. */
const deepFrom = 10;
/** Top-level rows of a big tree per run of the list (see `draw`). */
const chunkRows = 64;
/** Fold states kept at most; the oldest are forgotten first. */
const foldMapLimit = 10_000;

interface Drawn {
  row: ExplainRow;
  depth: number;
}

/**
 * One row still to draw: into `list`, before `before` (or at the end). A top-level row names its
 * index instead (`top`), and its run of the list is found when it is drawn. Top-level rows are
 * not queued but taken in turn once the queue is empty (see `draw`).
 */
type DrawTask =
  | { row: ExplainRow; depth: number; list: HTMLElement; before: Node | null }
  | { row: ExplainRow; depth: 0; top: number };

/**
 * Hashes of every prefix of a text, so that any span's hash costs two lookups: a row's fold
 * key stays short however long and however nested the spans are.
 */
class SpanHasher {
  private readonly prefix: Uint32Array;
  private readonly powers: Uint32Array;

  constructor(text: string) {
    const n = text.length;
    // Locals, not fields, in the loop: it runs once per render, before the web view has optimised
    // it, and each field read there costs as much as the arithmetic.
    const prefix = new Uint32Array(n + 1);
    const powers = new Uint32Array(n + 1);
    let hash = 0;
    let power = 1;
    powers[0] = 1;
    for (let i = 0; i < n; i++) {
      hash = (Math.imul(hash, 0x01000193) + text.charCodeAt(i) + 1) >>> 0;
      power = Math.imul(power, 0x01000193) >>> 0;
      prefix[i + 1] = hash;
      powers[i + 1] = power;
    }
    this.prefix = prefix;
    this.powers = powers;
  }

  hash(start: number, end: number): number {
    const s = Math.max(0, Math.min(start, this.prefix.length - 1));
    const e = Math.max(s, Math.min(end, this.prefix.length - 1));
    return (this.prefix[e] - Math.imul(this.prefix[s], this.powers[e - s])) >>> 0;
  }
}

export function createExplainTree(element: HTMLElement, callbacks: ExplainTreeCallbacks, options: ExplainTreeOptions = {}): ExplainTree {
  const draggable = options.draggable ?? true;
  const emptyHint = options.emptyHint ?? defaultEmptyHint;
  const sliceMs = options.sliceMs ?? 8;
  const later = options.later ?? ((run: () => void) => void setTimeout(run, 0));

  let rows: readonly ExplainRow[] = [];
  let source = '';
  let big = false;
  /** Made when a fold key is first needed after a render. */
  let hasher: SpanHasher | null = null;
  /** Rows below each folded row drawn, at every depth (its count), per render. */
  let below = new Map<ExplainRow, number>();
  const folds = new Map<string, boolean>();
  let active: TreeSpan | null = null;
  let dragged: DraggedSpan | null = null;
  const drawn = new WeakMap<Element, Drawn>();
  let hovered: Element | null = null;
  let marked: Element | null = null;

  // Drawing is a queue of rows worked through in slices; a new render starts a new generation.
  let queue: DrawTask[] = [];
  let generation = 0;
  let pumping = false;
  /** A big tree's render waits for its first slice (see `render`). */
  let drawWaits = false;

  const keyOf = (row: ExplainRow) => `${row.label}\u0000${row.end - row.start}:${(hasher ??= new SpanHasher(source)).hash(row.start, row.end)}`;

  function isFolded(row: ExplainRow, depth: number): boolean {
    if (row.children.length === 0) return false;
    const remembered = folds.get(keyOf(row));
    if (remembered !== undefined) return remembered;
    return big && depth >= 2;
  }

  /** The rows below `row` at every depth, counted when a folded row is first drawn. */
  function rowsBelow(row: ExplainRow): number {
    let n = below.get(row);
    if (n !== undefined) return n;
    n = 0;
    const stack = [...row.children];
    while (stack.length > 0) {
      n++;
      for (const child of stack.pop()!.children) stack.push(child);
    }
    below.set(row, n);
    return n;
  }

  function remember(row: ExplainRow, folded: boolean): void {
    const key = keyOf(row);
    folds.delete(key);
    folds.set(key, folded);
    if (folds.size > foldMapLimit) folds.delete(folds.keys().next().value!);
  }

  function rememberBranch(row: ExplainRow, folded: boolean): void {
    for (const { row: each } of eachRow([row])) if (each.children.length > 0) remember(each, folded);
  }

  // Every line starts as a copy of one skeleton (cheaper than building it element by element).
  const skeleton = document.createElement('li');
  {
    const row = document.createElement('div');
    row.className = 'tree-row';
    const parts = ['tree-toggle', '', 'tree-label'].map((name) => {
      const span = document.createElement('span');
      if (name) span.className = name;
      return span;
    });
    row.append(...parts);
    skeleton.append(row);
  }
  const titles = {
    open: keyLabel('Open (⌥-click for the whole branch)'),
    fold: keyLabel('Fold (⌥-click for the whole branch)'),
  };

  /** A list item holding the line of a row. */
  function item(row: ExplainRow, depth: number, folded: boolean): HTMLElement {
    const li = skeleton.cloneNode(true) as HTMLElement;
    const div = li.firstElementChild as HTMLElement;
    const [toggle, badgeSlot, label] = div.children as unknown as [HTMLElement, HTMLElement, HTMLElement];
    if (row.warn) div.classList.add('warn');
    if (row.unfinished) div.classList.add('unfinished');
    div.setAttribute('data-start', String(row.start));
    div.setAttribute('data-end', String(row.end));
    div.setAttribute('data-badge', row.badge);
    if (draggable && row.end > row.start) div.setAttribute('draggable', 'true');
    if (row.children.length > 0) {
      div.setAttribute('aria-expanded', String(!folded));
      toggle.textContent = folded ? '▸' : '▾';
      toggle.setAttribute('role', 'button');
      toggle.setAttribute('aria-label', folded ? 'Open' : 'Fold');
      toggle.title = folded ? titles.open : titles.fold;
    } else toggle.classList.add('leaf');
    badgeSlot.replaceWith(badgeElement(row.badge, row.glyph, row.variant));
    label.textContent = row.label;
    if (folded) {
      const count = document.createElement('span');
      count.className = 'tree-count';
      count.textContent = ` (${rowsBelow(row)})`;
      label.append(count);
    }
    if (row.end > row.start) {
      const text = source.slice(row.start, row.end);
      const token = document.createElement('code');
      token.className = 'tree-token';
      token.textContent = text.length > tokenLimit ? text.slice(0, tokenLimit) + '…' : text;
      div.append(token);
    }
    drawn.set(div, { row, depth });
    return li;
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
    const folded = isFolded(row, depth);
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
    const until = performance.now() + sliceMs;
    let n = 0;
    while (drawing()) {
      drawOne(queue.pop() ?? nextTopLevel());
      // The clock is read every few rows: reading it costs more than drawing one line.
      if (++n % 16 === 0 && performance.now() >= until) break;
    }
    pumping = false;
    if (drawing()) {
      later(() => {
        if (mine === generation) pump();
      });
      return;
    }
    element.querySelector('.tree-marker')?.remove();
    if (active) applyActive(active.start, active.end, false);
  }

  /**
   * The top-level rows of the drawing under way: the run of the list each goes into, the row drawn
   * first (the rows before it go in ahead of its marker), and how many have been taken.
   */
  let topLevel: { listOf(index: number): HTMLElement; first: number; marker: HTMLElement; taken: number } | null = null;

  const drawing = () => queue.length > 0 || (topLevel !== null && topLevel.taken < rows.length);

  /** The next top-level row: from the active one to the last, then from the first. */
  function nextTopLevel(): DrawTask {
    const at = topLevel!;
    const k = at.taken++;
    const top = k < rows.length - at.first ? at.first + k : k - (rows.length - at.first);
    return { row: rows[top], depth: 0, top };
  }

  function draw(): void {
    generation++;
    drawWaits = false;
    queue = [];
    topLevel = null;
    hovered = null;
    marked = null;
    if (rows.length === 0) {
      const empty = document.createElement('p');
      empty.className = 'tree-empty';
      empty.textContent = emptyHint;
      element.replaceChildren(empty);
      return;
    }
    const list = document.createElement('ul');
    // A big tree's top-level items are laid out only near the view (see the style sheet).
    list.className = big ? 'tree big' : 'tree';
    element.replaceChildren(list);
    // The top-level rows of a big tree go into runs of `chunkRows`, each a list item of its own:
    // the web view lays a list out again whenever an item joins it, so with tens of thousands of
    // rows in one list, every slice of drawing cost more than the one before. A run is made when
    // its first row is drawn, in its place among the runs made before it: the web view's first
    // layout of each run costs as much as drawing a few rows, and hundreds of them made at once
    // held the page for tens of milliseconds.
    const runs: HTMLElement[] = [];
    const chunked = big && rows.length > chunkRows;
    const listOf = (i: number): HTMLElement => {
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
    // The active line's top-level row is drawn first; the rows before it go in ahead of it.
    const first = active ? topLevelAt(active) : 0;
    const marker = document.createElement('li');
    marker.className = 'tree-marker';
    marker.hidden = true;
    listOf(first).append(marker);
    topLevel = { listOf, first, marker, taken: 0 };
    pump();
  }

  function topLevelAt(span: TreeSpan): number {
    let found = 0;
    for (let i = 0; i < rows.length; i++) if (contains(rows[i], span)) found = i;
    return found;
  }

  /** Redraws one item (with what it shows below it) in place. */
  function redrawItem(item: HTMLElement): void {
    const at = drawn.get(item.firstElementChild!);
    const list = item.parentElement;
    if (!at || !list) return;
    // In a flat run the item's descendants follow it as siblings.
    let next = item.nextElementSibling;
    if (at.depth >= deepFrom) {
      while (next && (drawn.get(next.firstElementChild!)?.depth ?? 0) > at.depth) {
        const gone = next;
        next = next.nextElementSibling;
        gone.remove();
      }
    }
    item.remove();
    queue.push({ row: at.row, depth: at.depth, list, before: next });
    pump();
  }

  function contains(row: ExplainRow, span: TreeSpan): boolean {
    return span.start === span.end
      ? row.start <= span.start && span.start < row.end
      : row.start <= span.start && span.end <= row.end;
  }

  function applyActive(start: number, end: number, scroll: boolean): void {
    for (const old of element.querySelectorAll('.tree-row.active')) old.classList.remove('active');
    let chosen: Element | null = null;
    const lines = element.querySelectorAll('.tree-row');
    const span = { start, end };
    for (const candidate of lines) {
      const at = drawn.get(candidate);
      if (!at) continue;
      if (start !== end && at.row.start === start && at.row.end === end) {
        chosen = candidate;
        break;
      }
      if (contains(at.row, span)) chosen = candidate;
    }
    if (!chosen) return;
    chosen.classList.add('active');
    if (scroll) chosen.scrollIntoView?.({ block: 'nearest' });
  }

  // Events: one delegated set on the tree's element.
  const lineOf = (target: EventTarget | null) =>
    target instanceof Element ? (target.closest('.tree-row') as HTMLElement | null) : null;
  const spanOf = (lineElement: Element): TreeSpan => {
    const { row } = drawn.get(lineElement)!;
    return { start: row.start, end: row.end };
  };

  element.addEventListener('mouseover', (event) => {
    if (dragged) return;
    const over = lineOf(event.target);
    if (over === hovered) return;
    hovered = over;
    callbacks.hover(over && drawn.has(over) ? spanOf(over) : null);
  });
  element.addEventListener('mouseleave', () => {
    if (dragged) return;
    hovered = null;
    callbacks.hover(null);
  });
  element.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const clicked = lineOf(target);
    if (!clicked || !drawn.has(clicked)) return;
    const toggle = target?.closest('.tree-toggle');
    const { row, depth } = drawn.get(clicked)!;
    if (toggle && !toggle.classList.contains('leaf')) {
      const folded = !isFolded(row, depth);
      if (event.altKey) rememberBranch(row, folded);
      else remember(row, folded);
      redrawItem(clicked.parentElement!);
      if (active) applyActive(active.start, active.end, false);
      return;
    }
    callbacks.select(spanOf(clicked));
  });

  function clearDropMark(): void {
    marked?.classList.remove('drop-before', 'drop-after');
    marked = null;
  }

  /** Where a drop over `target` would put the dragged span, or null when it is refused there. */
  function dropPosition(target: HTMLElement | null, clientY: number): { line: HTMLElement; position: number; after: boolean } | null {
    if (!dragged || !target || !drawn.has(target)) return null;
    const { row } = drawn.get(target)!;
    if (row.badge === 'quantifier' && !dragged.quantifier) return null;
    const box = target.getBoundingClientRect();
    const after = clientY >= box.top + box.height / 2;
    const position = after ? row.end : row.start;
    if (position > dragged.start && position < dragged.end) return null;
    return { line: target, position, after };
  }

  element.addEventListener('dragstart', (event) => {
    const started = lineOf(event.target);
    if (!draggable || !started || !drawn.has(started) || !event.dataTransfer) return;
    const { row } = drawn.get(started)!;
    dragged = { start: row.start, end: row.end, quantifier: row.badge === 'quantifier' };
    event.dataTransfer.effectAllowed = 'copyMove';
    event.dataTransfer.setData('text/plain', source.slice(row.start, row.end));
    event.dataTransfer.setData(spanType, JSON.stringify(dragged));
    started.parentElement!.classList.add('dragging');
    callbacks.hover({ start: row.start, end: row.end });
  });
  element.addEventListener('dragover', (event) => {
    const drop = dropPosition(lineOf(event.target), event.clientY);
    if (!drop) {
      clearDropMark();
      return;
    }
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = event.altKey ? 'copy' : 'move';
    if (marked !== drop.line) clearDropMark();
    marked = drop.line;
    drop.line.classList.toggle('drop-before', !drop.after);
    drop.line.classList.toggle('drop-after', drop.after);
  });
  element.addEventListener('dragleave', (event) => {
    const into = (event as DragEvent).relatedTarget;
    if (!(into instanceof Node) || !element.contains(into)) clearDropMark();
  });
  element.addEventListener('drop', (event) => {
    // Only the span this tree started dragging is acted on; the payload is never read back.
    const drop = dropPosition(lineOf(event.target), event.clientY);
    clearDropMark();
    if (!drop || !dragged) return;
    event.preventDefault();
    callbacks.move?.({ ...dragged }, drop.position, event.altKey);
  });
  element.addEventListener('dragend', () => {
    element.querySelector('.dragging')?.classList.remove('dragging');
    clearDropMark();
    dragged = null;
    callbacks.hover(null);
  });

  return {
    render(nextRows, nextSource) {
      rows = nextRows;
      source = nextSource;
      hasher = null;
      below = new Map();
      big = moreRowsThan(rows, bigTree);
      if (!big) {
        draw();
        return;
      }
      // A big tree is drawn from the next task on, after one that hashes its text for the fold
      // keys: the caller's own work (reading the rows, the other views), the hashing of a long
      // pattern and the first slice then don't add up to one long task.
      const mine = ++generation;
      queue = [];
      topLevel = null;
      drawWaits = true;
      later(() => {
        if (mine !== generation) return;
        hasher ??= new SpanHasher(source);
        later(() => {
          if (mine === generation) draw();
        });
      });
    },
    markActive(start, end, scroll = true) {
      active = { start, end };
      if (!drawing() && !drawWaits) applyActive(start, end, scroll);
    },
    expandAll() {
      for (const { row } of eachRow(rows)) if (row.children.length > 0) remember(row, false);
      draw();
    },
    collapseAll() {
      for (const { row } of eachRow(rows)) if (row.children.length > 0) remember(row, true);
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
