// The page's selection is let go of before the editor redraws an edit made while it has the
// focus; the editor sets it again where the edit leaves it, in the same task, once its lines are
// redrawn (it reads the page's selection after every redraw, and sets it when it differs).
//
// The web view pays dearly when a node that holds the focused selection is taken out of the page,
// as the editor does with the text node at the caret when a key changes it: a character typed at
// the start of the test text, or the "m" of "(\w+)m" deleted, made the frame that showed the key
// cost 20 to 40 ms of the page's own time to lay out and paint, against 2 to 5 without a
// selection in the way.

import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';

export const caretOutsideEdits = ViewPlugin.fromClass(
  class {
    constructor(readonly view: EditorView) {}

    // The editor updates its plugins before it redraws its lines for the same update.
    update(update: ViewUpdate) {
      const { view } = this;
      // An input method's composition keeps the caret where the input method put it.
      if (!update.docChanged || !view.hasFocus || view.composing || view.compositionStarted) return;
      const selection = document.getSelection();
      if (!selection || selection.rangeCount === 0) return;
      if (!view.contentDOM.contains(selection.anchorNode) && !view.contentDOM.contains(selection.focusNode)) return;
      selection.removeAllRanges();
    }
  },
);
