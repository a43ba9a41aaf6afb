// The grep worker's handler, run in Node on the real PCRE2 module and on this thread's own
// engine for the flavors that load nothing.
import { describe, expect, it } from 'vitest';
import { createEngineLoading, type FetchedFile } from '../engines/engine-loading';
import { absent, engineLoaders } from '../engines/loaders';
import { missingPack } from '../engines/fake-engine';
import { builtModule } from '../engines/wasm/module-file';
import { RuntimeEnded } from '../engines/contract';
import { createGrepHandler, type FileMatches, type GrepMessage, type GrepReply } from './grep';

function rig(options: { now?: () => number; loaders?: typeof engineLoaders } = {}) {
  const asked: string[] = [];
  const fetch = async (url: string): Promise<FetchedFile> => {
    asked.push(url);
    const bytes = builtModule(url.replace(/^.*\/wasm\/(\w+)\.wasm$/, '$1'));
    return { ok: true, status: 200, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer, json: async () => null };
  };
  // A clock that stands still unless a test moves it: a busy machine never splits a slice.
  const { loaders, ...rest } = options;
  const handler = createGrepHandler({ loading: createEngineLoading({ base: 'glimmet://localhost/grep-worker.js', fetch, loaders }), now: () => 0, ...rest });
  let id = 0;
  const send = (message: Record<string, unknown>) => handler.handle({ id: ++id, ...message } as GrepMessage);
  const load = (files: Record<string, string>) => send({ kind: 'load', files: Object.entries(files).map(([path, text]) => ({ path, text })) });
  return { handler, send, load, asked };
}

type Slice = Extract<GrepReply, { files: unknown[] }>;
const search = (source: string, extra: Record<string, unknown> = {}) => ({ kind: 'search', flavor: 'pcre2', source, flags: '', from: 0, ...extra });

describe('the grep handler', () => {
  it('answers a folder without files at once, without loading an engine', async () => {
    const r = rig();
    await r.load({});
    expect(await r.send(search('a'))).toMatchObject({ ok: true, files: [], next: null });
    expect(r.asked).toEqual([]);
  });

  it('loads the engine a prepare names once, and the search after it fetches nothing more', async () => {
    const r = rig();
    expect(await r.send({ kind: 'prepare', flavor: 'pcre2' })).toMatchObject({ kind: 'prepared' });
    const fetched = r.asked.length;
    expect(fetched).toBeGreaterThan(0);
    await r.load({ 'a.txt': 'a b a' });
    expect(await r.send(search('a'))).toMatchObject({ ok: true, files: [{ path: 'a.txt' }] });
    expect(r.asked).toHaveLength(fetched);
  });

  it('practises after a warming prepare without changing what is loaded or found, in every kind of flavor', async () => {
    for (const flavor of ['pcre2', 'javascript']) {
      const plain = rig();
      await plain.load({ 'a.txt': 'one cat\nthe end', 'b.txt': 'e' });
      const warmed = rig();
      await warmed.load({ 'a.txt': 'one cat\nthe end', 'b.txt': 'e' });
      expect(await warmed.send({ kind: 'prepare', flavor, practise: true })).toMatchObject({ kind: 'prepared' });
      for (const source of ['e', 'cat']) {
        const expected = await plain.send(search(source, { flavor }));
        expect(expected).toMatchObject({ ok: true });
        expect((expected as Slice).files.length).toBeGreaterThan(0);
        expect({ ...(await warmed.send(search(source, { flavor }))), id: 0 }).toEqual({ ...expected, id: 0 });
      }
    }
  });

  it('answers a warming prepare of the Java flavor without running it', async () => {
    const ran: string[] = [];
    const engine = { compile: () => ({ groups: 0, names: [undefined] }), run: () => (ran.push('run'), { ok: true as const, matches: [], truncated: false, elapsed: 0 }) };
    const r = rig({ loaders: { ...engineLoaders, java: { ...engineLoaders.java, load: async () => engine } } });
    const reply = await r.send({ kind: 'prepare', flavor: 'java', practise: true });
    expect(reply).toMatchObject({ kind: 'prepared' });
    expect(ran).toEqual([]);
  });

  it('has an engine that prepares its runs prepare each file’s before it, waiting for it', async () => {
    const order: string[] = [];
    const engine = {
      prepare: async (request: { text: string }) => {
        await new Promise((next) => setTimeout(next, 0));
        order.push(`prepare ${request.text}`);
      },
      run: (request: { text: string }) => (order.push(`run ${request.text}`), { ok: true, matches: [], truncated: false }),
    };
    const handler = createGrepHandler({
      loading: { loadEngine: async () => engine, drop() {}, engineName: () => 'Java', stillMissing: () => undefined } as never,
      now: () => 0,
    });
    await handler.handle({ id: 1, kind: 'load', files: [{ path: 'a', text: 'x' }, { path: 'b', text: 'y' }] });
    expect(await handler.handle({ id: 2, ...search('x', { flavor: 'java' }) } as GrepMessage)).toMatchObject({ ok: true, next: null });
    expect(order).toEqual(['prepare x', 'run x', 'prepare y', 'run y']);
  });

  it('tells its owner a slice began only once its engine is loaded, and answers a runtime that ended with its sentence, asking for a new worker', async () => {
    const told: string[] = [];
    let loaded: () => void = () => {};
    const loadedNow = new Promise<void>((go) => (loaded = go));
    const dropped: string[] = [];
    const engine = {
      run: () => {
        told.push('run');
        throw new RuntimeEnded(new Error('Program terminated with exit(1)'));
      },
    };
    const handler = createGrepHandler({
      loading: { loadEngine: async () => (await loadedNow, told.push('loaded'), engine), drop: (f: string) => dropped.push(f), engineName: () => '.NET', stillMissing: () => undefined } as never,
      now: () => 0,
      tell: (message) => told.push(`${message.kind} ${message.id}`),
    });
    await handler.handle({ id: 1, kind: 'load', files: [{ path: 'a', text: 'x' }] });
    const reply = handler.handle({ id: 2, ...search('x', { flavor: 'dotnet' }) } as GrepMessage);
    await new Promise((next) => setTimeout(next, 0));
    expect(told).toEqual([]);
    loaded();
    expect(await reply).toEqual({
      id: 2, kind: 'search', ok: false, ended: true,
      error: 'The .NET engine stopped (Program terminated with exit(1)). It starts afresh on the next run.',
    });
    expect(told).toEqual(['loaded', 'began 2', 'run']);
    expect(dropped).toEqual(['dotnet']);
  });

  it('fails the whole slice with the engine’s message when the pattern does not compile', async () => {
    const r = rig();
    await r.load({ 'a.txt': 'x', 'b.txt': 'y' });
    for (const from of [0, 1]) {
      const reply = await r.send(search('(', { from }));
      expect(reply).toMatchObject({ ok: false });
      expect((reply as { error: string }).error).toMatch(/missing closing parenthesis/i);
    }
  });

  it('lists matches by line, leaving out files without one', async () => {
    const r = rig();
    await r.load({ 'a.txt': 'one cat\ntwo\ncat cat\r\n', 'b.txt': 'dog', 'c/d.txt': 'cat' });
    const reply = (await r.send(search('cat'))) as Slice;
    expect(reply.files).toEqual([
      {
        path: 'a.txt', matches: 3, atLeast: false, truncated: false,
        lines: [
          { line: 1, text: 'one cat', offset: 0, ranges: [[4, 7]] },
          { line: 3, text: 'cat cat', offset: 0, ranges: [[0, 3], [4, 7]] },
        ],
      },
      { path: 'c/d.txt', matches: 1, atLeast: false, truncated: false, lines: [{ line: 1, text: 'cat', offset: 0, ranges: [[0, 3]] }] },
    ]);
    expect(reply.next).toBeNull();
  });

  it.each([
    // [text, pattern, the first listed line as [text or its length, offset, ranges]]
    ['a\r\nb', 'a\\r', ['a', 0, [[0, 1]]]],
    [`${'x'.repeat(1_000)}MATCH${'y'.repeat(4_000)}`, 'MATCH', [320, 920, [[80, 85]]]],
    [`${'x'.repeat(50)}M${'y'.repeat(400)}`, 'M', [320, 0, [[50, 51]]]],
    ['ab\ncd', 'b\\nc', ['ab', 0, [[1, 2]]]],
  ])('shows the line of %#: the window and clipped ranges', async (text, source, [shown, offset, ranges]) => {
    const r = rig();
    await r.load({ f: text });
    const line = ((await r.send(search(source))) as Slice).files[0] as FileMatches;
    const first = line.lines[0];
    expect([typeof shown === 'number' ? first.text.length : first.text, first.offset, first.ranges]).toEqual([shown, offset, ranges]);
  });

  it('lists 200 of 250 matching lines and marks the file truncated; 20,000 matches show atLeast', async () => {
    const r = rig();
    await r.load({ lines: 'a\n'.repeat(250), many: 'a'.repeat(20_001) });
    const [lines, many] = ((await r.send(search('a'))) as Slice).files as FileMatches[];
    expect([lines.lines.length, lines.truncated, lines.atLeast, lines.matches]).toEqual([200, true, false, 250]);
    expect([many.matches, many.atLeast, many.truncated]).toEqual([20_000, true, true]);
  });

  it('lists lines up to the run’s budget; files past it answer their counts without lines', async () => {
    const r = rig();
    await r.load({ one: 'a\na\na', two: 'a\na\nb\na', three: 'a', none: 'b' });
    const files = ((await r.send(search('a', { lineBudget: 5 }))) as Slice).files as FileMatches[];
    expect(files.map((file) => [file.path, file.matches, file.lines.map((line) => line.line), file.truncated])).toEqual([
      ['one', 3, [1, 2, 3], false],
      ['two', 3, [1, 2], true],
      ['three', 1, [], true],
    ]);
  });

  it('gives each range its replacement in a search with one, and whole texts in a replace', async () => {
    const r = rig();
    await r.load({ a: 'x1 y22\nz', b: 'none' });
    const searched = ((await r.send(search('(\\d+)', { replace: { replacement: '<$1>', replacementEscapes: false } }))) as Slice).files as FileMatches[];
    expect(searched[0].lines[0]).toMatchObject({ ranges: [[1, 2], [4, 6]], with: ['<1>', '<22>'] });
    const replaced = (await r.send({ kind: 'replace', flavor: 'pcre2', source: '\\d', flags: '', replacement: '#\\t', replacementEscapes: true, from: 0 })) as Slice;
    expect(replaced.files).toEqual([{ path: 'a', text: 'x#\t y#\t#\t\nz', replacements: 3 }]);
  });

  it('leaves out of a replace the files it leaves as they were, and counts only the matches it changes', async () => {
    const r = rig();
    await r.load({ kept: '#define A\n#define B\n', mixed: '#define C\n#  define D\n', none: 'x' });
    const replaced = (await r.send({ kind: 'replace', flavor: 'pcre2', source: '#\\s*define\\s+(\\w+)', flags: '', replacement: '#define $1', replacementEscapes: false, from: 0 })) as Slice;
    expect(replaced.files).toEqual([{ path: 'mixed', text: '#define C\n#define D\n', replacements: 1 }]);
    const unchanged = (await r.send({ kind: 'replace', flavor: 'pcre2', source: '(\\w+)', flags: '', replacement: '$1', replacementEscapes: false, from: 0 })) as Slice;
    expect(unchanged.files).toEqual([]);
  });

  it.each([
    ['a real change past the engine’s 20,000 spans', 29_000, '(a)|b', '$1', 1],
    ['a real change among them', 5, '(a)|b', '$1', 1],
    ['every match changed', -1, 'a', 'x', 30_000],
  ])('counts only the matches a replace changes in a file of 30,000, past the spans the engine gives too: %s', async (_name, at, source, replacement, expected) => {
    // 30,000 words, each replaced by its own text but for one "b" that the replacement removes.
    const text = Array.from({ length: 30_000 }, (_, i) => (i === at ? 'b' : 'a')).join(' ');
    for (const flavor of ['javascript', 'pcre2']) {
      const r = rig();
      await r.load({ big: text });
      const replaced = (await r.send({ kind: 'replace', flavor, source, flags: '', replacement, replacementEscapes: false, from: 0 })) as Slice;
      expect(replaced.files, flavor).toEqual([{ path: 'big', text: expect.any(String), replacements: expected }]);
    }
  });

  it('answers a replacement the engine refuses with the engine’s words, in a replace and in a search that shows it', async () => {
    const r = rig();
    await r.load({ a: 'a b a' });
    const refused = { ok: false, error: expect.stringMatching(/^Replacement: /) };
    expect(await r.send({ kind: 'replace', flavor: 'pcre2', source: '(a)', flags: '', replacement: '${9}', replacementEscapes: false, from: 0 })).toMatchObject(refused);
    expect(await r.send(search('(a)', { replace: { replacement: '${9}', replacementEscapes: false } }))).toMatchObject(refused);
  });

  it('collects entries with the file’s path and line', async () => {
    const r = rig();
    await r.load({ 'logs/a.log': 'id=7\nid=42', 'b.log': 'nothing' });
    const reply = (await r.send({ kind: 'collect', flavor: 'pcre2', source: 'id=(\\d+)', flags: '', from: 0, spec: { template: '$1', groups: [{ number: 1 }], unique: 'off' } })) as Slice;
    expect(reply.files).toEqual([
      { path: 'logs/a.log', truncated: false, entries: [
        { out: '7', key: '7', line: 1, path: 'logs/a.log' },
        { out: '42', key: '42', line: 2, path: 'logs/a.log' },
      ] },
    ]);
  });

  it('ends a slice after 200 ms, at least one file done, and goes on from there', async () => {
    let clock = 0;
    const r = rig({ now: () => (clock += 250) });
    await r.load({ a: 'x', b: 'x', c: 'x', d: 'x' });
    const first = (await r.send(search('x'))) as Slice;
    expect([first.files.length, first.next]).toEqual([1, 1]);
    const rest = (await r.send(search('x', { from: 1 }))) as Slice;
    expect(rest.next).toBe(2);
  });

  it('answers a flavor this build does not carry with its sentence, never a run on another engine', async () => {
    // A build without Perl, as a build whose Perl module failed to compile would be.
    const r = rig({ loaders: { ...engineLoaders, perl: absent('Perl') } });
    await r.load({ a: 'x' });
    expect(await r.send(search('x', { flavor: 'perl' }))).toMatchObject({ ok: false, error: 'The Perl engine isn’t part of this build.' });
  });

  it('asks for a pack found missing alone until it is there, in searches and prepares, then loads it', async () => {
    const pack = missingPack();
    const loading = createEngineLoading({ base: 'glimmet://localhost/grep-worker.js', loaders: { ...engineLoaders, dotnet: pack.loader }, presence: pack.presence });
    const handler = createGrepHandler({ loading, now: () => 0 });
    await handler.handle({ id: 1, kind: 'load', files: [{ path: 'a.txt', text: 'abba' }] });
    const dotnetSearch = (id: number) => handler.handle({ id, ...search('b', { flavor: 'dotnet' }) } as GrepMessage);
    expect(await dotnetSearch(2)).toMatchObject({ ok: false, error: pack.told });
    expect(await dotnetSearch(3)).toMatchObject({ ok: false, error: pack.told });
    expect(await handler.handle({ id: 4, kind: 'prepare', flavor: 'dotnet', practise: true })).toMatchObject({ ok: false, error: pack.told });
    expect(pack.loads).toBe(1);
    expect(pack.asked).toEqual(['engine://localhost/dotnet/dotnet.js', 'engine://localhost/dotnet/dotnet.js']);
    pack.place();
    expect(await dotnetSearch(5)).toMatchObject({ ok: true, files: [{ path: 'a.txt', matches: 2 }] });
    expect(pack.loads).toBe(2);
  });

  it('runs the flavors that load nothing on this thread’s engine, and appends loads sent in pieces', async () => {
    const r = rig();
    await r.load({ a: 'ab' });
    await r.send({ kind: 'load', files: [{ path: 'b', text: 'b' }], append: true });
    const reply = (await r.send(search('(?<=a)b|^b', { flavor: 'javascript' }))) as Slice;
    expect(reply.files.map((f) => (f as FileMatches).path)).toEqual(['a', 'b']);
  });

  it('decodes files from the batches a load hands it, and lets a batch go once a later one is named', async () => {
    const r = rig();
    const bytes = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;
    await r.send({ kind: 'load', files: [], batches: [{ id: 1, buffer: bytes('one two') }, { id: 2, buffer: bytes('three') }] });
    await r.send({ kind: 'load', append: true, files: [{ path: 'a', batch: 1, start: 4, end: 7 }, { path: 'b', batch: 2, start: 0, end: 5 }] });
    const reply = (await r.send(search('\\w+', { flavor: 'javascript' }))) as Slice;
    expect(reply.files.map((f) => (f as FileMatches).lines[0].text)).toEqual(['two', 'three']);
    const late = await r.send({ kind: 'load', append: true, files: [{ path: 'c', batch: 1, start: 0, end: 3 }] });
    expect(late).toMatchObject({ ok: false, error: 'The grep worker no longer holds the bytes of c.' });
  });

  it('diffs two texts', async () => {
    const r = rig();
    expect(await r.send({ kind: 'diff', before: 'a\nb', after: 'a\nc' })).toMatchObject({
      ok: true, lines: [{ kind: 'same', text: 'a' }, { kind: 'removed', text: 'b' }, { kind: 'added', text: 'c' }],
    });
  });
});
