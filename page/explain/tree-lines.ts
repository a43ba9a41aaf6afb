/**
 * The lines of the explanation tree: each row's line, copied from one skeleton, with its fold
 * toggle, badge, sentence and the piece of text it explains; and which row each drawn line shows.
 */
import { keyLabel } from '../widgets/keys';
import { badgeElement } from './badge';
import type { ExplainRow } from '../../workbench/explain/rows';
import type { TreeFolds } from './tree-folds';

export interface TreeSpan {
  start: number;
  end: number;
}

export interface DraggedSpan extends TreeSpan {
  quantifier: boolean;
}

/** The row a drawn line shows, and its depth. */
export interface Drawn {
  row: ExplainRow;
  depth: number;
}

/** What the parts of one tree share: its element, what it shows, and the row of each drawn line. */
export interface TreeShared {
  readonly element: HTMLElement;
  rows: readonly ExplainRow[];
  source: string;
  /** More rows than make a tree big (see `bigTree`). */
  big: boolean;
  /** The span of the editor's selection, whose line is marked. */
  active: TreeSpan | null;
  /** The row of each drawn line (`.tree-row`). */
  readonly drawn: WeakMap<Element, Drawn>;
  /** The line pointed at, and the line marked for a drop; forgotten when the tree is drawn anew. */
  hovered: Element | null;
  marked: Element | null;
}

const tokenLimit = 40;

/** Makes the list item of a row's line, folded or open. */
export type LineMaker = (row: ExplainRow, depth: number, folded: boolean) => HTMLElement;

export function createLineMaker(shared: TreeShared, folds: TreeFolds, draggable: boolean): LineMaker {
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

  return (row, depth, folded) => {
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
      count.textContent = ` (${folds.rowsBelow(row)})`;
      label.append(count);
    }
    if (row.end > row.start) {
      const text = shared.source.slice(row.start, row.end);
      const token = document.createElement('code');
      token.className = 'tree-token';
      token.textContent = text.length > tokenLimit ? text.slice(0, tokenLimit) + '…' : text;
      div.append(token);
    }
    shared.drawn.set(div, { row, depth });
    return li;
  };
}

function contains(row: ExplainRow, span: TreeSpan): boolean {
  return span.start === span.end ? row.start <= span.start && span.start < row.end : row.start <= span.start && span.end <= row.end;
}

/** The index of the last top-level row that holds the span (0 where none does). */
export function topLevelAt(rows: readonly ExplainRow[], span: TreeSpan): number {
  let found = 0;
  for (let i = 0; i < rows.length; i++) if (contains(rows[i], span)) found = i;
  return found;
}

/** Marks the drawn line of the span (the line of exactly that span, else the last that holds it). */
export function markActiveLine(shared: TreeShared, start: number, end: number, scroll: boolean): void {
  const { element, drawn } = shared;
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
