/**
 * The marks of a long line drawn where the editor draws its text. The pattern and replacement
 * editors wrap their one line; past some 20,000 characters the editor draws the stretch in sight
 * only (its visible ranges), leaving gaps for the rest. Marks are handed to it for that stretch
 * alone: a pattern of 200,000 characters coloured whole is some 130,000 marks, which the editor
 * went through at every change although it draws a tenth of them.
 */
import { RangeSetBuilder, type Extension, type StateField } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';

/** Texts at least this long get marks in the editor's visible ranges only. */
export const windowFrom = 20_000;

/** The decorations of `set` that touch `ranges` (in order and apart). */
export function clipped(set: DecorationSet, ranges: readonly { from: number; to: number }[]): DecorationSet {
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

/** `set` as the editor draws it: whole for a short text, else the marks of its visible ranges. */
export function shownPart(set: DecorationSet, view: EditorView): DecorationSet {
  return view.state.doc.length < windowFrom ? set : clipped(set, view.visibleRanges);
}

/** Whether an update may have changed what `shownPart` answers for the same set. */
export function shownChanged(update: ViewUpdate): boolean {
  return update.docChanged || update.viewportChanged;
}

/** Draws the decorations a state field holds in the visible ranges of a long text. */
export function windowedDecorations(field: StateField<DecorationSet>): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = shownPart(view.state.field(field), view);
      }
      update(update: ViewUpdate) {
        const set = update.state.field(field);
        if (set !== update.startState.field(field) || shownChanged(update)) this.decorations = shownPart(set, update.view);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
