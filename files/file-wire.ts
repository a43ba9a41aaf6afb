/**
 * The page's side of the host's file commands: the shapes of their answers, the framing of a raw
 * body or answer (a 4-byte little-endian length, then that much JSON, then bytes), the cutting of
 * many files into calls, and the few calls that both the documents and the folders make.
 */
import type { Shell } from './shell';
import { textFilesPerCall } from './folder-types';

/** A batch of writes spans at most this many folders: the host holds each open during the call. */
const foldersPerCall = 64;

/** The host's listing of a whole tree. */
export interface TreeListing {
  paths: string[];
  sizes: number[];
  unreadable: number;
  truncated: boolean;
  leftovers: string[];
  backups: boolean;
}

export interface Metadata {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
}

/** One entry of the host's answer to a batched read. */
export interface ReadEntry {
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
export interface WriteEntry {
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
export interface Listing {
  names: string[];
  kinds: string;
  sizes?: number[];
  truncated: boolean;
}

/** The JSON that leads a raw body or answer, and the bytes after it: a 4-byte little-endian
 * length, then that much JSON. */
export function splitRaw(bytes: Uint8Array): { head: unknown; rest: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = bytes.length >= 4 ? view.getUint32(0, true) : Number.POSITIVE_INFINITY;
  if (length > bytes.length - 4) throw new Error('The host’s answer was cut short.');
  return { head: JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length))), rest: bytes.subarray(4 + length) };
}

export function joinRaw(head: unknown, parts: readonly Uint8Array[]): Uint8Array {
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
export function batches<T extends { path: string }>(items: readonly T[], weigh: (item: T) => number = () => 0, bytes = Number.POSITIVE_INFINITY): T[][] {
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
export function limitedTo(count: number): <T>(task: () => Promise<T>) => Promise<T> {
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


/** What is at `path`: null when nothing is. */
export const metadataOf = (shell: Shell, path: string) => shell.invoke<Metadata | null>('fs_metadata', { path });

/** Makes the folder at `path` with its parents. */
export const makeFolder = (shell: Shell, path: string) => shell.invoke<null>('fs_mkdir', { path });

/** Tells the host to keep the user's pick of `path` in its scope; a failure is only logged. */
export async function confirmPick(shell: Shell, path: string): Promise<void> {
  try {
    await shell.invoke('remember_access', { path });
  } catch (error) {
    console.error('Not remembered:', error);
  }
}

