// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { pageBody, quietWorker } from '../test-page';
import { createLibraryCore } from '../../files/library';
import type { WorkspaceSnapshot } from '../../files/records';
import type { FlavorId } from '../../flavors/registry';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import {
  createSidePanel, libraryEntryFrom, loadLibraryEntry, rovingTabs, saveToLibrary, wireNoticeHelp, wireSaveDialog,
  type LibraryHost, type SaveDialogHost,
} from './side-panel';
import type { LibraryEntry } from '../../files/library';
import { startWorkbench } from '../workbench';
import { createPageStore } from '../../workbench/state/store';
import type { TabName } from '../../workbench/workspace/workspace';

const body = pageBody;

beforeEach(() => {
  document.body.innerHTML = body;
  localStorage.clear();
  reloadSettingsForTests();
});

function panel(tab: TabName = 'explain', dirty = false) {
  const calls: string[] = [];
  const tool = (name: string, ...operations: string[]) =>
    Object.fromEntries(operations.map((op) => [op, (arg?: unknown) => calls.push(arg ? `${name}.${op}(${JSON.stringify(arg)})` : `${name}.${op}`)]));
  // The page's own store over the two fields the panel keeps.
  const store = createPageStore({ tab, side: true } as never, { run() {} });
  let settled: { matches: []; truncated: boolean } | null = { matches: [], truncated: false };
  const side = createSidePanel({
    state: () => store.state,
    send: store.send,
    tools: {
      explain: { dirty, renderExplanation: () => calls.push('explain.render') },
      debug: tool('debug', 'refresh', 'hide') as never,
      code: tool('code', 'render', 'check') as never,
      compare: tool('compare', 'show', 'hide') as never,
      chain: { set() {}, ...tool('chain', 'show', 'hide') } as never,
    },
    settledResult: () => settled,
    placePatternArea: () => {},
    scheduleSave: () => calls.push('save'),
  });
  return { side, store, calls, unsettle: () => (settled = null) };
}

describe('selectTab', () => {
  it.each<[string, TabName, TabName, boolean, string[]]>([
    ['leaving Debug hides it; Code renders and checks the settled result', 'debug', 'code', false, ['debug.hide', 'code.render', 'code.check({"matches":[],"truncated":false})', 'save']],
    ['leaving Compare hides it (its runs stop); Chain shows', 'compare', 'pipeline', false, ['compare.hide', 'chain.show', 'save']],
    ['returning to Compare shows it; leaving the Chain hides it', 'pipeline', 'compare', false, ['chain.hide', 'compare.show', 'save']],
    ['Debug refreshes', 'tests', 'debug', false, ['debug.refresh', 'save']],
    ['a dirty explanation is drawn', 'tests', 'explain', true, ['explain.render', 'save']],
    ['a clean explanation is not', 'tests', 'explain', false, ['save']],
    ['the same tab again leaves nothing', 'debug', 'debug', false, ['debug.refresh', 'save']],
  ])('%s', (_, from, to, dirty, expected) => {
    const { side, calls } = panel(from, dirty);
    side.selectTab(to);
    expect(calls).toEqual(expected);
    expect(document.getElementById(`tab-${to}`)!.getAttribute('aria-selected')).toBe('true');
    expect(document.getElementById(`tab-${to}`)!.tabIndex).toBe(0);
    expect([...document.querySelectorAll('.side .panel')].filter((p) => !(p as HTMLElement).hidden).map((p) => p.id)).toEqual([`${to}-panel`]);
  });

  it('no check on entering Code while a run is in flight', () => {
    const { side, calls, unsettle } = panel('explain');
    unsettle();
    side.selectTab('code');
    expect(calls).toEqual(['code.render', 'save']);
  });

  it('a click on a tab of the folded panel unfolds it; Ctrl+\\ folds, Ctrl+Shift+\\ does nothing', () => {
    const { side, store } = panel('explain');
    side.setSidePanel(false);
    expect(document.querySelector('.workspace')!.classList.contains('side-hidden')).toBe(true);
    document.getElementById('tab-tests')!.click();
    expect(store.state).toEqual({ tab: 'tests', side: true });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: '\\', ctrlKey: true, shiftKey: true }));
    expect(store.state.side).toBe(true);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: '\\', ctrlKey: true }));
    expect(store.state.side).toBe(false);
    expect(document.getElementById('side-toggle')!.title).toBe('Unfold the side panel (Ctrl+\\)');
  });
});

describe('rovingTabs', () => {
  it.each([
    ['ArrowRight', 1, 3],
    ['ArrowRight', 3, 0],
    ['ArrowLeft', 0, 3],
    ['ArrowLeft', 3, 1],
    ['Home', 3, 0],
    ['End', 0, 3],
  ])('%s from %i goes to %i, past the hidden one', (key, from, to) => {
    document.body.innerHTML = '<button>a</button><button>b</button><button hidden>c</button><button>d</button>';
    const buttons = [...document.querySelectorAll('button')];
    const chosen: number[] = [];
    rovingTabs(buttons, (i) => chosen.push(i));
    const event = new KeyboardEvent('keydown', { key, cancelable: true });
    buttons[from].dispatchEvent(event);
    expect(chosen).toEqual([to]);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(buttons[to]);
  });

  it('other keys pass', () => {
    document.body.innerHTML = '<button>a</button><button>b</button>';
    const chosen: number[] = [];
    rovingTabs([...document.querySelectorAll('button')], (i) => chosen.push(i));
    const event = new KeyboardEvent('keydown', { key: 'ArrowDown', cancelable: true });
    document.querySelector('button')!.dispatchEvent(event);
    expect(chosen).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('the notice help buttons', () => {
  it('open Help at their topics, and stay hidden while there is no Help', () => {
    wireNoticeHelp(undefined);
    expect(document.getElementById('engine-warning-help')!.hidden).toBe(true);
    const open = vi.fn();
    wireNoticeHelp({ open });
    document.getElementById('engine-warning-help')!.click();
    document.getElementById('emacs-notice-help')!.click();
    expect(open.mock.calls).toEqual([['javascript-engine'], ['emacs-star']]);
  });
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
