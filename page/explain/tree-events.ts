/**
 * What the pointer does on the explanation tree, in one delegated set of listeners on its
 * element: pointing at a line marks its span, clicking selects it or folds its row (Alt: the whole
 * branch), and a line dragged onto another moves or copies its span there.
 */
import type { TreeFolds } from './tree-folds';
import { markActiveLine, type DraggedSpan, type TreeShared, type TreeSpan } from './tree-lines';

export const spanType = 'application/x-glimmet-span';

export interface ExplainTreeCallbacks {
  /** A line's span when the pointer enters it; null when it leaves the lines. */
  hover(span: TreeSpan | null): void;
  /** A line was clicked. */
  select(span: TreeSpan): void;
  /** A dragged line was dropped at `position` of the source; `copy` when Alt was held. */
  move?(span: DraggedSpan, position: number, copy: boolean): void;
}

export function wireTreeEvents(
  shared: TreeShared,
  callbacks: ExplainTreeCallbacks,
  folds: TreeFolds,
  redrawItem: (item: HTMLElement) => void,
  draggable: boolean,
): void {
  const { element, drawn } = shared;
  let dragged: DraggedSpan | null = null;

  const lineOf = (target: EventTarget | null) =>
    target instanceof Element ? (target.closest('.tree-row') as HTMLElement | null) : null;
  const spanOf = (lineElement: Element): TreeSpan => {
    const { row } = drawn.get(lineElement)!;
    return { start: row.start, end: row.end };
  };

  element.addEventListener('mouseover', (event) => {
    if (dragged) return;
    const over = lineOf(event.target);
    if (over === shared.hovered) return;
    shared.hovered = over;
    callbacks.hover(over && drawn.has(over) ? spanOf(over) : null);
  });
  element.addEventListener('mouseleave', () => {
    if (dragged) return;
    shared.hovered = null;
    callbacks.hover(null);
  });
  element.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const clicked = lineOf(target);
    if (!clicked || !drawn.has(clicked)) return;
    const toggle = target?.closest('.tree-toggle');
    const { row, depth } = drawn.get(clicked)!;
    if (toggle && !toggle.classList.contains('leaf')) {
      const folded = !folds.isFolded(row, depth);
      if (event.altKey) folds.rememberBranch(row, folded);
      else folds.remember(row, folded);
      redrawItem(clicked.parentElement!);
      const active = shared.active;
      if (active) markActiveLine(shared, active.start, active.end, false);
      return;
    }
    callbacks.select(spanOf(clicked));
  });

  function clearDropMark(): void {
    shared.marked?.classList.remove('drop-before', 'drop-after');
    shared.marked = null;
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
    event.dataTransfer.setData('text/plain', shared.source.slice(row.start, row.end));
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
    if (shared.marked !== drop.line) clearDropMark();
    shared.marked = drop.line;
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
}
