// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { standardKeymap } from '@codemirror/commands';
import { keepKeysWhereTyped } from './typed-where';

keepKeysWhereTyped(document);

// The focus, as the page reads it (focusing a code editor in this DOM makes it read its selection
// back in the middle of an update).
let focused: Element = document.body;
Object.defineProperty(document, 'activeElement', { get: () => focused, configurable: true });

function editor(doc: string): EditorView {
  const parent = document.createElement('div');
  document.body.append(parent);
  return new EditorView({ parent, state: EditorState.create({ doc, selection: { anchor: doc.length }, extensions: keymap.of(standardKeymap) }) });
}

/** An event made at `at` on the page's clock. */
function madeAt<E extends Event>(event: E, at: number): E {
  Object.defineProperty(event, 'timeStamp', { value: at });
  return event;
}

/** A click at `at` that moves the focus from where it stands to `to`. */
function clickAt(at: number, to: HTMLElement): void {
  to.dispatchEvent(madeAt(new MouseEvent('mousedown', { bubbles: true }), at));
  focused = to;
}

/** Dispatches a key made at `at` where the focus now stands; answers whether the page let it through there. */
function keyAt(at: number, key: string): boolean {
  return focused.dispatchEvent(madeAt(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }), at));
}

describe('keys typed before a click that moved the focus', () => {
  it('go to the editor that had the focus, in order; keys typed after the click stay where the focus is', () => {
    const pattern = editor('ab');
    const replacement = editor('');
    focused = pattern.contentDOM;
    clickAt(1_000, replacement.contentDOM);
    expect(keyAt(990, 'c')).toBe(false);
    expect(keyAt(995, 'd')).toBe(false);
    expect(keyAt(996, 'Backspace')).toBe(false);
    expect(keyAt(997, 'e')).toBe(false);
    expect(keyAt(1_010, 'f')).toBe(true);
    expect(pattern.state.doc.toString()).toBe('abce');
    expect(replacement.state.doc.toString()).toBe('');
  });

  it('go to the plain text box that had the focus; a chord not typed there goes on', () => {
    const box = document.createElement('textarea');
    box.value = 'one';
    document.body.append(box);
    const other = editor('');
    focused = box;
    box.setSelectionRange(3, 3);
    let input = 0;
    box.addEventListener('input', () => input++);
    clickAt(2_000, other.contentDOM);
    expect(keyAt(1_990, 's')).toBe(false);
    expect(keyAt(1_991, 'Backspace')).toBe(false);
    expect(keyAt(1_992, '!')).toBe(false);
    const copy = madeAt(new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true }), 1_993);
    expect(other.contentDOM.dispatchEvent(copy)).toBe(true);
    expect(box.value).toBe('one!');
    expect(input).toBe(3);
    expect(other.state.doc.toString()).toBe('');
  });

  it('a click that left the focus in place changes nothing', () => {
    const box = document.createElement('textarea');
    box.value = 'x';
    document.body.append(box);
    focused = box;
    clickAt(3_000, box);
    expect(keyAt(2_990, 'y')).toBe(true);
    expect(box.value).toBe('x');
  });
});
