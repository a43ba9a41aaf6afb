// Every engine the page or a worker loads keeps to its own scope: loading it and running a pattern
// leaves the global object as it was. Go's support code once left `process` there, which the code
// colourer then took for Node's.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { emulatedEngines } from './engines';
import { createEngineLoading, type FetchedFile } from '../engines/engine-loading';
import { provideEmulatedEngines } from '../engines/loaders';

/** The engines' files as the engine build leaves them, in build/engines. */
async function servedFile(url: string): Promise<FetchedFile> {
  const name = new URL(url).pathname.split('/').pop()!;
  const bytes = readFileSync(fileURLToPath(new URL(`../build/engines/${name}`, import.meta.url)));
  return {
    ok: true,
    status: 200,
    arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer,
    json: async () => JSON.parse(bytes.toString('utf8')),
  };
}

/**
 * Each global's name with its value. Node makes some globals (`crypto`, `performance`…) on first
 * read, turning an accessor into a value: those are read once first, so that only a change an
 * engine made shows.
 */
function globals(): Map<string, unknown> {
  const seen = new Map<string, unknown>();
  for (const name of Object.getOwnPropertyNames(globalThis)) seen.set(name, (globalThis as Record<string, unknown>)[name]);
  return seen;
}

describe('engines and the global object', () => {
  it('loading and running every engine leaves the globals as they were', async () => {
    provideEmulatedEngines(emulatedEngines);
    const loading = createEngineLoading({ base: 'glimmet://localhost/matching-worker.js', fetch: servedFile });
    const flavors = ['pcre2', 'go', 'rust', 're2', 'icu', 'posix-ere', 'cpp-ecmascript', 'lua', 'vim', 'ruby', 'perl', 'swift', 'emacs', 'vbscript'] as const;
    globals();
    const before = globals();
    for (const flavor of flavors) {
      const engine = await loading.loadEngine(flavor);
      const result = engine!.run({ flavor, source: 'b', flags: 'g', text: 'abc' }, 100);
      expect(result.ok, flavor).toBe(true);
    }
    const after = globals();
    const changed = [...new Set([...before.keys(), ...after.keys()])].filter((name) => !Object.is(before.get(name), after.get(name)));
    expect(changed).toEqual([]);
  }, 120_000);
});
