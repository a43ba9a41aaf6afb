/**
 * The review's list of files, drawn only where it can be seen: a replacement across a whole folder
 * reviews thousands of files, and a row each at once held the page for seconds. The list is its own
 * scroll box; the rows crossing its view (and half a view above and below) are drawn, and empty
 * space of the other rows' height stands in for the rest, so the scroll bar keeps its meaning.
 * Rows may differ in height (a file's changes open inside its row): each drawn row is measured.
 *
 * A row that stays in sight is never drawn anew, so focus and what the user opened stay put; a
 * row the caller marks kept (its changes were opened) is set aside when it leaves and put back as
 * it was. A screen reader hears the list with its full length through `aria-setsize`.
 */
import { RowHeights } from '../widgets/row-window';
import { element } from '../widgets/element';

export interface ReviewRows {
  /** Each row drawn now, with its index. */
  drawn(): Iterable<[number, HTMLElement]>;
  /** Keeps row `i` as it is when it leaves the view, to put it back unchanged later. */
  keep(i: number): void;
  /** Measures the rows again and draws those now in sight; after a row changed height. */
  refresh(): void;
}

/** A row's height before any is measured: low, so that the first rows drawn fill the view. */
const guessedRowHeight = 20;
/** The view taken when the list has no layout yet (the dialog not shown). */
const unlaidHeight = 600;

/**
 * Draws rows `0` to `count - 1` of `list` with `makeRow`, those in sight only, and again on every
 * scroll and resize; `refresh` once the list is shown, so that its height is read.
 */
export function drawReviewRows(list: HTMLElement, count: number, makeRow: (i: number) => HTMLElement): ReviewRows {
  const heights = new RowHeights(guessedRowHeight);
  const drawn = new Map<number, HTMLElement>();
  const kept = new Map<number, HTMLElement>();
  const before = element('div', 'files-review-space');
  const after = element('div', 'files-review-space');
  for (const space of [before, after]) space.setAttribute('aria-hidden', 'true');
  list.setAttribute('role', 'list');
  list.replaceChildren(before, after);
  let first = 0;

  function rowFor(i: number): HTMLElement {
    const made = kept.get(i) ?? makeRow(i);
    made.setAttribute('role', 'listitem');
    made.setAttribute('aria-setsize', String(count));
    made.setAttribute('aria-posinset', String(i + 1));
    made.dataset.row = String(i);
    return made;
  }

  /** Draws rows `from` to `to`, keeping those already drawn in between. */
  function draw(from: number, to: number): void {
    for (const [i, row] of drawn) {
      if (i >= from && i < to) continue;
      // Focus comes to rest on the list itself when the row holding it leaves the view. (Focusable
      // only from then: a dialog opening gives its focus to the first focusable element.)
      if (row.contains(document.activeElement)) {
        list.tabIndex = -1;
        list.focus({ preventScroll: true });
      }
      row.remove();
      drawn.delete(i);
    }
    // Rows still drawn stay where they are, between the new rows above and below them.
    const stayed = drawn.size > 0;
    const above: HTMLElement[] = [];
    const below: HTMLElement[] = [];
    for (let i = from; i < to; i++) {
      if (drawn.has(i)) continue;
      const row = rowFor(i);
      drawn.set(i, row);
      (stayed && i < first ? above : below).push(row);
    }
    before.after(...above);
    after.before(...below);
    first = from;
    before.style.height = `${heights.span(0, from)}px`;
    after.style.height = `${heights.span(to, count)}px`;
  }

  /** The rows crossing the view, half a view to either side included. */
  function inSight(): { from: number; to: number } {
    const height = list.clientHeight || unlaidHeight;
    const top = list.scrollTop;
    const range = heights.range(count, top - height / 2, top + height * 1.5);
    return { from: range.first, to: range.end };
  }

  /** Takes the drawn rows' heights; answers whether any differs from what was taken before. */
  function measure(): boolean {
    let changed = false;
    for (const [i, row] of drawn) {
      const height = row.getBoundingClientRect().height;
      if (height > 0) changed = heights.set(i, height) || changed;
    }
    return changed;
  }

  function update(): void {
    if (count === 0) return;
    // Measured heights move the rows in sight; twice settles it, as rows mostly share one height.
    for (let pass = 0; pass < 3; pass++) {
      const { from, to } = inSight();
      draw(from, to);
      if (pass === 2 || !measure()) return;
    }
  }

  // Tabbing onto the last row drawn scrolls it into view, which draws the rows after it.
  list.addEventListener('scroll', update, { passive: true });
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(update).observe(list);
  update();

  return {
    drawn: () => drawn.entries(),
    keep(i) {
      const row = drawn.get(i);
      if (row) kept.set(i, row);
    },
    refresh: update,
  };
}
