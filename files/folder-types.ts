/**
 * What a searched folder is to the page: its files, their texts as read, the changes a replacement
 * makes and what it answers, and the bounds on folders and their files.
 */
import type { TextSource } from './text-source';

/** Answers true for a folder name that the listing must not enter. */
export type SkipTest = ((name: string) => boolean) & {
  /** The names the test accepts, when it is a list: the host then lists the whole tree in one call. */
  readonly names?: readonly string[];
};

/** A regular file of a listed folder; `path` is relative, parts joined with "/". */
export interface FolderFile {
  path: string;
  /** Bytes, as the listing found them. */
  size: number;
  read(): Promise<string>;
}

/** A folder file as read: its text, the version of its bytes (to compare before a write), and
 * whether those bytes are UTF-8; with the bytes it was decoded from, which a search's worker can
 * take in place of the text. Where the bytes are here, `text` decodes them each time it is read:
 * `length` and the bytes serve a reader that keeps no text. */
export interface FolderText {
  readonly text: string;
  /** The text's length in UTF-16 code units. */
  length: number;
  version: string;
  utf8: boolean;
  source?: TextSource;
}

/** One file of a batched read: its text, or why there is none. */
export type FolderRead = FolderText | { tooLarge: true } | { error: string };

/** One file to rewrite: the text it was read with, the new text, and the version of the bytes on
 * disk that the change starts from (for an undo, those the replacement wrote). */
export interface FileChange {
  path: string;
  before: string;
  after: string;
  version: string;
  /** False when the bytes read were not UTF-8: writing the text back would change them. */
  utf8: boolean;
  /** For an undo of a replacement cut short: the version the file had before it, which a file the
   * replacement never reached still holds. */
  original?: string;
}

export interface ReplaceOutcome {
  /** Files that changed on disk since they were read, or failed to read: nothing was written. */
  conflicts: string[];
  written: string[];
  untouched: string[];
  /** Files that changed on disk while the run was under way: left as they were, without a copy. */
  changed: string[];
  /** The version of each written file's bytes, by path. */
  versions: Record<string, string>;
  /** Written files whose file system can't swap two files in one step: a save made in the last
   * instant before the write could have been overwritten. */
  unguarded?: string[];
  /** Files whose bytes are not valid UTF-8. */
  notUtf8?: string[];
  /** Files found, before any write, to be refused (read-only, or in a folder that can't be
   * written), each with the sentence of its write's failure. */
  refused?: { path: string; error: string }[];
  /** The step that stopped the run. */
  failed?: { path: string; error: string };
  /** This run's backup folder, relative to the searched folder. */
  backupFolder?: string;
}

/** Reports how many of the files a replacement or an undo has been through. */
export type WriteProgress = (done: number, total: number) => void;

/** A folder listed for the Files tab. */
export interface SearchFolder {
  name: string;
  path: string;
  files: FolderFile[];
  /** How many folders below the root failed to list. */
  unreadable: number;
  /** True when the listing stopped at a bound: a folder with more entries, or too many files. */
  truncated: boolean;
  rescan(skip: SkipTest): Promise<SearchFolder>;
  /** Reads the files at these relative paths in one call to the host (at most `textFilesPerCall`). */
  readTexts(paths: readonly string[]): Promise<FolderRead[]>;
  replaceFiles(changes: FileChange[], keepBackup: boolean, progress?: WriteProgress): Promise<ReplaceOutcome>;
  undoReplace(changes: FileChange[], backupFolder: string, progress?: WriteProgress): Promise<ReplaceOutcome>;
  /** Stops offering the undo of that run after a restart: its record goes, its copies stay. */
  forgetUndo(backupFolder: string): Promise<void>;
  showBackups(backupFolder: string): Promise<void>;
  /** Undos begun in an earlier run of the program and not finished, from the records they left
   * in `.glimmet-backups`, oldest first; the changes carry no texts, only paths and versions. */
  unfinishedUndos: UnfinishedUndo[];
}

/** An undo that was under way when the program stopped: its backup folder and the files still to
 * put back, each with the version the replacement wrote. */
export interface UnfinishedUndo {
  backupFolder: string;
  changes: FileChange[];
  /** The replacement itself was cut short, not an undo of it. */
  replaced?: boolean;
}

/** A folder file larger than this many bytes is not read. */
export const folderFileLimit = 20_000_000;
/** The most files the host reads, writes or puts back in one call. */
export const textFilesPerCall = 1024;
/** A listing stops after this many files and says so. */
export const folderListingLimit = 200_000;
/** The end of the name of a file an atomic write is still writing, or left behind when stopped. */
export const temporaryFileSuffix = '.glimmet-tmp';
/** The folder, directly inside a searched folder, that holds the backups of replacements. */
export const backupsFolderName = '.glimmet-backups';
export const folderOnlyInDesktopMessage = 'Folders are opened by path only in the desktop app.';
export const backupsLinkMessage = `The backup folder ${backupsFolderName} is a symbolic link, so Glimmet won’t write backups through it.`;

/** A folder file's failure to read because it is over `folderFileLimit`. */
export class FileTooLargeError extends Error {
  constructor() {
    super('too large');
    this.name = 'FileTooLargeError';
  }
}

/** The local date and time as a backup folder's name: YYYY-MM-DD HH.MM.SS. */
export function backupStamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return (
    `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}.${two(date.getMinutes())}.${two(date.getSeconds())}`
  );
}
