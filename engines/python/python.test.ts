import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { maxLength, replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { damagedModuleMessage } from '../hosted/packed-module';
import { PythonRe, snapshotVersion, startPyodide, type PyodidePack, type PyodideRuntime } from './python';
import { pythonHelper } from './python-helper';
import type { SnapshotStore } from '../hosted/snapshot-store';

// The npm pack, as the build copies it next to the program.
const pack = fileURLToPath(new URL('../../node_modules/pyodide/', import.meta.url));


/** Runs whose texts are 64 Mi units long cross the boundary slowly on a busy machine. */
const bigTextTimeout = 180_000;
let engine: PythonRe;
beforeAll(async () => {
  engine = await PythonRe.load(pack);
}, 120_000);

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'python', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);

describe('matching on CPython', () => {
  it.each([
    ['an astral character before the match counts two units', 'x', 'g', '😀x😀x', [[2, 3], [5, 6]]],
    ['a lone surrogate matches as U+FFFD at the same offset', '\ufffd', 'g', 'a\ud800b\udc00', [[1, 2], [3, 4]]],
    ['a reversed pair is two lone halves', '\ufffd', 'g', '\ude00\ud83d', [[0, 1], [1, 2]]],
    ['a pair is one character', '.', 'g', '😀', [[0, 2]]],
    ['a lone high surrogate before a pair is a character of its own', 'x', 'g', '\ud800😀x\ud83d\ud83d\ude00x', [[3, 4], [7, 8]]],
    ['empty matches, as 3.7 and later find them', 'a*', 'g', 'baaac', [[0, 0], [1, 4], [4, 4], [5, 5]]],
    ['flags i, m, s, x, a', '^ b . c $', 'imsx', 'x\nB\nC', [[2, 5]]],
    ['a (ASCII) keeps \\w to ASCII', '\\w+', 'ga', 'héllo', [[0, 1], [2, 5]]],
    ['g adds nothing to Python’s flags', 'a', 'g', 'aa', [[0, 1], [1, 2]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });

  it('maps a group that lies before its match, past astral characters', () => {
    expect(ok(run('(?<=(😀.))x', 'g', 'a😀bx😀cx')).matches).toEqual([
      { start: 4, end: 5, groups: [{ index: 1, start: 1, end: 4 }] },
      { start: 8, end: 9, groups: [{ index: 1, start: 5, end: 8 }] },
    ]);
  });

  it('searches each subject it is given, and test strings leave the subject as it was', () => {
    const [first, second] = ['a😀a', 'bab'];
    expect(spans(run('a', 'g', first))).toEqual([[0, 1], [3, 4]]);
    expect(spans(run('a', 'g', second))).toEqual([[1, 2]]);
    expect(ok(run('a', 'g', first, { tests: ['😀xa', 'b'] })).tests).toEqual([{ start: 3, end: 4 }, null]);
    expect(spans(run('a', 'g', first))).toEqual([[0, 1], [3, 4]]);
  });

  it('names groups and leaves out those that took no part', () => {
    expect(ok(run('(?P<y>\\d+)-(\\d+)(x)?', '', 'on 2024-05')).matches).toEqual([
      { start: 3, end: 10, groups: [{ index: 1, name: 'y', start: 3, end: 7 }, { index: 2, start: 8, end: 10 }] },
    ]);
  });

  it.each([
    ['the pattern "(" in Python’s words, first letter upper-cased', '(', 'a', '', /^Missing \), unterminated subpattern at position 0$/],
    ['a template naming a group that does not exist', '(a)', 'a', '\\2', /^Replacement: Invalid group reference 2 at position 1$/],
    ['a bad template where nothing matches, as re.sub refuses it before it searches', '(a)', 'b', '\\2', /^Replacement: Invalid group reference 2 at position 1$/],
  ])('%s', (_name, source, text, replacement, error) => {
    const result = run(source, '', text, replacement ? { replacement } : {});
    expect(result.ok).toBe(false);
    expect(result.ok ? '' : result.error).toMatch(error);
  });
});

describe('replacement', () => {
  it('reads its own escapes: "\\t" with the switch on reaches Python unchanged', () => {
    expect(ok(run('(a)', 'g', 'aa', { replacement: '\\t\\1', replacementEscapes: true })).replaced?.text).toBe('\ta\ta');
    expect(ok(run('(a)', 'g', 'aa', { replacement: '\\\\t', replacementEscapes: true })).replaced?.text).toBe('\\t\\t');
  });

  it('counts code points against the cap: maxLength passes, one more fails', () => {
    const text = 'a'.repeat(1024);
    expect(ok(run('a', 'g', text, { replacement: 'b'.repeat(maxLength / 1024) })).replaced?.count).toBe(1024);
    expect(run('a', 'g', text + 'a', { replacement: 'b'.repeat(maxLength / 1024) })).toEqual({ ok: false, error: replacedTooLongMessage });
  }, bigTextTimeout);

  it('counts UTF-16 units against the cap too: astral pieces of maxLength units pass, one more unit fails', () => {
    const text = 'a'.repeat(1024);
    expect(ok(run('a', 'g', text, { replacement: '😀'.repeat(maxLength / 2048) })).replaced?.count).toBe(1024);
    expect(run('a', 'g', text + 'c', { replacement: '😀'.repeat(maxLength / 2048) })).toEqual({ ok: false, error: replacedTooLongMessage });
  }, bigTextTimeout);

  it.each([
    ['astral characters before, inside and between matches', '(.)x', '😀x😀a😀x', '[\\1]', '[😀]😀a[😀]', [[0, 4], [7, 11]]],
    ['an astral character in the template', 'a', 'aba', '😀', '😀b😀', [[0, 2], [3, 5]]],
    ['a lone surrogate between matches stays itself', 'a', 'a\ud800a', 'bb', 'bb\ud800bb', [[0, 2], [3, 5]]],
    ['a lone surrogate inside a group is U+FFFD, as it was searched', '(.)x', '\ud800x', '<\\1>', '<\ufffd>', [[0, 3]]],
    ['a lone high surrogate in the template before a lone low one of the subject', 'a', 'a\udc00', '\ud800', '\ud800\udc00', [[0, 1]]],
    ['empty matches', 'x*', 'a😀', '-', '-a-😀-', [[0, 1], [2, 3], [5, 6]]],
  ])('the replaced text and its spans: %s', (_name, source, text, replacement, expected, expectedSpans) => {
    const replaced = ok(run(source, 'g', text, { replacement })).replaced!;
    expect(replaced.text).toBe(expected);
    expect(replaced.spans.map((span) => [span.start, span.end])).toEqual(expectedSpans);
  });

  it('gives the spans of the first matches only, and counts them all', () => {
    const result = ok(engine.run({ flavor: 'python', source: 'a', flags: 'g', text: '😀a😀a😀a', replacement: 'bc' }, 2));
    expect(result.matches.map((m) => [m.start, m.end])).toEqual([[2, 3], [5, 6]]);
    expect(result.truncated).toBe(true);
    expect(result.replaced).toEqual({ text: '😀bc😀bc😀bc', spans: [{ start: 2, end: 4 }, { start: 6, end: 8 }], count: 3 });
  });

  it('takes texts as values, never as source', () => {
    const hostile = "'); import os; os._exit(1); ('";
    expect(spans(run(hostile.replace(/[()]/g, '\\$&'), '', hostile))).toEqual([[0, hostile.length]]);
    expect(ok(run('x', '', 'x', { replacement: hostile })).replaced?.text).toBe(hostile);
  });
});

/** A store in memory that records what was asked of it; a kept snapshot arrives whole when `arrival` says. */
function memoryStore(kept: Map<string, Uint8Array> = new Map(), arrival: () => Promise<void> = () => Promise.resolve()) {
  const reads: string[] = [];
  const writes: [string, string, Uint8Array][] = [];
  const store: SnapshotStore = {
    read: async (pack, version) => {
      reads.push(`${pack} ${version}`);
      const bytes = kept.get(`${pack} ${version}`);
      return bytes ? { bytes, whole: arrival() } : null;
    },
    write: async (pack, version, bytes) => {
      writes.push([pack, version, bytes]);
      kept.set(`${pack} ${version}`, bytes);
    },
  };
  return { store, reads, writes, kept };
}

describe('starting from a snapshot', () => {
  /**
   * A pack whose runtime records how it was started and what happened on the way, as Pyodide
   * orders it: the snapshot's bytes awaited, the runtime made, then the snapshot restored (a
   * restore of `refused` bytes fails).
   */
  function fakePack(refused?: Uint8Array) {
    const starts: object[] = [];
    const ran: string[] = [];
    const events: string[] = [];
    const pack: PyodidePack = {
      version: '314.0.7',
      loadPyodide: async ({ createPyodideModule, ...options }) => {
        const snapshot = await options._loadSnapshot;
        starts.push(snapshot ? { ...options, _loadSnapshot: snapshot } : options);
        if (snapshot) {
          await createPyodideModule!({});
          events.push('runtime handed back');
          if (snapshot === refused) throw new Error('Snapshot has invalid magic number');
        }
        const runtime: PyodideRuntime = { runPython: (source) => void ran.push(source), globals: { get: () => undefined } };
        if (options._makeSnapshot) runtime.makeMemorySnapshot = () => new Uint8Array([7, 7]);
        return runtime;
      },
    };
    const script = async (url: string) => {
      events.push(`imported ${url}`);
      return {
        default: async () => {
          events.push('runtime made');
          return {};
        },
      };
    };
    return { pack, starts, ran, events, script };
  }
  const version = snapshotVersion('314.0.7');

  it('names the pack’s version and the helper the snapshot holds', () => {
    expect(version).toMatch(/^314\.0\.7; helper [0-9a-f]{8}$/);
  });

  it('starts afresh without a store, defines the helper and takes no snapshot', async () => {
    const { pack, starts, ran } = fakePack();
    await startPyodide(pack, '/pack/');
    expect(starts).toEqual([{ indexURL: '/pack/' }]);
    expect(ran).toEqual([pythonHelper]);
  });

  it('makes the snapshot on the first start, with the helper defined, and restores it on the next', async () => {
    const { store, reads, writes } = memoryStore();
    const first = fakePack();
    await startPyodide(first.pack, '/pack/', store, first.script);
    expect(first.starts).toEqual([{ indexURL: '/pack/', _makeSnapshot: true }]);
    expect(first.ran).toEqual([pythonHelper]);
    expect(writes).toEqual([['pyodide', version, new Uint8Array([7, 7])]]);

    const next = fakePack();
    await startPyodide(next.pack, '/pack/', store, next.script);
    expect(next.starts).toEqual([{ indexURL: '/pack/', _loadSnapshot: new Uint8Array([7, 7]) }]);
    expect(next.ran).toEqual([]);
    expect(next.events).toEqual(['imported /pack/pyodide.asm.mjs', 'runtime made', 'runtime handed back']);
    expect(writes).toHaveLength(1);
    expect(reads).toEqual([`pyodide ${version}`, `pyodide ${version}`]);
  });

  it('makes the runtime while the snapshot arrives, and hands it back only once the snapshot is whole', async () => {
    let arrive!: () => void;
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    const { store } = memoryStore(new Map([[`pyodide ${version}`, new Uint8Array([7, 7])]]), () => arrived);
    const { pack, events, script } = fakePack();
    const started = startPyodide(pack, '/pack/', store, script);
    await vi.waitFor(() => expect(events).toContain('runtime made'));
    expect(events).not.toContain('runtime handed back');
    arrive();
    await started;
    expect(events).toEqual(['imported /pack/pyodide.asm.mjs', 'runtime made', 'runtime handed back']);
  });

  it.each([
    ['does not restore', (bad: Uint8Array) => memoryStore(new Map([[`pyodide ${version}`, bad]])), true],
    ['does not arrive whole', (bad: Uint8Array) => memoryStore(new Map([[`pyodide ${version}`, bad]]), () => Promise.reject(new Error('cut short'))), false],
  ])('starts afresh and keeps a new snapshot when the kept one %s', async (_name, makeStore, handedBack) => {
    const bad = new Uint8Array([1]);
    const { store, writes } = makeStore(bad);
    const { pack, starts, ran, events, script } = fakePack(bad);
    await startPyodide(pack, '/pack/', store, script);
    expect(starts).toEqual([{ indexURL: '/pack/', _loadSnapshot: bad }, { indexURL: '/pack/', _makeSnapshot: true }]);
    expect(events.includes('runtime handed back')).toBe(handedBack);
    expect(ran).toEqual([pythonHelper]);
    expect(writes).toEqual([['pyodide', version, new Uint8Array([7, 7])]]);
  });

  it.each([
    ['afresh', undefined],
    ['from a snapshot', memoryStore(new Map([[`pyodide ${version}`, new Uint8Array([7, 7])]])).store],
  ])('fails %s with its message, rather than waiting for ever, when the pack’s packed module arrives damaged', async (_name, store) => {
    const cutShort = new Uint8Array(gzipSync(new Uint8Array(1000).fill(3))).subarray(0, 12);
    const pageFetch = globalThis.fetch;
    const hostFetch = (async (input: RequestInfo | URL) =>
      String(input) === '/pack/pyodide.asm.wasm.gz' ? new Response(cutShort) : new Response(null, { status: 404 })) as typeof fetch;
    globalThis.fetch = hostFetch;
    try {
      // As Pyodide does: the module is fetched as the start begins and instantiated from that
      // answer, and a failure to instantiate it leaves the making waiting.
      let module: Promise<Response> | undefined;
      const pack: PyodidePack = {
        version: '314.0.7',
        loadPyodide: async ({ createPyodideModule, _loadSnapshot }) => {
          module = fetch('/pack/pyodide.asm.wasm');
          await _loadSnapshot;
          await createPyodideModule!({});
          return { runPython: () => undefined, globals: { get: () => undefined } };
        },
      };
      const script = async () => ({ default: async () => WebAssembly.instantiateStreaming(module!, {}).catch(() => new Promise<never>(() => {})) });
      await expect(startPyodide(pack, '/pack/', store, script)).rejects.toThrow(damagedModuleMessage);
      expect(globalThis.fetch).toBe(hostFetch);
    } finally {
      globalThis.fetch = pageFetch;
    }
  });

  it.each([
    ['none is kept', undefined],
    ['the kept one does not restore', new Uint8Array([1])],
  ])('fetches and compiles the module, and fetches the standard library, once when %s', async (_name, refused) => {
    const emptyModule = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
    const asked: string[] = [];
    const pageFetch = globalThis.fetch;
    globalThis.fetch = (async (input: RequestInfo | URL) => {
      asked.push(String(input));
      if (String(input) === '/pack/pyodide.asm.wasm.gz') return new Response(gzipSync(emptyModule));
      return String(input) === '/pack/python_stdlib.zip' ? new Response('zip') : new Response(null, { status: 404 });
    }) as typeof fetch;
    try {
      // As Pyodide orders a start: its files are fetched first, then the snapshot awaited, then
      // the module instantiated and the snapshot restored.
      let starts = 0;
      const pack: PyodidePack = {
        version: '314.0.7',
        loadPyodide: async ({ createPyodideModule, _loadSnapshot }) => {
          starts++;
          const module = fetch('/pack/pyodide.asm.wasm');
          const stdlib = fetch('/pack/python_stdlib.zip').then((response) => response.text());
          const snapshot = await _loadSnapshot;
          await createPyodideModule!({});
          await module;
          expect(await stdlib).toBe('zip');
          if (snapshot !== undefined && snapshot === refused) throw new Error('Snapshot has invalid magic number');
          return { runPython: () => undefined, globals: { get: () => undefined } };
        },
      };
      const script = async () => ({ default: async () => WebAssembly.instantiateStreaming(fetch('/pack/pyodide.asm.wasm'), {}) });
      const { store } = memoryStore(new Map(refused ? [[`pyodide ${version}`, refused]] : []));
      await startPyodide(pack, '/pack/', store, script);
      expect(starts).toBe(2);
      expect(asked.sort()).toEqual(['/pack/pyodide.asm.wasm.gz', '/pack/python_stdlib.zip']);
    } finally {
      globalThis.fetch = pageFetch;
    }
  });

  it('restores the real runtime from its own snapshot, with the right results', async () => {
    const { store, writes } = memoryStore();
    const fresh = await PythonRe.load(pack, store);
    expect(writes).toHaveLength(1);
    const restored = await PythonRe.load(pack, store);
    expect(writes).toHaveLength(1);
    for (const python of [fresh, restored]) {
      const result = python.run({ flavor: 'python', source: '(?P<d>\\d)(\\d)', flags: 'g', text: 'ab 12 345', replacement: '\\2\\g<d>' }, 20_000);
      expect(ok(result).replaced?.text).toBe('ab 21 435');
    }
  }, 240_000);
});
