// A history's storage in memory, and entries, for the tests of the store and of its popup.
import type { HistoryEntry, HistoryStorage } from './history';

export function memory(initial: string | null = null) {
  const box = { text: initial, writes: 0 };
  const storage: HistoryStorage = {
    read: () => box.text,
    write(text) {
      box.text = text;
      box.writes++;
      return true;
    },
  };
  return { box, storage };
}

export const entry = (pattern: string, more: Partial<HistoryEntry> = {}): HistoryEntry => ({ pattern, flags: 'g', at: 1, ...more });
