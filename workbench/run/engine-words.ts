// An engine's error as the page shows it: the engine's own words, in the page's typography (no
// Markdown backticks, typographic quotation marks and apostrophes), and where in the pattern the
// fault stands when the engine says so: an offset or position ("at offset 4", "at position 4",
// "near index 4"), Perl's "<-- HERE" in its copy of the pattern, or the piece of the pattern it
// quotes after a colon (Go's and RE2's "Invalid perl operator: (?<"). DOM-free.

import { replacedTooLongMessage, replacedTooLongNonEmptyMessage } from '../../engines/contract';

/** The engine's message, presented, and the span of the pattern it points at, when it points. */
export interface EngineWords {
  text: string;
  at?: { start: number; end: number };
}

/** Quotation marks and apostrophes in the page's typography; the engine's words stay. */
export function typographic(message: string): string {
  return message
    .replace(/`([^`\n]+)`/g, '“$1”')
    .replace(/(^|[\s(\[:])"([^"\n]+)"(?=$|[\s).,;:!?\]])/g, '$1“$2”')
    .replace(/(^|[\s(\[:])'([^'\n]+)'(?=$|[\s).,;:!?\]])/g, '$1‘$2’')
    .replace(/(\p{L})'(\p{L})/gu, '$1’$2');
}

/** The span of `source` the message points at, or undefined. */
export function pointedAt(message: string, source: string): { start: number; end: number } | undefined {
  if (source === '') return undefined;
  const offset = /\b(?:at (?:offset|position)|near index) (\d+)\b/.exec(message);
  if (offset) {
    const at = Number(offset[1]);
    if (at > source.length) return undefined;
    // An offset at the end points at the last character: the pattern ended too soon.
    const start = Math.min(at, source.length - 1);
    return { start, end: start + 1 };
  }
  const here = / in m\/([^]*?) <-- HERE /.exec(message);
  if (here && source.startsWith(here[1])) {
    const start = Math.min(here[1].length, source.length) - 1;
    return start >= 0 ? { start, end: start + 1 } : undefined;
  }
  const quoted = /: (?:`([^`]+)`|(\S.*))$/.exec(message);
  const piece = quoted?.[1] ?? quoted?.[2];
  if (piece !== undefined && piece.length >= 2) {
    const start = source.indexOf(piece);
    // Only a piece that stands once in the pattern says where.
    if (start >= 0 && source.indexOf(piece, start + 1) < 0) return { start, end: start + piece.length };
  }
  return undefined;
}

/** An engine's error for `source`, presented. */
export function engineWords(message: string, source: string): EngineWords {
  const at = pointedAt(message, source);
  const text = typographic(message);
  return at === undefined ? { text } : { text, at };
}

/**
 * An engine's message with advice that fits the pattern: the refusal of a replaced text past the
 * limit suggests a pattern that can't match empty text only to a pattern that can.
 */
export function fittedMessage(message: string, canMatchEmpty: () => boolean): string {
  return message === replacedTooLongMessage && !canMatchEmpty() ? replacedTooLongNonEmptyMessage : message;
}
