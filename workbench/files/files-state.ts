/**
 * The Files view's state, one value that is never changed: the open folder, the texts read from
 * it, the last search's result, the runs under way and the notes the status line shows. `update`
 * answers the next value for each thing that happens to the view; the view's parts do the reading,
 * searching and writing, and send what happened. Nothing here touches the DOM or waits.
 */
import type { FileChange, SearchFolder } from '../../files/folder-types';
import type { FileMatches, GrepFile } from '../../files/grep';
import { countOf, grouped } from '../../files/grouped';
import type { ReadAs, ReadText } from './folder-texts';
import { LayeredMap } from './layered-map';

/** A replacement that Undo can put back. */
export interface Undoable {
  readonly folder: SearchFolder;
  readonly backupFolder: string;
  readonly changes: FileChange[];
  /** An undo of it was tried and left some files: it can then also be dismissed. */
  readonly unfinished?: boolean;
  /** Found in the folder's backups after a restart: its changes carry no texts, so the files put
   * back are read again. */
  readonly recorded?: boolean;
}

export type SearchResult = { ok: true; files: FileMatches[] } | { ok: false; error: string };

/** What the last whole read skipped, by cause. */
export interface SkippedCounts {
  readonly types: number;
  readonly binary: number;
  readonly unreadable: number;
  readonly leftOut: number;
}

export interface FilesState {
  readonly folder: SearchFolder | null;
  readonly texts: LayeredMap<ReadText>;
  readonly readAs: LayeredMap<ReadAs>;
  /** The files the last whole read handed to the search. */
  readonly loaded: readonly { path: string }[];
  readonly counts: SkippedCounts;
  readonly result: SearchResult | null;
  /** What the result was searched with (see `resultIsCurrent`), and over which load. */
  readonly resultKey: string;
  readonly resultLoad: number;
  /** Counted up by each load and each search: an answer of an older one is dropped. */
  readonly loadGeneration: number;
  readonly searchGeneration: number;
  /** A replacement or an undo is under way. */
  readonly busy: boolean;
  /** The files are being read: what is shown is of the files as they were. */
  readonly stale: boolean;
  /** How far the running search has got, while one runs. */
  readonly searching: { readonly done: number; readonly all: number } | null;
  readonly note: string;
  readonly progress: string | null;
  readonly failure: string | null;
  readonly undoable: Undoable | null;
  /** Says that an undo found unfinished in the folder's backups is offered, until it is tried. */
  readonly leftUndoNote: string;
  /** Whether the folders named in the settings are left out of a listing. */
  readonly leavingOut: boolean;
}

/** The state of a view with no folder open. */
export const initialFilesState: FilesState = {
  folder: null,
  texts: LayeredMap.empty(),
  readAs: LayeredMap.empty(),
  loaded: [],
  counts: { types: 0, binary: 0, unreadable: 0, leftOut: 0 },
  result: null,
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
};

/** What happens to the view. */
export type FilesEvent =
  /** The folder is being listed, to open it or to read it again. */
  | { kind: 'listing' }
  /** The listing ended: with a folder or none (null), or with this sentence saying why it failed. */
  | { kind: 'listingEnded'; failure: string | null }
  /** `folder` is the open folder now, with nothing read of it yet. */
  | { kind: 'adopted'; folder: SearchFolder }
  /** A read of the folder's files began: every earlier load goes no further. */
  | { kind: 'readBegun' }
  /** Files of the current load were read (or found too large to read). */
  | { kind: 'textsRead'; texts: readonly (readonly [string, ReadText])[]; readAs: readonly (readonly [string, ReadAs])[] }
  /** The current load ended: these files went to the search, these were skipped. */
  | { kind: 'readEnded'; loaded: readonly { path: string }[]; counts: SkippedCounts }
  | { kind: 'readFailed'; failure: string }
  /** The folder was closed: every load and search under way goes no further. */
  | { kind: 'closed' }
  | { kind: 'leavingOutToggled' }
  /** How far a run has got, as the status line says it. */
  | { kind: 'progressed'; progress: string }
  /** There is no pattern to search with. */
  | { kind: 'searchCleared' }
  /** A search was asked of the workers: every earlier one's answer is dropped. */
  | { kind: 'searchAsked' }
  /** The search asked is now the one the status line follows, over the files loaded. */
  | { kind: 'searchShown' }
  | { kind: 'searchReached'; done: number; all: number }
  /** The answer of the current search, of what ran as `key` over load `load`; `note` its time. */
  | { kind: 'searchAnswered'; answer: SearchResult; key: string; load: number; note: string }
  /**
   * The search's time measured again once its list was drawn: taken only while nothing since said
   * more, that is while search `generation` is still the last, its `answer` shown and `first` its note.
   */
  | { kind: 'searchTimed'; generation: number; answer: SearchResult; first: string; note: string }
  | { kind: 'searchStopped' }
  /** A replacement began: prepared, then written. */
  | { kind: 'workBegun'; progress: string }
  /** The replacement or undo under way ended, saying `note` where given. */
  | { kind: 'workEnded'; note?: string }
  | { kind: 'noted'; note: string }
  /** A replacement was written: `undoable` puts it back, where backups were kept. */
  | { kind: 'replaced'; undoable: Undoable | null }
  /** These texts are on disk now, with these versions: written by a replacement or put back. */
  | { kind: 'textsWritten'; files: readonly GrepFile[]; versions: Readonly<Record<string, string>> }
  /** The texts held of these files are no longer what is on disk: they are read again. */
  | { kind: 'textsDropped'; paths: readonly string[] }
  | { kind: 'undoBegun' }
  /** An undo of `run` ended, with the changes in `left` not put back. */
  | { kind: 'undoTried'; run: Undoable; left: FileChange[] }
  | { kind: 'undoDismissed' };

/** The state after `event`. */
export function update(state: FilesState, event: FilesEvent): FilesState {
  switch (event.kind) {
    case 'listing':
      return { ...state, progress: 'Listing the files…' };
    case 'listingEnded':
      return { ...state, progress: null, failure: event.failure ?? state.failure };
    case 'adopted':
      return adopted(state, event.folder);
    case 'readBegun':
      return state.folder
        ? { ...state, loadGeneration: state.loadGeneration + 1, stale: true, failure: null }
        : { ...state, loadGeneration: state.loadGeneration + 1 };
    case 'textsRead':
      return { ...state, texts: state.texts.with(event.texts), readAs: state.readAs.with(event.readAs) };
    case 'readEnded':
      return { ...state, loaded: event.loaded, counts: event.counts, stale: false, progress: null };
    case 'readFailed':
      return { ...state, stale: false, progress: null, failure: event.failure };
    case 'closed':
      return {
        ...state,
        loadGeneration: state.loadGeneration + 1,
        searchGeneration: state.searchGeneration + 1,
        folder: null,
        texts: LayeredMap.empty(),
        readAs: LayeredMap.empty(),
        loaded: [],
        result: null,
        note: '',
        progress: null,
        failure: null,
        stale: false,
      };
    case 'leavingOutToggled':
      return { ...state, leavingOut: !state.leavingOut };
    case 'progressed':
      return { ...state, progress: event.progress };
    case 'searchCleared':
      return { ...state, searchGeneration: state.searchGeneration + 1, result: null, note: '', progress: null };
    case 'searchAsked':
      return { ...state, searchGeneration: state.searchGeneration + 1 };
    case 'searchShown':
      return { ...state, progress: 'Searching…', searching: { done: 0, all: state.loaded.length } };
    case 'searchReached':
      return { ...state, searching: { done: event.done, all: event.all }, progress: `Searching… ${grouped(event.done)} of ${countOf(event.all, 'file')}` };
    case 'searchAnswered':
      return {
        ...state,
        searching: null,
        failure: null,
        result: event.answer,
        note: event.note,
        resultKey: event.key,
        resultLoad: event.load,
        progress: null,
      };
    case 'searchTimed':
      if (event.generation !== state.searchGeneration || state.result !== event.answer || state.progress !== null || state.note !== event.first) {
        return state;
      }
      return { ...state, note: event.note };
    case 'searchStopped': {
      const reached = state.searching;
      if (!reached) return state;
      return {
        ...state,
        searchGeneration: state.searchGeneration + 1,
        searching: null,
        result: null,
        progress: null,
        note: `Stopped after searching ${grouped(reached.done)} of ${countOf(reached.all, 'file')}. Change the pattern to search again.`,
      };
    }
    case 'workBegun':
      return { ...state, busy: true, progress: event.progress };
    case 'workEnded':
      return { ...state, busy: false, progress: null, note: event.note ?? state.note };
    case 'noted':
      return { ...state, note: event.note };
    case 'replaced':
      return { ...state, undoable: event.undoable };
    case 'textsWritten':
      return {
        ...state,
        texts: state.texts.with(event.files.map((file) => [file.path, file.text])),
        readAs: state.readAs.with(event.files.map((file) => [file.path, { version: event.versions[file.path], utf8: true }])),
      };
    case 'textsDropped':
      return { ...state, texts: state.texts.without(event.paths), readAs: state.readAs.without(event.paths) };
    case 'undoBegun':
      return { ...state, busy: true, leftUndoNote: '', progress: 'Undoing…' };
    case 'undoTried':
      return { ...state, undoable: event.left.length > 0 ? { ...event.run, changes: event.left, unfinished: true } : null };
    case 'undoDismissed': {
      const run = state.undoable;
      if (!run) return state;
      return {
        ...state,
        note: `Undo is no longer offered; the originals not put back are still in ${run.backupFolder}.`,
        undoable: null,
        leftUndoNote: '',
      };
    }
  }
}

/** Takes `folder` as the open folder, with nothing read of it yet; an undo the program was
 * stopped in stays offered until it is finished or dismissed. */
function adopted(state: FilesState, folder: SearchFolder): FilesState {
  const next: FilesState = {
    ...state,
    folder,
    leftUndoNote: '',
    texts: LayeredMap.empty(),
    readAs: LayeredMap.empty(),
    result: null,
    resultKey: '',
    failure: null,
    note: '',
  };
  const left = folder.unfinishedUndos.at(-1);
  if (!left || state.undoable?.folder === folder) return next;
  const files = countOf(left.changes.length, 'file');
  return {
    ...next,
    undoable: { folder, backupFolder: left.backupFolder, changes: left.changes, unfinished: true, recorded: true },
    leftUndoNote: left.replaced
      ? `The replacement in ${left.backupFolder} wasn’t finished: it may have changed ${files}. Undo replace puts back those still as the replacement wrote them.`
      : `An Undo of the replacement in ${left.backupFolder} wasn’t finished: ${files} still to put back. Undo replace puts back those still as the replacement wrote them.`,
  };
}

/** Whether the last result is that of what runs now (`key`), over the files as last read. */
export function resultIsCurrent(state: FilesState, key: string): boolean {
  return state.result !== null && state.resultKey === key && state.resultLoad === state.loadGeneration && !state.stale;
}

/** Whether the last search found a match in any file. */
export function resultHasMatches(state: FilesState): boolean {
  return state.result !== null && state.result.ok && state.result.files.some((file) => file.matches > 0);
}
