import { describe, expect, it } from 'vitest';
import type { FileChange, SearchFolder, UnfinishedUndo } from '../../files/folder-types';
import { initialFilesState, resultIsCurrent, update, type FilesEvent, type FilesState, type SearchResult } from './files-state';

function folderOf(name: string, unfinishedUndos: UnfinishedUndo[] = []): SearchFolder {
  return { name, files: [], truncated: false, unreadable: 0, unfinishedUndos } as unknown as SearchFolder;
}

const change = (path: string): FileChange => ({ path, before: 'a', after: 'b', version: 'v1', utf8: true });
const found: SearchResult = { ok: true, files: [] };

function run(state: FilesState, ...events: FilesEvent[]): FilesState {
  return events.reduce(update, state);
}

/** A view with a folder read, a result of `key` over that load, and a note. */
function readFolder(key = 'key'): FilesState {
  const opened = run(
    initialFilesState,
    { kind: 'adopted', folder: folderOf('work') },
    { kind: 'readBegun' },
    { kind: 'textsRead', texts: [['a.txt', 'alpha']], readAs: [['a.txt', { version: 'v1', utf8: true }]] },
    { kind: 'readEnded', loaded: [{ path: 'a.txt' }], counts: { types: 1, binary: 0, unreadable: 0, leftOut: 0 } },
    { kind: 'searchAsked' },
  );
  return update(opened, { kind: 'searchAnswered', answer: found, key, load: opened.loadGeneration, note: '12 ms' });
}

describe('the Files view state', () => {
  it('answers a new value and leaves the one it was given as it was', () => {
    const before = readFolder();
    const texts = before.texts;
    const after = run(before, { kind: 'textsRead', texts: [['b.txt', null]], readAs: [] }, { kind: 'textsDropped', paths: ['a.txt'] });
    expect([...after.texts.entries()]).toEqual([['b.txt', null]]);
    expect(after.readAs.size).toBe(0);
    expect(before.texts).toBe(texts);
    expect([...before.texts.entries()]).toEqual([['a.txt', 'alpha']]);
    expect(before.readAs.get('a.txt')).toEqual({ version: 'v1', utf8: true });
  });

  it('takes a folder with nothing read of it, keeping the generations, the skip choice and an undo offered', () => {
    const undoable = { folder: folderOf('other'), backupFolder: '.glimmet-backups/1', changes: [change('x')] };
    const before = { ...run(readFolder(), { kind: 'leavingOutToggled' }, { kind: 'readFailed', failure: 'no' }), undoable };
    const folder = folderOf('next');
    const after = update(before, { kind: 'adopted', folder });
    expect(after).toMatchObject({ folder, result: null, resultKey: '', failure: null, note: '', leftUndoNote: '', leavingOut: false, undoable });
    expect(after.texts.size + after.readAs.size).toBe(0);
    expect([after.loadGeneration, after.searchGeneration]).toEqual([before.loadGeneration, before.searchGeneration]);
  });

  it.each([
    [true, 'The replacement in .glimmet-backups/2 wasn’t finished: it may have changed 2 files. Undo replace puts back those still as the replacement wrote them.'],
    [false, 'An Undo of the replacement in .glimmet-backups/2 wasn’t finished: 2 files still to put back. Undo replace puts back those still as the replacement wrote them.'],
  ])('offers the last undo left unfinished in the folder (a replacement cut short: %s)', (replaced, note) => {
    const left = { backupFolder: '.glimmet-backups/2', changes: [change('a'), change('b')], replaced };
    const folder = folderOf('work', [{ backupFolder: '.glimmet-backups/1', changes: [] }, left]);
    const after = update(initialFilesState, { kind: 'adopted', folder });
    expect(after.undoable).toEqual({ folder, backupFolder: left.backupFolder, changes: left.changes, unfinished: true, recorded: true });
    expect(after.leftUndoNote).toBe(note);
  });

  it('keeps the undo offered for a folder taken again, its note said once', () => {
    const folder = folderOf('work', [{ backupFolder: '.glimmet-backups/2', changes: [change('a')] }]);
    const offered = update(initialFilesState, { kind: 'adopted', folder });
    const tried = { ...offered.undoable!, changes: [], unfinished: true };
    const again = update({ ...offered, undoable: tried }, { kind: 'adopted', folder });
    expect(again.undoable).toBe(tried);
    expect(again.leftUndoNote).toBe('');
  });

  it('marks the view stale while a folder is read, and only counts a load without one', () => {
    const failed = update(readFolder(), { kind: 'readFailed', failure: 'Couldn’t read the files: gone' });
    expect(update(failed, { kind: 'readBegun' })).toMatchObject({ stale: true, failure: null, loadGeneration: failed.loadGeneration + 1 });
    const none = update(initialFilesState, { kind: 'readBegun' });
    expect(none).toEqual({ ...initialFilesState, loadGeneration: 1 });
  });

  it('closes the folder: every load and search under way is overtaken, its texts and notes go', () => {
    const before = run(readFolder(), { kind: 'listing' }, { kind: 'readBegun' });
    const after = update(before, { kind: 'closed' });
    expect(after).toMatchObject({ folder: null, loaded: [], result: null, note: '', progress: null, failure: null, stale: false });
    expect(after.texts.size + after.readAs.size).toBe(0);
    expect([after.loadGeneration, after.searchGeneration]).toEqual([before.loadGeneration + 1, before.searchGeneration + 1]);
  });

  it('says how far a search has got, over the files loaded', () => {
    const shown = run(readFolder(), { kind: 'searchAsked' }, { kind: 'searchShown' });
    expect(shown).toMatchObject({ progress: 'Searching…', searching: { done: 0, all: 1 } });
    expect(update(shown, { kind: 'searchReached', done: 1200, all: 2000 })).toMatchObject({
      progress: 'Searching… 1,200 of 2,000 files',
      searching: { done: 1200, all: 2000 },
    });
  });

  it('stops a running search, saying how far it got; with none running nothing changes', () => {
    const running = run(readFolder(), { kind: 'searchAsked' }, { kind: 'searchReached', done: 1, all: 3 });
    const stopped = update(running, { kind: 'searchStopped' });
    expect(stopped).toMatchObject({ searching: null, result: null, progress: null, searchGeneration: running.searchGeneration + 1 });
    expect(stopped.note).toBe('Stopped after searching 1 of 3 files. Change the pattern to search again.');
    expect(update(stopped, { kind: 'searchStopped' })).toBe(stopped);
  });

  describe('takes the search time measured after drawing only while nothing since said more', () => {
    const answered = readFolder();
    const timed = (state: FilesState, answer: SearchResult = found) =>
      update(state, { kind: 'searchTimed', generation: answered.searchGeneration, answer, first: '12 ms', note: '15 ms' });
    it('as it was answered', () => expect(timed(answered).note).toBe('15 ms'));
    it.each<[string, FilesState, SearchResult?]>([
      ['a newer search asked', update(answered, { kind: 'searchAsked' })],
      ['another result', answered, { ok: false, error: 'x' }],
      ['a run under way', update(answered, { kind: 'workBegun', progress: 'Replacing…' })],
      ['another note', update(answered, { kind: 'noted', note: 'Replaced 2 matches in 1 file.' })],
    ])('not after %s', (_, state, answer) => expect(timed(state, answer)).toBe(state));
  });

  it.each<[string, (state: FilesState) => FilesState, boolean]>([
    ['as answered', (state) => state, true],
    ['over an older load', (state) => update(state, { kind: 'readBegun' }), false],
    ['after the folder closed', (state) => update(state, { kind: 'closed' }), false],
    ['after a stopped search', (state) => update(update(state, { kind: 'searchReached', done: 0, all: 1 }), { kind: 'searchStopped' }), false],
  ])('holds a result current %s', (_, change, current) => {
    expect(resultIsCurrent(change(readFolder()), 'key')).toBe(current);
  });

  it('holds no result current for another pattern', () => {
    expect(resultIsCurrent(readFolder(), 'another key')).toBe(false);
  });

  it('takes the texts a replacement wrote, with the versions now on disk', () => {
    const after = update(readFolder(), { kind: 'textsWritten', files: [{ path: 'a.txt', text: 'beta' }], versions: { 'a.txt': 'v2' } });
    expect(after.texts.get('a.txt')).toBe('beta');
    expect(after.readAs.get('a.txt')).toEqual({ version: 'v2', utf8: true });
  });

  it('ends a run saying its outcome, or keeping the note when it says none', () => {
    const busy = run(readFolder(), { kind: 'workBegun', progress: 'Replacing…' });
    expect(busy).toMatchObject({ busy: true, progress: 'Replacing…' });
    expect(update(busy, { kind: 'workEnded' })).toMatchObject({ busy: false, progress: null, note: '12 ms' });
    expect(update(busy, { kind: 'workEnded', note: 'Couldn’t replace: x' })).toMatchObject({ busy: false, note: 'Couldn’t replace: x' });
  });

  it('keeps offering the changes an undo left, as unfinished, and nothing once all are back', () => {
    const undoable = { folder: folderOf('work'), backupFolder: '.glimmet-backups/1', changes: [change('a'), change('b')] };
    const begun = update({ ...readFolder(), undoable, leftUndoNote: 'left' }, { kind: 'undoBegun' });
    expect(begun).toMatchObject({ busy: true, leftUndoNote: '', progress: 'Undoing…' });
    expect(update(begun, { kind: 'undoTried', run: undoable, left: [change('b')] }).undoable).toEqual({ ...undoable, changes: [change('b')], unfinished: true });
    expect(update(begun, { kind: 'undoTried', run: undoable, left: [] }).undoable).toBeNull();
  });

  it('stops offering an undo when dismissed, saying where the originals are', () => {
    const undoable = { folder: folderOf('work'), backupFolder: '.glimmet-backups/1', changes: [change('a')], unfinished: true };
    const dismissed = update({ ...readFolder(), undoable, leftUndoNote: 'left' }, { kind: 'undoDismissed' });
    expect(dismissed).toMatchObject({ undoable: null, leftUndoNote: '', note: 'Undo is no longer offered; the originals not put back are still in .glimmet-backups/1.' });
    expect(update(dismissed, { kind: 'undoDismissed' })).toBe(dismissed);
  });
});
