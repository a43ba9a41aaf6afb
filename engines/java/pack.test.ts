// The Java pack's adapter over a stand-in pack (test-pack/java.mjs) that records what it is called
// with and answers what the test gives it.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { maxLength, type RunRequest } from '../contract';
import { hasExceptionReferences, JavaRegex, javaNeedsNewerEngineMessage, javaOffersNoEngineMessage } from './pack';

/** The stand-in pack's record: what it was called with, and what it answers next. */
interface StandIn {
  calls: Record<string, unknown>[];
  answers: unknown[];
  offerNothing?: boolean;
}
const standIn = (): StandIn => (globalThis as unknown as { standInPack: StandIn }).standInPack;
const packBase = fileURLToPath(new URL('./test-pack/', import.meta.url));
const request = (more: Partial<RunRequest> = {}): RunRequest => ({ flavor: 'java', source: 'a(b)?', flags: 'g', text: 'abab', ...more });
const answer = (value: unknown) => JSON.stringify(value);
const found = { ok: true, matches: [{ start: 0, end: 2, groups: [{ index: 1, start: 1, end: 2 }] }], truncated: false };

let javaEngine: JavaRegex;
beforeAll(async () => {
  javaEngine = await JavaRegex.load(packBase, () => true);
});
beforeEach(() => {
  standIn().calls.length = 0;
  standIn().answers.length = 0;
  standIn().offerNothing = false;
});

describe('Java pack', () => {
  it('hands glimmetJava one record, escapes decoded, and reads any answer as text', () => {
    standIn().answers.push({ toString: () => answer(found) });
    const result = javaEngine.run(request({ flavor: 'java', replacement: '\\n', replacementEscapes: true }), 20_000);
    expect(standIn().calls).toEqual([
      { run: { pattern: 'a(b)?', flags: 'g', text: 'abab', replacement: '\n', maxMatches: 20_000, tests: [], maxLength } },
    ]);
    expect(result).toMatchObject({ ok: false, error: expect.stringContaining('replaced text') });
  });

  it('starts the program with no arguments and java.wasm beside java.mjs', async () => {
    await JavaRegex.load(packBase, () => true);
    expect(standIn().calls).toEqual([{ started: [], wasm_path: `${packBase}java.wasm` }]);
  });

  it('fails with its own message when the program offers no engine', async () => {
    standIn().offerNothing = true;
    delete (globalThis as { glimmetJava?: unknown }).glimmetJava;
    await expect(JavaRegex.load(packBase, () => true)).rejects.toThrow(javaOffersNoEngineMessage);
  });

  it.each([
    ['refuses the probe', () => false],
    ['throws while validating', () => { throw new Error('no'); }],
  ])('fails at once, fetching nothing, when the web view %s', async (_name, validate) => {
    await expect(JavaRegex.load('/nowhere/', validate)).rejects.toThrow(javaNeedsNewerEngineMessage);
    expect(standIn().calls).toEqual([]);
  });

  it('asks the web view with the 35-byte probe', () => {
    let seen: Uint8Array | undefined;
    hasExceptionReferences((bytes) => ((seen = bytes), true));
    expect(seen?.length).toBe(35);
    expect(Buffer.from(seen!).toString('hex')).toBe('0061736d01000000010401600000030201000a0f010d000269 1f40010300 0b000b1a0b'.replace(/ /g, ''));
  });
});

describe('a Java pack that isn’t there', () => {
  // Node imports no module from an http address, so the import fails; the server's 404 for the
  // entry file then decides the message, as the host's `engine` scheme does.
  let server: Server;
  let base: string;
  beforeAll(async () => {
    server = createServer((_request, response) => {
      response.statusCode = 404;
      response.end();
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((done) => server.close(() => done())));

  it('says it isn’t in this build and where its pack goes', async () => {
    await expect(JavaRegex.load(`${base}/java/`, () => true)).rejects.toThrow(
      'The Java engine isn’t part of this build. To use it, put its pack in the folder engines/java next to the Glimmet program.',
    );
  });
});
