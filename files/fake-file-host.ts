/**
 * For tests: a fake shell whose file commands act on a real folder on disk through Node, with the
 * host's answers and sentences, so that the file bridge can be tested without the program.
 * Paths outside `root` are refused as the host refuses paths outside the scope.
 */
import { createHash, createHmac, randomBytes } from 'node:crypto';
import * as fs from 'node:fs';
import * as path from 'node:path';
import { createFakeShell, type FakeShell } from './shell';
import { messageOf } from '../engines/contract';

export interface FakeFileHost {
  shell: FakeShell;
  /** Paths whose atomic write fails with the given sentence (absolute), found only by the write. */
  failWrites: Map<string, string>;
  /** Files the host finds read-only (absolute): refused by the check before any write, and by the write. */
  readOnly: Set<string>;
  /** Folders whose listing fails with the given sentence (absolute). */
  failListings: Map<string, string>;
  /** Files whose read fails with the given sentence (absolute). */
  failReads: Map<string, string>;
  /** Paths the file manager was asked to show. */
  shown: string[];
  /** Paths queued as open requests. */
  openRequests: string[];
  /** Answers each write as made where the file system can't swap two files in one step. */
  noExchange?: boolean;
  /** Called with a file's path right before the batched write replaces it (after its copy is kept). */
  beforeReplace?: (target: string) => void;
  /** How many more undo records are written; past them each is left as it was, as a program
   * killed part way through an undo leaves its record. */
  recordWritesLeft?: number;
  /** An undo record with the fake host's seal, as the host writes one, at `record` (absolute). */
  sealRecord(record: string, body: { files: unknown[]; replaced?: boolean }): void;
}

/** The fake's version of a file's bytes (the page treats versions as opaque). */
export function fakeVersion(bytes: Uint8Array): string {
  return `${bytes.length}-${createHash('sha256').update(bytes).digest('hex')}`;
}

const bom = [0xef, 0xbb, 0xbf];
const startsWithBom = (bytes: Uint8Array) => bom.every((byte, i) => bytes[i] === byte);

/** A raw body or answer: a 4-byte little-endian length, that much JSON, then bytes. */
function joinRaw(head: unknown, parts: Uint8Array[]): Uint8Array {
  const json = Buffer.from(JSON.stringify(head));
  const length = Buffer.alloc(4);
  length.writeUInt32LE(json.length);
  return new Uint8Array(Buffer.concat([length, json, ...parts]));
}

function splitRaw(bytes: Uint8Array): { head: any; rest: Buffer } {
  const buffer = Buffer.from(bytes);
  const length = buffer.readUInt32LE(0);
  return { head: JSON.parse(buffer.subarray(4, 4 + length).toString('utf8')), rest: buffer.subarray(4 + length) };
}

function inside(root: string, target: string): boolean {
  const relative = path.relative(root, target);
  return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}

function osMessage(error: unknown): string {
  const code = (error as NodeJS.ErrnoException).code;
  const names: Record<string, string> = {
    ENOENT: 'No such file or directory (os error 2)',
    EEXIST: 'File exists (os error 17)',
    EISDIR: 'Is a directory (os error 21)',
    ENOTDIR: 'Not a directory (os error 20)',
  };
  return (code && names[code]) ?? String(error);
}

export function createFakeFileHost(root: string, options: { appData?: string } = {}): FakeFileHost {
  const appData = options.appData ?? path.join(root, 'app-data');
  const host: FakeFileHost = {
    shell: createFakeShell(),
    failWrites: new Map(),
    readOnly: new Set(),
    failListings: new Map(),
    failReads: new Map(),
    shown: [],
    openRequests: [],
    sealRecord(record, body) {
      const sealed = { format: 'glimmet-undo', version: 1, ...body };
      fs.writeFileSync(check(record, 'write'), JSON.stringify({ ...sealed, seal: sealOf(record, sealed) }));
    },
  };
  // The host's seal: a keyed hash under a secret of its own, over the record's path and body.
  const secret = randomBytes(32);
  const sealOf = (record: string, body: object) => createHmac('sha256', secret).update(`${record}\n${JSON.stringify(body)}`).digest('hex');

  const check = (target: string, verb: string): string => {
    const ok = path.isAbsolute(target) && !target.split('/').some((part) => part === '.' || part === '..');
    const real = ok ? realOfLongestPrefix(target) : '';
    if (!ok || !(inside(fs.realpathSync(root), real) || inside(realOfLongestPrefix(appData), real))) {
      throw new Error(`Glimmet isn’t allowed to ${verb} ${target}`);
    }
    return real;
  };
  const attempt = <T>(what: string, target: string, run: () => T): T => {
    try {
      return run();
    } catch (error) {
      throw new Error(`Couldn’t ${what} ${target}: ${osMessage(error)}`);
    }
  };
  const atomicWrite = (target: string, bytes: Uint8Array) => {
    const failure = host.failWrites.get(target);
    if (failure) throw new Error(failure);
    if (host.readOnly.has(target)) throw new Error('Permission denied (os error 13)');
    const temp = path.join(path.dirname(target), `.${path.basename(target)}.${Date.now().toString(16)}.glimmet-tmp`);
    fs.writeFileSync(temp, bytes, { mode: 0o600 });
    if (fs.existsSync(target)) fs.chmodSync(temp, fs.statSync(target).mode & 0o7777);
    fs.renameSync(temp, target);
  };

  const readNow = (target: string): Buffer | null => {
    try {
      return fs.readFileSync(check(target, 'read'));
    } catch {
      return null;
    }
  };
  const sameVersion = (target: string, version: string) => {
    const now = readNow(target);
    return now !== null && fakeVersion(now) === version;
  };
  const removeEmptyUpTo = (folder: string, top: string) => {
    for (let at = folder; inside(top, at); at = path.dirname(at)) {
      try {
        fs.rmdirSync(at);
      } catch {
        return;
      }
      if (at === top) return;
    }
  };

  const handlers: Record<string, (args: any, bytes?: Uint8Array) => unknown> = {
    app_data_dir: () => appData,
    fs_metadata: ({ path: target }) => {
      const real = check(target, 'read');
      let link: fs.Stats;
      try {
        link = fs.lstatSync(target);
      } catch {
        return null;
      }
      const stat = link.isSymbolicLink() && fs.existsSync(real) ? fs.statSync(real) : link;
      return { isFile: stat.isFile(), isDirectory: stat.isDirectory(), isSymlink: link.isSymbolicLink(), size: stat.isFile() ? stat.size : 0 };
    },
    fs_read_file: ({ path: target }) =>
      attempt('read', target, () => new Uint8Array(fs.readFileSync(check(target, 'read')))),
    fs_read_text_file: ({ path: target }) =>
      attempt('read', target, () => {
        const text = new TextDecoder('utf-8').decode(fs.readFileSync(check(target, 'read')));
        return text;
      }),
    fs_read_text_files: ({ paths, limit }) =>
      (paths as string[]).map((target) => {
        try {
          if (fs.statSync(check(target, 'read')).size > limit) return { tooLarge: true };
          return { text: new TextDecoder('utf-8').decode(fs.readFileSync(check(target, 'read'))) };
        } catch (error) {
          return { error: error instanceof Error && error.message.startsWith('Glimmet') ? error.message : `Couldn’t read ${target}: ${osMessage(error)}` };
        }
      }),
    fs_read_files: ({ paths, limit }) => {
      const entries: object[] = [];
      const parts: Uint8Array[] = [];
      for (const target of paths as string[]) {
        const failure = host.failReads.get(target);
        if (failure) {
          entries.push({ error: failure });
          continue;
        }
        try {
          const real = check(target, 'read');
          if (fs.statSync(real).size > limit) {
            entries.push({ tooLarge: true });
            continue;
          }
          const bytes = fs.readFileSync(real);
          // The text's length goes with UTF-8 bytes, as the host gives it.
          let units: number | undefined;
          try {
            units = new TextDecoder('utf-8', { fatal: true }).decode(bytes).length;
          } catch {
            units = undefined;
          }
          entries.push({ length: bytes.length, version: fakeVersion(bytes), utf8: units !== undefined, ...(units !== undefined ? { units } : {}) });
          parts.push(bytes);
        } catch (error) {
          entries.push({ error: error instanceof Error && error.message.startsWith('Glimmet') ? error.message : `Couldn’t read ${target}: ${osMessage(error)}` });
        }
      }
      return joinRaw(entries, parts);
    },
    fs_replace_files: (_args, body) => {
      const { head, rest } = splitRaw(body!);
      const answers: object[] = [];
      let at = 0;
      for (const file of head.files as { path: string; version: string; original?: string; length?: number; head?: number; tail?: number; backup?: string }[]) {
        const bytes = rest.subarray(at, at + (file.length ?? 0));
        at += file.length ?? 0;
        const original = readNow(file.path);
        // A check takes a file that holds its `original` (never reached by a replacement cut short) as the same.
        if (head.check && original !== null && file.original !== undefined && fakeVersion(original) === file.original) {
          answers.push({ same: true });
          continue;
        }
        if (original === null || fakeVersion(original) !== file.version) {
          answers.push({ changed: true });
          continue;
        }
        if (head.check) {
          const refused = host.readOnly.has(file.path) ? `Couldn’t write ${file.path}: Permission denied (os error 13)` : null;
          answers.push(refused ? { refused } : { same: true });
          continue;
        }
        try {
          if (file.backup) {
            fs.mkdirSync(path.dirname(check(file.backup, 'write')), { recursive: true });
            fs.writeFileSync(check(file.backup, 'write'), original, { flag: 'wx' });
          }
          host.beforeReplace?.(file.path);
          if (!sameVersion(file.path, file.version)) {
            if (file.backup) fs.rmSync(file.backup);
            answers.push({ changed: true });
            continue;
          }
          const text = startsWithBom(original) ? original.subarray(bom.length) : original;
          const [kept, cut] = [file.head ?? 0, file.tail ?? 0];
          if (kept + cut > text.length) throw new Error(`The new text of ${file.path} doesn’t fit the file read`);
          const spliced = Buffer.concat([text.subarray(0, kept), bytes, text.subarray(text.length - cut)]);
          const written = startsWithBom(original) && !startsWithBom(spliced) ? Buffer.concat([Buffer.from(bom), spliced]) : spliced;
          atomicWrite(check(file.path, 'write'), written);
          answers.push({ written: true, version: fakeVersion(written), ...(host.noExchange ? { unguarded: true } : {}) });
        } catch (error) {
          if (file.backup) fs.rmSync(file.backup, { force: true });
          answers.push({ error: messageOf(error) });
          break;
        }
      }
      return answers;
    },
    fs_restore_files: ({ files, backups, record, forget }) => {
      const answers: object[] = [];
      const emptied = new Set<string>();
      for (const file of files as { path: string; version: string; original?: string; backup: string }[]) {
        if (!sameVersion(file.path, file.version)) {
          if (file.original !== undefined && sameVersion(file.path, file.original)) {
            // Holds its original: nothing to put back, and its copy (if any) goes.
            fs.rmSync(file.backup, { force: true });
            emptied.add(path.dirname(file.backup));
            answers.push({ written: true, version: file.original });
          } else {
            answers.push({ changed: true });
          }
          continue;
        }
        try {
          const copy = attempt('read', file.backup, () => fs.readFileSync(check(file.backup, 'read')));
          host.beforeReplace?.(file.path);
          if (!sameVersion(file.path, file.version)) {
            answers.push({ changed: true });
            continue;
          }
          atomicWrite(check(file.path, 'write'), copy);
          fs.rmSync(file.backup);
          emptied.add(path.dirname(file.backup));
          answers.push({ written: true, version: fakeVersion(copy), ...(host.noExchange ? { unguarded: true } : {}) });
        } catch (error) {
          answers.push({ error: messageOf(error) });
          break;
        }
      }
      for (const folder of [...emptied].sort().reverse()) removeEmptyUpTo(folder, backups);
      if (typeof record === 'string' && record.endsWith('.json') && path.dirname(record) === backups) {
        if ((forget || !fs.existsSync(record.slice(0, -'.json'.length))) && fs.existsSync(record)) {
          fs.rmSync(record);
          removeEmptyUpTo(backups, backups);
        }
      }
      return answers;
    },
    fs_keep_undo_record: ({ record, files, replaced }) => {
      if (host.recordWritesLeft !== undefined) {
        if (host.recordWritesLeft <= 0) return null;
        host.recordWritesLeft--;
      }
      host.sealRecord(record, { files, ...(replaced ? { replaced: true } : {}) });
      return null;
    },
    fs_read_undo_record: ({ record }) => {
      const { seal, ...body } = JSON.parse(fs.readFileSync(check(record, 'read'), 'utf8')) as { seal?: unknown; files?: unknown; replaced?: unknown };
      if (seal !== sealOf(record, body)) throw new Error(`${record} wasn’t written by Glimmet for this user on this computer`);
      return { files: body.files, replaced: body.replaced === true };
    },
    fs_clear_leftovers: ({ backups, paths }) => {
      let removed = 0;
      for (const target of paths ?? []) {
        if (/^\..+\.[0-9a-f]+\.glimmet-tmp$/.test(path.basename(target)) && fs.existsSync(target)) {
          fs.rmSync(check(target, 'write'));
          removed++;
        }
      }
      return { removed, backups };
    },
    fs_read_tree: ({ path: top, skip, limit }) => {
      const real = check(top, 'list');
      const failure = host.failListings.get(top);
      if (failure) throw new Error(failure);
      const tree = { paths: [] as string[], sizes: [] as number[], unreadable: 0, truncated: false, leftovers: [] as string[], backups: false };
      const walk = (folder: string, relative: string) => {
        for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
          const child = relative === '' ? entry.name : `${relative}/${entry.name}`;
          if (entry.isDirectory()) {
            if (entry.name === '.glimmet-backups') tree.backups ||= relative === '';
            else if (!(skip as string[]).includes(entry.name)) {
              if (host.failListings.has(path.join(top, child))) tree.unreadable++;
              else walk(path.join(folder, entry.name), child);
            }
          } else if (entry.isFile() && entry.name.endsWith('.glimmet-tmp')) {
            tree.leftovers.push(child);
          } else if (entry.isFile() && tree.paths.length >= (limit as number)) {
            tree.truncated = true;
          } else if (entry.isFile()) {
            tree.paths.push(child);
            tree.sizes.push(fs.statSync(path.join(folder, entry.name)).size);
          }
        }
      };
      walk(real, '');
      return tree;
    },
    fs_read_dir: ({ path: target }) => {
      const real = check(target, 'list');
      const failure = host.failListings.get(target);
      if (failure) throw new Error(failure);
      return attempt('list', target, () => {
        const entries = fs.readdirSync(real, { withFileTypes: true });
        const kind = (entry: fs.Dirent) =>
          entry.isDirectory() ? 'd' : entry.isFile() ? 'f' : entry.isSymbolicLink() ? 'l' : 'o';
        const size = (entry: fs.Dirent) => (entry.isFile() ? fs.lstatSync(path.join(real, entry.name)).size : 0);
        return { names: entries.map((entry) => entry.name), kinds: entries.map(kind).join(''), sizes: entries.map(size), truncated: false };
      });
    },
    fs_mkdir: ({ path: target }) => {
      attempt('make the folder', target, () => fs.mkdirSync(check(target, 'write'), { recursive: true }));
      return null;
    },
    fs_write_new_file: ({ path: target }, bytes) => {
      attempt('write', target, () => fs.writeFileSync(check(target, 'write'), bytes!, { flag: 'wx' }));
      return null;
    },
    write_file_atomically: ({ path: encoded }, bytes) => {
      const target = decodeURIComponent(encoded);
      atomicWrite(check(target, 'write'), bytes!);
      return null;
    },
    write_text_file_atomically: ({ path: target, contents }) => {
      atomicWrite(check(target, 'write'), new TextEncoder().encode(contents));
      return null;
    },
    write_text_file_if_unchanged: ({ path: target, contents, was }) => {
      const real = check(target, 'write');
      const now = fs.existsSync(real) ? createHash('sha256').update(fs.readFileSync(real)).digest('hex') : null;
      if (now !== was) return false;
      atomicWrite(real, new TextEncoder().encode(contents));
      return true;
    },
    remember_access: ({ path: target }) => {
      check(target, 'remember');
      return null;
    },
    show_in_finder: ({ path: target }) => {
      check(target, 'show');
      host.shown.push(target);
      return null;
    },
    take_open_requests: () => host.openRequests.splice(0),
  };
  for (const [name, handler] of Object.entries(handlers)) host.shell.handle(name, handler);
  return host;
}

function realOfLongestPrefix(target: string): string {
  const rest: string[] = [];
  let current = target;
  for (;;) {
    try {
      return path.join(fs.realpathSync(current), ...rest.reverse());
    } catch {
      const parent = path.dirname(current);
      if (parent === current) return target;
      rest.push(path.basename(current));
      current = parent;
    }
  }
}
