/**
 * The page's local storage, with failures turned into values: a read that throws answers null, and
 * a write answers whether it stuck. Every key the page stores begins "glimmet:".
 */

function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The text under `key`, or null when it is missing or storage cannot be read. */
export function readStored(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The parsed JSON under `key`; `undefined` when it is missing, unreadable or not JSON. */
export function readStoredJson(key: string): unknown {
  const text = readStored(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** Stores `text` under `key`; false when storage refused it (full, or not allowed). */
export function writeStored(key: string, text: string): boolean {
  try {
    const storage = store();
    if (!storage) return false;
    storage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** Removes `key`; false when storage refused. */
export function removeStored(key: string): boolean {
  try {
    const storage = store();
    if (!storage) return false;
    storage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}
