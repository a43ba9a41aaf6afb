/**
 * The workbench's four editors and its Find or Replace mode, with what an edit sets off: the limits
 * on what is typed and the history at once, then the run and the analysis, which for an edit the
 * user made wait until the editor has drawn it (see `editors/after-draw.ts`). The editors are made first;
 * the parts their edits reach are made after them, so each is read through `EditsReach` at the edit.
 */
import { flavorOf, isPomsky, targetFlavor } from '../flavors/registry';
import { spanType } from './explain/tree';
import { getSettings } from './host/settings';
import type { InsertTools } from './insert/insert-tools';
import { dropOwnSpan, lineFeedRule, type InsertionContext } from './insert/insertion';
import { findRegexesInCode, isExtendedPattern, joinPastedLines, type FoundRegex } from '../workbench/insert/paste';
import type { ConvertBar } from './panels/convert-bar';
import type { PatternAnalysis } from '../workbench/run/pattern-analysis';
import { cutTextMessage, cutToPatternLimit } from '../workbench/run/entry-limits';
import type { MainRoad } from '../workbench/run/road';
import type { PatternHistoryRecorder } from '../workbench/run/pattern-history';
import { patternCompletions, replacementCompletions } from './widgets/completions';
import { byId } from './widgets/element';
import { keyLabel } from './widgets/keys';
import { showToast } from './widgets/toast';
import type { PageDocuments } from './workspace/documents';
import type { PageState } from '../workbench/workspace/page-state';
import type { UndoNew } from './workspace/undo-new';
import type { WorkspaceRecord } from '../workbench/workspace/workspace';
import { createEditors, replaceWholeText, type Editors } from './editors/editors';
import { createAfterDraw, type AfterDraw } from './editors/after-draw';
import { createReplaceMode, type ReplaceMode } from './editors/replace-mode';
import { keepKeysWhereTyped } from './editors/typed-where';

/** The parts an edit reaches, made after the editors; the last three may not be made yet. */
export interface EditsReach {
  analysis(): PatternAnalysis;
  road(): MainRoad;
  history(): PatternHistoryRecorder;
  convertBar(): ConvertBar;
  insertTools(): InsertTools | undefined;
  undoNew(): UndoNew | undefined;
  documents(): PageDocuments | undefined;
}

export interface PageEditorsInputs {
  record: WorkspaceRecord;
  state: PageState;
  /** What tokens, literals and moved spans read of the workbench when they change the pattern. */
  insertion: InsertionContext;
  reach: EditsReach;
  /** Runs the current state: the text's run, and the open folder's search in the files mode. */
  runPattern(): void;
  /** The result pane was shown: its splitter's size again. */
  resultShown(): void;
  /** The replacement's colouring again, after the escapes switch changed. */
  recolour(): void;
}

export function createPageEditors(inputs: PageEditorsInputs): { editors: Editors; replaceMode: ReplaceMode; settling: AfterDraw } {
  const { record, state, reach, runPattern } = inputs;
  // What the edits since the last settling set off: the run always, the analysis after a change of
  // the pattern or the replacement, and the typing grace as the last change of the pattern left it.
  let analyze = false;
  let typing: boolean | null = null;
  const settling = createAfterDraw(() => {
    const wasTyping = typing;
    const reanalyze = analyze;
    analyze = false;
    typing = null;
    // The run goes out first: the analysis (an explanation shown, lint) then overlaps the engine's run.
    runPattern();
    if (reanalyze) reach.analysis().analyzePattern();
    if (wasTyping !== null) reach.road().markTyping(wasTyping);
  });
  const settle = (byUser: boolean) => (byUser ? settling.afterDraw() : settling.soon());
  const flavorHasX = () => flavorOf(state.flavor).flags.some(([letter]) => letter === 'x');
  const editors: Editors = createEditors(
    { pattern: byId('pattern-editor'), replacement: byId('replace-editor'), text: byId('text-editor'), result: byId('result-editor') },
    { pattern: record.pattern, replacement: record.replacement ?? '', text: record.text ?? '' },
    {
      patternMaySpanLines: (pattern) => isPomsky(state.flavor) || isExtendedPattern(pattern, flavorHasX() && state.flagSet.has('x')),
      joinPastedLines: (piece, before) => joinPastedLines(piece, state.flavor, before),
      pastedLineBreaks: () => lineFeedRule(state.flavor),
      patternCompletions: patternCompletions(
        () => state.flavor,
        () => reach.analysis().groups(),
        () => getSettings().suggestions === 'on' && !isPomsky(state.flavor),
      ),
      replacementCompletions: replacementCompletions(
        () => targetFlavor(state.flavor),
        () => reach.analysis().groups(),
        () => getSettings().suggestions === 'on',
      ),
      findRegexesInCode,
      flavorHasX,
      toast: (message) => void showToast(keyLabel(message)),
      userInput: () => reach.undoNew()?.dropStartOver(),
      historyMayHaveChanged: () => reach.undoNew()?.refreshUndoButtons(),
      patternChanged(change) {
        if (enforceTextLimit(editors.pattern, 'pattern')) return;
        if (change.userEdit) state.patternFlavor = state.flavor;
        reach.history().patternEdited(change);
        const convertBar = reach.convertBar();
        convertBar.closeConvertBar();
        if (change.codeRegexes) convertBar.showPastedCode(change.codeRegexes as FoundRegex[]);
        analyze = true;
        typing = change.typing;
        settle(change.byUser);
      },
      patternBlurred() {
        reach.road().endTyping();
        reach.history().patternBlurred();
      },
      patternSelected: (from, to) => reach.analysis().patternSelected(from, to),
      replacementSelected: (from, to) => reach.analysis().replacementSelected(from, to),
      historyStep: (direction) => reach.history().step(direction === -1 ? 1 : -1),
      openInsertMenu: (at) => reach.insertTools()?.menu.openAt(at.x, at.y),
      dropSpan: (event, view) => dropOwnSpan(event, view, spanType, inputs.insertion),
      replacementChanged(byUser) {
        if (enforceTextLimit(editors.replacement, 'replacement')) return;
        analyze = true;
        settle(byUser);
      },
      textChanged(fileLoad, byUser) {
        if (state.file && !fileLoad) {
          if (!state.file.edited) state.file = { ...state.file, edited: true };
          reach.documents()?.showFileLabel();
        }
        settle(byUser);
      },
      openDroppedFile: (file) => reach.documents()?.openDroppedFile(file),
      stepMatch: (direction) => reach.road().stepMatch(direction),
    },
  );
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
    { replacing: record.replace ?? false, escapes: record.replacementEscapes ?? false },
    {
      textMode: () => state.textMode === 'text',
      resultShown: inputs.resultShown,
      escapesChanged: inputs.recolour,
      analyzePattern: () => reach.analysis().analyzePattern(),
      runPattern,
    },
  );
  return { editors, replaceMode, settling };
}

/** Cuts an editor's text to the pattern limit, with a toast; true when it had to. */
function enforceTextLimit(view: Editors['pattern'], what: 'pattern' | 'replacement'): boolean {
  const cut = cutToPatternLimit(view.state.doc.toString());
  if (cut === null) return false;
  replaceWholeText(view, cut);
  showToast(cutTextMessage(what));
  return true;
}
