// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { pageBody, quietWorker } from '../test-page';
import { createLibraryCore, type LibraryEntry } from '../../files/library';
import type { WorkspaceSnapshot } from '../../files/records';
import type { FlavorId } from '../../flavors/registry';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import { libraryEntryFrom, loadLibraryEntry, saveToLibrary, wireSaveDialog, type LibraryHost, type SaveDialogHost } from './library-entries';
import { startWorkbench } from '../workbench';

beforeEach(() => {
  document.body.innerHTML = pageBody;
  localStorage.clear();
  reloadSettingsForTests();
});

describe('library entries', () => {
  const preset: LibraryEntry = { id: 'preset:email', name: 'Email', pattern: '\\w+@\\w+', flags: 'g', sample: 'a@b', replacement: '<$&>' };

  function library(current: FlavorId) {
    const applied: [WorkspaceSnapshot, unknown][] = [];
    const host: LibraryHost = {
      flavor: () => current,
      applyWorkspace: (snapshot, options) => applied.push([snapshot, options]),
      convert: (entry, from, to) => ({ pattern: `${entry.pattern}:${from}>${to}`, flags: 'g', replacement: '$0', notes: [{ message: 'differs', severity: 'differs' }], changed: true }),
      focusPattern: vi.fn(),
    };
    return { host, applied };
  }

  it('a preset under PCRE2 is converted, with its notes titled; the sample only when asked', () => {
    const { host, applied } = library('pcre2');
    loadLibraryEntry(host, preset, false);
    expect(applied[0][0]).toEqual({ flavor: 'pcre2', pattern: '\\w+@\\w+:javascript>pcre2', flags: 'g', replacement: '$0', replacementEscapes: undefined });
    expect(applied[0][1]).toEqual({ notes: { title: '“Email” is written for JavaScript; in PCRE2:', notes: [{ message: 'differs', severity: 'differs' }] } });
    expect(host.focusPattern).toHaveBeenCalled();
    loadLibraryEntry(host, preset, true);
    expect(applied[1][0].text).toBe('a@b');
  });

  const differs = { message: 'differs', severity: 'differs' as const };
  const ascii = { message: 'The a flag is on (ASCII: \\d, \\w, \\s and \\b stick to ASCII)', severity: 'differs' as const };
  const listed = '“Email” is written for JavaScript; in Python:';
  it.each([
    ['written otherwise without a note, it says so in a sentence of its own', true, 'g', [], { title: '“Email” is written for JavaScript, and is rewritten in Python’s syntax.', notes: [] }],
    ['written the same with a note, it shows the note', false, 'g', [differs], { title: listed, notes: [differs] }],
    ['with a flag turned on, it names the flag', true, 'ga', [], { title: listed, notes: [ascii] }],
    ['with a note and a flag turned on, both', true, 'ga', [differs], { title: listed, notes: [differs, ascii] }],
    ['written the same without a note, nothing is said', false, 'g', [], undefined],
  ])('a preset converted: %s', (_name, changed, flags, notes, said) => {
    const { host, applied } = library('python');
    host.convert = (entry) => ({ pattern: entry.pattern, flags, notes, changed });
    loadLibraryEntry(host, preset, false);
    expect(applied[0][1]).toEqual(said && { notes: said });
  });

  it('a user entry saved under Go switches to Go without conversion; a preset under its own flavor is not converted', () => {
    const { host, applied } = library('pcre2');
    loadLibraryEntry(host, { id: 'user:1', name: 'g', pattern: 'x', flags: '', flavor: 'go', sample: 's' }, false);
    expect(applied[0]).toEqual([{ flavor: 'go', pattern: 'x', flags: '' }, undefined]);
    const js = library('pomsky-javascript');
    loadLibraryEntry(js.host, preset, false);
    expect(js.applied[0][0].flavor).toBe('javascript');
    expect(js.applied[0][1]).toBeUndefined();
  });

  it('a saved entry holds the workspace, its name and trimmed description; JavaScript is not written', () => {
    const snapshot: WorkspaceSnapshot = { flavor: 'javascript', pattern: 'a', flags: 'g', text: 'T', tests: { match: ['a'], noMatch: [] } };
    const entry = libraryEntryFrom(snapshot, 'Mine', '  why  ', 36 ** 3, () => 0.5);
    expect(entry).toEqual({ id: 'user:1000-iiiii', name: 'Mine', pattern: 'a', flags: 'g', description: 'why', sample: 'T', tests: { match: ['a'], noMatch: [] }, savedAt: 36 ** 3 });
    expect(libraryEntryFrom({ flavor: 'go', pattern: 'a', flags: '' }, 'n', ' ').flavor).toBe('go');
    expect(libraryEntryFrom({ flavor: 'go', pattern: 'a', flags: '' }, 'n', ' ').description).toBeUndefined();
  });

  it('a failed save shows the Library tab and the store’s sentence; a good one refreshes the panel', async () => {
    const panelCalls: string[] = [];
    const host: SaveDialogHost = {
      store: { add: () => Promise.reject(new Error('The library file can’t be read.')) },
      panel: { refresh: () => panelCalls.push('refresh'), showStatus: (m) => panelCalls.push(m) },
      snapshotWorkspace: () => ({ pattern: 'a', flags: 'g' }),
      showLibrary: () => panelCalls.push('library tab'),
    };
    expect(await saveToLibrary(host, 'n', '', false)).toBe(false);
    expect(panelCalls).toEqual(['library tab', 'The library file can’t be read.']);
    host.store = { add: () => Promise.resolve() };
    expect(await saveToLibrary(host, 'n', '', false)).toBe(true);
    expect(panelCalls.at(-1)).toBe('refresh');
  });

  it('the Save-pattern dialog opens emptied and saves on "save" with a name only', async () => {
    const added: LibraryEntry[] = [];
    const open = wireSaveDialog({
      store: { add: async (entry) => void added.push(entry) },
      panel: { refresh() {}, showStatus() {} },
      snapshotWorkspace: ({ withText }) => ({ pattern: 'p', flags: 'g', ...(withText ? { text: 'T' } : {}) }),
      showLibrary() {},
    });
    const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
    $<HTMLInputElement>('save-name').value = 'old';
    $<HTMLInputElement>('save-sample').checked = true;
    open();
    expect($<HTMLInputElement>('save-name').value).toBe('');
    expect($<HTMLInputElement>('save-sample').checked).toBe(false);
    const dialog = $<HTMLDialogElement>('save-dialog');
    $<HTMLInputElement>('save-name').value = '   ';
    dialog.close('save');
    open();
    $<HTMLInputElement>('save-name').value = 'Name';
    $<HTMLInputElement>('save-sample').checked = true;
    dialog.close('save');
    await vi.waitFor(() => expect(added).toHaveLength(1));
    expect(added[0]).toMatchObject({ name: 'Name', pattern: 'p', sample: 'T' });
  });
});

describe('the library in the workbench', () => {
  it('the panel’s save opens the dialog; a failed add selects the Library tab and shows the store’s sentence', async () => {
    const statuses: string[] = [];
    let save = () => {};
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), {
      makeWorker: quietWorker,
      library: {
        store: {
          ...createLibraryCore([], async () => {}, undefined),
          add: () => Promise.reject(new Error('Glimmet couldn’t read the library.')),
        },
        createPanel: (_element, options) => {
          save = options.save;
          return { refresh() {}, showStatus: (message) => statuses.push(message) };
        },
      },
    });
    bench.editors.pattern.contentDOM.blur();
    save();
    const dialog = document.getElementById('save-dialog') as HTMLDialogElement;
    expect(dialog.open).toBe(true);
    (document.getElementById('save-name') as HTMLInputElement).value = 'Mine';
    dialog.close('save');
    await vi.waitFor(() => expect(statuses).toEqual(['Glimmet couldn’t read the library.']));
    expect(bench.state.tab).toBe('library');
    // The save the tab change armed is done now, not by a timer after this file's page is gone.
    bench.writeWorkspaceRecord();
  });
});
