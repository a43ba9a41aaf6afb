/**
 * The workbench's main module: it reads the stored workspace into the page's state, and makes the
 * page's parts at start in a fixed order, each over what was made before it: the editors, the
 * pattern's analysis, the Tests view, the main road that runs what the analysis says, the pattern
 * history, the flavor switch, the side panel's tools, the commands and the documents. The views
 * send what changes the state to it as events; what they ask of another part they ask by name in
 * the page's command table, where each part's commands are added as it is made; the table opens
 * once they are all made. What a view reads of another part (the query that runs, an editor's
 * selection) it asks there too, answered at once. No view holds another's handle.
 */
import type { TestCases, WorkspaceSnapshot } from '../files/records';
import type { Shell } from '../files/shell';
import type { FlavorId } from '../flavors/registry';
import type { EngineClient } from '../engines/client';
import type { CodePanel } from './code/panel';
import type { HelpDialog } from './dialogs/help';
import { createCommands } from './dialogs/commands';
import type { EarlyMenu } from './dialogs/app-menu';
import type { SettingsDialog } from './dialogs/settings-dialog';
import type { Editors } from './editors/editors';
import { holdingMessages } from '../workbench/run/run-workers';
import { createPageEditors, recolour } from './page-editors';
import type { ReplaceMode } from './editors/replace-mode';
import { spanType } from './explain/tree';
import type { FolderKeeper } from './files/files-view';
import { createEmacsChoice } from './host/installed-emacs';
import { bindThemeButton } from './host/settings';
import { createHistoryStore, historyKey, type HistoryStore } from '../workbench/insert/history';
import { readStored, writeStored } from './host/storage';
import { createHistoryMenu } from './insert/history-menu';
import { createInsertTools } from './insert/insert-tools';
import { insertToken, moveSpan, trackOwnDrags, type InsertionContext } from './insert/insertion';
import type { RecentItems } from '../workbench/workspace/recent';
import { createPageStore } from '../workbench/state/store';
import { isPomskyInEditor, type DocumentsAsk, type TextLoad } from '../workbench/state/update';
import { createCommandTable, type PageCommandTable } from '../workbench/state/commands';
import { loadPrepared, loadText, replaceSpan, replaceWholeText } from './editors/editors';
import { setCurrentMatch, setDebugMark, setHoverMark } from './editors/marks';
import type { ReplacedText } from '../engines/contract';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { redo as redoCommand, redoDepth, undo as undoCommand, undoDepth } from '@codemirror/commands';
import type { ChainPanel } from './compare/chain-panel';
import type { ConvertBar } from './panels/convert-bar';
import { createSideTools, createTestsTool } from './panels/side-tools';
import type { ExplainDrawing, LibraryHost, MenuActions } from './panels/side-panel';
import { createPatternAnalysis, type PatternAnalysis, type PatternAnalysisFactory } from './analysis';
import { createPatternMessageView, type PatternMessageElements } from './editors/pattern-message';
import { createExplainPanel } from './explain/panel';
import { createMainRoad, makeMatchingWorker, type MainRoad } from './main-road';
import { createMatchesView } from './panels/matches-view';
import { createPatternHistory, type PatternHistoryRecorder } from '../workbench/run/pattern-history';
import { byId } from './widgets/element';
import { keyLabel } from './widgets/keys';
import { createSplitter } from './widgets/splitter';
import { showToast } from './widgets/toast';
import { installTooltips } from './widgets/tooltips';
import { createWorkspaceApply, type ApplyOptions } from './workspace/apply';
import type { Documents, PageDocuments } from './workspace/documents';
import { createFlavorSwitch } from './workspace/flavor-switch';
import { askInstalledJava, javaFlavorNote } from './host/installed-java';
import { afterFirstFrame } from './host/first-frame';
import { wirePageDocuments, type GivenLibrary } from './workspace/page-documents';
import { createSaving, loadWorkspaceRecord } from './workspace/saving';
import { pageStateOf, type PageState } from '../workbench/workspace/page-state';
import type { UndoNew } from './workspace/undo-new';
import { createPageUndoNew } from './workspace/page-undo-new';
import { currentFlagsOf, type TabName } from '../workbench/workspace/workspace';
import type { LibraryEntry } from '../files/library';

export type { ApplyOptions } from './workspace/apply';

/** What the started page offers its tools and its tests. */
export interface Workbench {
  readonly editors: Editors;
  readonly replaceMode: ReplaceMode;
  readonly road: MainRoad;
  readonly analysis: PatternAnalysis;
  /** The pattern history's recording and stepping. */
  readonly history: PatternHistoryRecorder;
  /** The recent files, projects and folders (the native menu listens to it). */
  readonly recent: RecentItems;
  readonly settingsDialog: SettingsDialog;
  readonly documents: PageDocuments;
  readonly state: Readonly<PageState>;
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

/** Parts given in place of the page's own (tests give fakes); each defaults to the page's own. */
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
  library?: GivenLibrary;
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
  /** The update kind and the menu bar, asked and sent by the page's entry; else asked here. */
  earlyMenu?: EarlyMenu;
}

/** Starts the workbench over the page's document. Every step runs once, in this order. */
export function startWorkbench(shell: Shell, parts: WorkbenchParts = {}): Workbench {
  // The stored workspace as the page's state, the one door the views' events come in by, and the
  // table of the commands each part carries out, open once every part is made.
  const record = loadWorkspaceRecord();
  const commands: PageCommandTable = createCommandTable();
  const store = createPageStore(pageStateOf(record), commands);
  // The state as it is now, which the views read each time they need it.
  const state = () => store.state;
  const { send } = store;
  const historyStore = parts.history ?? createHistoryStore({ read: () => readStored(historyKey), write: (text) => writeStored(historyKey, text) });
  const currentFlags = () => currentFlagsOf(state().flavor, state().flagSet);
  // What tokens, literals and moved spans read of the workbench when they change the pattern.
  const insertion: InsertionContext = {
    flavor: () => state().flavor,
    flags: currentFlags,
    setFlag: (letter, on) => analysis.setFlag(letter, on),
  };
  const emacs = createEmacsChoice(shell, () => state().flavor, { box: byId('emacs-notice'), line: byId('emacs-notice-text') });
  /** Runs the current state: the text's run, and the open folder's search in the files mode. */
  const runPattern = (): void => commands.run('run');

  // The four editors with the stored texts, and Find or Replace mode.
  const { editors, replaceMode, settling, runMarks } = createPageEditors({
    state,
    send,
    commands,
    insertion,
    groups: () => store.model.groups,
    resultShown: () => resultSplitter.apply(),
  });
  commands.add('settle', ({ afterDraw }) => (afterDraw ? settling.afterDraw() : settling.soon()));
  commands.add('focusPattern', () => editors.pattern.focus());
  commands.add('writePattern', (pattern) => replaceWholeText(editors.pattern, pattern));
  commands.add('writeReplacement', (replacement) => replaceWholeText(editors.replacement, replacement));
  commands.add('writeText', (text) => replaceWholeText(editors.text, text));
  commands.add('appendText', (text) => editors.text.dispatch({ changes: { from: state().text.length, insert: text } }));
  commands.add('loadText', (load) => loadInText(load));
  commands.add('recolour', () => recolour(editors, state()));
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
  commands.add('markMatches', () => runMarks.showMatches(store.model.shown));
  commands.add('markLint', () => runMarks.showLint(store.model.shown));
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
  const { scheduleSave, writeWorkspaceRecord } = createSaving({
    shell, state, written: () => commands.run('documentsWritten'),
  });
  commands.add('save', () => scheduleSave());

  // The Explain view and the pattern's message (flags, error line, backtracking bar), which show
  // what the pattern's analysis reads.
  const explain = createExplainPanel({
    commands,
    flavor: () => state().flavor,
    pattern: () => state().pattern,
    replacing: () => state().replace,
    replacement: () => state().replacement,
    escapes: () => state().replacementEscapes,
    explainAs: () => state().explainAs,
    setExplainAs: (view) => send({ type: 'explainViewChosen', view }),
    moveSpan: (span, position, copy) => void moveSpan(editors.pattern, span, position, copy, insertion),
  });
  commands.add('showExplanation', ({ parse, query, pomskyRegex, rows }) => explain.render(parse, query, pomskyRegex, rows));
  commands.add('markExplained', (editor, from, to) => (editor === 'pattern' ? explain.markPattern(from, to) : explain.markReplacement(from, to)));
  const message = createPatternMessageView(analysisElements(), commands);
  commands.add('makeFlagButtons', (flavor) => message.showFlagButtons(flavor));
  commands.add('showFlags', (flags) => message.showFlags(flags));
  commands.add('showPatternMessage', (shown, source, stale) => message.showMessage(shown, source, stale));
  const analysis: PatternAnalysis = (parts.analysis ?? createPatternAnalysis)({
    pattern: () => state().pattern,
    flavor: () => state().flavor,
    flagSet: () => state().flagSet,
    setFlags: (flags) => send({ type: 'flagsSet', flags }),
    currentFlags,
    tab: () => state().tab,
    explainAs: () => state().explainAs,
    commands,
    lintShown: (findings) => send({ type: 'lintShown', findings }),
    groupsRead: (groups) => send({ type: 'groupsRead', groups }),
    runPattern,
    recolour: () => commands.run('recolour'),
    refreshDebugger: () => commands.run('refreshDebugger'),
  });
  // Until the start selects the stored flavor, which reads the pattern for the whole stored state,
  // an analysis asked for by a part shown before it would only be read again.
  let flavorSelected = false;
  commands.add('analyze', () => (flavorSelected ? analysis.analyzePattern() : undefined));
  commands.add('turnFlag', (letter) => analysis.setFlag(letter, !state().flagSet.has(letter)));
  commands.add('patternSelection', (from, to) => analysis.patternSelected(from, to));
  commands.add('replacementSelection', (from, to) => analysis.replacementSelected(from, to));
  commands.add('showFlagButtons', () => analysis.showFlagButtons());
  commands.add('flavorChosen', (flavor) => analysis.flavorChosen?.(flavor));
  commands.add('drawExplanation', () => analysis.explainShown());
  commands.add('redrawExplanation', () => analysis.explanationViewChanged?.());
  commands.add('query', () => analysis.runQuery());
  commands.add('pomsky', (expression, flavor) => (isPomskyInEditor(state(), expression, flavor) ? analysis.pomskyRegex?.(expression, flavor) ?? null : null));
  const insertTools = createInsertTools(byId('insert-token'), byId<HTMLDialogElement>('literal-dialog'), {
    flavor: insertion.flavor,
    flags: insertion.flags,
    commands,
    groups: () => analysis.groups(),
    toast: (message) => void showToast(message),
  });
  commands.add('openInsertMenu', (at) => insertTools.menu.openAt(at.x, at.y));
  trackOwnDrags(spanType);
  createHistoryMenu(byId('history-button'), {
    store: historyStore,
    beforeOpen: () => void patternHistory.record(),
    pick(entry) {
      const snapshot: WorkspaceSnapshot = { flavor: entry.flavor ?? 'javascript', pattern: entry.pattern, flags: entry.flags };
      if (entry.replacement !== undefined) snapshot.replacement = entry.replacement;
      if (entry.replacementEscapes) snapshot.replacementEscapes = true;
      applyWorkspace(snapshot, { record: false, keepTests: true });
      editors.pattern.focus();
    },
  });

  // The Tests view with the stored cases, which every run carries.
  const { tests, setTests } = createTestsTool({ state, send, groups: () => store.model.groups });
  commands.add('showTestOutcomes', (outcomes) => tests.update(outcomes));
  commands.add('showTestGroups', () => tests.groupsChanged());
  commands.add('showDetailRun', (index, run) => tests.setRun(index, run));
  commands.add('setTests', (cases) => setTests(cases));
  commands.add('testStrings', () => tests.strings());
  commands.add('detailRuns', () => tests.detailRuns());

  // The Matches tab.
  const matches = createMatchesView({
    text: () => state().text,
    initial: state().matchView,
    chosen: (view) => send({ type: 'matchViewChosen', view }),
    picked: (match) => commands.run('selectMatch', match),
    collect: (found) => commands.run('openCollect', found),
  });
  commands.add('listMatches', ({ error }) => {
    const { list, truncated } = store.model.shown.matches;
    matches.show(list, truncated, error, () => analysis.groups());
  });

  // The main road over the analysis: the run loop with its matching worker, showing its matches in
  // the Matches view. Then the history, which records what ran.
  const road: MainRoad = createMainRoad({
    state,
    textEditsSince: editors.textEditsSince,
    send,
    commands,
    source: analysis,
    scheduleSave,
    installedEmacs: emacs.forRuns,
    // The bridge to an installed Emacs is loaded with the first run it takes: few runs ever go there.
    runInInstalledEmacs:
      parts.runInInstalledEmacs ??
      ((request, maxMatches, version) =>
        import('./host/emacs-bridge').then(({ runInInstalledEmacs }) => runInInstalledEmacs(shell, request, maxMatches, version))),
    // A run's answer that comes between a key and its frame waits for the frame.
    makeWorker: () => holdingMessages(parts.makeWorker ?? makeMatchingWorker, () => settling.waiting),
  });
  commands.add('markTyping', ({ typing }) => road.markTyping(typing));
  commands.add('endTyping', () => road.endTyping());
  commands.add('showPatternState', () => road.showPatternState());
  commands.add('runs', () => {
    const { lastResult, busy, error, replacementError } = road.loop;
    return { lastResult, busy, error, replacementError };
  });
  const resultSplitter = createSplitter(byId('result-splitter'), byId('left'), { name: 'result', rows: () => true });
  const patternHistory = createPatternHistory({
    pattern: () => state().pattern,
    replacement: () => (state().replace ? { text: state().replacement, escapes: state().replacementEscapes } : null),
    flavor: () => state().flavor,
    currentFlags,
    runs: road.loop,
    history: historyStore,
    applyWorkspace: (snapshot, options) => applyWorkspace(snapshot, options),
  });
  analysis.onAnalyzed(() => patternHistory.analyzed());
  commands.add('historyEdited', ({ change }) => patternHistory.patternEdited(change));
  commands.add('historyBlurred', () => patternHistory.patternBlurred());
  commands.add('historyStep', (step) => patternHistory.step(step));
  commands.add('recordHistory', () => void patternHistory.record());

  // The flavor and dialect selects and the convert bar; the side panel and its tools.
  const flavors = createFlavorSwitch({
    state, send, commands,
    showEmacsNotice: emacs.showNotice,
    convertBar: parts.convertBar,
  });
  const { selectFlavor, changeFlavor } = flavors;
  commands.add('closeConvertBar', () => flavors.convertBar.closeConvertBar());
  commands.add('showPastedCode', ({ regexes }) => flavors.convertBar.showPastedCode(regexes));
  commands.add('selectFlavor', (flavor) => selectFlavor(flavor));
  commands.add('useFlavor', (flavor, mode) => flavors.useFlavor(flavor, mode));
  commands.add('showConversionNotes', (title, notes) => flavors.convertBar.showNotes(title, notes));
  // Where Java runs on the installed JDK, the flavor list says when there is none to run on; the
  // host is asked once the page's first frame is painted, as the list is closed in it.
  void afterFirstFrame().then(() => askInstalledJava(shell)).then((java) => {
    if (java) flavors.menus.note('java', javaFlavorNote(java));
  });
  const tools = createSideTools({
    state, send, commands, currentFlags, scheduleSave,
    query: () => commands.ask('query'),
    runs: () => commands.ask('runs'),
    result: () => commands.ask('result'),
    given: { explain: parts.explain, code: parts.code, chain: parts.chain, clients: parts.clients },
  });
  const { selectTab, setSidePanel } = tools.sidePanel;
  commands.add('showTab', (tab) => selectTab(tab));
  commands.add('showSidePanel', (shown) => setSidePanel(shown));
  commands.add('refreshDebugger', () => tools.debugger.refresh());
  commands.add('toolsInputsChanged', () => tools.inputsChanged());
  commands.add('toolsResultChanged', () => tools.resultChanged());
  commands.add('toolsSucceeded', (result) => tools.succeeded(result));
  commands.add('showCodeLanguage', ({ language }) => tools.code.setLanguage(language));
  commands.add('showChainSteps', ({ steps }) => tools.chain.set(steps));
  const { applyWorkspace, snapshotWorkspace } = createWorkspaceApply({
    state, send, commands, currentFlags,
  });

  // The theme button and the page-wide tooltips; in the desktop app, no web-view context menu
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

  // Undo, Redo and New.
  const undo = createPageUndoNew({
    state, send, commands, snapshotWorkspace, applyWorkspace, scheduleSave,
  });
  commands.add('dropStartOver', () => undo.dropStartOver());
  commands.add('refreshUndoButtons', () => undo.refreshUndoButtons());
  commands.add('undoFollows', (editor) => undo.editorFocused(editor));
  commands.add('startOver', () => void undo.startOver());
  commands.add('editFocused', (step) => undo.editFocused(step));
  commands.add('keepForUndo', (name) => undo.keepBeforeLoad(name));

  // Help, Settings with the installed Emacs, updates, the recent items and the native menu.
  const appCommands = createCommands({
    shell,
    commands,
    emacs,
    runPattern,
    writeWorkspaceRecord,
    given: { help: parts.help, engineCheck: parts.engineCheck, about: parts.about },
    earlyMenu: parts.earlyMenu,
  });

  // Text or files, the Files view, documents, projects, share links and the library.
  const docs = wirePageDocuments({
    shell, state, send, commands, currentFlags, scheduleSave, snapshotWorkspace, applyWorkspace,
    query: () => commands.ask('query'),
    groups: () => store.model.groups,
    recent: appCommands.recent,
    recordKeptText: record.text !== undefined,
    given: { files: parts.files, documents: parts.documents, library: parts.library, convertEntry: parts.convertEntry },
  });
  // The documents the commands reach: the given ones, else the page's own.
  const { documents } = docs;
  commands.add('run', () => {
    road.runPattern();
    if (state().textMode === 'files') docs.filesView?.refresh();
  });
  commands.add('documentsWritten', () => docs.pageDocuments.recordWritten());
  commands.add('showFileLabel', () => docs.pageDocuments.showFileLabel());
  commands.add('openDroppedFile', (file) => void docs.pageDocuments.openDroppedFile(file));
  commands.add('openCollect', (found) => docs.collectFromMatches(found));
  commands.add('runDocuments', (ask) => runDocuments(ask));
  commands.add('setBaseline', (baseline) => {
    documents.baseline = baseline;
    documents.refreshFileLabel();
  });
  commands.add('closeFolder', () => {
    const keeper = docs.folderKeeper;
    if (keeper && keeper.folder() !== null) keeper.close();
  });
  commands.add('reopenFolder', (folder) => docs.folderKeeper?.reopen(folder));
  commands.add('leave', () => docs.confirmLeave());
  commands.add('kept', () => ({ baseline: documents.baseline, folder: docs.folderKeeper?.folder() ?? null }));

  // Every part is made: the commands asked meanwhile run now, in their order.
  commands.open();
  /** What the menu asked of the documents. */
  function runDocuments(ask: DocumentsAsk): void {
    switch (ask.command) {
      case 'open': return documents.open();
      case 'openProject': return documents.openProject();
      case 'openFolder': return documents.openFolder();
      case 'openRecent': return documents.openRecent(ask.item);
      case 'clearRecent': return documents.clearRecent();
      case 'save': return void documents.save();
      case 'saveAs': return void documents.saveAs();
    }
  }
  /** Loads a file's text into the text editor, shown from its top or with a span selected. */
  function loadInText({ text, at, top }: TextLoad): void {
    if (typeof text === 'string') loadText(editors.text, text);
    else loadPrepared(editors.text, text);
    if (at) editors.text.dispatch({ selection: { anchor: at.start, head: at.end }, effects: EditorView.scrollIntoView(at.start, { y: 'center' }) });
    if (top) editors.text.scrollDOM.scrollTop = 0;
    hitInResult = at ? { doc: editors.text.state.doc, start: at.start } : null;
  }
  // A hit opened at its match, whose replacement the result shows once this text's run has replaced it.
  let hitInResult: { doc: unknown; start: number } | null = null;
  function showReplaced(replaced: ReplacedText | null): void {
    replaceMode.showReplaced(replaced);
    if (!hitInResult || !replaced || !state().replace) return;
    const hit = hitInResult;
    hitInResult = null;
    if (hit.doc !== editors.text.state.doc) return;
    const { list } = store.model.shown.matches;
    let i = 0;
    while (i < list.length && list.start(i) < hit.start) i++;
    const span = i < list.length && list.start(i) === hit.start ? replaced.spans[i] : undefined;
    if (!span) return;
    setCurrentMatch(editors.result, span);
    editors.result.dispatch({ effects: EditorView.scrollIntoView(span.start, { y: 'center' }) });
  }


  // Finally: the mode, the flavor with the one analysis and run it makes, the tab, the pattern
  // focused. A second run here would be queued behind the first, whose answer would then come too
  // late to be shown: the first result would wait for two runs.
  setSidePanel(state().side);
  docs.setTextMode(state().textMode);
  replaceMode.showReplaceMode();
  flavorSelected = true;
  selectFlavor(state().flavor);
  selectTab(state().tab);
  editors.pattern.focus();

  return {
    editors,
    replaceMode,
    road,
    analysis,
    history: patternHistory,
    recent: appCommands.recent,
    settingsDialog: appCommands.settingsDialog,
    documents: docs.pageDocuments,
    get state() {
      return store.state;
    },
    scheduleSave,
    writeWorkspaceRecord,
    applyWorkspace,
    snapshotWorkspace,
    selectFlavor,
    changeFlavor,
    convertBar: flavors.convertBar,
    selectTab,
    setSidePanel,
    setTests,
    currentFlags,
    undoNew: undo,
    menu: appCommands.menu,
    updateKind: appCommands.updateKind,
    loadLibraryEntry: docs.loadEntry,
  };
}

/** The page's parts the flags and the pattern's message are shown in. */
export function analysisElements(): PatternMessageElements {
  return {
    patternBox: document.querySelector<HTMLElement>('.pattern')!,
    replaceRow: byId('replace-row'),
    flagsBox: byId('flags'),
    patternFlags: byId('pattern-flags'),
    errorLine: byId('error'),
    backtrackingBar: byId('backtracking'),
    patternMessage: byId('pattern-message'),
    left: byId('left'),
  };
}
