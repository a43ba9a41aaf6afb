/**
 * A folder opened for the Files tab: listed (the host walks the whole tree in one call, or the page
 * folder by folder), its files read in batches as they are asked for, and the undos an earlier run
 * left unfinished found in its backups.
 */
import type { Shell } from './shell';
import { quoteForMessage } from './records';
import { textOfSource, type TextSource } from './text-source';
import { batches, confirmPick, limitedTo, splitRaw, type Listing, type ReadEntry, type TreeListing } from './file-wire';
import type { FolderReplace } from './folder-replace';
import {
  backupsFolderName,
  FileTooLargeError,
  folderFileLimit,
  folderListingLimit,
  folderOnlyInDesktopMessage,
  temporaryFileSuffix,
  type FileChange,
  type FolderFile,
  type FolderRead,
  type SearchFolder,
  type SkipTest,
  type UnfinishedUndo,
} from './folder-types';
import { baseName, joinPath } from './paths';

/** Folder listings asked of the host at once. */
const listingsAtOnce = 8;

/** The records of undos left unfinished in the folder's backups: "<run>.json" beside the run's
 * folder. A folder may arrive with backups of its own (an archive, a clone, a download): the
 * host answers only records whose seal shows that it wrote them, for this user on this machine;
 * any other record, and one that can't be read, is passed over. */
async function undoRecords(shell: Shell, root: string): Promise<UnfinishedUndo[]> {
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

/** The host's batched reads of a folder's files: `readFolderTexts` in one call (at most
 * `textFilesPerCall`), `readBatched` one file, gathered with the others asked for in the same turn. */
function createFolderReads(shell: Shell) {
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

  return { readFolderTexts, readBatched };
}

/** Opening a folder to search: by the host's folder dialog, or by its path. */
export interface FolderAccess {
  pickFolder(skip: SkipTest): Promise<SearchFolder | null>;
  openFolderAtPath(path: string, skip: SkipTest): Promise<SearchFolder>;
  scanFolder(path: string, skip: SkipTest): Promise<SearchFolder>;
}

export function createFolderAccess(shell: Shell, replace: FolderReplace): FolderAccess {
  const { readFolderTexts, readBatched } = createFolderReads(shell);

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
    const undos = backupsThere ? await undoRecords(shell, path) : [];
    return makeSearchFolder(path, files, unreadable, truncated, undos);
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
        await replace.forgetRecord(path, `${absolute(backupFolder)}.json`);
      },
      name: baseName(path),
      path,
      files,
      unreadable,
      truncated,
      rescan: (skip) => scanFolder(path, skip),
      readTexts: (paths) => readFolderTexts(paths.map(absolute)),
      replaceFiles: (changes, keepBackup, progress) => replace.replaceFiles(path, absolute, changes, keepBackup, progress),
      undoReplace: (changes, backupFolder, progress) => replace.undoReplace(path, absolute, changes, backupFolder, progress),
      async showBackups(backupFolder) {
        await shell.invoke('show_in_finder', { path: absolute(backupFolder) });
      },
    };
  }

  return {
    async pickFolder(skip: SkipTest): Promise<SearchFolder | null> {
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
      await confirmPick(shell, path);
      return scanFolder(path, skip);
    },

    async openFolderAtPath(path: string, skip: SkipTest): Promise<SearchFolder> {
      if (!shell.isDesktop) throw new Error(folderOnlyInDesktopMessage);
      return scanFolder(path, skip);
    },

    scanFolder,
  };
}
