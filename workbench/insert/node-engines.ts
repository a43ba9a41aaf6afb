/**
 * The build's engines loaded in Node, for tests that check what the page writes against the
 * engine that will read it. Reads the modules from build/engines (made by `make engines`).
 */
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { messageOf, type RegexEngine } from '../../engines/contract';
import { createEngineLoading, type FetchedFile } from '../../engines/engine-loading';
import { nodeEngineFlavors, type FlavorId } from '../../flavors/registry';

const folder = fileURLToPath(new URL('../../build/engines/', import.meta.url));

/** The flavors whose engine this build carries and Node can run (JavaScript runs in `jsc` instead). */
export const builtEngineFlavors: readonly FlavorId[] = nodeEngineFlavors;

const loading = createEngineLoading({
  base: 'file:///engines/',
  fetch: async (url: string): Promise<FetchedFile> => {
    const path = folder + url.replace(/^.*\//, '');
    if (!existsSync(path)) throw new Error(`${path} is missing: build the engines first (make engines)`);
    const bytes = readFileSync(path);
    return {
      ok: true,
      status: 200,
      arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer,
      json: async () => JSON.parse(bytes.toString('utf8')) as unknown,
    };
  },
});

/** The engine of a flavor, its dialect bound. */
export async function nodeEngine(flavor: FlavorId): Promise<RegexEngine> {
  const engine = await loading.loadEngine(flavor);
  if (!engine) throw new Error(`no engine for ${flavor} in Node`);
  return engine;
}

/** The engine's refusal of a pattern, or null when it compiles. */
export function refusal(engine: RegexEngine, source: string, flags: string): string | null {
  try {
    engine.compile(source, flags);
    return null;
  } catch (error) {
    return messageOf(error);
  }
}
