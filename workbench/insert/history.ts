/**
 * The pattern history: the last 50 patterns tried, with their flags, flavor, replacement and match
 * count, newest first, kept in local storage under "glimmet:history". DOM-free.
 *
 * Storage is shared with the workspace, whose saves must keep working: what is written is held to
 * a budget. Entries too large to store are kept for this page's life only, and when the list
 * would pass the budget its oldest entries are left out of what is written.
 */
import { isFlavorId } from '../../flavors/registry';

/** One kept pattern, with what it ran with. */
export interface HistoryEntry {
  /** Absent for `javascript`. */
  flavor?: string;
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  /** The number of matches shown, when the run had settled. */
  matches?: number;
  at: number;
}

/** The pattern history: recording and the kept entries, newest first. */
export interface PatternHistory {
  /** Keeps an entry; answers whether it was kept. */
  record(entry: HistoryEntry): boolean;
  list(): readonly HistoryEntry[];
}

export const historyKey = 'glimmet:history';
export const historyLength = 50;
/** The longest pattern or replacement an entry holds, in UTF-16 units. */
export const historyTextLimit = 200_000;
/** The most UTF-16 units of JSON the history writes (about 1 MB of the web view's 5 MB). */
export const historyBudget = 500_000;
/** An entry whose JSON is longer than this is never written, only kept in memory. */
export const historyEntryLimit = 100_000;

export interface HistoryStore extends PatternHistory {
  list(): readonly HistoryEntry[];
  record(entry: HistoryEntry): boolean;
  /** Removes every entry that is the same as this one and was recorded at the same time. */
  remove(entry: HistoryEntry): void;
  clear(): void;
}

/** The storage a store reads and writes: the page hands it its local storage. */
export interface HistoryStorage {
  read(): string | null;
  write(text: string): boolean;
}

/** Two entries are the same pattern tried the same way (`at` and `matches` aside). */
export function sameEntry(a: HistoryEntry, b: HistoryEntry): boolean {
  return (
    (a.flavor ?? 'javascript') === (b.flavor ?? 'javascript') &&
    a.pattern === b.pattern &&
    a.flags === b.flags &&
    a.replacement === b.replacement &&
    (a.replacementEscapes === true) === (b.replacementEscapes === true)
  );
}

const isText = (value: unknown, limit: number): value is string => typeof value === 'string' && value.length <= limit;
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** One stored element as an entry, or null when it is not a valid one. */
export function readEntry(value: unknown): HistoryEntry | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (!isText(v.pattern, historyTextLimit) || !isText(v.flags, 20) || !isNumber(v.at)) return null;
  const entry: HistoryEntry = { pattern: v.pattern, flags: v.flags, at: v.at };
  if (v.flavor !== undefined) {
    if (!isFlavorId(v.flavor)) return null;
    entry.flavor = v.flavor;
  }
  if (v.replacement !== undefined) {
    if (!isText(v.replacement, historyTextLimit)) return null;
    entry.replacement = v.replacement;
  }
  if (v.replacementEscapes !== undefined) {
    if (typeof v.replacementEscapes !== 'boolean') return null;
    entry.replacementEscapes = v.replacementEscapes;
  }
  if (v.matches !== undefined) {
    if (!isNumber(v.matches)) return null;
    entry.matches = v.matches;
  }
  return entry;
}

/** A stored JSON list; an empty one when the text is missing, not JSON or not a list. */
export function storedList(text: string | null): unknown[] {
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The stored history, or an empty one when it is missing or not a list. */
export function readHistory(text: string | null): HistoryEntry[] {
  return storedList(text)
    .slice(0, historyLength).map(readEntry).filter((entry): entry is HistoryEntry => entry !== null);
}

/** The JSON written for a list: newest first, huge entries skipped, stopping at the budget. */
export function historyJson(entries: readonly HistoryEntry[]): string {
  const parts: string[] = [];
  let size = 2;
  for (const entry of entries) {
    const json = JSON.stringify(entry);
    if (json.length > historyEntryLimit) continue;
    if (size + json.length + 1 > historyBudget) break;
    parts.push(json);
    size += json.length + 1;
  }
  return `[${parts.join(',')}]`;
}

export function createHistoryStore(storage: HistoryStorage): HistoryStore {
  const entries = readHistory(storage.read());
  const write = (): void => void storage.write(historyJson(entries));
  return {
    list: () => entries,
    record(entry) {
      if (entry.pattern === '') return false;
      const newest = entries[0];
      if (newest && sameEntry(newest, entry)) {
        newest.at = entry.at;
        if (entry.matches !== undefined) newest.matches = entry.matches;
      } else {
        for (let i = entries.length - 1; i >= 0; i--) if (sameEntry(entries[i], entry)) entries.splice(i, 1);
        entries.unshift({ ...entry });
        entries.length = Math.min(entries.length, historyLength);
      }
      write();
      return true;
    },
    remove(entry) {
      for (let i = entries.length - 1; i >= 0; i--) {
        if (entries[i].at === entry.at && sameEntry(entries[i], entry)) entries.splice(i, 1);
      }
      write();
    },
    clear() {
      entries.length = 0;
      write();
    },
  };
}

// Made on first use, like the page's other locale formatters: the start needs none of them.
let shortDate: Intl.DateTimeFormat | undefined;

/** How long ago an entry was recorded, against one `now` per drawing. */
export function historyAge(at: number, now: number): string {
  const s = Math.max(0, Math.round((now - at) / 1000));
  if (s < 60) return 'just now';
  const m = Math.round(s / 60);
  if (m < 60) return `${m} min ago`;
  const h = Math.round(m / 60);
  if (h < 24) return `${h} h ago`;
  const d = Math.round(h / 24);
  if (d < 7) return `${d} ${d === 1 ? 'day' : 'days'} ago`;
  shortDate ??= new Intl.DateTimeFormat('en', { month: 'short', day: 'numeric' });
  return shortDate.format(at);
}

/** A search text as its lower-cased words. */
export function searchWords(text: string): string[] {
  return text.trim().toLowerCase().split(/\s+/).filter((word) => word !== '');
}
