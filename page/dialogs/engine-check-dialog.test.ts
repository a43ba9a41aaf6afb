// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { engineCheckCases, type EngineCheckOutcome } from '../../engines/debug/engine-check';
import { fakeWorkers } from '../../engines/fake-workers';
import { checkReport, createEngineCheckDialog, type EngineCheckOptions } from './engine-check-dialog';

const catastrophic = engineCheckCases.at(-1)!.name;

/** Every case right, except the named ones, which got no match. */
const outcomes = (...wrong: string[]): EngineCheckOutcome[] =>
  engineCheckCases.map((c) => (wrong.includes(c.name) ? { name: c.name, got: { matches: [] }, ok: false } : { name: c.name, got: c.expect, ok: true }));


function open(options: EngineCheckOptions = {}) {
  document.body.replaceChildren();
  const workers = fakeWorkers();
  const copied: string[] = [];
  const dialog = createEngineCheckDialog({
    makeWorker: workers.makeWorker,
    now: () => new Date('2026-01-31T12:00:00.000Z'),
    userAgent: () => 'TestAgent/1',
    writeClipboard: async (text) => void copied.push(text),
    ...options,
  });
  dialog.open();
  const body = () => document.querySelector('.engine-check-body')!;
  return { dialog, workers, copied, body };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the engine check dialog', () => {
  it('says it is running, then agrees on all 41 with no list', () => {
    const { workers, body } = open({ engine: 'V8' });
    expect(body().textContent).toBe('Running 41 cases in V8…');
    expect(document.querySelector<HTMLElement>('.copy-button')!.hidden).toBe(true);
    workers.made[0].onmessage!({ data: outcomes() });
    expect(workers.made[0].terminated).toBe(true);
    expect(body().querySelector('p')!.textContent).toBe('V8 agrees with ECMAScript on 41 of 41 cases that engines have been known to get differently.');
    expect(body().querySelector('.engine-check-list')).toBeNull();
    expect(document.querySelector<HTMLElement>('.copy-button')!.hidden).toBe(false);
  });

  it.each([
    // engine, how the catastrophic case is listed, its known note shown
    ['JavaScriptCore', 'known', true, 'JavaScriptCore agrees'],
    ['V8', 'unknown', false, 'V8 agrees'],
    [undefined, 'unknown', false, 'this engine agrees'],
  ])('on %s lists the wrong catastrophic case as %s', (engine, kind, note, summary) => {
    const { workers, body } = open({ engine });
    workers.made[0].onmessage!({ data: outcomes(catastrophic) });
    const item = body().querySelector('.engine-check-list li')!;
    expect(item.className).toBe(kind);
    expect(item.querySelector('strong')!.textContent).toBe(catastrophic);
    expect(item.querySelector('code')!.textContent).toBe(`/(a+)+b/ on "${'a'.repeat(28)}xab"`);
    expect(item.textContent).toContain('Expected “ab” at 29; got no match.');
    expect(item.querySelector('.engine-check-known') !== null).toBe(note);
    expect(body().querySelector('p')!.textContent).toContain(`${summary} with ECMAScript on 40 of 41`);
  });

  it('stops a check that hangs, and a new open ends the check still running', async () => {
    const { dialog, workers, body } = open({ engine: 'JavaScriptCore' });
    dialog.open();
    expect(workers.made[0].terminated).toBe(true);
    workers.made[0].onmessage?.({ data: outcomes() });
    expect(body().textContent).toBe('Running 41 cases in JavaScriptCore…');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(workers.made[1].terminated).toBe(true);
    expect(body().textContent).toMatch(/^The check couldn’t run: it took longer than 15 s/);
  });

  it('says when the worker fails', () => {
    const { workers, body } = open();
    workers.made[0].onerror!({ message: 'Script error', preventDefault() {} });
    expect(body().textContent).toBe('The check couldn’t run: Script error');
  });

  it('copies the report, with the got line under the expected line', async () => {
    const { workers, copied } = open({ engine: 'JavaScriptCore' });
    workers.made[0].onmessage!({ data: outcomes(catastrophic) });
    document.querySelector<HTMLButtonElement>('.copy-button')!.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(copied[0]).toBe(checkReport('JavaScriptCore', 'TestAgent/1', new Date('2026-01-31T12:00:00.000Z'), outcomes(catastrophic)));
    const lines = copied[0].split('\n');
    expect(lines.slice(0, 4)).toEqual([
      'Glimmet engine check: JavaScriptCore',
      'TestAgent/1',
      '2026-01-31T12:00:00.000Z',
      'JavaScriptCore agrees with ECMAScript on 40 of 41 cases that engines have been known to get differently.',
    ]);
    expect(lines.slice(4)).toEqual([
      '',
      `${catastrophic} (known)`,
      `/(a+)+b/ on "${'a'.repeat(28)}xab"`,
      'expected {"matches":[{"at":29,"text":"ab","groups":["a"]}]}',
      'got      {"matches":[]}',
    ]);
    expect(document.querySelector('.copy-button')!.textContent).toBe('Copied');
    await vi.advanceTimersByTimeAsync(1500);
    expect(document.querySelector('.copy-button')!.textContent).toBe('Copy report');
  });
});
