import { EditorState, Text } from '@codemirror/state';
import { describe, expect, it, vi } from 'vitest';
import { applyTextEdits } from '../../engines/text-edits';
import { createTextChanges } from './text-changes';

/** Applies each change to the state in turn, recording them; answers the documents on the way. */
function edit(changes: ReturnType<typeof createTextChanges>, start: string, steps: { from: number; to?: number; insert?: string }[]): Text[] {
  let state = EditorState.create({ doc: start });
  const docs = [state.doc];
  for (const step of steps) {
    const tr = state.update({ changes: step });
    changes.record(state.doc, tr.changes, tr.state.doc);
    state = tr.state;
    docs.push(state.doc);
  }
  return docs;
}

describe('the text editor’s recent changes', () => {
  const big = 'line of text\n'.repeat(1_000);

  it('tell the edits from an earlier document to the current one, which remake the current text', () => {
    const changes = createTextChanges();
    const docs = edit(changes, big, [{ from: 0, insert: 'x' }, { from: 5, to: 9 }, { from: 12_000, insert: 'end' }]);
    const told = changes.since(docs[0], docs[3])!;
    expect(told.length).toBe(docs[3].length);
    expect(applyTextEdits(docs[0].toString(), told.edits)).toBe(docs[3].toString());
    // From the middle of the run too.
    expect(applyTextEdits(docs[1].toString(), changes.since(docs[1], docs[3])!.edits)).toBe(docs[3].toString());
  });

  it('tell nothing from a document they never saw, or when the edits would carry most of the text', () => {
    const changes = createTextChanges();
    const docs = edit(changes, big, [{ from: 0, insert: 'x' }]);
    expect(changes.since(EditorState.create({ doc: big }).doc, docs[1])).toBe(null);
    const replaced = edit(changes, docs[1].toString(), [{ from: 0, to: docs[1].length, insert: 'new text' }]);
    expect(changes.since(replaced[0], replaced[1])).toBe(null);
    // A whole new text of many lines (a file loaded) is never written out just to be dropped.
    const loaded = edit(changes, 'old', [{ from: 0, to: 3, insert: big }]);
    const written = vi.spyOn(Text.prototype, 'toString');
    expect(changes.since(loaded[0], loaded[1])).toBe(null);
    expect(written).not.toHaveBeenCalled();
    written.mockRestore();
  });

  it('forget the updates before a document once asked from it', () => {
    const changes = createTextChanges();
    const docs = edit(changes, big, [{ from: 0, insert: 'a' }, { from: 0, insert: 'b' }]);
    expect(changes.since(docs[1], docs[2])).not.toBe(null);
    expect(changes.since(docs[0], docs[2])).toBe(null);
  });
});
