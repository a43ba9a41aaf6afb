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
// replaces (run-state.ts); the handlers are plain functions given the loop's parts. The workers
// are in run-workers.ts and their spares in run-spares.ts, the limits and sentences in
// run-messages.ts, what the loop shows in run-showing.ts, the test strings' own runs in
// test-details.ts.

import type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome, WorkerRunRequest } from '../../engines/contract';
import { maxMatches, messageOf } from '../../engines/contract';
import { MatchList } from '../../engines/packed-matches';
import { engineFailedMessage } from '../../engines/client';
import type { MatchingMessage } from '../../engines/matching';
import { realClock } from './run-clock';
import {
  largeTextLength,
  loadTimeLimit,
  loadedStatus,
  loadingStatus,
  retryStatus,
  runTimeLimit,
  stopExplained,
  timeOutMessage,
  transferTimeLimit,
  type Phase,
} from './run-messages';
import { clearResults, outcomeShown, showAnswer, showStatus, watchRunning } from './run-showing';
import { keepRuntimeSpare, keepSpare, onCompiledModule, runsOnRuntime, spareAfterLoad } from './run-spares';
import { flavorInFlight, initialState, requestOf, sameRun, update, type LastResult, type Loop, type RunLoopHost } from './run-state';
import { createWorkers, type WorkerLike } from './run-workers';

export type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome, WorkerLike };
export { MatchList };
export {
  matchCountText,
  notLoadedMessage,
  runningAfter,
  statusLine,
  stoppedAfterLoadMessage,
  stoppedMessage,
  transferTimeLimit,
  type MatchCount,
} from './run-messages';
export { type Clock } from './run-clock';
export { spareAfterLoad } from './run-spares';
export type { LastResult, RunLoopHost, RunQuery } from './run-state';
export { createTestDetails, type DetailRun } from './test-details';

/** How long after the last keystroke engine errors are held back. */
export const typingGrace = 800;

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

function stopTimer(loop: Loop): void {
  if (loop.timer !== null) loop.clock.clearTimeout(loop.timer);
  loop.timer = null;
}

function armTimer(loop: Loop, phase: Phase, ms: number): void {
  stopTimer(loop);
  update(loop, { phase });
  loop.timer = loop.clock.setTimeout(() => onRunTimeout(loop), ms);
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
  const installed = host.installedEngine?.(flavor) ?? null;
  if (installed !== null) {
    const { id: _omit, ...rest } = request;
    const settle = (result: RunResult) => {
      if (loop.state.inFlight?.request.id === id) onRunReply(loop, { id, ...result });
    };
    installed.run({ ...rest, text: host.text() }, maxMatches).then(settle, (e: unknown) => settle({ ok: false, error: messageOf(e) }));
    // The host limits each run of an installed program; this only guards against a command that never answers.
    armTimer(loop, { kind: 'installed', noAnswer: installed.noAnswer }, installed.backstop);
    if (loop.state.error !== null) {
      // Such a run takes seconds: the last run's error says nothing of this one meanwhile.
      update(loop, { error: null, errorFlavor: null });
      host.resultChanged?.();
      host.showPatternState();
    }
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
    // An engine that couldn't be loaded is likely missing still: the worker says when it does load.
    if (!loop.state.unloadable.has(loading)) showStatus(loop, loadingStatus(label));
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

function onRunReply(loop: Loop, reply: MatchingMessage): void {
  const { host, clock, workers } = loop;
  // Only the request in flight is answered; anything else is a leftover of a replaced run, or of
  // one that ended while nothing is in flight.
  const inFlight = loop.state.inFlight;
  if (inFlight === null || reply.id !== inFlight.request.id) return;
  const flavor = flavorInFlight(loop.state);
  if ('loading' in reply) {
    const label = host.flavorLabel(reply.loading);
    const phase = loop.state.phase;
    armTimer(loop, { kind: 'load', label, since: phase.kind === 'load' ? phase.since : clock.now() }, loadTimeLimit);
    showStatus(loop, loadingStatus(label));
    if (flavor !== null && loop.state.unloadable.has(flavor) && loop.state.errorFlavor === flavor) {
      // The engine that couldn't be loaded is being loaded after all (its pack is there now): what
      // the last run said of it no longer holds while the load goes on.
      update(loop, { error: null, errorFlavor: null });
      host.resultChanged?.();
      host.showPatternState();
    }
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
  // The text the run was sent with: the page's own until it is edited.
  const document = inFlight.document;
  const subject = () => (document === host.textDocument() ? host.text() : String(document));
  update(loop, { inFlight: null, ranAgain: loop.state.ranAgain === flavor ? null : loop.state.ranAgain });
  const unavailable = 'unavailable' in reply;
  // The engine's runtime ended in the running worker, which can't start it again: the spare, with
  // a runtime of its own, or a new worker loading one takes over before the next run.
  const ended = 'ended' in reply && reply.ended === true;
  if (ended && flavor !== null) workers.replace(flavor, flavor);
  if (flavor !== null && loop.state.phase.kind !== 'installed') {
    if (!unavailable && !ended) workers.markHeld(flavor);
    const unloadable = new Set(loop.state.unloadable);
    if (unavailable) unloadable.add(flavor);
    else unloadable.delete(flavor);
    update(loop, { unloadable });
    if (unavailable && workers.spareFlavor === flavor) workers.dropSpare();
  }
  if (sendPending(loop)) return;
  // After a runtime ended, its spare starts once the worker now running holds the runtime again.
  const runtimeLoaded = flavor !== null && runsOnRuntime(flavor) && !unavailable && !ended;
  if (flavor !== null && (loop.state.spareWanted === flavor || runtimeLoaded)) {
    keepSpare(loop, flavor);
    update(loop, { spareWanted: null });
  }
  if (reply.id !== loop.state.newestId) return;
  showAnswer(loop, reply, flavor, subject);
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
  if (was.kind !== 'installed') {
    if (was.kind === 'load') {
      update(loop, { spareWanted: null });
      workers.dropSpare();
    }
    // The spare, if it has been loading this engine all along, takes over, and another spare
    // starts: a runtime's at once when the one that took over holds it already, so that a stop that
    // follows also finds one warm; otherwise after its first answer. Without a spare, the stopped
    // run's engine starts loading in a new worker now rather than at the next edit.
    const stoppedRun = was.kind === 'run' ? flavor : null;
    if (workers.replace(stoppedRun, stoppedRun)) {
      update(loop, { spareWanted: flavor });
      if (runsOnRuntime(flavor) && workers.holds(flavor) && !loop.state.unloadable.has(flavor)) keepSpare(loop, flavor);
    }
  }
  if (sendPending(loop)) return;
  if (stoppedId !== loop.state.newestId) return;
  const mayBacktrack = host.patternMayBacktrack?.();
  if (was.kind === 'run' && was.loaded && loop.state.ranAgain !== flavor && !stopExplained(timedOutLength, mayBacktrack, stopped.source.length)) {
    // The first run after its engine loaded may have gone on the engine's own start-up, which
    // the load leaves unfinished on a busy machine: unless the lint tells why it stopped, it is
    // run once more before anything is said of the pattern, on the spare where that holds the
    // engine, else after a load of its own. (A run the lint explains is not: it would only take the
    // warm spare, and leave the next edit to wait for a runtime loading from the start.)
    update(loop, { ranAgain: flavor });
    showStatus(loop, retryStatus(was.loaded.label));
    sendRun(loop, stopped);
    return;
  }
  const stopError = timeOutMessage(was, timedOutLength, mayBacktrack, stopped.source.length);
  update(loop, { error: stopError, errorFlavor: flavor, stopError, stopWords: { phase: was, textLength: timedOutLength, source: stopped.source } });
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

/**
 * The error shown: a time-out's words are chosen again from what the lint has found by now, while
 * the pattern is still the one stopped, for a long pattern's lint may come after its stop.
 */
function errorShown(loop: Loop): string | null {
  const { error, stopError, stopWords } = loop.state;
  if (error === null || error !== stopError || stopWords === null) return error;
  const query = loop.host.query();
  if (!query.ok || query.source !== stopWords.source) return error;
  return timeOutMessage(stopWords.phase, stopWords.textLength, loop.host.patternMayBacktrack?.(), stopWords.source.length);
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
      return errorShown(loop);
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

