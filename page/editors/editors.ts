// The workbench's four editors: pattern, replacement, test text and the read-only result. This
// module configures them (key bindings, handlers, the paste filter, marks, listeners) and hands
// the main module the views with a few operations; what an edit sets off is the main module's,
// reached through `EditorHooks`.

import { Annotation, Compartment, EditorSelection, EditorState, Text, Transaction, type Extension } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  dropCursor,
  keymap,
  lineNumbers,
  placeholder,
  tooltips,
  type ViewUpdate,
} from '@codemirror/view';
import { history, historyKeymap, insertNewlineAndIndent, isolateHistory, standardKeymap } from '@codemirror/commands';
import { autocompletion, type CompletionSource } from '@codemirror/autocomplete';
import { completionTheme, tabAcceptsCompletion } from '../widgets/completions';
import { editorTheme } from './theme';
import { heldHeight } from './held-height';
import { caretOutsideEdits } from './caret-outside-edits';
import { pasteFilter, wholeText, type PasteFilterHooks } from './paste-filter';
import { patternMarks, replacedMarksEffect, replacementMarks, resultMarks, textMarks } from './marks';
import type { ReplacedText } from '../../workbench/run/run-loop';
import type { PreparedText } from '../../workbench/state/update';
import { createTextChanges, type TextChanges } from './text-changes';
import { nextTask } from '../../engines/next-task';

/** Tags a test text loaded from a file: it neither marks an opened file edited nor counts as user input. */
export const fileInput = Annotation.define<boolean>();

export interface PatternChange {
  /** Some transaction was typing or deleting. */
  typing: boolean;
  /** Some transaction was any input or deleting. */
  userEdit: boolean;
  /** The pattern before the change. */
  previous: string;
  /** A user edit replaced the whole previous pattern. */
  replacedWhole: boolean;
  /** Regular expressions found in code pasted as the whole pattern, or null. */
  codeRegexes: unknown[] | null;
  /** Some transaction was the user's (typed, pasted, dropped, undone), not the page's own. */
  byUser: boolean;
}

export interface EditorHooks extends Omit<PasteFilterHooks, 'codeRegexesFound'> {
  /**
   * Told at once, as each editor's document changes (before the queued `…Changed` hooks): the
   * pattern and the replacement as their text, the test text as its document, by reference.
   */
  patternDocument?(pattern: string): void;
  replacementDocument?(replacement: string): void;
  textDocument?(doc: Text): void;
  /** Queued after every change of the pattern (once per editor update). */
  patternChanged(change: PatternChange): void;
  /** The pattern's selection moved without a change. */
  patternSelected?(from: number, to: number): void;
  /** Queued after every change of the replacement; `byUser` when it was the user's. */
  replacementChanged(byUser: boolean): void;
  replacementSelected?(from: number, to: number): void;
  /** Queued after every change of the test text; `fileLoad` when it came from a file, `byUser` when it was the user's. */
  textChanged(fileLoad: boolean, byUser: boolean): void;
  /** A user edit other than a file load (drops a pending undo of New). */
  userInput?(): void;
  /** Any update of an editor with an undo history (refreshes the Undo and Redo buttons). */
  historyMayHaveChanged?(): void;
  /** Step to the next (1) or previous (-1) match. */
  stepMatch(direction: 1 | -1): void;
  /** The pattern editor lost focus. */
  patternBlurred?(): void;
  /** Open the Insert-token menu at a point of the window. */
  openInsertMenu?(at: { x: number; y: number }): void;
  /** One step through the pattern history (-1 back, 1 forward). */
  historyStep?(direction: 1 | -1): void;
  /** A span dragged from the explanation dropped into the pattern; answers true when it was handled. */
  dropSpan?(event: DragEvent, view: EditorView): boolean;
  /** A file dropped on the test text. */
  openDroppedFile?(file: File): void;
  /** Completion sources (their Part of the page supplies them). */
  patternCompletions?: CompletionSource;
  replacementCompletions?: CompletionSource;
}

export interface Editors {
  pattern: EditorView;
  replacement: EditorView;
  text: EditorView;
  result: EditorView;
  /** Puts the pattern's colouring in its slot. */
  setPatternColouring(extension: Extension): void;
  setReplacementColouring(extension: Extension): void;
  /** Shows a replaced text in the result editor with its spans; null empties it. */
  setResult(replaced: ReplacedText | null): void;
  /** The changes of the text since one of its recent documents (see `TextChanges.since`). */
  textEditsSince(document: unknown): ReturnType<TextChanges['since']>;
}

/**
 * Puts `insert` in place of a span of an editor's text, as the user's edit of that `kind` that
 * leaves the cursor after it, and gives the editor the focus; nothing when the span no longer
 * holds `text` (it was edited since it was offered).
 */
export function replaceSpan(view: EditorView, span: { start: number; end: number }, text: string, insert: string, kind: string): void {
  if (span.end > view.state.doc.length || view.state.sliceDoc(span.start, span.end) !== text) return;
  view.dispatch({
    changes: { from: span.start, to: span.end, insert },
    selection: EditorSelection.cursor(span.start + insert.length),
    userEvent: kind,
  });
  view.focus();
}

/** Replaces an editor's whole text as the page's own edit (the paste filter lets it through), cursor at the end. */
export function replaceWholeText(view: EditorView, text: string): void {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    selection: { anchor: text.length },
    // Its own undo step, never merged with typing just before or after it.
    annotations: [wholeText.of(true), isolateHistory.of('full')],
  });
}

/** A text longer than this is made into the editor's lines a slice at a time (see `prepareText`). */
export const textSliceLength = 4_000_000;

/** The document `prepareText` made, for the `loadText` of the same string. */
let prepared: { text: string; doc: Text } | null = null;

/** The string each document that `loadText` made from a prepared one was made from: the same
 * text, since only a line feed breaks a line and the lines are joined with it again. */
const madeFrom = new WeakMap<Text, string>();

/** The Latin-1 bytes a document loaded by `loadPrepared` was made from, until they are taken. */
const latin1Of = new WeakMap<Text, Uint8Array>();

/**
 * A document of `length` characters made a slice of about `slice` (to the end of a line) a task:
 * `lineEnd(from)` answers where the line that holds `from` ends (-1 past the last), `piece` the
 * text between two offsets.
 */
async function documentInSlices(
  length: number,
  slice: number,
  lineEnd: (from: number) => number,
  piece: (from: number, to: number) => string,
): Promise<Text> {
  let doc: Text | null = null;
  for (let from = 0; from < length; ) {
    if (doc) await nextTask();
    const end = from + slice < length ? lineEnd(from + slice) : -1;
    const to = end === -1 ? length : end + 1;
    // A slice ends after a line feed, so its last line is empty and the next slice's first line
    // joins it.
    const part = Text.of(piece(from, to).split('\n'));
    doc = doc ? doc.append(part) : part;
    from = to;
  }
  // What the caller does with a document made over several tasks begins in a task of its own.
  if (length > slice) await nextTask();
  return doc ?? Text.empty;
}

/**
 * Makes the test editor's document of a large `text` ahead of `loadText`, a slice of `slice`
 * characters (to the end of a line) a task: made at once, the lines of a 49 MB text held the page
 * for about a second. The next `loadText` of the same string takes it.
 */
export async function prepareText(text: string, slice = textSliceLength): Promise<void> {
  prepared = null;
  if (text.length <= slice) return;
  const doc = await documentInSlices(text.length, slice, (from) => text.indexOf('\n', from), (from, to) => text.slice(from, to));
  prepared = { text, doc };
}

/** A test text made ready for `loadPrepared` from its Latin-1 bytes. */
export type { PreparedText };

/**
 * The test editor's document of a text given as Latin-1 bytes (none from 0x80 to 0x9F, which the
 * web's Latin-1 decoder reads as Windows-1252), made as `prepareText` makes it, each slice decoded
 * in its own task: decoded at once, a 49 MB text held the page for a quarter of a second.
 */
export async function prepareLatin1Text(bytes: Uint8Array, slice = textSliceLength): Promise<PreparedText> {
  const decoder = new TextDecoder('latin1');
  let text = '';
  const doc = await documentInSlices(bytes.length, slice, (from) => bytes.indexOf(0x0a, from), (from, to) => {
    const piece = decoder.decode(bytes.subarray(from, to));
    text += piece;
    return piece;
  });
  return { doc, text, latin1: bytes };
}

function loadDocument(view: EditorView, insert: string | Text): void {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert },
    selection: { anchor: 0 },
    annotations: [wholeText.of(true), fileInput.of(true)],
  });
}

/** Loads a test text from a file: the whole text, tagged as file input. A text made ready by
 * `prepareText` goes in as the document made from it. */
export function loadText(view: EditorView, text: string): void {
  const ready = prepared !== null && prepared.text === text ? prepared.doc : null;
  prepared = null;
  loadDocument(view, ready ?? text);
  if (ready) madeFrom.set(view.state.doc, text);
}

/** Loads a text made ready by `prepareLatin1Text`, as `loadText` loads a text; its bytes go with
 * the document, for the matching worker (`takeLatin1`). Its string is never compared or read. */
export function loadPrepared(view: EditorView, ready: PreparedText): void {
  prepared = null;
  loadDocument(view, ready.doc);
  madeFrom.set(view.state.doc, ready.text);
  latin1Of.set(view.state.doc, ready.latin1);
}

/** The Latin-1 bytes that `doc` was made from (see `loadPrepared`), once: handed to the matching
 * worker, they spare sending it the text. Null when there are none, or no longer. */
export function takeLatin1(doc: Text): Uint8Array | null {
  const bytes = latin1Of.get(doc) ?? null;
  latin1Of.delete(doc);
  return bytes;
}

/** A document's text: for one that `loadText` made from a prepared text, that very string, where
 * joining hundreds of thousands of lines again would hold the page for a good part of a second;
 * for any other, the string joined the first time it was asked for. */
export function documentText(doc: Text): string {
  let text = madeFrom.get(doc);
  if (text === undefined) {
    text = doc.toString();
    madeFrom.set(doc, text);
  }
  return text;
}


/**
 * Typed characters go into the editor as a transaction straight from the `beforeinput` event, and
 * the web view's own insertion is prevented: in WebKitGTK that insertion, and CodeMirror reading
 * it back from the DOM, take several milliseconds of each keystroke before the pattern can run.
 * Composition, replacement text and every other kind of input keep the usual way.
 */
export const typedTextAtOnce: Extension = EditorView.domEventHandlers({
  beforeinput(event, view) {
    const text = event.data;
    if (event.inputType !== 'insertText' || !text || event.isComposing || view.composing || view.state.readOnly) return false;
    const { from, to } = view.state.selection.main;
    const insert = () => view.state.update(view.state.replaceSelection(text), { userEvent: 'input.type', scrollIntoView: true });
    event.preventDefault();
    if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
    return true;
  },
});

/** A typed character or a deletion. */
const isTyping = (tr: Transaction): boolean => tr.isUserEvent('input.type') || tr.isUserEvent('delete');

/** A change the user made (any user event), not one the page made or a file it loaded. */
const isByUser = (tr: Transaction): boolean => tr.annotation(Transaction.userEvent) !== undefined && !tr.annotation(fileInput);

export function createEditors(
  elements: { pattern: HTMLElement; replacement: HTMLElement; text: HTMLElement; result: HTMLElement },
  initial: { pattern: string; replacement: string; text: string | Text },
  hooks: EditorHooks,
): Editors {
  // Only a line feed breaks a line: the test text and the result keep carriage returns as they
  // are, so a CRLF file is matched as it was read, and a CR LF pasted into the pattern reaches
  // the paste filter whole.
  const keepCarriageReturns = EditorState.lineSeparator.of('\n');
  const patternColouring = new Compartment();
  const replacementColouring = new Compartment();
  let codeRegexes: unknown[] | null = null;

  // Typing, pasting, dropping and completing count as user input; deleting alone does not, so
  // clearing a character after New keeps its Undo.
  const isUserInput = (tr: Transaction) =>
    (tr.isUserEvent('input') || tr.isUserEvent('move.drop')) && !tr.annotation(fileInput);

  const sharedBase: Extension = [
    editorTheme,
    history(),
    drawSelection(),
    caretOutsideEdits,
    keymap.of([...standardKeymap, ...historyKeymap]),
    EditorView.updateListener.of((update) => {
      hooks.historyMayHaveChanged?.();
      if (update.transactions.some(isUserInput)) hooks.userInput?.();
    }),
  ];

  const patternMaySpan = () => hooks.patternMaySpanLines(patternView.state.doc.toString());
  const patternKeys = keymap.of([
    {
      key: 'Mod-i',
      run: (view) => {
        const caret = view.coordsAtPos(view.state.selection.main.head);
        if (caret && hooks.openInsertMenu) hooks.openInsertMenu({ x: caret.left, y: caret.bottom + 6 });
        return true;
      },
    },
    {
      key: 'Enter',
      run: (view) => {
        if (patternMaySpan()) return insertNewlineAndIndent(view);
        hooks.stepMatch(1);
        return true;
      },
    },
    { key: 'Mod-Enter', run: () => (hooks.stepMatch(1), true) },
    { key: 'Shift-Enter', run: () => (hooks.stepMatch(-1), true) },
    { key: 'Alt-ArrowUp', run: () => (hooks.historyStep?.(-1), true) },
    { key: 'Alt-ArrowDown', run: () => (hooks.historyStep?.(1), true) },
  ]);

  const patternHandlers = EditorView.domEventHandlers({
    contextmenu(event) {
      event.preventDefault();
      hooks.openInsertMenu?.({ x: event.clientX, y: event.clientY });
      return true;
    },
    blur() {
      hooks.patternBlurred?.();
      return false;
    },
    drop(event, view) {
      return hooks.dropSpan ? hooks.dropSpan(event, view) : false;
    },
  });

  // The list is put in the page's body: the editor keeps its layout to itself (see
  // `heldHeight`), so a list inside it would be cut at its edge.
  const completion = (source: CompletionSource | undefined): Extension =>
    source
      ? [autocompletion({ override: [source], icons: false }), tooltips({ parent: document.body }), completionTheme, tabAcceptsCompletion]
      : [];

  const patternListener = EditorView.updateListener.of((update: ViewUpdate) => {
    if (!update.docChanged) {
      if (update.selectionSet) {
        const { from, to } = update.state.selection.main;
        hooks.patternSelected?.(from, to);
      }
      return;
    }
    hooks.patternDocument?.(update.state.doc.toString());
    const trs = update.transactions;
    const typing = trs.some(isTyping);
    const userEdit = trs.some((tr) => tr.isUserEvent('input') || tr.isUserEvent('delete'));
    let replacedWhole = false;
    const previous = update.startState.doc.toString();
    if (userEdit) {
      update.changes.iterChangedRanges((fromA, toA) => {
        if (fromA === 0 && toA === previous.length) replacedWhole = true;
      });
    }
    const found = codeRegexes && codeRegexes.length > 0 ? codeRegexes : null;
    codeRegexes = null;
    const byUser = trs.some(isByUser);
    queueMicrotask(() => hooks.patternChanged({ typing, userEdit, previous, replacedWhole, codeRegexes: found, byUser }));
  });

  const patternView = new EditorView({
    parent: elements.pattern,
    state: EditorState.create({
      doc: initial.pattern,
      extensions: [
        keepCarriageReturns,
        patternKeys,
        patternHandlers,
        dropCursor(),
        completion(hooks.patternCompletions),
        sharedBase,
        patternColouring.of([]),
        patternMarks(),
        placeholder('regular expression'),
        pasteFilter('pattern', { ...hooks, codeRegexesFound: (found) => (codeRegexes = found) }),
        typedTextAtOnce,
        EditorView.lineWrapping,
        heldHeight,
        patternListener,
      ],
    }),
  });

  const replacementView = new EditorView({
    parent: elements.replacement,
    state: EditorState.create({
      doc: initial.replacement,
      extensions: [
        completion(hooks.replacementCompletions),
        sharedBase,
        replacementColouring.of([]),
        replacementMarks(),
        pasteFilter('replacement', hooks),
        EditorView.lineWrapping,
        heldHeight,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) {
            hooks.replacementDocument?.(update.state.doc.toString());
            const byUser = update.transactions.some(isByUser);
            queueMicrotask(() => hooks.replacementChanged(byUser));
          }
          else if (update.selectionSet) {
            const { from, to } = update.state.selection.main;
            hooks.replacementSelected?.(from, to);
          }
        }),
      ],
    }),
  });


  const textChanges = createTextChanges();
  const textView = new EditorView({
    parent: elements.text,
    state: EditorState.create({
      doc: initial.text,
      extensions: [
        keepCarriageReturns,
        sharedBase,
        lineNumbers(),
        textMarks(),
        placeholder('Paste text to test against, or drop a file here'),
        EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          textChanges.record(update.startState.doc, update.changes, update.state.doc);
          hooks.textDocument?.(update.state.doc);
          const fileLoad = update.transactions.some((tr) => tr.annotation(fileInput) === true);
          const byUser = update.transactions.some(isByUser);
          queueMicrotask(() => hooks.textChanged(fileLoad, byUser));
        }),
        EditorView.domEventHandlers({
          drop(event) {
            const file = event.dataTransfer?.files?.[0];
            if (!file) return false;
            event.preventDefault();
            hooks.openDroppedFile?.(file);
            return true;
          },
        }),
      ],
    }),
  });

  // The result editor's lines, as last set.
  let shownLines: readonly string[] = [''];
  const resultView = new EditorView({
    parent: elements.result,
    state: EditorState.create({
      doc: '',
      extensions: [keepCarriageReturns, editorTheme, drawSelection(), lineNumbers(), EditorState.readOnly.of(true), resultMarks()],
    }),
  });

  return {
    pattern: patternView,
    replacement: replacementView,
    text: textView,
    result: resultView,
    setPatternColouring: (extension) => patternView.dispatch({ effects: patternColouring.reconfigure(extension) }),
    setReplacementColouring: (extension) =>
      replacementView.dispatch({ effects: replacementColouring.reconfigure(extension) }),
    setResult(replaced) {
      const lines = replaced ? replaced.lines ?? replaced.text.split('\n') : [''];
      // Only the lines that differ from those shown change: laying out a whole new text of
      // megabytes costs the view far more than finding where the two differ, and a key in the
      // pattern often leaves the replaced text as it was. The lines go in as the editor's own
      // document, never joined into one text to be split again.
      resultView.dispatch({
        changes: lineChange(resultView.state.doc, shownLines, lines),
        effects: replacedMarksEffect(replaced),
      });
      shownLines = lines;
    },
    textEditsSince: (document) => textChanges.since(document, textView.state.doc),
  };
}

/**
 * The one change that makes `doc`, whose lines are `before`, into the lines `after`: the lines
 * between those they share at either end, or none when they are the same.
 */
export function lineChange(doc: Text, before: readonly string[], after: readonly string[]): { from: number; to: number; insert: Text } | [] {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before[start] === after[start]) start++;
  if (start === before.length && start === after.length) return [];
  // At least one line of each stays in the change, so that it starts and ends on a line.
  start = Math.min(start, shorter - 1);
  let end = 0;
  while (end < shorter - 1 - start && before[before.length - 1 - end] === after[after.length - 1 - end]) end++;
  return {
    from: doc.line(start + 1).from,
    to: doc.line(before.length - end).to,
    insert: Text.of(after.slice(start, after.length - end)),
  };
}
