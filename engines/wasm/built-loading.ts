// For tests and sweeps in Node: the engines loaded through the loader table as a worker loads them,
// each file fetched from the build's output (build/engines/).

import { createEngineLoading, type EngineLoading, type FetchedFile } from '../engine-loading';
import { builtModule } from './built-module';

/** An engine loading whose files come from build/engines/ (a missing one fails saying how to build it). */
export function builtEngineLoading(): EngineLoading {
  return createEngineLoading({
    base: 'glimmet://localhost/matching-worker.js',
    fetch: async (url: string): Promise<FetchedFile> => {
      const file = url.replace(/^.*\/wasm\//, '').replace(/^.*\/(emacs-tables\.json)$/, '$1');
      const bytes = builtModule(file);
      return {
        ok: true,
        status: 200,
        arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer,
        json: async () => JSON.parse(Buffer.from(bytes).toString('utf8')),
      };
    },
  });
}
