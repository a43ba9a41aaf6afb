// The records that cross the conversion module's border, and the small helpers every converter
// shares: the note collector, the label renamer, the edit list and the change test.

import type { FlavorId } from '../../flavors/registry';

/** What every converter takes. */
export interface ConversionInput {
  pattern: string;
  /** The source flavor's flag letters, in any order. */
  flags: string;
  /** The template in the source flavor's syntax; absent when the user is not replacing. */
  replacement?: string;
  /** The template's escapes switch. */
  replacementEscapes?: boolean;
}

/** A note on a conversion: what was lost or behaves differently in the target flavor. */
export interface ConversionNote {
  message: string;
  severity: 'lost' | 'differs';
}

/** What every converter answers. */
export interface ConversionResult {
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  notes: ConversionNote[];
  changed: boolean;
}

/** One piece of a replacement template, whatever its syntax. */
export type ReplacementPart =
  | { kind: 'text'; value: string }
  | { kind: 'group'; group: { number: number; name?: string } }
  | { kind: 'match' }
  | { kind: 'before' }
  | { kind: 'after' }
  | { kind: 'other'; text: string; what: string };

/** How a converter adds a note; the severity is "lost" unless given. */
/** A whole conversion from one flavor to another, as the front door answers it. */
export type Converter = (input: ConversionInput, from: FlavorId, to: FlavorId) => ConversionResult;

export type NoteFn = (message: string, severity?: ConversionNote['severity']) => void;

/** The notes of one conversion: each message once, in the order first met, the first severity kept. */
export class NoteList {
  readonly notes: ConversionNote[] = [];
  private readonly seen = new Set<string>();
  readonly note: NoteFn = (message, severity = 'lost') => {
    if (this.seen.has(message)) return;
    this.seen.add(message);
    this.notes.push({ message, severity });
  };
  /** Takes over notes of another conversion, in their order. */
  addAll(notes: readonly ConversionNote[]): void {
    for (const n of notes) this.note(n.message, n.severity);
  }
}

/** The notes with every whole-word occurrence of one flavor name replaced by another. */
export function renameLabel(notes: readonly ConversionNote[], from: string, to: string): ConversionNote[] {
  const escaped = from.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const word = new RegExp(`(?<![\\p{L}\\p{N}])${escaped}(?![\\p{L}\\p{N}])`, 'gu');
  return notes.map((n) => ({ ...n, message: n.message.replace(word, to) }));
}

/** A replacement of the text from `start` to `end`. */
export interface TextEdit {
  start: number;
  end: number;
  text: string;
}

/**
 * The text with every edit applied; edits must not overlap. They are sorted once and the
 * result is joined in one pass, so many edits cost no more than one.
 */
export function applyEdits(text: string, edits: readonly TextEdit[]): string {
  if (edits.length === 0) return text;
  const sorted = [...edits].sort((a, b) => a.start - b.start || a.end - b.end);
  const pieces: string[] = [];
  let at = 0;
  for (const edit of sorted) {
    pieces.push(text.slice(at, edit.start), edit.text);
    at = Math.max(at, edit.end);
  }
  pieces.push(text.slice(at));
  return pieces.join('');
}

/**
 * Whether a result differs from its input: pattern, flags or template (an absent template
 * differs from an empty one), or exactly one of the two has the escapes switch on.
 */
export function conversionChanged(input: ConversionInput, result: Omit<ConversionResult, 'changed'>): boolean {
  return (
    input.pattern !== result.pattern ||
    input.flags !== result.flags ||
    input.replacement !== result.replacement ||
    (input.replacementEscapes === true) !== (result.replacementEscapes === true)
  );
}
