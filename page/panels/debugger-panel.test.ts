// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DebugClient } from '../../engines/debug/debug-client';
import { createDebugClient } from '../../engines/debug/debug-client';
import { idleWorkerLimit } from '../../engines/client';
import { fakeWorkers } from '../../engines/fake-workers';
import type { DebugRequest, DebugResult, DebugStep } from '../../engines/debug/steps';
import { createDebuggerPanel, cutAtCharacter, speedKey, storedSpeed, summaryOf, type DebugMark } from './debugger-panel';

/** A client that answers each request with what `answer` makes of it, and remembers the requests. */
function fakeClient(answer: (request: Omit<DebugRequest, 'id'>) => DebugResult) {
  const requests: Omit<DebugRequest, 'id'>[] = [];
  const client: DebugClient = {
    run: async (request) => {
      requests.push(request);
      return answer(request);
    },
    cancel() {},
  };
  return { client, requests };
}

const steps = (count: number, kind: DebugStep['kind'] = 'match'): DebugStep[] =>
  Array.from({ length: count }, (_, k) => ({ kind, pos: k % 3, start: 0, node: { start: 0, end: 1 }, end: (k % 3) + 1 }));

function setUp(result: DebugResult, over: { flavor?: string; pattern?: string; subject?: string | (() => string) } = {}) {
  const root = document.createElement('div');
  document.body.replaceChildren(root);
  const marks: (DebugMark | null)[] = [];
  const { client, requests } = fakeClient(() => result);
  const panel = createDebuggerPanel(
    root,
    {
      flavor: () => over.flavor ?? 'javascript',
      pattern: () => over.pattern ?? 'a|b',
      flags: () => 'g',
      suggestSubject: () => (typeof over.subject === 'function' ? over.subject() : over.subject ?? 'xab'),
      mark: (mark) => marks.push(mark),
    },
    { client },
  );
  const find = <T extends Element = HTMLElement>(selector: string) => root.querySelector(selector) as unknown as T;
  const refreshed = async () => {
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
  };
  return { root, panel, marks, requests, find, refreshed };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('the summary', () => {
  const ok = (over: Partial<DebugResult>): DebugResult => ({ steps: steps(4), match: null, stopped: false, ...over });
  it.each([
    ['no pattern', null, 'javascript', true, 'ab', 'Type a pattern to step through how it matches.'],
    ['an error', ok({ error: 'Invalid group' }), 'javascript', true, 'ab', 'Invalid group'],
    ['a match, line feeds shown', ok({ match: { start: 0, end: 3, groups: [] } }), 'javascript', true, 'a\nb', 'Matched “a↵b” at 0–3 after 4 steps, 0 backtracks.'],
    ['no match, PCRE2 unoptimized', ok({}), 'pcre2', false, 'ab', 'No match, after 4 steps, 0 backtracks. PCRE2’s own steps, without its optimizations.'],
    ['one step back, in the singular', ok({ steps: [...steps(2), ...steps(1, 'backtrack')] }), 'javascript', true, 'ab', 'No match, after 3 steps, 1 backtrack.'],
    ['one step, in the singular', ok({ steps: steps(1) }), 'javascript', true, 'ab', 'No match, after 1 step, 0 backtracks.'],
    ['a long match cut to 40', ok({ match: { start: 0, end: 45, groups: [] } }), 'javascript', true, 'x'.repeat(45), `Matched “${'x'.repeat(40)}…” at 0–45 after 4 steps, 0 backtracks.`],
    ['JavaScriptCore departing from the rules', ok({ match: { start: 1, end: 1, groups: [] }, engineDeparts: true }), 'javascript', true, '😀', 'Matched “” at 1–1 after 4 steps, 0 backtracks. JavaScriptCore’s own search departs from the language’s rules on this text (around characters above U+FFFF), so the match shown is the one it finds, not the one the steps lead to.'],
    ['PCRE2 finding another match as it runs', ok({ differsFromPlain: true }), 'pcre2', false, 'ab', 'No match, after 4 steps, 0 backtracks. PCRE2’s own steps, without its optimizations. As it runs for real, with its optimizations, PCRE2 finds another match here (its backtracking verbs allow that): tick “With PCRE2’s optimizations” to step through that one.'],
  ] as const)('%s', (_name, result, flavor, optimized, text, expected) => {
    expect(summaryOf(result, flavor, optimized, text, text).text).toBe(expected);
  });

  it.each([
    // steps, subject length → catastrophic or not
    [300_000, 1000, 'Stopped after 300,000 steps: the pattern backtracks catastrophically on this text.'],
    [300_000, 2000, 'Stopped after 300,000 steps, the most the debugger records. Try a shorter text, or step through the part you’re interested in.'],
    [150_000, 10, 'Stopped after 150,000 steps: the pattern backtracks catastrophically on this text.'],
  ])('%i steps stopped over %i characters', (count, length, expected) => {
    const result: DebugResult = { steps: new Array(count).fill({ kind: 'match', pos: 0, start: 0 }), match: null, stopped: true };
    const text = 'a'.repeat(length);
    expect(summaryOf(result, 'javascript', true, text, text)).toEqual({ text: expected, kind: 'error' });
  });

  it('steps through the first 100,000 units, never half a surrogate pair, and says so', async () => {
    const { find, requests, refreshed } = setUp({ steps: steps(2), match: null, stopped: false }, { subject: `${'a'.repeat(99_999)}😀b` });
    await refreshed();
    expect(requests[0].text.length).toBe(99_999);
    expect(find('.debug-summary').textContent).toContain(' Only the first 100,000 characters are stepped through.');
    expect(cutAtCharacter('a😀', 2)).toBe('a');
  });
});

describe('the panel', () => {
  it('follows the test text’s suggestion until the user writes a text of their own', async () => {
    let line = 'old line';
    const { find, requests, refreshed } = setUp({ steps: steps(2), match: null, stopped: false }, { subject: () => line });
    const subject = find<HTMLTextAreaElement>('.debug-subject');
    await refreshed();
    expect([subject.value, requests.at(-1)?.text]).toEqual(['old line', 'old line']);
    line = 'new line';
    await refreshed();
    expect([subject.value, requests.at(-1)?.text]).toEqual(['new line', 'new line']);
    subject.value = 'mine';
    subject.dispatchEvent(new Event('input'));
    line = 'newer line';
    await refreshed();
    expect([subject.value, requests.at(-1)?.text]).toEqual(['mine', 'mine']);
  });

  it('disables the controls without a pattern, and names the flavors it steps through otherwise', async () => {
    const none = setUp({ steps: steps(3), match: null, stopped: false }, { pattern: '' });
    await none.refreshed();
    expect(none.find('.debug-summary').textContent).toBe('Type a pattern to step through how it matches.');
    expect(none.find<HTMLButtonElement>('.debug-button').disabled).toBe(true);
    expect(none.requests).toEqual([]);

    const go = setUp({ steps: steps(3), match: null, stopped: false }, { flavor: 'go' });
    await go.refreshed();
    expect(go.find('.debug-summary').textContent).toBe(
      'The debugger steps through JavaScript and PCRE2 patterns; Go has no way to show its steps yet. Switch the flavor to one of those to step through a pattern that uses no Go-only syntax.',
    );
    expect(go.requests).toEqual([]);
  });

  it.each([
    [50, 0],
    [51, 1],
  ])('with %i steps shows %i hot spots', async (count, buttons) => {
    const { find, root, refreshed } = setUp({ steps: steps(count), match: null, stopped: false });
    await refreshed();
    expect(root.querySelectorAll('.debug-hot')).toHaveLength(buttons);
    if (buttons > 0) expect(find('.debug-hot').textContent).toBe('a 100%');
  });

  it('moves by buttons and keys, marks each step, and writes user text as text', async () => {
    const result: DebugResult = {
      steps: [
        { kind: 'attempt', pos: 0, start: 0 },
        { kind: 'fail', pos: 0, start: 0, node: { start: 0, end: 1 } },
        { kind: 'backtrack', pos: 0, start: 0, node: { start: 2, end: 3 }, note: 'alternative 2' },
        { kind: 'match', pos: 0, start: 0, node: { start: 2, end: 3 }, end: 1 },
        { kind: 'success', pos: 1, start: 0 },
      ],
      match: { start: 0, end: 1, groups: [] },
      stopped: false,
    };
    const { find, root, marks, refreshed } = setUp(result, { subject: '<b>x' });
    await refreshed();
    const step = () => find('.debug-step').textContent;
    expect(step()).toBe('Try a match starting at 0');
    find<HTMLButtonElement>('.debug-button:nth-of-type(4)').click();
    expect(step()).toBe('“a” failed at 0');
    expect(find('.debug-tried').textContent).toBe('<');
    expect(find('.debug-text').innerHTML).not.toContain('<b>');
    root.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    expect(step()).toBe('Backtrack to “b”: alternative 2');
    root.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
    expect(step()).toBe('Match found: 0–1');
    expect(find('.debug-found').textContent).toBe('<');
    find<HTMLElement>('.debug-list li:nth-child(2)').click();
    expect(step()).toBe('“a” failed at 0');
    expect(find('.debug-row.current').textContent).toBe('✗“a” failed at 0');
    root.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageUp', bubbles: true }));
    expect(step()).toBe('Try a match starting at 0');
    expect(find('.debug-counter').textContent).toBe('1 / 5');
    expect(marks).toContainEqual({ span: { start: 0, end: 1 }, kind: 'fail' });
    expect(marks).toContainEqual({ span: { start: 2, end: 3 }, kind: 'backtrack' });
    expect(marks.at(-1)).toBeNull();
  });

  it.each([
    // speed, elapsed ms → steps moved
    [1000, 16, 16],
    [1000, 160, 160],
    [2, 499, 0],
    [2, 500, 1],
  ])('plays at %i/s: after %i ms it has moved %i steps', async (speed, elapsed, moved) => {
    localStorage.setItem(speedKey, String(speed));
    const { find, refreshed } = setUp({ steps: steps(1000), match: null, stopped: false });
    await refreshed();
    find<HTMLButtonElement>('.debug-button:nth-of-type(3)').click();
    expect(find('.debug-button:nth-of-type(3)').getAttribute('aria-label')).toBe('Pause');
    await vi.advanceTimersByTimeAsync(elapsed);
    expect(find<HTMLInputElement>('.debug-slider').value).toBe(String(moved));
  });

  it('plays from the first step when the last is showing, and stops at the end', async () => {
    const { find, root, refreshed } = setUp({ steps: steps(5), match: null, stopped: false });
    await refreshed();
    root.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
    find<HTMLButtonElement>('.debug-button:nth-of-type(3)').click();
    expect(find<HTMLInputElement>('.debug-slider').value).toBe('0');
    await vi.advanceTimersByTimeAsync(2000);
    expect(find<HTMLInputElement>('.debug-slider').value).toBe('4');
    expect(find('.debug-button:nth-of-type(3)').getAttribute('aria-label')).toBe('Play');
  });

  it.each([
    ['7', 15],
    ['1000', 1000],
    [null, 15],
  ])('reads a stored speed of %s as %i', (stored, speed) => {
    if (stored !== null) localStorage.setItem(speedKey, stored);
    expect(storedSpeed()).toBe(speed);
  });

  it('keeps the step and its mark when asked again the same, and asks again after a failed run', async () => {
    let answer: DebugResult = { steps: steps(5), match: null, stopped: false };
    const root = document.createElement('div');
    document.body.replaceChildren(root);
    const marks: (DebugMark | null)[] = [];
    const { client, requests } = fakeClient(() => answer);
    const panel = createDebuggerPanel(root, { flavor: () => 'javascript', pattern: () => 'a|b', flags: () => '', suggestSubject: () => 'xab', mark: (mark) => marks.push(mark) }, { client });
    const slider = () => root.querySelector<HTMLInputElement>('.debug-slider')!.value;
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
    root.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
    panel.hide();
    expect(marks.at(-1)).toBeNull();
    // A finished search asks again with nothing changed: the user stays at the last step, marked.
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
    expect([requests.length, slider()]).toEqual([1, '4']);
    expect(marks.at(-1)).toEqual({ span: { start: 0, end: 1 }, kind: 'match' });

    answer = { steps: [], match: null, stopped: false, error: 'The debugger could not load' };
    root.querySelector<HTMLInputElement>('.debug-subject')!.value = 'other';
    root.querySelector('.debug-subject')!.dispatchEvent(new Event('input'));
    await vi.advanceTimersByTimeAsync(300);
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
    expect(requests.map((r) => r.text)).toEqual(['xab', 'other', 'other']);
  });

  it('keeps only the newest answer', async () => {
    const answers: ((result: DebugResult) => void)[] = [];
    const client: DebugClient = { run: () => new Promise((resolve) => answers.push(resolve)), cancel() {} };
    const root = document.createElement('div');
    let pattern = 'a';
    const panel = createDebuggerPanel(root, { flavor: () => 'javascript', pattern: () => pattern, flags: () => '', suggestSubject: () => 'a', mark() {} }, { client });
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
    pattern = 'ab';
    panel.refresh();
    await vi.advanceTimersByTimeAsync(300);
    answers[1]({ steps: steps(2), match: null, stopped: false });
    answers[0]({ steps: steps(9), match: null, stopped: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(root.querySelector('.debug-counter')!.textContent).toBe('1 / 2');
  });
});

describe('the worker client', () => {
  const request = { flavor: 'javascript', source: 'a', flags: '', text: 'a', optimized: false };

  it('stops a request after its limit and starts a new worker for the next', async () => {
    const { made, makeWorker } = fakeWorkers();
    const client = createDebugClient({ makeWorker, limit: 15_000 });
    const answer = client.run(request);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await answer).toEqual({ steps: [], match: null, stopped: true, error: 'Stopped after 15 s without finishing.' });
    expect(made[0].terminated).toBe(true);
    void client.run(request);
    expect(made).toHaveLength(2);
  });

  it('abandons a request still in flight for a new one, and drops answers of other numbers', async () => {
    const { made, makeWorker } = fakeWorkers();
    const client = createDebugClient({ makeWorker });
    let firstAnswered = false;
    void client.run(request).then(() => (firstAnswered = true));
    const second = client.run(request);
    expect(made[0].terminated).toBe(true);
    const result: DebugResult = { steps: [], match: null, stopped: false };
    made[1].onmessage?.({ data: { id: 1, result: { ...result, error: 'old' } } });
    made[1].onmessage?.({ data: { id: 2, result } });
    expect(await second).toEqual(result);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(firstAnswered).toBe(false);
  });

  it('terminates a worker left five minutes without a request; the next request starts a fresh one', async () => {
    const { made, makeWorker } = fakeWorkers();
    const client = createDebugClient({ makeWorker });
    const result: DebugResult = { steps: [], match: null, stopped: false };
    const answered = client.run(request);
    made[0].onmessage?.({ data: { id: 1, result } });
    expect(await answered).toEqual(result);
    await vi.advanceTimersByTimeAsync(idleWorkerLimit - 1);
    expect(made[0].terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(made[0].terminated).toBe(true);
    const next = client.run(request);
    expect(made).toHaveLength(2);
    made[1].onmessage?.({ data: { id: 2, result } });
    expect(await next).toEqual(result);
  });
});
