// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { EditorSelection } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { caretOutsideEdits } from './caret-outside-edits';

// The web view tells of a change of the selection in a task of its own; this document tells of it
// at once, from inside the editor's update, where the editor may not take it.
document.addEventListener('selectionchange', (event) => event.stopImmediatePropagation(), { capture: true });

/** An editor with the plugin, and a plugin after it that notes whether the page had a selection at the redraw. */
function focusedEditor(doc: string) {
  const parent = document.createElement('div');
  document.body.append(parent);
  const seen: number[] = [];
  const watcher = ViewPlugin.define(() => ({ update: () => void seen.push(document.getSelection()?.rangeCount ?? -1) }));
  const view = new EditorView({ parent, doc, extensions: [caretOutsideEdits, watcher] });
  view.focus();
  return { view, seen };
}

/** Where the page's selection stands, as a position in the editor's text. */
const domCaret = (view: EditorView) => {
  const selection = document.getSelection()!;
  return view.posAtDOM(selection.focusNode!, selection.focusOffset);
};

describe('the caret during an edit', () => {
  it('is let go of before the redraw, and set again where the edit leaves it', () => {
    const { view, seen } = focusedEditor('ab(c)m');
    expect(view.hasFocus).toBe(true);
    view.dispatch({ selection: EditorSelection.cursor(6) });
    seen.length = 0;
    view.dispatch({ changes: { from: 5, to: 6 }, selection: EditorSelection.cursor(5), userEvent: 'delete.backward' });
    expect(seen).toEqual([0]);
    expect(document.getSelection()!.rangeCount).toBe(1);
    expect(domCaret(view)).toBe(5);

    view.dispatch({ changes: { from: 0, insert: 'x' }, userEvent: 'input.type' });
    expect(view.state.selection.main.head).toBe(6);
    expect(domCaret(view)).toBe(6);
    view.destroy();
  });

  it('is left alone when only the selection moves, or the editor has no focus', () => {
    const { view, seen } = focusedEditor('abc');
    seen.length = 0;
    view.dispatch({ selection: EditorSelection.cursor(1) });
    expect(seen).toEqual([1]);
    view.contentDOM.blur();
    document.getSelection()!.collapse(document.body, 0);
    seen.length = 0;
    view.dispatch({ changes: { from: 0, insert: 'x' } });
    expect(seen).toEqual([1]);
    view.destroy();
  });
});
