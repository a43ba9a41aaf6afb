import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import {
  createBrowserLibraryStore, createFileLibraryStore, createLibraryCore, formatLibraryExport, keptChangingMessage, LibraryJsonError, libraryMovedKey,
  libraryStorageKey, parseLibraryExport, readLibraryEntry, storageFullMessage, type KeyValueStorage, type LibraryEntry,
  type LibraryStore,
} from './library';

const entry = (id: string, extra: Partial<LibraryEntry> = {}): LibraryEntry => ({ id, name: id, pattern: 'a', flags: 'g', ...extra });

function memoryStorage(initial: Record<string, string> = {}, setItem?: (key: string, value: string) => void): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: setItem ?? ((key, value) => void data.set(key, value)),
  };
}

describe('readLibraryEntry', () => {
  it.each([
    ['a string for replacementEscapes', { replacementEscapes: 'yes' }],
    ['a null description', { description: null }],
    ['a name over 500', { name: 'n'.repeat(501) }],
    ['an unknown flavor', { flavor: 'perl6' }],
    ['a sample over 5,000,000', { sample: 's'.repeat(5_000_001) }],
    ['savedAt Infinity', { savedAt: Infinity }],
  ])('rejects %s', (_name, extra) => {
    expect(readLibraryEntry({ ...entry('user:1'), ...extra })).toBeNull();
  });

  it('drops keys outside the known fields and keeps the entry', () => {
    expect(readLibraryEntry({ ...entry('user:1', { flavor: 'go' }), colour: 'red' })).toEqual(entry('user:1', { flavor: 'go' }));
  });
});

describe('parseLibraryExport', () => {
  it('reads patterns whatever format and version say, and names the first bad entry', () => {
    expect(parseLibraryExport(JSON.stringify({ format: 'x', version: 'y', patterns: [entry('a')] }))).toEqual([entry('a')]);
    expect(() => parseLibraryExport(JSON.stringify({ patterns: [entry('a'), { ...entry('b'), replacementEscapes: 'no' }] })))
      .toThrow('Entry 2 in this file isn’t a valid Glimmet pattern.');
    expect(() => parseLibraryExport('{"patterns": {}}')).toThrow('This is not a Glimmet library export.');
    expect(() => parseLibraryExport('{"patterns":')).toThrow(LibraryJsonError);
  });

  it('round-trips its own format: two-space indentation and no final line break', () => {
    const text = formatLibraryExport([entry('a', { sample: 'x' })]);
    expect(text.startsWith('{\n  "format": "glimmet-library",\n  "version": 1,')).toBe(true);
    expect(text.endsWith('}')).toBe(true);
    expect(parseLibraryExport(text)).toEqual([entry('a', { sample: 'x' })]);
  });
});

describe('the chain of changes', () => {
  it('applies quick changes one after another, so none is lost', async () => {
    const written: string[][] = [];
    const core = createLibraryCore([entry('a'), entry('b'), entry('c')], async (list) => {
      await new Promise((r) => setTimeout(r, 5));
      written.push(list.map((e) => e.id));
    }, undefined);
    await Promise.all([core.remove('a'), core.remove('b'), core.add(entry('d'))]);
    expect(core.list().map((e) => e.id)).toEqual(['d', 'c']);
    expect(written).toEqual([['b', 'c'], ['c'], ['d', 'c']]);
  });

  it('keeps the list when a write fails, and goes on with the next change', async () => {
    let fail = true;
    const core = createLibraryCore([entry('a')], async () => {
      if (fail) throw new Error('disk full');
    }, undefined);
    let heard = 0;
    core.onChange(() => heard++);
    await expect(core.add(entry('b'))).rejects.toThrow('disk full');
    expect(core.list()).toEqual([entry('a')]);
    fail = false;
    expect(await core.merge([entry('a'), entry('c'), entry('c')])).toBe(2);
    expect(core.list().map((e) => e.id)).toEqual(['c', 'c', 'a']);
    expect(heard).toBe(1);
  });

  it('refuses, with a sentence, an entry the reader would reject, before anything is written', async () => {
    let writes = 0;
    const core = createLibraryCore([], async () => void writes++, undefined);
    await expect(core.add(entry('x', { description: 'd'.repeat(2_001) })))
      .rejects.toThrow('This pattern can’t be saved: its description is longer than 2,000 characters.');
    await expect(core.merge([entry('ok'), entry('y', { name: 'n'.repeat(501) })])).rejects.toThrow('its name is longer than 500');
    expect(writes).toBe(0);
  });
});

describe('the browser store', () => {
  it('reads leniently and says when storage is full', async () => {
    const storage = memoryStorage({ [libraryStorageKey]: JSON.stringify([entry('a'), { id: 1 }, entry('b')]) }, () => {
      throw Object.assign(new Error('quota'), { name: 'QuotaExceededError' });
    });
    const store = createBrowserLibraryStore(storage);
    expect(store.list().map((e) => e.id)).toEqual(['a', 'b']);
    await expect(store.add(entry('c'))).rejects.toThrow(storageFullMessage);
    expect(createBrowserLibraryStore(memoryStorage({ [libraryStorageKey]: '{oops' })).list()).toEqual([]);
  });
});

describe('the file store', () => {
  // Once each store given has read its file.
  const settle = async (...stores: LibraryStore[]) => {
    await Promise.all(stores.map((store) => store.ready));
  };

  it('is blocked by a file it can’t read: it shows nothing, names the place and never writes', async () => {
    for (const read of [async () => '{not json', async () => { throw new Error('it isn’t UTF-8 text'); }]) {
      let writes = 0;
      const store = createFileLibraryStore({ read, write: async () => (writes++, true), where: 'the place › library.json', storage: memoryStorage() });
      await settle(store);
      expect(store.list()).toEqual([]);
      await expect(store.add(entry('a'))).rejects.toThrow(/^The library file couldn’t be read \(.+\), so nothing is saved to it, to keep what’s in it\. It’s at the place › library\.json\.$/);
      expect(writes).toBe(0);
    }
  });

  it('says why a file over the limits can’t be read, at once and when saving, and never writes over it', async () => {
    const many = formatLibraryExport(Array.from({ length: 10_001 }, (_, i) => entry(`e${i}`)));
    const huge = formatLibraryExport([entry('big', { sample: 's'.repeat(4_000_000) })]).padEnd(50_000_001, ' ');
    for (const [file, reason] of [
      [many, 'This file holds 10,001 patterns, more than the 10,000 a Glimmet library holds.'],
      [huge, 'This file holds more than 50,000,000 characters, more than a Glimmet library is read from.'],
    ]) {
      let writes = 0;
      let changes = 0;
      const store = createFileLibraryStore({ read: async () => file, write: async () => (writes++, true), where: 'the place', storage: memoryStorage() });
      store.onChange(() => changes++);
      await settle(store);
      const sentence = `The library file couldn’t be read (${reason}), so nothing is saved to it, to keep what’s in it. It’s at the place.`;
      expect(store.list()).toEqual([]);
      expect(store.problem?.()).toBe(sentence);
      expect(changes).toBe(1);
      await expect(store.add(entry('a'))).rejects.toThrow(sentence);
      expect(writes).toBe(0);
    }
  });

  it('adds its change to what another session saved meanwhile, never dropping that session’s entries', async () => {
    let file: string | null = null;
    const files = { read: async () => file, write: async (text: string) => ((file = text), true), where: 'w' };
    const a = createFileLibraryStore({ ...files, storage: memoryStorage({ [libraryMovedKey]: '1' }) });
    const b = createFileLibraryStore({ ...files, storage: memoryStorage({ [libraryMovedKey]: '1' }) });
    await settle(a, b);
    await a.add(entry('from A (1)'));
    await b.add(entry('from B (1)'));
    await a.add(entry('from A (2)'));
    expect(JSON.parse(file!).patterns.map((e: LibraryEntry) => e.id)).toEqual(['from A (2)', 'from B (1)', 'from A (1)']);
    expect(a.list().map((e) => e.id)).toEqual(['from A (2)', 'from B (1)', 'from A (1)']);
    await b.remove('from A (1)');
    expect(JSON.parse(file!).patterns.map((e: LibraryEntry) => e.id)).toEqual(['from A (2)', 'from B (1)']);

    // A file the other session left unreadable blocks the save, with its reason.
    file = '{"patterns": [';
    await expect(a.add(entry('x'))).rejects.toThrow(/^The library file couldn’t be read \(.+\), so nothing is saved to it/);
    expect(file).toBe('{"patterns": [');
  });

  it('loses no entry when two sessions save at one instant, making its change again over what the other saved', async () => {
    // One file on disk, each step of it a task of its own so that the two sessions interleave; a
    // write made from a file that has changed since is refused whole, as the host refuses it.
    let file: string | null = null;
    const digest = (text: string) => createHash('sha256').update(text).digest('hex');
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    let refused = 0;
    const files = {
      read: async () => (await tick(), file),
      write: async (text: string, was?: string | null) => {
        await tick();
        if (was !== undefined && was !== (file === null ? null : digest(file))) return (refused++, false);
        file = text;
        return true;
      },
      where: 'w',
    };
    const a = createFileLibraryStore({ ...files, storage: memoryStorage({ [libraryMovedKey]: '1' }) });
    const b = createFileLibraryStore({ ...files, storage: memoryStorage({ [libraryMovedKey]: '1' }) });
    await settle(a, b);
    const saved: string[] = [];
    for (let round = 0; round < 12; round++) {
      saved.push(`A${round}`, `B${round}`);
      await Promise.all([a.add(entry(`A${round}`)), b.add(entry(`B${round}`))]);
    }
    expect(parseLibraryExport(file!).map((e) => e.id).sort()).toEqual(saved.sort());
    expect(refused).toBeGreaterThan(0);

    // A file that changes under every attempt ends the change with a sentence, the list as it was.
    const restless = createFileLibraryStore({ ...files, write: async () => false, storage: memoryStorage({ [libraryMovedKey]: '1' }) });
    await settle(restless);
    const before = restless.list().length;
    await expect(restless.add(entry('never'))).rejects.toThrow(keptChangingMessage);
    expect(restless.list().length).toBe(before);
  });

  it('writes back what it doesn’t read: unknown keys and fields, tests over the caps, steps of unknown kinds', async () => {
    const step = (kind: string, i: number) => ({ kind, pattern: `p${i}`, flags: 'g', replacement: '' });
    const stored = {
      format: 'glimmet-library',
      version: 1,
      patterns: [
        { ...entry('extra'), colour: 'red', pipeline: [step('replace', 0), { ...step('extract', 1), speed: 3 }] },
        { ...entry('over-cap'), tests: { match: Array.from({ length: 1_005 }, (_, i) => `m${i}`), noMatch: ['n', 'x'.repeat(10_001)] } },
        { ...entry('noted'), tests: { match: ['a'], noMatch: [], note: 'from a hand edit', details: [{ whole: true, why: 'x' }] } },
        { ...entry('steps'), pipeline: Array.from({ length: 22 }, (_, i) => step(i % 7 === 3 ? 'split' : 'replace', i)) },
      ],
      settings: { sort: 'name' },
    };
    let file: string = JSON.stringify(stored, null, 2);
    const store = createFileLibraryStore({ read: async () => file, write: async (text) => ((file = text), true), where: 'w', storage: memoryStorage() });
    await settle(store);
    expect(store.list()[1].tests?.match).toHaveLength(1_000);
    await store.add(entry('new'));
    expect(JSON.parse(file)).toEqual({ ...stored, patterns: [entry('new'), ...stored.patterns] });
    expect(Object.keys(JSON.parse(file))).toEqual(['format', 'version', 'patterns', 'settings']);
    await store.remove('noted');
    expect(JSON.parse(file).patterns).toEqual([entry('new'), ...stored.patterns.filter((e) => e.id !== 'noted')]);
  });

  it('refuses, with a sentence, to write back a value nested deeper than it can write', async () => {
    let writes = 0;
    const file = `{"format":"glimmet-library","version":1,"patterns":[{"id":"a","name":"a","pattern":"a","flags":"","deep":${'['.repeat(100_000)}${']'.repeat(100_000)}}]}`;
    const store = createFileLibraryStore({ read: async () => file, write: async () => (writes++, true), where: 'the place', storage: memoryStorage() });
    await settle(store);
    expect(store.list().map((e) => e.id)).toEqual(['a']);
    await expect(store.add(entry('b'))).rejects.toThrow(
      'The library file holds something nested too deeply to write back, so nothing is saved to it, to keep what’s in it. It’s at the place.',
    );
    expect(writes).toBe(0);
  });

  it('keeps entries read from the browser store as they were stored', async () => {
    const stored = [{ ...entry('a'), colour: 'red' }];
    const storage = memoryStorage({ [libraryStorageKey]: JSON.stringify(stored) });
    const store = createBrowserLibraryStore(storage);
    await store.add(entry('b'));
    expect(JSON.parse(storage.data.get(libraryStorageKey)!)).toEqual([entry('b'), ...stored]);
  });

  it('reads a file of a newer version but refuses to write it, with a sentence', async () => {
    let writes = 0;
    const file = JSON.stringify({ format: 'glimmet-library', version: 2, patterns: [entry('a')] });
    const store = createFileLibraryStore({ read: async () => file, write: async () => (writes++, true), where: 'the place', storage: memoryStorage() });
    await settle(store);
    expect(store.list()).toEqual([entry('a')]);
    await expect(store.add(entry('b'))).rejects.toThrow(
      'The library file was saved by a newer Glimmet, so nothing is saved to it, to keep what’s in it. It’s at the place.',
    );
    expect(writes).toBe(0);
  });

  it('quotes only the start of a long reason the file couldn’t be read', async () => {
    const store = createFileLibraryStore({
      read: async () => { throw new Error(`bad ${'x'.repeat(1_000_000)}`); }, write: async () => true, where: 'w', storage: memoryStorage(),
    });
    await settle(store);
    const failure = await store.add(entry('a')).catch((error: Error) => error.message);
    expect(failure).toMatch(/^The library file couldn’t be read \(bad x+…\), so nothing is saved/);
    expect(failure!.length).toBeLessThan(400);
  });

  it('moves a browser library into a missing file once, then reads the file only', async () => {
    const storage = memoryStorage({ [libraryStorageKey]: JSON.stringify([entry('a'), entry('b'), entry('c')]) });
    let file: string | null = null;
    const files = { read: async () => file, write: async (text: string) => ((file = text), true), where: 'w', storage };
    const first = createFileLibraryStore(files);
    await settle(first);
    expect(first.list().map((e) => e.id)).toEqual(['a', 'b', 'c']);
    expect(parseLibraryExport(file!).length).toBe(3);
    expect(storage.data.get(libraryMovedKey)).toBe('1');
    file = formatLibraryExport([entry('z')]);
    const second = createFileLibraryStore(files);
    await settle(second);
    expect(second.list().map((e) => e.id)).toEqual(['z']);
  });

  it('tries the move again at the next start when writing the file failed', async () => {
    const storage = memoryStorage({ [libraryStorageKey]: JSON.stringify([entry('a')]) });
    const store = createFileLibraryStore({ read: async () => null, write: async () => { throw new Error('no'); }, where: 'w', storage });
    await settle(store);
    expect(store.list().map((e) => e.id)).toEqual(['a']);
    expect(storage.data.has(libraryMovedKey)).toBe(false);
  });

  it('makes changes wait for the load', async () => {
    // The first read waits for the file; later ones read it as it is.
    let release: () => void = () => {};
    let file = formatLibraryExport([entry('old')]);
    let first = true;
    const read = () => {
      if (!first) return Promise.resolve(file);
      first = false;
      return new Promise<string>((resolve) => (release = () => resolve(file)));
    };
    const store = createFileLibraryStore({ read, write: async (text) => ((file = text), true), where: 'w', storage: memoryStorage() });
    const adding = store.add(entry('new'));
    release();
    await adding;
    expect(store.list().map((e) => e.id)).toEqual(['new', 'old']);
    expect(parseLibraryExport(file).map((e) => e.id)).toEqual(['new', 'old']);
  });
});
