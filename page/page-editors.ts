/**
 * The workbench's four editors, the marks the runs leave in them and its Find or Replace mode. They keep the limits on what is typed
 * and send every edit of their own to the page's state as an event, each document as it changes
 * (the test text by reference), and the mode and escapes chosen; their selections, keys and focus
 * ask for the page's commands; they colour the pattern and the replacement (`recolour`); what an edit
 * sets off (the history, the run, the analysis, which for an edit the user made wait until the
 * editor has drawn it: see `editors/after-draw.ts`) is the state's answer to it.
 */
import { placeholder } from '@codemirror/view';
import { flavorOf, isPomsky, targetFlavor } from '../flavors/registry';
import { replacementPlaceholder } from '../flavors/replacement/index';
import type { GroupInfo } from '../flavors/tree';
import { spanType } from './explain/tree';
import { getSettings } from './host/settings';
import { dropOwnSpan, lineFeedRule, type InsertionContext } from './insert/insertion';
import { findRegexesInCode, isExtendedPattern, joinPastedLines } from '../workbench/insert/paste';
import { cutTextMessage, cutToPatternLimit } from '../workbench/run/entry-limits';
import type { PageEvent, ShownRun } from '../workbench/state/update';
import type { PageCommandTable } from '../workbench/state/commands';
import { addEditorCommands } from './editor-commands';
import { patternCompletions, replacementCompletions } from './widgets/completions';
import { byId } from './widgets/element';
import { keyLabel } from './widgets/keys';
import { showToast } from './widgets/toast';
import type { PageState } from '../workbench/workspace/page-state';
import { patternHighlighter, pomskyHighlighter, replacementHighlighter } from './editors/colouring';
import { createEditors, replaceWholeText, type Editors } from './editors/editors';
import type { Working } from '../workbench/state/settling';
import { createAfterDraw, type AfterDraw } from './editors/after-draw';
import { createReplaceMode, type ReplaceMode } from './editors/replace-mode';
import { keepKeysWhereTyped } from './editors/typed-where';
import { createRunMarks, type RunMarks } from './editors/run-marks';

export interface PageEditorsInputs {
  /** The page's state as it is now, which the editors start from and read (the flavor, the flags, the mode). */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** The page's command table: the editors add theirs and ask for the others'. */
  commands: PageCommandTable;
  /** What tokens, literals and moved spans read of the workbench when they change the pattern. */
  insertion: InsertionContext;
  /** Told while an edit waits for its frame (the page's settle sign). */
  working?: Working;
  /** The current parse's capturing groups, which the completions offer. */
  groups(): readonly GroupInfo[];
  /** What the runs show in the editors now. */
  shown(): ShownRun;
  /** The result pane was shown: its splitter's size again. */
  resultShown(): void;
}

/**
 * Puts the colourers of the current flavor, x flag and escapes switch into the pattern and
 * replacement editors; the replacement's placeholder writes its references in the flavor's syntax.
 */
export function recolour(editors: Editors, state: Pick<PageState, 'flavor' | 'flagSet' | 'replacementEscapes'>): void {
  editors.setPatternColouring(
    isPomsky(state.flavor) ? pomskyHighlighter() : patternHighlighter(state.flavor, state.flagSet.has('x')),
  );
  editors.setReplacementColouring([
    replacementHighlighter(state.replacementEscapes, targetFlavor(state.flavor)),
    placeholder(replacementPlaceholder(state.flavor)),
  ]);
}

export function createPageEditors(inputs: PageEditorsInputs): { editors: Editors; replaceMode: ReplaceMode; settling: AfterDraw; runMarks: RunMarks } {
  const { state, send, commands } = inputs;
  // The edits since the last settling are the state's to answer once the editors have drawn them.
  const settling = createAfterDraw(() => send({ type: 'editsSettled' }), inputs.working);
  const flavorHasX = () => flavorOf(state().flavor).flags.some(([letter]) => letter === 'x');
  const editors: Editors = createEditors(
    { pattern: byId('pattern-editor'), replacement: byId('replace-editor'), text: byId('text-editor'), result: byId('result-editor') },
    // The state's own text document, so that the editor's documents and the state's are one.
    { pattern: state().pattern, replacement: state().replacement, text: state().text },
    {
      patternMaySpanLines: (pattern) => isPomsky(state().flavor) || isExtendedPattern(pattern, flavorHasX() && state().flagSet.has('x')),
      joinPastedLines: (piece, before) => joinPastedLines(piece, state().flavor, before),
      pastedLineBreaks: () => lineFeedRule(state().flavor),
      patternCompletions: patternCompletions(
        () => state().flavor,
        inputs.groups,
        () => getSettings().suggestions === 'on' && !isPomsky(state().flavor),
      ),
      replacementCompletions: replacementCompletions(
        () => targetFlavor(state().flavor),
        inputs.groups,
        () => getSettings().suggestions === 'on',
      ),
      findRegexesInCode,
      flavorHasX,
      toast: (message) => void showToast(keyLabel(message)),
      userInput: () => commands.run('dropStartOver'),
      historyMayHaveChanged: () => commands.run('refreshUndoButtons'),
      patternDocument: (pattern) => send({ type: 'patternChanged', pattern }),
      replacementDocument: (replacement) => send({ type: 'replacementChanged', replacement }),
      textDocument: (text) => send({ type: 'textChanged', text }),
      patternChanged(change) {
        if (enforceTextLimit(editors.pattern, state().pattern, 'pattern')) return;
        send({ type: 'patternEdited', change });
      },
      patternBlurred() {
        commands.run('endTyping');
        commands.run('historyBlurred');
      },
      patternSelected: (from, to) => commands.run('patternSelection', from, to),
      replacementSelected: (from, to) => commands.run('replacementSelection', from, to),
      // The up key (-1) steps to an older pattern, the history's step 1.
      historyStep: (direction) => commands.run('historyStep', direction === -1 ? 1 : -1),
      openInsertMenu: (at) => commands.run('openInsertMenu', at),
      dropSpan: (event, view) => dropOwnSpan(event, view, spanType, inputs.insertion),
      replacementChanged(byUser) {
        if (enforceTextLimit(editors.replacement, state().replacement, 'replacement')) return;
        send({ type: 'replacementEdited', byUser });
      },
      textChanged: (fileLoad, byUser) => send({ type: 'textEdited', fileLoad, byUser }),
      openDroppedFile: (file) => commands.run('openDroppedFile', file),
      stepMatch: (direction) => commands.run('stepMatch', direction),
    },
  );
  // Undo and Redo act on the editor that last had the focus.
  for (const editor of ['pattern', 'replacement', 'text'] as const) {
    editors[editor].contentDOM.addEventListener('focus', () => commands.run('undoFollows', editor));
  }
  keepKeysWhereTyped(document);
  const replaceMode = createReplaceMode(
    {
      find: byId('find-mode'),
      replace: byId('replace-toggle'),
      replaceRow: byId('replace-row'),
      escapes: byId('replace-escapes'),
      resultPane: byId('result-pane'),
      resultSplitter: byId('result-splitter'),
      resultCount: byId('result-count'),
      left: byId('left'),
    },
    editors,
    state,
    {
      chosen: (replacing) => send({ type: 'replaceModeChosen', replacing }),
      escapesChosen: (escapes) => send({ type: 'escapesChosen', escapes }),
      textMode: () => state().textMode === 'text',
      resultShown: inputs.resultShown,
      escapesChanged: () => recolour(editors, state()),
      analyzePattern: () => commands.run('analyze'),
      runPattern: () => commands.run('run'),
    },
  );
  // The marks the runs shown leave in the editors, with the match navigation.
  const runMarks = createRunMarks(editors, {
    prev: byId<HTMLButtonElement>('match-prev'),
    next: byId<HTMLButtonElement>('match-next'),
    position: byId('match-pos'),
    count: byId('match-count'),
  });
  addEditorCommands(commands, {
    editors, replaceMode, runMarks, settling, state, shown: inputs.shown, insertion: inputs.insertion,
    recolour: () => recolour(editors, state()),
  });
  return { editors, replaceMode, settling, runMarks };
}

/** Cuts an editor's `text` to the pattern limit, with a toast; true when it had to. */
function enforceTextLimit(view: Editors['pattern'], text: string, what: 'pattern' | 'replacement'): boolean {
  const cut = cutToPatternLimit(text);
  if (cut === null) return false;
  replaceWholeText(view, cut);
  showToast(cutTextMessage(what));
  return true;
}
