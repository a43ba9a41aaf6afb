import { describe, expect, it } from 'vitest';
import { packAnswer } from '../../engines/packed-matches';
import { isShareModulesMessage } from '../../engines/shared-modules';
import type { MatchRecord } from '../../engines/contract';
import {
  createRunLoop,
  statusLine,
  spareAfterLoad,
  stoppedAfterLoadMessage,
  stoppedMessage,
  notLoadedMessage,
  runningAfter,
  transferTimeLimit,
  type Clock,
  type RunLoopHost,
  type RunQuery,
  type RunResult,
  type RunSuccess,
  type WorkerLike,
} from './run-loop';
import { emacsNoAnswerMessage, installedEmacsEngine, type InstalledEmacsRun } from '../../emulated/installed-emacs';

class FakeClock implements Clock {
  time = 0;
  private timers = new Map<number, { due: number; callback: () => void }>();
  private next = 1;
  setTimeout(callback: () => void, ms: number) {
    const handle = this.next++;
    this.timers.set(handle, { due: this.time + ms, callback });
    return handle;
  }
  clearTimeout(handle: unknown) {
    this.timers.delete(handle as number);
  }
  now() {
    return this.time;
  }
  advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.time = due[1].due;
      due[1].callback();
    }
    this.time = end;
  }
}

class FakeWorker implements WorkerLike {
  posted: Record<string, unknown>[] = [];
  /** The buffers each posted message handed over. */
  handed: Transferable[][] = [];
  terminated = false;
  onmessage: WorkerLike['onmessage'] = null;
  onerror: WorkerLike['onerror'] = null;
  postMessage(message: unknown, transfer: Transferable[] = []) {
    // Every worker is first told that its owner shares compiled modules; the tests follow the rest.
    if (isShareModulesMessage(message)) return;
    this.posted.push(message as Record<string, unknown>);
    this.handed.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  answer(id: number, result: Partial<RunResult> | Record<string, unknown>) {
    this.onmessage?.({ data: { id, ...result } });
  }
  crash(message?: string) {
    let prevented = false;
    this.onerror?.({ message, preventDefault: () => (prevented = true) });
    return prevented;
  }
}

const found = (n: number, elapsed = 1): RunResult => ({
  ok: true,
  matches: Array.from({ length: n }, (_, i) => ({ start: i, end: i + 1, groups: [] })),
  truncated: false,
  elapsed,
});

/** What the loop asks of a new worker after a run was stopped: load that run's engine. */
const warmUp = (flavor: string) => ({ id: 0, flavor, source: '', flags: '', text: '' });

function setup({ runInInstalledEmacs, ...over }: Partial<RunLoopHost> & { runInInstalledEmacs?: InstalledEmacsRun } = {}) {
  const clock = new FakeClock();
  const workers: FakeWorker[] = [];
  const state = {
    query: { ok: true, flavor: 'javascript', source: 'a', flags: 'g' } as RunQuery,
    doc: { version: 1 } as unknown,
    text: 'aaa',
    replacing: false,
    tests: [] as string[],
    emacs: null as string | null,
  };
  const shown = {
    matches: [] as number[],
    status: '',
    replaced: [] as unknown[],
    warning: false,
    tests: undefined as unknown,
  };
  const host: RunLoopHost = {
    makeWorker: () => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    },
    clock,
    query: () => state.query,
    textDocument: () => state.doc,
    text: () => state.text,
    replacing: () => state.replacing,
    replacement: () => 'x',
    replacementEscapes: () => false,
    testStrings: () => state.tests,
    flavorLabel: (id) => ({ python: 'Python', ruby: 'Ruby', dotnet: '.NET' })[id] ?? '',
    installedEngine: installedEmacsEngine(() => state.emacs, runInInstalledEmacs),
    showMatches: (m) => shown.matches.push(m.length),
    showReplaced: (r) => shown.replaced.push(r),
    showStatus: (t) => (shown.status = t),
    showEngineWarning: (on) => (shown.warning = on),
    showTests: (t) => (shown.tests = t),
    showPatternState: () => {},
    ...over,
  };
  const loop = createRunLoop(host);
  const typeSource = (source: string) => {
    state.query = { ok: true, flavor: 'javascript', source, flags: 'g' };
    loop.runPattern();
  };
  /** The worker a request went to (the newest worker is not always the one running: see the spare). */
  const holding = (id: number) => workers.find((w) => w.posted.some((m) => m.id === id))!;
  return { clock, workers, state, shown, loop, typeSource, holding, worker: () => workers[workers.length - 1] };
}

describe('scheduling', () => {
  it('keeps one request in flight and only the newest waiting', () => {
    const { loop, typeSource, worker, shown } = setup();
    typeSource('a');
    typeSource('ab');
    typeSource('abc');
    expect(worker().posted.map((m) => m.source)).toEqual(['a']);
    expect(loop.hasPending).toBe(true);
    worker().answer(1, found(5));
    // The answer for "a" is dropped and "abc" goes out; "ab" is never sent.
    expect(worker().posted.map((m) => m.source)).toEqual(['a', 'abc']);
    expect(shown.matches).toEqual([]);
    worker().answer(3, found(2));
    expect(shown.matches).toEqual([2]);
    expect(shown.status).toBe('2 matches · 1.0 ms');
  });

  it('sends the text only when the document changed since the last send to this worker', () => {
    const { state, typeSource, worker } = setup();
    typeSource('a');
    worker().answer(1, found(1));
    typeSource('b');
    worker().answer(2, found(1));
    state.doc = { version: 2 };
    state.text = 'bbb';
    typeSource('b');
    const texts = worker().posted.map((m) => m.text);
    expect(texts).toEqual(['aaa', undefined, 'bbb']);
    expect(worker().posted.map((m) => m.id)).toEqual([1, 2, 3]);
  });

  it('sends only the changes from the document this worker holds where they are known, and the whole text to a new worker', () => {
    const docs = [{ version: 1 }, { version: 2 }, { version: 3 }];
    const known = (since: unknown) => (since === docs[0] ? { edits: [{ from: 1, to: 2, insert: 'x' }], length: 3 } : null);
    const { state, typeSource, worker, workers, clock } = setup({ textEditsSince: known });
    state.doc = docs[0];
    typeSource('a');
    worker().answer(1, found(1));
    state.doc = docs[1];
    state.text = 'axa';
    typeSource('a');
    worker().answer(2, found(1));
    // No changes are known from the second document to the third: the text goes whole.
    state.doc = docs[2];
    state.text = 'axb';
    typeSource('a');
    expect(worker().posted.map((m) => [m.text, m.edits])).toEqual([
      ['aaa', undefined],
      [undefined, [{ from: 1, to: 2, insert: 'x' }]],
      ['axb', undefined],
    ]);
    // A stopped run's new worker holds no text: it gets the whole of it, not changes.
    clock.advance(2_000);
    state.doc = docs[1];
    state.text = 'axa';
    typeSource('b');
    expect(workers.length).toBe(2);
    expect(worker().posted.at(-1)).toMatchObject({ source: 'b', text: 'axa' });
    expect(worker().posted.at(-1)).not.toHaveProperty('edits');
  });

  it('hands the text over as its Latin-1 bytes where the page has them, once; a new worker gets the string', () => {
    const bytes = new Uint8Array([0x61, 0xe9, 0x61]);
    let given: Uint8Array | null = bytes;
    const { state, typeSource, worker, workers, clock } = setup({ textLatin1: () => [given, (given = null)][0] });
    state.text = 'aéa';
    typeSource('a');
    expect(worker().posted[0]).toMatchObject({ textLatin1: bytes });
    expect(worker().posted[0]).not.toHaveProperty('text');
    expect(worker().handed[0]).toEqual([bytes.buffer]);
    worker().answer(1, found(1));
    clock.advance(2_000);
    typeSource('b');
    clock.advance(2_000);
    typeSource('c');
    expect(workers.length).toBe(2);
    expect(worker().posted.at(-1)).toMatchObject({ source: 'c', text: 'aéa' });
    expect(worker().handed.at(-1)).toEqual([]);
  });

  it('builds the request from the page: replacement only in Replace mode, tests only when present', () => {
    const { state, typeSource, worker, shown } = setup();
    state.replacing = true;
    state.tests = ['x', 'y'];
    typeSource('a');
    expect(worker().posted[0]).toEqual({
      id: 1, flavor: 'javascript', source: 'a', flags: 'g', replacement: 'x', replacementEscapes: false, tests: ['x', 'y'], packed: true, replacedAsInserts: true, text: 'aaa', limit: 2_000, progress: true,
    });
    const replaced = { text: 'xaa', spans: [{ start: 0, end: 1 }], count: 1 };
    worker().answer(1, { ...found(1), replaced, tests: [{ start: 0, end: 1 }, null] });
    expect(shown.replaced.at(-1)).toEqual(replaced);
    expect(shown.tests).toEqual([{ start: 0, end: 1 }, null]);
  });

  it('gives a replacement’s count of every match as the run’s count, past the matches listed', () => {
    const { state, typeSource, worker, shown } = setup();
    state.replacing = true;
    typeSource('a');
    const replaced = { text: 'x', spans: [{ start: 0, end: 1 }], count: 163_264 };
    worker().answer(1, { ...found(3), truncated: true, replaced });
    expect(shown.status).toBe('163264 matches · 1.0 ms');
    typeSource('b');
    worker().answer(2, { ...found(3), truncated: true });
    expect(shown.status).toBe('3+ matches · 1.0 ms');
  });

  it('rebuilds a replaced text sent as its replacements from the text the run was sent with, edited since or not', () => {
    const { state, typeSource, worker, shown } = setup();
    state.replacing = true;
    state.doc = { toString: () => 'a-a' };
    state.text = 'a-a';
    const replaced = { text: 'x-x', spans: [{ start: 0, end: 1 }, { start: 2, end: 3 }], count: 2 };
    const answer = { ok: true as const, matches: [{ start: 0, end: 1, groups: [] }, { start: 2, end: 3, groups: [] }], truncated: false, elapsed: 1, replaced };
    typeSource('a');
    worker().answer(1, packAnswer(answer, 'a-a').message);
    // Made as its lines, its text joined from them.
    expect(shown.replaced.at(-1)).toEqual({ ...replaced, lines: ['x-x'] });
    typeSource('a+');
    // The text changes while the run is out; its answer still speaks of the text it was sent.
    state.doc = { toString: () => 'b-b' };
    state.text = 'b-b';
    worker().answer(2, packAnswer(answer, 'a-a').message);
    expect(shown.replaced.at(-1)).toEqual({ ...replaced, lines: ['x-x'] });
  });

  it('clearing the pattern while a run is in flight shows nothing at once and drops the late answer', () => {
    const { state, loop, typeSource, worker, shown } = setup();
    state.replacing = true;
    typeSource('a');
    typeSource('');
    expect(shown.matches).toEqual([0]);
    expect(shown.replaced.at(-1)).toEqual({ text: 'aaa', spans: [], count: 0 });
    worker().answer(1, found(3));
    expect(shown.matches).toEqual([0]);
    expect(loop.error).toBeNull();
    // The next edit goes out at once: nothing is in flight any more.
    typeSource('b');
    expect(worker().posted.map((m) => m.source)).toEqual(['a', 'b']);
  });

  it('a Pomsky expression that does not compile sends nothing and shows its error', () => {
    const { state, loop, worker, shown } = setup();
    state.query = { ok: false, error: 'Unknown token' };
    loop.runPattern();
    expect(worker().posted).toEqual([]);
    expect(loop.error).toBe('Unknown token');
    expect(shown.status).toBe('');
    expect(loop.newestId).toBe(1);
  });

  it('ignores a reply for an id that is not in flight', () => {
    const { typeSource, worker, shown } = setup();
    typeSource('a');
    worker().answer(7, found(4));
    expect(shown.matches).toEqual([]);
    worker().answer(1, found(1));
    expect(shown.matches).toEqual([1]);
    // Nothing in flight now: a reply that names no request, as an answer to another kind of message
    // would, is a leftover too.
    expect(() => worker().answer(undefined as unknown as number, found(2))).not.toThrow();
    expect(shown.matches).toEqual([1]);
  });
});

describe('the run shown', () => {
  it('names the run whose outcome is on screen: never a loading engine, a dropped answer or an older run', () => {
    const runs: number[] = [];
    const { clock, state, loop, typeSource, worker, shown } = setup({ runShown: (id) => runs.push(id) });
    typeSource('a');
    worker().answer(1, { loading: 'python' });
    typeSource('ab');
    worker().answer(1, found(3)); // dropped: "ab" goes out instead
    expect(runs).toEqual([]);
    worker().answer(2, found(2));
    expect(runs).toEqual([2]);
    expect(shown.status).toBe('2 matches · 1.0 ms');
    typeSource('(');
    worker().answer(3, { ok: false, error: 'missing )' });
    typeSource('slow');
    clock.advance(2_000);
    typeSource('');
    state.query = { ok: false, error: 'Unknown token' };
    loop.runPattern();
    // Each outcome in turn: an engine error, a time-out, nothing to run, a query that does not compile.
    expect(runs).toEqual([2, 3, 4, 5, 6]);
  });
});

describe('a run that goes on', () => {
  /** The loop with the page's running marks recorded: each change of them, in order. */
  function watched() {
    const marks: boolean[] = [];
    const loop = setup({ showRunning: (running) => marks.push(running) });
    return { ...loop, marks };
  }

  it('past a moment, marks the old matches out of date and says a run is under way until the answer', () => {
    const { clock, loop, typeSource, worker, shown, marks } = watched();
    typeSource('(a+)+');
    worker().answer(1, found(1));
    expect(shown.status).toBe('1 match · 1.0 ms');
    typeSource('(a+)+$');
    clock.advance(runningAfter - 1);
    expect([shown.status, loop.running, marks]).toEqual(['1 match · 1.0 ms', false, []]);
    clock.advance(1);
    expect([shown.status, loop.running, marks]).toEqual(['Running…', true, [true]]);
    // Keys typed meanwhile keep it so, through the dropped answer, until the newest is answered.
    typeSource('(a+)+$b');
    worker().answer(2, found(0));
    expect([shown.status, marks]).toEqual(['Running…', [true]]);
    worker().answer(3, found(2));
    expect([shown.status, loop.running, marks]).toEqual(['2 matches · 1.0 ms', false, [true, false]]);
    // A quick answer marks nothing.
    typeSource('a');
    clock.advance(runningAfter - 1);
    worker().answer(4, found(3));
    clock.advance(runningAfter);
    expect(marks).toEqual([true, false]);
  });

  it('ends with the outcome that replaces the old matches: a stop, or nothing to run', () => {
    const { clock, loop, typeSource, worker, shown, marks } = watched();
    typeSource('(a+)+$');
    clock.advance(2_000);
    expect([loop.error, shown.status, loop.running, marks]).toEqual([stoppedMessage(), '', false, [true, false]]);
    typeSource('(a+)+b');
    clock.advance(runningAfter);
    typeSource('');
    expect([shown.status, loop.running, marks]).toEqual(['', false, [true, false, true, false]]);
    worker().answer(2, found(1));
    expect(shown.status).toBe('');
  });

  it('an error while typing leaves the old matches, and their status line, standing', () => {
    const { clock, loop, typeSource, worker, shown, marks } = watched();
    typeSource('a');
    worker().answer(1, found(2));
    typeSource('a(');
    loop.markTyping(true);
    clock.advance(runningAfter);
    expect(shown.status).toBe('Running…');
    worker().answer(2, { ok: false, error: 'Unterminated group' });
    expect([shown.status, shown.matches, marks]).toEqual(['2 matches · 1.0 ms', [2], [true, false]]);
  });

  it('while an engine loads, its status line stays: the old matches are marked all the same', () => {
    const { clock, state, loop, workers, shown, marks } = watched();
    state.query = { ok: true, flavor: 'python', source: 'a', flags: 'g' };
    loop.runPattern();
    workers[0].answer(1, { loading: 'python' });
    clock.advance(runningAfter);
    expect([shown.status, marks]).toEqual(['Loading the Python engine…', [true]]);
    workers[0].answer(1, { loaded: true });
    clock.advance(runningAfter);
    expect(shown.status).toBe('Loaded the Python engine in 0.3 s; running…');
    workers[0].answer(1, found(1));
    expect([shown.status, marks]).toEqual(['1 match · 1.0 ms', [true, false]]);
  });
});

describe('time limits', () => {
  const alternatives = Array.from({ length: 100_000 }, (_, i) => `w${i}`).join('|');
  const backtracking = 'Stopped after 2 s. The pattern may be backtracking catastrophically.';
  it.each<[string, boolean | undefined, number, string, string]>([
    ['a pattern the lint finds no risk in, on a mid-sized text: the text was too long', false, 300_000, 'status (\\w+)', stoppedMessage(300_000, 2, 'the engine', false)],
    ['a risky pattern on the same text: it may be backtracking', true, 300_000, 'status (\\w+)', backtracking],
    ['nothing known of the pattern: it may be backtracking', undefined, 300_000, 'status (\\w+)', backtracking],
    ['a pattern the lint finds no risk in, on a short text: it may be backtracking all the same', false, 41, 'status (\\w+)', backtracking],
    ['nested repetitions over a text of a million characters: they may be backtracking, however large the text', true, 1_000_000, '((a*)*)*c', backtracking],
    ['nothing known of the pattern, over a text of a million characters: the text was too long', undefined, 1_000_000, '((a*)*)*c', stoppedMessage(1_000_000)],
    [
      '100,000 plain alternatives on a short text: the pattern was too long',
      false,
      41,
      alternatives,
      'Stopped after 2 s, before the engine had gone through the text with the 688,889 characters of the pattern. Nothing in the pattern was found to backtrack: with a pattern this long the time limit can be reached without it.',
    ],
    ['100,000 alternatives the lint hasn’t read, on a short text: it may be backtracking', undefined, 41, alternatives, backtracking],
  ])('a stop says why by what is known: %s', (_name, mayBacktrack, length, source, message) => {
    const { clock, loop, typeSource, state, worker } = setup(mayBacktrack === undefined ? {} : { patternMayBacktrack: () => mayBacktrack });
    state.text = 'x'.repeat(length);
    typeSource(source);
    // The run's 2 s count from the worker's word that it began, once a large text has reached it.
    worker().answer(1, { started: true });
    clock.advance(2_000);
    expect(loop.error).toBe(message);
  });
  it('words a stop again once a long pattern’s lint comes after it, while the pattern is the one stopped', () => {
    let lint: boolean | undefined;
    const { clock, loop, typeSource, state, worker } = setup({ patternMayBacktrack: () => lint });
    state.text = 'x'.repeat(41);
    typeSource(alternatives);
    worker().answer(1, { started: true });
    clock.advance(2_000);
    expect(loop.error).toBe(backtracking);
    expect(loop.stopped).toBe(true);
    // The reading of the pattern comes: nothing in it backtracks.
    lint = false;
    expect(loop.error).toBe(stoppedMessage(41, 2, 'the engine', false, alternatives.length));
    expect(loop.stopped).toBe(true);
    // Another pattern's lint says nothing of the stopped one.
    state.query = { ok: true, flavor: 'javascript', source: 'a', flags: 'g' };
    expect(loop.error).toBe(backtracking);
  });

  it('words the stop of a safe pattern as the text’s length', () => {
    expect(stoppedMessage(300_000, 2, 'the engine', false)).toBe(
      'Stopped after 2 s, before the engine had gone through the 300,000 characters of the text. On a text this large the time limit can be reached without any backtracking.',
    );
  });
  it('words the stop of a long pattern in which nothing backtracks as the pattern’s length', () => {
    expect(stoppedMessage(41, 2, 'the engine', false, 588_889)).toBe(
      'Stopped after 2 s, before the engine had gone through the text with the 588,889 characters of the pattern. Nothing in the pattern was found to backtrack: with a pattern this long the time limit can be reached without it.',
    );
  });

  it('replaces the worker after 2 s, says so, and the next run carries the text', () => {
    const { clock, loop, typeSource, workers, worker, shown } = setup();
    typeSource('(a+)+b');
    worker().answer(1, found(3));
    typeSource('(a+)+b');
    clock.advance(1_999);
    expect(workers).toHaveLength(1);
    clock.advance(1);
    expect(workers[0].terminated).toBe(true);
    expect(workers).toHaveLength(2);
    expect(loop.error).toBe(stoppedMessage());
    expect(loop.error).toBe('Stopped after 2 s. The pattern may be backtracking catastrophically.');
    // The page writes a stop's message whole.
    expect(loop.stopped).toBe(true);
    expect(shown.matches.at(-1)).toBe(0);
    expect(shown.status).toBe('');
    typeSource('a');
    // The new worker was first asked to load the stopped flavor's engine.
    expect(worker().posted).toEqual([warmUp('javascript'), expect.objectContaining({ id: 3, text: 'aaa' })]);
    // A late answer of the old worker changes nothing.
    workers[0].answer(3, found(9));
    worker().answer(3, found(1));
    expect(loop.error).toBeNull();
    expect(loop.stopped).toBe(false);
    expect(shown.matches.at(-1)).toBe(1);
  });

  it('on a text of a million characters or more, says the engine hadn’t got through it', () => {
    const { clock, loop, typeSource, state, worker } = setup();
    state.text = 'a'.repeat(30_000_000);
    state.doc = { version: 2 };
    typeSource('a');
    worker().answer(1, { started: true });
    clock.advance(2_000);
    expect(loop.error).toBe(
      'Stopped after 2 s, before the engine had gone through the 30,000,000 characters of the text. On a text this large the time limit can be reached without any backtracking.',
    );
  });

  it('counts only the engine’s own work: not a large text’s way to the worker, nor the answer’s way back', () => {
    const { clock, loop, typeSource, state, workers, shown } = setup();
    state.text = 'a'.repeat(30_000_000);
    state.doc = { version: 2 };
    typeSource('a');
    // The text is still on its way: the run has not begun.
    clock.advance(20_000);
    workers[0].answer(1, { started: true });
    clock.advance(1_999);
    workers[0].answer(1, { ran: true });
    clock.advance(20_000);
    workers[0].answer(1, found(3));
    expect([loop.error, shown.status]).toEqual([null, '3 matches · 1.0 ms']);
    // A run that carries no text has its 2 s from its start, and from the worker's word that it began.
    typeSource('b');
    clock.advance(1_500);
    workers[0].answer(2, { started: true });
    clock.advance(1_999);
    workers[0].answer(2, found(1));
    expect([loop.error, shown.status]).toEqual([null, '1 match · 1.0 ms']);
    typeSource('(a+)+b');
    workers[0].answer(3, { started: true });
    clock.advance(2_000);
    expect(loop.error).toBe(stoppedMessage(30_000_000));
    // A worker that never says its large text arrived is given up after the transfer's limit.
    workers[1].answer(0, found(0));
    state.doc = { version: 3 };
    typeSource('c');
    clock.advance(transferTimeLimit);
    expect(loop.error).toBe('The text of 30,000,000 characters didn’t reach the engine within 30 s. Try again, or restart Glimmet.');
  });

  it('a time-out with a request waiting sends that request to the new worker without a message', () => {
    const { clock, loop, typeSource, workers, worker } = setup();
    typeSource('slow');
    typeSource('fast');
    clock.advance(2_000);
    expect(workers).toHaveLength(2);
    expect(worker().posted).toEqual([warmUp('javascript'), expect.objectContaining({ id: 2, source: 'fast', text: 'aaa' })]);
    expect(loop.error).toBeNull();
  });

  it('gives an engine two minutes to load, then the run its 2 s again', () => {
    const { clock, loop, typeSource, workers, worker, shown } = setup();
    typeSource('a');
    worker().answer(1, { loading: 'python' });
    expect(shown.status).toBe('Loading the Python engine…');
    clock.advance(119_999);
    expect(workers).toHaveLength(1);
    workers[0].answer(1, { loaded: true });
    clock.advance(1_999);
    expect(workers[0].terminated).toBe(false);
    workers[0].answer(1, found(1));
    expect(shown.status).toBe('1 match · 1.0 ms');
    typeSource('b');
    workers[0].answer(2, { loading: 'python' });
    clock.advance(120_000);
    // Replaced, and the spare the slow load had started is dropped with it.
    expect(workers.map((w) => w.terminated)).toEqual([true, true, false]);
    expect(loop.error).toBe(notLoadedMessage('Python'));
    expect(loop.error).toBe('The Python engine didn’t load within 2 minutes. Try again, or restart Glimmet.');
  });

  it('waits while the text is carried to an engine outside the worker, then gives the engine’s own work its 2 s', () => {
    const { clock, loop, typeSource, workers, worker, shown } = setup();
    typeSource('qqq');
    worker().answer(1, { carrying: true });
    clock.advance(60_000);
    expect(workers[0].terminated).toBe(false);
    worker().answer(1, { carried: true });
    clock.advance(1_999);
    expect(workers[0].terminated).toBe(false);
    worker().answer(1, found(1));
    expect(shown.status).toBe('1 match · 1.0 ms');
    // The engine's own work past its 2 s is stopped as any run is.
    typeSource('(a+)+b');
    worker().answer(2, { carrying: true });
    worker().answer(2, { carried: true });
    clock.advance(2_000);
    expect(workers[0].terminated).toBe(true);
    expect(loop.error).toBe(stoppedMessage());
  });

  it('a time-out ends the typing grace at once', () => {
    const { clock, loop, typeSource } = setup();
    typeSource('a');
    for (let i = 0; i < 3; i++) {
      loop.markTyping(true);
      clock.advance(600);
    }
    expect(loop.typing).toBe(true);
    clock.advance(200);
    expect(loop.error).toBe(stoppedMessage());
    expect(loop.typing).toBe(false);
  });
});

describe('a slow engine', () => {
  const run = (flavor: string, source = '(a+)+$'): RunQuery => ({ ok: true, flavor: flavor as 'python', source, flags: 'g' });

  it.each([
    ['another flavor clears it at once', 'python', null],
    ['the same flavor keeps it until its answer', 'swift', 'Swift* gave up: this pattern backtracks too much'],
  ])('an engine’s error: %s', (_name, next, expected) => {
    const { state, loop, worker } = setup();
    state.query = run('swift');
    loop.runPattern();
    worker().answer(1, { ok: false, error: 'Swift* gave up: this pattern backtracks too much' });
    expect(loop.error).toBe('Swift* gave up: this pattern backtracks too much');
    state.query = run(next);
    loop.runPattern();
    worker().answer(2, { loading: next });
    expect(loop.error).toBe(expected);
  });

  it('a switch to another flavor clears the matches shown at once, before its engine answers', () => {
    const { state, loop, worker, shown } = setup({ flavorLabel: (id) => ({ python: 'Python', go: 'Go' })[id] ?? '' });
    state.replacing = true;
    state.query = run('javascript', 'a');
    loop.runPattern();
    worker().answer(1, { ...found(2), replaced: { text: 'xxa', spans: [], count: 2 } });
    expect(shown.matches.at(-1)).toBe(2);
    expect(loop.lastResult).not.toBeNull();
    state.query = run('go', 'a');
    loop.runPattern();
    expect(shown.matches.at(-1)).toBe(0);
    expect(shown.replaced.at(-1)).toBeNull();
    expect(loop.lastResult).toBeNull();
    expect(shown.status).toBe('Loading the Go engine…');
    // Another run of the flavor on screen keeps its marks until it answers.
    worker().answer(2, found(3));
    const count = shown.matches.length;
    state.query = run('go', 'aa');
    loop.runPattern();
    expect(shown.matches).toHaveLength(count);
  });

  it.each([
    ['a runtime’s load goes on as the spare', 'python', false],
    ['another engine’s load ends', 'ruby', true],
  ])('a switch while another flavor’s engine loads runs at once in a new worker: %s', (_name, loading, ended) => {
    const { state, loop, workers, shown } = setup({ flavorLabel: (id) => ({ python: 'Python', ruby: 'Ruby', go: 'Go' })[id] ?? '' });
    state.query = run(loading, 'a');
    loop.runPattern();
    workers[0].answer(1, { loading });
    state.query = run('go', 'a');
    loop.runPattern();
    expect(workers).toHaveLength(2);
    expect(workers[0].terminated).toBe(ended);
    expect(workers[1].posted.map((m) => [m.id, m.flavor, m.text])).toEqual([[2, 'go', 'aaa']]);
    expect(shown.status).toBe('Loading the Go engine…');
    // The old run's progress and answer show nothing.
    workers[0].answer(1, { loaded: true });
    workers[0].answer(1, found(5));
    expect(shown.status).toBe('Loading the Go engine…');
    workers[1].answer(2, { loading: 'go' });
    workers[1].answer(2, { loaded: true });
    workers[1].answer(2, found(1));
    expect(shown.status).toMatch(/^1 match · /);
    expect(shown.matches.at(-1)).toBe(1);
  });

  it('back to a runtime whose load went on in the spare: the spare runs it, without a second load', () => {
    const { state, loop, workers, shown } = setup({ flavorLabel: (id) => ({ python: 'Python', go: 'Go' })[id] ?? '' });
    state.query = run('python', 'a');
    loop.runPattern();
    workers[0].answer(1, { loading: 'python' });
    state.query = run('go', 'a');
    loop.runPattern();
    workers[1].answer(2, found(1));
    expect(workers[0].posted.at(-1)).toEqual(warmUp('python'));
    state.query = run('python', 'a');
    loop.runPattern();
    expect(workers[1].terminated).toBe(true);
    expect(workers[0].posted.at(-1)).toMatchObject({ id: 3, flavor: 'python', text: 'aaa' });
    expect(shown.status).toBe('Loading the Python engine…');
    workers[0].answer(0, found(0));
    workers[0].answer(3, found(2));
    expect(shown.status).toMatch(/^2 matches · /);
  });

  it('a worker loading a stopped flavor’s engine ahead is set aside for another flavor’s run', () => {
    const { clock, state, loop, workers, shown } = setup({ flavorLabel: (id) => ({ ruby: 'Ruby', go: 'Go' })[id] ?? '' });
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    workers[0].answer(1, { loaded: true });
    clock.advance(2_000);
    expect(workers[1].posted).toEqual([warmUp('ruby'), expect.objectContaining({ id: 1, flavor: 'ruby' })]);
    state.query = run('go', 'a');
    loop.runPattern();
    expect(workers[1].terminated).toBe(true);
    expect(workers[2].posted.map((m) => m.flavor)).toEqual(['go']);
    expect(shown.status).toBe('Loading the Go engine…');
  });

  it('a first run stopped right after its engine loaded runs once more; a second stop says how long its load took', () => {
    const { clock, state, loop, workers, holding, shown } = setup();
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    expect(shown.status).toBe('Loading the Ruby engine…');
    clock.advance(31_400);
    workers[0].answer(1, { loaded: true });
    expect(shown.status).toBe('Loaded the Ruby engine in 31 s; running…');
    clock.advance(2_000);
    // Nothing is said of the pattern: the run goes again, with the text, to a new worker loading the engine.
    expect(loop.error).toBeNull();
    expect(workers[1].posted).toEqual([warmUp('ruby'), expect.objectContaining({ id: 1, text: 'aaa' })]);
    expect(shown.status).toBe('Loading the Ruby engine…');
    // The load is not counted: the run has its 2 s once the load is done.
    clock.advance(900);
    workers[1].answer(0, found(0));
    workers[1].answer(1, { loaded: true });
    clock.advance(1_999);
    expect(loop.error).toBeNull();
    clock.advance(1);
    expect(loop.error).toBe('The Ruby engine took 0.9 s to load before the run began. Stopped after 2 s. The pattern may be backtracking catastrophically.');
    // The next run's engine was already loaded: a stop says only that.
    loop.runPattern();
    holding(2).answer(2, { loading: 'ruby' });
    clock.advance(1_240);
    // The worker's load ahead ends first, as the worker answers in order.
    holding(2).answer(0, found(0));
    holding(2).answer(2, { loaded: true });
    expect(shown.status).toBe('Loaded the Ruby engine in 1.2 s; running…');
    holding(2).answer(2, found(1));
    loop.runPattern();
    clock.advance(2_000);
    expect(loop.error).toBe(stoppedMessage());
  });

  it('after a stop the new worker loads the stopped flavor’s engine, and no answer of that shows', () => {
    const runs: number[] = [];
    const { clock, state, loop, workers, worker, shown } = setup({ runShown: (id) => runs.push(id) });
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    workers[0].answer(1, { loaded: true });
    workers[0].answer(1, found(2));
    loop.runPattern();
    clock.advance(2_000);
    expect(workers).toHaveLength(2);
    expect(worker().posted).toEqual([warmUp('ruby')]);
    expect(loop.error).toBe(stoppedMessage());
    worker().answer(0, { loading: 'ruby' });
    worker().answer(0, { loaded: true });
    worker().answer(0, found(4));
    expect(shown.status).toBe('');
    expect(runs).toEqual([1, 2]);
    expect(loop.error).toBe(stoppedMessage());
  });

  it('an engine slow to load keeps a spare from its first answer: a stop hands over to it', () => {
    const { clock, state, loop, workers, holding, shown } = setup();
    state.query = run('ruby', 'a');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    clock.advance(spareAfterLoad);
    workers[0].answer(1, { loaded: true });
    // Not beside the run: a load then would compete with it.
    expect(workers).toHaveLength(1);
    workers[0].answer(1, found(3));
    expect(workers).toHaveLength(2);
    expect(workers[1].posted).toEqual([warmUp('ruby')]);
    // The spare's own answers show nothing.
    workers[1].answer(0, { loading: 'ruby' });
    workers[1].answer(0, { loaded: true });
    workers[1].answer(0, found(3));
    expect(shown.status).toMatch(/^3 matches · /);
    state.query = run('ruby');
    loop.runPattern();
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false]);
    expect(loop.error).toBe(stoppedMessage());
    // The next run goes to the spare, with the text, and is answered without another load; only
    // then does another spare start.
    state.query = run('ruby', 'a+');
    loop.runPattern();
    expect(holding(3)).toBe(workers[1]);
    expect(workers[1].posted[1]).toMatchObject({ id: 3, source: 'a+', text: 'aaa' });
    expect(workers).toHaveLength(2);
    workers[1].answer(3, found(1));
    expect(shown.status).toMatch(/^1 match · /);
    expect(loop.error).toBeNull();
    expect(workers).toHaveLength(3);
    expect(workers[2].posted).toEqual([warmUp('ruby')]);
    // Another flavor needs no spare of Ruby's.
    state.query = run('javascript', 'a');
    loop.runPattern();
    expect(workers[2].terminated).toBe(true);
    expect(workers).toHaveLength(3);
  });

  it('a first run that runs away, twice, still leads to a spare: after the reload, from the first answer', () => {
    const { clock, state, loop, workers } = setup();
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    clock.advance(spareAfterLoad);
    workers[0].answer(1, { loaded: true });
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false]);
    expect(workers[1].posted).toEqual([warmUp('ruby'), expect.objectContaining({ id: 1 })]);
    workers[1].answer(0, found(0));
    clock.advance(2_000);
    expect(loop.error).toBe(stoppedAfterLoadMessage({ label: 'Ruby', ms: 0 }, stoppedMessage()));
    expect(workers.map((w) => w.terminated)).toEqual([true, true, false]);
    expect(workers[2].posted).toEqual([warmUp('ruby')]);
    workers[2].answer(0, found(0));
    expect(workers).toHaveLength(3);
    state.query = run('ruby', 'a');
    loop.runPattern();
    workers[2].answer(2, found(3));
    expect(workers).toHaveLength(4);
    expect(workers[3].posted).toEqual([warmUp('ruby')]);
  });

  it('an engine quick to load keeps no spare; after a stop a new worker loads it', () => {
    const { clock, state, loop, workers } = setup();
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, { loading: 'ruby' });
    clock.advance(spareAfterLoad - 1);
    workers[0].answer(1, { loaded: true });
    expect(workers).toHaveLength(1);
    clock.advance(2_000);
    expect(workers).toHaveLength(2);
    expect(workers[1].posted).toEqual([warmUp('ruby'), expect.objectContaining({ id: 1 })]);
  });

  it('a run sent to a worker still loading ahead waits as a load, then has its 2 s', () => {
    const { clock, state, loop, workers, shown } = setup();
    state.query = run('ruby');
    loop.runPattern();
    workers[0].answer(1, found(1));
    loop.runPattern();
    clock.advance(2_000);
    expect(workers[1].posted).toEqual([warmUp('ruby')]);
    // Too busy loading to say so: the run waits on the load's time limit, not the run's.
    state.query = run('ruby', 'a+b');
    loop.runPattern();
    expect(shown.status).toBe('Loading the Ruby engine…');
    workers[1].answer(3, { loading: 'ruby' });
    clock.advance(30_000);
    expect(workers).toHaveLength(2);
    expect(loop.error).toBe(stoppedMessage());
    workers[1].answer(0, found(0));
    expect(shown.status).toBe('Loaded the Ruby engine in 30 s; running…');
    // The worker's own word that the load it shared is done changes nothing.
    workers[1].answer(3, { loaded: true });
    clock.advance(2_000);
    // A first run after a load: it goes again, to the next worker, and has its 2 s once that one's load is done.
    expect(workers[2].posted).toEqual([warmUp('ruby'), expect.objectContaining({ id: 3, source: 'a+b' })]);
    workers[2].answer(0, found(0));
    clock.advance(1_999);
    workers[2].answer(3, found(0));
    expect(shown.status).toMatch(/^0 matches · /);
    // A worker whose load is done takes runs with their own limit at once.
    state.query = run('ruby', 'a');
    loop.runPattern();
    clock.advance(1_999);
    workers[2].answer(4, found(1));
    expect(shown.status).toMatch(/^1 match · /);
  });

  it('a runtime keeps a spare from its load, however quick: the first run that runs away hands over to it', () => {
    const { clock, state, loop, workers, holding, shown } = setup();
    state.query = run('python');
    loop.runPattern();
    // No second load beside the first: the spare starts once the running worker holds the runtime.
    expect(shown.status).toBe('Loading the Python engine…');
    expect(workers).toHaveLength(1);
    workers[0].answer(1, { loading: 'python' });
    clock.advance(400);
    workers[0].answer(1, { loaded: true });
    expect(workers).toHaveLength(2);
    expect(workers[1].posted).toEqual([warmUp('python')]);
    workers[1].answer(0, found(0));
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false, false]);
    // The stopped first run goes again to the spare, which holds the runtime: no load, nothing said
    // of the pattern, and another spare starts with it.
    expect(loop.error).toBeNull();
    expect(workers[1].posted.at(-1)).toMatchObject({ id: 1, text: 'aaa' });
    expect(shown.status).toBe('The Python engine’s first run went past 2 s; running it again…');
    expect(workers[2].posted).toEqual([warmUp('python')]);
    workers[1].answer(1, found(2));
    expect(shown.status).toMatch(/^2 matches · /);
    workers[2].answer(0, found(0));
    // A run that runs away on the engine it held is stopped and said so; the spare, which holds the
    // runtime, takes over, and another spare starts at once; the next edit is answered by the spare
    // without a load.
    state.query = run('python', '(a+)+b');
    loop.runPattern();
    clock.advance(2_000);
    expect(loop.error).toBe(stoppedMessage());
    expect(workers.map((w) => w.terminated)).toEqual([true, true, false, false]);
    expect(workers[3].posted).toEqual([warmUp('python')]);
    state.query = run('python', 'a+');
    loop.runPattern();
    expect(holding(3)).toBe(workers[2]);
    expect(shown.status).toBe('');
    expect(workers).toHaveLength(4);
    workers[2].answer(3, found(1));
    expect(shown.status).toMatch(/^1 match · /);
    expect(workers).toHaveLength(4);
  });

  it('a runtime’s module one worker compiled is handed to every later worker before its first request, and is no answer', () => {
    const { clock, state, loop, workers, shown } = setup();
    const compiled = (url: string) => ({ compiledModule: url, module: { url } });
    state.query = run('python');
    loop.runPattern();
    workers[0].answer(1, { loading: 'python' });
    // Told while the run loads: the run still loads and has its load's time limit.
    workers[0].onmessage?.({ data: compiled('engine://localhost/pyodide/pyodide.asm.wasm') });
    expect(shown.status).toBe('Loading the Python engine…');
    clock.advance(5_000);
    expect(workers[0].terminated).toBe(false);
    workers[0].answer(1, { loaded: true });
    expect(workers[1].posted).toEqual([compiled('engine://localhost/pyodide/pyodide.asm.wasm'), warmUp('python')]);
    // A module the spare tells of is kept too.
    workers[1].onmessage?.({ data: compiled('engine://localhost/other.wasm') });
    workers[1].answer(0, found(0));
    // The stopped first run goes again to the spare, and the next spare starts beside it.
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false, false]);
    expect(workers[2].posted).toEqual([
      compiled('engine://localhost/pyodide/pyodide.asm.wasm'),
      compiled('engine://localhost/other.wasm'),
      warmUp('python'),
    ]);
  });

  it('.NET’s spare starts beside its load once the running worker has compiled its module, and takes over a stop right after the first result', () => {
    const { clock, state, loop, workers, holding, shown } = setup();
    const compiled = { compiledModule: 'engine://localhost/dotnet/dotnet.native.wasm', module: {} };
    state.query = run('dotnet');
    loop.runPattern();
    workers[0].answer(1, { loading: 'dotnet' });
    expect(workers).toHaveLength(1);
    workers[0].onmessage?.({ data: compiled });
    expect(workers).toHaveLength(2);
    expect(workers[1].posted).toEqual([compiled, warmUp('dotnet')]);
    expect(shown.status).toBe('Loading the .NET engine…');
    // The spare finishes its load while the running worker still loads; the load's end and the
    // first answer start no other spare.
    workers[1].answer(0, found(0));
    clock.advance(3_000);
    workers[0].answer(1, { loaded: true });
    workers[0].answer(1, found(1));
    expect(workers).toHaveLength(2);
    // A run that runs away at once: the stop hands over to the spare, which answers the next edit
    // without a load, and another spare starts loading at once.
    state.query = run('dotnet', '(a+)+$');
    loop.runPattern();
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false, false]);
    expect(workers[2].posted).toEqual([compiled, warmUp('dotnet')]);
    state.query = run('dotnet', 'a+');
    loop.runPattern();
    expect(holding(3)).toBe(workers[1]);
    expect(shown.status).toBe('');
    workers[1].answer(3, found(1));
    expect(shown.status).toMatch(/^1 match · /);
    // So a second stop finds that spare warm in turn, and the edit after it is answered at once too.
    workers[2].answer(0, found(0));
    state.query = run('dotnet', '(a+)+$');
    loop.runPattern();
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, true, false, false]);
    state.query = run('dotnet', 'a+');
    loop.runPattern();
    expect(holding(5)).toBe(workers[2]);
    expect(shown.status).toBe('');
    workers[2].answer(5, found(1));
    expect(shown.status).toMatch(/^1 match · /);
  });

  it.each<[string, boolean | undefined, string]>([
    ['100,000 plain alternatives: the pattern’s length', false, Array.from({ length: 100_000 }, (_, i) => `w${i}`).join('|')],
    ['nested repetitions: backtracking', true, '((a*)*)*c'],
  ])('.NET’s first run after its load, stopped for what the lint tells (%s), is not run again: the warm spare answers the next edit', (_name, mayBacktrack, source) => {
    const { clock, state, loop, workers, holding, shown } = setup({ patternMayBacktrack: () => mayBacktrack });
    const compiled = { compiledModule: 'engine://localhost/dotnet/dotnet.native.wasm', module: {} };
    state.query = run('dotnet', source);
    loop.runPattern();
    workers[0].answer(1, { loading: 'dotnet' });
    workers[0].onmessage?.({ data: compiled });
    workers[1].answer(0, found(0));
    clock.advance(3_000);
    workers[0].answer(1, { loaded: true });
    clock.advance(2_000);
    // Said at once, without a run again that would take the spare.
    expect(loop.error).toBe(stoppedAfterLoadMessage({ label: '.NET', ms: 3_000 }, stoppedMessage(3, 2, 'the engine', mayBacktrack, source.length)));
    expect(workers.map((w) => w.terminated)).toEqual([true, false, false]);
    expect(workers[1].posted).toEqual([compiled, warmUp('dotnet')]);
    expect(workers[2].posted).toEqual([compiled, warmUp('dotnet')]);
    state.query = run('dotnet', 'a+');
    loop.runPattern();
    expect(holding(2)).toBe(workers[1]);
    expect(shown.status).toBe('');
    workers[1].answer(2, found(1));
    expect(shown.status).toMatch(/^1 match · /);
  });

  it('a runtime that ended is never asked again: its run says so, and the spare, or a new worker loading it, takes over', () => {
    const ended = { ok: false, error: 'The .NET engine stopped (Program terminated with exit(1)). It starts afresh on the next run.', ended: true };
    // With a spare holding .NET: the next run goes to it, without a load.
    {
      const { state, loop, workers, holding } = setup();
      state.query = run('dotnet');
      loop.runPattern();
      workers[0].answer(1, { loading: 'dotnet' });
      workers[0].answer(1, { loaded: true });
      workers[0].answer(1, found(1));
      expect(workers).toHaveLength(2);
      workers[1].answer(0, found(0));
      state.query = run('dotnet', '(\\W(?:^|^x)+?^){1,3}');
      loop.runPattern();
      workers[0].answer(2, ended);
      expect(loop.error).toBe(ended.error);
      expect(workers[0].terminated).toBe(true);
      state.query = run('dotnet', 'a+');
      loop.runPattern();
      expect(holding(3)).toBe(workers[1]);
      expect(workers[1].posted.at(-1)).toMatchObject({ id: 3, text: 'aaa' });
    }
    // Without one: a new worker loads .NET at once, and the next run waits for that load.
    {
      const { state, loop, workers, holding, shown } = setup();
      state.query = run('dotnet');
      loop.runPattern();
      workers[0].answer(1, ended);
      expect(loop.error).toBe(ended.error);
      expect(workers[0].terminated).toBe(true);
      expect(workers[1].posted).toEqual([warmUp('dotnet')]);
      state.query = run('dotnet', 'a+');
      loop.runPattern();
      expect(holding(2)).toBe(workers[1]);
      expect(workers).toHaveLength(2);
      expect(shown.status).toBe('Loading the .NET engine…');
    }
  });

  it('Python’s compiled module starts no spare beside its load: Python’s spare waits for the whole load', () => {
    const { state, loop, workers } = setup();
    state.query = run('python');
    loop.runPattern();
    workers[0].answer(1, { loading: 'python' });
    workers[0].onmessage?.({ data: { compiledModule: 'engine://localhost/pyodide/pyodide.asm.wasm', module: {} } });
    expect(workers).toHaveLength(1);
    workers[0].answer(1, { loaded: true });
    expect(workers).toHaveLength(2);
  });

  it('a runtime’s spare outlives runs of other flavors, and no spare of another engine replaces it', () => {
    const { clock, state, loop, workers } = setup();
    state.query = run('python', 'a');
    loop.runPattern();
    workers[0].answer(1, found(1));
    expect(workers).toHaveLength(2);
    state.query = run('javascript', 'a');
    loop.runPattern();
    workers[0].answer(2, found(1));
    expect(workers[1].terminated).toBe(false);
    // Back to Python, whose engine the running worker still holds: the run is timed as a run.
    state.query = run('python');
    loop.runPattern();
    clock.advance(2_000);
    expect(workers.map((w) => w.terminated)).toEqual([true, false]);
    expect(loop.error).toBe(stoppedMessage());
    // Nor does an engine slow to load take its place.
    const other = setup();
    other.state.query = run('python', 'a');
    other.loop.runPattern();
    other.workers[0].answer(1, found(1));
    other.state.query = run('ruby', 'a');
    other.loop.runPattern();
    other.workers[0].answer(2, { loading: 'ruby' });
    other.clock.advance(spareAfterLoad);
    other.workers[0].answer(2, { loaded: true });
    other.workers[0].answer(2, found(1));
    expect(other.workers.map((w) => w.terminated)).toEqual([false, false]);
    expect(other.workers[1].posted).toEqual([warmUp('python')]);
  });

  it.each([
    ['a refused pattern starts it', { ok: false, error: 'missing )' }, 2],
    ['a runtime that could not load starts none', { ok: false, error: 'No Python here', unavailable: true }, 1],
  ])('a runtime’s spare after its first answer: %s', (_name, answer, count) => {
    const { state, loop, workers } = setup();
    state.query = run('python', 'a');
    loop.runPattern();
    expect(workers).toHaveLength(1);
    workers[0].answer(1, answer);
    expect(workers).toHaveLength(count);
    expect(workers.some((w) => w.terminated)).toBe(false);
    loop.runPattern();
    expect(workers).toHaveLength(count);
  });

  it('a request that repeats the stopped run on the same text is not sent again: the stop is its outcome', () => {
    const runs: number[] = [];
    const { clock, state, loop, workers } = setup({ runShown: (id) => runs.push(id) });
    state.query = run('python');
    loop.runPattern();
    loop.runPattern();
    workers[0].answer(1, { loading: 'python' });
    clock.advance(3_000);
    workers[0].answer(1, { loaded: true });
    workers[1].answer(0, found(0));
    clock.advance(2_000);
    // A first run after a load goes again, once, as the request that waited; then the stop is its outcome.
    expect(workers[1].posted).toEqual([warmUp('python'), expect.objectContaining({ id: 2 })]);
    expect(workers[2].posted).toEqual([warmUp('python')]);
    workers[2].answer(0, found(0));
    expect(runs).toEqual([]);
    clock.advance(2_000);
    expect(workers[2].posted).toEqual([warmUp('python')]);
    expect(loop.busy).toBe(false);
    expect(loop.error).toBe(stoppedMessage());
    expect(runs).toEqual([2]);
    // A request on another text is sent.
    loop.runPattern();
    state.doc = { version: 2 };
    loop.runPattern();
    clock.advance(2_000);
    expect(workers[3].posted).toEqual([warmUp('python'), expect.objectContaining({ id: 4, text: 'aaa' })]);
  });

  it('after an engine that never loaded, the new worker is asked nothing', () => {
    const { clock, state, loop, workers, worker } = setup();
    state.query = run('ruby');
    loop.runPattern();
    worker().answer(1, { loading: 'ruby' });
    clock.advance(120_000);
    expect(workers).toHaveLength(2);
    expect(worker().posted).toEqual([]);
  });
});

describe('packed answers', () => {
  it('shows a packed answer as the records it carries, and a broken one as a failure', () => {
    const seen: MatchRecord[][] = [];
    const { typeSource, loop, worker } = setup({ showMatches: (m) => seen.push([...m]) });
    const matches = [
      { start: 0, end: 1, groups: [{ index: 1, name: 'x', start: 0, end: 1 }] },
      { start: 2, end: 2, groups: [] },
    ];
    typeSource('a');
    worker().onmessage?.({ data: packAnswer({ id: 1, ok: true, matches, truncated: true, elapsed: 1 }).message });
    expect(seen).toEqual([matches]);
    expect(loop.lastResult).toEqual({ matches, truncated: true });
    typeSource('b');
    const broken = packAnswer({ id: 2, ok: true, matches, truncated: false, elapsed: 1 }).message as { matches: { count: number } };
    broken.matches.count = 3;
    worker().onmessage?.({ data: broken });
    expect(loop.error).toMatch(/^The matching engine failed: /);
  });
});

describe('errors', () => {
  it('a crash of the worker becomes a failed run, keeps the worker and resends the text', () => {
    const { typeSource, loop, workers, worker } = setup();
    typeSource('a');
    expect(worker().crash('boom')).toBe(true);
    expect(loop.error).toBe('The matching engine failed: boom');
    expect(workers).toHaveLength(1);
    typeSource('b');
    expect(worker().posted[1]).toEqual(expect.objectContaining({ id: 2, text: 'aaa' }));
    worker().answer(2, found(1));
    typeSource('c');
    worker().crash();
    expect(loop.error).toBe('The matching engine failed: an unknown error');
  });

  it('while typing an engine error keeps the old results until the grace ends', () => {
    const { clock, typeSource, loop, worker, shown } = setup();
    typeSource('a');
    worker().answer(1, found(2));
    typeSource('a(');
    loop.markTyping(true);
    worker().answer(2, { ok: false, error: 'Unterminated group' });
    expect(loop.error).toBe('Unterminated group');
    expect(shown.matches).toEqual([2]);
    expect(shown.status).toBe('2 matches · 1.0 ms');
    clock.advance(799);
    expect(shown.matches).toEqual([2]);
    clock.advance(1);
    expect(loop.typing).toBe(false);
    expect(shown.matches).toEqual([2, 0]);
    expect(shown.status).toBe('');
  });

  it('a replacement that failed alone shows the matches, with its error apart from the engine’s', () => {
    const { state, loop, worker, shown } = setup();
    state.replacing = true;
    loop.runPattern();
    worker().answer(1, { ...found(2), replacementError: 'Replacement: unknown substring' });
    expect(shown.matches.at(-1)).toBe(2);
    expect(shown.replaced.at(-1)).toBeNull();
    expect(loop.error).toBeNull();
    expect(loop.replacementError).toBe('Replacement: unknown substring');
    expect(shown.status).toMatch(/^2 matches · /);
    loop.runPattern();
    worker().answer(2, { ...found(2), replaced: { text: 'xx', spans: [], count: 2 } });
    expect(loop.replacementError).toBeNull();
  });

  it('an engine that couldn’t be loaded and is loaded after all no longer says it is missing while it loads', () => {
    const missing = 'The .NET engine isn’t part of this build. To use it, put its pack in the folder engines/dotnet next to the Glimmet program.';
    let redrawn = 0;
    const { state, loop, holding, shown } = setup({ showPatternState: () => void redrawn++ });
    state.query = { ok: true, flavor: 'dotnet', source: 'b', flags: 'g' };
    loop.runPattern();
    holding(1).answer(1, { loading: 'dotnet' });
    holding(1).answer(1, { ok: false, error: missing, unavailable: true });
    expect(loop.error).toBe(missing);
    // Still missing: the next run is answered at once, and the sentence stays as it was, with no word of a load.
    loop.runPattern();
    expect(shown.status).not.toBe('Loading the .NET engine…');
    holding(2).answer(2, { ok: false, error: missing, unavailable: true });
    expect(loop.error).toBe(missing);
    // The pack is in place now: the worker loads it.
    loop.runPattern();
    redrawn = 0;
    holding(3).answer(3, { loading: 'dotnet' });
    expect(loop.error).toBeNull();
    expect(redrawn).toBeGreaterThan(0);
    expect(shown.status).toBe('Loading the .NET engine…');
    holding(3).answer(3, { loaded: true });
    holding(3).answer(3, found(2));
    expect(loop.error).toBeNull();
    expect(shown.matches.at(-1)).toBe(2);
  });

  it('an engine error when not typing clears the results at once', () => {
    const { typeSource, loop, worker, shown } = setup();
    typeSource('a(');
    worker().answer(1, { ok: false, error: 'bad' });
    expect(loop.error).toBe('bad');
    expect(loop.lastResult).toBeNull();
    expect(shown.matches).toEqual([0]);
  });
});

describe('installed Emacs', () => {
  it('hands the run to the host with the whole text and names the engine in the status line', async () => {
    const calls: unknown[] = [];
    const run = setup({
      runInInstalledEmacs: async (request, limit, version) => {
        calls.push([request, limit, version]);
        return { ...found(4, 210.46), engine: `Emacs ${version}` };
      },
    });
    run.state.emacs = '30.1';
    run.state.query = { ok: true, flavor: 'emacs', source: 'a', flags: 'g' };
    run.loop.runPattern();
    await Promise.resolve();
    await Promise.resolve();
    expect(run.worker().posted).toEqual([]);
    expect(calls).toEqual([[{ flavor: 'emacs', source: 'a', flags: 'g', replacementEscapes: false, text: 'aaa' }, 20_000, '30.1']]);
    expect(run.shown.status).toBe('4 matches · 210 ms · Emacs 30.1');
  });

  it('a new run clears the last run’s error as it starts, not when Emacs answers seconds later', async () => {
    const answers: ((result: RunResult) => void)[] = [];
    let statesShown = 0;
    const run = setup({
      runInInstalledEmacs: () => new Promise<RunResult>((settle) => answers.push(settle)),
      showPatternState: () => statesShown++,
    });
    run.state.emacs = '30.1';
    run.state.query = { ok: true, flavor: 'emacs', source: '\\?', flags: 'g' };
    run.loop.runPattern();
    answers[0]({ ok: false, error: 'Invalid regexp' });
    await Promise.resolve();
    expect(run.loop.error).toBe('Invalid regexp');
    const shownBefore = statesShown;
    run.state.query = { ok: true, flavor: 'emacs', source: 'a', flags: 'g' };
    run.loop.runPattern();
    expect(answers).toHaveLength(2);
    expect(run.loop.error).toBeNull();
    expect(statesShown).toBeGreaterThan(shownBefore);
    answers[1]({ ...(found(2, 40) as RunSuccess), engine: 'Emacs 30.1' });
    await Promise.resolve();
    expect(run.shown.status).toBe('2 matches · 40 ms · Emacs 30.1');
  });

  it('a host command that never answers is given up after the backstop, without touching the worker', () => {
    const run = setup({ runInInstalledEmacs: () => new Promise<RunResult>(() => {}) });
    run.state.emacs = '29.4';
    run.state.query = { ok: true, flavor: 'emacs', source: 'a', flags: 'g' };
    run.loop.runPattern();
    run.clock.advance(14_999);
    expect(run.loop.error).toBeNull();
    run.clock.advance(1);
    expect(run.loop.error).toBe(emacsNoAnswerMessage());
    expect(run.workers).toHaveLength(1);
    expect(run.workers[0].terminated).toBe(false);
    run.state.emacs = null;
    run.loop.runPattern();
    expect(run.worker().posted).toHaveLength(1);
  });
});

describe('statusLine', () => {
  const ok = (n: number, elapsed: number, extra: object = {}) => ({ ...(found(n, elapsed) as RunSuccess), ...extra });
  it.each([
    // A web view's clock steps by a millisecond: no fraction of one is shown.
    ['3 matches · < 1 ms', ok(3, 0.43, { tick: 1 })],
    ['0 matches · < 1 ms', ok(0, 0, { tick: 1 })],
    ['1 match · 4 ms', ok(1, 4, { tick: 1 })],
    ['1 match · 12 ms', ok(1, 12, { tick: 1 })],
    ['20000+ matches · 85 ms', ok(20_000, 85.3, { truncated: true, tick: 1 })],
    ['2 matches or more · 1 ms', ok(2, 1, { mayHaveGivenUp: true, tick: 1 })],
    // A finer clock shows two significant digits; an unknown one too.
    ['3 matches · 0.43 ms', ok(3, 0.43, { tick: 0.005 })],
    ['0 matches · 1 µs', ok(0, 0.001, { tick: 0.001 })],
    ['4 matches · 211 ms · Emacs 30.1', ok(4, 210.5, { engine: 'Emacs 30.1' })],
  ])('%s', (line, result) => {
    expect(statusLine(result)).toBe(line);
  });
});
