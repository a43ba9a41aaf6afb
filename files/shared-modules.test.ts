import { describe, expect, it, vi } from 'vitest';
import { createEngineLoading } from '../engines/engine-loading';
import type { EngineLoader } from '../engines/loaders';
import { engineModule } from '../engines/loaders';
import type { RegexEngine } from '../engines/contract';
import { createGrepClient, type WorkerLike } from './grep-client';
import { answerModuleWanted, createModuleAsker, createModuleCompiler, type ModuleAnswer } from '../engines/shared-modules';

// The smallest valid module: the magic number and the version.
const emptyModule = () => new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]).buffer;
const served = (status = 200) => ({ ok: status === 200, status, arrayBuffer: async () => emptyModule() });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the owner’s compiled modules', () => {
  it('fetches and compiles each address once, and forgets a failure so that the next ask tries again', async () => {
    const fetched: string[] = [];
    let status = 404;
    const compiled = createModuleCompiler(async (url) => {
      fetched.push(url);
      return served(status);
    });
    await expect(compiled('glimmet://localhost/wasm/a.wasm')).rejects.toThrow('answered 404');
    status = 200;
    const [first, second] = await Promise.all([compiled('glimmet://localhost/wasm/a.wasm'), compiled('glimmet://localhost/wasm/a.wasm')]);
    expect(first).toBeInstanceOf(WebAssembly.Module);
    expect(second).toBe(first);
    expect(await compiled('glimmet://localhost/wasm/b.wasm')).not.toBe(first);
    expect(fetched).toEqual(['glimmet://localhost/wasm/a.wasm', 'glimmet://localhost/wasm/a.wasm', 'glimmet://localhost/wasm/b.wasm']);
  });

  it('answers a worker with the module, or with why there is none', async () => {
    const posted: ModuleAnswer[] = [];
    const worker = { postMessage: (message: unknown) => posted.push(message as ModuleAnswer) };
    const module = new WebAssembly.Module(emptyModule());
    answerModuleWanted(worker, { kind: 'module', url: 'u1' }, async () => module);
    answerModuleWanted(worker, { kind: 'module', url: 'u2' }, async () => {
      throw new Error('u2 answered 404');
    });
    await flush();
    expect(posted).toEqual([
      { kind: 'module', url: 'u1', module },
      { kind: 'module', url: 'u2', error: 'u2 answered 404' },
    ]);
  });
});

describe('a worker asking for modules', () => {
  it('asks once per address, and again after a failed answer', async () => {
    const posted: unknown[] = [];
    const asker = createModuleAsker((message) => posted.push(message));
    const module = new WebAssembly.Module(emptyModule());
    const [a, b] = [asker.ask('u'), asker.ask('u')];
    expect(posted).toEqual([{ kind: 'module', url: 'u' }]);
    asker.answered({ kind: 'module', url: 'u', module });
    expect(await a).toBe(module);
    expect(await b).toBe(module);
    const failing = asker.ask('v');
    asker.answered({ kind: 'module', url: 'v', error: 'none here' });
    await expect(failing).rejects.toThrow('none here');
    void asker.ask('v');
    expect(posted).toEqual([{ kind: 'module', url: 'u' }, { kind: 'module', url: 'v' }, { kind: 'module', url: 'v' }]);
  });
});

describe('engine loading with shared modules', () => {
  // A loader that hands back what it was given for its module, as the engine it makes.
  const given: (ArrayBuffer | WebAssembly.Module)[] = [];
  const loader: EngineLoader = {
    name: 'Test',
    load: async (files) => {
      given.push(await engineModule(files, 'wasm/test.wasm'));
      return {} as RegexEngine;
    },
  };
  const loading = (fetchStatus: number, sharedModule: (url: string) => Promise<WebAssembly.Module>) =>
    createEngineLoading({
      base: 'glimmet://localhost/grep-worker.js',
      fetch: async () => ({ ...served(fetchStatus), json: async () => null }),
      loaders: { pcre2: loader } as never,
      sharedModule,
    });

  it('takes the shared module of the file’s address', async () => {
    const module = new WebAssembly.Module(emptyModule());
    const shared = vi.fn(async () => module);
    await loading(200, shared).loadEngine('pcre2');
    expect(shared).toHaveBeenCalledWith('glimmet://localhost/wasm/test.wasm');
    expect(given.at(-1)).toBe(module);
  });

  it('compiles its own when the owner gives none, and names the engine when the file is not served', async () => {
    const none = async () => {
      throw new Error('no module');
    };
    await loading(200, none).loadEngine('pcre2');
    expect(given.at(-1)).toBeInstanceOf(WebAssembly.Module);
    await expect(loading(404, none).loadEngine('pcre2')).rejects.toThrow('Couldn’t load the Test engine (404)');
  });
});

describe('the grep client’s workers', () => {
  it('get one compiled module for every worker that asks', async () => {
    const workers: (WorkerLike & { sent: unknown[] })[] = [];
    const fetchFile = vi.fn(async () => served());
    const client = createGrepClient({
      workers: 2,
      compiledModule: createModuleCompiler(fetchFile),
      makeWorker: () => {
        const worker = { sent: [] as unknown[], onmessage: null, postMessage: (m: unknown) => worker.sent.push(m), terminate() {} };
        workers.push(worker);
        return worker;
      },
    });
    client.prepare('pcre2', 40_000_000);
    expect(workers).toHaveLength(2);
    for (const worker of workers) worker.onmessage?.({ data: { kind: 'module', url: 'glimmet://localhost/wasm/pcre2.wasm' } });
    await vi.waitFor(() => expect(workers.every((worker) => worker.sent.length === 2)).toBe(true));
    const answers = workers.map((worker) => worker.sent[1] as ModuleAnswer);
    expect(answers[0].module).toBeInstanceOf(WebAssembly.Module);
    expect(answers[1].module).toBe(answers[0].module);
    expect(fetchFile).toHaveBeenCalledTimes(1);
  });
});
