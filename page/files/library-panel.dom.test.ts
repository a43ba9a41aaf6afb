// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileBridge, FileRecord } from '../../files/file-bridge';
import { createLibraryCore, formatLibraryExport, type LibraryEntry } from '../../files/library';
import { createLibraryPanel, deleteConfirmTime, entryMatches } from './library-panel';

const entry = (id: string, extra: Partial<LibraryEntry> = {}): LibraryEntry => ({ id, name: id, pattern: 'a', flags: 'g', ...extra });

function fileOf(text: string, size = text.length): FileRecord {
  return { name: 'export.json', size, read: async () => new TextEncoder().encode(text) };
}

function setup(entries: LibraryEntry[], picked: FileRecord | null = null, where?: string) {
  document.body.innerHTML = '<div id="library-panel"></div>';
  const store = createLibraryCore(entries, async () => {}, where);
  const loads: [string, boolean][] = [];
  const files = { openFile: async () => picked, saveTextFile: vi.fn(async () => 'x') } as unknown as FileBridge;
  const timers: (() => void)[] = [];
  const panel = createLibraryPanel(document.getElementById('library-panel')!, {
    store,
    load: (e, withSample) => loads.push([e.id, withSample]),
    save: () => {},
    files,
    setTimer: (run) => timers.push(run),
  });
  const root = document.getElementById('library-panel')!;
  const texts = (selector: string) => [...root.querySelectorAll(selector)].map((node) => node.textContent);
  const button = (label: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === label)!;
  const search = (query: string) => {
    const input = root.querySelector<HTMLInputElement>('input')!;
    input.value = query;
    input.dispatchEvent(new Event('input'));
  };
  return { store, panel, root, loads, files, timers, texts, button, search };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('search', () => {
  it.each([
    ['foo bar', true],
    ['BAR   foo', true],
    ['foo baz', false],
    ['  ', true],
  ])('two-word entry, query %j → %s', (query, matches) => {
    expect(entryMatches(entry('x', { name: 'Foo thing', description: 'about bar' }), query)).toBe(matches);
  });

  it('says when none of the own patterns match, and when nothing matches at all', () => {
    const { search, texts } = setup([entry('alpha')]);
    search('zzz');
    expect(texts('.lib-note')).toContain('Nothing matches “zzz”.');
    expect(texts('.lib-note')).not.toContain('None of your patterns match.');
  });
});

describe('the list', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });
  it('says why the library file can’t be used instead of offering to save into it', () => {
    const { store, panel, texts } = setup([], null, 'the place');
    const why = 'The library file couldn’t be read (This file holds 10,001 patterns, more than the 10,000 a Glimmet library holds.), so nothing is saved to it, to keep what’s in it. It’s at the place.';
    store.problem = () => why;
    panel.refresh();
    expect(texts('.lib-note')).toEqual([why, 'Kept in the place.']);
    // A refused save says the same once.
    panel.showStatus(why);
    expect(texts('.lib-note')).toEqual([why, 'Kept in the place.']);
  });


  it('shows markup in names and patterns as written', () => {
    const { root } = setup([entry('x', { name: '<img src=x onerror=alert(1)>', pattern: '<b>' })]);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('.lib-name')!.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(root.querySelector('.lib-pattern')!.textContent).toBe('/<b>/g');
  });

  it('shows a long pattern by its start and its length, never half a character', () => {
    const long = `${'a'.repeat(119)}😀${'b'.repeat(25_000)}`;
    const { root } = setup([entry('x', { pattern: long })]);
    expect(root.querySelector('.lib-pattern')!.textContent).toBe(`/${'a'.repeat(119)}…/g (25,121 characters in all)`);
  });

  it('shows the replacement, "(delete)" for an empty one, and "+ text" only with a sample', () => {
    const { texts, button, loads } = setup([entry('a', { replacement: '' }), entry('b', { replacement: '$1', sample: 's' })]);
    expect(texts('.lib-replacement')).toEqual(['→ (delete)', '→ $1']);
    button('+ text').click();
    expect(loads).toEqual([['b', true]]);
  });

  it('names the place, or asks for backups in a browser, when empty', () => {
    expect(setup([], null, 'Application Support › library.json').texts('.lib-note')).toEqual([
      'Save the current pattern to reuse it later.', 'Kept in Application Support › library.json.',
    ]);
    expect(setup([]).texts('.lib-note')).toEqual([
      'Save the current pattern to reuse it later. It stays in this browser, so export now and then for a backup.',
    ]);
  });
});

describe('Delete', () => {
  it('arms on the first click, disarms after 3 s, and deletes on a click while armed', async () => {
    const { button, timers, store, texts } = setup([entry('a'), entry('b')]);
    button('Delete').click();
    expect(texts('.lib-delete')).toEqual(['Confirm', 'Delete']);
    expect(deleteConfirmTime).toBe(3_000);
    timers.shift()!();
    expect(texts('.lib-delete')).toEqual(['Delete', 'Delete']);
    button('Delete').click();
    button('Confirm').click();
    await flush();
    expect(store.list().map((e) => e.id)).toEqual(['b']);
  });
});

describe('Import', () => {
  const exportText = formatLibraryExport([entry('x'), entry('y')]);

  it.each([
    ['an export twice', fileOf(exportText), ['Imported 2 patterns.', 'Nothing new to import.']],
    ['bad JSON', fileOf('{"patterns":['), ['That file is not valid JSON.']],
    ['a bad entry', fileOf(JSON.stringify({ patterns: [{ id: 'q' }] })), ['Entry 1 in this file isn’t a valid Glimmet pattern.']],
    ['a file over 50,000,000 bytes', fileOf('{}', 50_000_001), ['This file is too large to be a Glimmet library export.']],
  ])('%s', async (_name, file, statuses) => {
    const { button, root } = setup([], file);
    for (const expected of statuses) {
      button('Import').click();
      // The file is read as it would be in the reading worker: its answer comes in a later task.
      await vi.waitFor(() => expect(root.querySelector('.lib-note')!.textContent).toBe(expected), { timeout: 10_000 });
    }
  });
});
