import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { createEngineLoading, type FetchedFile } from '../engine-loading';

const modulePath = fileURLToPath(new URL('../../build/engines/pcre2.wasm', import.meta.url));

/** Serves the page's `wasm/` files from the engine build's output, as the page bundle does. */
function servedFrom(status: number) {
  const asked: string[] = [];
  const fetch = async (url: string): Promise<FetchedFile> => {
    asked.push(url);
    if (!existsSync(modulePath)) throw new Error(`${modulePath} is missing: build the engines first (tools/build-engines.sh, or make engines)`);
    const bytes = readFileSync(modulePath);
    return {
      ok: status === 200,
      status,
      arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
      json: async () => null,
    };
  };
  return { fetch, asked };
}

describe('loading the PCRE2 engine', () => {
  it('fetches wasm/pcre2.wasm beside the worker once and runs the pcre2 flavor', async () => {
    const { fetch, asked } = servedFrom(200);
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch });
    expect(loading.needsLoading('pcre2')).toBe(true);
    const engine = await loading.loadEngine('pcre2');
    expect(loading.needsLoading('pcre2')).toBe(false);
    expect(engine!.run({ flavor: 'pcre2', source: '(?<d>\\d)', flags: 'g', text: 'a1b2' }, 20_000)).toMatchObject({
      ok: true,
      matches: [
        { start: 1, end: 2, groups: [{ index: 1, name: 'd', start: 1, end: 2 }] },
        { start: 3, end: 4, groups: [{ index: 1, name: 'd', start: 3, end: 4 }] },
      ],
    });
    await loading.loadEngine('pcre2');
    expect(asked).toEqual(['glimmet://localhost/wasm/pcre2.wasm']);
  });

  it('names PCRE2 and the status when the module is not served, and tries again next time', async () => {
    const { fetch, asked } = servedFrom(404);
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch });
    await expect(loading.loadEngine('pcre2')).rejects.toThrow('Couldn’t load the PCRE2 engine (404)');
    await expect(loading.loadEngine('pcre2')).rejects.toThrow('Couldn’t load the PCRE2 engine (404)');
    expect(asked).toHaveLength(2);
  });
});
