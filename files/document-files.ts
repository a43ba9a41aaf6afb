/**
 * The page's documents on the disk: opening and saving through the host's dialogs and its atomic
 * writes, the files of the application-data folder, the paths other programs ask the page to open,
 * and the window's title. Outside the desktop program a file input and downloads stand in where
 * that makes sense.
 */
import type { Shell } from './shell';
import { ByteCollector } from './byte-collector';
import { sha256Hex } from './digest';
import { confirmPick, makeFolder, metadataOf } from './file-wire';
import { baseName, joinPath } from './paths';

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

/** Where share links opened outside the program lead. */
export const webAppUrl = 'https://glimmet.corvel.se/';

export const pathOnlyInDesktopMessage = 'Files are opened by path only in the desktop app.';
/** A file the web platform handed over (a drop, a file input), as a record without a path. */
export function fileRecordFromBrowserFile(file: File): FileRecord {
  return {
    name: file.name,
    size: file.size,
    read: async () => new Uint8Array(await file.arrayBuffer()),
  };
}

/** A file picked with a file input of `page`; null when there is no page or nothing is picked. */
function openWithFileInput(page: Document | undefined, filter?: FileFilter): Promise<FileRecord | null> {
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

/** Hands `text` to the browser as a download named `defaultName`. */
function download(page: Document | undefined, defaultName: string, text: string | Uint8Array, filter: FileFilter): string {
  const type = filter.extensions.includes('json')
    ? 'application/json'
    : filter.extensions.includes('svg')
      ? 'image/svg+xml'
      : 'text/plain';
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

export interface DocumentFiles {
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
}

/** `document` is the one whose title and file inputs are used; none in a worker or in Node. */
export function createDocumentFiles(shell: Shell, document?: Document): DocumentFiles {
  const doc = (): Document | undefined => document ?? globalThis.document;
  let appDataFolder: Promise<string> | undefined;

  const readBytes = async (path: string) => {
    const bytes = await shell.invoke<Uint8Array>('fs_read_file', { path });
    if (!(bytes instanceof Uint8Array)) throw new Error('The host gave no bytes.');
    return bytes;
  };
  const readText = (path: string) => shell.invoke<string>('fs_read_text_file', { path });
  const appData = () => (appDataFolder ??= shell.invoke<string>('app_data_dir'));

  async function openFileAtPath(path: string): Promise<FileRecord> {
    if (!shell.isDesktop) throw new Error(pathOnlyInDesktopMessage);
    const info = await metadataOf(shell, path);
    if (!info) throw new Error(`There’s no file at ${path}`);
    if (!info.isFile) throw new Error(`${path} isn’t a file`);
    return { name: baseName(path), path, size: info.size, read: () => readBytes(path) };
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

  return {
    isDesktop: shell.isDesktop,
    get appBaseUrl() {
      if (shell.isDesktop) return webAppUrl;
      const place = globalThis.location;
      return place ? `${place.origin}${place.pathname}` : webAppUrl;
    },

    async openFile(filter) {
      if (!shell.isDesktop) return openWithFileInput(doc(), filter);
      const path = await shell.invoke<string | null>('dialog_open_file', { filters: filter ? [filter] : [] });
      if (path === null) return null;
      await confirmPick(shell, path);
      return openFileAtPath(path);
    },

    openFileAtPath,

    async saveTextFile(defaultName, text, filter) {
      if (!shell.isDesktop) return download(doc(), defaultName, text, filter);
      const path = await shell.invoke<string | null>('dialog_save_file', {
        defaultPath: defaultName,
        filters: [filter],
      });
      if (path === null) return null;
      await writeTextFile(path, text);
      await confirmPick(shell, path);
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
      if ((await metadataOf(shell, path)) === null) return null;
      return readText(path);
    },

    async readAppDataBytes(name) {
      const path = joinPath(await appData(), name);
      if ((await metadataOf(shell, path)) === null) return null;
      return readBytes(path);
    },

    async writeAppDataFile(name, text) {
      const folder = await appData();
      await makeFolder(shell, folder);
      await writeTextFile(joinPath(folder, name), text);
    },

    async writeAppDataFileIfUnchanged(name, text, was) {
      const folder = await appData();
      await makeFolder(shell, folder);
      return (await shell.invoke<boolean>('write_text_file_if_unchanged', { path: joinPath(folder, name), contents: text, was })) === true;
    },

  };
}
