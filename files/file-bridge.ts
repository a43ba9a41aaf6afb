/**
 * The page's one module for files and folders. Opening, saving and listing go through the host
 * (its dialogs, its file access within the granted scope, and its atomic writes); the two
 * operations that change many files of a searched folder, a replacement with backups and its
 * undo, live here. Outside the desktop program the page falls back to a file input and downloads
 * where that makes sense, and says so where it does not.
 */
import type { Shell } from './shell';
import { ByteCollector } from './byte-collector';
import { sha256Hex } from './digest';
import { textOfSource, type TextSource } from './text-source';
import { quoteForMessage } from './records';
import { messageOf } from '../engines/contract';
import { changedPart } from './changed-part';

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
export type SkipTest = ((name: string) => boolean) & {
  /** The names the test accepts, when it is a list: the host then lists the whole tree in one call. */
  readonly names?: readonly string[];
};

/** The host's listing of a whole tree. */
interface TreeListing {
  paths: string[];
  sizes: number[];
  unreadable: number;
  truncated: boolean;
  leftovers: string[];
  backups: boolean;
}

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

export interface FileBridge {
  readonly isDesktop: boolean;
  /** The address share links are built on. */
  readonly appBaseUrl: string;
  openFile(filter?: FileFilter): Promise<FileRecord | null>;
  openFileAtPath(path: string): Promise<FileRecord>;
  /** The text may come as its UTF-8 bytes already, which then cross to the host as they are. */
  saveTextFile(defaultName: string, text: string | Uint8Array, filter: FileFilter): Promise<string | null>;
  writeTextFile(path: string, text: string | Uint8Array): Promise<void>;
  /**
   * Writes the file at `path` atomically with the bytes `make` hands to `put` piece by piece (each
   * copied before `put` returns), and answers their SHA-256 in hexadecimal; null, with nothing
   * written, when `make` answers false. Where the host takes bodies piece by piece the file is
   * never held whole on this side; elsewhere the pieces are gathered first.
   */
  writeFileFrom(path: string, make: (put: (bytes: Uint8Array) => void) => Promise<boolean>): Promise<string | null>;
  listenForOpenRequests(handler: (paths: string[]) => void): Promise<void>;
  setDocumentTitle(name: string, edited: boolean): void;
  readAppDataFile(name: string): Promise<string | null>;
  /** The bytes of a file in the application-data folder, or null when there is none. */
  readAppDataBytes(name: string): Promise<Uint8Array | null>;
  writeAppDataFile(name: string, text: string): Promise<void>;
  /**
   * Writes the file in the application-data folder only when it is still the one whose bytes have
   * the SHA-256 `was` (null: no file); false, with nothing written, when another program saved it
   * since. The host makes the check and the write one step against any other such write.
   */
  writeAppDataFileIfUnchanged(name: string, text: string, was: string | null): Promise<boolean>;
  pickFolder(skip: SkipTest): Promise<SearchFolder | null>;
  openFolderAtPath(path: string, skip: SkipTest): Promise<SearchFolder>;
  scanFolder(path: string, skip: SkipTest): Promise<SearchFolder>;
}

/** A folder file larger than this many bytes is not read. */
export const folderFileLimit = 20_000_000;
/** The most files the host reads, writes or puts back in one call. */
export const textFilesPerCall = 1024;
/** A batch of writes closes once the new bytes it carries pass this many. */
const writeBytesPerCall = 48_000_000;
/** A batch of writes spans at most this many folders: the host holds each open during the call. */
const foldersPerCall = 64;
/** A listing stops after this many files and says so. */
export const folderListingLimit = 200_000;
/** Folder listings asked of the host at once. */
const listingsAtOnce = 8;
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

/** One entry of the host's answer to a batched read. */
interface ReadEntry {
  length?: number;
  /** The text's length in UTF-16 code units, given for UTF-8 bytes. */
  units?: number;
  version?: string;
  utf8?: boolean;
  tooLarge?: boolean;
  later?: boolean;
  error?: string;
}

/** One entry of the host's answer to a batch of writes or restores. */
interface WriteEntry {
  written?: boolean;
  version?: string;
  changed?: boolean;
  same?: boolean;
  /** A check's answer for a file that can't be written now, with the sentence of its write. */
  refused?: string;
  error?: string;
  /** Written where the file system can't swap two files in one step: by the last compare alone. */
  unguarded?: boolean;
}

/** A folder as the host lists it: `kinds` has one letter per name (d, f, l for a link, o). */
interface Listing {
  names: string[];
  kinds: string;
  sizes?: number[];
  truncated: boolean;
}

/** The JSON that leads a raw body or answer, and the bytes after it: a 4-byte little-endian
 * length, then that much JSON. */
function splitRaw(bytes: Uint8Array): { head: unknown; rest: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = bytes.length >= 4 ? view.getUint32(0, true) : Number.POSITIVE_INFINITY;
  if (length > bytes.length - 4) throw new Error('The host’s answer was cut short.');
  return { head: JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length))), rest: bytes.subarray(4 + length) };
}

function joinRaw(head: unknown, parts: readonly Uint8Array[]): Uint8Array {
  const json = new TextEncoder().encode(JSON.stringify(head));
  const out = new Uint8Array(4 + json.length + parts.reduce((sum, part) => sum + part.length, 0));
  new DataView(out.buffer).setUint32(0, json.length, true);
  out.set(json, 4);
  let at = 4 + json.length;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** Splits changes into runs of at most `textFilesPerCall` in at most `foldersPerCall` folders,
 * each closed once `weigh` passes `bytes`. */
function batches<T extends { path: string }>(items: readonly T[], weigh: (item: T) => number = () => 0, bytes = Number.POSITIVE_INFINITY): T[][] {
  const out: T[][] = [];
  let batch: T[] = [];
  let weight = 0;
  let folders = new Set<string>();
  for (const item of items) {
    const folder = item.path.slice(0, Math.max(0, item.path.lastIndexOf('/')));
    const newFolder = !folders.has(folder);
    if (batch.length === textFilesPerCall || (batch.length > 0 && (weight >= bytes || (newFolder && folders.size >= foldersPerCall)))) {
      out.push(batch);
      batch = [];
      weight = 0;
      folders = new Set();
    }
    batch.push(item);
    folders.add(folder);
    weight += weigh(item);
  }
  if (batch.length > 0) out.push(batch);
  return out;
}

/** Runs the tasks given to it with at most `count` of them under way at once, the rest in turn. */
function limitedTo(count: number): <T>(task: () => Promise<T>) => Promise<T> {
  let running = 0;
  const queue: (() => void)[] = [];
  return async (task) => {
    if (running >= count) await new Promise<void>((resume) => queue.push(resume));
    else running++;
    try {
      return await task();
    } finally {
      const next = queue.shift();
      if (next) next();
      else running--;
    }
  };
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
  const readBytes = async (path: string) => {
    const bytes = await shell.invoke<Uint8Array>('fs_read_file', { path });
    if (!(bytes instanceof Uint8Array)) throw new Error('The host gave no bytes.');
    return bytes;
  };
  const readText = (path: string) => shell.invoke<string>('fs_read_text_file', { path });
  const makeFolder = (path: string) => shell.invoke<null>('fs_mkdir', { path });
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

  async function writeTextFile(path: string, text: string | Uint8Array): Promise<void> {
    // Bytes go as the request's body, not as text inside JSON: no escaping, no copy per step.
    if (typeof text === 'string') await shell.invoke('write_text_file_atomically', { path, contents: text });
    else await shell.invokeBytes('write_file_atomically', text, { path: encodeURIComponent(path) });
  }

  async function writeFileFrom(path: string, make: (put: (bytes: Uint8Array) => void) => Promise<boolean>): Promise<string | null> {
    const body = shell.openBody?.() ?? null;
    if (body) {
      let written = true;
      let go: boolean;
      try {
        go = await make((bytes) => {
          written &&= body.write(bytes);
        });
      } catch (error) {
        body.discard();
        throw error;
      }
      if (!go) {
        body.discard();
        return null;
      }
      // Sent even after a failed write, which lets the road close it.
      const sent = await body.send();
      if (written && sent.ticket > 0) {
        await shell.invokeBytes('write_file_atomically', { ticket: sent.ticket }, { path: encodeURIComponent(path) });
        return sent.digest;
      }
    }
    const gathered = new ByteCollector();
    if (!(await make((bytes) => gathered.add(bytes)))) return null;
    const bytes = gathered.bytes();
    const hashing = sha256Hex(bytes);
    await writeTextFile(path, bytes);
    return hashing;
  }

  function download(defaultName: string, text: string | Uint8Array, filter: FileFilter): string {
    const type = filter.extensions.includes('json')
      ? 'application/json'
      : filter.extensions.includes('svg')
        ? 'image/svg+xml'
        : 'text/plain';
    const page = doc();
    if (page) {
      const url = URL.createObjectURL(new Blob([text as BlobPart], { type }));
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

  /** One call of the host's batched read, its answer decoded; files it left for later are read again. */
  async function readFolderTexts(paths: readonly string[]): Promise<FolderRead[]> {
    const answer = await shell.invoke<Uint8Array>('fs_read_files', { paths, limit: folderFileLimit });
    if (!(answer instanceof Uint8Array)) throw new Error('The host gave no texts.');
    const { head, rest } = splitRaw(answer);
    const entries = head as ReadEntry[];
    const decoder = new TextDecoder('utf-8');
    const reads: FolderRead[] = [];
    const later: number[] = [];
    // The bytes can be handed on (and so leave this thread) only when the answer has its buffer to itself.
    const own = answer.byteOffset === 0 && answer.byteLength === answer.buffer.byteLength && answer.buffer instanceof ArrayBuffer;
    let at = 0;
    for (const [i, entry] of entries.entries()) {
      if (typeof entry.length === 'number' && typeof entry.version === 'string') {
        // The decoder drops a leading byte-order mark and puts U+FFFD for bytes that are not UTF-8.
        const start = rest.byteOffset + at;
        const version = entry.version;
        const utf8 = entry.utf8 === true;
        if (own && typeof entry.units === 'number') {
          // Decoded only when the text itself is wanted: a search hands the bytes on.
          const source: TextSource = { buffer: answer.buffer as ArrayBuffer, start, end: start + entry.length };
          reads.push({ get text() { return textOfSource(source); }, length: entry.units, version, utf8, source });
        } else {
          const text = decoder.decode(rest.subarray(at, at + entry.length));
          const source: TextSource | undefined = own ? { buffer: answer.buffer as ArrayBuffer, start, end: start + entry.length } : undefined;
          reads.push({ text, length: text.length, version, utf8, ...(source ? { source } : {}) });
        }
        at += entry.length;
      } else if (entry.tooLarge) {
        reads.push({ tooLarge: true });
      } else if (entry.later) {
        later.push(i);
        reads.push({ error: '' });
      } else {
        reads.push({ error: entry.error ?? 'The host gave no text' });
      }
    }
    for (const i of later) [reads[i]] = await readFolderTexts([paths[i]]);
    return reads;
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
    for (const batch of batches(readQueue)) {
      readFolderTexts(batch.map((item) => item.path)).then(
        (reads) =>
          batch.forEach((item, i) => {
            const read = reads[i];
            if ('text' in read) item.resolve(read.text);
            else if ('tooLarge' in read) item.reject(new FileTooLargeError());
            else item.reject(new Error(read.error));
          }),
        (error: unknown) => {
          for (const item of batch) item.reject(error instanceof Error ? error : new Error(String(error)));
        },
      );
    }
    readQueue = [];
  }

  async function scanFolder(path: string, skip: SkipTest): Promise<SearchFolder> {
    let unreadable = 0;
    let truncated = false;
    let backupsThere = false;
    const leftovers: string[] = [];

    const folderFile = (relative: string, size: number): FolderFile => {
      const absolute = joinPath(path, relative);
      return { path: relative, size, read: () => readBatched(absolute) };
    };

    // Several folders are listed at once (each listing is a call to the host, and a tree of many
    // small folders would otherwise wait for one call after another); the files come out in the
    // order of a depth-first walk all the same. Once the listing bound is reached no further
    // folder is listed.
    let found = 0;
    const listing = limitedTo(listingsAtOnce);
    async function walk(absolute: string, relative: string): Promise<FolderFile[]> {
      if (found >= folderListingLimit) {
        truncated = true;
        return [];
      }
      let listed: Listing;
      try {
        listed = await listing(() => shell.invoke<Listing>('fs_read_dir', { path: absolute }));
      } catch (error) {
        if (relative === '') throw error;
        unreadable++;
        return [];
      }
      if (listed.truncated) truncated = true;
      const parts: (FolderFile | Promise<FolderFile[]>)[] = [];
      for (const [i, name] of listed.names.entries()) {
        // Links are neither followed nor listed: kind "l".
        const kind = listed.kinds[i];
        const child = relative === '' ? name : `${relative}/${name}`;
        if (kind === 'd') {
          if (name === backupsFolderName && relative === '') backupsThere = true;
          if (name === backupsFolderName || skip(name)) continue;
          parts.push(walk(joinPath(absolute, name), child));
        } else if (kind === 'f' && name.endsWith(temporaryFileSuffix)) {
          // A write that was stopped may leave its temporary file behind: never a file to search.
          leftovers.push(joinPath(absolute, name));
        } else if (kind === 'f') {
          parts.push(folderFile(child, listed.sizes?.[i] ?? 0));
          found++;
        }
      }
      return (await Promise.all(parts)).flat();
    }

    let files: FolderFile[];
    if (skip.names) {
      // One walk by the host, however deep the tree: a call per folder takes as long as its path
      // is deep to reach, which made a deep chain of folders slow to list.
      const tree = await shell.invoke<TreeListing>('fs_read_tree', { path, skip: skip.names, limit: folderListingLimit });
      files = tree.paths.map((relative, i) => folderFile(relative, tree.sizes[i] ?? 0));
      unreadable = tree.unreadable;
      truncated = tree.truncated;
      backupsThere = tree.backups;
      leftovers.push(...tree.leftovers.map((relative) => joinPath(path, ...relative.split('/'))));
    } else {
      const all = await walk(path, '');
      if (all.length > folderListingLimit) truncated = true;
      files = all.slice(0, folderListingLimit);
    }
    if (backupsThere || leftovers.length > 0) {
      // What a replacement stopped half way in an earlier run left behind: its cut-short copies
      // and temporary files. Nobody waits for this; a failure leaves them as they were.
      shell
        .invoke('fs_clear_leftovers', { backups: joinPath(path, backupsFolderName), paths: leftovers.slice(0, 10_000) })
        .catch((error: unknown) => console.error('Leftovers not cleared:', error));
    }
    const undos = backupsThere ? await undoRecords(path) : [];
    return makeSearchFolder(path, files, unreadable, truncated, undos);
  }

  /** The records of undos left unfinished in the folder's backups: "<run>.json" beside the run's
   * folder. A folder may arrive with backups of its own (an archive, a clone, a download): the
   * host answers only records whose seal shows that it wrote them, for this user on this machine;
   * any other record, and one that can't be read, is passed over. */
  async function undoRecords(root: string): Promise<UnfinishedUndo[]> {
    const backups = joinPath(root, backupsFolderName);
    let listed: Listing;
    try {
      listed = await shell.invoke<Listing>('fs_read_dir', { path: backups });
    } catch {
      return [];
    }
    const folders = new Set(listed.names.filter((_, i) => listed.kinds[i] === 'd'));
    const found: UnfinishedUndo[] = [];
    for (const [i, name] of listed.names.entries()) {
      const run = name.endsWith('.json') ? name.slice(0, -'.json'.length) : '';
      if (listed.kinds[i] !== 'f' || !folders.has(run)) continue;
      try {
        const record = await shell.invoke<{ files?: unknown; replaced?: unknown }>('fs_read_undo_record', { record: joinPath(backups, name) });
        if (!Array.isArray(record.files)) continue;
        const changes = record.files
          .filter((file): file is { path: string; version: string; original?: unknown } =>
            typeof file?.path === 'string' && typeof file?.version === 'string' && !file.path.split('/').some((part: string) => part === '' || part === '.' || part === '..'))
          .map((file): FileChange => ({
            path: file.path, version: file.version, before: '', after: '', utf8: true,
            ...(typeof file.original === 'string' ? { original: file.original } : {}),
          }));
        if (changes.length > 0) {
          found.push({ backupFolder: `${backupsFolderName}/${run}`, changes, ...(record.replaced === true ? { replaced: true } : {}) });
        }
      } catch (error) {
        console.error('Not an undo record of this program’s:', error);
      }
    }
    return found.sort((a, b) => (a.backupFolder < b.backupFolder ? -1 : 1));
  }

  /** Removes the record of a run's undo (or of a replacement under way); the copies stay. */
  async function forgetRecord(root: string, record: string): Promise<void> {
    await shell.invoke('fs_restore_files', { files: [], backups: joinPath(root, backupsFolderName), record, forget: true });
  }

  function makeSearchFolder(
    path: string,
    files: FolderFile[],
    unreadable: number,
    truncated: boolean,
    unfinishedUndos: UnfinishedUndo[] = [],
  ): SearchFolder {
    const absolute = (relative: string) => joinPath(path, relative);
    return {
      unfinishedUndos,
      async forgetUndo(backupFolder) {
        await forgetRecord(path, `${absolute(backupFolder)}.json`);
      },
      name: baseName(path),
      path,
      files,
      unreadable,
      truncated,
      rescan: (skip) => scanFolder(path, skip),
      readTexts: (paths) => readFolderTexts(paths.map(absolute)),
      replaceFiles: (changes, keepBackup, progress) => replaceFiles(path, absolute, changes, keepBackup, progress),
      undoReplace: (changes, backupFolder, progress) => undoReplace(path, absolute, changes, backupFolder, progress),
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

  /** The host's check of every change's file against its version, batch by batch: the paths
   * that changed or cannot be read, and those that would be refused a write. */
  async function changedSince(
    root: string,
    absolute: (relative: string) => string,
    changes: readonly FileChange[],
  ): Promise<{ changed: string[]; refused: { path: string; error: string }[] }> {
    const changed: string[] = [];
    const refused: { path: string; error: string }[] = [];
    for (const batch of batches(changes)) {
      const files = batch.map((change) => ({ path: absolute(change.path), version: change.version, original: change.original }));
      const answers = await shell.invokeBytes<WriteEntry[]>('fs_replace_files', joinRaw({ files, check: true, root }, []));
      batch.forEach((change, i) => {
        const answer = answers[i];
        if (typeof answer?.refused === 'string') refused.push({ path: change.path, error: answer.refused });
        else if (!answer?.same) changed.push(change.path);
      });
    }
    return { changed, refused };
  }

  /** Takes one batch's answers into `outcome`; answers false when the batch stopped at a failure. */
  function takeAnswers(batch: readonly FileChange[], answers: WriteEntry[], outcome: ReplaceOutcome, all: readonly string[]): boolean {
    for (const [i, change] of batch.entries()) {
      const answer = answers[i];
      if (answer?.written && typeof answer.version === 'string') {
        outcome.written.push(change.path);
        outcome.versions[change.path] = answer.version;
        if (answer.unguarded) (outcome.unguarded ??= []).push(change.path);
      } else if (answer?.changed) {
        outcome.changed.push(change.path);
      } else {
        outcome.failed = { path: change.path, error: answer?.error ?? 'The host gave no answer for it' };
        outcome.untouched = all.slice(all.indexOf(change.path) + 1);
        return false;
      }
    }
    return true;
  }

  async function replaceFiles(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    keepBackup: boolean,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome> {
    const all = changes.map((change) => change.path);
    const nothing = (fields: Partial<ReplaceOutcome>): ReplaceOutcome => ({
      conflicts: [], written: [], untouched: all, changed: [], versions: {}, ...fields,
    });
    // Every check before any write: one undecodable or changed file and nothing is written.
    const notUtf8 = changes.filter((change) => !change.utf8).map((change) => change.path);
    if (notUtf8.length > 0) return nothing({ notUtf8 });
    const { changed: conflicts, refused } = await changedSince(root, absolute, changes);
    if (conflicts.length > 0) return nothing({ conflicts });
    // A file that can't be written would stop the run part way: known now, nothing is written.
    if (refused.length > 0) return nothing({ refused });

    let backupFolder: string | undefined;
    if (keepBackup) {
      try {
        backupFolder = await newBackupFolder(root);
      } catch (error) {
        return nothing({ failed: { path: backupsFolderName, error: messageOf(error) } });
      }
    }
    const outcome: ReplaceOutcome = { conflicts: [], written: [], untouched: [], changed: [], versions: {} };
    if (backupFolder !== undefined) outcome.backupFolder = backupFolder;

    // Each file is compared with its version once more by the host right before it is written,
    // so an edit saved while the run goes on is never overwritten.
    const encoder = new TextEncoder();
    const parts = new Map<string, ReturnType<typeof changedPart>>();
    let resumed = performance.now();
    for (const change of changes) {
      parts.set(change.path, changedPart(change.before, change.after, encoder));
      // Over a folder of texts this is seconds of work: the page gets its turn every 50 ms.
      if (performance.now() - resumed > 50) {
        await new Promise((go) => setTimeout(go, 0));
        resumed = performance.now();
      }
    }
    // While the run goes on, the host keeps a record beside its backup folder of what each batch
    // writes, written before the batch replaces any file: should the program stop part way, the
    // next opening of the folder offers to undo it. It goes once the run ends, when the result's
    // Undo takes over.
    const record = backupFolder !== undefined ? `${joinPath(root, backupFolder)}.json` : undefined;
    const kept: { path: string; version: string; original: string }[] = [];
    let done = 0;
    for (const batch of batches(changes, (change) => parts.get(change.path)!.middle.length, writeBytesPerCall)) {
      const news = batch.map((change) => parts.get(change.path)!);
      const files = batch.map((change, i) => ({
        path: absolute(change.path),
        version: change.version,
        length: news[i].middle.length,
        head: news[i].head,
        tail: news[i].tail,
        ...(backupFolder !== undefined ? { backup: joinPath(root, backupFolder, change.path) } : {}),
      }));
      const header = record !== undefined ? { files, root, record: { path: record, kept, names: batch.map((change) => change.path) } } : { files, root };
      let answers: WriteEntry[];
      try {
        answers = await shell.invokeBytes<WriteEntry[]>('fs_replace_files', joinRaw(header, news.map((part) => part.middle)));
      } catch (error) {
        answers = [{ error: messageOf(error) }];
      }
      const going = takeAnswers(batch, answers, outcome, all);
      for (const [i, change] of batch.entries()) {
        const answer = answers[i];
        if (answer?.written && typeof answer.version === 'string') kept.push({ path: change.path, version: answer.version, original: change.version });
      }
      if (!going) break;
      done += batch.length;
      progress?.(done, changes.length);
    }
    if (record !== undefined) {
      await forgetRecord(root, record).catch((error: unknown) => console.error('Replacement record not removed:', error));
    }
    return outcome;
  }

  async function undoReplace(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    backupFolder: string,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome> {
    // Every file still as the replacement wrote it is put back; one edited since stays as it is,
    // and its copy stays in the backup folder.
    // A file that can't be written now is left too, and named.
    const { changed: conflicts, refused } = await changedSince(root, absolute, changes);
    const left = new Set([...conflicts, ...refused.map((file) => file.path)]);
    const unedited = changes.filter((change) => !left.has(change.path));
    const all = unedited.map((change) => change.path);

    // While files are still to be put back, a record beside the run's folder says which, so that
    // an undo cut short (the program stopped) can be finished after a restart. The host seals it,
    // and removes it with the run's folder.
    const record = `${joinPath(root, backupFolder)}.json`;
    const keepRecord = (files: readonly FileChange[]) =>
      shell.invoke('fs_keep_undo_record', { record, files: files.map(({ path, version, original }) => ({ path, version, ...(original !== undefined ? { original } : {}) })) });
    await keepRecord(changes).catch((error: unknown) => console.error('Undo not recorded:', error));

    // The host removes each copy once its file holds it again, and the backup folders left empty.
    const outcome: ReplaceOutcome = { conflicts, written: [], untouched: [], changed: [], versions: {} };
    if (refused.length > 0) outcome.refused = refused;
    let done = left.size;
    if (done > 0) progress?.(done, changes.length);
    for (const batch of batches(unedited)) {
      const files = batch.map((change) => ({
        path: absolute(change.path),
        version: change.version,
        original: change.original,
        backup: joinPath(root, backupFolder, change.path),
      }));
      let answers: WriteEntry[];
      try {
        answers = await shell.invoke<WriteEntry[]>('fs_restore_files', { files, backups: joinPath(root, backupsFolderName), record });
      } catch (error) {
        answers = [{ error: messageOf(error) }];
      }
      if (!takeAnswers(batch, answers, outcome, all)) break;
      done += batch.length;
      progress?.(done, changes.length);
    }
    const back = new Set(outcome.written);
    const still = changes.filter((change) => !back.has(change.path));
    if (still.length > 0) {
      await keepRecord(still).catch(() => {});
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
    writeFileFrom,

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

    async readAppDataBytes(name) {
      const path = joinPath(await appData(), name);
      if ((await metadata(path)) === null) return null;
      return readBytes(path);
    },

    async writeAppDataFile(name, text) {
      const folder = await appData();
      await makeFolder(folder);
      await writeTextFile(joinPath(folder, name), text);
    },

    async writeAppDataFileIfUnchanged(name, text, was) {
      const folder = await appData();
      await makeFolder(folder);
      return (await shell.invoke<boolean>('write_text_file_if_unchanged', { path: joinPath(folder, name), contents: text, was })) === true;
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
