import { fileURLToPath } from 'node:url';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { maxLength, replacedTooLongMessage, RuntimeEnded, type RunRequest } from '../contract';
import type { CompiledModules } from '../hosted/compiled-modules';
import { createSharingModule, DotnetRegex, type DotnetRuntimeBuilder } from './dotnet';

/** The stand-in pack's shared record: what it was called with, and what it answers next. */
interface StandIn {
  calls: Record<string, unknown>[];
  answers: unknown[];
}
const standIn = (): StandIn => (globalThis as unknown as { standInPack: StandIn }).standInPack;
const request = (more: Partial<RunRequest> = {}): RunRequest => ({ flavor: 'dotnet', source: 'a(b)?', flags: 'g', text: 'abab', ...more });
const answer = (value: unknown) => JSON.stringify(value);
const found = { ok: true, matches: [{ start: 0, end: 2, groups: [{ index: 1, start: 1, end: 2 }] }], truncated: false };

const standInPack = fileURLToPath(new URL('../hosted/test-packs/dotnet/', import.meta.url));

let dotnetEngine: DotnetRegex;
beforeAll(async () => {
  dotnetEngine = await DotnetRegex.load(standInPack);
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
      const engine = await DotnetRegex.load(standInPack);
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
