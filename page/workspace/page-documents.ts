/**
 * What the workbench opens and keeps beyond its editors: the text or files mode, the Files view
 * over the folder search, the Collect dialog, text files, projects, open requests and share links
 * (`createDocuments`), and the library with its Save-pattern dialog. Made late at start, over the
 * page's state, reading the query that runs. The file, project and folder it opens and the mode
 * chosen it sends to the state as events; a text to load, the pattern to focus, a tab or the side
 * panel it wants shown it asks by name in the page's command table.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import type { LibraryEntry, LibraryStore } from '../../files/library';
import type { Shell } from '../../files/shell';
import { createFileBridge, type SearchFolder } from '../../files/file-bridge';
import { createGrepClient } from '../../files/grep-client';
import { jsEngine } from '../../engines/javascript/detect';
import type { ConversionInput } from '../../workbench/convert/index';
import { withConvert, type ConvertModule } from '../../workbench/convert/load';
import { createFilesView, type FilesView, type FolderKeeper } from '../files/files-view';
import { afterFirstFrame } from '../host/first-frame';
import { subscribeSettings } from '../host/settings';
import type { RecentItems } from '../../workbench/workspace/recent';
import { createCollectDialog } from '../panels/collect-dialog';
import { rovingTabs, tabButton } from '../panels/side-panel';
import { loadLibraryEntry, wireSaveDialog, type LibraryHost } from './library-entries';
import type { RunQuery } from '../../workbench/run/run-loop';
import type { GroupInfo } from '../../flavors/tree';
import type { LibraryPanel } from '../files/library-panel';
import { byId } from '../widgets/element';
import { showToast } from '../widgets/toast';
import { createDocuments, type Documents, type PageDocuments, type RecentItemLike } from './documents';
import { confirmLeave } from './leave';
import type { ApplyWorkspace } from './apply';
import type { PageState } from '../../workbench/workspace/page-state';
import type { MatchesToCollect, PageEvent } from '../../workbench/state/update';
import type { PageCommandTable } from '../../workbench/state/commands';
import { addDocumentsCommands } from './documents-commands';
import { tabNames, type TabName, type TextMode } from '../../workbench/workspace/workspace';

/** The library's store and its panel, given in place of the page's own. */
export interface GivenLibrary {
  store: LibraryStore;
  createPanel(
    element: HTMLElement,
    options: { store: LibraryStore; load(entry: LibraryEntry, withSample: boolean): void; save(): void },
  ): LibraryPanel;
}

export interface PageDocumentsInputs {
  shell: Shell;
  /** The page's state as it is now. */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** The page's command table: the documents add theirs and ask the side panel, the editors and Undo for what they do. */
  commands: PageCommandTable;
  /** What runs now: the flavor, source and flags sent to the engine (for Pomsky its target and compiled regex). */
  query(): RunQuery;
  /** The capturing groups of what runs now. */
  groups(): readonly GroupInfo[];
  recent: RecentItems;
  currentFlags(): string;
  scheduleSave(): void;
  snapshotWorkspace(options?: { withText?: boolean }): WorkspaceSnapshot;
  applyWorkspace: ApplyWorkspace;
  /** Whether the stored record kept the test text (a project restored does not replace it then). */
  recordKeptText: boolean;
  given: {
    files?: FolderKeeper;
    documents?: Documents;
    library?: GivenLibrary;
    /** Converts a preset written for JavaScript to another flavor. */
    convertEntry?: LibraryHost['convert'];
  };
}

export interface PageDocumentsWiring {
  readonly pageDocuments: PageDocuments;
  /** The documents the menu and New reach: the given ones, else the page's own. */
  readonly documents: Documents;
  /** The Files view, unless one was given, once the files mode has been shown. */
  readonly filesView: FilesView | undefined;
  /** What New and its Undo close and reopen: the given part, else the Files view once made. */
  readonly folderKeeper: FolderKeeper | undefined;
  /** Asks before the open project is left (the given documents' project, else the page's own); true to go on. */
  confirmLeave(): Promise<boolean>;
  /** The Matches panel's Collect…: the Collect dialog over the text's matches. */
  collectFromMatches(update: MatchesToCollect): void;
  /** Loads a library entry or a preset (converted when it is written for another flavor). */
  loadEntry(entry: LibraryEntry, withSample: boolean): void;
  setTextMode(mode: TextMode): void;
}

/**
 * Wires the text or files mode, the Files view, the documents and the library. The library given
 * in `given` is wired at once; the page's own, once its store is read.
 */
export function wirePageDocuments(inputs: PageDocumentsInputs): PageDocumentsWiring {
  const { shell, state, send, commands, recent, given } = inputs;
  const selectTab = (tab: TabName) => commands.run('showTab', tab);

  // The library: loading an entry or a preset, and the Save-pattern dialog for its panel.
  const libraryHost: LibraryHost = {
    flavor: () => state().flavor,
    applyWorkspace: inputs.applyWorkspace,
    convert: given.convertEntry,
    focusPattern: () => commands.run('focusPattern'),
    // Kept before the entry replaces the workspace, for one Undo.
    keepForUndo: (name) => commands.run('keepForUndo', name),
  };
  /**
   * Loads an entry. Only a preset may need converting: for one, without a given converter, the
   * conversion code loads first; the user's own entries load at once.
   */
  function loadEntry(entry: LibraryEntry, withSample: boolean): void {
    if (given.convertEntry || !entry.id.startsWith('preset:')) loadLibraryEntry(libraryHost, entry, withSample);
    else withConvert((convert) => loadLibraryEntry({ ...libraryHost, convert: convertEntryWith(convert) }, entry, withSample));
  }
  if (given.library) {
    const { store, createPanel } = given.library;
    let libraryPanel: LibraryPanel | null = null;
    const openSaveDialog = wireSaveDialog({
      store,
      panel: { refresh: () => libraryPanel?.refresh(), showStatus: (message) => libraryPanel?.showStatus(message) },
      snapshotWorkspace: inputs.snapshotWorkspace,
      showLibrary: () => selectTab('library'),
    });
    libraryPanel = createPanel(byId('library-panel'), { store, load: loadEntry, save: openSaveDialog });
  }

  // Text or files: the Files view takes the place of the test text, and only Explain and Library stay.
  let filesView: FilesView | undefined;
  const modeButtons = [byId('mode-text'), byId('mode-files')];
  let tabBeforeFiles: TabName | null = null;
  function showTabsForMode(): void {
    const files = state().textMode === 'files';
    for (const name of tabNames) tabButton(name).hidden = files && name !== 'explain' && name !== 'library';
    if (files) {
      if (state().tab !== 'explain' && state().tab !== 'library') {
        tabBeforeFiles = state().tab;
        selectTab('explain');
      }
    } else {
      if (tabBeforeFiles !== null && state().tab === 'explain') selectTab(tabBeforeFiles);
      tabBeforeFiles = null;
    }
  }
  function setTextMode(mode: TextMode): void {
    send({ type: 'textModeChosen', mode });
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
    commands.run('showReplaceMode');
    if (files) {
      shownFilesView();
      restoreFolder();
      filesView?.refresh();
    }
    inputs.scheduleSave();
  }
  // The folder open when the program last ended is opened again the first time the Files view is
  // shown; one that can no longer be opened is forgotten.
  let folderToRestore = state().folder ?? null;
  function restoreFolder(): void {
    const path = folderToRestore;
    folderToRestore = null;
    if (path === null || !filesView || filesView.folder() !== null) return;
    void filesView.openFolderAt(path).then((opened) => {
      if (opened || state().folder !== path) return;
      send({ type: 'folderChanged', folder: null });
    });
  }
  const modes: TextMode[] = ['text', 'files'];
  modeButtons.forEach((button, i) => button.addEventListener('click', () => setTextMode(modes[i])));
  rovingTabs(modeButtons, (i) => setTextMode(modes[i]));
  function openFolder(path?: string): void {
    folderToRestore = null;
    setTextMode('files');
    if (path === undefined) void filesView?.chooseFolder();
    else void filesView?.openFolderAt(path).then((opened) => {
      if (!opened) recent.removeRecent(path);
    });
  }

  // Documents: text files, projects, open requests, share links, the window title.
  const files = createFileBridge(shell);
  const collectDialog = createCollectDialog({ files, saved: (path) => void showToast(`Saved as ${path}.`) });
  const grepClient = createGrepClient();
  /** What runs now: for a Pomsky flavor its target and compiled pattern; nothing when it does not compile. */
  const runningQuery = () => {
    const query = inputs.query();
    return query.ok ? query : { flavor: state().flavor, source: '', flags: '' };
  };
  /** The Files view, made the first time the files mode is shown: the text mode keeps it hidden. */
  const shownFilesView = (): FilesView | undefined => (filesView ??= given.files ? undefined : createFilesView(byId('files-view'), {
    client: grepClient,
    bridge: files,
    flavor: () => runningQuery().flavor,
    pattern: () => runningQuery().source,
    flags: () => runningQuery().flags,
    replacement: () => (state().replace ? { text: state().replacement, escapes: state().replacementEscapes } : null),
    collect(run) {
      collectDialog.open({ kind: 'files', groups: inputs.groups(), run });
    },
    openFile(path, text, start, end) {
      setTextMode('text');
      send({ type: 'fileChanged', file: { name: path, size: text.length } });
      commands.run('loadText', { text, at: { start, end } });
      pageDocuments.showFileLabel();
      inputs.scheduleSave();
    },
    folderOpened(folder: SearchFolder) {
      recent.addRecent({ path: folder.path, name: folder.name, folder: true });
      send({ type: 'folderChanged', folder: folder.path });
    },
    folderClosed: () => send({ type: 'folderChanged', folder: null }),
  }));
  const pageDocuments = createDocuments({
    files,
    loadText: (load) => commands.run('loadText', load),
    isDesktop: shell.isDesktop,
    file: () => state().file,
    setFile: (file) => send({ type: 'fileChanged', file }),
    project: () => state().project,
    setProject: (project) => send({ type: 'projectChanged', project }),
    flavor: () => state().flavor,
    currentFlags: inputs.currentFlags,
    pattern: () => state().pattern,
    replacement: () => state().replacement,
    text: () => state().text,
    replacing: () => state().replace,
    escapes: () => state().replacementEscapes,
    tests: () => state().tests,
    textMode: () => state().textMode,
    setTextMode,
    snapshotWorkspace: inputs.snapshotWorkspace,
    applyWorkspace: inputs.applyWorkspace,
    scheduleSave: inputs.scheduleSave,
    recent: {
      add: (item) => recent.addRecent(item.kind === 'folder' ? { path: item.path, name: item.name, folder: true } : { path: item.path, name: item.name }),
      remove: (path) => recent.removeRecent(path),
    },
    confirmLeave: () => confirmLeave(documents),
    openFolder,
    toast: (message) => void showToast(message),
    engine: jsEngine ?? undefined,
  });
  const documents: Documents = given.documents ?? {
    open: () => void pageDocuments.openFileDialog(),
    openProject: () => void pageDocuments.openProjectDialog(),
    openFolder: () => openFolder(),
    openRecent(item) {
      // The menu hands back a stored recent item; older callers name the kind.
      const recentItem = item as RecentItemLike & { folder?: boolean };
      if (recentItem.kind === 'folder' || recentItem.folder === true) openFolder(recentItem.path);
      else void pageDocuments.openPath(recentItem.path);
    },
    clearRecent: () => recent.clearRecent(),
    save: () => pageDocuments.saveProject(false),
    saveAs: () => pageDocuments.saveProject(true),
    editedProject: () => (pageDocuments.isProjectEdited() ? state().project?.name ?? null : null),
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
  void pageDocuments.restoreProject(inputs.recordKeptText);
  void pageDocuments.openLinkFromAddress();

  // The library: its store, the Library tab and the Save-pattern dialog, loaded and made once the
  // page's first frame is painted: the tab starts hidden, and its list of the user's patterns and
  // the presets is long.
  const libraryRoot = given.library ? null : byId('library-panel');
  if (libraryRoot) void afterFirstFrame().then(async () => {
    const [{ createLibraryStore }, { createLibraryPanel }, { presets }] = await Promise.all([
      import('./library-wiring'), import('../files/library-panel'), import('../../workbench/insert/presets'),
    ]);
    const store = await createLibraryStore(files, shell.isDesktop, () => shell.invoke<string>('app_data_dir'));
    // A page replaced meanwhile (its workbench gone) gets no library.
    if (!libraryRoot.isConnected) return;
    const panel = createLibraryPanel(libraryRoot, {
      store,
      files,
      presets: () => presets,
      load: loadEntry,
      save: () => openSaveDialog(),
    });
    const openSaveDialog = wireSaveDialog({
      store,
      panel,
      snapshotWorkspace: inputs.snapshotWorkspace,
      showLibrary: () => {
        if (!state().side) commands.run('showSidePanel', true);
        selectTab('library');
      },
    });
  });

  const wiring: PageDocumentsWiring = {
    pageDocuments,
    documents,
    get filesView() {
      return filesView;
    },
    get folderKeeper() {
      return given.files ?? filesView;
    },
    confirmLeave: () => confirmLeave(documents),
    collectFromMatches: (update) =>
      collectDialog.open({
        kind: 'text',
        text: state().text.toString(),
        matches: update.matches,
        truncated: update.truncated,
        groups: update.groups,
      }),
    loadEntry,
    setTextMode,
  };
  addDocumentsCommands(commands, wiring, state);
  return wiring;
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
