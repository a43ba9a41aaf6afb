import { describe, expect, it } from 'vitest';
import { RuntimeEnded, type RegexEngine, type RunFailure, type RunRequest, type RunResult } from './contract';
import { createEngineLoading, engineBaseUrl, type FetchedFile } from './engine-loading';
import { FakeEngine, missingPack } from './fake-engine';
import { PackMissing } from './hosted/pack-import';
import { absent, absentFresh, engineLoaders, type EngineKey, type EngineLoader } from './loaders';
import { createMatcher, withoutBadReplacement, type MatchingMessage, type SentMessage } from './matching';
import { runJavaScriptFlavor } from './javascript/run';
import { carryingText, checkRunClock, textCarried } from './run-deadline';
import { packMatches, unpackAnswer, type PackedMatchesSuccess } from './packed-matches';

/** A promise with its resolve at hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const file = (status: number, body = new ArrayBuffer(8)): FetchedFile => ({
  ok: status >= 200 && status < 300,
  status,
  arrayBuffer: async () => body,
  json: async () => ({}),
});

/** An engine that tells which dialect it was run with, through the `engine` field of its answer. */
class DialectEcho extends FakeEngine {
  override run(request: RunRequest, maxMatches: number, dialect?: string | boolean): RunResult {
    const result = super.run(request, maxMatches);
    return result.ok ? { ...result, engine: `dialect ${dialect}` } : result;
  }
}

/** A worker's logic over fake engines: every engine is a FakeEngine loaded from `wasm/<key>.wasm`. */
function rig(options: { statuses?: Partial<Record<string, number>>; unreachable?: string[] } = {}) {
  const fetched: string[] = [];
  const gates = new Map<string, ReturnType<typeof deferred<void>>>();
  const made: FakeEngine[] = [];
  const fetchFile = async (url: string): Promise<FetchedFile> => {
    fetched.push(url);
    const gate = gates.get(url.replace(/^.*\//, ''));
    if (gate) await gate.promise;
    const name = url.replace(/^.*\//, '');
    if (options.unreachable?.includes(name)) throw new TypeError('Load failed');
    return file(options.statuses?.[name] ?? 200);
  };
  const loaders = Object.fromEntries(
    (Object.keys(engineLoaders) as EngineKey[]).map((key): [EngineKey, EngineLoader] => [
      key,
      {
        name: engineLoaders[key].name,
        load: async (files) => {
          const engine = key === 'cpp' || key === 'posix' ? new DialectEcho() : await FakeEngine.load(await files.bytes(`wasm/${key}.wasm`));
          made.push(engine);
          return engine;
        },
      },
    ]),
  ) as Record<EngineKey, EngineLoader>;
  const fresh = { vbscript: (): RegexEngine => new FakeEngine() };
  const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch: fetchFile, loaders, fresh });
  const messages: MatchingMessage[] = [];
  const matcher = createMatcher({
    loading,
    post: (m) => messages.push(m as MatchingMessage),
    runJavaScript: (request) => ({ ok: true, matches: [], truncated: false, elapsed: 0, engine: `web view on “${request.text}”` }),
  });
  let next = 1;
  const send = (request: Omit<Partial<RunRequest>, 'flavor'> & { flavor: string; progress?: boolean }) =>
    matcher.handle({ id: next++, source: 'a', flags: 'g', ...request });
  const gate = (name: string) => {
    const d = deferred<void>();
    gates.set(name, d);
    return () => {
      gates.delete(name);
      d.resolve();
    };
  };
  return { send, messages, fetched, made, gate, matcher };
}

const shape = (m: MatchingMessage) =>
  'loading' in m
    ? `${m.id} loading ${m.loading}`
    : 'loaded' in m
      ? `${m.id} loaded`
      : 'started' in m
        ? `${m.id} started`
        : 'ran' in m
          ? `${m.id} ran`
          : 'carrying' in m
            ? `${m.id} carrying`
            : 'carried' in m
              ? `${m.id} carried`
              : `${m.id} ${m.ok ? 'ok' : `failed${m.unavailable ? ' to load' : ''}: ${m.error}`}`;

describe('the matching worker', () => {
  it('tells an owner that asks when the engine’s run begins and ends, before the answer: after the load and the text', async () => {
    const r = rig();
    await r.send({ flavor: 'pcre2', text: 'aa', progress: true });
    await r.send({ flavor: 'javascript', progress: true });
    await r.send({ flavor: 'pcre2', source: '(' , progress: true });
    await r.send({ flavor: 'pcre2' });
    expect(r.messages.map(shape)).toEqual([
      '1 loading pcre2', '1 loaded', '1 started', '1 ran', '1 ok',
      '2 started', '2 ran', '2 ok',
      '3 started', '3 ran', expect.stringMatching(/^3 failed: /),
      '4 ok',
    ]);
  });

  it('reports loading and loaded the first time an engine is needed, then only answers', async () => {
    const r = rig();
    await r.send({ flavor: 'pcre2', text: 'aa' });
    await r.send({ flavor: 'pcre2' });
    expect(r.messages.map(shape)).toEqual(['1 loading pcre2', '1 loaded', '1 ok', '2 ok']);
    expect(r.fetched).toEqual(['glimmet://localhost/wasm/pcre2.wasm']);
    expect(r.messages[2]).toMatchObject({ id: 1, ok: true, matches: [{ start: 0, end: 1 }, { start: 1, end: 2 }] });
    expect(Object.keys(r.messages[2])[0]).toBe('id');
  });

  it('loads the C++ engine once for all its grammars and passes each request’s grammar', async () => {
    const r = rig();
    await r.send({ flavor: 'cpp-basic', text: 'a' });
    await r.send({ flavor: 'cpp-awk' });
    await r.send({ flavor: 'cpp-ecmascript' });
    await r.send({ flavor: 'posix-bre' });
    expect(r.messages.map(shape)).toEqual(['1 loading cpp-basic', '1 loaded', '1 ok', '2 ok', '3 ok', '4 loading posix-bre', '4 loaded', '4 ok']);
    expect(r.messages.filter((m) => 'ok' in m).map((m) => 'ok' in m && m.ok && m.engine)).toEqual([
      'dialect basic',
      'dialect awk',
      'dialect ECMAScript',
      'dialect false',
    ]);
  });

  it('runs a request without text on the last text sent, and the first on the empty text', async () => {
    const r = rig();
    await r.send({ flavor: 'javascript' });
    await r.send({ flavor: 'javascript', text: 'one' });
    await r.send({ flavor: 'javascript' });
    await r.send({ flavor: 'go', text: 'aaa' });
    await r.send({ flavor: 'go' });
    const engines = r.messages.filter((m) => 'ok' in m).map((m) => ('ok' in m && m.ok ? m.engine ?? m.matches.length : null));
    expect(engines).toEqual(['web view on “”', 'web view on “one”', 'web view on “one”', 3, 3]);
  });

  it('runs a request with changes on the text it holds, changed, and keeps that text; changes that don’t fit fail the run', async () => {
    const r = rig();
    await r.matcher.handle({ id: 1, flavor: 'javascript', source: 'a', flags: 'g', text: 'one two' });
    await r.matcher.handle({ id: 2, flavor: 'javascript', source: 'a', flags: 'g', edits: [{ from: 0, to: 3, insert: 'three' }] });
    await r.matcher.handle({ id: 3, flavor: 'javascript', source: 'a', flags: 'g' });
    await r.matcher.handle({ id: 4, flavor: 'javascript', source: 'a', flags: 'g', edits: [{ from: 5, to: 99, insert: '' }] });
    await r.matcher.handle({ id: 5, flavor: 'javascript', source: 'a', flags: 'g' });
    // A text handed over as Latin-1 bytes is held as the text they spell.
    await r.matcher.handle({ id: 6, flavor: 'javascript', source: 'a', flags: 'g', textLatin1: new Uint8Array([0x66, 0xe9, 0x74, 0xe9, 0xff]) });
    await r.matcher.handle({ id: 7, flavor: 'javascript', source: 'a', flags: 'g', edits: [{ from: 0, to: 1, insert: 'F' }] });
    expect(r.messages.map((m) => ('ok' in m && m.ok ? m.engine : shape(m)))).toEqual([
      'web view on “one two”',
      'web view on “three two”',
      'web view on “three two”',
      '4 failed: The run request’s changes don’t fit the text this worker holds.',
      'web view on “three two”',
      'web view on “fétéÿ”',
      'web view on “Fétéÿ”',
    ]);
  });

  it.each(['vbscript', 'javascript', 'no-such-flavor', 'pomsky-rust'])('sends no progress for %s', async (flavor) => {
    const r = rig();
    await r.send({ flavor, text: 'a' });
    expect(r.messages.map(shape)).toEqual(['1 ok']);
  });

  it('reports a failed load as a failure and loads again on the next request', async () => {
    const r = rig({ statuses: { 'ruby.wasm': 404 } });
    await r.send({ flavor: 'ruby', text: 'a' });
    await r.send({ flavor: 'ruby' });
    expect(r.messages.map(shape)).toEqual([
      '1 loading ruby',
      '1 failed to load: Couldn’t load the Ruby engine (404)',
      '2 loading ruby',
      '2 failed to load: Couldn’t load the Ruby engine (404)',
    ]);
    expect(r.fetched).toHaveLength(2);
  });

  it('passes on the web view’s message when the file cannot be fetched at all', async () => {
    const r = rig({ unreachable: ['lua.wasm'] });
    await r.send({ flavor: 'lua', text: 'a' });
    expect(r.messages.map(shape)).toEqual(['1 loading lua', '1 failed to load: Load failed']);
  });

  it('says so when a flavor’s engine is not part of the build, rather than running another engine', async () => {
    const loaders = { ...engineLoaders, lua: absent('Lua') };
    const loading = createEngineLoading({ base: 'glimmet://localhost/w.js', loaders, fresh: { vbscript: absentFresh('VBScript*') } });
    const messages: MatchingMessage[] = [];
    const matcher = createMatcher({ loading, post: (m) => messages.push(m as MatchingMessage) });
    await matcher.handle({ id: 1, flavor: 'vbscript', source: 'a', flags: '', text: 'a' });
    await matcher.handle({ id: 2, flavor: 'lua', source: 'a', flags: '' });
    expect(messages.map(shape)).toEqual([
      '1 failed to load: The VBScript* engine isn’t part of this build.',
      '2 loading lua',
      '2 failed to load: The Lua engine isn’t part of this build.',
    ]);
  });

  it('asks for a pack found missing alone until it is there, announcing no load meanwhile, then loads it', async () => {
    const pack = missingPack();
    const loading = createEngineLoading({ base: 'glimmet://localhost/w.js', loaders: { ...engineLoaders, dotnet: pack.loader }, presence: pack.presence });
    const messages: MatchingMessage[] = [];
    const matcher = createMatcher({ loading, post: (m) => messages.push(m as MatchingMessage) });
    const send = (id: number) => matcher.handle({ id, flavor: 'dotnet', source: 'b', flags: 'g', text: 'abba' });
    await send(1);
    await send(2);
    await send(3);
    expect(messages.map(shape)).toEqual(['1 loading dotnet', `1 failed to load: ${pack.told}`, `2 failed to load: ${pack.told}`, `3 failed to load: ${pack.told}`]);
    expect(pack.loads).toBe(1);
    expect(pack.asked).toEqual(['engine://localhost/dotnet/dotnet.js', 'engine://localhost/dotnet/dotnet.js']);
    pack.place();
    await send(4);
    expect(messages.slice(4).map(shape)).toEqual(['4 loading dotnet', '4 loaded', '4 ok']);
    expect(pack.loads).toBe(2);
  });

  it('shares one load between requests that wait on it, answering them in order', async () => {
    const r = rig();
    const open = r.gate('perl.wasm');
    const first = r.send({ flavor: 'perl', text: 'a' });
    const second = r.send({ flavor: 'perl' });
    const javascript = r.send({ flavor: 'javascript' });
    await javascript;
    expect(r.messages.map(shape)).toEqual(['1 loading perl', '2 loading perl', '3 ok']);
    open();
    await Promise.all([first, second]);
    expect(r.messages.map(shape)).toEqual(['1 loading perl', '2 loading perl', '3 ok', '1 loaded', '1 ok', '2 loaded', '2 ok']);
    expect(r.made).toHaveLength(1);
  });

  it('drops an engine that throws out of a run and makes a new one for the next request', async () => {
    const r = rig();
    await r.send({ flavor: 'swift', text: 'a' });
    const first = r.made[0];
    first.run = () => {
      throw new WebAssembly.RuntimeError('unreachable');
    };
    await r.send({ flavor: 'swift' });
    await r.send({ flavor: 'swift' });
    expect(r.messages.map(shape).slice(3)).toEqual([
      '2 failed: The Swift* engine stopped (unreachable). It starts afresh on the next run.',
      '3 loading swift',
      '3 loaded',
      '3 ok',
    ]);
    expect(r.made).toHaveLength(2);
  });

  it('answers a run whose runtime ended with its sentence, and asks its owner for a new worker; a trap asks for none', async () => {
    const r = rig();
    await r.send({ flavor: 'dotnet', text: 'a' });
    r.made[0].run = () => {
      throw new RuntimeEnded({ name: 'ExitStatus', message: 'Program terminated with exit(1)', status: 1 });
    };
    await r.send({ flavor: 'dotnet' });
    expect(r.messages.at(-1)).toEqual({
      id: 2, ok: false, ended: true, error: 'The .NET engine stopped (Program terminated with exit(1)). It starts afresh on the next run.',
    });
    await r.send({ flavor: 'swift', text: 'a' });
    r.made[1].run = () => {
      throw new WebAssembly.RuntimeError('unreachable');
    };
    await r.send({ flavor: 'swift' });
    expect(r.messages.at(-1)).toEqual({ id: 4, ok: false, error: 'The Swift* engine stopped (unreachable). It starts afresh on the next run.' });
  });

  it('gives a run up, answering nothing, once it calls out past its owner’s limit; without a limit it runs to the end', async () => {
    const r = rig();
    await r.send({ flavor: 'swift', text: 'a' });
    const first = r.made[0];
    const plain = first.run.bind(first);
    // A search that calls out of its module now and then, for a second.
    first.run = (request, maxMatches) => {
      const started = performance.now();
      while (performance.now() - started < 1_000) checkRunClock();
      return plain(request, maxMatches);
    };
    const started = performance.now();
    await r.matcher.handle({ id: 2, flavor: 'swift', source: 'a', flags: 'g', limit: 1, progress: true });
    expect(performance.now() - started).toBeLessThan(1_000);
    // It began, and never ended with an answer to come: the owner's limit is what ends the wait.
    expect(r.messages.map(shape).slice(3)).toEqual(['2 started']);
    await r.matcher.handle({ id: 3, flavor: 'swift', source: 'a', flags: 'g' });
    expect(r.messages.map(shape).slice(4)).toEqual(['3 loading swift', '3 loaded', '3 ok']);
    expect(r.made).toHaveLength(2);
    // The clock stops with the run: the next engine's calls out don't give up.
    r.made[1].run = first.run;
    await r.matcher.handle({ id: 4, flavor: 'swift', source: 'a', flags: 'g' });
    expect(r.messages.map(shape).at(-1)).toBe('4 ok');
  });

  it('prepares a run before it, the worker free meanwhile, and runs a request that came meanwhile only after it', async () => {
    const r = rig();
    await r.send({ flavor: 'swift', text: 'a' });
    const engine: RegexEngine = r.made[0];
    const carried = deferred<void>();
    const order: string[] = [];
    // The text's way out takes a while: a request comes meanwhile, to the same engine.
    engine.prepare = async (request: RunRequest) => {
      order.push(`prepare ${request.source}`);
      carryingText();
      if (request.source === 'b') await carried.promise;
      textCarried();
    };
    const plain = engine.run.bind(engine);
    engine.run = (request, maxMatches) => (order.push(`run ${request.source}`), plain(request, maxMatches));
    const first = r.matcher.handle({ id: 2, flavor: 'swift', source: 'b', flags: 'g', limit: 1 });
    const second = r.matcher.handle({ id: 3, flavor: 'swift', source: 'c', flags: 'g', limit: 1 });
    await new Promise((next) => setTimeout(next, 10));
    expect(order).toEqual(['prepare b']);
    carried.resolve();
    await Promise.all([first, second]);
    expect(order).toEqual(['prepare b', 'run b', 'prepare c', 'run c']);
    expect(r.messages.map(shape).slice(3)).toEqual(['2 carrying', '2 carried', '2 ok', '3 carrying', '3 carried', '3 ok']);
  });

  it('tells the owner while a run’s text is carried to an engine outside the worker, the run’s clock standing still meanwhile', async () => {
    const r = rig();
    await r.send({ flavor: 'swift', text: 'a' });
    const engine = r.made[0];
    const plain = engine.run.bind(engine);
    // The text's way to the engine takes longer than the whole limit; the engine's own work doesn't.
    engine.run = (request, maxMatches) => {
      carryingText();
      const started = performance.now();
      while (performance.now() - started < 600) checkRunClock();
      textCarried();
      checkRunClock();
      return plain(request, maxMatches);
    };
    await r.matcher.handle({ id: 2, flavor: 'swift', source: 'a', flags: 'g', limit: 1 });
    expect(r.messages.map(shape).slice(3)).toEqual(['2 carrying', '2 carried', '2 ok']);
  });

  it('answers failures as results: a bad pattern, a trap inside find, a malformed request', async () => {
    const r = rig();
    await r.send({ flavor: 'go', source: '(', text: 'a' });
    await r.send({ flavor: 'go', source: 'a!trap' });
    await r.matcher.handle(null);
    await r.matcher.handle({ id: 9, flavor: 'go' });
    expect(r.messages.map(shape).slice(2)).toEqual([
      '1 failed: Unmatched ( at position 0',
      '2 failed: The Go engine stopped (Maximum call stack size exceeded). It starts afresh on the next run.',
      'undefined failed: The run request has no pattern or flags.',
      '9 failed: The run request has no pattern or flags.',
    ]);
  });
});

describe('packed answers', () => {
  it('packs the answer only when the request asks, moving its buffers, and sends failures as they are', async () => {
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch: async () => file(200) });
    const sent: { message: SentMessage; transfer: ArrayBuffer[] }[] = [];
    const matches = [{ start: 0, end: 1, groups: [{ index: 1, name: 'a', start: 0, end: 1 }] }];
    const found = { matches, truncated: false, elapsed: 0, replaced: { text: 'b', spans: [{ start: 0, end: 1 }], count: 1 } };
    const matcher = createMatcher({
      loading,
      post: (message, transfer) => sent.push({ message, transfer }),
      runJavaScript: (request) => (request.source === '(' ? { ok: false, error: 'bad' } : { ok: true, ...found }),
    });
    await matcher.handle({ id: 1, flavor: 'javascript', source: 'a', flags: 'g', text: 'a', packed: true });
    await matcher.handle({ id: 2, flavor: 'javascript', source: 'a', flags: 'g' });
    await matcher.handle({ id: 3, flavor: 'javascript', source: '(', flags: 'g', packed: true });
    const [packed, plain, failed] = sent;
    expect(packed.transfer).toHaveLength(2);
    expect(Array.isArray((packed.message as { matches: unknown }).matches)).toBe(false);
    expect(unpackAnswer(packed.message)).toEqual({ ...plain.message, id: 1 });
    expect(plain).toEqual({ message: { id: 2, ok: true, ...found }, transfer: [] });
    expect(failed).toEqual({ message: { id: 3, ok: false, error: 'bad' }, transfer: [] });
  });
  it('sends the JavaScript flavor’s matches, packed as it found them, or as records to an owner that did not ask', async () => {
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch: async () => file(200) });
    const sent: { message: SentMessage; transfer: ArrayBuffer[] }[] = [];
    const matcher = createMatcher({ loading, post: (message, transfer) => sent.push({ message, transfer }) });
    const request = { flavor: 'javascript', source: '(a)|(?<n>b)', flags: 'g', text: 'ab-b' } as const;
    await matcher.handle({ id: 1, ...request, packed: true });
    await matcher.handle({ id: 2, ...request });
    const [packed, plain] = sent;
    const withoutTime = (message: unknown) => ({ ...(message as object), id: 0, elapsed: 0 });
    expect(packed.transfer).toEqual([(packed.message as { matches: { positions: Float64Array } }).matches.positions.buffer]);
    expect(plain.transfer).toEqual([]);
    expect(Array.isArray((plain.message as { matches: unknown }).matches)).toBe(true);
    const expected = runJavaScriptFlavor({ id: 0, ...request });
    expect(withoutTime(unpackAnswer(packed.message))).toEqual(withoutTime(expected));
    expect(withoutTime(plain.message)).toEqual(withoutTime(expected));
  });
});

describe('engines that pack their own matches', () => {
  /** An engine whose packed run packs its own run's matches, and says which run answered. */
  class PackingEngine extends FakeEngine {
    readonly calls: string[] = [];
    override run(request: RunRequest, maxMatches: number): RunResult {
      this.calls.push('run');
      return super.run(request, maxMatches);
    }
    runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
      const result = super.run(request, maxMatches);
      this.calls.push('runPacked');
      return result.ok ? { ...result, matches: packMatches(result.matches) } : result;
    }
  }

  it('answers a packed request from the packed run, moving its positions, and any other from the run', async () => {
    const engine = new PackingEngine();
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch: async () => file(200), fresh: { pcre2: () => engine } });
    const sent: { message: SentMessage; transfer: ArrayBuffer[] }[] = [];
    const matcher = createMatcher({ loading, post: (message, transfer) => sent.push({ message, transfer }) });
    const request = { flavor: 'pcre2', source: 'a', flags: 'g', text: 'aba' } as const;
    await matcher.handle({ id: 1, ...request, packed: true });
    await matcher.handle({ id: 2, ...request });
    expect(engine.calls).toEqual(['runPacked', 'run']);
    const [packed, plain] = sent.filter(({ message }) => 'ok' in message);
    const positions = (packed.message as { matches: { positions: Float64Array } }).matches.positions;
    expect(Array.from(positions)).toEqual([0, 1, 0, 2, 3, 0]);
    expect(packed.transfer).toEqual([positions.buffer]);
    expect(plain.transfer).toEqual([]);
    expect({ ...unpackAnswer(packed.message), id: 2, elapsed: 0 }).toEqual({ ...plain.message, elapsed: 0 });
  });
});

describe('repeated searches', () => {
  it.each<[string, { repeat: number; replacement?: string; tests?: string[] }, number | undefined]>([
    ['a plain search repeats, and says so', { repeat: 50 }, 50],
    ['a count is cut to a whole number', { repeat: 3.7 }, 3],
    ['a replacing run searches once', { repeat: 50, replacement: 'x' }, undefined],
    ['a run with tests searches once', { repeat: 50, tests: ['a'] }, undefined],
    ['nonsense counts as once', { repeat: -4 }, undefined],
  ])('%s', async (_, extra, repeat) => {
    const r = rig();
    await r.send({ flavor: 'go', text: 'aaa' });
    const engine = r.made[0];
    let finds = 0;
    const find = engine.find.bind(engine);
    engine.find = (...args) => {
      finds++;
      return find(...args);
    };
    await r.send({ flavor: 'go', ...extra });
    const answer = r.messages.at(-1) as MatchingMessage & { repeat?: number; tick?: number; matches?: unknown[] };
    expect(answer.repeat).toBe(repeat);
    expect(finds - (extra.tests ? extra.tests.length : 0)).toBe(repeat ?? 1);
    expect(answer.matches).toHaveLength(3);
    // The clock's step comes with every run that asked for repeats.
    expect(answer.tick).toBeGreaterThan(0);
  });

  it('an engine timed by a clock of its own keeps that clock’s step; another gets this thread’s', async () => {
    /** Java's companion times its runs to the microsecond, whatever the worker's clock can tell. */
    class OwnClock extends FakeEngine {
      override run(request: RunRequest, maxMatches: number): RunResult {
        const result = super.run(request, maxMatches);
        return result.ok ? { ...result, tick: 0.001 } : result;
      }
    }
    const sent: SentMessage[] = [];
    const loading = createEngineLoading({
      base: 'glimmet://localhost/matching-worker.js',
      fetch: async () => file(200),
      fresh: { java: () => new OwnClock(), vbscript: () => new FakeEngine() },
    });
    const matcher = createMatcher({ loading, post: (message) => sent.push(message) });
    const ticks: unknown[] = [];
    for (const flavor of ['java', 'vbscript']) {
      await matcher.handle({ id: ticks.length + 1, flavor, source: 'a', flags: 'g', text: 'aaa', repeat: 50 });
      ticks.push((sent.filter((message) => 'ok' in message).at(-1) as { tick?: number }).tick);
    }
    expect(ticks[0]).toBe(0.001);
    expect(ticks[1]).toBeGreaterThan(0);
    expect(ticks[1]).not.toBe(0.001);
  });
});

describe('engineBaseUrl', () => {
  it.each<[string, string]>([
    ['glimmet://localhost/matching-worker.js', 'engine://localhost/pyodide/'],
    ['https://glimmet.localhost/assets/w.js', 'https://engine.localhost/pyodide/'],
    ['http://127.0.0.1:5173/assets/w.js', 'http://127.0.0.1:5173/pyodide/'],
  ])('from %s', (base, expected) => {
    expect(engineBaseUrl('pyodide', base)).toBe(expected);
  });
});

describe('a replacement that fails alone', () => {
  const request: RunRequest = { id: 1, flavor: 'pcre2', source: 'a', flags: 'g', text: 'aa', replacement: '$<month>' };
  const matches: RunResult = { ok: true, matches: [{ start: 0, end: 1, groups: [] }, { start: 1, end: 2, groups: [] }], truncated: false, elapsed: 1 };

  it.each([
    ['the matches stand, with the replacement’s error', { ok: false, error: 'Replacement: unknown substring' } as RunResult, matches, { ...matches, replacementError: 'Replacement: unknown substring' }],
    ['a pattern’s error stays', { ok: false, error: 'missing )' } as RunResult, matches, { ok: false, error: 'missing )' }],
    ['a failure of the run without it keeps the first', { ok: false, error: 'Replacement: unknown substring' } as RunResult, { ok: false, error: 'out of time' } as RunResult, { ok: false, error: 'Replacement: unknown substring' }],
  ])('%s', (_name, first, second, expected) => {
    const asked: RunRequest[] = [];
    expect(withoutBadReplacement(request, first, (again) => (asked.push(again), second))).toEqual(expected);
    if (asked.length > 0) expect(asked).toEqual([{ id: 1, flavor: 'pcre2', source: 'a', flags: 'g', text: 'aa' }]);
  });

  it('PCRE2 with a name the pattern lacks answers the matches and PCRE2’s words for the replacement', async () => {
    const { Pcre2Regex } = await import('./pcre2/pcre2');
    const { builtModule } = await import('./wasm/module-file');
    const engine = await Pcre2Regex.load(builtModule('pcre2'));
    const result = withoutBadReplacement(request, engine.run(request, 100), (again) => engine.run(again, 100)) as RunResult;
    expect(result).toMatchObject({ ok: true, replacementError: 'Replacement: invalid replacement string' });
    expect(result.ok && result.matches.map((m) => [m.start, m.end])).toEqual([[0, 1], [1, 2]]);
    expect(result.ok && result.replaced).toBeUndefined();
  });
});
