// The javascript flavor in the real program: the page's matching worker answers runs on the web
// view's own engine (JavaScriptCore), through the same requests the run loop sends.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunResult } from '../../engines/contract';
import { jsEdgeCases } from '../../engines/javascript/edge-cases';
import { startGlimmet, type Started } from './harness';
import { exchangeWithWorker, type WorkerMessage } from './matching-worker';

let started: Started;
beforeAll(async () => {
  started = await startGlimmet();
});
afterAll(async () => {
  await started?.stop();
});

const exchange = (requests: object[]) => exchangeWithWorker(started.driver, requests);

const resultOf = (message: WorkerMessage): RunResult => {
  const { id: _id, ...result } = message;
  return result as unknown as RunResult;
};

describe('the javascript flavor in the program’s matching worker', () => {
  it('answers every edge case as JavaScriptCore does', async () => {
    const messages = await exchange(jsEdgeCases.map((c, i) => ({ id: i + 1, ...c.request })));
    expect(messages.filter((m) => 'loading' in m || 'loaded' in m)).toEqual([]);
    for (const [i, c] of jsEdgeCases.entries()) {
      const message = messages.find((m) => m.id === i + 1)!;
      expect(c.pick(resultOf(message)), c.name).toEqual(c.expected);
    }
  });

  it('runs on the kept subject, with groups, replacement and tests', async () => {
    const messages = await exchange([
      { id: 1, flavor: 'javascript', source: '(?<w>\\w)(\\d)?', flags: 'g', text: 'a1 é b', replacement: '[$<w>$2]', tests: ['x', '-'] },
      { id: 2, flavor: 'javascript', source: 'b', flags: '' },
      { id: 3, flavor: 'no-such-flavor', source: '.', flags: 'gu', text: '😀' },
    ]);
    expect(resultOf(messages[0])).toMatchObject({
      ok: true,
      truncated: false,
      matches: [
        { start: 0, end: 2, groups: [{ index: 1, name: 'w', start: 0, end: 1 }, { index: 2, start: 1, end: 2 }] },
        { start: 5, end: 6, groups: [{ index: 1, name: 'w', start: 5, end: 6 }] },
      ],
      replaced: { text: '[a1] é [b]', spans: [{ start: 0, end: 4 }, { start: 7, end: 10 }], count: 2 },
      tests: [{ start: 0, end: 1 }, null],
    });
    expect(resultOf(messages[1])).toMatchObject({ ok: true, matches: [{ start: 5, end: 6 }] });
    expect(resultOf(messages[2])).toMatchObject({ ok: true, matches: [{ start: 0, end: 2 }] });
  });
});
