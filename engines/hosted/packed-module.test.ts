import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { damagedModuleMessage, fetchingPackedModule } from './packed-module';

const moduleUrl = 'engine://localhost/pyodide/pyodide.asm.wasm';
const lockUrl = 'engine://localhost/pyodide/pyodide-lock.json';
// A module exporting `f`, which answers 42.
const module = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f, 0x03, 0x02, 0x01, 0x00, 0x07, 0x05, 0x01,
  0x01, 0x66, 0x00, 0x00, 0x0a, 0x06, 0x01, 0x04, 0x00, 0x41, 0x2a, 0x0b,
]);

/** A fake host serving `files` by address (404 for any other), recording what was asked. */
function host(files: Record<string, Uint8Array>) {
  const asked: string[] = [];
  const fetchNow = async (input: RequestInfo | URL) => {
    const url = String(input);
    asked.push(url);
    const bytes = files[url];
    return bytes ? new Response(bytes as Uint8Array<ArrayBuffer>, { headers: { 'Content-Type': 'application/octet-stream' } }) : new Response(null, { status: 404 });
  };
  return { fetchNow, asked };
}

/** Instantiates the module the way Pyodide does, from its fetch of the module's address. */
async function instantiated(packed: ReturnType<typeof fetchingPackedModule>) {
  const { instance } = await packed.instantiateStreaming(packed.fetch(moduleUrl), {});
  return (instance.exports.f as () => number)();
}

describe('answering Pyodide’s fetch and instantiation of its module', () => {
  it('compiles the module once from its packed copy, however often it is asked for', async () => {
    const { fetchNow, asked } = host({ [`${moduleUrl}.gz`]: gzipSync(module), [moduleUrl]: new Uint8Array([1]) });
    const packed = fetchingPackedModule(moduleUrl, fetchNow);
    expect(await instantiated(packed)).toBe(42);
    expect(await instantiated(packed)).toBe(42);
    expect(asked).toEqual([`${moduleUrl}.gz`]);
  });

  it('compiles the module as it is when the pack has no packed copy', async () => {
    const { fetchNow, asked } = host({ [moduleUrl]: module });
    expect(await instantiated(fetchingPackedModule(moduleUrl, fetchNow))).toBe(42);
    expect(asked).toEqual([`${moduleUrl}.gz`, moduleUrl]);
  });

  it('fetches each other file of the pack once and answers it again whole, and leaves other addresses alone', async () => {
    const lock = new TextEncoder().encode('{}');
    const { fetchNow, asked } = host({ [lockUrl]: lock, 'engine://localhost/other/x.js': lock });
    const packed = fetchingPackedModule(moduleUrl, fetchNow);
    for (const input of [lockUrl, new URL(lockUrl)]) expect(new Uint8Array(await (await packed.fetch(input)).arrayBuffer())).toEqual(lock);
    expect((await packed.fetch('engine://localhost/pyodide/missing.json')).status).toBe(404);
    await packed.fetch('engine://localhost/other/x.js');
    await packed.fetch('engine://localhost/other/x.js');
    expect(asked).toEqual([lockUrl, 'engine://localhost/pyodide/missing.json', 'engine://localhost/other/x.js', 'engine://localhost/other/x.js']);
  });

  it('instantiates any other answer by WebAssembly’s own means', async () => {
    const { fetchNow } = host({});
    const given: unknown[] = [];
    const instantiate = (async (source: unknown) => {
      given.push(await source);
      return { instance: {}, module: {} };
    }) as unknown as typeof WebAssembly.instantiateStreaming;
    const other = new Response(module, { headers: { 'Content-Type': 'application/wasm' } });
    await fetchingPackedModule(moduleUrl, fetchNow, instantiate).instantiateStreaming(other, {});
    expect(given).toEqual([other]);
  });

  it('hands the module it compiled on, and a second load given it fetches and compiles nothing', async () => {
    const { fetchNow, asked } = host({ [`${moduleUrl}.gz`]: gzipSync(module) });
    const told: [string, WebAssembly.Module][] = [];
    const first = { get: () => undefined, compiled: (url: string, compiled: WebAssembly.Module) => told.push([url, compiled]) };
    const packed = fetchingPackedModule(moduleUrl, fetchNow, undefined, undefined, first);
    expect(await instantiated(packed)).toBe(42);
    expect(await instantiated(packed)).toBe(42);
    expect(told.map(([url]) => url)).toEqual([moduleUrl]);

    const handed = new Map(told);
    const compile = async () => Promise.reject(new Error('compiled again'));
    const second = { get: (url: string) => handed.get(url), compiled: () => told.push(['again', told[0][1]]) };
    expect(await instantiated(fetchingPackedModule(moduleUrl, fetchNow, undefined, compile, second))).toBe(42);
    expect(asked).toEqual([`${moduleUrl}.gz`]);
    expect(told).toHaveLength(1);
  });

  it.each([
    ['with a byte changed', () => gzipSync(module).map((byte, k, all) => (k === all.length - 6 ? byte ^ 1 : byte))],
    ['cut short', () => new Uint8Array(gzipSync(module)).subarray(0, 20)],
    ['whole but not a module', () => gzipSync(module.subarray(0, 12))],
  ])('fails the instantiation and says so when the module arrives %s', async (_name, damage) => {
    const { fetchNow } = host({ [`${moduleUrl}.gz`]: new Uint8Array(damage()) });
    const packed = fetchingPackedModule(moduleUrl, fetchNow);
    await expect(instantiated(packed)).rejects.toThrow(damagedModuleMessage);
    await expect(packed.damaged).rejects.toThrow(damagedModuleMessage);
  });
});
