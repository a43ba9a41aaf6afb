/**
 * The page's one module for files and folders. Opening, saving and listing go through the host
 * (its dialogs, its file access within the granted scope, and its atomic writes); the two
 * operations that change many files of a searched folder, a replacement with backups and its
 * undo, live here. Outside the desktop program the page falls back to a file input and downloads
 * where that makes sense, and says so where it does not.
 */
import { getShell, type Shell } from '../page/shell';
import { quoteForMessage } from './records';

/** An opened file. `path` only in the desktop program. */
export interface FileRecord {
  name: string;
  path?: string;
  /** Bytes, as the file system reported before reading. */
  size: number;
  read(): Promise<Uint8Array>;
}

/** A dialog's file filter; extensions without the dot. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Answers true for a folder name that the listing must not enter. */
export type SkipTest = (name: string) => boolean;

/** A regular file of a listed folder; `path` is relative, parts joined with "/". */
export interface FolderFile {
  path: string;
  read(): Promise<string>;
}

/** One file to rewrite: the text it was read with and the new text. */
export interface FileChange {
  path: string;
  before: string;
  after: string;
}

export interface ReplaceOutcome {
  /** Files that changed on disk since they were read, or failed to read. */
  conflicts: string[];
  written: string[];
  untouched: string[];
  /** Files whose bytes are not valid UTF-8. */
  notUtf8?: string[];
  /** The step that stopped the run. */
  failed?: { path: string; error: string };
  /** This run's backup folder, relative to the searched folder. */
  backupFolder?: string;
}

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
  replaceFiles(changes: FileChange[], keepBackup: boolean): Promise<ReplaceOutcome>;
  undoReplace(changes: FileChange[], backupFolder: string): Promise<ReplaceOutcome>;
  showBackups(backupFolder: string): Promise<void>;
}

export interface FileBridge {
  readonly isDesktop: boolean;
  /** The address share links are built on. */
  readonly appBaseUrl: string;
  openFile(filter?: FileFilter): Promise<FileRecord | null>;
  openFileAtPath(path: string): Promise<FileRecord>;
  saveTextFile(defaultName: string, text: string, filter: FileFilter): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
  listenForOpenRequests(handler: (paths: string[]) => void): Promise<void>;
  setDocumentTitle(name: string, edited: boolean): void;
  readAppDataFile(name: string): Promise<string | null>;
  /** Like `readAppDataFile`, but bytes that are not UTF-8 are an error rather than U+FFFD. */
  readAppDataFileStrictly(name: string): Promise<string | null>;
  writeAppDataFile(name: string, text: string): Promise<void>;
  pickFolder(skip: SkipTest): Promise<SearchFolder | null>;
  openFolderAtPath(path: string, skip: SkipTest): Promise<SearchFolder>;
  scanFolder(path: string, skip: SkipTest): Promise<SearchFolder>;
}

/** A folder file larger than this many bytes is not read. */
export const folderFileLimit = 20_000_000;
/** The most files the host reads in one call. */
const textFilesPerCall = 256;
/** A listing stops after this many files and says so. */
export const folderListingLimit = 200_000;
/** The end of the name of a file an atomic write is still writing, or left behind when stopped. */
export const temporaryFileSuffix = '.glimmet-tmp';
/** The folder, directly inside a searched folder, that holds the backups of replacements. */
export const backupsFolderName = '.glimmet-backups';
/** Where share links opened outside the program lead. */
export const webAppUrl = 'https://glimmet.corvel.se/';

export const pathOnlyInDesktopMessage = 'Files are opened by path only in the desktop app.';
export const folderOnlyInDesktopMessage = 'Folders are opened by path only in the desktop app.';
export const backupsLinkMessage =
  'The backup folder .glimmet-backups is a symbolic link, so Glimmet won’t write backups through it.';

/** A folder file's failure to read because it is over `folderFileLimit`. */
export class FileTooLargeError extends Error {
  constructor() {
    super('too large');
    this.name = 'FileTooLargeError';
  }
}

interface Metadata {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
}

/** One file of a batched read: its text, or why there is none. */
interface FileText {
  text?: string;
  tooLarge?: boolean;
  error?: string;
}

/** A folder as the host lists it: `kinds` has one letter per name (d, f, l for a link, o). */
interface Listing {
  names: string[];
  kinds: string;
  truncated: boolean;
}

/** The last part of a path, split on "/" and "\" with empty parts dropped, or the path itself. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

/** A file the web platform handed over (a drop, a file input), as a record without a path. */
export function fileRecordFromBrowserFile(file: File): FileRecord {
  return {
    name: file.name,
    size: file.size,
    read: async () => new Uint8Array(await file.arrayBuffer()),
  };
}

/** `folder` joined with the parts of `relative` (split on "/"). */
export function joinPath(folder: string, ...relative: string[]): string {
  const parts = relative.flatMap((part) => part.split('/')).filter((part) => part !== '');
  const base = folder.replace(/\/+$/, '');
  return parts.length === 0 ? folder : `${base}/${parts.join('/')}`;
}

/** The local date and time as a backup folder's name: YYYY-MM-DD HH.MM.SS. */
export function backupStamp(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return (
    `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}.${two(date.getMinutes())}.${two(date.getSeconds())}`
  );
}

// The engine's own decoder where it has one (JavaScriptCore does): several times quicker than
// `atob` and a loop, and no binary string of the whole file on the way.
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64?.bind(Uint8Array);

function bytesFromBase64(text: string): Uint8Array {
  if (nativeFromBase64) return nativeFromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const utf8Bom = [0xef, 0xbb, 0xbf];

function startsWithBom(bytes: Uint8Array): boolean {
  return utf8Bom.every((byte, i) => bytes[i] === byte);
}

export interface FileBridgeOptions {
  /** The clock that names backup folders. */
  now?: () => Date;
  /** The document whose title and file inputs the bridge uses; none in a worker or in Node. */
  document?: Document;
}

export function createFileBridge(shell: Shell, options: FileBridgeOptions = {}): FileBridge {
  const now = options.now ?? (() => new Date());
  const doc = (): Document | undefined => options.document ?? globalThis.document;
  let appDataFolder: Promise<string> | undefined;

  const metadata = (path: string) => shell.invoke<Metadata | null>('fs_metadata', { path });
  const readBytes = async (path: string) => bytesFromBase64(await shell.invoke<string>('fs_read_file', { path }));
  const readText = (path: string) => shell.invoke<string>('fs_read_text_file', { path });
  const makeFolder = (path: string) => shell.invoke<null>('fs_mkdir', { path });
  const writeNewFile = (path: string, bytes: Uint8Array) =>
    shell.invokeBytes<null>('fs_write_new_file', bytes, { path });
  const writeAtomically = (path: string, bytes: Uint8Array) =>
    shell.invokeBytes<null>('write_file_atomically', bytes, { path: encodeURIComponent(path) });
  const appData = () => (appDataFolder ??= shell.invoke<string>('app_data_dir'));

  async function confirmPick(path: string): Promise<void> {
    try {
      await shell.invoke('remember_access', { path });
    } catch (error) {
      console.error('Not remembered:', error);
    }
  }

  async function openFileAtPath(path: string): Promise<FileRecord> {
    if (!shell.isDesktop) throw new Error(pathOnlyInDesktopMessage);
    const info = await metadata(path);
    if (!info) throw new Error(`There’s no file at ${path}`);
    if (!info.isFile) throw new Error(`${path} isn’t a file`);
    return { name: baseName(path), path, size: info.size, read: () => readBytes(path) };
  }

  function openWithFileInput(filter?: FileFilter): Promise<FileRecord | null> {
    const page = doc();
    if (!page) return Promise.resolve(null);
    return new Promise((resolve) => {
      const input = page.createElement('input');
      input.type = 'file';
      input.hidden = true;
      if (filter) input.accept = filter.extensions.map((extension) => `.${extension}`).join(',');
      const finish = (record: FileRecord | null) => {
        input.remove();
        resolve(record);
      };
      input.addEventListener('change', () => {
        const file = input.files?.[0];
        finish(file ? fileRecordFromBrowserFile(file) : null);
      });
      input.addEventListener('cancel', () => finish(null));
      page.body.append(input);
      input.click();
    });
  }

  async function writeTextFile(path: string, text: string): Promise<void> {
    await shell.invoke('write_text_file_atomically', { path, contents: text });
  }

  function download(defaultName: string, text: string, filter: FileFilter): string {
    const type = filter.extensions.includes('json')
      ? 'application/json'
      : filter.extensions.includes('svg')
        ? 'image/svg+xml'
        : 'text/plain';
    const page = doc();
    if (page) {
      const url = URL.createObjectURL(new Blob([text], { type }));
      const link = page.createElement('a');
      link.href = url;
      link.download = defaultName;
      link.hidden = true;
      page.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    }
    return defaultName;
  }

  // Reads asked for in the same turn of the event loop go to the host as one call: one call per
  // file would cost more than the reading itself in a folder of many small files.
  let readQueue: { path: string; resolve(text: string): void; reject(error: Error): void }[] = [];
  function readBatched(path: string): Promise<string> {
    return new Promise((resolve, reject) => {
      readQueue.push({ path, resolve, reject });
      if (readQueue.length === 1) setTimeout(sendReads, 0);
    });
  }
  function sendReads(): void {
    const batch = readQueue.slice(0, textFilesPerCall);
    readQueue = readQueue.slice(textFilesPerCall);
    if (readQueue.length > 0) setTimeout(sendReads, 0);
    const paths = batch.map((item) => item.path);
    shell.invoke<FileText[]>('fs_read_text_files', { paths, limit: folderFileLimit }).then(
      (texts) =>
        batch.forEach((item, i) => {
          const answer = texts[i];
          if (answer && typeof answer.text === 'string') item.resolve(answer.text);
          else if (answer?.tooLarge) item.reject(new FileTooLargeError());
          else item.reject(new Error(answer?.error ?? 'The host gave no text'));
        }),
      (error: unknown) => {
        for (const item of batch) item.reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  }

  async function scanFolder(path: string, skip: SkipTest): Promise<SearchFolder> {
    const files: FolderFile[] = [];
    let unreadable = 0;
    let truncated = false;

    const folderFile = (relative: string): FolderFile => {
      const absolute = joinPath(path, relative);
      return { path: relative, read: () => readBatched(absolute) };
    };

    // Depth first, one folder at a time: a folder is entered as soon as it is met.
    async function walk(absolute: string, relative: string): Promise<void> {
      let listing: Listing;
      try {
        listing = await shell.invoke<Listing>('fs_read_dir', { path: absolute });
      } catch (error) {
        if (relative === '') throw error;
        unreadable++;
        return;
      }
      if (listing.truncated) truncated = true;
      for (const [i, name] of listing.names.entries()) {
        if (files.length >= folderListingLimit) {
          truncated = true;
          return;
        }
        // Links are neither followed nor listed: kind "l".
        const kind = listing.kinds[i];
        const child = relative === '' ? name : `${relative}/${name}`;
        if (kind === 'd') {
          if (name === backupsFolderName || skip(name)) continue;
          await walk(joinPath(absolute, name), child);
        } else if (kind === 'f' && !name.endsWith(temporaryFileSuffix)) {
          // A write that was stopped may leave its temporary file behind: never a file to search.
          files.push(folderFile(child));
        }
      }
    }

    await walk(path, '');
    return makeSearchFolder(path, files, unreadable, truncated);
  }

  function makeSearchFolder(path: string, files: FolderFile[], unreadable: number, truncated: boolean): SearchFolder {
    const absolute = (relative: string) => joinPath(path, relative);
    return {
      name: baseName(path),
      path,
      files,
      unreadable,
      truncated,
      rescan: (skip) => scanFolder(path, skip),
      replaceFiles: (changes, keepBackup) => replaceFiles(path, absolute, changes, keepBackup),
      undoReplace: (changes, backupFolder) => undoReplace(absolute, changes, backupFolder),
      async showBackups(backupFolder) {
        await shell.invoke('show_in_finder', { path: absolute(backupFolder) });
      },
    };
  }

  async function newBackupFolder(root: string): Promise<string> {
    const backups = joinPath(root, backupsFolderName);
    // Backups must land in this folder, not wherever a link would send them.
    if ((await metadata(backups))?.isSymlink) throw new Error(backupsLinkMessage);
    let name = `${backupsFolderName}/${backupStamp(now())}`;
    for (let n = 2; await metadata(joinPath(root, name)); n++) {
      name = `${backupsFolderName}/${backupStamp(now())} (${n})`;
    }
    await makeFolder(joinPath(root, name));
    return name;
  }

  async function replaceFiles(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    keepBackup: boolean,
  ): Promise<ReplaceOutcome> {
    const all = changes.map((change) => change.path);
    const strict = new TextDecoder('utf-8', { fatal: true });
    const conflicts: string[] = [];
    const notUtf8: string[] = [];
    const originals: Uint8Array[] = [];

    // Every check before any write: one changed or undecodable file and nothing is written.
    for (const change of changes) {
      let bytes: Uint8Array;
      try {
        bytes = await readBytes(absolute(change.path));
      } catch {
        conflicts.push(change.path);
        continue;
      }
      let text: string;
      try {
        text = strict.decode(bytes);
      } catch {
        notUtf8.push(change.path);
        continue;
      }
      if (text !== change.before) conflicts.push(change.path);
      else originals.push(bytes);
    }
    if (conflicts.length > 0 || notUtf8.length > 0) {
      return { conflicts, written: [], untouched: all, ...(notUtf8.length > 0 ? { notUtf8 } : {}) };
    }

    const outcome: ReplaceOutcome = { conflicts: [], written: [], untouched: [] };
    let backupFolder: string | undefined;
    if (keepBackup) {
      try {
        backupFolder = await newBackupFolder(root);
      } catch (error) {
        return { ...outcome, untouched: all, failed: { path: backupsFolderName, error: messageOf(error) } };
      }
      outcome.backupFolder = backupFolder;
    }

    const encoder = new TextEncoder();
    for (const [i, change] of changes.entries()) {
      try {
        if (backupFolder !== undefined) {
          const copy = joinPath(root, backupFolder, change.path);
          await makeFolder(copy.slice(0, copy.lastIndexOf('/')) || '/');
          await writeNewFile(copy, originals[i]);
        }
        let bytes = encoder.encode(change.after);
        if (startsWithBom(originals[i]) && !change.after.startsWith('\uFEFF')) {
          const withBom = new Uint8Array(bytes.length + 3);
          withBom.set(utf8Bom);
          withBom.set(bytes, 3);
          bytes = withBom;
        }
        await writeAtomically(absolute(change.path), bytes);
        outcome.written.push(change.path);
      } catch (error) {
        outcome.failed = { path: change.path, error: messageOf(error) };
        outcome.untouched = all.slice(i + 1);
        break;
      }
    }
    return outcome;
  }

  async function undoReplace(
    absolute: (relative: string) => string,
    changes: FileChange[],
    backupFolder: string,
  ): Promise<ReplaceOutcome> {
    const all = changes.map((change) => change.path);
    const conflicts: string[] = [];
    for (const change of changes) {
      try {
        const text = await readText(absolute(change.path));
        if (text !== change.after && text !== `\uFEFF${change.after}`) conflicts.push(change.path);
      } catch {
        conflicts.push(change.path);
      }
    }
    if (conflicts.length > 0) return { conflicts, written: [], untouched: all };

    const outcome: ReplaceOutcome = { conflicts: [], written: [], untouched: [] };
    for (const [i, change] of changes.entries()) {
      try {
        const original = await readBytes(absolute(`${backupFolder}/${change.path}`));
        await writeAtomically(absolute(change.path), original);
        outcome.written.push(change.path);
      } catch (error) {
        outcome.failed = { path: change.path, error: messageOf(error) };
        outcome.untouched = all.slice(i + 1);
        break;
      }
    }
    return outcome;
  }

  return {
    isDesktop: shell.isDesktop,
    get appBaseUrl() {
      if (shell.isDesktop) return webAppUrl;
      const place = globalThis.location;
      return place ? `${place.origin}${place.pathname}` : webAppUrl;
    },

    async openFile(filter) {
      if (!shell.isDesktop) return openWithFileInput(filter);
      const path = await shell.invoke<string | null>('dialog_open_file', { filters: filter ? [filter] : [] });
      if (path === null) return null;
      await confirmPick(path);
      return openFileAtPath(path);
    },

    openFileAtPath,

    async saveTextFile(defaultName, text, filter) {
      if (!shell.isDesktop) return download(defaultName, text, filter);
      const path = await shell.invoke<string | null>('dialog_save_file', {
        defaultPath: defaultName,
        filters: [filter],
      });
      if (path === null) return null;
      await writeTextFile(path, text);
      await confirmPick(path);
      return path;
    },

    writeTextFile,

    async listenForOpenRequests(handler) {
      if (!shell.isDesktop) return;
      const take = async () => {
        const paths = await shell.invoke<string[]>('take_open_requests');
        if (paths.length > 0) handler(paths);
      };
      // Listening starts before the first take, so no request falls between the two.
      shell.listen('open-requests', () => {
        take().catch((error) => console.error(error));
      });
      await take();
    },

    // In the desktop program the host's window follows the document's title on its own. A document
    // with unsaved changes is marked as GNOME's own programs mark it: an asterisk before its name.
    setDocumentTitle(name, edited) {
      const title = edited ? `*${name}` : name;
      const page = doc();
      if (page) {
        page.title = title;
        const shown = page.getElementById('doc-title');
        if (shown) {
          shown.textContent = title;
          shown.hidden = name === 'Glimmet';
        }
      }
    },

    async readAppDataFile(name) {
      const path = joinPath(await appData(), name);
      if ((await metadata(path)) === null) return null;
      return readText(path);
    },

    async readAppDataFileStrictly(name) {
      const path = joinPath(await appData(), name);
      if ((await metadata(path)) === null) return null;
      const bytes = await readBytes(path);
      try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch {
        throw new Error('it isn’t UTF-8 text');
      }
    },

    async writeAppDataFile(name, text) {
      const folder = await appData();
      await makeFolder(folder);
      await writeTextFile(joinPath(folder, name), text);
    },

    async pickFolder(skip) {
      if (!shell.isDesktop) return null;
      const answer = await shell.invoke<unknown>('dialog_open_folder', { title: 'Choose a folder to search' });
      if (answer === null || answer === undefined) return null;
      let path: string;
      if (typeof answer === 'string') path = answer;
      else if (typeof answer === 'object' && typeof (answer as { path?: unknown }).path === 'string') {
        path = (answer as { path: string }).path;
      } else {
        throw new Error(`The folder dialog returned something unexpected: ${quoteForMessage(answer)}`);
      }
      await confirmPick(path);
      return scanFolder(path, skip);
    },

    async openFolderAtPath(path, skip) {
      if (!shell.isDesktop) throw new Error(folderOnlyInDesktopMessage);
      return scanFolder(path, skip);
    },

    scanFolder,
  };
}

let current: FileBridge | undefined;

/** The page's bridge over the page's shell, made on first use. */
export function fileBridge(): FileBridge {
  current ??= createFileBridge(getShell());
  return current;
}
