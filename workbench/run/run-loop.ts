// The run loop: turns the page state into runs of the current flavor's engine in one matching
// worker, and the answers into what the page shows. One request is in flight at a time and only
// the newest waits; every run is watched by a timer, and a worker that passes its limit is
// terminated and replaced. The new worker starts loading the stopped flavor's engine at once, so
// the next edit rarely waits for it; for an engine costly to load, a spare worker holds it
// already and takes over at the stop. The loop knows nothing of the DOM: it reads the page through
// getters and writes through the callbacks of `RunLoopHost`, so it can be tested with a fake
// worker and a fake clock.
//
// What the loop knows between events is one value, `RunState`, which each event's handler
// replaces; the handlers are plain functions given the loop's parts. The workers are in
// run-workers.ts, the limits and sentences in run-messages.ts.

import type { FlavorId } from '../../flavors/registry';
import type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome, WorkerRunRequest } from '../../engines/contract';
import { clockTick, maxMatches, messageOf, now } from '../../engines/contract';
import { MatchList, readAnswer } from '../../engines/packed-matches';
import { engineFailedMessage } from '../../engines/client';
import { engineFor, engineLoaders, type EngineLoader } from '../../engines/loaders';
import {
  emacsBackstopLimit,
  largeTextLength,
  loadTimeLimit,
  loadedStatus,
  loadingStatus,
  retryStatus,
  runningAfter,
  runningStatus,
  runTimeLimit,
  statusLine,
  timeOutMessage,
  transferTimeLimit,
  type Phase,
} from './run-messages';
import { createWorkers, type Reply, type TextEditsSince, type WorkerLike, type Workers } from './run-workers';

export type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome, WorkerLike };
export { maxMatches, MatchList };
export {
  emacsBackstopLimit,
  emacsNoAnswerMessage,
  largeTextLength,
  loadTimeLimit,
  loadedStatus,
  notLoadedMessage,
  runningAfter,
  runningStatus,
  runTimeLimit,
  statusLine,
  stoppedAfterLoadMessage,
  stoppedMessage,
  transferMessage,
  transferTimeLimit,
  type StatusFields,
} from './run-messages';

/**
 * An engine whose load took at least this long gets a spare worker loading it beside the one that
 * runs: a run stopped at its time limit then hands over to the spare rather than waiting for the
 * engine to load again. A whole language runtime gets one however quickly it loaded (see
 * `runsOnRuntime`).
 */
export const spareAfterLoad = 1_000;

/**
 * Whether `flavor` runs on a whole language runtime (Python's interpreter, say). Its load is quick
 * only while the machine is: from a kept snapshot it takes half a second on a quiet machine and
 * tens of seconds on a busy one, so a stop must never wait for it.
 */
export function runsOnRuntime(flavor: string): boolean {
  return loaderOf(flavor)?.runtime === true;
}

function loaderOf(flavor: string): EngineLoader | undefined {
  const choice = engineFor(flavor);
  return choice === undefined ? undefined : engineLoaders[choice.key];
}
/** Whether `flavor`'s runtime has its spare start once the running worker has compiled its module (see `EngineLoader.spareOnceCompiled`). */
function sparesOnceCompiled(flavor: string): boolean {
  return loaderOf(flavor)?.spareOnceCompiled === true;
}

/** How long after the last keystroke engine errors are held back. */
export const typingGrace = 800;

/** What the current pattern runs as: the flavor, source and flags sent to the engine. */
export type RunQuery =
  | { ok: true; flavor: FlavorId; source: string; flags: string }
  /** A Pomsky expression that did not compile: nothing can run. */
  | { ok: false; error: string };

/** Timers and the time, replaceable in tests. */
export interface Clock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** The step of the clock the engines time their runs with, in milliseconds; unknown when absent. */
  step?(): number;
  /** Milliseconds from some fixed moment. */
  now(): number;
}

let measuredStep: number | undefined;

export const realClock: Clock = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  // The worker's clock is the page's, coarsened alike by the web view; measured once, in a few
  // milliseconds at most (a clock that does not move in that time counts as a millisecond's).
  step: () => (measuredStep ??= clockTick(now, 3, 100_000)),
  now,
};
/** What the loop reads from the page and how it shows what it learned. */
export interface RunLoopHost {
  makeWorker(): WorkerLike;
  clock?: Clock;

  query(): RunQuery;
  /** The text editor's document: a new value whenever the text changed (compared by identity). */
  textDocument(): unknown;
  text(): string;
  /** The text as Latin-1 bytes, where the page has them to hand over (once); else null. */
  textLatin1?(): Uint8Array | null;
  /** The changes from an earlier text document to the current one, where they are known. */
  textEditsSince?(document: unknown): TextEditsSince | null;
  replacing(): boolean;
  replacement(): string;
  replacementEscapes(): boolean;
  /** The Tests panel's strings (should-match first); empty when there are none. */
  testStrings(): string[];
  flavorLabel(flavor: string): string;
  /** The installed Emacs's version, when the run should go to it instead of the worker. */
  installedEmacs(): string | null;
  runInInstalledEmacs?(request: Omit<WorkerRunRequest, 'id'> & { text: string }, maxMatches: number, version: string): Promise<RunResult>;

  /**
   * Marks, count, navigation list and the Matches panel; `error` is the loop's error text. The
   * list reads a packed answer's positions as they came: a reader that needs records asks for them.
   */
  showMatches(matches: MatchList, truncated: boolean): void;
  /** The replaced text in Replace mode; null empties the result pane. */
  showReplaced(replaced: ReplacedText | null): void;
  showStatus(text: string): void;
  /**
   * A run has gone on for `runningAfter` ms and what is shown is older than the page (true), or
   * the newest run's outcome is shown (false): the matches shown are to be marked out of date.
   */
  showRunning?(running: boolean): void;
  showEngineWarning(shown: boolean): void;
  showTests(outcomes: TestOutcome[] | null): void;
  /** Error message, stale marking and lint: reads `error` and `typing` from the loop. */
  showPatternState(): void;

  /** Every call of `runPattern`: save the workspace soon, tell Compare its inputs changed. */
  inputsChanged?(): void;
  /** The last result or error changed (the Chain panel reads it). */
  resultChanged?(): void;
  /** A successful run was shown (Code tab check, Tests details). */
  succeeded?(result: RunSuccess): void;
  /**
   * The outcome of the run with this id is on screen (matches, an error, a time-out, or nothing
   * to run); called last, after everything else that outcome shows.
   */
  runShown?(id: number): void;
}

export interface LastResult {
  /** Made into records when first read. */
  matches: MatchRecord[];
  truncated: boolean;
}

export interface RunLoop {
  /** The one entry point: run the current state. */
  runPattern(): void;
  /** Called by the pattern editor after every change; true when it was typing or deleting. */
  markTyping(typing: boolean): void;
  /** Ends the typing grace at once (the pattern editor lost focus). */
  endTyping(): void;
  /** The engine's error text, or null. */
  readonly error: string | null;
  /** The engine's error for the replacement alone, whose run's matches are shown; or null. */
  readonly replacementError: string | null;
  /** Whether the typing grace is on. */
  readonly typing: boolean;
  readonly lastResult: LastResult | null;
  /** The id of the newest request issued. */
  readonly newestId: number;
  /** Whether a request waits behind the one in flight. */
  readonly hasPending: boolean;
  /** Whether a request is in flight. */
  readonly busy: boolean;
  /** Whether a run has gone on longer than `runningAfter` without its outcome shown. */
  readonly running: boolean;
  /** Whether the error is the loop's own: a run or a load stopped at its time limit. */
  readonly stopped: boolean;
}

/** What the loop knows between events: a value that each event's handler replaces, never changes. */
interface RunState {
  /** The id of the newest request issued. */
  readonly newestId: number;
  /**
   * The request in flight and the text document it ran on: a request waiting behind it that
   * repeats it exactly would run away the same way.
   */
  readonly inFlight: { readonly request: WorkerRunRequest; readonly document: unknown } | null;
  /** The newest request, waiting for the one in flight. */
  readonly pending: WorkerRunRequest | null;
  /** What the timer watches. */
  readonly phase: Phase;
  readonly lastResult: LastResult | null;
  /** The engine's error text. */
  readonly error: string | null;
  /** The flavor whose engine gave `error`; another flavor's run clears it at once. */
  readonly errorFlavor: string | null;
  /** The flavor whose matches are on screen; another flavor's run clears them at once. */
  readonly shownFlavor: string | null;
  /** The error of the replacement of the run on screen, whose matches stand. */
  readonly replacementError: string | null;
  readonly typing: boolean;
  /**
   * A spare to start once the running worker has answered and nothing waits: a load beside a run
   * competes with it for the machine, and could push that run past its time limit.
   */
  readonly spareWanted: string | null;
  /** The runtimes whose last load failed (their pack is missing, say): no spare is made for them. */
  readonly unloadable: ReadonlySet<string>;
  /**
   * Whether the newest request has gone unanswered for `runningAfter` ms: what is shown is out
   * of date, and the status line said so over `statusBefore`.
   */
  readonly running: boolean;
  /**
   * The flavor whose first run after a load was stopped and sent again, until a run of it
   * answers: a runaway pattern is run again once, not after every load.
   */
  readonly ranAgain: string | null;
  /** The error of the last time-out; the error is that stop's while they are the same. */
  readonly stopError: string | null;
}

const initialState: RunState = {
  newestId: 0,
  inFlight: null,
  pending: null,
  phase: { kind: 'run' },
  lastResult: null,
  error: null,
  errorFlavor: null,
  shownFlavor: null,
  replacementError: null,
  typing: false,
  spareWanted: null,
  unloadable: new Set(),
  running: false,
  ranAgain: null,
  stopError: null,
};

/** The loop's parts: the page, the time, the workers, its state and its two timers. */
interface Loop {
  readonly host: RunLoopHost;
  readonly clock: Clock;
  readonly workers: Workers;
  state: RunState;
  /** The timer of the run in flight (see `Phase`). */
  timer: unknown;
  /** The timer that ends the typing grace. */
  typingTimer: unknown;
  /** The timer after which a run that goes on is shown as under way. */
  runningTimer: unknown;
  /** The status line as the loop last wrote it. */
  status: string;
  /** The status line before it said that a run is under way. */
  statusBefore: string;
}

function update(loop: Loop, changes: Partial<RunState>): void {
  loop.state = { ...loop.state, ...changes };
}

/** The flavor of the request in flight, or null. */
function flavorInFlight(state: RunState): string | null {
  return state.inFlight?.request.flavor ?? null;
}

/** Whether two requests ask the same of the engine (their ids aside). */
function sameRun(a: WorkerRunRequest, b: WorkerRunRequest): boolean {
  const tests = (r: WorkerRunRequest) => r.tests ?? [];
  return (
    a.flavor === b.flavor &&
    a.source === b.source &&
    a.flags === b.flags &&
    a.replacement === b.replacement &&
    a.replacementEscapes === b.replacementEscapes &&
    tests(a).length === tests(b).length &&
    tests(a).every((test, i) => test === tests(b)[i])
  );
}

/** The request for the run numbered `id` of `query`, with what the page adds to it. */
function requestOf(host: RunLoopHost, id: number, query: { flavor: FlavorId; source: string; flags: string }): WorkerRunRequest {
  const request: WorkerRunRequest = { id, flavor: query.flavor, source: query.source, flags: query.flags };
  if (host.replacing()) request.replacement = host.replacement();
  request.replacementEscapes = host.replacementEscapes();
  const tests = host.testStrings();
  if (tests.length > 0) request.tests = tests;
  return request;
}

function stopTimer(loop: Loop): void {
  if (loop.timer !== null) loop.clock.clearTimeout(loop.timer);
  loop.timer = null;
}

function armTimer(loop: Loop, phase: Phase, ms: number): void {
  stopTimer(loop);
  update(loop, { phase });
  loop.timer = loop.clock.setTimeout(() => onRunTimeout(loop), ms);
}

/** Starts a spare of `flavor`'s engine: one spare at a time, and a runtime's comes first (another engine reloads in a second or two). */
function keepSpare(loop: Loop, flavor: string): void {
  const holding = loop.workers.spareFlavor;
  if (holding !== null && holding !== flavor && runsOnRuntime(holding) && !runsOnRuntime(flavor)) return;
  loop.workers.keepSpare(flavor);
}

/**
 * A runtime's spare starts as soon as the running worker holds the runtime: at once when a run is
 * sent to a worker that has it loaded, else when its load ends. If the run runs away, the stop
 * hands over to the spare rather than loading the runtime again. Not beside the worker's own load:
 * a first load with nothing saved yet builds the runtime from scratch, which doing twice at once
 * only slows, and the spare that starts after it loads from what that first load saved. (A runtime
 * whose load keeps only its compiled module starts its spare once that is compiled: see
 * `onCompiledModule`.)
 */
function keepRuntimeSpare(loop: Loop): void {
  const flavor = flavorInFlight(loop.state);
  if (flavor !== null && runsOnRuntime(flavor) && !loop.state.unloadable.has(flavor)) keepSpare(loop, flavor);
}

/**
 * The running worker has compiled a runtime's module. While it loads a runtime that keeps nothing
 * else between loads, the spare starts now, handed that module, beside the rest of the load.
 */
function onCompiledModule(loop: Loop): void {
  const { phase, unloadable } = loop.state;
  const flavor = flavorInFlight(loop.state);
  if (phase.kind === 'load' && flavor !== null && sparesOnceCompiled(flavor) && !unloadable.has(flavor)) keepSpare(loop, flavor);
}

function clearResults(loop: Loop): void {
  const { host } = loop;
  update(loop, { lastResult: null, shownFlavor: null, replacementError: null });
  host.showEngineWarning(false);
  host.showMatches(MatchList.empty, false);
  host.showReplaced(null);
  host.showTests(null);
  showStatus(loop, '');
}

function showStatus(loop: Loop, text: string): void {
  loop.status = text;
  loop.host.showStatus(text);
}

/**
 * Marks the shown outcome out of date once the newest request has gone unanswered for a moment:
 * the old matches stay, faded, and the status line says a run is under way, unless it already
 * tells of the engine's load.
 */
function watchRunning(loop: Loop): void {
  if (loop.runningTimer !== null || loop.state.running) return;
  loop.runningTimer = loop.clock.setTimeout(() => {
    loop.runningTimer = null;
    if (loop.state.inFlight === null && loop.state.pending === null) return;
    update(loop, { running: true });
    loop.statusBefore = loop.status;
    const phase = loop.state.phase;
    if (phase.kind !== 'load' && !(phase.kind === 'run' && phase.loaded)) showStatus(loop, runningStatus());
    loop.host.showRunning?.(true);
  }, runningAfter);
}

/** The outcome of the run numbered `id`, the newest, is on screen. */
function outcomeShown(loop: Loop, id: number): void {
  if (loop.runningTimer !== null) loop.clock.clearTimeout(loop.runningTimer);
  loop.runningTimer = null;
  if (loop.state.running) {
    update(loop, { running: false });
    // An outcome that leaves the old matches standing (an error while typing) leaves their line too.
    if (loop.status === runningStatus()) showStatus(loop, loop.statusBefore);
    loop.host.showRunning?.(false);
  }
  loop.host.runShown?.(id);
}

/** The one entry point: issues a request for the page as it is, or shows why there is none. */
function runPattern(loop: Loop): void {
  const { host } = loop;
  host.inputsChanged?.();
  const query = host.query();
  const id = loop.state.newestId + 1;
  update(loop, { newestId: id });
  if (!query.ok) {
    update(loop, { pending: null, error: query.error });
    clearResults(loop);
    host.resultChanged?.();
    host.showPatternState();
    outcomeShown(loop, id);
    return;
  }
  if (query.source === '') {
    update(loop, { pending: null, error: null, lastResult: null, shownFlavor: null, replacementError: null });
    host.showEngineWarning(false);
    host.showMatches(MatchList.empty, false);
    host.showReplaced(host.replacing() ? { text: host.text(), spans: [], count: 0 } : null);
    host.showTests(null);
    showStatus(loop, '');
    host.resultChanged?.();
    host.showPatternState();
    outcomeShown(loop, id);
    return;
  }
  const { error, errorFlavor, shownFlavor } = loop.state;
  if (error !== null && errorFlavor !== null && errorFlavor !== query.flavor) {
    // Another engine's error says nothing of this flavor's run, however long that takes.
    update(loop, { error: null, errorFlavor: null });
    host.resultChanged?.();
    host.showPatternState();
  }
  if (shownFlavor !== null && shownFlavor !== query.flavor) {
    // Nor do its matches: they go now, not when this flavor's engine has loaded and answered.
    clearResults(loop);
    host.resultChanged?.();
  }
  const request = requestOf(host, id, query);
  watchRunning(loop);
  const inFlight = loop.state.inFlight;
  if (inFlight === null) {
    sendRun(loop, request);
  } else if (loop.state.phase.kind === 'load' && inFlight.request.flavor !== query.flavor) {
    // The run in flight waits for another flavor's engine, and its answer is no longer wanted:
    // this flavor's run doesn't wait behind that load. A runtime's load goes on in the spare.
    const loadingFlavor = inFlight.request.flavor;
    stopTimer(loop);
    update(loop, { inFlight: null, pending: null, spareWanted: null });
    loop.workers.setAside(runsOnRuntime(loadingFlavor) && !loop.state.unloadable.has(loadingFlavor) ? loadingFlavor : null);
    sendRun(loop, request);
  } else {
    update(loop, { pending: request });
  }
}

function sendRun(loop: Loop, request: WorkerRunRequest): void {
  const { host, workers } = loop;
  const id = request.id;
  const flavor = request.flavor;
  update(loop, {
    inFlight: { request, document: host.textDocument() },
    spareWanted: loop.state.spareWanted === flavor ? flavor : null,
  });
  // A runtime's spare is kept while other flavors run: switching back is common, and its load is
  // what a stop would otherwise wait for.
  const spareFlavor = workers.spareFlavor;
  if (spareFlavor !== null && spareFlavor !== flavor && !runsOnRuntime(spareFlavor)) workers.dropSpare();
  // A worker loading another flavor's engine ahead (after a stop) would make this run wait for it:
  // the run goes to a fresh worker, or to the spare that holds or loads its own engine.
  const warming = workers.warmingFlavor;
  if (!workers.takeSpare(flavor) && warming !== null && warming !== flavor) {
    workers.setAside(runsOnRuntime(warming) ? warming : null);
  }
  const version = host.installedEmacs();
  if (flavor === 'emacs' && version !== null && host.runInInstalledEmacs) {
    const { id: _omit, ...rest } = request;
    const settle = (result: RunResult) => {
      if (loop.state.inFlight?.request.id === id) onRunReply(loop, { id, ...result });
    };
    host.runInInstalledEmacs({ ...rest, text: host.text() }, maxMatches, version).then(settle, (e: unknown) =>
      settle({ ok: false, error: messageOf(e) }),
    );
    // The host limits each Emacs run; this only guards against a command that never answers.
    armTimer(loop, { kind: 'emacs' }, emacsBackstopLimit);
    return;
  }
  const loading = workers.send({ ...request, limit: runTimeLimit, progress: true }, host.textDocument(), () => host.textLatin1?.() ?? host.text(), host.textEditsSince);
  if (loading === undefined) {
    // A large text's way to the worker is no part of the run: its 2 s start when the worker says the run began.
    const sending = workers.sentWhole && workers.sentLength >= largeTextLength;
    armTimer(loop, sending ? { kind: 'send' } : { kind: 'run' }, sending ? transferTimeLimit : runTimeLimit);
  } else {
    const label = host.flavorLabel(loading);
    armTimer(loop, { kind: 'load', label, since: loop.clock.now() }, loadTimeLimit);
    showStatus(loop, loadingStatus(label));
    return;
  }
  keepRuntimeSpare(loop);
}

function sendPending(loop: Loop): boolean {
  const request = loop.state.pending;
  if (request === null) return false;
  update(loop, { pending: null });
  sendRun(loop, request);
  return true;
}

/** The running worker has loaded what it was asked to load ahead: a run waiting on it now has its time limit. */
function onWarmedUp(loop: Loop): void {
  const { phase, inFlight } = loop.state;
  if (inFlight === null || phase.kind !== 'load') return;
  const loaded = { label: phase.label, ms: loop.clock.now() - phase.since };
  armTimer(loop, { kind: 'run', loaded }, runTimeLimit);
  showStatus(loop, loadedStatus(loaded.label, loaded.ms));
  keepRuntimeSpare(loop);
}

function onCrash(loop: Loop, message: string | undefined): void {
  const inFlight = loop.state.inFlight;
  if (inFlight === null) return;
  // Whatever text the worker held may be lost, so the next request carries it.
  loop.workers.forgetText();
  onRunReply(loop, { id: inFlight.request.id, ok: false, error: engineFailedMessage(message) });
}

function onRunReply(loop: Loop, reply: Reply): void {
  const { host, clock, workers } = loop;
  // Only the request in flight is answered; anything else is a leftover of a replaced run.
  if (reply.id !== loop.state.inFlight?.request.id) return;
  const flavor = flavorInFlight(loop.state);
  if ('loading' in reply) {
    const label = host.flavorLabel(reply.loading);
    const phase = loop.state.phase;
    armTimer(loop, { kind: 'load', label, since: phase.kind === 'load' ? phase.since : clock.now() }, loadTimeLimit);
    showStatus(loop, loadingStatus(label));
    return;
  }
  if ('started' in reply) {
    // The engine's own work begins: the run has its whole limit from now, whatever the text's way
    // here took. A run sent to a worker that was loading ahead may begin before the load's word.
    const phase = loop.state.phase;
    if (phase.kind === 'load') return onWarmedUp(loop);
    armTimer(loop, phase.kind === 'run' ? phase : { kind: 'run' }, runTimeLimit);
    return;
  }
  if ('ran' in reply) {
    // The engine is done: its answer's way back, however large, is no part of the run.
    armTimer(loop, { kind: 'answer' }, transferTimeLimit);
    return;
  }
  if ('carrying' in reply || 'carried' in reply) {
    // The run's text is on its way to an engine outside the worker, then there: the time limit
    // is for the engine's own work, and starts again whole once the text has arrived.
    armTimer(loop, loop.state.phase, 'carrying' in reply ? loadTimeLimit : runTimeLimit);
    return;
  }
  if ('loaded' in reply) {
    if (flavor !== null) workers.markHeld(flavor);
    const phase = loop.state.phase;
    // Loaded ahead and already told (see `onWarmedUp`): the run has its limit and its load's time.
    if (phase.kind !== 'load') return;
    const loaded = { label: phase.label, ms: clock.now() - phase.since };
    armTimer(loop, { kind: 'run', loaded }, runTimeLimit);
    showStatus(loop, loadedStatus(loaded.label, loaded.ms));
    if (loaded.ms >= spareAfterLoad) update(loop, { spareWanted: flavor });
    keepRuntimeSpare(loop);
    return;
  }
  stopTimer(loop);
  update(loop, { inFlight: null, ranAgain: loop.state.ranAgain === flavor ? null : loop.state.ranAgain });
  const unavailable = 'unavailable' in reply;
  if (flavor !== null && loop.state.phase.kind !== 'emacs') {
    if (!unavailable) workers.markHeld(flavor);
    const unloadable = new Set(loop.state.unloadable);
    if (unavailable) unloadable.add(flavor);
    else unloadable.delete(flavor);
    update(loop, { unloadable });
    if (unavailable && workers.spareFlavor === flavor) workers.dropSpare();
  }
  if (sendPending(loop)) return;
  const runtimeLoaded = flavor !== null && runsOnRuntime(flavor) && !unavailable;
  if (flavor !== null && (loop.state.spareWanted === flavor || runtimeLoaded)) {
    keepSpare(loop, flavor);
    update(loop, { spareWanted: null });
  }
  if (reply.id !== loop.state.newestId) return;
  showAnswer(loop, reply, flavor);
}

// Whether the page has marked its first result shown (see below).
let firstResultMarked = false;

/** Shows the answer to the newest request: its matches, or its error. */
function showAnswer(loop: Loop, reply: { id: number } & RunResult, flavor: string | null): void {
  const { host, clock } = loop;
  const { id, ...fields } = reply;
  let shown: { answer: RunSuccess; list: MatchList } | null = null;
  let failure: string | null = fields.ok ? null : fields.error;
  if (fields.ok) {
    try {
      shown = readAnswer(fields);
    } catch (thrown) {
      failure = engineFailedMessage(messageOf(thrown));
    }
  }
  if (shown === null) {
    update(loop, { lastResult: null, error: failure, errorFlavor: flavor, replacementError: null });
    if (!loop.state.typing) clearResults(loop);
    host.resultChanged?.();
    host.showPatternState();
    outcomeShown(loop, id);
    return;
  }
  const { answer: result, list } = shown;
  update(loop, {
    error: null,
    errorFlavor: null,
    shownFlavor: flavor,
    replacementError: result.replacementError ?? null,
    lastResult: {
      get matches() {
        return list.records();
      },
      truncated: result.truncated,
    },
  });
  host.showMatches(list, result.truncated);
  host.showReplaced(host.replacing() ? result.replaced ?? null : null);
  host.resultChanged?.();
  host.showTests(result.tests ?? []);
  host.showEngineWarning(result.mayHaveGivenUp === true);
  showStatus(
    loop,
    statusLine({
      matches: list,
      truncated: result.truncated,
      elapsed: result.elapsed,
      mayHaveGivenUp: result.mayHaveGivenUp,
      engine: result.engine,
      tick: result.tick ?? clock.step?.() ?? 0,
    }),
  );
  host.succeeded?.(result);
  host.showPatternState();
  outcomeShown(loop, id);
  if (!firstResultMarked) {
    // For the start-up benchmarks: when the page first showed a run's result.
    firstResultMarked = true;
    performance.mark('glimmet: first result');
  }
}

function onRunTimeout(loop: Loop): void {
  const { host, workers } = loop;
  loop.timer = null;
  const { inFlight, phase: was } = loop.state;
  if (inFlight === null) return;
  const flavor = inFlight.request.flavor;
  const timedOutLength = workers.sentLength;
  // A request waiting that repeats the stopped run on the same text is not sent again: it would
  // only run away the same way. The stop is its outcome.
  let stopped = inFlight.request;
  const pending = loop.state.pending;
  if (pending !== null && sameRun(pending, inFlight.request) && host.textDocument() === inFlight.document) {
    stopped = pending;
    update(loop, { pending: null });
  }
  const stoppedId = stopped.id;
  update(loop, { inFlight: null });
  if (was.kind !== 'emacs') {
    if (was.kind === 'load') {
      update(loop, { spareWanted: null });
      workers.dropSpare();
    }
    // The spare, if it has been loading this engine all along, takes over, and another spare
    // starts after its first answer; otherwise the stopped run's engine starts loading in a new
    // worker now rather than at the next edit.
    const stoppedRun = was.kind === 'run' ? flavor : null;
    if (workers.replace(stoppedRun, stoppedRun)) update(loop, { spareWanted: flavor });
  }
  if (sendPending(loop)) return;
  if (stoppedId !== loop.state.newestId) return;
  if (was.kind === 'run' && was.loaded && loop.state.ranAgain !== flavor) {
    // The first run after its engine loaded may have gone on the engine's own start-up, which
    // the load leaves unfinished on a busy machine: it is run once more before anything is said
    // of the pattern, on the spare where that holds the engine, else after a load of its own.
    update(loop, { ranAgain: flavor });
    showStatus(loop, retryStatus(was.loaded.label));
    sendRun(loop, stopped);
    return;
  }
  const stopError = timeOutMessage(was, timedOutLength);
  update(loop, { error: stopError, errorFlavor: flavor, stopError });
  stopTyping(loop);
  clearResults(loop);
  host.resultChanged?.();
  host.showPatternState();
  outcomeShown(loop, stoppedId);
}

function stopTyping(loop: Loop): void {
  if (loop.typingTimer !== null) loop.clock.clearTimeout(loop.typingTimer);
  loop.typingTimer = null;
  update(loop, { typing: false });
}

function markTyping(loop: Loop, typing: boolean): void {
  stopTyping(loop);
  update(loop, { typing });
  if (typing) loop.typingTimer = loop.clock.setTimeout(() => endTyping(loop), typingGrace);
  loop.host.showPatternState();
}

function endTyping(loop: Loop): void {
  const wasTyping = loop.state.typing;
  stopTyping(loop);
  if (!wasTyping) return;
  if (loop.state.error !== null) clearResults(loop);
  loop.host.showPatternState();
}

/** Builds the run loop; the worker is made at once. */
export function createRunLoop(host: RunLoopHost): RunLoop {
  // The workers tell the loop only of events that come after it is made.
  const workers = createWorkers(() => host.makeWorker(), {
    reply: (reply) => onRunReply(loop, reply),
    warmedUp: () => onWarmedUp(loop),
    compiledModule: () => onCompiledModule(loop),
    crashed: (message) => onCrash(loop, message),
  });
  const loop: Loop = {
    host,
    clock: host.clock ?? realClock,
    workers,
    state: initialState,
    timer: null,
    typingTimer: null,
    runningTimer: null,
    status: '',
    statusBefore: '',
  };
  return {
    runPattern: () => runPattern(loop),
    markTyping: (typing) => markTyping(loop, typing),
    endTyping: () => endTyping(loop),
    get error() {
      return loop.state.error;
    },
    get typing() {
      return loop.state.typing;
    },
    get replacementError() {
      return loop.state.replacementError;
    },
    get lastResult() {
      return loop.state.lastResult;
    },
    get newestId() {
      return loop.state.newestId;
    },
    get hasPending() {
      return loop.state.pending !== null;
    },
    get busy() {
      return loop.state.inFlight !== null;
    },
    get running() {
      return loop.state.running;
    },
    get stopped() {
      return loop.state.error !== null && loop.state.error === loop.state.stopError;
    },
  };
}

/** A test string's outcome when run alone: its first match and, in Replace mode, the replaced string. */
export interface DetailRun {
  match: MatchRecord | null;
  replaced: string | null;
  replacing: boolean;
  /** The engine's refusal of the replacement, when it matched but would not replace. */
  replacementError?: string;
}

/** The engine client the detail runs use (its own worker and time limit). */
export interface DetailClient {
  run(
    query: { flavor: FlavorId; source: string; flags: string },
    text: string,
    extras?: { replacement?: string; replacementEscapes?: boolean },
  ): Promise<RunResult | 'timeout'>;
}

export interface TestDetailsHost {
  client(): DetailClient;
  query(): RunQuery;
  replacing(): boolean;
  replacement(): string;
  replacementEscapes(): boolean;
  /** The should-match strings whose details need a run of their own and that matched. */
  detailRuns(): { index: number; text: string }[];
  /** The outcome of one string's run; `text` is the string that ran. */
  setRun(index: number, run: DetailRun, text: string): void;
}

/**
 * Runs each test string that asks for more than a match alone, one at a time, after every
 * successful run; a newer round abandons an older one after its current string.
 */
export function createTestDetails(host: TestDetailsHost): { run(): Promise<void> } {
  let generation = 0;
  return {
    async run() {
      const mine = ++generation;
      const runs = host.detailRuns();
      const query = host.query();
      if (runs.length === 0 || !query.ok || query.source === '') return;
      const replacing = host.replacing();
      const extras = replacing ? { replacement: host.replacement(), replacementEscapes: host.replacementEscapes() } : {};
      const client = host.client();
      for (const { index, text } of runs) {
        const answer = await client.run({ flavor: query.flavor, source: query.source, flags: query.flags }, text, extras);
        if (mine !== generation) return;
        const ok = answer !== 'timeout' && answer.ok ? answer : null;
        const run: DetailRun = {
          match: ok?.matches[0] ?? null,
          replaced: ok && replacing ? ok.replaced?.text ?? null : null,
          replacing,
        };
        if (replacing && ok?.replacementError !== undefined) run.replacementError = ok.replacementError;
        host.setRun(index, run, text);
      }
    },
  };
}
