// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RunResult } from '../engines/contract';
import type { WorkerLike } from '../workbench/run/run-loop';
import { createEditors, type EditorHooks } from './editors/editors';
import { createPatternAnalysis } from './analysis';
import { createMainRoad } from './main-road';
import { createMatchesView } from './panels/matches-view';
import { analysisElements } from './workbench';
import { createPatternMessageView } from './editors/pattern-message';
import { joinPastedLines } from '../workbench/insert/paste';
import { createReplaceMode } from './editors/replace-mode';
import { createRunMarks } from './editors/run-marks';
import { byId } from './widgets/element';
import { isShareModulesMessage } from '../engines/shared-modules';
import { pageStateOf } from '../workbench/workspace/page-state';
import { createPageStore } from '../workbench/state/store';
import { createCommandTable, type PageCommands } from '../workbench/state/commands';
import { createSettling, type Working } from '../workbench/state/settling';

const page = readFileSync(join(__dirname, 'index.html'), 'utf8');
const body = page.slice(page.indexOf('<body>') + 6, page.indexOf('</body>'));

class FakeWorker implements WorkerLike {
  posted: Record<string, unknown>[] = [];
  onmessage: WorkerLike['onmessage'] = null;
  onerror: WorkerLike['onerror'] = null;
  postMessage(message: unknown) {
    if (isShareModulesMessage(message)) return;
    this.posted.push(message as Record<string, unknown>);
  }
  terminate() {}
  answer(result: RunResult) {
    this.onmessage?.({ data: { id: this.posted[this.posted.length - 1].id, ...result } });
  }
}

function setup(working?: Working) {
  document.body.innerHTML = body;
  const commands = createCommandTable<PageCommands>();
  const store = createPageStore(pageStateOf({ pattern: 'o+', flags: 'g', replacement: '0', text: 'foo boo' }), commands);
  const state = () => store.state;
  const { send } = store;
  const hooks: EditorHooks = {
    patternDocument: (pattern) => send({ type: 'patternChanged', pattern }),
    replacementDocument: (replacement) => send({ type: 'replacementChanged', replacement }),
    textDocument: (text) => send({ type: 'textChanged', text }),
    patternMaySpanLines: () => false,
    joinPastedLines: (piece, before) => joinPastedLines(piece, 'javascript', before),
    flavorHasX: () => false,
    toast: () => {},
    patternChanged: () => road.runPattern(),
    replacementChanged: () => road.runPattern(),
    textChanged: () => road.runPattern(),
    stepMatch: (direction) => commands.run('stepMatch', direction),
  };
  const editors = createEditors(
    { pattern: byId('pattern-editor'), replacement: byId('replace-editor'), text: byId('text-editor'), result: byId('result-editor') },
    { pattern: state().pattern, replacement: state().replacement, text: state().text },
    hooks,
  );
  const replaceMode = createReplaceMode(
    {
      find: byId('find-mode'), replace: byId('replace-toggle'), replaceRow: byId('replace-row'), escapes: byId('replace-escapes'),
      resultPane: byId('result-pane'), resultSplitter: byId('result-splitter'), resultCount: byId('result-count'), left: byId('left'),
    },
    editors,
    state,
    {
      chosen: (replacing) => send({ type: 'replaceModeChosen', replacing }),
      escapesChosen: (escapes) => send({ type: 'escapesChosen', escapes }),
      textMode: () => true,
      analyzePattern: () => {},
      runPattern: () => road.runPattern(),
    },
  );
  const worker = new FakeWorker();
  const saves: number[] = [];
  const analysis = createPatternAnalysis({
    pattern: () => state().pattern,
    flavor: () => 'javascript',
    flagSet: () => new Set('g'),
    setFlags: () => {},
    currentFlags: () => 'g',
    tab: () => 'matches',
    explainAs: () => 'tree',
    commands,
    runPattern: () => road.runPattern(),
  });
  const road = createMainRoad({
    state,
    textEditsSince: editors.textEditsSince,
    send,
    commands,
    source: analysis,
    scheduleSave: () => saves.push(1),
    makeWorker: () => worker,
    working,
  });
  // The marks, the navigation, the Matches tab and the result pane, fed by the state, as the workbench wires them.
  const marks = createRunMarks(editors, {
    prev: byId<HTMLButtonElement>('match-prev'), next: byId<HTMLButtonElement>('match-next'), position: byId('match-pos'), count: byId('match-count'),
  });
  // The pattern's message, which adds its own commands.
  createPatternMessageView(analysisElements(), commands);
  const matches = createMatchesView({ text: () => state().text, initial: 'details', chosen: () => {}, picked: (match) => commands.run('selectMatch', match) });
  commands.add('markMatches', () => marks.showMatches(store.model.shown));
  commands.add('listMatches', ({ error }) => matches.show(store.model.shown.matches.list, store.model.shown.matches.truncated, error, () => analysis.groups()));
  commands.add('showReplaced', (replaced) => replaceMode.showReplaced(replaced));
  commands.add('markLint', () => marks.showLint(store.model.shown));
  commands.add('stepMatch', (direction) => marks.navigation.stepMatch(direction));
  // The other views are not part of this page: what is asked of them is let go.
  for (const name of ['showTestOutcomes', 'toolsInputsChanged', 'toolsResultChanged', 'toolsSucceeded', 'showExplanation', 'markExplained', 'selectMatch'] as const) {
    commands.add(name, () => {});
  }
  // No Tests tab here: no strings for the runs to carry.
  commands.add('testStrings', () => []);
  commands.add('detailRuns', () => []);
  // The messages the tools were told a run ended with.
  const failures: string[] = [];
  commands.add('toolsFailed', (message) => void failures.push(message));
  commands.open();
  const text = (id: string) => byId(id).textContent;
  return { editors, replaceMode, road, worker, text, byId, saves, commands, failures };
}

const found: RunResult = {
  ok: true,
  matches: [{ start: 1, end: 3, groups: [] }, { start: 5, end: 7, groups: [] }],
  truncated: false,
  elapsed: 0.43,
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the main road', () => {
  it('a run answered shows its status, count, marks and the Matches panel', () => {
    const { road, worker, text, editors, saves, byId } = setup();
    byId('matches-panel').hidden = false;
    road.runPattern();
    expect(worker.posted[0]).toEqual({ id: 1, flavor: 'javascript', source: 'o+', flags: 'g', replacementEscapes: false, packed: true, replacedAsInserts: true, text: 'foo boo', limit: 2_000, progress: true });
    expect(saves).toHaveLength(1);
    worker.answer(found);
    expect(text('status')).toBe('2 matches · < 1 ms');
    expect(text('match-count')).toBe('2');
    expect([...document.querySelectorAll('#matches-panel .match-text')].map((e) => e.textContent)).toEqual(['oo', 'oo']);
    expect(editors.text.contentDOM.querySelectorAll('.m').length).toBe(2);
  });

  it('the Matches tab writes a count past the match limit whole, as the status line does', () => {
    const { road, worker, text } = setup();
    road.runPattern();
    worker.answer({ ok: true, matches: Array.from({ length: 20_000 }, () => ({ start: 1, end: 3, groups: [] })), truncated: true, elapsed: 1 });
    expect(text('status')).toMatch(/^20000\+ matches/);
    expect(text('match-count')).toBe('20000+');
  });

  it('an engine error shows at once when not typing, and waits for the grace while typing', () => {
    const { road, worker, text, byId, failures } = setup();
    road.runPattern();
    worker.answer(found);
    road.markTyping(true);
    road.runPattern();
    worker.answer({ ok: false, error: 'Invalid regular expression: missing )' });
    expect(byId('error').hidden).toBe(true);
    // The tools hear of the error when it is shown, not while it is held back.
    expect(failures).toEqual([]);
    expect(byId('left').classList.contains('stale')).toBe(true);
    expect(text('match-count')).toBe('2');
    vi.advanceTimersByTime(800);
    expect(byId('error').hidden).toBe(false);
    expect(text('error')).toBe('Invalid regular expression: missing )');
    expect(failures.at(-1)).toBe('Invalid regular expression: missing )');
    expect(byId('left').classList.contains('stale')).toBe(false);
    expect(document.querySelector('.pattern')!.classList.contains('invalid')).toBe(true);
    expect(text('match-count')).toBe('');
    expect(text('status')).toBe('');
  });

  it('keeps the settle sign off from a run until its outcome is shown, and through the typing grace', async () => {
    let sign = { input: 0, drawn: 0 };
    const settled = () => sign.input === sign.drawn;
    const { road, worker } = setup(createSettling({ show: (input, drawn) => (sign = { input, drawn }), afterFrame: (then) => then() }));
    // The test strings' checks after a run end in a promise.
    const checked = async () => {
      for (let turn = 0; turn < 5; turn++) await Promise.resolve();
    };
    road.runPattern();
    expect(settled()).toBe(false);
    worker.answer(found);
    await checked();
    expect(settled()).toBe(true);
    road.markTyping(true);
    road.runPattern();
    worker.answer({ ok: false, error: 'Invalid regular expression: missing )' });
    await checked();
    expect(settled()).toBe(false);
    vi.advanceTimersByTime(800);
    expect(settled()).toBe(true);
    expect(sign.input).toBeGreaterThan(2);
  });

  it('in Replace mode the result pane shows the replaced text and its count', () => {
    const { road, worker, replaceMode, editors, text } = setup();
    replaceMode.setReplaceMode(true);
    expect(worker.posted.at(-1)).toEqual(expect.objectContaining({ replacement: '0' }));
    worker.answer({ ...found, replaced: { text: 'f0 b0', spans: [{ start: 1, end: 2 }, { start: 4, end: 5 }], count: 2 } });
    expect(editors.result.state.doc.toString()).toBe('f0 b0');
    expect(text('result-count')).toBe('2 replacements');
    road.runPattern();
    worker.answer({ ...found, replaced: { text: 'f0 b0', spans: [{ start: 1, end: 2 }], count: 25_000 } });
    expect(text('result-count')).toBe('25,000 replacements (the first 1 marked)');
  });

  it('stepping selects matches and shows the position, with the wrap sign for 1.5 s', () => {
    const { road, worker, text, editors, byId, commands } = setup();
    const stepMatch = (direction: 1 | -1) => commands.run('stepMatch', direction);
    road.runPattern();
    worker.answer(found);
    expect(byId('match-pos').classList.contains('idle')).toBe(true);
    stepMatch(1);
    expect(text('match-pos')).toBe('1 of 2');
    expect(editors.text.state.selection.main).toMatchObject({ from: 1, to: 3 });
    stepMatch(1);
    stepMatch(1);
    expect(text('match-pos')).toBe('1 of 2 ↺');
    vi.advanceTimersByTime(1_500);
    expect(text('match-pos')).toBe('1 of 2');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F3', shiftKey: true }));
    expect(text('match-pos')).toBe('2 of 2 ↺');
  });
});
