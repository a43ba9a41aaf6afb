/**
 * What the parts of the Files view share: the view's owner as they reach it, the elements they
 * fill, and the view's state (workbench/files/files-state.ts), which each part reads and tells
 * what happened.
 */
import type { FileBridge, SearchFolder, SkipTest } from '../../files/file-bridge';
import type { CollectSpec } from '../../files/collect-entries';
import type { GrepAnswer, GrepClient } from '../../files/grep-client';
import type { CollectedFile } from '../../files/grep';
import { resultIsCurrent, type FilesEvent, type FilesState, type SearchResult } from '../../workbench/files/files-state';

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

/** What each part of the view is handed. */
export interface FilesContext {
  host: FilesViewHost;
  ui: FilesElements;
  /** The view's state as it stands: each `send` replaces it, so it is read anew after one. */
  readonly state: FilesState;
  /** Tells the state what happened. */
  send(event: FilesEvent): void;
  /** A search and a read that wait for the typing to settle. */
  readonly timers: { search?: ReturnType<typeof setTimeout>; mask?: ReturnType<typeof setTimeout> };
  /** The result whose list the results show, and whether it showed replacements: the list is
   * drawn once per result. */
  readonly drawn: { list: { result: SearchResult; replacing: boolean } | null };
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
  return resultIsCurrent(state, keyNow(host));
}
