/**
 * What the parts of the Files view share: the view's owner as they reach it, the elements they
 * fill, and the state, one value that each part reads and changes (the open folder, the texts read
 * from it, the last search's result, the runs under way and the notes the status line shows).
 */
import type { FileBridge, FileChange, SearchFolder, SkipTest } from '../../files/file-bridge';
import type { CollectSpec } from '../../files/collect-entries';
import type { GrepAnswer, GrepClient } from '../../files/grep-client';
import type { CollectedFile, FileMatches } from '../../files/grep';
import type { ReadAs, ReadText } from '../../workbench/files/folder-texts';

/** The view's owner: the main module. */
export interface FilesViewHost {
  client: GrepClient;
  /** The folder operations; only `isDesktop`, `pickFolder` and `openFolderAtPath` are used. */
  bridge: Pick<FileBridge, 'isDesktop' | 'pickFolder' | 'openFolderAtPath'>;
  /** The flavor, pattern and flags that the engine runs. */
  flavor(): string;
  pattern(): string;
  flags(): string;
  /** In Replace mode the replacement and its escapes switch, else null. */
  replacement(): { text: string; escapes: boolean } | null;
  /** Opens the Collect dialog over the folder's matches, which `run` collects. */
  collect(run: CollectFiles): void;
  openFile(path: string, text: string, start: number, end: number): void;
  folderOpened(folder: SearchFolder): void;
  /** The folder was closed (Close, or New): none is open now. */
  folderClosed?(): void;
}

/** Collects every match of the folder with a template, the files in the order the view lists them. */
export type CollectFiles = (spec: CollectSpec) => Promise<GrepAnswer<CollectedFile>>;

/** The elements of the view that its parts fill or read. */
export interface FilesElements {
  folderLabel: HTMLElement;
  reload: HTMLButtonElement;
  closeButton: HTMLButtonElement;
  mask: HTMLInputElement;
  skipRow: HTMLElement;
  skipText: HTMLElement;
  skipButton: HTMLButtonElement;
  status: HTMLElement;
  replaceButton: HTMLButtonElement;
  collectButton: HTMLButtonElement;
  stopButton: HTMLButtonElement;
  undoButton: HTMLButtonElement;
  backupsButton: HTMLButtonElement;
  dismissButton: HTMLButtonElement;
  results: HTMLElement;
  review: HTMLDialogElement;
}

/** A replacement that Undo can put back. */
export interface Undoable {
  folder: SearchFolder;
  backupFolder: string;
  changes: FileChange[];
  /** An undo of it was tried and left some files: it can then also be dismissed. */
  unfinished?: boolean;
  /** Found in the folder's backups after a restart: its changes carry no texts, so the files put
   * back are read again. */
  recorded?: boolean;
}

export type SearchResult = { ok: true; files: FileMatches[] } | { ok: false; error: string };
/** A search's answer and when it was asked for (null after a failure, which shows no time). */
export interface SearchAnswer {
  answer: SearchResult;
  began: number | null;
}

export interface FilesState {
  folder: SearchFolder | null;
  texts: Map<string, ReadText>;
  readAs: Map<string, ReadAs>;
  /** The files the last whole read handed to the search. */
  loaded: { path: string }[];
  counts: { types: number; binary: number; unreadable: number; leftOut: number };
  result: SearchResult | null;
  /** The result whose list the results show, and whether it showed replacements. */
  listed: { result: SearchResult; replacing: boolean } | null;
  resultKey: string;
  resultLoad: number;
  loadGeneration: number;
  searchGeneration: number;
  busy: boolean;
  stale: boolean;
  /** How far the running search has got, while one runs. */
  searching: { done: number; all: number } | null;
  note: string;
  progress: string | null;
  failure: string | null;
  undoable: Undoable | null;
  /** Says that an undo found unfinished in the folder's backups is offered, until it is tried. */
  leftUndoNote: string;
  leavingOut: boolean;
  maskTimer: ReturnType<typeof setTimeout> | undefined;
  searchTimer: ReturnType<typeof setTimeout> | undefined;
}

/** The state of a view with no folder open. */
export function emptyFilesState(): FilesState {
  return {
    folder: null,
    texts: new Map(),
    readAs: new Map(),
    loaded: [],
    counts: { types: 0, binary: 0, unreadable: 0, leftOut: 0 },
    result: null,
    listed: null,
    resultKey: '',
    resultLoad: -1,
    loadGeneration: 0,
    searchGeneration: 0,
    busy: false,
    stale: false,
    searching: null,
    note: '',
    progress: null,
    failure: null,
    undoable: null,
    leftUndoNote: '',
    leavingOut: true,
    maskTimer: undefined,
    searchTimer: undefined,
  };
}

/** What each part of the view is handed. */
export interface FilesContext {
  host: FilesViewHost;
  ui: FilesElements;
  state: FilesState;
  /** The folders left out of a listing, as the skip row and the settings say. */
  skipTest: SkipTest;
}

/** The key of what a search runs now: flavor, pattern, flags and replacement. */
export function keyNow(host: FilesViewHost): string {
  const replacement = host.replacement();
  return JSON.stringify([host.flavor(), host.pattern(), host.flags(), replacement ? [replacement.text, replacement.escapes] : null]);
}

/** Whether the last result is that of what runs now, over the files as last read. */
export function isCurrent({ host, state }: FilesContext): boolean {
  return state.result !== null && state.resultKey === keyNow(host) && state.resultLoad === state.loadGeneration && !state.stale;
}
