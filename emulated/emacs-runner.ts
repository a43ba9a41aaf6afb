// The cases runner.el takes and the answers it gives: the language spoken with a GNU Emacs that
// runs patterns in batch, by the host for the `emacs` flavor and by the tests that hold Emacs* to
// the real Emacs.

import type { GroupSpan, MatchRecord } from '../engines/contract';

/** One case for `run_emacs`. */
export interface EmacsCase {
  pattern: string;
  flags: string;
  text: string;
  replacement: string;
}

/** One case's answer from runner.el. */
/**
 * One case's answer: its matches and the replaced text, with where each replacement went in it
 * (in characters from 0), or Emacs's refusal.
 */
export type EmacsCaseResult = { ok: true; matches: number[][]; text: string; spans?: number[][] } | { ok: false; error: string };

/**
 * The text with every lone surrogate replaced by U+FFFD. Emacs's JSON reader refuses a lone
 * surrogate escape, which would fail every case of the call; U+FFFD is one code unit, so positions
 * are unchanged.
 */
export function wellFormed(text: string): string {
  return text.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd');
}

/**
 * The cases as the JSON text runner.el reads. A text holding NUL characters travels as the list of
 * its pieces between them, which runner.el joins with NUL again: Emacs's JSON reader refuses a NUL
 * inside a string, and that would fail every case of the call.
 */
export function emacsCasesJson(cases: readonly EmacsCase[]): string {
  const carried = (text: string) => (text.includes('\0') ? text.split('\0') : text);
  return JSON.stringify(cases.map((c) => ({ ...c, pattern: carried(c.pattern), text: carried(c.text), replacement: carried(c.replacement) })));
}

/** A match array of runner.el (start, end, then two per group, -1 unset) as a match record. */
export function emacsMatchToRecord(match: readonly number[], map: Int32Array): MatchRecord {
  const groups: GroupSpan[] = [];
  for (let n = 1; 2 * n + 1 < match.length; n++) {
    if (match[2 * n] >= 0 && match[2 * n + 1] >= 0) groups.push({ index: n, start: map[match[2 * n]], end: map[match[2 * n + 1]] });
  }
  return { start: map[match[0]], end: map[match[1]], groups };
}
