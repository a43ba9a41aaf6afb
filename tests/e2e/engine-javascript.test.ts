// The javascript flavor in the real program: the page's matching worker answers runs on the web
// view's own engine (JavaScriptCore), through the same requests the run loop sends.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunResult } from '../../engines/contract';
import { jsEdgeCases } from '../../engines/javascript/edge-cases';
import { startGlimmet, type Started } from './harness';

let started: Started;
beforeAll(async () => {
  started = await startGlimmet();
});
afterAll(async () => {
  await started?.stop();
});

type Message = { id: number } & Record<string, unknown>;

/** Posts requests to a fresh matching worker and collects every message until each has its answer. */
async function exchange(requests: object[]): Promise<Message[]> {
  const answer = (await started.driver.executeAsyncScript(
    `const [requests, done] = arguments;
     const worker = new Worker('matching-worker.js', { type: 'module' });
     const messages = [];
     const waiting = new Set(requests.map((r) => r.id));
     const timer = setTimeout(() => { worker.terminate(); done({ timedOut: messages }); }, 60000);
     worker.onerror = (event) => { clearTimeout(timer); done({ workerError: String(event.message) }); };
     worker.onmessage = (event) => {
       messages.push(event.data);
       if ('ok' in event.data) waiting.delete(event.data.id);
       if (waiting.size === 0) { clearTimeout(timer); worker.terminate(); done(messages); }
     };
     for (const request of requests) worker.postMessage(request);`,
    requests,
  )) as Message[] | { timedOut: Message[] } | { workerError: string };
  if (!Array.isArray(answer)) throw new Error(`the worker did not answer: ${JSON.stringify(answer).slice(0, 500)}`);
  return answer;
}

const resultOf = (message: Message): RunResult => {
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
