// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RunResult } from '../engines/contract';
import { replaceWholeText } from './editors/editors';
import { reloadSettingsForTests } from './host/settings';
import { createFakeShell } from '../files/shell';
import { createHistoryStore } from '../workbench/insert/history';
import type { HistoryEntry } from '../workbench/insert/history';
import { startWorkbench } from './workbench';
import { createPatternAnalysis } from './analysis';
import type { PomskyCompiler } from '../engines/pomsky/pomsky';
import { byId } from './widgets/element';

const page = readFileSync(join(__dirname, 'index.html'), 'utf8');
const body = page.slice(page.indexOf('<body>') + 6, page.indexOf('</body>'));

/** A matching worker whose answer the test decides: no match, unless `answer` says otherwise. */
function scriptedWorker(answer: () => RunResult) {
  const worker = {
    onmessage: null as ((event: { data: unknown }) => void) | null,
    onerror: null,
    postMessage(message: unknown) {
      const { id } = message as { id: number };
      queueMicrotask(() => worker.onmessage?.({ data: { id, ...answer() } }));
    },
    terminate() {},
  };
  return worker;
}

const noMatch: RunResult = { ok: true, matches: [], truncated: false, elapsed: 0.1 };

function start(record: Record<string, unknown>, answer: () => RunResult = () => noMatch, history = createHistoryStore({ read: () => null, write: () => true })) {
  localStorage.setItem('glimmet:v1', JSON.stringify({ text: 'aaa', ...record }));
  document.body.innerHTML = body;
  const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: () => scriptedWorker(answer), history });
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

const treeLabels = () => [...byId('explain-pattern').querySelectorAll('.tree-label')].map((l) => l.textContent);
const flagButton = (letter: string) => byId('flags').querySelector<HTMLButtonElement>(`button[data-flag="${letter}"]`)!;

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('the explanation', () => {
  it('is drawn only while Explain is shown, once when it is selected, and after a pause for a long pattern', async () => {
    const bench = start({ pattern: 'ab', tab: 'matches' });
    expect(treeLabels()).toEqual([]);
    replaceWholeText(bench.editors.pattern, 'x+');
    await vi.advanceTimersByTimeAsync(0);
    expect(treeLabels()).toEqual([]);
    bench.selectTab('explain');
    expect(treeLabels()).toEqual(['Match the character “x” literally (case sensitive)', expect.stringContaining('Between one and unlimited')]);
    replaceWholeText(bench.editors.pattern, 'y'.repeat(2_001));
    await vi.advanceTimersByTimeAsync(200);
    expect(treeLabels()[0]).toContain('“x”');
    await vi.advanceTimersByTimeAsync(60);
    expect(treeLabels()[0]).toContain('“yyy');
  });

  it('shows the replacement’s rows in Replace mode', async () => {
    start({ pattern: '(a)', replace: true, replacement: '[$1]' });
    await vi.advanceTimersByTimeAsync(0);
    expect(byId('explain-replacement-section').hidden).toBe(false);
    expect([...byId('explain-replacement').querySelectorAll('.tree-label')].map((l) => l.textContent)).toEqual([
      'Insert “[” literally', 'Insert the text captured by group 1', 'Insert “]” literally',
    ]);
  });
});

describe('flags', () => {
  it('marks a flag the pattern turns on itself', () => {
    start({ flavor: 'pcre2', pattern: '(?i)abc', flags: '' });
    expect(flagButton('i').hasAttribute('data-inline')).toBe(true);
    expect(flagButton('i').title).toBe('caseless: turned on by (?i) in the pattern');
    expect(flagButton('m').hasAttribute('data-inline')).toBe(false);
  });

  it('keeps JavaScript’s u and v apart', () => {
    const bench = start({ pattern: 'a', flags: 'gu' });
    flagButton('v').click();
    expect(bench.currentFlags()).toBe('gv');
    expect(flagButton('u').getAttribute('aria-pressed')).toBe('false');
    flagButton('u').click();
    expect(bench.currentFlags()).toBe('gu');
  });
});

describe('the error line and the backtracking bar', () => {
  it('says "Unfinished: …" for an unclosed group, without marking the pattern invalid', async () => {
    start({ pattern: '(ab' }, () => ({ ok: false, error: 'Invalid regular expression: /(ab/: Unterminated group' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(byId('error').hidden).toBe(false);
    expect(byId('error').textContent).toBe('Unfinished: missing “)” to close this group.');
    expect(byId('error').classList.contains('unfinished')).toBe(true);
    expect(byId('error').title).toBe(
      'Unfinished: missing “)” to close this group.\nJavaScript says: Invalid regular expression: /(ab/: Unterminated group',
    );
    expect(document.querySelector('.pattern')!.classList.contains('invalid')).toBe(false);
  });

  it('puts the page’s own sentence first and the engine’s words in the title', async () => {
    start({ pattern: 'a**' }, () => ({ ok: false, error: 'Invalid regular expression: nothing to repeat' }));
    await vi.advanceTimersByTimeAsync(0);
    const sentence = '“**”: a quantifier can’t follow another; to repeat a repetition, put it in a group, as (?:…*)*';
    expect(byId('error').textContent).toBe(sentence);
    expect(byId('error').title).toBe(`${sentence}\nJavaScript says: Invalid regular expression: nothing to repeat`);
    expect(document.querySelector('.pattern')!.classList.contains('invalid')).toBe(true);
  });

  it('offers a safer form for a nested repetition, not under Go, and beside the engine’s error', async () => {
    start({ flavor: 'go', pattern: '(a+)+' });
    await vi.advanceTimersByTimeAsync(0);
    expect(byId('backtracking').hidden).toBe(true);
    start({ flavor: 'pcre2', pattern: '(a+)+' }, () => ({ ok: false, error: 'Matching error: match limit exceeded' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(byId('error').hidden).toBe(false);
    expect(byId('backtracking').hidden).toBe(false);
    const bench = start({ flavor: 'pcre2', pattern: '(a+)+' });
    await vi.advanceTimersByTimeAsync(0);
    const use = byId('backtracking').querySelector('button')!;
    expect(use.textContent).toMatch(/^Use /);
    use.click();
    expect(bench.editors.pattern.state.doc.toString()).toBe(use.textContent!.slice(4));
  });

  it('does nothing with a stale Use button once the risky text has changed', async () => {
    const bench = start({ flavor: 'pcre2', pattern: '(a+)+' });
    await vi.advanceTimersByTimeAsync(0);
    const use = byId('backtracking').querySelector('button')!;
    // A paste replaces the pattern; the bar waits for the next run's answer.
    bench.editors.pattern.dispatch({ changes: { from: 0, to: 5, insert: '(b+)+' } });
    use.click();
    expect(bench.editors.pattern.state.doc.toString()).toBe('(b+)+');
  });
});

describe('code pasted as the pattern', () => {
  it('holds back the error line, the pattern’s red border and its marks while the bar asks which pattern to use', async () => {
    const bench = start({ pattern: '' }, () => ({ ok: false, error: 'Invalid regular expression: nothing to repeat' }));
    const shown = () => ({
      error: !byId('error').hidden,
      invalid: document.querySelector('.pattern')!.classList.contains('invalid'),
      marks: document.querySelectorAll('#pattern-editor .lint').length > 0,
    });
    bench.editors.pattern.dispatch({
      changes: { from: 0, insert: 'const a = /(a+)+b/g;\nconst b = /[xx]y/;' },
      userEvent: 'input.paste',
    });
    await vi.advanceTimersByTimeAsync(500);
    expect(byId('convert-title').textContent).toMatch(/ Which one\?$/);
    expect(shown()).toEqual({ error: false, invalid: false, marks: false });
    // Kept as pasted, the pasted text is the pattern, and what it says of it shows.
    byId('convert-keep').click();
    await vi.advanceTimersByTimeAsync(500);
    expect(shown()).toEqual({ error: true, invalid: true, marks: true });
  });
});

describe('a Pomsky expression', () => {
  it('is compiled once for each edit, however many parts then ask what runs', async () => {
    const compiled: string[] = [];
    const compiler = {
      compile: (expression: string) => (compiled.push(expression), { regex: expression.replace(/"/g, ''), diagnostics: [] }),
    } as unknown as PomskyCompiler;
    localStorage.setItem('glimmet:v1', JSON.stringify({ text: 'aab', flavor: 'pomsky-pcre2', pattern: '"a"' }));
    document.body.innerHTML = body;
    const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), {
      makeWorker: () => scriptedWorker(() => noMatch),
      analysis: (host) => createPatternAnalysis({ ...host, loadPomsky: async () => compiler }),
    });
    bench.editors.pattern.contentDOM.blur();
    await vi.advanceTimersByTimeAsync(100);
    expect(compiled.at(-1)).toBe('"a"');
    compiled.length = 0;
    replaceWholeText(bench.editors.pattern, '"ab"');
    await vi.advanceTimersByTimeAsync(100);
    expect(bench.road.query()).toEqual({ ok: true, flavor: 'pcre2', source: 'ab', flags: expect.any(String) });
    expect(compiled).toEqual(['"ab"']);
  });
});

describe('history', () => {
  it('records a Python pattern only after a run succeeded, and never a Pomsky expression', async () => {
    const recorded: HistoryEntry[] = [];
    const history = { record: (entry: HistoryEntry) => recorded.push(entry) > 0, list: () => recorded, remove() {}, clear() {} };
    let answer: RunResult = { ok: false, error: 'bad' };
    const bench = start({ flavor: 'python', pattern: 'a(' }, () => answer, history);
    await vi.advanceTimersByTimeAsync(0);
    expect(bench.road.loop.error).toBe('bad');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(recorded).toEqual([]);
    answer = noMatch;
    replaceWholeText(bench.editors.pattern, 'a+');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(recorded.map((e) => [e.flavor, e.pattern, e.matches])).toEqual([['python', 'a+', 0]]);
    bench.selectFlavor('pomsky-pcre2');
    replaceWholeText(bench.editors.pattern, '"x"');
    await vi.advanceTimersByTimeAsync(2_000);
    expect(recorded).toHaveLength(1);
  });

  it('records a long JavaScript pattern by its run, without compiling it again on the page', async () => {
    const recorded: HistoryEntry[] = [];
    const history = { record: (entry: HistoryEntry) => recorded.push(entry) > 0, list: () => recorded, remove() {}, clear() {} };
    let answer: RunResult = { ok: false, error: 'Invalid regular expression: too many groups' };
    const bench = start({ pattern: 'a' }, () => answer, history);
    const compiled = vi.spyOn(globalThis, 'RegExp');
    // The page's own constructor would accept it; the engine that ran it did not.
    replaceWholeText(bench.editors.pattern, '(a)'.repeat(1_000));
    await vi.advanceTimersByTimeAsync(2_000);
    const long = () => recorded.filter((e) => e.pattern.length > 2_000).map((e) => e.pattern.slice(0, 3));
    expect(long()).toEqual([]);
    answer = noMatch;
    replaceWholeText(bench.editors.pattern, '(b)'.repeat(1_000));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(long()).toEqual(['(b)']);
    expect(compiled.mock.calls.filter(([source]) => typeof source === 'string' && source.length > 2_000)).toEqual([]);
    compiled.mockRestore();
  });

  it('steps back and forth with Alt-ArrowUp and Alt-ArrowDown', async () => {
    const history = createHistoryStore({ read: () => null, write: () => true });
    history.record({ pattern: 'older', flags: 'g', at: 1 });
    const bench = start({ pattern: '' }, () => noMatch, history);
    const key = (k: string) =>
      bench.editors.pattern.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: k, altKey: true, bubbles: true, cancelable: true }));
    key('ArrowDown');
    expect(bench.editors.pattern.state.doc.toString()).toBe('');
    key('ArrowUp');
    expect(bench.editors.pattern.state.doc.toString()).toBe('older');
    replaceWholeText(bench.editors.pattern, 'newest');
    expect(bench.history.record()).toBe(true);
    key('ArrowUp');
    key('ArrowUp');
    expect(bench.editors.pattern.state.doc.toString()).toBe('older');
    key('ArrowDown');
    expect(bench.editors.pattern.state.doc.toString()).toBe('newest');
  });

  it('steps through patterns only: the replacement being written stays, and a step always shows another pattern', async () => {
    const history = createHistoryStore({ read: () => null, write: () => true });
    history.record({ pattern: 'oldest', flags: 'g', at: 1 });
    history.record({ pattern: 'older', flags: 'g', replacement: '', at: 2 });
    history.record({ pattern: 'now', flags: 'g', replacement: 'then', at: 3 });
    const bench = start({ pattern: 'now', flags: 'g', replace: true, replacement: 'mine' }, () => noMatch, history);
    const key = (k: string) =>
      bench.editors.pattern.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: k, altKey: true, bubbles: true, cancelable: true }));
    const shown = () => [bench.editors.pattern.state.doc.toString(), bench.editors.replacement.state.doc.toString(), byId('replace-row').hidden];
    expect(shown()).toEqual(['now', 'mine', false]);
    // "now" with the replacement "then" shows the same pattern: the step goes on to "older".
    key('ArrowUp');
    expect(shown()).toEqual(['older', 'mine', false]);
    key('ArrowUp');
    expect(shown()).toEqual(['oldest', 'mine', false]);
    key('ArrowDown');
    key('ArrowDown');
    expect(shown()[0]).toBe('now');
    expect(shown().slice(1)).toEqual(['mine', false]);
  });
});
