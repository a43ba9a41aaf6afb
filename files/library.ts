/**
 * The pattern library: the user's saved patterns, their `glimmet-library` file format, and the two
 * stores that keep them (a file in the application-data folder in the desktop program, local
 * storage in a browser). Every change goes through one chain, so changes apply one after another
 * and a failed write leaves the list as it was. An entry is checked by the strict reader before it
 * enters the chain, so nothing is ever written that the next start could not read back.
 */
import { isFlavorId, type FlavorId } from '../flavors/registry';
import {
  cutForMessage, dropUndefined, flagsLimit, isPlainObject, readBoolean, readFiniteNumber, readChain, readTestCases,
  recordLimits, textUpTo, type ChainStep, type TestCases,
} from './records';
import { messageOf } from '../engines/contract';
import { sha256Hex } from './digest';
import { grouped } from './grouped';

export interface LibraryEntry {
  id: string;
  name: string;
  pattern: string;
  flags: string;
  flavor?: FlavorId;
  description?: string;
  category?: string;
  replacement?: string;
  replacementEscapes?: boolean;
  sample?: string;
  tests?: TestCases;
  pipeline?: ChainStep[];
  savedAt?: number;
}

export interface LibraryStore {
  /** The entries, latest additions first. */
  list(): LibraryEntry[];
  add(entry: LibraryEntry): Promise<void>;
  remove(id: string): Promise<void>;
  /** Adds the entries whose id is new; answers how many. */
  merge(entries: LibraryEntry[]): Promise<number>;
  onChange(listener: () => void): void;
  /** Where the library is kept, for the user; absent in a browser. */
  readonly where?: string;
  /** Why the library can't be used, when its file couldn't be read: a sentence for the user. */
  problem?(): string | null;
  /** Settles once the file store has read its file (or found it can't). */
  readonly ready?: Promise<void>;
}

export interface LibraryCore extends LibraryStore {
  /** Replaces the whole list without writing, and tells the listeners. */
  loaded(entries: LibraryEntry[]): void;
}

export const libraryFileName = 'library.json';
export const libraryStorageKey = 'glimmet:library';
export const libraryMovedKey = 'glimmet:library-moved';
/** An export file larger than this is not read. */
export const libraryExportLimit = 50_000_000;

const libraryFormat = 'glimmet-library';
const libraryVersion = 1;
/** How much of the reason a library file couldn't be read its message repeats. */
const blockedMessageLimit = 200;

/** The limits of an entry's text fields, in UTF-16 units. */
export const entryLimits = {
  id: 200,
  name: 500,
  description: 2_000,
  category: 200,
} as const;

const knownFields = [
  'id', 'name', 'pattern', 'flags', 'flavor', 'description', 'category', 'replacement',
  'replacementEscapes', 'sample', 'tests', 'pipeline', 'savedAt',
] as const;

export const tooLargeExportMessage = 'This file is too large to be a Glimmet library export.';
export const notAnExportMessage = 'This is not a Glimmet library export.';
export const storageFullMessage =
  'The browser’s storage for Glimmet is full, so this wasn’t saved. Export your patterns, then delete some (large samples take the most room).';
export const storageRefusedMessage =
  'The browser didn’t allow saving, so this wasn’t saved. Export your patterns to keep them.';
/** A library or export file with more entries than a library holds. */
export function tooManyEntriesMessage(count: number): string {
  return `This file holds ${grouped(count)} patterns, more than the ${grouped(recordLimits.entries)} a Glimmet library holds.`;
}
/** A library file over the characters a library is read from. */
export const tooLargeLibraryMessage =
  `This file holds more than ${grouped(libraryExportLimit)} characters, more than a Glimmet library is read from.`;
/** Thrown for a syntax error in an export; the panel words it for the user. */
export class LibraryJsonError extends Error {}

/** A library entry, or null when the value is not one: a known field with a bad value rejects it whole. */
export function readLibraryEntry(value: unknown): LibraryEntry | null {
  if (!isPlainObject(value)) return null;
  const id = textUpTo(value.id, entryLimits.id);
  const name = textUpTo(value.name, entryLimits.name);
  const pattern = textUpTo(value.pattern, recordLimits.pattern);
  const flags = textUpTo(value.flags, flagsLimit);
  if (id === undefined || name === undefined || pattern === undefined || flags === undefined) return null;
  const entry = dropUndefined<LibraryEntry>({
    id,
    name,
    pattern,
    flags,
    flavor: isFlavorId(value.flavor) ? value.flavor : undefined,
    description: textUpTo(value.description, entryLimits.description),
    category: textUpTo(value.category, entryLimits.category),
    replacement: textUpTo(value.replacement, recordLimits.pattern),
    replacementEscapes: readBoolean(value.replacementEscapes),
    sample: textUpTo(value.sample, recordLimits.text),
    tests: readTestCases(value.tests),
    pipeline: readChain(value.pipeline),
    savedAt: readFiniteNumber(value.savedAt),
  });
  for (const field of knownFields) {
    if (Object.hasOwn(value, field) && !Object.hasOwn(entry, field)) return null;
  }
  return entry;
}

/**
 * The value each entry was read from, for the entries read from a file or from storage. It is what
 * is written back for that entry, so that what this version doesn't read (a field it doesn't know,
 * a test list over the caps, a note inside the tests, a step of a kind it doesn't run) survives
 * every later save. Entries are never changed in place: an edited entry is a new object, written
 * as it stands.
 */
const storedForms = new WeakMap<LibraryEntry, unknown>();

/** An entry read from a stored value, remembering that value. */
function readStoredEntry(value: unknown): LibraryEntry | null {
  const entry = readLibraryEntry(value);
  if (entry) storedForms.set(entry, value);
  return entry;
}

/** The value an entry is written as: the stored value it was read from, or the entry itself. */
function writtenForm(entry: LibraryEntry): unknown {
  return storedForms.get(entry) ?? entry;
}

/** The JSON value of a text; a syntax error or a nesting too deep to parse is a `LibraryJsonError`. */
function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new LibraryJsonError(messageOf(error));
  }
}

/** A library or export file as read: its entries, its version, and its keys this version doesn't know. */
export interface LibraryDocument {
  entries: LibraryEntry[];
  version: unknown;
  /** The top-level keys other than `format`, `version` and `patterns`, in the file's order. */
  rest: Record<string, unknown>;
}

/** Reads an export (or library) file; throws with a sentence for the user. */
export function parseLibraryDocument(text: string): LibraryDocument {
  if (text.length > libraryExportLimit) throw new Error(tooLargeExportMessage);
  const value = parseJson(text);
  const patterns = isPlainObject(value) ? value.patterns : undefined;
  if (!isPlainObject(value) || !Array.isArray(patterns)) throw new Error(notAnExportMessage);
  if (patterns.length > recordLimits.entries) throw new Error(tooManyEntriesMessage(patterns.length));
  const entries = patterns.map((item, index) => {
    const entry = readStoredEntry(item);
    if (!entry) throw new Error(`Entry ${index + 1} in this file isn’t a valid Glimmet pattern.`);
    return entry;
  });
  const { format: _format, version, patterns: _patterns, ...rest } = value;
  return { entries, version, rest };
}

/**
 * A library or export file as the strict reader read it, in a form that crosses from a worker:
 * `forms` holds the stored value of each entry (by its index) that the entry alone wouldn't write
 * back the same (a field this version doesn't know, a note inside the tests, …).
 */
export interface LibraryFileRead {
  entries: LibraryEntry[];
  forms: [number, unknown][];
  version: unknown;
  rest: Record<string, unknown>;
  /** The SHA-256 of the file's bytes (of a text's UTF-8), to tell later whether it changed. */
  digest: string;
}

/** How `decodeLibraryFile` reads a file. */
export interface LibraryDecoding {
  /** A file with this digest is not read again: the answer is then null. */
  unless?: string | null;
  /** Bytes that aren't UTF-8 become U+FFFD instead of failing the read. */
  lenient?: boolean;
  /** The sentence for a text over `libraryExportLimit` characters. */
  tooLarge?: string;
}

/** True when the two values are written as the same text (false when one can't be written). */
function writesAlike(a: unknown, b: unknown): boolean {
  try {
    return JSON.stringify(a) === JSON.stringify(b);
  } catch {
    return false;
  }
}

/**
 * Reads a library or export file (its text, or bytes that must be UTF-8) for `adoptLibraryFile`;
 * throws as `parseLibraryDocument`, and with "it isn’t UTF-8 text" for such bytes.
 */
export async function decodeLibraryFile(file: string | Uint8Array, how: LibraryDecoding = {}): Promise<LibraryFileRead | null> {
  const digest = await sha256Hex(typeof file === 'string' ? file : new Uint8Array(file));
  if (digest === how.unless) return null;
  let text: string;
  try {
    text = typeof file === 'string' ? file : new TextDecoder('utf-8', { fatal: how.lenient !== true }).decode(file);
  } catch {
    throw new Error('it isn’t UTF-8 text');
  }
  if (text.length > libraryExportLimit) throw new Error(how.tooLarge ?? tooLargeExportMessage);
  const { entries, version, rest } = parseLibraryDocument(text);
  const forms: [number, unknown][] = [];
  entries.forEach((entry, i) => {
    const form = storedForms.get(entry);
    if (form !== undefined && !writesAlike(form, entry)) forms.push([i, form]);
  });
  return { entries, forms, version, rest, digest };
}

/** The document a `decodeLibraryFile` answer stands for, each entry remembering its stored value. */
export function adoptLibraryFile(read: LibraryFileRead): LibraryDocument {
  for (const [i, form] of read.forms) storedForms.set(read.entries[i], form);
  return { entries: read.entries, version: read.version, rest: read.rest };
}

/** The entries of an export (or library) file; throws with a sentence for the user. */
export function parseLibraryExport(text: string): LibraryEntry[] {
  return parseLibraryDocument(text).entries;
}

/**
 * The `glimmet-library` text of the entries: two-space indentation, no line break at the end. An
 * entry read from a file or storage is written as it was read; `rest` follows the three keys.
 */
export function formatLibraryExport(entries: readonly LibraryEntry[], rest: Record<string, unknown> = {}): string {
  return JSON.stringify({ format: libraryFormat, version: libraryVersion, patterns: entries.map(writtenForm), ...rest }, null, 2);
}

/** Reads a stored list leniently: the first 10,000 items, the invalid ones dropped. */
export function readLibraryListLeniently(value: unknown): LibraryEntry[] {
  if (!Array.isArray(value)) return [];
  const entries: LibraryEntry[] = [];
  for (const item of value.slice(0, recordLimits.entries)) {
    const entry = readStoredEntry(item);
    if (entry) entries.push(entry);
  }
  return entries;
}

/** How many times a change is made anew over what another program saved before it gives up. */
export const libraryRetries = 20;
export const keptChangingMessage =
  'The library file kept changing while this was saved (another Glimmet saving to it), so this wasn’t saved. Try again.';

/**
 * The store's list and its chain of changes. `write` gets each next list; only when it succeeds
 * does the list change and the listeners run. Changes wait for `ready` (whatever its outcome).
 * `fresh`, when given, runs before each change and may answer the list as it is now where it is
 * kept (another program saved it meanwhile): the change then applies to that list, so what the
 * other saved stays. It throws to refuse the change. `write` answers false when another program
 * saved in between (nothing was written): the change is then made again over what `fresh` reads.
 */
export function createLibraryCore(
  initial: LibraryEntry[],
  write: (entries: LibraryEntry[]) => Promise<boolean | void>,
  where: string | undefined,
  ready: Promise<unknown> = Promise.resolve(),
  fresh?: () => Promise<LibraryEntry[] | null>,
): LibraryCore {
  let entries = initial;
  const listeners: (() => void)[] = [];
  let chain: Promise<unknown> = ready.catch(() => {});

  const notify = () => {
    for (const listener of listeners) listener();
  };

  function change<T>(next: (current: LibraryEntry[]) => { list: LibraryEntry[]; answer: T }): Promise<T> {
    const result = chain.then(async () => {
      for (let attempt = 0; attempt <= libraryRetries; attempt++) {
        const now = await fresh?.();
        if (now) {
          entries = now;
          notify();
        }
        const { list, answer } = next(entries);
        if ((await write(list)) === false) continue;
        entries = list;
        notify();
        return answer;
      }
      throw new Error(keptChangingMessage);
    });
    chain = result.catch(() => {});
    return result;
  }

  /** An entry the strict reader accepts, or a sentence saying why not. */
  function checked(entry: LibraryEntry): LibraryEntry {
    const read = readLibraryEntry(entry);
    if (!read) throw new Error(entryRefusal(entry));
    return read;
  }

  return {
    where,
    list: () => entries,
    add(entry) {
      let read: LibraryEntry;
      try {
        read = checked(entry);
      } catch (error) {
        return Promise.reject(error);
      }
      return change((list) => ({ list: [read, ...list], answer: undefined }));
    },
    remove(id) {
      return change((list) => ({ list: list.filter((entry) => entry.id !== id), answer: undefined }));
    },
    merge(incoming) {
      let read: LibraryEntry[];
      try {
        read = incoming.map(checked);
      } catch (error) {
        return Promise.reject(error);
      }
      return change((list) => {
        const present = new Set(list.map((entry) => entry.id));
        const added = read.filter((entry) => !present.has(entry.id));
        return { list: [...added, ...list], answer: added.length };
      });
    },
    onChange(listener) {
      listeners.push(listener);
    },
    loaded(next) {
      entries = next;
      notify();
    },
  };
}

/** Why an entry can't be kept, naming the field over its limit. */
export function entryRefusal(entry: LibraryEntry): string {
  const over: [string, string | undefined, number][] = [
    ['name', entry.name, entryLimits.name],
    ['description', entry.description, entryLimits.description],
    ['pattern', entry.pattern, recordLimits.pattern],
    ['replacement', entry.replacement, recordLimits.pattern],
    ['sample text', entry.sample, recordLimits.text],
  ];
  for (const [what, text, limit] of over) {
    if (typeof text === 'string' && text.length > limit) {
      return `This pattern can’t be saved: its ${what} is longer than ${grouped(limit)} characters.`;
    }
  }
  return 'This pattern can’t be saved: the library couldn’t read it back.';
}

/** Local storage as the browser store uses it; the page's, or a stand-in in tests. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function isQuotaError(error: unknown): boolean {
  return (
    error instanceof Error &&
    (error.name === 'QuotaExceededError' || error.name === 'NS_ERROR_DOM_QUOTA_REACHED' || (error as { code?: number }).code === 22)
  );
}

function readBrowserList(storage: KeyValueStorage | undefined): LibraryEntry[] {
  try {
    const text = storage?.getItem(libraryStorageKey);
    return text === null || text === undefined ? [] : readLibraryListLeniently(JSON.parse(text));
  } catch {
    return [];
  }
}

function pageStorage(): KeyValueStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** The library in local storage, as a bare compact list. */
export function createBrowserLibraryStore(storage: KeyValueStorage | undefined = pageStorage()): LibraryStore {
  return createLibraryCore(readBrowserList(storage), async (entries) => {
    try {
      if (!storage) throw new Error('no storage');
      storage.setItem(libraryStorageKey, JSON.stringify(entries.map(writtenForm)));
    } catch (error) {
      throw new Error(isQuotaError(error) ? storageFullMessage : storageRefusedMessage);
    }
  }, undefined);
}

export interface LibraryFile {
  /** The file's text or bytes, or null when there is no file. */
  read(): Promise<string | Uint8Array | null>;
  /** Reads the file as `decodeLibraryFile` does, maybe elsewhere (a worker); here by default. */
  decode?(file: string | Uint8Array, how: LibraryDecoding): Promise<LibraryFileRead | null>;
  /**
   * Replaces the file with the text when it is still the file that was read: `was` is the SHA-256
   * of its bytes, null for no file. Answers false, writing nothing, when another program saved it
   * since; the check and the write are one step against any other such write.
   */
  write(text: string, was: string | null): Promise<boolean>;
  where: string;
  /** The browser library to move into the file once; local storage by default. */
  storage?: KeyValueStorage;
}

/**
 * The library in one file. Loading runs first in the chain; a file that can't be read or parsed
 * blocks the store for this page load: it then shows nothing and never writes, so the file stays
 * as it is. Without a file, the browser library is moved into it once.
 */
export function createFileLibraryStore({
  read, write, where, storage = pageStorage(), decode = decodeLibraryFile,
}: LibraryFile): LibraryStore {
  let blocked: string | null = null;
  let newer = false;
  // The file's top-level keys this version doesn't know, written back after its own three.
  let rest: Record<string, unknown> = {};
  // The digest of the file as this page last read or wrote it (null: no file), to tell whether
  // another program (a second session of the same user) saved it since.
  let known: string | null = null;
  let core: LibraryCore;

  const blockedText = (reason: string) =>
    `The library file couldn’t be read (${cutForMessage(reason, blockedMessageLimit)}), so nothing is saved to it, to keep what’s in it. It’s at ${where}.`;

  /** The file's entries, taking its unknown keys, version and digest; null when its digest is
   * `unless`. Throws with the reason it can't be read. */
  async function parseFile(file: string | Uint8Array, unless: string | null): Promise<LibraryEntry[] | null> {
    const read = await decode(file, { unless, tooLarge: tooLargeLibraryMessage });
    if (read === null) return null;
    const document = adoptLibraryFile(read);
    rest = document.rest;
    newer = typeof document.version === 'number' && Number.isInteger(document.version) && document.version > libraryVersion;
    known = read.digest;
    return document.entries;
  }

  async function writeList(entries: LibraryEntry[]): Promise<boolean> {
    if (blocked !== null) throw new Error(blockedText(blocked));
    if (newer) {
      throw new Error(`The library file was saved by a newer Glimmet, so nothing is saved to it, to keep what’s in it. It’s at ${where}.`);
    }
    let text: string;
    try {
      text = formatLibraryExport(entries, rest);
    } catch {
      // A value nested deeper than the engine can write, kept from the file as it was read.
      throw new Error(`The library file holds something nested too deeply to write back, so nothing is saved to it, to keep what’s in it. It’s at ${where}.`);
    }
    let written: boolean;
    try {
      written = await write(text, known);
    } catch (error) {
      throw new Error(`The library file couldn’t be written, so this wasn’t saved: ${messageOf(error)}`);
    }
    if (written === false) return false;
    known = await sha256Hex(text);
    return true;
  }

  /** Before each change: the file's entries when another program saved it since this page read
   * it, so that the change is added to what that program saved; a file that can't be read now
   * blocks the store. */
  async function fresh(): Promise<LibraryEntry[] | null> {
    if (blocked !== null || newer) return null;
    let file: string | Uint8Array | null;
    try {
      file = await read();
    } catch (error) {
      throw new Error(blockedText(messageOf(error)));
    }
    if (file === null) {
      known = null;
      return null;
    }
    try {
      return await parseFile(file, known);
    } catch (error) {
      blocked = messageOf(error);
      throw new Error(blockedText(blocked));
    }
  }

  async function load(): Promise<void> {
    try {
      const file = await read();
      if (file !== null) {
        core.loaded((await parseFile(file, null))!);
        return;
      }
    } catch (error) {
      blocked = messageOf(error);
      // Shown at once, not only when a save is refused.
      core.loaded([]);
      return;
    }
    let moved: string | null = null;
    try {
      moved = storage?.getItem(libraryMovedKey) ?? null;
    } catch {
      moved = null;
    }
    if (moved) return;
    const browser = readBrowserList(storage);
    if (browser.length > 0) {
      core.loaded(browser);
      try {
        const movedText = formatLibraryExport(browser);
        // Only where no file has come meanwhile (another Glimmet's first save).
        if (!(await write(movedText, null))) return; // tried again at the next start
        known = await sha256Hex(movedText);
      } catch {
        return; // tried again at the next start
      }
    }
    try {
      storage?.setItem(libraryMovedKey, '1');
    } catch {
      // the move is tried again at the next start, which finds the file and stops there
    }
  }

  let loading: () => void = () => {};
  const ready = new Promise<void>((resolve) => {
    loading = resolve;
  });
  core = createLibraryCore([], writeList, where, ready, fresh);
  core.problem = () => (blocked === null ? null : blockedText(blocked));
  void load().finally(loading);
  return Object.assign(core, { ready });
}
