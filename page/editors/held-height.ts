// An editor whose height follows its content, held on the editor as a length of its own so that
// the page's stylesheet can keep the editor's layout to itself (`contain: size layout` on
// `.held-height`): a key typed then lays out and repaints the editor alone, not every box around
// it. The height is written only when the content's changes, as a pattern wraps onto a line more.
//
// The class goes through the editor's own attributes: the editor rewrites its element's class
// whenever it takes or loses the focus, and a class added from outside would go with the first
// blur, leaving every later key to lay out and repaint the whole page.

import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';

/** The vertical padding and borders of `element`, in pixels. */
function verticalChrome(element: HTMLElement): number {
  const style = getComputedStyle(element);
  return ['paddingTop', 'paddingBottom', 'borderTopWidth', 'borderBottomWidth']
    .map((side) => parseFloat(style[side as 'paddingTop']) || 0)
    .reduce((sum, length) => sum + length, 0);
}

export const heldHeight = ViewPlugin.fromClass(
  class {
    /** Whether the editor has been measured and its height held. */
    held = false;

    constructor(readonly view: EditorView) {
      this.measure();
    }

    update(update: ViewUpdate) {
      if (update.docChanged || update.heightChanged || update.geometryChanged) this.measure();
    }

    measure() {
      this.view.requestMeasure({
        key: this,
        read: (view) => {
          // A hidden editor has no height to hold: it keeps the last until it is shown.
          if (view.dom.getClientRects().length === 0) return null;
          // The content's own height as the editor measured it (the content element itself
          // stretches to the height held), with the padding and borders around it.
          return Math.ceil(view.contentHeight + verticalChrome(view.scrollDOM) + verticalChrome(view.dom));
        },
        write: (height, view) => {
          if (height === null || view.dom.style.height === `${height}px`) return;
          view.dom.style.height = `${height}px`;
          // Kept to itself only once it has a height: an editor made hidden takes its content's
          // height as usual until it is first shown and measured. Set here at once, and named in
          // the editor's attributes (below) from its next update on.
          this.held = true;
          view.dom.classList.add('held-height');
        },
      });
    }
  },
  {
    provide: (plugin) => EditorView.editorAttributes.of((view) => (view.plugin(plugin)?.held ? { class: 'held-height' } : null)),
  },
);
