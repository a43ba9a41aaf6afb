/**
 * The page's state as one value, and what each event the views send makes of it: `update` answers
 * the next state and the effects to run, in their order, and does nothing else. The views send the
 * events (an edit, a selection, a choice of tab or view, a run shown); the page's wiring runs the
 * effects against the views and the run loop. The run loop keeps its own state the same way (see
 * `workbench/run/run-state.ts`).
 */
import type { Text } from '@codemirror/state';
import type { RunSuccess } from '../../engines/contract';
import { MatchList } from '../../engines/packed-matches';
import type { LintMark } from '../run/findings';
import type { Explanation, FlagsShown, PatternMessage } from '../run/pattern-analysis';
import type { DetailRun, MatchRecord, ReplacedText, RunLoop, RunQuery, TestOutcome } from '../run/run-loop';
import type { GroupInfo } from '../../flavors/tree';
import type { TestCases, PipelineStep } from '../../files/records';
import type { FoundRegex } from '../insert/paste';
import type { Token } from '../insert/catalog';
import type { ConversionNote } from '../convert/index';
import type { RunMode } from '../compare/runs';
import type { PageState } from '../workspace/page-state';
import type { FlavorId } from '../../flavors/registry';
import type { CodeOperationId, ExplainView, MatchView, OpenedFile, ProjectRef, TabName, TextMode } from '../workspace/workspace';

/** What the edits since the editors last settled (drew what was typed) set off. */
export interface PendingEdits {
  /** The pattern or the replacement changed: the analysis runs again. */
  readonly analyze: boolean;
  /** Whether the last change of the pattern was typing (the run's grace), or null when none came. */
  readonly typing: boolean | null;
}

/** What the runs last showed in the editors. */
export interface ShownRun {
  /** The matches of the run shown, marked in the text, which the match navigation steps through. */
  readonly matches: { readonly list: MatchList; readonly truncated: boolean };
  /** The lint findings marked in the pattern. */
  readonly findings: readonly LintMark[];
}

/** The matches the Matches tab hands the Collect dialog (its records made only when read). */
export interface MatchesToCollect {
  readonly matches: readonly MatchRecord[];
  readonly truncated: boolean;
  readonly groups: readonly GroupInfo[];
}

/** How the runs stand: the last result, whether a run is under way, the engine's errors. */
export type RunsRead = Pick<RunLoop, 'lastResult' | 'busy' | 'error' | 'replacementError'>;

/** What the views read of the pattern's analysis, the runs, the editors and the documents, as the page last read it for them. */
export interface Readings {
  /** What runs now: the flavor, source and flags sent to the engine (for Pomsky its target and compiled regex). */
  readonly query: RunQuery;
  readonly runs: RunsRead;
  /** The replaced text the result pane shows. */
  readonly result: string;
  /** The regex the Pomsky expression asked for compiles to, or null. */
  readonly pomsky: string | null;
  /** How many steps the editor asked for can undo and redo. */
  readonly history: { readonly undo: number; readonly redo: number };
  /**
   * Whether the open project may be left: when it has changes not saved, the answer the user
   * gives to come (null before it was first asked).
   */
  readonly leave: Promise<boolean> | null;
  /** What New keeps of the documents beyond the page's state. */
  readonly kept: DocumentsKept;
  /** The selection of the editor asked about, and whether that editor has the focus. */
  readonly selection: EditorSelectionRead;
  /** The text selected in the editor asked about. */
  readonly selectedText: string;
  /** The Tests tab's strings, which every run carries. */
  readonly testStrings: string[];
  /** The Tests tab's should-match strings whose details need a run alone. */
  readonly detailRuns: { index: number; text: string }[];
}

export interface EditorSelectionRead {
  readonly from: number;
  readonly to: number;
  readonly focused: boolean;
}

/** A span of an editor's text, as the views that mark or select it name it. */
export interface Span {
  readonly start: number;
  readonly end: number;
}

/** What the menu asks of the documents: open a file, project, folder or recent item, clear the recent list, save. */
export type DocumentsAsk =
  | { command: 'open' | 'openProject' | 'openFolder' | 'clearRecent' | 'save' | 'saveAs' }
  | { command: 'openRecent'; item: unknown };

/** The documents' part beyond the page's state: the project's saved baseline and the Files view's open folder. */
export interface DocumentsKept {
  readonly baseline: unknown;
  /** The open folder, or null. */
  readonly folder: unknown;
}

/** What a view asks to read: the page reads it into the state's `readings`, at once. */
export type ReadingAsk =
  | { reading: 'query' }
  | { reading: 'runs' }
  | { reading: 'result' }
  /** The current expression compiled for the current Pomsky flavor (null for any other). */
  | { reading: 'pomsky'; expression: string; flavor: FlavorId }
  | { reading: 'history'; editor: EditorName }
  | { reading: 'leave' }
  | { reading: 'kept' }
  | { reading: 'selection'; editor: EditorName }
  | { reading: 'selectedText'; editor: EditorName }
  | { reading: 'testStrings' }
  | { reading: 'detailRuns' };

/** The editors the user edits in (the result pane is read only). */
export type EditorName = 'pattern' | 'replacement' | 'text';

/** A test text made ready from its bytes for the text editor (see `prepareLatin1Text`). */
export interface PreparedText {
  readonly doc: Text;
  /** The slices' strings joined, which the engine keeps in their pieces until its characters are read. */
  readonly text: string;
  readonly latin1: Uint8Array;
}

/** A text loaded into the text editor as a file's. */
export interface TextLoad {
  readonly text: string | PreparedText;
  /** Selected and scrolled to the middle of the view. */
  readonly at?: { start: number; end: number };
  /** Shown from its top. */
  readonly top?: boolean;
}

/**
 * The page's state: the stored state the views show, the edits waiting for the editors to settle,
 * what the runs show in the editors, the capturing groups of the pattern's last reading, and what
 * the views last read of the analysis and the runs.
 */
export interface PageModel {
  readonly page: Readonly<PageState>;
  readonly edits: PendingEdits;
  readonly shown: ShownRun;
  readonly groups: readonly GroupInfo[];
  readonly readings: Readings;
}

export const noPendingEdits: PendingEdits = { analyze: false, typing: null };
export const nothingShown: ShownRun = { matches: { list: MatchList.empty, truncated: false }, findings: [] };
/** The readings before any was read. */
export const nothingRead: Readings = {
  query: { ok: false, error: '' },
  runs: { lastResult: null, busy: false, error: null, replacementError: null },
  result: '',
  pomsky: null,
  history: { undo: 0, redo: 0 },
  leave: null,
  kept: { baseline: null, folder: null },
  selection: { from: 0, to: 0, focused: false },
  selectedText: '',
  testStrings: [],
  detailRuns: [],
};

/** A change of the pattern, as the pattern editor tells it. */
export interface PatternEdit {
  /** Some transaction was typing or deleting. */
  typing: boolean;
  /** Some transaction was any input or deleting. */
  userEdit: boolean;
  previous: string;
  replacedWhole: boolean;
  /** Regular expressions found in code pasted as the whole pattern, or null. */
  codeRegexes: readonly unknown[] | null;
  /** Some transaction was the user's, not the page's own. */
  byUser: boolean;
}

export type Direction = 1 | -1;

/** What the views and the run loop tell the page. */
export type PageEvent =
  /**
   * An editor's document changed, told as it changes, before what the edit sets off (the
   * `…Edited` events that follow once the change is made): the pattern and the replacement as
   * their strings, the test text as its editor's document, by reference.
   */
  | { type: 'patternChanged'; pattern: string }
  | { type: 'replacementChanged'; replacement: string }
  | { type: 'textChanged'; text: Text }
  /** The Find (false) or Replace (true) mode was chosen. */
  | { type: 'replaceModeChosen'; replacing: boolean }
  /** The replacement's escapes switch was turned. */
  | { type: 'escapesChosen'; escapes: boolean }
  | { type: 'patternEdited'; change: PatternEdit }
  | { type: 'replacementEdited'; byUser: boolean }
  /** The text changed: by loading a file (`fileLoad`) or otherwise. */
  | { type: 'textEdited'; fileLoad: boolean; byUser: boolean }
  /** The editors drew the edits since they last settled. */
  | { type: 'editsSettled' }
  | { type: 'patternBlurred' }
  | { type: 'patternSelected'; from: number; to: number }
  | { type: 'replacementSelected'; from: number; to: number }
  /** The pattern editor's history keys: -1 is up (an older pattern), 1 down. */
  | { type: 'historyKey'; direction: Direction }
  | { type: 'insertMenuAsked'; at: { x: number; y: number } }
  | { type: 'fileDropped'; file: File }
  /** The user typed or edited anywhere: a Start over on offer is dropped. */
  | { type: 'userInput' }
  /** An editor's undo history may have changed. */
  | { type: 'undoHistoryChanged' }
  | { type: 'matchStepped'; direction: Direction }
  /** A match was picked in the Matches tab: the text selects it. */
  | { type: 'matchPicked'; match: { start: number; end: number } }
  /**
   * A run's matches were shown (`truncated`: the engine stopped at the match limit), with the
   * engine's error, if any: the text marks them and the Matches tab lists them.
   */
  | { type: 'matchesShown'; list: MatchList; truncated: boolean; error: string | null }
  /** A run's replaced text (null: none, in the Find mode or after a failure): the result pane shows it. */
  | { type: 'replacedShown'; replaced: ReplacedText | null }
  /** A run's test outcomes (null: none to show): the Tests tab marks its strings. */
  | { type: 'testsRan'; outcomes: TestOutcome[] | null }
  /** A should-match string's run of its own answered: the Tests tab shows its details. */
  | { type: 'detailRunDone'; index: number; run: DetailRun }
  /** The pattern was read anew: these are its capturing groups, which completions and the Tests tab offer. */
  | { type: 'groupsRead'; groups: readonly GroupInfo[] }
  /** The Matches tab's Collect… was pressed over its matches. */
  | { type: 'collectAsked'; matches: MatchesToCollect }
  /** The lint findings over the pattern were shown with a run's outcome. */
  | { type: 'lintShown'; findings: readonly LintMark[] }
  /** A flag button was pressed: its flag turns over. */
  | { type: 'flagPressed'; letter: string }
  /** The Find or Replace mode was shown, or the escapes switched: the replacement reads anew. */
  | { type: 'replaceModeShown' }
  /** A view changed what runs: the current state runs again. */
  | { type: 'runAsked' }
  | { type: 'matchViewChosen'; view: MatchView }
  | { type: 'explainViewChosen'; view: ExplainView }
  /** The Explain tab was shown: its explanation is drawn where it is out of date. */
  | { type: 'explainShown' }
  /** A view asks for a tab of the side panel to be shown. */
  | { type: 'tabAsked'; tab: TabName }
  /** A view asks for the side panel to be unfolded (or folded). */
  | { type: 'sidePanelAsked'; shown: boolean }
  | { type: 'codeChosen'; language: string; operation: CodeOperationId }
  /** The user edited the Tests tab's cases: they run. */
  | { type: 'testsEdited'; cases: TestCases }
  /** The page set the Tests tab's cases (a workspace loaded). */
  | { type: 'testsSet'; cases: TestCases }
  | { type: 'pipelineEdited'; steps: PipelineStep[] }
  /** The flavor the page shows and runs. */
  | { type: 'flavorSet'; flavor: FlavorId }
  /** The flavor the pattern is written for. */
  | { type: 'patternFlavorSet'; flavor: FlavorId }
  /** The flag letters that are on, as a whole: a workspace loaded, a conversion applied. */
  | { type: 'flagsSet'; flags: string }
  /** The Code tab's language, set by the page (New, its Undo): the tab shows it. */
  | { type: 'codeLanguageSet'; language: string }
  /** The Chain's steps, set by the page (a workspace loaded): the Chain shows them. */
  | { type: 'pipelineSet'; steps: PipelineStep[] }
  /** A view asks for the pattern as it stands to be recorded in the pattern history. */
  | { type: 'historyRecordAsked' }
  /** A view asks for a flavor to be selected (a workspace applied). */
  | { type: 'flavorSelectAsked'; flavor: FlavorId }
  /** Compare's flavor buttons: switch to the flavor, the pattern as written or converted. */
  | { type: 'flavorUseAsked'; flavor: FlavorId; mode: RunMode }
  /** A view gives the Tests tab its cases (a workspace applied): cut to the limit, they are set. */
  | { type: 'testsGiven'; cases: TestCases }
  /** A view asks the convert bar to show a conversion's notes under a heading. */
  | { type: 'conversionNotesAsked'; title: string; notes: readonly ConversionNote[] }
  /** A tab of the side panel was shown. */
  | { type: 'tabShown'; tab: TabName }
  /** The side panel was unfolded (or folded). */
  | { type: 'sidePanelShown'; shown: boolean }
  /** The text or the files mode was chosen. */
  | { type: 'textModeChosen'; mode: TextMode }
  /** The folder open in the Files view, or none. */
  | { type: 'folderChanged'; folder: string | null }
  /** The text file the text came from, or none. */
  | { type: 'fileChanged'; file: OpenedFile | null }
  /** The project the workspace belongs to, or none. */
  | { type: 'projectChanged'; project: ProjectRef | null }
  /** The workspace record was written. */
  | { type: 'recordWritten' }
  /** The pattern was analyzed again while the Debugger is shown. */
  | { type: 'debuggerOutdated' }
  /** A run went out. */
  | { type: 'runSent' }
  /** The last result or error changed. */
  | { type: 'resultChanged' }
  /** A successful run was shown. */
  | { type: 'runSucceeded'; result: RunSuccess }
  /** The flavor switch showed the flavor selected: the colouring, the flag buttons and the analysis follow it, and it runs. */
  | { type: 'flavorShown'; flavor: FlavorId }
  /** The user's change of flavor was made: the pattern is read and run again, saved, and has the focus. */
  | { type: 'flavorChanged' }
  /** The convert bar applied a conversion (its pattern, flags and replacement set): the same follow as for a flavor change. */
  | { type: 'conversionApplied' }
  /** The page sets the pattern or the replacement (a workspace applied, a conversion): its editor takes it whole. */
  | { type: 'patternSet'; pattern: string }
  | { type: 'replacementSet'; replacement: string }
  /** The page sets the whole test text as its own edit (the Chain's output used as the text). */
  | { type: 'textSet'; text: string }
  /** The page adds to the end of the test text (the convert bar's example). */
  | { type: 'textAppended'; text: string }
  /** A text is loaded into the test text as a file's (a document, a project, a snapshot). */
  | { type: 'textLoaded'; load: TextLoad }
  /** The page sets the Find or Replace mode, or the escapes switch, as their buttons would. */
  | { type: 'replaceModeSet'; replacing: boolean }
  | { type: 'escapesSet'; escapes: boolean }
  /** The text or files mode was shown: the Find or Replace mode shows itself again for it. */
  | { type: 'textModeShown' }
  | { type: 'patternFocusAsked' }
  /** The pattern's message is asked again over how the runs stand (the convert bar opened or closed). */
  | { type: 'patternStateAsked' }
  /** What the colouring reads changed (the x flag): the pattern and the replacement are coloured anew. */
  | { type: 'colouringOutdated' }
  /** The Debugger's step marks this span of the pattern, or none. */
  | { type: 'debugMarked'; mark: DebugMark | null }
  /** The pattern area moved (the side panel's place, the window's width): its editors measure themselves again. */
  | { type: 'patternAreaMoved' }
  /** An editor took the focus: Undo and Redo act on it now. */
  | { type: 'editorFocused'; editor: EditorName }
  /** A view asks the convert bar to close (New, its Undo). */
  | { type: 'convertBarCloseAsked' }
  /** Undo or Redo asked of an editor. */
  | { type: 'editorStepAsked'; editor: EditorName; step: 'undo' | 'redo' }
  /** A library entry is about to replace the workspace: it is kept for one Undo, named after the entry. */
  | { type: 'undoKeepAsked'; name: string }
  /** The project's saved baseline, set by the page (New, its Undo): the file label and title follow it. */
  | { type: 'baselineSet'; baseline: unknown }
  /** A view asks for the Files view's open folder to be closed (New). */
  | { type: 'folderCloseAsked' }
  /** A view asks for a folder closed before to be opened again (New's Undo). */
  | { type: 'folderReopenAsked'; folder: unknown }
  /** The analysis made the flavor's flag buttons out of date. */
  | { type: 'flagButtonsOutdated'; flavor: FlavorId }
  /** The analysis read the flags the flag buttons show. */
  | { type: 'flagsRead'; flags: FlagsShown }
  /**
   * The analysis read what a run's outcome says of the pattern, over `source` (what ran); `stale`:
   * the matches shown are older than the pattern (an error held back while the user types).
   */
  | { type: 'patternMessageRead'; message: PatternMessage; source: string; stale: boolean }
  /** The analysis explained the pattern: the Explain tab draws it. */
  | { type: 'explanationRead'; explanation: Explanation }
  /** A span selected in the pattern or the replacement, which the explanation drawn marks. */
  | { type: 'explainedSpanSelected'; editor: 'pattern' | 'replacement'; from: number; to: number }
  /** A view points at a span of an editor's text (null: at none): the editor marks it. */
  | { type: 'spanHovered'; editor: EditorName; span: Span | null }
  /** A view picked a span of an editor's text: the editor selects it and scrolls it into view, taking the focus when `focus`. */
  | { type: 'spanPicked'; editor: EditorName; span: Span; focus: boolean }
  /** A token picked in the Insert menu or the literal dialog: the pattern takes it at its selection. */
  | { type: 'tokenInsertAsked'; token: Token }
  /** The backtracking bar's safer form, offered for `text` at the risky span: the pattern takes it while the span still holds that text. */
  | { type: 'saferFormAsked'; span: Span; text: string; safer: string }
  /** The menu asks the documents to open, clear the recent list or save. */
  | { type: 'documentsAsked'; ask: DocumentsAsk }
  /** New was asked for (the menu). */
  | { type: 'startOverAsked' }
  /** The menu's Undo or Redo: in the focused text field its own, else as the top bar's buttons. */
  | { type: 'editStepAsked'; step: 'undo' | 'redo' }
  /** A view asks to read what the analysis or the runs hold. */
  | { type: 'readingAsked'; ask: ReadingAsk }
  /** What the page read for a view, into the state. */
  | { type: 'readingsRead'; readings: Partial<Readings> };

/** A span of the pattern the Debugger marks, with the kind of its step. */
export interface DebugMark {
  readonly start: number;
  readonly end: number;
  readonly kind: string;
}

/** What the page's wiring does after an event, in the order given. */
export type PageEffect =
  /** The editors settle once they have drawn the edit (`afterDraw`), or soon for the page's own. */
  | { kind: 'settle'; afterDraw: boolean }
  /** The current state runs: the text's run, and the open folder's search in the files mode. */
  | { kind: 'run' }
  | { kind: 'analyze' }
  | { kind: 'markTyping'; typing: boolean }
  | { kind: 'endTyping' }
  | { kind: 'historyEdited'; change: PatternEdit }
  | { kind: 'historyBlurred' }
  /** The pattern history steps: 1 to an older pattern, -1 to a newer. */
  | { kind: 'historyStep'; step: Direction }
  | { kind: 'closeConvertBar' }
  | { kind: 'showPastedCode'; regexes: FoundRegex[] }
  | { kind: 'showFileLabel' }
  | { kind: 'openDroppedFile'; file: File }
  | { kind: 'openInsertMenu'; at: { x: number; y: number } }
  | { kind: 'patternSelection'; from: number; to: number }
  | { kind: 'replacementSelection'; from: number; to: number }
  | { kind: 'dropStartOver' }
  | { kind: 'refreshUndoButtons' }
  | { kind: 'stepMatch'; direction: Direction }
  | { kind: 'selectMatch'; match: { start: number; end: number } }
  | { kind: 'openCollect'; matches: MatchesToCollect }
  /** The text's match marks follow the matches shown. */
  | { kind: 'markMatches' }
  /** The Matches tab lists the matches shown, or the engine's error. */
  | { kind: 'listMatches'; error: string | null }
  | { kind: 'showReplaced'; replaced: ReplacedText | null }
  | { kind: 'showTestOutcomes'; outcomes: TestOutcome[] | null }
  /** The pattern's groups were read anew: the Tests tab's open detail shows their fields. */
  | { kind: 'showTestGroups' }
  | { kind: 'showDetailRun'; index: number; run: DetailRun }
  /** The pattern's lint marks follow the findings shown. */
  | { kind: 'markLint' }
  | { kind: 'setFlag'; letter: string; on: boolean }
  | { kind: 'save' }
  | { kind: 'redrawExplanation' }
  /** The explanation is drawn if it is out of date. */
  | { kind: 'drawExplanation' }
  | { kind: 'showTab'; tab: TabName }
  | { kind: 'showSidePanel'; shown: boolean }
  | { kind: 'documentsWritten' }
  /** The Debugger follows the pattern. */
  | { kind: 'refreshDebugger' }
  /** The tools that follow the run's inputs (Compare, a shown Code tab). */
  | { kind: 'toolsInputsChanged' }
  /** The tools that follow the result (the Chain, the tools that load apart). */
  | { kind: 'toolsResultChanged' }
  | { kind: 'toolsSucceeded'; result: RunSuccess }
  /** The pattern and the replacement take the colouring of the flavor, x flag and escapes switch. */
  | { kind: 'recolour' }
  /** The flag buttons of the flavor, showing the flags. */
  | { kind: 'showFlagButtons' }
  /** The analysis takes the flavor chosen (a Pomsky flavor loads its compiler). */
  | { kind: 'flavorChosen'; flavor: FlavorId }
  | { kind: 'focusPattern' }
  | { kind: 'writePattern'; pattern: string }
  | { kind: 'writeReplacement'; replacement: string }
  | { kind: 'writeText'; text: string }
  | { kind: 'appendText'; text: string }
  | { kind: 'loadText'; load: TextLoad }
  | { kind: 'setReplaceMode'; replacing: boolean }
  | { kind: 'setEscapes'; escapes: boolean }
  | { kind: 'showReplaceMode' }
  /** The pattern's message over how the runs stand. */
  | { kind: 'showPatternState' }
  | { kind: 'markDebug'; mark: DebugMark | null }
  | { kind: 'measurePatternEditors' }
  | { kind: 'showCodeLanguage'; language: string }
  | { kind: 'showChainSteps'; steps: PipelineStep[] }
  | { kind: 'recordHistory' }
  | { kind: 'selectFlavor'; flavor: FlavorId }
  | { kind: 'useFlavor'; flavor: FlavorId; mode: RunMode }
  | { kind: 'setTests'; cases: TestCases }
  | { kind: 'showConversionNotes'; title: string; notes: readonly ConversionNote[] }
  /** Undo and Redo follow the editor that took the focus. */
  | { kind: 'undoFollows'; editor: EditorName }
  /** The editor undoes or redoes, and takes the focus. */
  | { kind: 'stepEditor'; editor: EditorName; step: 'undo' | 'redo' }
  | { kind: 'makeFlagButtons'; flavor: FlavorId }
  | { kind: 'showFlags'; flags: FlagsShown }
  | { kind: 'showPatternMessage'; message: PatternMessage; source: string; stale: boolean }
  | { kind: 'showExplanation'; explanation: Explanation }
  | { kind: 'markExplained'; editor: 'pattern' | 'replacement'; from: number; to: number }
  | { kind: 'markHover'; editor: EditorName; span: Span | null }
  | { kind: 'selectSpan'; editor: EditorName; span: Span; focus: boolean }
  | { kind: 'insertToken'; token: Token }
  | { kind: 'useSaferForm'; span: Span; text: string; safer: string }
  | { kind: 'runDocuments'; ask: DocumentsAsk }
  | { kind: 'startOver' }
  | { kind: 'editFocused'; step: 'undo' | 'redo' }
  | { kind: 'keepForUndo'; name: string }
  | { kind: 'setBaseline'; baseline: unknown }
  | { kind: 'closeFolder' }
  | { kind: 'reopenFolder'; folder: unknown }
  /** The page reads what was asked and answers it with `readingsRead`. */
  | { kind: 'read'; ask: ReadingAsk };

export interface Updated {
  readonly model: PageModel;
  readonly effects: readonly PageEffect[];
}

const withPage = (model: PageModel, changes: Partial<PageState>): PageModel => ({ ...model, page: { ...model.page, ...changes } });

/** The next state and the effects of `event` over `model`. */
export function update(model: PageModel, event: PageEvent): Updated {
  const { page, edits } = model;
  switch (event.type) {
    case 'patternChanged':
      return { model: withPage(model, { pattern: event.pattern }), effects: [] };
    case 'replacementChanged':
      return { model: withPage(model, { replacement: event.replacement }), effects: [] };
    case 'textChanged':
      return { model: withPage(model, { text: event.text }), effects: [] };
    case 'replaceModeChosen':
      return { model: withPage(model, { replace: event.replacing }), effects: [] };
    case 'escapesChosen':
      return { model: withPage(model, { replacementEscapes: event.escapes }), effects: [] };
    case 'patternEdited': {
      const { change } = event;
      const effects: PageEffect[] = [{ kind: 'historyEdited', change }, { kind: 'closeConvertBar' }];
      if (change.codeRegexes) effects.push({ kind: 'showPastedCode', regexes: change.codeRegexes as FoundRegex[] });
      effects.push({ kind: 'settle', afterDraw: change.byUser });
      const next = change.userEdit ? withPage(model, { patternFlavor: page.flavor }) : model;
      return { model: { ...next, edits: { analyze: true, typing: change.typing } }, effects };
    }
    case 'replacementEdited':
      return { model: { ...model, edits: { ...edits, analyze: true } }, effects: [{ kind: 'settle', afterDraw: event.byUser }] };
    case 'textEdited': {
      const settle: PageEffect = { kind: 'settle', afterDraw: event.byUser };
      if (!page.file || event.fileLoad) return { model, effects: [settle] };
      const next = page.file.edited ? model : withPage(model, { file: { ...page.file, edited: true } });
      return { model: next, effects: [{ kind: 'showFileLabel' }, settle] };
    }
    case 'editsSettled': {
      // The run goes out first: the analysis (an explanation shown, lint) then overlaps the engine's run.
      const effects: PageEffect[] = [{ kind: 'run' }];
      if (edits.analyze) effects.push({ kind: 'analyze' });
      if (edits.typing !== null) effects.push({ kind: 'markTyping', typing: edits.typing });
      return { model: { ...model, edits: noPendingEdits }, effects };
    }
    case 'patternBlurred':
      return { model, effects: [{ kind: 'endTyping' }, { kind: 'historyBlurred' }] };
    case 'patternSelected':
      return { model, effects: [{ kind: 'patternSelection', from: event.from, to: event.to }] };
    case 'replacementSelected':
      return { model, effects: [{ kind: 'replacementSelection', from: event.from, to: event.to }] };
    case 'historyKey':
      return { model, effects: [{ kind: 'historyStep', step: event.direction === -1 ? 1 : -1 }] };
    case 'insertMenuAsked':
      return { model, effects: [{ kind: 'openInsertMenu', at: event.at }] };
    case 'fileDropped':
      return { model, effects: [{ kind: 'openDroppedFile', file: event.file }] };
    case 'userInput':
      return { model, effects: [{ kind: 'dropStartOver' }] };
    case 'undoHistoryChanged':
      return { model, effects: [{ kind: 'refreshUndoButtons' }] };
    case 'matchStepped':
      return { model, effects: [{ kind: 'stepMatch', direction: event.direction }] };
    case 'matchPicked':
      return { model, effects: [{ kind: 'selectMatch', match: event.match }] };
    case 'matchesShown':
      return {
        model: { ...model, shown: { ...model.shown, matches: { list: event.list, truncated: event.truncated } } },
        effects: [{ kind: 'markMatches' }, { kind: 'listMatches', error: event.error }],
      };
    case 'replacedShown':
      return { model, effects: [{ kind: 'showReplaced', replaced: event.replaced }] };
    case 'testsRan':
      return { model, effects: [{ kind: 'showTestOutcomes', outcomes: event.outcomes }] };
    case 'detailRunDone':
      return { model, effects: [{ kind: 'showDetailRun', index: event.index, run: event.run }] };
    case 'groupsRead':
      return { model: { ...model, groups: event.groups }, effects: [{ kind: 'showTestGroups' }] };
    case 'collectAsked':
      return { model, effects: [{ kind: 'openCollect', matches: event.matches }] };
    case 'lintShown':
      return { model: { ...model, shown: { ...model.shown, findings: event.findings } }, effects: [{ kind: 'markLint' }] };
    case 'flagPressed':
      return { model, effects: [{ kind: 'setFlag', letter: event.letter, on: !page.flagSet.has(event.letter) }] };
    case 'replaceModeShown':
      return { model, effects: [{ kind: 'analyze' }] };
    case 'runAsked':
      return { model, effects: [{ kind: 'run' }] };
    case 'matchViewChosen':
      return { model: withPage(model, { matchView: event.view }), effects: [{ kind: 'save' }] };
    case 'explainViewChosen':
      return { model: withPage(model, { explainAs: event.view }), effects: [{ kind: 'save' }, { kind: 'redrawExplanation' }] };
    case 'explainShown':
      return { model, effects: [{ kind: 'drawExplanation' }] };
    case 'tabAsked':
      return { model, effects: [{ kind: 'showTab', tab: event.tab }] };
    case 'sidePanelAsked':
      return { model, effects: [{ kind: 'showSidePanel', shown: event.shown }] };
    case 'codeChosen':
      return { model: withPage(model, { codeLanguage: event.language, codeOperation: event.operation }), effects: [{ kind: 'save' }] };
    case 'testsEdited':
      return { model: withPage(model, { tests: event.cases }), effects: [{ kind: 'run' }] };
    case 'testsSet':
      return { model: withPage(model, { tests: event.cases }), effects: [] };
    case 'pipelineEdited':
      return { model: withPage(model, { pipeline: event.steps }), effects: [{ kind: 'save' }] };
    case 'flavorSet':
      return { model: withPage(model, { flavor: event.flavor }), effects: [] };
    case 'patternFlavorSet':
      return { model: withPage(model, { patternFlavor: event.flavor }), effects: [] };
    case 'flagsSet':
      return { model: withPage(model, { flagSet: new Set(event.flags) }), effects: [] };
    case 'codeLanguageSet':
      return { model: withPage(model, { codeLanguage: event.language }), effects: [{ kind: 'showCodeLanguage', language: event.language }] };
    case 'pipelineSet':
      return { model: withPage(model, { pipeline: event.steps }), effects: [{ kind: 'showChainSteps', steps: event.steps }] };
    case 'historyRecordAsked':
      return { model, effects: [{ kind: 'recordHistory' }] };
    case 'flavorSelectAsked':
      return { model, effects: [{ kind: 'selectFlavor', flavor: event.flavor }] };
    case 'flavorUseAsked':
      return { model, effects: [{ kind: 'useFlavor', flavor: event.flavor, mode: event.mode }] };
    case 'testsGiven':
      return { model, effects: [{ kind: 'setTests', cases: event.cases }] };
    case 'conversionNotesAsked':
      return { model, effects: [{ kind: 'showConversionNotes', title: event.title, notes: event.notes }] };
    case 'tabShown':
      return { model: withPage(model, { tab: event.tab }), effects: [] };
    case 'sidePanelShown':
      return { model: withPage(model, { side: event.shown }), effects: [] };
    case 'textModeChosen':
      return { model: withPage(model, { textMode: event.mode }), effects: [] };
    case 'folderChanged':
      return { model: withPage(model, { folder: event.folder }), effects: [{ kind: 'save' }] };
    case 'fileChanged':
      return { model: withPage(model, { file: event.file }), effects: [] };
    case 'projectChanged':
      return { model: withPage(model, { project: event.project }), effects: [] };
    case 'recordWritten':
      return { model, effects: [{ kind: 'documentsWritten' }] };
    case 'debuggerOutdated':
      return { model, effects: [{ kind: 'refreshDebugger' }] };
    case 'runSent':
      return { model, effects: [{ kind: 'toolsInputsChanged' }] };
    case 'resultChanged':
      return { model, effects: [{ kind: 'toolsResultChanged' }] };
    case 'runSucceeded':
      return { model, effects: [{ kind: 'toolsSucceeded', result: event.result }] };
    case 'flavorShown':
      return {
        model,
        effects: [{ kind: 'recolour' }, { kind: 'showFlagButtons' }, { kind: 'flavorChosen', flavor: event.flavor }, { kind: 'analyze' }, { kind: 'run' }],
      };
    case 'flavorChanged':
      return { model, effects: [{ kind: 'analyze' }, { kind: 'run' }, { kind: 'save' }, { kind: 'focusPattern' }] };
    case 'conversionApplied':
      return {
        model,
        effects: [{ kind: 'showFlagButtons' }, { kind: 'recolour' }, { kind: 'analyze' }, { kind: 'run' }, { kind: 'save' }, { kind: 'focusPattern' }],
      };
    case 'patternSet':
      return { model, effects: [{ kind: 'writePattern', pattern: event.pattern }] };
    case 'replacementSet':
      return { model, effects: [{ kind: 'writeReplacement', replacement: event.replacement }] };
    case 'textSet':
      return { model, effects: [{ kind: 'writeText', text: event.text }] };
    case 'textAppended':
      return { model, effects: [{ kind: 'appendText', text: event.text }] };
    case 'textLoaded':
      return { model, effects: [{ kind: 'loadText', load: event.load }] };
    case 'replaceModeSet':
      return { model, effects: [{ kind: 'setReplaceMode', replacing: event.replacing }] };
    case 'escapesSet':
      return { model, effects: [{ kind: 'setEscapes', escapes: event.escapes }] };
    case 'textModeShown':
      return { model, effects: [{ kind: 'showReplaceMode' }] };
    case 'patternFocusAsked':
      return { model, effects: [{ kind: 'focusPattern' }] };
    case 'patternStateAsked':
      return { model, effects: [{ kind: 'showPatternState' }] };
    case 'colouringOutdated':
      return { model, effects: [{ kind: 'recolour' }] };
    case 'debugMarked':
      return { model, effects: [{ kind: 'markDebug', mark: event.mark }] };
    case 'patternAreaMoved':
      return { model, effects: [{ kind: 'measurePatternEditors' }] };
    case 'editorFocused':
      return { model, effects: [{ kind: 'undoFollows', editor: event.editor }] };
    case 'convertBarCloseAsked':
      return { model, effects: [{ kind: 'closeConvertBar' }] };
    case 'editorStepAsked':
      return { model, effects: [{ kind: 'stepEditor', editor: event.editor, step: event.step }] };
    case 'flagButtonsOutdated':
      return { model, effects: [{ kind: 'makeFlagButtons', flavor: event.flavor }] };
    case 'flagsRead':
      return { model, effects: [{ kind: 'showFlags', flags: event.flags }] };
    case 'patternMessageRead':
      return { model, effects: [{ kind: 'showPatternMessage', message: event.message, source: event.source, stale: event.stale }] };
    case 'explanationRead':
      return { model, effects: [{ kind: 'showExplanation', explanation: event.explanation }] };
    case 'explainedSpanSelected':
      return { model, effects: [{ kind: 'markExplained', editor: event.editor, from: event.from, to: event.to }] };
    case 'spanHovered':
      return { model, effects: [{ kind: 'markHover', editor: event.editor, span: event.span }] };
    case 'spanPicked':
      return { model, effects: [{ kind: 'selectSpan', editor: event.editor, span: event.span, focus: event.focus }] };
    case 'tokenInsertAsked':
      return { model, effects: [{ kind: 'insertToken', token: event.token }] };
    case 'saferFormAsked':
      return { model, effects: [{ kind: 'useSaferForm', span: event.span, text: event.text, safer: event.safer }] };
    case 'documentsAsked':
      return { model, effects: [{ kind: 'runDocuments', ask: event.ask }] };
    case 'startOverAsked':
      return { model, effects: [{ kind: 'startOver' }] };
    case 'editStepAsked':
      return { model, effects: [{ kind: 'editFocused', step: event.step }] };
    case 'undoKeepAsked':
      return { model, effects: [{ kind: 'keepForUndo', name: event.name }] };
    case 'baselineSet':
      return { model, effects: [{ kind: 'setBaseline', baseline: event.baseline }] };
    case 'folderCloseAsked':
      return { model, effects: [{ kind: 'closeFolder' }] };
    case 'folderReopenAsked':
      return { model, effects: [{ kind: 'reopenFolder', folder: event.folder }] };
    case 'readingAsked': {
      const { ask } = event;
      // Only the expression in the pattern editor, under the flavor chosen, is compiled.
      if (ask.reading === 'pomsky' && (ask.expression !== page.pattern || ask.flavor !== page.flavor)) {
        return { model: { ...model, readings: { ...model.readings, pomsky: null } }, effects: [] };
      }
      return { model, effects: [{ kind: 'read', ask }] };
    }
    case 'readingsRead':
      return { model: { ...model, readings: { ...model.readings, ...event.readings } }, effects: [] };
  }
}
