import { describe, expect, it } from 'vitest';
import { createEngineClient, type WorkerLike } from './client';
import { createLoadedEngines } from './loaded-engines';
import type { FlavorId } from '../flavors/registry';

/** A worker that says `fields` of every request. */
function saying(...replies: Record<string, unknown>[]): WorkerLike {
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(message) {
      const id = (message as { id?: unknown }).id;
      if (id === undefined) return;
      for (const fields of replies) queueMicrotask(() => worker.onmessage?.({ data: { id, ...fields } }));
    },
  };
  return worker;
}

const found = { ok: true, matches: [], truncated: false, elapsed: 1 };

describe('the engines the program has loaded', () => {
  it.each<[string, FlavorId, Record<string, unknown>[], FlavorId[], FlavorId[]]>([
    ['a run answered', 'pcre2', [found], ['pcre2'], ['ruby']],
    ['a load finished, though its run then failed', 'ruby', [{ loading: 'ruby' }, { loaded: true }, { ok: false, error: 'x' }], ['ruby'], ['pcre2']],
    ['one dialect answered counts for its engine’s others', 'cpp-grep', [found], ['cpp-grep', 'cpp-ecmascript'], ['posix-ere']],
    ['an engine that didn’t load is not counted', 'go', [{ ok: false, error: 'The Go engine isn’t part of this build.', unavailable: true }], [], ['go']],
  ])('are recorded by an engine client: %s', async (_, flavor, replies, known, unknown) => {
    const loaded = createLoadedEngines();
    const client = createEngineClient(5_000, { makeWorker: () => saying(...replies), loaded });
    await client.run({ flavor, source: 'a', flags: '' }, 'a');
    expect(known.map((f) => loaded.has(f))).toEqual(known.map(() => true));
    expect(unknown.map((f) => loaded.has(f))).toEqual(unknown.map(() => false));
  });
});
