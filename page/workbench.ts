/**
 * The workbench's main module: it owns the workspace state, keeps it in the `WorkspaceRecord`,
 * builds the page at start in a fixed order and hands every tool the getters and callbacks it needs.
 * No tool reads this state directly.
 */
import { hasTestCases, type PipelineStep, type TestCases, type WorkspaceSnapshot } from '../files/records';
import { pageEngines } from '../engines/page-engines';
import { isPatternComplete } from '../flavors/parse';
import { engineFlavors, flavorMenuOrder, flavorOf, isFlavorId, isPomsky, targetFlavor, type FlavorId } from '../flavors/registry';
import { jsEngine } from '../engines/javascript/detect';
import { createFileBridge, type SearchFolder } from '../files/file-bridge';
import { createFilesView, type FilesView, type FolderKeeper } from './files/files-view';
import { createGrepClient } from '../files/grep-client';
import { createCollectDialog } from './panels/collect-dialog';
import { rovingTabs, tabButton } from './panels/side-panel';
import { createLibraryPanel, type LibraryPanel } from './files/library-panel';
import { createConvertBar, type ConvertBar } from './panels/convert-bar';
import type { ConversionNote } from './convert/index';
import { createFlavorMenus, escapesSwitchFor } from './widgets/flavor-menus';
import { closeOnBackdrop } from './widgets/backdrop';
import { buildAppMenu, menuFailedMessage } from './widgets/app-menu';
import { createDocuments, documentsStandIn, type Documents, type PageDocuments, type RecentItemLike } from './workspace/documents';
import { patternHighlighter, pomskyHighlighter, replacementHighlighter } from './editors/colouring';
import { createEditors, loadText, replaceWholeText, type Editors } from './editors/editors';
import { createMainRoad, type MainRoad } from './editors/main-road';
import { createLazyCodePanel } from './code/lazy-panel';
import type { MatchesUpdate } from './panels/matches-panel';
import { EditorView } from '@codemirror/view';
import { createReplaceMode, placePatternArea, type ReplaceMode } from './editors/replace-mode';
import { cutTextMessage, cutToPatternLimit, limitTestCases, testsLeftOutMessage } from './run/entry-limits';
import { emacsNoticeText, installedEmacsVersion } from './host/installed-emacs';
import { runInInstalledEmacs } from './host/emacs-bridge';
import { keyLabel } from './widgets/keys';
import { createSettingsDialog, type SettingsDialog } from './dialogs/settings-dialog';
import { bindThemeButton, getSettings, subscribeSettings } from './host/settings';
import { createUpdates, quietCheckDelay, readUpdateKind } from './dialogs/updates';
import type { Shell } from '../files/shell';
import {
  createSidePanel, loadLibraryEntry, menuActions, wireNoticeHelp, wireSaveDialog, type LibraryHost, type MenuActions,
  type ExplainDrawing, type SidePanel,
} from './panels/side-panel';
import type { ChainPanel } from './panels/chain-panel';
import type { CodePanel } from './code/panel';
import type { LibraryEntry, LibraryStore } from '../files/library';
import { createSplitter, type Splitter } from './widgets/splitter';
import { createPatternAnalysis, type PatternAnalysis, type PatternAnalysisFactory } from './run/analysis';
import { createEngineCheckDialog } from './dialogs/engine-check-dialog';
import type { HelpDialog } from './dialogs/help';
import { createLazyHelp } from './dialogs/lazy-help';
import { openAboutDialog, openLicensesDialog } from './dialogs/about';
import { createDebuggerPanel, cutAtCharacter, type DebuggerPanel } from './panels/debugger-panel';
import { setDebugMark } from './run/marks';
import { createTestsPanel, type TestsPanel } from './panels/tests-panel';
import type { CompareTab } from './compare/compare-panel';
import { createLazyTools, type LazyTools } from './compare/lazy-tools';
import type { RunMode } from './compare/runs';
import { copyText } from './widgets/copy';
import type { EngineClient } from '../engines/client';
import { showToast } from './widgets/toast';
import { installTooltips } from './widgets/tooltips';
import { createUndoNew, type UndoNew } from './workspace/undo-new';
import { createLibraryStore } from './workspace/library-wiring';
import { createHistoryStore, type HistoryStore } from './insert/history';
import { createHistoryMenu } from './insert/history-menu';
import { createInsertTools, type InsertTools } from './insert/insert-tools';
import { dropOwnSpan, lineFeedRule, moveSpan, trackOwnDrags, type InsertionContext } from './insert/insertion';
import { spanType } from './explain/tree';
import { patternCompletions, replacementCompletions } from './widgets/completions';
import { findRegexesInCode, isExtendedPattern, joinPastedLines, type FoundRegex } from './insert/paste';
import { presets } from './insert/presets';
import { createRecentItems, type RecentItems } from './insert/recent';
import type { ConversionInput } from './convert/index';
import { withConvert, type ConvertModule } from './convert/load';
import {
  buildWorkspaceRecord, codeLanguageIds, currentFlagsOf, loadWorkspaceRecord, storeWorkspaceRecord,
  tabNames, type CodeOperationId, type ExplainView, type MatchView, type OpenedFile, type ProjectRef, type TabName,
  type TextMode, type WorkspaceRecord,
} from './workspace/workspace';
import { byId } from './widgets/element';

export const saveDelay = 300;

export const saveFailedMessage =
  'Glimmet couldn’t keep your workspace: the web view’s storage refused it (it may be full). ' +
  'Changes from now on may be gone the next time Glimmet starts.';

/** The page state the record mirrors; the pattern, replacement and text live in their editors. */
interface State {
  flavor: FlavorId;
  patternFlavor: FlavorId;
  flagSet: Set<string>;
  tab: TabName;
  matchView: MatchView;
  explainAs: ExplainView;
  codeLanguage: string;
  codeOperation: CodeOperationId;
  textMode: TextMode;
  tests: TestCases;
  pipeline: PipelineStep[];
  side: boolean;
  file: OpenedFile | null;
  project: ProjectRef | null;
}

export interface ApplyOptions {
  /** Record the current pattern in the history first (default true). */
  record?: boolean;
  /** Keep the tests and the chain as they are (default false). */
  keepTests?: boolean;
  /** Notes to show in the convert bar afterwards. */
  notes?: { title: string; notes: readonly ConversionNote[] };
}

/** What the started page offers its tools and its tests. */
export interface Workbench {
  readonly editors: Editors;
  readonly replaceMode: ReplaceMode;
  readonly road: MainRoad;
  readonly analysis: PatternAnalysis;
  /** The recent files, projects and folders (the native menu listens to it). */
  readonly recent: RecentItems;
  readonly settingsDialog: SettingsDialog;
  readonly documents: PageDocuments;
  readonly state: Readonly<State>;
  scheduleSave(): void;
  writeWorkspaceRecord(): void;
  applyWorkspace(snapshot: WorkspaceSnapshot, options?: ApplyOptions): void;
  snapshotWorkspace(options?: { withText?: boolean }): WorkspaceSnapshot;
  selectFlavor(flavor: FlavorId): void;
  /** The user's choice of flavor: selects it and converts, offers or keeps the pattern as the settings say. */
  changeFlavor(flavor: FlavorId): void;
  readonly convertBar: ConvertBar;
  selectTab(tab: TabName): void;
  setSidePanel(shown: boolean): void;
  setTests(cases: TestCases): void;
  currentFlags(): string;
  readonly undoNew: UndoNew;
  /** The native menu's actions. */
  readonly menu: MenuActions;
  /** The update kind, once known; by then `menu.checkForUpdates` is set when updates are offered. */
  readonly updateKind: Promise<string>;
  /** Loads a library entry or a preset (converted when it is written for another flavor). */
  loadLibraryEntry(entry: LibraryEntry, withSample: boolean): void;
}

/** Later tools plug in here; each defaults to its stand-in. */
export interface WorkbenchParts {
  /** Makes the pattern analysis over the workbench (`createPatternAnalysis` by default). */
  analysis?: PatternAnalysisFactory;
  /** The explanation's drawing, redrawn when its tab is shown while it is out of date. */
  explain?: ExplainDrawing;
  help?: HelpDialog;
  /** Opens the engine check dialog. */
  engineCheck?(): void;
  /** Opens the About dialog. */
  about?(): void;
  code?: CodePanel;
  /** The library's store and its panel over `library-panel`. */
  library?: {
    store: LibraryStore;
    createPanel(
      element: HTMLElement,
      options: { store: LibraryStore; load(entry: LibraryEntry, withSample: boolean): void; save(): void },
    ): LibraryPanel;
  };
  /** Converts a preset written for JavaScript to another flavor. */
  convertEntry?: LibraryHost['convert'];
  documents?: Documents;
  files?: FolderKeeper;
  chain?: ChainPanel;
  /** The engine clients of Compare, the Benchmark and the Chain; each its own worker by default. */
  clients?: { compare?: EngineClient; benchmark?: EngineClient; chain?: EngineClient };
  convertBar?: ConvertBar;
  history?: HistoryStore;
  /** Hands a run of the `emacs` flavor to an installed Emacs; without it Emacs* runs them all. */
  runInInstalledEmacs?: Parameters<typeof createMainRoad>[0]['runInInstalledEmacs'];
  /** Makes the matching worker; a module worker next to the main module by default. */
  makeWorker?: Parameters<typeof createMainRoad>[0]['makeWorker'];
}

/** Starts the workbench over the page's document. Every step runs once, in this order. */
export function startWorkbench(shell: Shell, parts: WorkbenchParts = {}): Workbench {
  // 1. The stored workspace.
  const record: WorkspaceRecord = loadWorkspaceRecord();
  const flavor = record.flavor ?? 'javascript';
  const state: State = {
    flavor,
    patternFlavor: record.patternFlavor ?? flavor,
    flagSet: new Set(record.flags),
    tab: record.tab ?? 'explain',
    matchView: record.matchView ?? 'details',
    explainAs: record.explainAs ?? 'tree',
    codeLanguage: record.codeLanguage ?? codeLanguageIds[0],
    codeOperation: record.codeOperation ?? 'find',
    textMode: record.textMode ?? 'text',
    tests: record.tests ?? { match: [], noMatch: [] },
    pipeline: record.pipeline ?? [],
    side: record.side ?? true,
    file: record.file ?? null,
    project: record.project ?? null,
  };
  // Made at step 10; the run loop tells them of changes once they exist.
  let chainPanel: ChainPanel | undefined = parts.chain;
  let comparePanel: CompareTab | undefined;
  // Compare, the Benchmark and the Chain load apart; made at step 10, prefetched once a result is shown.
  let laterTools: LazyTools | undefined;
  // Replaced at step 24 by the page's own documents; the hooks before it reach it through this.
  let documents: Documents = parts.documents ?? documentsStandIn;
  let pageDocuments: PageDocuments | undefined;
  // Made at step 24 with the file bridge, unless given; New and its Undo reach it once it exists.
  let filesView: FilesView | undefined;
  /** What New and its Undo close and reopen: the given part, else the Files view. */
  const folderKeeper = (): FolderKeeper | undefined => parts.files ?? filesView;
  // Made at step 24 with the Collect dialog; the Matches panel's Collect… reaches it once it exists.
  let openCollectFromMatches: ((update: MatchesUpdate) => void) | undefined;
  // Made at step 18; the editors' hooks reach it once it exists.
  let undoNew: UndoNew | undefined;
  const history = parts.history ?? createHistoryStore();
  // Made once the pattern analysis exists; the pattern editor's Mod-i reaches it through this.
  let insertTools: InsertTools | undefined;
  // The Debug tab follows the test text: set once its panel exists (runs may answer before that).
  let refreshDebugger: (() => void) | undefined;
  // What tokens, literals and moved spans read of the workbench when they change the pattern.
  const insertion: InsertionContext = {
    flavor: () => state.flavor,
    flags: () => currentFlags(),
    setFlag: (letter, on) => analysis.setFlag(letter, on),
  };

  // 2. The fixed elements this module writes to.
  const workspace = document.querySelector<HTMLElement>('.workspace')!;
  const left = byId('left');
  const patternArea = byId('pattern-area');
  const flavorSelect = byId<HTMLSelectElement>('flavor');
  const emacsNotice = byId('emacs-notice');
  const emacsNoticeLine = byId('emacs-notice-text');
  // No installed Emacs is known until the host answers.
  let installedEmacs: string | null = null;
  /** The installed Emacs when runs of the `emacs` flavor go to it, else null. */
  const runInEmacs: WorkbenchParts['runInInstalledEmacs'] =
    parts.runInInstalledEmacs ?? ((request, maxMatches, version) => runInInstalledEmacs(shell, request, maxMatches, version));
  const emacsForRuns = () => (getSettings().emacsEngine === 'installed' ? installedEmacs : null);
  function showEmacsNotice(): void {
    emacsNotice.hidden = state.flavor !== 'emacs';
    emacsNoticeLine.textContent = emacsNoticeText(emacsForRuns());
  }

  // Saving: one timer, re-armed by every change; a refused write is said once.
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  let saveFailureShown = false;
  function scheduleSave(): void {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(writeWorkspaceRecord, saveDelay);
  }
  // The window is closing: what would have been saved in a moment is saved now.
  shell.listen('closing', () => writeWorkspaceRecord());
  function writeWorkspaceRecord(): void {
    clearTimeout(saveTimer);
    const stored = storeWorkspaceRecord(
      buildWorkspaceRecord({
        ...state,
        pattern: editors.pattern.state.doc.toString(),
        text: editors.text.state.doc,
        replace: replaceMode.replacing,
        replacement: editors.replacement.state.doc.toString(),
        replacementEscapes: replaceMode.escapes,
      }),
    );
    if (stored) saveFailureShown = false;
    else if (!saveFailureShown) {
      saveFailureShown = true;
      showToast(saveFailedMessage);
    }
    pageDocuments?.recordWritten();
  }

  // The pattern a typed character already ran, before its change was handled.
  let ranTyped: unknown = null;
  // The run loop exists once the editors do; edits before that cannot happen.
  const runPattern = (): void => {
    road.runPattern();
    if (state.textMode === 'files') filesView?.refresh();
  };

  // 3–5. The four editors with the stored texts, Find or Replace mode, the result pane's splitter.
  const currentFlags = () => currentFlagsOf(state.flavor, state.flagSet);
  const flavorHasX = () => flavorOf(state.flavor).flags.some(([letter]) => letter === 'x');
  const editors: Editors = createEditors(
    {
      pattern: byId('pattern-editor'),
      replacement: byId('replace-editor'),
      text: byId('text-editor'),
      result: byId('result-editor'),
    },
    { pattern: record.pattern, replacement: record.replacement ?? '', text: record.text ?? '' },
    {
      patternMaySpanLines: (pattern) => isPomsky(state.flavor) || isExtendedPattern(pattern, flavorHasX() && state.flagSet.has('x')),
      joinPastedLines: (piece, before) => joinPastedLines(piece, state.flavor, before),
      pastedLineBreaks: () => lineFeedRule(state.flavor),
      patternCompletions: patternCompletions(
        () => state.flavor,
        () => analysis.groups(),
        () => getSettings().suggestions === 'on' && !isPomsky(state.flavor),
      ),
      replacementCompletions: replacementCompletions(
        () => targetFlavor(state.flavor),
        () => analysis.groups(),
        () => getSettings().suggestions === 'on',
      ),
      findRegexesInCode,
      flavorHasX,
      toast: (message) => void showToast(keyLabel(message)),
      userInput: () => undoNew?.dropStartOver(),
      historyMayHaveChanged: () => undoNew?.refreshUndoButtons(),
      patternTyped() {
        // The run goes out before the editor draws the character, when it can go out without
        // touching the pattern editor (a refusal or an empty pattern shows in it).
        if (cutToPatternLimit(editors.pattern.state.doc.toString()) !== null) return;
        const query = analysis.runQuery();
        if (!query.ok || query.source === '') return;
        road.runPattern();
        ranTyped = editors.pattern.state.doc;
      },
      patternChanged(change) {
        const early = ranTyped === editors.pattern.state.doc;
        ranTyped = null;
        if (enforceTextLimit(editors.pattern, 'pattern')) return;
        if (change.userEdit) state.patternFlavor = state.flavor;
        analysis.patternEdited(change);
        convertBar.closeConvertBar();
        if (change.codeRegexes) convertBar.showPastedCode(change.codeRegexes as FoundRegex[]);
        // The run goes out first: the analysis (an explanation shown, lint) then overlaps the engine's run.
        if (!early) runPattern();
        else if (state.textMode === 'files') filesView?.refresh();
        analysis.analyzePattern();
        road.markTyping(change.typing);
      },
      patternBlurred() {
        road.endTyping();
        analysis.patternBlurred();
      },
      patternSelected: (from, to) => analysis.patternSelected(from, to),
      replacementSelected: (from, to) => analysis.replacementSelected(from, to),
      historyStep: (direction) => analysis.stepHistory(direction === -1 ? 1 : -1),
      openInsertMenu: (at) => insertTools?.menu.openAt(at.x, at.y),
      dropSpan: (event, view) => dropOwnSpan(event, view, spanType, insertion),
      replacementChanged() {
        if (enforceTextLimit(editors.replacement, 'replacement')) return;
        analysis.analyzePattern();
        runPattern();
      },
      textChanged(fileLoad) {
        if (state.file && !fileLoad) {
          if (!state.file.edited) state.file = { ...state.file, edited: true };
          pageDocuments?.showFileLabel();
        }
        runPattern();
      },
      openDroppedFile: (file) => pageDocuments?.openDroppedFile(file),
      stepMatch: (direction) => road.stepMatch(direction),
    },
  );
  const replaceMode = createReplaceMode(
    {
      find: byId('find-mode'),
      replace: byId('replace-toggle'),
      replaceRow: byId('replace-row'),
      escapes: byId('replace-escapes'),
      resultPane: byId('result-pane'),
      resultSplitter: byId('result-splitter'),
      resultCount: byId('result-count'),
      left,
    },
    editors,
    { replacing: record.replace ?? false, escapes: record.replacementEscapes ?? false },
    {
      textMode: () => state.textMode === 'text',
      resultShown: () => resultSplitter.apply(),
      escapesChanged: () => recolour(),
      analyzePattern: () => analysis.analyzePattern(),
      runPattern,
    },
  );
  // 11–13. The pattern analysis: parse, flags, error line, explanation views, history.
  const analysis: PatternAnalysis = (parts.analysis ?? createPatternAnalysis)({
    editors,
    replaceMode,
    flavor: () => state.flavor,
    flagSet: () => state.flagSet,
    currentFlags,
    loop: () => road.loop,
    tab: () => state.tab,
    explainAs: () => state.explainAs,
    setExplainAs(view) {
      state.explainAs = view;
      scheduleSave();
    },
    runPattern,
    applyWorkspace: (snapshot, options) => applyWorkspace(snapshot, options),
    history,
    recolour: () => recolour(),
    refreshDebugger: () => debuggerPanel.refresh(),
    moveSpan: (span, position, copy) => void moveSpan(editors.pattern, span, position, copy, insertion),
  });

  /** Puts the colourers of the current flavor, x flag and escapes switch into the two editors. */
  function recolour(): void {
    editors.setPatternColouring(
      isPomsky(state.flavor) ? pomskyHighlighter() : patternHighlighter(state.flavor, state.flagSet.has('x')),
    );
    editors.setReplacementColouring(replacementHighlighter(replaceMode.escapes, targetFlavor(state.flavor)));
  }

  insertTools = createInsertTools(byId('insert-token'), byId<HTMLDialogElement>('literal-dialog'), {
    ...insertion,
    pattern: editors.pattern,
    groups: () => analysis.groups(),
    toast: (message) => void showToast(message),
  });
  trackOwnDrags(spanType);
  createHistoryMenu(byId('history-button'), {
    store: history,
    beforeOpen: () => void analysis.recordHistory(),
    pick(entry) {
      const snapshot: WorkspaceSnapshot = { flavor: entry.flavor ?? 'javascript', pattern: entry.pattern, flags: entry.flags };
      if (entry.replacement !== undefined) snapshot.replacement = entry.replacement;
      if (entry.replacementEscapes) snapshot.replacementEscapes = true;
      applyWorkspace(snapshot, { record: false, keepTests: true });
      editors.pattern.focus();
    },
  });
  // 14–16. The run loop with its matching worker, the Matches panel and match navigation.
  const road: MainRoad = createMainRoad({
    editors,
    replaceMode,
    flavor: () => state.flavor,
    currentFlags,
    currentQuery: () => analysis.runQuery(),
    groups: () => analysis.groups(),
    testStrings: () => testsPanel.strings(),
    showTests: (outcomes) => testsPanel.update(outcomes),
    detailRuns: () => testsPanel.detailRuns(),
    setDetailRun: (index, run) => testsPanel.setRun(index, run),
    matchView: state.matchView,
    matchViewChanged(view) {
      state.matchView = view;
      scheduleSave();
    },
    showPatternState: () => analysis.showPatternState(),
    scheduleSave,
    installedEmacs: emacsForRuns,
    runInInstalledEmacs: runInEmacs,
    makeWorker: parts.makeWorker,
    inputsChanged: () => {
      comparePanel?.changed();
      if (state.tab === 'code') codePanel.render();
    },
    resultChanged: () => {
      chainPanel?.changed();
      laterTools?.prefetch();
    },
    succeeded: (result) => {
      if (state.tab === 'code') codePanel.check(result);
      if (state.tab === 'debug') refreshDebugger?.();
    },
    collect: (update) => openCollectFromMatches?.(update),
  });
  const resultSplitter: Splitter = createSplitter(byId('result-splitter'), left, { name: 'result', rows: () => true });

  /** Cuts an editor's text to the pattern limit, with a toast; true when it had to. */
  function enforceTextLimit(view: Editors['pattern'], what: 'pattern' | 'replacement'): boolean {
    const cut = cutToPatternLimit(view.state.doc.toString());
    if (cut === null) return false;
    replaceWholeText(view, cut);
    showToast(cutTextMessage(what));
    return true;
  }

  // 6. The flavor and dialect selects, and the flag buttons.
  const flavorMenus = createFlavorMenus(flavorSelect, byId<HTMLSelectElement>('dialect'), (next) => changeFlavor(next));

  function selectFlavor(next: FlavorId): void {
    state.flavor = next;
    recolour();
    flavorMenus.show(next);
    analysis.showFlagButtons();
    showEmacsNotice();
    pageEngines().preload(targetFlavor(next));
    analysis.flavorChosen?.(next);
    const escapesButton = byId<HTMLButtonElement>('replace-escapes');
    const escapesState = escapesSwitchFor(targetFlavor(next));
    escapesButton.disabled = escapesState.disabled;
    escapesButton.title = escapesState.title;
    analysis.analyzePattern();
    runPattern();
  }

  function changeFlavor(next: FlavorId): void {
    const pattern = editors.pattern.state.doc.toString();
    const letters = [...state.flagSet].join('');
    const before = state.patternFlavor;
    if (
      !isPomsky(next) && !isPomsky(before) && next !== before &&
      !isPatternComplete(pattern, letters, before) && isPatternComplete(pattern, letters, next)
    ) {
      state.patternFlavor = next;
    }
    const from = state.patternFlavor;
    selectFlavor(next);
    const behaviour = getSettings().flavorSwitch;
    if (behaviour === 'keep') convertBar.closeConvertBar();
    else convertBar.showConvertOffer(from, next, (offer) => {
      if (behaviour !== 'convert' || !offer) return;
      if (offer.changed) convertBar.applyConversion();
      else convertBar.closeConvertBar();
      // The applied pattern closes the bar on its own update; the notes come after it.
      if (offer.notes.length > 0) {
        const title = `Converted to ${flavorOf(next).label}, with these differences:`;
        setTimeout(() => convertBar.showNotice(title, offer.notes), 0);
      }
    });
    analysis.analyzePattern();
    runPattern();
    scheduleSave();
    editors.pattern.focus();
  }

  const convertBar: ConvertBar =
    parts.convertBar ??
    createConvertBar({
      pattern: () => editors.pattern.state.doc.toString(),
      flagLetters: () => [...state.flagSet].join(''),
      replacing: () => replaceMode.replacing,
      replacement: () => editors.replacement.state.doc.toString(),
      escapes: () => replaceMode.escapes,
      flavor: () => state.flavor,
      testText: () => editors.text.state.doc.toString(),
      appendToText(text) {
        editors.text.dispatch({ changes: { from: editors.text.state.doc.length, insert: text } });
      },
      compilePomsky: (expression, flavor) => analysis.pomskyRegex?.(expression, flavor) ?? null,
      selectFlavor,
      applyOffer(offer) {
        replaceWholeText(editors.pattern, offer.pattern);
        state.patternFlavor = state.flavor;
        state.flagSet = new Set(offer.flags);
        analysis.showFlagButtons();
        if (replaceMode.replacing && offer.replacement !== undefined) {
          replaceWholeText(editors.replacement, offer.replacement);
          replaceMode.setEscapes(offer.replacementEscapes === true);
        }
        recolour();
        analysis.analyzePattern();
        runPattern();
        scheduleSave();
        editors.pattern.focus();
      },
      focusPattern: () => editors.pattern.focus(),
      showPatternState: () => analysis.showPatternState(),
    });

  // The Explain tab draws through the analysis, which knows when its explanation is out of date.
  // The Code tab, over the query that runs, the replacement and the Tests tab's cases.
  const codePanel: CodePanel =
    parts.code ??
    createLazyCodePanel(byId('code-panel'), {
      language: state.codeLanguage,
      operation: state.codeOperation,
      input: () => {
        const query = analysis.runQuery();
        return {
          flavor: query.ok ? query.flavor : state.flavor,
          pattern: query.ok ? query.source : '',
          flags: query.ok ? query.flags : '',
          replacement: editors.replacement.state.doc.toString(),
          replacementEscapes: replaceMode.escapes,
          tests: state.tests,
        };
      },
      text: () => editors.text.state.doc.toString(),
      onChange(language, operation) {
        state.codeLanguage = language;
        state.codeOperation = operation;
        scheduleSave();
      },
    });
  const explainOnShow: ExplainDrawing = { dirty: true, renderExplanation: () => analysis.explainShown() };

  // The Debugger tab: the flavor, pattern and flags as they run (a Pomsky expression compiled).
  let lastMatchStart: number | null = null;
  const debuggerPanel: DebuggerPanel = createDebuggerPanel(byId('debug-panel'), {
    flavor: () => targetFlavor(state.flavor),
    pattern: () => {
      const q = analysis.runQuery();
      return q.ok ? q.source : '';
    },
    flags: () => {
      const q = analysis.runQuery();
      return q.ok ? q.flags : currentFlags();
    },
    suggestSubject() {
      const text = editors.text.state.doc.toString();
      if (text === '') return '';
      const found = road.loop.lastResult?.matches[0];
      if (found) lastMatchStart = found.start;
      const at = lastMatchStart !== null && lastMatchStart <= text.length ? lastMatchStart : 0;
      const from = at === 0 ? 0 : text.lastIndexOf('\n', at - 1) + 1;
      const to = text.indexOf('\n', at);
      const line = text.slice(from, to < 0 ? text.length : to);
      return cutAtCharacter(line, 2000);
    },
    mark(mark) {
      const length = editors.pattern.state.doc.length;
      const shown = mark !== null && !isPomsky(state.flavor) && mark.span.start < mark.span.end && mark.span.end <= length;
      setDebugMark(editors.pattern, shown ? { start: mark.span.start, end: mark.span.end, kind: mark.kind } : null);
    },
  });

  refreshDebugger = () => debuggerPanel.refresh();

  // 8. The side panel's tabs, the fold and position buttons, the side splitter (shown at step 23).
  const sidePanel: SidePanel = createSidePanel({
    state,
    tools: {
      explain: parts.explain ?? explainOnShow,
      debug: debuggerPanel,
      code: codePanel,
      compare: { show: () => comparePanel?.show(), hide: () => comparePanel?.hide() },
      chain: { set: (steps) => chainPanel?.set(steps), changed: () => chainPanel?.changed(), show: () => chainPanel?.show(), hide: () => chainPanel?.hide(), get steps() { return chainPanel?.steps ?? []; } },
    },
    settledResult: () => (road.loop.busy ? null : road.loop.lastResult),
    placePatternArea: () => placePatternArea(patternArea, left, workspace, getSettings().side, editors),
    scheduleSave,
  });
  const { selectTab, setSidePanel } = sidePanel;

  // 9. The library: loading an entry or a preset, and the Save-pattern dialog for its panel.
  const libraryHost: LibraryHost = {
    flavor: () => state.flavor,
    applyWorkspace,
    convert: parts.convertEntry,
    focusPattern: () => editors.pattern.focus(),
  };
  /**
   * Loads an entry. Only a preset may need converting: for one, without a given converter, the
   * conversion code loads first; the user's own entries load at once.
   */
  function loadEntry(entry: LibraryEntry, withSample: boolean): void {
    if (parts.convertEntry || !entry.id.startsWith('preset:')) loadLibraryEntry(libraryHost, entry, withSample);
    else withConvert((convert) => loadLibraryEntry({ ...libraryHost, convert: convertEntryWith(convert) }, entry, withSample));
  }
  if (parts.library) {
    const { store, createPanel } = parts.library;
    let libraryPanel: LibraryPanel | null = null;
    const openSaveDialog = wireSaveDialog({
      store,
      panel: { refresh: () => libraryPanel?.refresh(), showStatus: (message) => libraryPanel?.showStatus(message) },
      snapshotWorkspace,
      showLibrary: () => selectTab('library'),
    });
    libraryPanel = createPanel(byId('library-panel'), {
      store,
      load: loadEntry,
      save: openSaveDialog,
    });
  }

  // 10. The tests and the chain from the record; the Tests panel with the parse's groups.
  const testCount = byId('test-count');
  const testsPanel: TestsPanel = createTestsPanel(byId('tests-panel'), {
    initial: { match: [], noMatch: [] },
    groups: () => road.groups(),
    onChange(cases) {
      state.tests = cases;
      runPattern();
    },
    onSummary(passed, total) {
      testCount.textContent = total > 0 ? `${passed}/${total}` : '';
      testCount.classList.toggle('pass', total > 0 && passed === total);
      testCount.classList.toggle('fail', passed < total);
    },
  });
  function setTests(cases: TestCases): void {
    const { cases: kept, leftOut } = limitTestCases(cases);
    if (leftOut > 0) showToast(testsLeftOutMessage(leftOut));
    state.tests = kept;
    testsPanel.set(kept);
  }
  setTests(state.tests);

  // The many-engine tools: Compare, the Benchmark it opens, and the Chain over the workbench's output.
  // A query that cannot run (a Pomsky expression that doesn't compile) gives the tools no pattern.
  const query = () => {
    const current = analysis.runQuery();
    return current.ok ? current : { flavor: targetFlavor(state.flavor), source: '', flags: '' };
  };
  const subjectText = () => editors.text.state.doc.toString();
  laterTools = createLazyTools({
    benchmark: {
      pattern: () => query().source,
      flavor: () => query().flavor,
      flags: () => query().flags,
      doc: subjectText,
      client: parts.clients?.benchmark,
    },
    compareRoot: byId('compare-panel'),
    compare: {
      pattern: () => query().source,
      flavor: () => query().flavor,
      flags: () => query().flags,
      doc: subjectText,
      useFlavor,
      client: parts.clients?.compare,
    },
    chainRoot: byId('pipeline-panel'),
    chain: parts.chain ? undefined : {
      flavor: () => targetFlavor(state.flavor),
      input() {
        const { source } = query();
        if (!replaceMode.replacing || source === '') return { text: subjectText(), replaced: false };
        if (road.loop.error !== null || road.loop.lastResult === null) return null;
        return { text: editors.result.state.doc.toString(), replaced: true };
      },
      onChange(steps) {
        state.pipeline = steps;
        scheduleSave();
      },
      useAsText(text) {
        replaceWholeText(editors.text, text);
        showToast(keyLabel('The chain’s output is the text now; ⌘Z in the text puts the old one back.'));
      },
      copy(text) {
        void copyText(text).then((copied) => copied && showToast('Copied.'));
      },
      client: parts.clients?.chain,
    },
  });
  comparePanel = laterTools.compare;
  chainPanel ??= laterTools.chain;
  chainPanel.set(state.pipeline);

  /** Compare's flavor buttons: switch, and in converted mode apply the conversion offered. */
  function useFlavor(next: FlavorId, mode: RunMode): void {
    const before = state.flavor;
    changeFlavor(next);
    if (isPomsky(before) || mode === 'converted') {
      if (convertBar.offer) convertBar.applyConversion();
    } else {
      convertBar.closeConvertBar();
      state.patternFlavor = next;
    }
  }

  // 17. The theme button and the page-wide tooltips; in the desktop app, no web-view context menu
  // outside the places where text is edited or read.
  bindThemeButton(byId('theme'));
  installTooltips();
  for (const element of document.querySelectorAll<HTMLElement>('[title]')) element.title = keyLabel(element.title);
  if (shell.isDesktop) {
    document.addEventListener('contextmenu', (event) => {
      const target = event.target as Element | null;
      if (!target?.closest('input, textarea, .cm-editor, .code-block')) event.preventDefault();
    });
  }

  // 18. Undo, Redo and New.
  undoNew = createUndoNew({
    editors,
    undoButton: byId('undo'),
    redoButton: byId('redo'),
    flavor: () => state.flavor,
    replacing: () => replaceMode.replacing,
    snapshotWorkspace,
    applyWorkspace,
    closeConvertBar: () => convertBar.closeConvertBar(),
    extras: () => ({
      openedFile: state.file,
      project: state.project,
      baseline: documents.baseline,
      codeLanguage: state.codeLanguage,
      folder: folderKeeper()?.folder() ?? null,
    }),
    clearExtras(flavor) {
      state.file = null;
      state.project = null;
      documents.baseline = null;
      documents.refreshFileLabel();
      const language = codePanel.firstLanguage(flavor);
      if (language !== null) setCodeLanguage(language);
      const keeper = folderKeeper();
      if (keeper && keeper.folder() !== null) keeper.close();
    },
    restoreExtras(kept) {
      state.file = kept.openedFile as OpenedFile | null;
      state.project = kept.project as ProjectRef | null;
      documents.baseline = kept.baseline;
      documents.refreshFileLabel();
      setCodeLanguage(kept.codeLanguage);
      if (kept.folder !== null) folderKeeper()?.reopen(kept.folder);
    },
    scheduleSave,
    showToast,
    editedProject: () => documents.editedProject(),
    saveProject: () => documents.save(),
  });
  function setCodeLanguage(language: string): void {
    state.codeLanguage = language;
    codePanel.setLanguage(language);
  }
  byId('new-workspace').addEventListener('click', () => void undoNew!.startOver());

  // 19. The engine check dialog and Help, with the help buttons of the engine warning and the
  // Emacs notice. Help's own dialog wires the help button and F1.
  const engineCheckDialog = createEngineCheckDialog();
  const checkEngine = parts.engineCheck ?? (() => engineCheckDialog.open());
  const help =
    parts.help ??
    createLazyHelp(byId('help'), {
      'javascript-engine': { label: 'Check the JavaScript engine', run: checkEngine },
      about: { label: 'Third-party licenses', run: () => openLicensesDialog() },
    });
  if (parts.help) byId('help').addEventListener('click', () => help.open());
  wireNoticeHelp(help);

  // The static dialogs close on their backdrop, as every dialog of the page does.
  for (const dialog of document.querySelectorAll<HTMLDialogElement>('dialog.dialog')) closeOnBackdrop(dialog);

  // In the desktop app the library is a file in the application-data folder, not browser storage.
  if (shell.isDesktop) {
    const hint = document.querySelector('#save-dialog .dialog-hint');
    if (hint) hint.textContent = 'Saved in Glimmet’s library on this computer. Use Export in the library to keep a backup.';
  }

  // 20. Settings: in the desktop app the menu opens them and the dialog holds the theme.
  if (shell.isDesktop) {
    byId('settings').hidden = true;
    byId('theme').hidden = true;
  }
  const settingsDialog = createSettingsDialog(byId('settings'));

  // 21. The installed Emacs, asked once; from then on the Emacs setting is followed.
  void installedEmacsVersion(shell).then((version) => {
    installedEmacs = version;
    settingsDialog.showEmacs(version);
    showEmacsNotice();
    if (version !== null && state.flavor === 'emacs') runPattern();
    let engine = getSettings().emacsEngine;
    subscribeSettings((settings) => {
      if (settings.emacsEngine === engine) return;
      engine = settings.emacsEngine;
      showEmacsNotice();
      if (state.flavor === 'emacs') runPattern();
    });
  });

  // 22. Whether the program can update itself: then the Updates setting, the quiet check after
  // start and the menu's check (set on `menu` once the kind is known, before `updateKind` settles).
  // The native menu bar is built once the kind is known, so it shows the check only when it works.
  const updates = createUpdates({ shell, beforeRestart: () => writeWorkspaceRecord() });
  const updateKind = shell.isDesktop
    ? readUpdateKind(shell).then((kind) => {
        if (kind !== 'none') {
          settingsDialog.showUpdates();
          const check = (quiet: boolean) => void updates.checkForUpdates(kind, quiet);
          if (getSettings().updateChecks === 'on') setTimeout(() => check(true), quietCheckDelay);
          menu.checkForUpdates = () => check(false);
        }
        void startAppMenu(kind !== 'none');
        return kind;
      })
    : Promise.resolve('none');

  function applyWorkspace(snapshot: WorkspaceSnapshot, options: ApplyOptions = {}): void {
    if (options.record ?? true) analysis.recordHistory();
    replaceWholeText(editors.pattern, cutToPatternLimit(snapshot.pattern) ?? snapshot.pattern);
    state.flagSet = new Set(snapshot.flags);
    const next = isFlavorId(snapshot.flavor) ? snapshot.flavor : 'javascript';
    state.patternFlavor = next;
    if (snapshot.replacement !== undefined) {
      replaceWholeText(editors.replacement, cutToPatternLimit(snapshot.replacement) ?? snapshot.replacement);
      replaceMode.setEscapes(snapshot.replacementEscapes === true);
    }
    const replacing = snapshot.replacement !== undefined;
    if (replacing !== replaceMode.replacing) replaceMode.setReplaceMode(replacing);
    if (snapshot.text !== undefined) {
      loadText(editors.text, snapshot.text);
      state.file = null;
    }
    if (!options.keepTests) {
      setTests(snapshot.tests ?? { match: [], noMatch: [] });
      state.pipeline = snapshot.pipeline ?? [];
      chainPanel?.set(state.pipeline);
    }
    selectFlavor(next);
    const notes = options.notes;
    // The pattern edit closes the convert bar on its own update; the notes come after it.
    if (notes && notes.notes.length > 0) setTimeout(() => convertBar.showNotes(notes.title, notes.notes), 0);
  }

  function snapshotWorkspace(options: { withText?: boolean } = {}): WorkspaceSnapshot {
    const replacing = replaceMode.replacing;
    const snapshot: WorkspaceSnapshot = {
      flavor: state.flavor,
      pattern: editors.pattern.state.doc.toString(),
      flags: currentFlags(),
    };
    if (replacing) snapshot.replacement = editors.replacement.state.doc.toString();
    if (replacing && replaceMode.escapes) snapshot.replacementEscapes = true;
    if (options.withText) snapshot.text = editors.text.state.doc.toString();
    if (hasTestCases(state.tests)) snapshot.tests = state.tests;
    if (state.pipeline.length > 0) snapshot.pipeline = state.pipeline;
    return snapshot;
  }

  // Text or files: the Files view takes the place of the test text, and only Explain and Library stay.
  const modeButtons = [byId('mode-text'), byId('mode-files')];
  let tabBeforeFiles: TabName | null = null;
  function showTabsForMode(): void {
    const files = state.textMode === 'files';
    for (const name of tabNames) tabButton(name).hidden = files && name !== 'explain' && name !== 'library';
    if (files) {
      if (state.tab !== 'explain' && state.tab !== 'library') {
        tabBeforeFiles = state.tab;
        selectTab('explain');
      }
    } else {
      if (tabBeforeFiles !== null && state.tab === 'explain') selectTab(tabBeforeFiles);
      tabBeforeFiles = null;
    }
  }
  function setTextMode(mode: TextMode): void {
    state.textMode = mode;
    const files = mode === 'files';
    modeButtons.forEach((button, i) => {
      const selected = (i === 1) === files;
      button.setAttribute('aria-selected', String(selected));
      button.tabIndex = selected ? 0 : -1;
    });
    for (const id of ['text-editor', 'text-file', 'open-file', 'status']) byId(id).hidden = files;
    for (const nav of document.querySelectorAll<HTMLElement>('.match-nav')) nav.hidden = files;
    byId('files-view').hidden = !files;
    showTabsForMode();
    replaceMode.showReplaceMode();
    if (files) filesView?.refresh();
    scheduleSave();
  }
  const modes: TextMode[] = ['text', 'files'];
  modeButtons.forEach((button, i) => button.addEventListener('click', () => setTextMode(modes[i])));
  rovingTabs(modeButtons, (i) => setTextMode(modes[i]));
  function openFolder(path?: string): void {
    setTextMode('files');
    if (path === undefined) void filesView?.chooseFolder();
    else void filesView?.openFolderAt(path).then((opened) => {
      if (!opened) recentItems.removeRecent(path);
    });
  }

  // 22. The native menu's actions (the menu bar itself is built by the desktop shell's page side).
  const menu = menuActions({
    settings: () => settingsDialog.open(),
    open: () => documents.open(),
    openProject: () => documents.openProject(),
    openFolder: () => documents.openFolder(),
    startOver: () => void undoNew!.startOver(),
    openRecent: (item) => documents.openRecent(item),
    clearRecent: () => documents.clearRecent(),
    save: () => void documents.save(),
    saveAs: () => void documents.saveAs(),
    nextMatch: () => road.stepMatch(1),
    previousMatch: () => road.stepMatch(-1),
    help: () => help.open(),
    checkEngine,
    about: parts.about ?? (() => openAboutDialog()),
    undo: () => undoNew!.editFocused('undo'),
    redo: () => undoNew!.editFocused('redo'),
  });

  // The recent files, projects and folders, for the native menu's Open Recent.
  const recentItems = createRecentItems();

  /** The native menu bar, once the update kind is known; the page goes on without it if it fails. */
  async function startAppMenu(updates: boolean): Promise<void> {
    try {
      const bar = await buildAppMenu({ ...menu, checkForUpdates: updates ? menu.checkForUpdates : undefined }, shell);
      recentItems.onRecentChange((items) => {
        bar.setRecent(items).catch((error: unknown) => console.error(menuFailedMessage, error));
      });
    } catch (error) {
      console.error(menuFailedMessage, error);
    }
  }

  // 24. Documents: text files, projects, open requests, share links, the window title.
  const files = createFileBridge(shell);
  const collectDialog = createCollectDialog({ files, saved: (path) => void showToast(`Saved as ${path}.`) });
  const grepClient = createGrepClient();
  /** What runs now: for a Pomsky flavor its target and compiled pattern; nothing when it does not compile. */
  const runningQuery = () => {
    const query = road.query();
    return query.ok ? query : { flavor: state.flavor, source: '', flags: '' };
  };
  if (!parts.files) filesView = createFilesView(byId('files-view'), {
    client: grepClient,
    bridge: files,
    flavor: () => runningQuery().flavor,
    pattern: () => runningQuery().source,
    flags: () => runningQuery().flags,
    replacement: () =>
      replaceMode.replacing ? { text: editors.replacement.state.doc.toString(), escapes: replaceMode.escapes } : null,
    collect() {
      const query = runningQuery();
      collectDialog.open({
        kind: 'files',
        groups: road.groups(),
        run: (spec) => grepClient.collect(query.flavor, query.source, query.flags, spec),
      });
    },
    openFile(path, text, start, end) {
      setTextMode('text');
      state.file = { name: path, size: text.length };
      loadText(editors.text, text);
      editors.text.dispatch({ selection: { anchor: start, head: end }, effects: EditorView.scrollIntoView(start, { y: 'center' }) });
      pageDocuments?.showFileLabel();
      scheduleSave();
    },
    folderOpened(folder: SearchFolder) {
      recentItems.addRecent({ path: folder.path, name: folder.name, folder: true });
    },
  });
  openCollectFromMatches = (update) =>
    collectDialog.open({
      kind: 'text',
      text: editors.text.state.doc.toString(),
      matches: update.matches,
      truncated: update.truncated,
      groups: update.groups,
    });
  pageDocuments = createDocuments({
    files,
    editors,
    isDesktop: shell.isDesktop,
    file: () => state.file,
    setFile(file) {
      state.file = file;
    },
    project: () => state.project,
    setProject(project) {
      state.project = project;
    },
    flavor: () => state.flavor,
    currentFlags,
    replacing: () => replaceMode.replacing,
    escapes: () => replaceMode.escapes,
    tests: () => state.tests,
    textMode: () => state.textMode,
    setTextMode,
    snapshotWorkspace,
    applyWorkspace,
    scheduleSave,
    recent: {
      add: (item) => recentItems.addRecent(item.kind === 'folder' ? { path: item.path, name: item.name, folder: true } : { path: item.path, name: item.name }),
      remove: (path) => recentItems.removeRecent(path),
    },
    confirmLeave: () => undoNew!.confirmLeave(),
    openFolder,
    toast: (message) => void showToast(message),
    engine: jsEngine ?? undefined,
  });
  documents = parts.documents ?? {
    open: () => void pageDocuments.openFileDialog(),
    openProject: () => void pageDocuments.openProjectDialog(),
    openFolder: () => openFolder(),
    openRecent(item) {
      // The menu hands back a stored recent item; older callers name the kind.
      const recent = item as RecentItemLike & { folder?: boolean };
      if (recent.kind === 'folder' || recent.folder === true) openFolder(recent.path);
      else void pageDocuments.openPath(recent.path);
    },
    clearRecent: () => recentItems.clearRecent(),
    save: () => pageDocuments.saveProject(false),
    saveAs: () => pageDocuments.saveProject(true),
    editedProject: () => (pageDocuments.isProjectEdited() ? state.project?.name ?? null : null),
    get baseline() {
      return pageDocuments.baseline;
    },
    set baseline(kept) {
      pageDocuments.baseline = kept;
    },
    refreshFileLabel: () => {
      pageDocuments.showFileLabel();
      pageDocuments.updateTitle();
    },
  };
  subscribeSettings(() => pageDocuments.updateTitle());
  pageDocuments.showFileLabel();
  void pageDocuments.restoreProject(record.text !== undefined);
  void pageDocuments.openLinkFromAddress();

  // 25. The library: its store, the Library tab and the Save-pattern dialog.
  if (!parts.library) void createLibraryStore(files, shell.isDesktop, () => shell.invoke<string>('app_data_dir')).then((store) => {
    const panel = createLibraryPanel(byId('library-panel'), {
      store,
      files,
      presets: () => presets,
      load: loadEntry,
      save: () => openSaveDialog(),
    });
    const openSaveDialog = wireSaveDialog({
      store,
      panel,
      snapshotWorkspace,
      showLibrary: () => {
        if (!state.side) setSidePanel(true);
        selectTab('library');
      },
    });
  });

  // 28. Finally: the mode, the flavor with the one analysis and run it makes, the tab, the pattern
  // focused. A second run here would be queued behind the first, whose answer would then come too
  // late to be shown: the first result would wait for two runs.
  setSidePanel(state.side);
  setTextMode(state.textMode);
  replaceMode.showReplaceMode();
  selectFlavor(state.flavor);
  selectTab(state.tab);
  editors.pattern.focus();

  return {
    editors,
    replaceMode,
    road,
    analysis,
    recent: recentItems,
    settingsDialog,
    documents: pageDocuments,
    state,
    scheduleSave,
    writeWorkspaceRecord,
    applyWorkspace,
    snapshotWorkspace,
    selectFlavor,
    changeFlavor,
    convertBar,
    selectTab,
    setSidePanel,
    setTests,
    currentFlags,
    undoNew: undoNew!,
    menu,
    updateKind,
    loadLibraryEntry: loadEntry,
  };
}

/** Converts a library entry or preset from its flavor to another, for loading. */
function convertEntryWith({ convertPattern }: ConvertModule): NonNullable<LibraryHost['convert']> {
  return (entry, from, to) => {
    const input: ConversionInput = { pattern: entry.pattern, flags: entry.flags };
    if (entry.replacement !== undefined) input.replacement = entry.replacement;
    if (entry.replacementEscapes) input.replacementEscapes = true;
    return convertPattern(input, from, to);
  };
}
