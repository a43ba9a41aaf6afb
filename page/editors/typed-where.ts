// Keys land in the field that had the focus when they were typed. The web view hands the page its
// keys and its clicks in two queues, each waiting for the page to take the last: while the page is
// busy, a click made after some keys can reach it before them, and the keys would follow the focus
// the click moved. Every event carries the time it was made, so a key made before the last click
// that moved the focus goes where the focus stood then.

import { EditorView, runScopeHandlers } from '@codemirror/view';

/** The text a key types by itself: one character, with no Ctrl, Alt or Meta; else null. */
function typedText(event: KeyboardEvent): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  return [...event.key].length === 1 ? event.key : null;
}

/** Types `event`'s key into a code editor as its own keys would; false when it does nothing there. */
function typeIntoEditor(view: EditorView, event: KeyboardEvent): boolean {
  if (view.state.readOnly) return false;
  const text = typedText(event);
  if (text === null) return runScopeHandlers(view, event, 'editor');
  const { from, to } = view.state.selection.main;
  const insert = () => view.state.update(view.state.replaceSelection(text), { userEvent: 'input.type', scrollIntoView: true });
  if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
  return true;
}

/** Types `event`'s key into a plain text field: a character, Backspace or Delete; false for any other key. */
function typeIntoField(field: HTMLInputElement | HTMLTextAreaElement, event: KeyboardEvent): boolean {
  if (field.readOnly || field.disabled) return false;
  const text = typedText(event);
  let start = field.selectionStart ?? field.value.length;
  let end = field.selectionEnd ?? start;
  let inputType = 'insertText';
  if (text === null) {
    if (event.key !== 'Backspace' && event.key !== 'Delete') return false;
    if (start === end) {
      if (event.key === 'Backspace') start = Math.max(0, start - 1);
      else end = Math.min(field.value.length, end + 1);
    }
    inputType = event.key === 'Backspace' ? 'deleteContentBackward' : 'deleteContentForward';
  }
  field.setRangeText(text ?? '', start, end, 'end');
  field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType, data: text }));
  return true;
}

/** Where a key typed at the time of the last focus-moving click belongs: that field, or null. */
function fieldOf(element: Element | null): EditorView | HTMLInputElement | HTMLTextAreaElement | null {
  if (element === null || !element.isConnected) return null;
  const editor = element.closest('.cm-editor');
  if (editor) return EditorView.findFromDOM(editor as HTMLElement);
  if (element instanceof HTMLTextAreaElement) return element;
  if (element instanceof HTMLInputElement && /^(text|search|url|email|tel|password|)$/.test(element.type)) return element;
  return null;
}

/** Keeps every key typed in `document` with the field focused when it was typed. */
export function keepKeysWhereTyped(document: Document): void {
  // The last click: when it was made and what had the focus just before it.
  let click: { at: number; focused: Element | null } | null = null;
  document.addEventListener(
    'mousedown',
    (event) => {
      click = { at: event.timeStamp, focused: document.activeElement };
    },
    true,
  );
  document.addEventListener(
    'keydown',
    (event) => {
      if (click === null || event.timeStamp >= click.at) return;
      const focused = click.focused;
      if (focused === document.activeElement || focused?.contains(document.activeElement)) return;
      const field = fieldOf(focused);
      if (field === null) return;
      const typed = field instanceof EditorView ? typeIntoEditor(field, event) : typeIntoField(field, event);
      if (!typed) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
}
