// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { StateEffect } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { heldHeight } from './held-height';

/** A frame of the page's, in which the editor's measures run. */
const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));

describe('the held height', () => {
  it('stays held when the editor rewrites its class, as it does on each focus and blur', async () => {
    const parent = document.createElement('div');
    document.body.append(parent);
    const view = new EditorView({ parent, doc: 'ab(c)', extensions: [heldHeight] });
    // The page lays the editor out; this document has no layout of its own.
    view.dom.getClientRects = () => [new DOMRect(0, 0, 200, 30)] as unknown as DOMRectList;
    view.requestMeasure();
    await frame();
    expect(view.dom.classList.contains('held-height')).toBe(true);

    // A change of the editor's own classes, as taking or losing the focus makes (`cm-focused`),
    // sets its class attribute anew.
    view.dispatch({ effects: StateEffect.appendConfig.of(EditorView.editorAttributes.of({ class: 'probe' })) });
    view.dispatch({ changes: { from: 0, insert: 'x' } });
    await frame();
    expect(view.dom.classList.contains('probe')).toBe(true);
    expect(view.dom.classList.contains('held-height')).toBe(true);
    view.destroy();
  });

  it('holds nothing while the editor is hidden', async () => {
    const parent = document.createElement('div');
    document.body.append(parent);
    const view = new EditorView({ parent, doc: 'ab', extensions: [heldHeight] });
    view.dom.getClientRects = () => [] as unknown as DOMRectList;
    view.requestMeasure();
    await frame();
    expect(view.dom.classList.contains('held-height')).toBe(false);
    expect(view.dom.style.height).toBe('');
    view.destroy();
  });
});
