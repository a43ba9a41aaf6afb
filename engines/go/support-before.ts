// What the page's global object held under the names Go's support code writes to, read before that
// code runs (this module is imported first), so that support.ts can put them back.

/** The globals Go's support code sets when they are missing: its file system and process stand-ins, and its class. */
export const supportGlobals = ['fs', 'process', 'Go'] as const;

export const globalsBefore = new Map(supportGlobals.map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]));
