/**
 * The commands the editors carry out for the other parts: writing and loading their texts,
 * marking and selecting spans, their undo steps, the Find or Replace mode, the run's marks, and
 * the queries of their texts, selections and histories.
 */
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { redo as redoCommand, redoDepth, undo as undoCommand, undoDepth } from '@codemirror/commands';
import type { ReplacedText } from '../engines/contract';
import type { PageCommandTable } from '../workbench/state/commands';
import type { ShownRun, TextLoad } from '../workbench/state/update';
import type { PageState } from '../workbench/workspace/page-state';
import { loadPrepared, loadText, replaceSpan, replaceWholeText, type Editors } from './editors/editors';
import { setCurrentMatch, setDebugMark, setHoverMark } from './editors/marks';
import type { AfterDraw } from './editors/after-draw';
import type { ReplaceMode } from './editors/replace-mode';
import type { RunMarks } from './editors/run-marks';
import { insertToken, type InsertionContext } from './insert/insertion';

export interface EditorParts {
  editors: Editors;
  replaceMode: ReplaceMode;
  runMarks: RunMarks;
  settling: AfterDraw;
  insertion: InsertionContext;
  state(): PageState;
  /** What the runs show in the editors now. */
  shown(): ShownRun;
  recolour(): void;
}

export function addEditorCommands(commands: PageCommandTable, parts: EditorParts): void {
  const { editors, replaceMode, runMarks, settling, insertion, state, shown } = parts;
  commands.add('settle', ({ afterDraw }) => (afterDraw ? settling.afterDraw() : settling.soon()));
  commands.add('focusPattern', () => editors.pattern.focus());
  commands.add('writePattern', (pattern) => replaceWholeText(editors.pattern, pattern));
  commands.add('writeReplacement', (replacement) => replaceWholeText(editors.replacement, replacement));
  commands.add('writeText', (text) => replaceWholeText(editors.text, text));
  commands.add('appendText', (text) => editors.text.dispatch({ changes: { from: state().text.length, insert: text } }));
  commands.add('loadText', (load) => loadInText(load));
  commands.add('recolour', () => parts.recolour());
  commands.add('markDebug', (mark) => setDebugMark(editors.pattern, mark));
  commands.add('measurePatternEditors', () => {
    editors.pattern.requestMeasure();
    editors.replacement.requestMeasure();
  });
  commands.add('markHover', (editor, span) => setHoverMark(editors[editor], span));
  commands.add('selectSpan', (editor, span, focus) => {
    const view = editors[editor];
    view.dispatch({ selection: EditorSelection.range(span.start, span.end), scrollIntoView: true });
    if (focus) view.focus();
  });
  commands.add('stepEditor', (editor, step) => {
    (step === 'undo' ? undoCommand : redoCommand)(editors[editor]);
    editors[editor].focus();
  });
  commands.add('insertToken', (token) => insertToken(editors.pattern, token, insertion));
  commands.add('useSaferForm', (span, text, safer) => replaceSpan(editors.pattern, span, text, safer, 'input.backtracking'));
  commands.add('setReplaceMode', (replacing) => replaceMode.setReplaceMode(replacing));
  commands.add('setEscapes', (escapes) => replaceMode.setEscapes(escapes));
  commands.add('showReplaceMode', () => replaceMode.showReplaceMode());
  commands.add('showReplaced', (replaced) => showReplaced(replaced));
  commands.add('stepMatch', (direction) => runMarks.navigation.stepMatch(direction));
  commands.add('selectMatch', (match) => runMarks.navigation.jumpTo(match));
  commands.add('markMatches', () => runMarks.showMatches(shown()));
  commands.add('markLint', () => runMarks.showLint(shown()));
  commands.add('result', () => editors.result.state.doc.toString());
  commands.add('history', (editor) => {
    const { state: editorState } = editors[editor];
    return { undo: undoDepth(editorState), redo: redoDepth(editorState) };
  });
  commands.add('selection', (editor) => {
    const { state: editorState, hasFocus } = editors[editor];
    const { from, to } = editorState.selection.main;
    return { from, to, focused: hasFocus };
  });
  commands.add('selectedText', (editor) => {
    const { state: editorState } = editors[editor];
    const { from, to } = editorState.selection.main;
    return editorState.sliceDoc(from, to);
  });

  // A hit opened at its match, whose replacement the result shows once this text's run has replaced it.
  let hitInResult: { doc: unknown; start: number } | null = null;
  /** Loads a file's text into the text editor, shown from its top or with a span selected. */
  function loadInText({ text, at, top }: TextLoad): void {
    if (typeof text === 'string') loadText(editors.text, text);
    else loadPrepared(editors.text, text);
    if (at) editors.text.dispatch({ selection: { anchor: at.start, head: at.end }, effects: EditorView.scrollIntoView(at.start, { y: 'center' }) });
    if (top) editors.text.scrollDOM.scrollTop = 0;
    hitInResult = at ? { doc: editors.text.state.doc, start: at.start } : null;
  }
  function showReplaced(replaced: ReplacedText | null): void {
    replaceMode.showReplaced(replaced);
    if (!hitInResult || !replaced || !state().replace) return;
    const hit = hitInResult;
    hitInResult = null;
    if (hit.doc !== editors.text.state.doc) return;
    const { list } = shown().matches;
    let i = 0;
    while (i < list.length && list.start(i) < hit.start) i++;
    const span = i < list.length && list.start(i) === hit.start ? replaced.spans[i] : undefined;
    if (!span) return;
    setCurrentMatch(editors.result, span);
    editors.result.dispatch({ effects: EditorView.scrollIntoView(span.start, { y: 'center' }) });
  }
}
