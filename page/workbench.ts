/**
 * The workbench's main module: it reads the stored workspace into the page's state, and makes the
 * page's parts at start in a fixed order, each over what was made before it: saving and applying
 * a workspace, the editors, the Explain view and the pattern's message, the pattern's analysis,
 * the Tests and Matches views, the main road that runs what the analysis says, the pattern
 * history, the flavor switch, the side panel's tools, Undo and New, the commands and the
 * documents. The views send what changes the state to it as events; what they ask of another part
 * they ask by name in the page's command table, where each part adds its own commands as it is
 * made; a command asked before its part is made waits, and the table opens once they are all made. What a view reads of another part (the query that runs, an editor's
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
import type { ReplaceMode } from './editors/replace-mode';
import { spanType } from './explain/tree';
import type { FolderKeeper } from './files/files-view';
import { createEmacsChoice } from './host/installed-emacs';
import { bindThemeButton } from './host/settings';
import { readStored, writeStored } from './host/storage';
import { createInsertTools } from './insert/insert-tools';
import type { RecentItems } from '../workbench/workspace/recent';
import { createPageStore } from '../workbench/state/store';
import { createSettling, type Working } from '../workbench/state/settling';
import { createCommandTable, type PageCommandTable } from '../workbench/state/commands';
import type { ChainPanel } from './compare/chain-panel';
import type { ConvertBar } from './panels/convert-bar';
import type { ExplainDrawing } from './panels/side-panel';
import type { MenuActions } from './dialogs/app-menu';
import type { LibraryHost } from './workspace/library-entries';
import { createPatternAnalysis, type PatternAnalysis, type PatternAnalysisFactory } from './analysis';
import { createPatternMessageView, type PatternMessageElements } from './editors/pattern-message';
import { createExplainPanel } from './explain/panel';
import { createMainRoad, makeMatchingWorker, type MainRoad } from './main-road';
import { byId } from './widgets/element';
import { keyLabel } from './widgets/keys';
import { createSplitter } from './widgets/splitter';
import { showToast } from './widgets/toast';
import { installTooltips } from './widgets/tooltips';
import { createWorkspaceApply, type ApplyOptions } from './workspace/apply';
import type { Documents, PageDocuments } from './workspace/documents';
import { createFlavorSwitch } from './workspace/flavor-switch';
import { wirePageDocuments, type GivenLibrary } from './workspace/page-documents';
import { createSaving, loadWorkspaceRecord } from './workspace/saving';
import { pageStateOf, type PageState } from '../workbench/workspace/page-state';
import type { UndoNew } from './workspace/undo-new';
import { createPageUndoNew } from './workspace/page-undo-new';
import { currentFlagsOf, type TabName } from '../workbench/workspace/workspace';
import type { LibraryEntry } from '../files/library';
import { createPageEditors } from './page-editors';
import { moveSpan, trackOwnDrags, type InsertionContext } from './insert/insertion';
import { createPageHistory } from './insert/page-history';
import { createMatchesTool, createSideTools, createTestsTool } from './panels/side-tools';
import { createAnalysisPart } from './analysis-part';
import type { PatternHistoryRecorder } from '../workbench/run/pattern-history';
import { createHistoryStore, historyKey, type HistoryStore } from '../workbench/insert/history';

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

/** Starts the workbench over the page's document. Every part is made once, in this order, each over what was made before it. */
export function startWorkbench(shell: Shell, parts: WorkbenchParts = {}): Workbench {
  // The stored workspace as the page's state, the one door the views' events come in by, and the
  // table of the commands each part adds as it is made, open once every part is made.
  const record = loadWorkspaceRecord();
  const commands: PageCommandTable = createCommandTable();
  const store = createPageStore(pageStateOf(record), commands);
  const { send } = store;
  // The state as it is now, which the views read each time they need it.
  const state = () => store.state;
  const groups = () => store.model.groups;
  const currentFlags = () => currentFlagsOf(state().flavor, state().flagSet);
  const query = () => commands.ask('query');
  const emacs = createEmacsChoice(shell, () => state().flavor, { box: byId('emacs-notice'), line: byId('emacs-notice-text') });
  const { scheduleSave, writeWorkspaceRecord } = createSaving({ shell, state, commands });
  const { applyWorkspace, snapshotWorkspace } = createWorkspaceApply({ state, send, commands, currentFlags });

  // The four editors with the stored texts, and Find or Replace mode, over the result's splitter.
  // What tokens, literals and moved spans read of the workbench when they change the pattern.
  const insertion: InsertionContext = {
    flavor: () => state().flavor,
    flags: currentFlags,
    setFlag: (letter, on) => commands.run('setFlag', letter, on),
  };
  const resultSplitter = createSplitter(byId('result-splitter'), byId('left'), { name: 'result', rows: () => true });
  const working = createSettleSign();
  const { editors, replaceMode, settling } = createPageEditors({
    state, send, commands, insertion, groups, working,
    shown: () => store.model.shown,
    resultShown: () => resultSplitter.apply(),
  });

  // The Explain view and the pattern's message (flags, error line, backtracking bar), which show
  // what the pattern's analysis reads; then the analysis and the Insert menu over it.
  createExplainPanel({
    commands,
    state,
    setExplainAs: (view) => send({ type: 'explainViewChosen', view }),
    moveSpan: (span, position, copy) => void moveSpan(editors.pattern, span, position, copy, insertion),
  });
  createPatternMessageView(analysisElements(), commands);
  const analysisPart = createAnalysisPart(parts.analysis ?? createPatternAnalysis, { state, send, commands, currentFlags, working });
  const { analysis } = analysisPart;
  createInsertTools(byId('insert-token'), byId<HTMLDialogElement>('literal-dialog'), {
    flavor: insertion.flavor, flags: insertion.flags, commands,
    groups: () => analysis.groups(),
    toast: (message) => void showToast(message),
  });
  trackOwnDrags(spanType);

  // The Tests view with the stored cases, which every run carries, and the Matches tab.
  const { setTests } = createTestsTool({ state, send, commands, groups });
  createMatchesTool({ state, send, commands, shown: () => store.model.shown, groups: () => analysis.groups() });

  // The main road over the analysis: the run loop with its matching worker. Then the history,
  // which records what ran.
  const road: MainRoad = createMainRoad({
    state, send, commands, scheduleSave, working,
    textEditsSince: editors.textEditsSince,
    source: analysis,
    installedEmacs: emacs.forRuns,
    // The bridge to an installed Emacs is loaded with the first run it takes: few runs ever go there.
    runInInstalledEmacs:
      parts.runInInstalledEmacs ??
      ((request, maxMatches, version) =>
        import('./host/emacs-bridge').then(({ runInInstalledEmacs }) => runInInstalledEmacs(shell, request, maxMatches, version))),
    // A run's answer that comes between a key and its frame waits for the frame.
    makeWorker: () => holdingMessages(parts.makeWorker ?? makeMatchingWorker, () => settling.waiting),
  });
  const patternHistory = createPageHistory({
    store: parts.history ?? createHistoryStore({ read: () => readStored(historyKey), write: (text) => writeStored(historyKey, text) }),
    commands,
    state,
    currentFlags,
    runs: road.loop,
    applyWorkspace,
    onAnalyzed: (listener) => analysis.onAnalyzed(listener),
  });

  // The flavor and dialect selects and the convert bar; the side panel and its tools.
  const flavors = createFlavorSwitch({ shell, state, send, commands, showEmacsNotice: emacs.showNotice, convertBar: parts.convertBar });
  const { selectTab, setSidePanel } = createSideTools({
    state, send, commands, currentFlags, scheduleSave, query,
    runs: () => commands.ask('runs'),
    result: () => commands.ask('result'),
    given: { explain: parts.explain, code: parts.code, chain: parts.chain, clients: parts.clients },
  }).sidePanel;
  dressPage(shell);

  // Undo, Redo and New; Help, Settings with the installed Emacs, updates, the recent items and
  // the native menu; text or files, the Files view, documents, projects, share links and the library.
  const undo = createPageUndoNew({ state, send, commands, snapshotWorkspace, applyWorkspace, scheduleSave });
  const appCommands = createCommands({
    shell, commands, emacs, writeWorkspaceRecord,
    runPattern: () => commands.run('run'),
    given: { help: parts.help, engineCheck: parts.engineCheck, about: parts.about },
    earlyMenu: parts.earlyMenu,
  });
  const docs = wirePageDocuments({
    shell, state, send, commands, currentFlags, scheduleSave, snapshotWorkspace, applyWorkspace, query, groups,
    recent: appCommands.recent,
    recordKeptText: record.text !== undefined,
    given: { files: parts.files, documents: parts.documents, library: parts.library, convertEntry: parts.convertEntry },
  });

  // Every part is made: the commands asked meanwhile run now, in their order. Then the mode, the
  // flavor with the one analysis and run it makes, the tab, the pattern focused. A second run here
  // would be queued behind the first, whose answer would then come too late to be shown: the first
  // result would wait for two runs.
  commands.open();
  setSidePanel(state().side);
  docs.setTextMode(state().textMode);
  replaceMode.showReplaceMode();
  analysisPart.flavorSelected();
  flavors.selectFlavor(state().flavor);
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
    selectFlavor: flavors.selectFlavor,
    changeFlavor: flavors.changeFlavor,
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

/**
 * The page's sign for its end-to-end tests that all its inputs set off is drawn: the body's
 * `data-input` numbers the last input, and `data-drawn` the input whose outcome is drawn, every run,
 * analysis and test check it set off included. The two are equal when nothing is still to come.
 */
function createSettleSign(): Working {
  const body = document.body.dataset;
  return createSettling({
    show(input, drawn) {
      body.input = String(input);
      body.drawn = String(drawn);
    },
    afterFrame(then) {
      // A hidden window draws no frames: then a moment stands for one.
      let done = false;
      const once = () => {
        if (done) return;
        done = true;
        then();
      };
      requestAnimationFrame(() => void setTimeout(once, 0));
      setTimeout(once, 100);
    },
  });
}

/**
 * The theme button and the page-wide tooltips; in the desktop app, no web-view context menu
 * outside the places where text is edited or read.
 */
function dressPage(shell: Shell): void {
  bindThemeButton(byId('theme'));
  installTooltips();
  for (const element of document.querySelectorAll<HTMLElement>('[title]')) element.title = keyLabel(element.title);
  if (shell.isDesktop) {
    document.addEventListener('contextmenu', (event) => {
      const target = event.target as Element | null;
      if (!target?.closest('input, textarea, .cm-editor, .code-block')) event.preventDefault();
    });
  }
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
