import { gzipSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { damagedModuleMessage, fetchingPackedModule } from './packed-module';

const moduleUrl = 'engine://localhost/pyodide/pyodide.asm.wasm';
const module = new Uint8Array(20_000).map((_, k) => (k * 7) % 13);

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

describe('answering Pyodide’s fetch of its module', () => {
  it('answers the module from its packed copy, unpacked, as a WebAssembly module', async () => {
    const { fetchNow, asked } = host({ [`${moduleUrl}.gz`]: gzipSync(module), [moduleUrl]: new Uint8Array([1]) });
    const answer = await fetchingPackedModule(moduleUrl, fetchNow).fetch(moduleUrl);
    expect(answer.headers.get('content-type')).toBe('application/wasm');
    expect(new Uint8Array(await answer.arrayBuffer())).toEqual(module);
    expect(asked).toEqual([`${moduleUrl}.gz`]);
  });

  it('fetches the module as it is when the pack has no packed copy, and any other file as it is', async () => {
    const lock = new TextEncoder().encode('{}');
    const { fetchNow, asked } = host({ [moduleUrl]: module, 'engine://localhost/pyodide/pyodide-lock.json': lock });
    const packed = fetchingPackedModule(moduleUrl, fetchNow);
    expect(new Uint8Array(await (await packed.fetch(new URL(moduleUrl))).arrayBuffer())).toEqual(module);
    expect(new Uint8Array(await (await packed.fetch('engine://localhost/pyodide/pyodide-lock.json')).arrayBuffer())).toEqual(lock);
    expect(asked).toEqual([`${moduleUrl}.gz`, moduleUrl, 'engine://localhost/pyodide/pyodide-lock.json']);
  });

  it.each([
    ['with a byte changed', (packed: Uint8Array) => packed.map((byte, k) => (k === packed.length - 6 ? byte ^ 1 : byte))],
    ['cut short', (packed: Uint8Array) => packed.subarray(0, packed.length >> 1)],
  ])('fails the module’s body and says so when its packed copy arrives %s', async (_name, damage) => {
    const { fetchNow } = host({ [`${moduleUrl}.gz`]: damage(new Uint8Array(gzipSync(module))) });
    const packed = fetchingPackedModule(moduleUrl, fetchNow);
    const answer = await packed.fetch(moduleUrl);
    await expect(answer.arrayBuffer()).rejects.toThrow();
    await expect(packed.damaged).rejects.toThrow(damagedModuleMessage);
  });
});
