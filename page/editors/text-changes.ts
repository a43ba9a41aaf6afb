// The text editor's recent changes, so that a run can send its matching worker only what changed
// since the document the worker holds, rather than the whole text again. Each entry keeps the
// document before and after one update; documents share their unchanged parts, so this holds
// little beyond the changes themselves.

import type { ChangeSet, Text } from '@codemirror/state';
import type { TextEdit } from '../../engines/text-edits';

/** At most this many updates are kept; a document older than them is sent whole. */
const keptUpdates = 200;

export interface TextChanges {
  /** Records one update: the document before it, its changes, and the document after. */
  record(before: Text, changes: ChangeSet, after: Text): void;
  /**
   * The edits that make `since` into `now` (positions in `since`), with the length of `now`; null
   * when the kept updates don't lead from one to the other, or the edits would carry more text than
   * they leave unchanged. Updates before `since` are dropped: the next call starts from `now`.
   */
  since(since: unknown, now: Text): { edits: TextEdit[]; length: number } | null;
}

export function createTextChanges(): TextChanges {
  let updates: { before: Text; changes: ChangeSet; after: Text }[] = [];
  return {
    record(before, changes, after) {
      updates.push({ before, changes, after });
      if (updates.length > keptUpdates) updates = updates.slice(-keptUpdates);
    },
    since(since, now) {
      const first = updates.findIndex((update) => update.before === since);
      if (first < 0) return null;
      updates = updates.slice(first);
      let changes = updates[0].changes;
      let at = 0;
      while (updates[at].after !== now) {
        at++;
        if (at >= updates.length || updates[at].before !== updates[at - 1].after) return null;
        changes = changes.compose(updates[at].changes);
      }
      // Measured before anything is written out: a whole new text of tens of megabytes would
      // otherwise be joined from its lines only to be sent whole anyway.
      let inserted = 0;
      changes.iterChanges((_from, _to, _fromB, _toB, text) => {
        inserted += text.length;
      });
      if (inserted > now.length / 2) return null;
      const edits: TextEdit[] = [];
      changes.iterChanges((from, to, _fromB, _toB, text) => edits.push({ from, to, insert: text.toString() }));
      return { edits, length: now.length };
    },
  };
}
