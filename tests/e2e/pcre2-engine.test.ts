// The pcre2 flavor in the real program: the matching worker that the page bundles fetches the
// PCRE2 module from the page's own files and answers runs on JavaScriptCore's WebAssembly.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGlimmet, type Started } from './harness';
import { exchangeWithWorker } from './matching-worker';

let started: Started;
beforeAll(async () => {
  started = await startGlimmet();
});
afterAll(async () => {
  await started?.stop();
});

const exchange = async (requests: object[]): Promise<unknown[]> => exchangeWithWorker(started.driver, requests);

describe('pcre2 in the matching worker of the program', () => {
  it('loads the module once, then answers matches, replacement, tests and errors', async () => {
    const messages = await exchange([
      { id: 1, flavor: 'pcre2', source: '(?<user>\\w+)@(\\w+)', flags: 'g', text: 'a@b, 😀 cd@ef', replacement: '$2@${user}', tests: ['x@y', 'none'] },
      { id: 2, flavor: 'pcre2', source: '(abc', flags: 'g' },
      { id: 3, flavor: 'pcre2', source: '', flags: 'g' },
    ]);
    expect(messages.slice(0, 2)).toEqual([{ id: 1, loading: 'pcre2' }, { id: 2, loading: 'pcre2' }]);
    const answer = (id: number) => messages.find((m) => (m as { id: number }).id === id && 'ok' in (m as object));
    expect(answer(1)).toMatchObject({
      ok: true,
      truncated: false,
      matches: [
        { start: 0, end: 3, groups: [{ index: 1, name: 'user', start: 0, end: 1 }, { index: 2, start: 2, end: 3 }] },
        { start: 8, end: 13, groups: [{ index: 1, name: 'user', start: 8, end: 10 }, { index: 2, start: 11, end: 13 }] },
      ],
      replaced: { text: 'b@a, 😀 ef@cd', spans: [{ start: 0, end: 3 }, { start: 8, end: 13 }], count: 2 },
      tests: [{ start: 0, end: 3 }, null],
    });
    expect(answer(2)).toEqual({ id: 2, ok: false, error: 'Missing closing parenthesis at position 4' });
    // The kept subject: 13 units, so 14 empty matches, and a surrogate pair is stepped over whole.
    const empty = answer(3) as { ok: true; matches: { start: number }[] };
    expect(empty.matches.map((m) => m.start)).toEqual([0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13]);
  });
});
