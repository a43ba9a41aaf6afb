import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { maxLength, replacedTooLongMessage, RuntimeEnded, type RunRequest } from '../contract';
import { createSharingModule, DotnetRegex, type DotnetRuntimeBuilder } from './dotnet';
import type { CompiledModules } from './compiled-modules';
import { readPackAnswer } from './pack-answer';
import { importPack, packMissingMessage } from './pack-import';
import { PythonRe } from './python';

/** The stand-in packs' shared record: what they were called with, and what they answer next. */
interface StandIn {
  calls: Record<string, unknown>[];
  answers: unknown[];
}
const standIn = (): StandIn => (globalThis as unknown as { standInPack: StandIn }).standInPack;
const packBase = (folder: string) => fileURLToPath(new URL(`./test-packs/${folder}/`, import.meta.url));
const request = (more: Partial<RunRequest> = {}): RunRequest => ({ flavor: 'dotnet', source: 'a(b)?', flags: 'g', text: 'abab', ...more });
const answer = (value: unknown) => JSON.stringify(value);
const found = { ok: true, matches: [{ start: 0, end: 2, groups: [{ index: 1, start: 1, end: 2 }] }], truncated: false };

let dotnetEngine: DotnetRegex;
beforeAll(async () => {
  dotnetEngine = await DotnetRegex.load(packBase('dotnet'));
});
beforeEach(() => {
  standIn().calls.length = 0;
  standIn().answers.length = 0;
});

describe('.NET pack', () => {
  it('hands Engine.Run its arguments in order, escapes decoded, and replaces the pack’s elapsed', () => {
    standIn().answers.push(answer({ ...found, elapsed: 99_999, replaced: { text: '\tbab', spans: [{ start: 0, end: 1 }], count: 1 } }));
    const result = dotnetEngine.run(request({ flags: '', replacement: '\\t$1', replacementEscapes: true, tests: ['x'] }), 20_000);
    expect(standIn().calls).toEqual([{ run: ['a(b)?', '', 'abab', '\t$1', 20_000, ['x'], maxLength] }]);
    expect(result).toMatchObject({ ok: false, error: expect.stringContaining('the tests') });
  });

  it.each([
    ['a run result, tests dropped when the request had none', { ...found, tests: [null] }, {}, { ...found, elapsed: expect.any(Number) }],
    ['tooLong', { tooLong: true }, {}, { ok: false, error: replacedTooLongMessage }],
    ['the library’s refusal as it is', { ok: false, error: 'Invalid pattern' }, {}, { ok: false, error: 'Invalid pattern' }],
    ['an empty tests list answers an empty list', { ...found, tests: [] }, { tests: [] }, { ...found, tests: [], elapsed: expect.any(Number) }],
    ['no replacement, nothing kept of one', { ...found, replaced: { text: 'x', spans: [], count: 0 } }, {}, { ...found, elapsed: expect.any(Number) }],
  ])('%s', (_name, packAnswer, more, expected) => {
    standIn().answers.push(answer(packAnswer));
    expect(dotnetEngine.run(request(more), 20_000)).toEqual(expected);
  });

  it('answers without replacement null and an empty tests list when the request has none', () => {
    standIn().answers.push(answer(found));
    dotnetEngine.run(request(), 5);
    expect(standIn().calls[0].run).toEqual(['a(b)?', 'g', 'abab', null, 5, [], maxLength]);
  });

  it('fails the run with the message of a pack that throws', () => {
    standIn().answers.push(() => {
      throw new Error('System.OutOfMemoryException');
    });
    expect(dotnetEngine.run(request(), 20_000)).toEqual({ ok: false, error: 'System.OutOfMemoryException' });
  });

  it('takes a runtime that exited, aborted or ran out of memory for ended, and never calls it again; a .NET exception is a failure', async () => {
    const exit = { name: 'ExitStatus', message: 'Program terminated with exit(1)', status: 1 };
    for (const fault of [exit, new WebAssembly.RuntimeError('Aborted(native code called abort())'), new RangeError('Out of memory')]) {
      const engine = await DotnetRegex.load(packBase('dotnet'));
      standIn().calls.length = 0;
      standIn().answers.push(() => {
        throw fault;
      }, answer(found));
      const ended = (() => {
        try {
          engine.run(request(), 20_000);
        } catch (failure) {
          return failure;
        }
      })();
      expect(ended).toBeInstanceOf(RuntimeEnded);
      expect((ended as Error).message).toBe(fault.message);
      expect(() => engine.run(request(), 20_000)).toThrow(ended as Error);
      expect(() => engine.compile('a', '')).toThrow(ended as Error);
      expect(standIn().calls.filter((call) => call.run)).toHaveLength(1);
    }
    standIn().answers.length = 0;
    standIn().answers.push(() => {
      throw new Error('System.ArgumentException: bad argument');
    }, answer(found));
    expect(dotnetEngine.run(request(), 20_000)).toEqual({ ok: false, error: 'System.ArgumentException: bad argument' });
    expect(dotnetEngine.run(request(), 20_000)).toMatchObject({ ok: true });
  });

  it('tells whether a pattern compiles', () => {
    standIn().answers.push(answer({ ok: false, error: 'Not enough )’s' }), answer({ ok: true, matches: [], truncated: false }));
    expect(() => dotnetEngine.compile('(', '')).toThrow('Not enough )’s');
    expect(dotnetEngine.compile('a', 'gi').groups).toBe(0);
    expect(standIn().calls[1].run).toEqual(['a', 'i', '', null, 1, [], maxLength]);
  });
});

describe('.NET’s runtime module, compiled once for every worker', () => {
  const nativeUrl = 'engine://localhost/dotnet/dotnet.native.abc.wasm';
  const emptyModule = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
  /** An answer as a fetch of `url` gives it: WebAssembly, for its address. */
  const fetched = (url: string) => Object.defineProperty(new Response(emptyModule, { headers: { 'Content-Type': 'application/wasm' } }), 'url', { value: url });

  /**
   * A builder that starts as .NET's loader does: asks its resource loader for the native module,
   * fetches it when answered nothing, and compiles the answer with `compileStreaming`; meanwhile
   * another engine compiles a module of its own. Counts its fetches.
   */
  function loaderLike() {
    const seen = { fetches: 0, native: undefined as WebAssembly.Module | undefined, other: undefined as WebAssembly.Module | undefined };
    let resourceLoader: Parameters<NonNullable<DotnetRuntimeBuilder['withResourceLoader']>>[0] | undefined;
    const builder: DotnetRuntimeBuilder = {
      withResourceLoader(loader) {
        resourceLoader = loader;
        return builder;
      },
      async create() {
        const given = resourceLoader?.('dotnetwasm', 'dotnet.native.wasm', nativeUrl, '', 'dotnetwasm');
        const response = given instanceof Promise ? await given : (seen.fetches++, fetched(nativeUrl));
        [seen.native, seen.other] = await Promise.all([WebAssembly.compileStreaming(response), WebAssembly.compileStreaming(fetched('engine://localhost/other.wasm'))]);
        return { getAssemblyExports: async () => ({}) };
      },
    };
    return { builder, seen };
  }

  it('tells a module compiled in one start to the next, which takes it without fetching the file, and leaves compileStreaming as it was', async () => {
    const original = WebAssembly.compileStreaming;
    const held = new Map<string, WebAssembly.Module>();
    const modules: CompiledModules = { get: (url) => held.get(url), compiled: (url, module) => held.set(url, module) };
    const first = loaderLike();
    await createSharingModule(first.builder, modules, (b) => b.create());
    expect(first.seen.fetches).toBe(1);
    expect([...held.keys()]).toEqual([nativeUrl]);
    expect(held.get(nativeUrl)).toBe(first.seen.native);
    const second = loaderLike();
    await createSharingModule(second.builder, modules, (b) => b.create());
    expect(second.seen.fetches).toBe(0);
    expect(second.seen.native).toBe(first.seen.native);
    // Another module compiled meanwhile is neither told nor taken for the runtime's.
    expect(second.seen.other).toBeInstanceOf(WebAssembly.Module);
    expect(second.seen.other).not.toBe(first.seen.native);
    expect([...held.keys()]).toEqual([nativeUrl]);
    expect(WebAssembly.compileStreaming).toBe(original);
  });

  it('starts as it would without modules to share or a loader that takes a resource loader', async () => {
    const plain = loaderLike();
    await createSharingModule(plain.builder, undefined, (b) => b.create());
    expect(plain.seen.fetches).toBe(1);
    const create = async () => 'started';
    expect(await createSharingModule({ create } as unknown as DotnetRuntimeBuilder, { get: () => undefined, compiled: () => {} }, (b) => (b.create as unknown as typeof create)())).toBe('started');
  });
});

describe('checking a pack’s answer', () => {
  const bad = (reason: string) => ({ ok: false, error: `The .NET pack gave an answer Glimmet can’t use: ${reason}.` });
  const withReplacement = request({ replacement: 'x', tests: ['ab'] });
  it.each([
    ['not JSON', 'nope', request(), { ok: false, error: expect.stringMatching(/^The \.NET pack answered something that isn’t JSON/) }],
    ['not an object', '[1]', request(), bad('it isn’t a JSON object')],
    ['no boolean ok', answer({ matches: [] }), request(), bad('it has no ok')],
    ['ok as text', answer({ ok: 'true', matches: [] }), request(), bad('it has no ok')],
    ['a failure without its message', answer({ ok: false }), request(), bad('a failure without its message')],
    ['matches not a list', answer({ ok: true, matches: {} }), request(), bad('the matches isn’t a list')],
    ['a match past the subject', answer({ ok: true, matches: [{ start: 3, end: 5 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a negative offset', answer({ ok: true, matches: [{ start: -1, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['start after end', answer({ ok: true, matches: [{ start: 2, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a fractional offset', answer({ ok: true, matches: [{ start: 0.5, end: 1 }] }), request(), bad('a match isn’t a span inside its text')],
    ['a group past the subject', answer({ ok: true, matches: [{ start: 0, end: 1, groups: [{ index: 1, start: 0, end: 9 }] }] }), request(), bad('a group isn’t a span inside its text')],
    ['groups out of order', answer({ ok: true, matches: [{ start: 0, end: 1, groups: [{ index: 2, start: 0, end: 1 }, { index: 1, start: 0, end: 1 }] }] }), request(), bad('a group’s number is missing or out of order')],
    ['matches out of order', answer({ ok: true, matches: [{ start: 2, end: 3 }, { start: 0, end: 1 }] }), request(), bad('its matches are out of order')],
    ['a replacement run without replaced', answer({ ...found, tests: [null] }), withReplacement, bad('the replaced text is missing or malformed')],
    ['a replaced span past the replaced text', answer({ ...found, tests: [null], replaced: { text: 'x', spans: [{ start: 0, end: 2 }], count: 1 } }), withReplacement, bad('a replaced span isn’t a span inside its text')],
    ['a test outcome past its string', answer({ ...found, tests: [{ start: 0, end: 3 }], replaced: { text: 'x', spans: [], count: 0 } }), withReplacement, bad('a test’s match isn’t a span inside its text')],
  ])('%s', (_name, text, forRequest, expected) => {
    expect(readPackAnswer('.NET', text, forRequest, 20_000, 1)).toEqual(expected);
  });

  it('keeps names and drops fields the contract does not have', () => {
    const text = answer({ ok: true, truncated: true, matches: [{ start: 0, end: 2, extra: 1, groups: [{ index: 1, name: 'n', start: 0, end: 1 }] }], engine: 'x' });
    expect(readPackAnswer('Java', text, request(), 20_000, 3)).toEqual({
      ok: true,
      truncated: true,
      elapsed: 3,
      matches: [{ start: 0, end: 2, groups: [{ index: 1, name: 'n', start: 0, end: 1 }] }],
    });
  });
});

describe('a pack that isn’t there', () => {
  // Node imports no module from an http address, so every import below fails; what the server
  // answers for the entry file then decides the message, as the host's `engine` scheme does.
  let server: Server;
  let base: string;
  beforeAll(async () => {
    server = createServer((request, response) => {
      response.statusCode = request.url?.startsWith('/present/') ? 200 : 404;
      response.end('export {}');
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((done) => server.close(() => done())));

  it.each([
    ['.NET', () => DotnetRegex.load(`${base}/dotnet/`), 'The .NET engine isn’t part of this build. To use it, put its pack in the folder engines/dotnet next to the Glimmet program.'],
    ['Python', () => PythonRe.load(`${base}/pyodide/`), 'The Python engine isn’t part of this build. To use it, put its pack in the folder engines/pyodide next to the Glimmet program.'],
  ])('%s says it isn’t in this build and where its pack goes', async (_name, load, message) => {
    await expect(load()).rejects.toThrow(message);
  });

  it('keeps the web view’s own message when the entry file is there but fails to import', async () => {
    const failure = await importPack(`${base}/present/dotnet.js`, packMissingMessage('.NET', 'dotnet')).catch((error: unknown) => error);
    expect(String(failure)).not.toContain('isn’t part of this build');
  });

  it.each([
    ['can’t be told', undefined],
    ['is there', true],
  ])('keeps the web view’s own message when whether the file is there %s', async (_name, present) => {
    const failure = await importPack('/nowhere/dotnet.js', 'missing', async () => present).catch((error: unknown) => error);
    expect(String(failure)).not.toContain('missing');
  });
});
