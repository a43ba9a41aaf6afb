// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pageBody, quietWorker } from '../test-page';
import type { EditorView } from '@codemirror/view';
import { loadText } from '../editors/editors';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import type { FolderKeeper } from '../files/files-view';
import { documentsStandIn, type Documents } from './documents';
import { redoTitle, undoTitle } from './undo-new';
import { startWorkbench, type WorkbenchParts } from '../workbench';

const body = pageBody;

const started: ReturnType<typeof startWorkbench>[] = [];

function start(parts: WorkbenchParts = {}) {
  document.body.innerHTML = body;
  const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: quietWorker, ...parts });
  started.push(bench);
  // happy-dom re-enters a focused editor's update through selectionchange; no browser does.
  vi.spyOn(HTMLElement.prototype, 'focus').mockImplementation(() => {});
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const doc = (view: EditorView) => view.state.doc.toString();
const key = (init: KeyboardEventInit, target: EventTarget = document.body) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
const type = (view: EditorView, text: string) =>
  view.dispatch({ changes: { from: view.state.doc.length, insert: text }, userEvent: 'input.type' });
const deleteLast = (view: EditorView) =>
  view.dispatch({ changes: { from: view.state.doc.length - 1, to: view.state.doc.length }, userEvent: 'delete.backward' });

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
});
afterEach(() => {
  // A save still waiting on its timer would run after this file's page is gone.
  for (const bench of started.splice(0)) bench.writeWorkspaceRecord();
  vi.restoreAllMocks();
});

describe('New and its Undo', () => {
  it('restore pattern, flags, flavor, text, tests and chain; Undo of New while in Find mode restores the replacement text', async () => {
    localStorage.setItem('glimmet:v1', JSON.stringify({
      flavor: 'go', pattern: 'x(y)', flags: 'gi', text: 'the text', replacement: 'kept in Find mode',
      tests: { match: ['xy'], noMatch: ['z'], details: [{ whole: true }] },
      pipeline: [{ kind: 'replace', pattern: 'a', flags: 'g', replacement: 'b' }],
    }));
    const bench = start();
    await bench.undoNew.startOver();
    expect([doc(bench.editors.pattern), bench.currentFlags(), doc(bench.editors.text), doc(bench.editors.replacement)]).toEqual(['', 'g', '', '']);
    expect(bench.state.flavor).toBe('go');
    expect(bench.state.tests).toEqual({ match: [], noMatch: [] });
    expect(bench.state.chain).toEqual([]);
    expect(document.querySelector('.toast')!.textContent).toBe('Started over. Undo');
    await Promise.resolve();
    expect($<HTMLButtonElement>('undo').title).toBe(undoTitle(true, 'pattern'));
    expect($<HTMLButtonElement>('redo').disabled).toBe(true);

    document.querySelector<HTMLButtonElement>('.toast button')!.click();
    expect([doc(bench.editors.pattern), bench.currentFlags(), doc(bench.editors.text), doc(bench.editors.replacement)]).toEqual(['x(y)', 'gi', 'the text', 'kept in Find mode']);
    expect(bench.state.tests).toEqual({ match: ['xy'], noMatch: ['z'], details: [{ whole: true }] });
    expect(bench.state.chain).toHaveLength(1);
    expect(bench.state.replace).toBe(false);
    expect(bench.undoNew.pending).toBeNull();
    expect(document.querySelector('.toast')).toBeNull();
  });

  it('typing one letter drops the Undo of New and its toast; deleting alone keeps it', async () => {
    const bench = start();
    await bench.undoNew.startOver();
    // A file loaded into the text is no user input, and deleting from it alone keeps the Undo.
    loadText(bench.editors.text, 'abc');
    deleteLast(bench.editors.text);
    expect(doc(bench.editors.text)).toBe('ab');
    expect(bench.undoNew.pending).not.toBeNull();
    type(bench.editors.pattern, 'q');
    expect(bench.undoNew.pending).toBeNull();
    expect(document.querySelector('.toast')).toBeNull();
    await Promise.resolve();
    expect($<HTMLButtonElement>('undo').title).toBe(undoTitle(false, 'pattern'));
    expect($<HTMLButtonElement>('undo').title).toBe('Undo in the pattern (Ctrl+Z)');
    expect(redoTitle('text')).toBe('Redo in the text (Ctrl+Shift+Z)');
  });

  it('Ctrl+N starts over, Ctrl+Z outside the editors undoes it, Ctrl+Z in a field is left to the field', async () => {
    const bench = start();
    key({ key: 'n', ctrlKey: true });
    await vi.waitFor(() => expect(bench.undoNew.pending).not.toBeNull());
    const field = $<HTMLInputElement>('save-name');
    expect(key({ key: 'z', ctrlKey: true }, field)).toBe(true);
    expect(bench.undoNew.pending).not.toBeNull();
    expect(key({ key: 'z', ctrlKey: true })).toBe(false);
    expect(doc(bench.editors.pattern)).toBe('fo{2,}');
  });

  it('Undo and Redo act on the editor that last had the focus', async () => {
    const bench = start();
    bench.editors.text.contentDOM.dispatchEvent(new FocusEvent('focus'));
    type(bench.editors.text, '!');
    await Promise.resolve();
    expect($('undo').title).toBe('Undo in the text (Ctrl+Z)');
    $('undo').click();
    expect(doc(bench.editors.text)).toBe('foo\nbar\nbaz\nfooo\n');
    expect(doc(bench.editors.pattern)).toBe('fo{2,}');
    await Promise.resolve();
    expect($<HTMLButtonElement>('redo').disabled).toBe(false);
    key({ key: 'Z', ctrlKey: true, shiftKey: true });
    expect(doc(bench.editors.text)).toBe('foo\nbar\nbaz\nfooo\n!');
  });

  it('New closes an open folder and its Undo reopens it; the opened file and project come back', async () => {
    let folder: string | null = '/home/u/src';
    const files: FolderKeeper = { folder: () => folder, close: () => (folder = null), reopen: (f) => (folder = f as string) };
    localStorage.setItem('glimmet:v1', JSON.stringify({ pattern: 'a', flags: 'g', file: { name: 'a.txt', size: 3 }, project: { name: 'P' } }));
    // The recorded project has no saved hash, so it counts as edited; the stand-in answers for it here.
    const bench = start({ files, documents: documentsStandIn });
    await bench.undoNew.startOver();
    expect([folder, bench.state.file, bench.state.project]).toEqual([null, null, null]);
    bench.undoNew.undoStartOver();
    expect([folder, bench.state.file?.name, bench.state.project?.name]).toEqual(['/home/u/src', 'a.txt', 'P']);
  });
});

describe('loading a library entry', () => {
  it('keeps what the user wrote: Undo, or Ctrl+Z in the pattern, brings back the tests, flags and replacement too', async () => {
    localStorage.setItem('glimmet:v1', JSON.stringify({
      flavor: 'pcre2', pattern: 'mine', flags: 'gi', text: 'my text', replacement: 'my replacement', replacing: true,
      tests: { match: ['mine'], noMatch: ['theirs'] },
    }));
    for (const how of ['button', 'ctrl-z in the pattern', 'toast'] as const) {
      const bench = start();
      bench.loadLibraryEntry({ id: 'user:1', name: 'Dates', pattern: '\\d+', flags: 'g', flavor: 'pcre2', replacement: '#', tests: { match: ['1'], noMatch: [] } }, false);
      await Promise.resolve();
      expect([doc(bench.editors.pattern), bench.currentFlags(), doc(bench.editors.replacement)]).toEqual(['\\d+', 'g', '#']);
      expect(bench.state.tests).toEqual({ match: ['1'], noMatch: [] });
      expect(document.querySelector('.toast')!.textContent).toBe('Loaded “Dates”. Undo');
      expect($<HTMLButtonElement>('undo').title).toBe(undoTitle({ loaded: 'Dates' }, 'pattern'));
      if (how === 'button') $('undo').click();
      else if (how === 'toast') (document.querySelector('.toast button') as HTMLButtonElement).click();
      else key({ key: 'z', ctrlKey: true }, bench.editors.pattern.contentDOM);
      expect([doc(bench.editors.pattern), bench.currentFlags(), doc(bench.editors.replacement), doc(bench.editors.text)], how).toEqual(['mine', 'gi', 'my replacement', 'my text']);
      expect(bench.state.tests, how).toEqual({ match: ['mine'], noMatch: ['theirs'] });
      expect(bench.undoNew.pending, how).toBeNull();
      bench.writeWorkspaceRecord();
    }
  });
});

describe('the leave dialog', () => {
  function edited(saveWorks: boolean) {
    let dirty = true;
    const documents: Documents = {
      ...documentsStandIn,
      editedProject: () => (dirty ? 'Dates' : null),
      save: async () => void (dirty = !saveWorks),
    };
    return start({ documents });
  }
  const answer = (value: string) => ($<HTMLDialogElement>('leave-dialog')).close(value);

  it.each([
    ['cancel', false, true],
    ['discard', false, false],
    ['save', true, false],
    ['save', false, true],
  ])('%s (the save works: %s) keeps everything: %s', async (value, saveWorks, kept) => {
    const bench = edited(saveWorks);
    const started = bench.undoNew.startOver();
    expect($<HTMLDialogElement>('leave-dialog').open).toBe(true);
    expect($('leave-question').textContent).toBe('Do you want to save the changes you made to “Dates”?');
    answer(value);
    await started;
    expect(doc(bench.editors.pattern)).toBe(kept ? 'fo{2,}' : '');
  });

  it('a second New while the dialog asks is ignored, and one record is kept', async () => {
    const bench = edited(false);
    const first = bench.undoNew.startOver();
    const showModal = vi.spyOn(HTMLDialogElement.prototype, 'showModal');
    await bench.undoNew.startOver();
    expect(showModal).not.toHaveBeenCalled();
    answer('discard');
    await first;
    expect(bench.undoNew.pending!.workspace.pattern).toBe('fo{2,}');
  });
});
