// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell } from '../files/shell';
import { replaceWholeText } from './editors/editors';
import { reloadSettingsForTests } from './host/settings';
import { pageBody, quietWorker } from './test-page';
import { byId } from './widgets/element';
import { startWorkbench } from './workbench';
import { createPatternAnalysis, readOffThreadFrom } from './analysis';
import { marksIn } from './editors/marks';
import { createPatternReader, type ReadingWorker } from '../workbench/run/pattern-reading';
import { heldWorker } from '../workbench/run/pattern-reading.testing';
import type { FlavorId } from '../flavors/registry';
import type { PageCommandRunner } from '../workbench/state/commands';

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

/** A workbench whose analysis reads long patterns through `worker` (none: all on the main thread). */
function start(record: Record<string, unknown>, worker: ReadingWorker | null) {
  localStorage.setItem('glimmet:v1', JSON.stringify({ text: 'aaa', tab: 'explain', ...record }));
  document.body.innerHTML = pageBody;
  const reader = worker ? createPatternReader(() => worker) : null;
  const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), {
    analysis: (host) => createPatternAnalysis(host, reader),
    makeWorker: quietWorker,
  });
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

/** What the analysis shows: the explanation's lines, the lint marks, the pressed and inline flags. */
function shown(bench: ReturnType<typeof start>) {
  const lint: string[] = [];
  for (const cursor = marksIn(bench.editors.pattern.state, 'lint').iter(); cursor.value !== null; cursor.next()) {
    lint.push(`${cursor.from}-${cursor.to} ${cursor.value.spec.attributes.title}`);
  }
  return {
    tree: [...byId('explain-pattern').querySelectorAll('.tree-row')].map((row) => `${row.getAttribute('data-start')} ${row.textContent}`),
    lint,
    inline: [...byId('flags').querySelectorAll('button[data-inline]')].map((button) => button.textContent),
    backtracking: byId('backtracking').textContent,
  };
}

describe('a long pattern', () => {
  // Long enough to be read off the main thread, with an inline flag, a lint finding and a nested repetition.
  const long = '(?i)' + '(a+)+b{2,1}'.repeat(Math.ceil(readOffThreadFrom / 11) + 1);

  it('is read by the worker, the page drawing nothing of it until the reading comes, then all the main thread draws', async () => {
    const here = start({ flavor: 'pcre2' }, null);
    replaceWholeText(here.editors.pattern, long);
    await vi.advanceTimersByTimeAsync(1_000);
    const expected = shown(here);
    expect(expected.tree.length).toBeGreaterThan(10);
    expect(expected.lint.length).toBeGreaterThan(10);
    expect(expected.inline).toEqual(['i']);
    expect(expected.backtracking).not.toBe('');

    const worker = heldWorker();
    const bench = start({ flavor: 'pcre2' }, worker);
    const before = shown(bench);
    replaceWholeText(bench.editors.pattern, long);
    await vi.advanceTimersByTimeAsync(1_000);
    // The page goes on while the worker reads: the last pattern's explanation stays, no lint yet.
    expect(worker.asked.map((ask) => [ask.source === long, ask.explain])).toEqual([[true, 'tree']]);
    expect(shown(bench)).toEqual({ ...before, lint: [] });
    worker.deliver();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shown(bench)).toEqual(expected);
    expect(bench.editors.pattern.state.doc.toString()).toBe(long);
  });

  it('shows its lint when the reading comes, and draws its explanation only after the page has drawn a frame since', async () => {
    // The page's frames are held until the test lets them through.
    const frames: FrameRequestCallback[] = [];
    const spy = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((frame) => frames.push(frame));
    try {
      const worker = heldWorker();
      const bench = start({ flavor: 'pcre2' }, worker);
      const before = shown(bench).tree;
      replaceWholeText(bench.editors.pattern, long);
      await vi.advanceTimersByTimeAsync(1_000);
      worker.deliver();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(shown(bench).lint.length).toBeGreaterThan(10);
      expect(shown(bench).tree).toEqual(before);
      for (const frame of frames.splice(0)) frame(performance.now());
      // The explanation's task, then the big tree's first slice in the task after it.
      await vi.advanceTimersByTimeAsync(10);
      expect(shown(bench).tree.length).toBeGreaterThan(10);
      expect(shown(bench).tree.at(-1)).toMatch(/^\d+ /);
      expect(shown(bench).tree).not.toEqual(before);
    } finally {
      spy.mockRestore();
    }
  });

  it('reads only the last of the edits made while a reading runs, and a short pattern on the main thread at once', async () => {
    const worker = heldWorker();
    const bench = start({ flavor: 'pcre2', tab: 'matches' }, worker);
    for (const end of ['x', 'y', 'z']) {
      replaceWholeText(bench.editors.pattern, long + end);
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(worker.asked.map((ask) => [ask.source.slice(-1), ask.explain])).toEqual([['x', null]]);
    worker.deliver();
    await vi.advanceTimersByTimeAsync(0);
    expect(worker.asked.map((ask) => ask.source.slice(-1))).toEqual(['x', 'z']);
    worker.deliver();
    await vi.advanceTimersByTimeAsync(0);
    // Explain shown later: the rows are read then, for the same pattern.
    bench.selectTab('explain');
    expect(worker.asked.map((ask) => [ask.source.slice(-1), ask.explain])).toEqual([['x', null], ['z', null], ['z', 'tree']]);
    worker.deliver();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shown(bench).tree.at(-1)).toMatch(/^\d+ .*z/);

    replaceWholeText(bench.editors.pattern, '(?i)ab');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(worker.asked.length).toBe(3);
    expect(shown(bench).inline).toEqual(['i']);
    expect(shown(bench).tree).toEqual([expect.stringMatching(/^0 /), expect.stringMatching(/^4 .*ab/)]);
  });
});

describe('what the lint found of backtracking, which a stopped run’s words follow', () => {
  /** The analysis alone, over the pattern `set` gives it, reading long ones through `worker`. */
  function analysisOf(worker: ReadingWorker, flavor: FlavorId) {
    let pattern = '';
    const analysis = createPatternAnalysis(
      {
        pattern: () => pattern,
        flavor: () => flavor,
        flagSet: () => new Set<string>(),
        setFlags: () => {},
        currentFlags: () => '',
        tab: () => 'matches',
        explainAs: () => 'tree',
        commands: { run: () => undefined } as unknown as PageCommandRunner,
        runPattern: () => {},
      },
      createPatternReader(() => worker),
    );
    const set = (source: string) => {
      pattern = source;
      analysis.analyzePattern();
    };
    return { analysis, set };
  }
  const alternatives = Array.from({ length: 100_000 }, (_, i) => `w${i}`).join('|');

  it.each<[string, FlavorId, string, boolean | undefined]>([
    ['a short pattern with nested repetitions', 'dotnet', '((a*)*)*c', true],
    ['a short pattern without', 'dotnet', 'a+b', false],
    ['100,000 plain alternatives, once read', 'dotnet', alternatives, false],
    ['100,000 alternatives and nested repetitions, once read', 'dotnet', `${alternatives}|((a*)*)*c`, true],
    ['a Pomsky expression, which the lint doesn’t read', 'pomsky-pcre2', '"a"+', undefined],
  ])('%s', async (_name, flavor, pattern, expected) => {
    const worker = heldWorker();
    const { analysis, set } = analysisOf(worker, flavor);
    set(pattern);
    if (pattern.length > readOffThreadFrom) {
      // Not known while the pattern is being read, nor for another pattern than the one read.
      expect(analysis.mayBacktrack?.()).toBeUndefined();
      worker.deliver();
      await vi.advanceTimersByTimeAsync(0);
      set(`${pattern}x`);
      expect(analysis.mayBacktrack?.()).toBeUndefined();
      set(pattern);
      worker.deliver();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(analysis.mayBacktrack?.()).toBe(expected);
  });
});
