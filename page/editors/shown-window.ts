/**
 * The part of a long pattern that the editor gives marks to. The pattern and replacement editors
 * wrap their one line, so the editor draws all of it: a pattern of 200,000 characters coloured
 * whole is some 130,000 spans, which held the page for seconds. Past `windowFrom` characters only
 * the marks of the part in sight, and `windowMargin` characters either side of it, are drawn; the
 * window follows scrolling and the cursor, so what the user sees is coloured and marked as it would
 * be in full.
 */
import { RangeSetBuilder, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';

/** Texts at least this long get marks in their shown window only. */
export const windowFrom = 20_000;
/** Characters marked beyond each end of the part in sight. */
export const windowMargin = 2_000;

export interface ShownWindow {
  from: number;
  to: number;
}

const setWindow = StateEffect.define<ShownWindow>();

/** The window measured last, null while the text is short or before the first measure. */
const measured = StateField.define<ShownWindow | null>({
  create: () => null,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setWindow)) return effect.value;
    if (tr.newDoc.length < windowFrom) return null;
    return value && tr.docChanged ? { from: tr.changes.mapPos(value.from, -1), to: tr.changes.mapPos(value.to, 1) } : value;
  },
});

/**
 * The ranges of `state`'s text whose marks are drawn, in order and apart: all of it for a short
 * text; otherwise the measured window and the stretch around the cursor (a paste or a jump shows
 * the cursor before the next measure says what is in sight).
 */
export function shownRanges(state: EditorState): ShownWindow[] {
  const length = state.doc.length;
  if (length < windowFrom) return [{ from: 0, to: length }];
  const head = state.selection.main.head;
  const near = { from: Math.max(0, head - 2 * windowMargin), to: Math.min(length, head + 2 * windowMargin) };
  const window = state.field(measured, false) ?? null;
  if (window === null) return [near];
  const [first, second] = window.from <= near.from ? [window, near] : [near, window];
  if (second.from <= first.to) return [{ from: first.from, to: Math.max(first.to, second.to) }];
  return [first, second];
}

/** The decorations of `set` that touch `ranges` (in order and apart). */
export function clipped(set: DecorationSet, ranges: readonly ShownWindow[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  let before = -1;
  for (const range of ranges) {
    for (const cursor = set.iter(range.from); cursor.value !== null && cursor.from <= range.to; cursor.next()) {
      // A mark that reaches back into the range before was added with it.
      if (cursor.from > before) builder.add(cursor.from, cursor.to, cursor.value);
    }
    before = range.to;
  }
  return builder.finish();
}

/** `set` as the editor draws it: whole for a short text, else the marks of its shown ranges. */
export function shownPart(set: DecorationSet, state: EditorState): DecorationSet {
  return state.doc.length < windowFrom ? set : clipped(set, shownRanges(state));
}

/** Draws the decorations a state field holds in the shown ranges of a long text. */
export function windowedDecorations(field: StateField<DecorationSet>): Extension {
  return [measured, EditorView.decorations.compute([field, 'doc', 'selection', measured], (state) => shownPart(state.field(field), state))];
}

/** Whether an update may have changed the shown range. */
export function shownRangeChanged(update: ViewUpdate): boolean {
  return update.docChanged || update.selectionSet || update.startState.field(measured, false) !== update.state.field(measured, false);
}

/** What is in sight of the editor now: the part of its text inside every box that clips it. */
function inSight(view: EditorView): ShownWindow | null {
  let top = 0;
  let bottom = window.innerHeight;
  let left = 0;
  let right = window.innerWidth;
  for (let box: Element | null = view.scrollDOM; box !== null && box !== document.body; box = box.parentElement) {
    const rect = box.getBoundingClientRect();
    top = Math.max(top, rect.top);
    bottom = Math.min(bottom, rect.bottom);
    left = Math.max(left, rect.left);
    right = Math.min(right, rect.right);
  }
  if (bottom <= top || right <= left) return null;
  const from = view.posAtCoords({ x: left + 1, y: top + 1 }, false);
  const to = view.posAtCoords({ x: right - 1, y: bottom - 1 }, false);
  if (!Number.isFinite(from) || !Number.isFinite(to)) return null;
  return { from: Math.min(from, to), to: Math.max(from, to) };
}

/**
 * Measures what is in sight after each change of the editor and each scroll of a box around it,
 * and moves the window when the part in sight comes near or past its edge.
 */
const watcher = ViewPlugin.fromClass(
  class {
    private readonly boxes: Element[] = [];
    private readonly scrolled = () => this.measure();
    constructor(private readonly view: EditorView) {
      for (let box: Element | null = view.scrollDOM; box !== null && box !== document.body; box = box.parentElement) {
        box.addEventListener('scroll', this.scrolled, { passive: true });
        this.boxes.push(box);
      }
      this.measure();
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.geometryChanged || update.viewportChanged || update.selectionSet) this.measure();
    }
    measure() {
      if (this.view.state.doc.length < windowFrom) return;
      this.view.requestMeasure({
        key: this,
        read: (view) => inSight(view),
        write: (sight, view) => {
          if (sight === null) return;
          const length = view.state.doc.length;
          const window = view.state.field(measured);
          const edge = windowMargin / 2;
          if (window !== null) {
            const inside = window.from <= Math.max(0, sight.from - edge) && Math.min(length, sight.to + edge) <= window.to;
            const wide = window.to - window.from > sight.to - sight.from + 4 * windowMargin;
            if (inside && !wide) return;
          }
          const next = { from: Math.max(0, sight.from - windowMargin), to: Math.min(length, sight.to + windowMargin) };
          // Not while the view is drawing: the window moves in an update of its own.
          queueMicrotask(() => {
            if (view.state.doc.length >= windowFrom) view.dispatch({ effects: setWindow.of(next) });
          });
        },
      });
    }
    destroy() {
      for (const box of this.boxes) box.removeEventListener('scroll', this.scrolled);
    }
  },
);

/** The window's state and its watcher, for an editor whose marks are drawn in `shownRanges`. */
export function shownWindow(): Extension {
  return [measured, watcher];
}
