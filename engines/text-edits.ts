// The changes of the subject a matching worker holds: after a small edit of a large text its
// owner sends only what changed, rather than copying the whole text across the thread again.
// DOM-free.

/** The units `from` to `to` of the held text replaced by `insert`; positions in UTF-16 units. */
export interface TextEdit {
  from: number;
  to: number;
  insert: string;
}

/** Whether `value` is a list of edits as `applyTextEdits` takes them. */
export function isTextEdits(value: unknown): value is TextEdit[] {
  return (
    Array.isArray(value) &&
    value.every((edit) => typeof edit === 'object' && edit !== null && Number.isInteger(edit.from) && Number.isInteger(edit.to) && typeof edit.insert === 'string')
  );
}

/**
 * `text` with the edits made, each given in the positions of `text` itself, in order and apart
 * (as a change set lists them); null when an edit does not fit the text.
 */
export function applyTextEdits(text: string, edits: readonly TextEdit[]): string | null {
  let end = 0;
  for (const { from, to } of edits) {
    if (from < end || to < from || to > text.length) return null;
    end = to;
  }
  const pieces: string[] = [];
  let at = 0;
  for (const { from, to, insert } of edits) {
    pieces.push(text.slice(at, from), insert);
    at = to;
  }
  pieces.push(text.slice(at));
  return pieces.join('');
}
