/**
 * The Files tab: searches every file of a chosen folder with the current pattern, lists the
 * matching lines by file, replaces across the files after a review of every change (with backups
 * that Undo puts back), and hands the matches to the Collect dialog. Reading is bounded by a file
 * cap, a per-file size and a read budget; every answer that a newer load or search has overtaken
 * is dropped, and a replacement is made only while the result it rests on is still current.
 *
 * This module builds the view's elements and wires them; its parts share one state, a value each
 * replaces by telling it what happened (workbench/files/files-state.ts): reading the
 * folder (`folder-reading.ts`), searching it (`folder-search.ts`), replacing (`replace-run.ts`),
 * the undo offer (`undo-offer.ts`) and the status drawn from the state (`files-status.ts`).
 */
import type { SearchFolder, SkipTest } from '../../files/file-bridge';
import { backupsFolderName } from '../../files/folder-types';
import { getSettings, subscribeSettings } from '../host/settings';
import { closeOnBackdrop } from '../widgets/backdrop';
import { close, openWith, readFilesReporting, relist } from './folder-reading';
import { filesViewDelay, scheduleSearch, stopSearch } from './folder-search';
import { initialFilesState, update, type FilesState } from '../../workbench/files/files-state';
import { isCurrent, type CollectFiles, type FilesContext, type FilesElements, type FilesViewHost } from './files-context';
import { render } from './files-status';
import { startReplace } from './replace-run';
import { byPath } from './results-list';
import { dismissUndo, showBackups, undo } from './undo-offer';

/** The Files view, as New and its undo reach it: the folder is the view's own record of it. */
export interface FolderKeeper {
  /** The open folder, or null. */
  folder(): unknown;
  close(): void;
  reopen(folder: unknown): void;
}

export interface FilesView {
  refresh(): void;
  chooseFolder(): Promise<boolean>;
  folder(): SearchFolder | null;
  close(): void;
  reopen(folder: SearchFolder): void;
  openFolderAt(path: string): Promise<boolean>;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(text: string, title?: string): HTMLButtonElement {
  const made = el('button', undefined, text);
  made.type = 'button';
  if (title) made.title = title;
  return made;
}

/** The note a web page shows in place of the view, which only the desktop program has. */
function webNote(element: HTMLElement): FilesView {
  const note = el('div', 'files-web-note');
  note.append(
    el('h2', undefined, 'Searching folders is in the Glimmet app'),
    el('p', undefined, 'The desktop app searches every file in a folder with the pattern, lists the hits by file and line, and can replace across them.'),
    el('p', undefined, 'A browser can only reach a folder by “uploading” it, and goes through every file in it first, so the web version leaves this out. Your files never leave your computer either way.'),
  );
  element.append(note);
  const nothing = async () => false;
  return { refresh() {}, chooseFolder: nothing, folder: () => null, close() {}, reopen() {}, openFolderAt: nothing };
}

/** The view's elements, added to `element`. */
function buildElements(element: HTMLElement): FilesElements & { choose: HTMLButtonElement } {
  const bar = el('div', 'files-bar');
  const folderLabel = el('span', 'files-folder');
  const choose = button('Choose folder…');
  const reload = button('Reload', 'List the folder and read its files again, after they changed on disk');
  const closeButton = button('Close', 'Stop searching this folder and let go of its files');
  const mask = el('input', 'files-mask');
  mask.type = 'text';
  mask.spellcheck = false;
  mask.autocomplete = 'off';
  mask.placeholder = 'All files, or a mask such as *.md !old/';
  mask.setAttribute('aria-label', 'Files to search');
  bar.append(folderLabel, choose, reload, closeButton, mask);

  const skipRow = el('div', 'files-skip');
  const skipText = el('span');
  const skipButton = button('');
  skipRow.append(skipText, skipButton);

  const actions = el('div', 'files-actions');
  const status = el('span', 'files-status count');
  status.setAttribute('role', 'status');
  const replaceButton = button('Replace in files…');
  const collectButton = button('Collect…', 'Every match in these files as a line of its own, written your way, to copy or save as a file');
  const stopButton = button('Stop', 'Stop searching the files');
  const undoButton = button('Undo replace');
  const backupsButton = button('Show backups');
  const dismissButton = button('Dismiss', `Stop offering Undo for this replacement; its originals stay in ${backupsFolderName}`);
  actions.append(status, stopButton, replaceButton, collectButton, undoButton, backupsButton, dismissButton);

  const results = el('div', 'files-results');
  const review = el('dialog', 'dialog files-review');
  review.setAttribute('aria-label', 'Replace in files');
  closeOnBackdrop(review);
  element.append(bar, skipRow, actions, results, review);
  return {
    folderLabel, choose, reload, closeButton, mask, skipRow, skipText, skipButton, status,
    replaceButton, collectButton, stopButton, undoButton, backupsButton, dismissButton, results, review,
  };
}

/**
 * Collects with the flavor, pattern and flags of the moment. The workers answer in the order they
 * hold the files, which is the order the folder gave them or their reads came back in; the lines
 * follow the list's order instead.
 */
function collectInListOrder(host: FilesViewHost): CollectFiles {
  const flavor = host.flavor();
  const pattern = host.pattern();
  const flags = host.flags();
  return async (spec) => {
    const answer = await host.client.collect(flavor, pattern, flags, spec);
    return answer.ok ? { ok: true, files: byPath(answer.files) } : answer;
  };
}

export function createFilesView(element: HTMLElement, host: FilesViewHost): FilesView {
  element.replaceChildren();
  element.classList.add('files-view');
  if (!host.bridge.isDesktop) return webNote(element);

  const ui = buildElements(element);
  let state: FilesState = initialFilesState;
  const skipTest: SkipTest = Object.defineProperty(
    (name: string) => state.leavingOut && getSettings().skipFolders.includes(name),
    'names',
    { get: (): readonly string[] => (state.leavingOut ? getSettings().skipFolders : []) },
  );
  const view: FilesContext = {
    host,
    ui,
    get state() {
      return state;
    },
    send(event) {
      state = update(state, event);
    },
    timers: {},
    drawn: { list: null },
    skipTest,
  };

  ui.choose.addEventListener('click', () => void files.chooseFolder());
  ui.reload.addEventListener('click', () => void relist(view));
  ui.closeButton.addEventListener('click', () => close(view));
  ui.mask.addEventListener('input', () => {
    clearTimeout(view.timers.mask);
    view.timers.mask = setTimeout(() => void readFilesReporting(view), filesViewDelay);
  });
  ui.skipButton.addEventListener('click', () => {
    view.send({ kind: 'leavingOutToggled' });
    void relist(view);
  });
  ui.replaceButton.addEventListener('click', () => void startReplace(view));
  ui.stopButton.addEventListener('click', () => stopSearch(view));
  ui.collectButton.addEventListener('click', () => host.collect(collectInListOrder(host)));
  ui.undoButton.addEventListener('click', () => void undo(view));
  ui.dismissButton.addEventListener('click', () => dismissUndo(view));
  ui.backupsButton.addEventListener('click', () => showBackups(view));
  let skipTypes = getSettings().skipFileTypes;
  subscribeSettings((settings) => {
    render(view);
    if (settings.skipFileTypes !== skipTypes) {
      skipTypes = settings.skipFileTypes;
      if (state.folder) void readFilesReporting(view);
    }
  });

  const files: FilesView = {
    refresh() {
      render(view);
      // Shown again with the result of what runs now over the files as read (back from a hit), the
      // list stands as it was: only a change searches again.
      if (!isCurrent(view)) scheduleSearch(view);
    },
    chooseFolder: () => openWith(view, () => host.bridge.pickFolder(skipTest)),
    openFolderAt: (path) => openWith(view, () => host.bridge.openFolderAtPath(path, skipTest)),
    folder: () => state.folder,
    close: () => close(view),
    reopen(next) {
      view.send({ kind: 'adopted', folder: next });
      host.folderOpened(next);
      void readFilesReporting(view);
    },
  };
  render(view);
  // Shown for a folder being opened at that moment (from the menu), the view leaves the workers to
  // the open itself, which readies them for that folder's size.
  warmWhenShown(element, () => {
    if (state.folder === null && state.progress === null) host.client.warm(host.flavor());
  });
  return files;
}

/** Calls `warm` once, the first time `element` takes room on screen: the view is hidden (and takes
 * none) until its tab is chosen. Starting the search's workers there, and readying the flavor's
 * engine in them, takes their start and the compiling of their code off the first open. */
function warmWhenShown(element: HTMLElement, warm: () => void): void {
  if (typeof ResizeObserver !== 'function') return;
  const watch = new ResizeObserver((entries) => {
    if (!entries.some((entry) => entry.contentRect.width > 0 && entry.contentRect.height > 0)) return;
    watch.disconnect();
    warm();
  });
  watch.observe(element);
}
