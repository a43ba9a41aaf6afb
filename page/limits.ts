/**
 * Constants shared by the page and every engine: the longest replaced text any engine builds, the
 * one sentence with which each refuses a longer one, the number of matches a run keeps, and the name
 * of the web view's own JavaScript engine (recorded in projects and share links).
 */

/** The longest replaced text, in UTF-16 code units (64 × 1,048,576). */
export const maxLength = 67_108_864;

export const replacedTooLongMessage =
  `The replaced text would be over ${maxLength / 1_048_576} million characters, so it isn’t made. ` +
  'Try a pattern that can’t match empty text, or a shorter replacement.';

/** Thrown by `checkReplacedLength`; its message is always `replacedTooLongMessage`. */
export class ReplacedTooLongError extends Error {
  constructor() {
    super(replacedTooLongMessage);
    this.name = 'ReplacedTooLongError';
  }
}

/** Throws a `ReplacedTooLongError` when `length` passes `maxLength`. */
export function checkReplacedLength(length: number): void {
  if (length > maxLength) throw new ReplacedTooLongError();
}

/** The number of matches a run keeps; past it the run answers `truncated`. */
export const maxMatches = 20_000;

/** The only engine names a project or share link may record, in this order. */
export const jsEngineNames = ['V8', 'JavaScriptCore', 'SpiderMonkey'] as const;
export type JsEngineName = (typeof jsEngineNames)[number];

/** The JavaScript engine a user-agent text names, or null. */
export function detectJsEngine(userAgent: string): JsEngineName | null {
  const has = (...parts: string[]) => parts.some((part) => userAgent.includes(part));
  if (has('Firefox/')) return 'SpiderMonkey';
  if (has('Chrome/', 'Chromium/', 'Edg/', 'Node.js', 'Deno/')) return 'V8';
  if (has('AppleWebKit/', 'Bun/')) return 'JavaScriptCore';
  return null;
}

/** The web view's engine, detected once when the page loads. */
export const jsEngine: JsEngineName | null = detectJsEngine(
  typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? ''),
);
