/**
 * The recent list: the last 10 files, projects and folders opened or saved, newest first, kept in
 * the page's storage under "glimmet:recent" (the storage is handed in) for the native menu's Open
 * Recent. Read once when made; every change is stored and then told to the listeners, in the order
 * they registered.
 */
import { storedList } from '../insert/history';

export interface RecentItem {
  /** The absolute path; unique in the list. */
  path: string;
  /** The name shown. */
  name: string;
  /** Present (and true) for a folder. */
  folder?: true;
}

export const recentKey = 'glimmet:recent';
export const recentLength = 10;

export interface RecentStorage {
  read(): string | null;
  write(text: string): boolean;
}

export interface RecentItems {
  list(): readonly RecentItem[];
  addRecent(item: RecentItem): void;
  removeRecent(path: string): void;
  clearRecent(): void;
  /** Registers a listener and calls it at once with the current list. */
  onRecentChange(listener: (items: readonly RecentItem[]) => void): void;
}

const isText = (value: unknown, limit: number): value is string => typeof value === 'string' && value !== '' && value.length <= limit;

/** The stored list: valid items only, the first 10 of them. */
export function readRecent(text: string | null): RecentItem[] {
  const items: RecentItem[] = [];
  for (const value of storedList(text)) {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) continue;
    const { path, name, folder } = value as Record<string, unknown>;
    if (!isText(path, 4_000) || !isText(name, 1_000)) continue;
    items.push(folder === true ? { path, name, folder: true } : { path, name });
    if (items.length === recentLength) break;
  }
  return items;
}

export function createRecentItems(storage: RecentStorage): RecentItems {
  let items = readRecent(storage.read());
  const listeners: ((items: readonly RecentItem[]) => void)[] = [];
  const changed = (next: RecentItem[]): void => {
    items = next;
    storage.write(JSON.stringify(items));
    for (const listener of listeners) listener(items);
  };
  return {
    list: () => items,
    addRecent(item) {
      const kept: RecentItem = item.folder === true ? { path: item.path, name: item.name, folder: true } : { path: item.path, name: item.name };
      changed([kept, ...items.filter((other) => other.path !== item.path)].slice(0, recentLength));
    },
    removeRecent(path) {
      changed(items.filter((item) => item.path !== path));
    },
    clearRecent() {
      changed([]);
    },
    onRecentChange(listener) {
      listeners.push(listener);
      listener(items);
    },
  };
}
