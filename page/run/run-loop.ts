// The run loop: turns the page state into runs of the current flavor's engine in one matching
// worker, and the answers into what the page shows. One request is in flight at a time and only
// the newest waits; every run is watched by a timer, and a worker that passes its limit is
// terminated and replaced. The new worker starts loading the stopped flavor's engine at once, so
// the next edit rarely waits for it; for an engine costly to load, a spare worker holds it
// already and takes over at the stop. The loop knows nothing of the DOM: it reads the page through
// getters and writes through the callbacks of `RunLoopHost`, so it can be tested with a fake
// worker and a fake clock.

import type { FlavorId } from '../../flavors/registry';
import type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome, WorkerRunRequest } from '../../engines/contract';
import { clockTick, maxMatches, messageOf, now } from '../../engines/contract';
import { formatDuration } from '../compare/durations';
import { MatchList, readAnswer, type PackedRequestField } from '../../engines/packed-matches';
import { engineFailedMessage } from '../../engines/client';
import { engineFor, engineLoaders } from '../../engines/loaders';

export type { MatchRecord, ReplacedText, RunResult, RunSuccess, TestOutcome };
export { maxMatches, MatchList };

/** How long one run may take before the worker is replaced. */
export const runTimeLimit = 2_000;
/** How long an engine may take to load (after the worker said it started loading). */
export const loadTimeLimit = 120_000;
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
  const choice = engineFor(flavor);
  return choice !== undefined && engineLoaders[choice.key].runtime === true;
}
/** How long after the last keystroke engine errors are held back. */
export const typingGrace = 800;
/**
 * How long the page waits for a run handed to the installed Emacs. The host gives Emacs 10 s to
 * start and then 5 s to run; this backstop only matters when the host command itself never answers.
 */
export const emacsBackstopLimit = 15_000;

/** What the current pattern runs as: the flavor, source and flags sent to the engine. */
export type RunQuery =
  | { ok: true; flavor: FlavorId; source: string; flags: string }
  /** A Pomsky expression that did not compile: nothing can run. */
  | { ok: false; error: string };

/** The part of a `Worker` the loop uses. */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message?: string; preventDefault(): void }) => void) | null;
}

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
  /** Whether the typing grace is on. */
  readonly typing: boolean;
  readonly lastResult: LastResult | null;
  /** The id of the newest request issued. */
  readonly newestId: number;
  /** Whether a request waits behind the one in flight. */
  readonly hasPending: boolean;
  /** Whether a request is in flight. */
  readonly busy: boolean;
}

/**
 * What the timer watches: a run (after its engine loaded, with how long that took), an engine's
 * load (since `since`), or a run in the installed Emacs.
 */
type Phase =
  | { kind: 'run'; loaded?: { label: string; ms: number } }
  | { kind: 'load'; label: string; since: number }
  | { kind: 'emacs' };

// A result from the worker may carry its positions packed; they are read only once the answer is
// known to be shown, so answers dropped while the user types cost nothing to read, and records are
// made only when a reader asks for them.
type Reply =
  | { id: number; loading: string }
  | { id: number; loaded: true }
  | ({ id: number } & RunResult);

/** What the status line reads of a successful run, with the step of the clock that timed it (0: unknown). */
export type StatusFields = Pick<RunSuccess, 'truncated' | 'elapsed' | 'mayHaveGivenUp' | 'engine'> & { matches: { readonly length: number }; tick?: number };

/**
 * The status line after a successful run, such as "3 matches · 4 ms", or "3 matches · < 1 ms" for a
 * run quicker than one step of the clock: no digit finer than the clock can tell.
 */
export function statusLine(result: StatusFields): string {
  const n = result.matches.length;
  let line = `${n}${result.truncated ? '+' : ''} ${n === 1 ? 'match' : 'matches'}`;
  if (result.mayHaveGivenUp) line += ' or more';
  line += ` · ${formatDuration(result.elapsed, result.tick ?? 0)}`;
  if (result.engine) line += ` · ${result.engine}`;
  return line;
}

/** A text at least this long is named in a time-out's message: its length alone may take that long. */
export const largeTextLength = 1_000_000;

/**
 * Why a run stopped at its time limit: over a large text, that the engine had not got through it
 * (which is what is known); otherwise that the pattern may be backtracking.
 */
export function stoppedMessage(textLength = 0, seconds = runTimeLimit / 1000, engine = 'the engine'): string {
  if (textLength >= largeTextLength) {
    return `Stopped after ${seconds} s, before ${engine} had gone through the ${textLength.toLocaleString('en')} characters of the text. On a text this large the time limit can be reached without any backtracking.`;
  }
  return `Stopped after ${seconds} s. The pattern may be backtracking catastrophically.`;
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

/** A time in seconds, such as "3.2 s" or "31 s". */
function secondsText(ms: number): string {
  const s = ms / 1000;
  return s < 10 ? `${s.toFixed(1)} s` : `${Math.round(s)} s`;
}

/**
 * A time-out's message (`stopped`) when the run's engine had to load first: how long that took
 * comes first (`loaded`: the engine's label and the load's milliseconds).
 */
export function stoppedAfterLoadMessage(loaded: { label: string; ms: number }, stopped: string): string {
  return `The ${loaded.label} engine took ${secondsText(loaded.ms)} to load before the run began. ${stopped}`;
}

/** The status line once the engine of the run in flight has loaded. */
export function loadedStatus(label: string, ms: number): string {
  return `Loaded the ${label} engine in ${secondsText(ms)}; running…`;
}

export function notLoadedMessage(label: string): string {
  return `The ${label} engine didn’t load within ${loadTimeLimit / 60_000} minutes. Try again, or restart Glimmet.`;
}

export function emacsNoAnswerMessage(): string {
  return `The installed Emacs didn’t answer within ${emacsBackstopLimit / 1000} s.`;
}

/** Builds the run loop; the worker is made at once. */
export function createRunLoop(host: RunLoopHost): RunLoop {
  const clock = host.clock ?? realClock;
  let worker: WorkerLike;
  // The document last sent to the current worker; null when it holds none we know of.
  let sentDocument: unknown = null;
  // The length of the text the current worker holds, for a time-out's message.
  let sentLength = 0;
  let counter = 0;
  let inFlight: number | null = null;
  let pending: WorkerRunRequest | null = null;
  let timer: unknown = null;
  let phase: Phase = { kind: 'run' };
  let lastResult: LastResult | null = null;
  let error: string | null = null;
  // The flavor whose engine gave `error`; another flavor's run clears it at once.
  let errorFlavor: string | null = null;
  // The flavor of the request in flight.
  let inFlightFlavor: string | null = null;
  // The request in flight and the text document it ran on: a request waiting behind it that
  // repeats it exactly would run away the same way.
  let inFlightRequest: WorkerRunRequest | null = null;
  let inFlightDocument: unknown = null;
  let typing = false;
  let typingTimer: unknown = null;
  // The spare worker, loading or holding the engine of `spareFlavor`; see `spareAfterLoad`.
  let spare: WorkerLike | null = null;
  let spareFlavor: string | null = null;
  // A spare to start once the current worker has answered and nothing waits: a load beside a run
  // competes with it for the machine, and could push that run past its time limit.
  let spareWanted: string | null = null;
  // The workers still loading an engine they were asked to load ahead (see `warmUp`), with its
  // flavor. Such a worker may be too busy loading to tell of it, so a run sent to it waits as a load.
  const warming = new Map<WorkerLike, string>();
  // The flavors whose engines each worker is known to hold. A run sent to a worker without its
  // engine waits as a load from the start: a worker busy loading may tell of it only later.
  const holding = new WeakMap<WorkerLike, Set<string>>();
  // The runtimes whose last load failed (their pack is missing, say): no spare is made for them.
  const unloadable = new Set<string>();
  const holds = (target: WorkerLike, flavor: string) => holding.get(target)?.has(flavor) === true;
  const markHeld = (target: WorkerLike, flavor: string) => {
    const held = holding.get(target) ?? new Set<string>();
    held.add(flavor);
    holding.set(target, held);
  };

  const stopTimer = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };
  const armTimer = (next: Phase, ms: number) => {
    stopTimer();
    phase = next;
    timer = clock.setTimeout(onRunTimeout, ms);
  };

  /** A worker whose messages count only while it is the current one. */
  function newWorker(): WorkerLike {
    const own = host.makeWorker();
    own.onmessage = (event) => {
      const reply = event.data as Reply;
      if (reply.id === 0 && !('loading' in reply) && !('loaded' in reply)) {
        const flavor = warming.get(own);
        if (flavor !== undefined && !('unavailable' in reply)) markHeld(own, flavor);
        warming.delete(own);
        if (own === worker) onWarmedUp();
      } else if (own === worker) {
        onRunReply(reply);
      }
    };
    own.onerror = (event) => {
      event.preventDefault();
      if (own !== worker || inFlight === null) return;
      // The worker's code failed: whatever text it held may be lost, so the next request carries it.
      sentDocument = null;
      onRunReply({ id: inFlight, ok: false, error: engineFailedMessage(event.message) });
    };
    return own;
  }

  function useWorker(next: WorkerLike) {
    worker = next;
    sentDocument = null;
  }

  function createMatchingWorker() {
    useWorker(newWorker());
  }

  /** Starts `flavor`'s engine loading in `target`. Its answer has an id no request has, so it is never shown. */
  function warmUp(target: WorkerLike, flavor: string) {
    target.postMessage({ id: 0, flavor, source: '', flags: '', text: '' });
    warming.set(target, flavor);
  }

  /** The current worker has loaded what it was asked to load ahead: a run waiting on it now has its time limit. */
  function onWarmedUp() {
    if (inFlight === null || phase.kind !== 'load') return;
    const loaded = { label: phase.label, ms: clock.now() - phase.since };
    armTimer({ kind: 'run', loaded }, runTimeLimit);
    host.showStatus(loadedStatus(loaded.label, loaded.ms));
  }

  /**
   * A runtime's spare starts as soon as a run of it is sent, beside the worker's own load if it
   * has one: if the run runs away, the stop hands over to the spare rather than loading the
   * runtime again.
   */
  function keepRuntimeSpare() {
    if (inFlightFlavor !== null && runsOnRuntime(inFlightFlavor) && !unloadable.has(inFlightFlavor)) keepSpare(inFlightFlavor);
  }

  function keepSpare(flavor: string) {
    if (spare !== null && spareFlavor === flavor) return;
    // One spare at a time, and a runtime's comes first: another engine reloads in a second or two.
    if (spareFlavor !== null && runsOnRuntime(spareFlavor) && !runsOnRuntime(flavor)) return;
    dropSpare();
    spare = newWorker();
    spareFlavor = flavor;
    warmUp(spare, flavor);
  }

  function dropSpare() {
    if (spare !== null) warming.delete(spare);
    spare?.terminate();
    spare = null;
    spareFlavor = null;
  }

  function clearResults() {
    lastResult = null;
    host.showEngineWarning(false);
    host.showMatches(MatchList.empty, false);
    host.showReplaced(null);
    host.showTests(null);
    host.showStatus('');
  }

  function runPattern() {
    host.inputsChanged?.();
    const query = host.query();
    counter++;
    if (!query.ok) {
      pending = null;
      error = query.error;
      clearResults();
      host.resultChanged?.();
      host.showPatternState();
      host.runShown?.(counter);
      return;
    }
    if (query.source === '') {
      pending = null;
      error = null;
      lastResult = null;
      host.showEngineWarning(false);
      host.showMatches(MatchList.empty, false);
      host.showReplaced(host.replacing() ? { text: host.text(), spans: [], count: 0 } : null);
      host.showTests(null);
      host.showStatus('');
      host.resultChanged?.();
      host.showPatternState();
      host.runShown?.(counter);
      return;
    }
    if (error !== null && errorFlavor !== null && errorFlavor !== query.flavor) {
      // Another engine's error says nothing of this flavor's run, however long that takes.
      error = null;
      errorFlavor = null;
      host.resultChanged?.();
      host.showPatternState();
    }
    const request: WorkerRunRequest = { id: counter, flavor: query.flavor, source: query.source, flags: query.flags };
    if (host.replacing()) request.replacement = host.replacement();
    request.replacementEscapes = host.replacementEscapes();
    const tests = host.testStrings();
    if (tests.length > 0) request.tests = tests;
    if (inFlight === null) sendRun(request);
    else pending = request;
  }

  function sendRun(request: WorkerRunRequest) {
    const id = request.id;
    inFlight = id;
    inFlightFlavor = request.flavor;
    inFlightRequest = request;
    inFlightDocument = host.textDocument();
    // A runtime's spare is kept while other flavors run: switching back is common, and its load is
    // what a stop would otherwise wait for.
    if (spareFlavor !== null && spareFlavor !== request.flavor && !runsOnRuntime(spareFlavor)) dropSpare();
    if (spareWanted !== request.flavor) spareWanted = null;
    const version = host.installedEmacs();
    if (request.flavor === 'emacs' && version !== null && host.runInInstalledEmacs) {
      const { id: _omit, ...rest } = request;
      const settle = (result: RunResult) => {
        if (inFlight === id) onRunReply({ id, ...result });
      };
      host.runInInstalledEmacs({ ...rest, text: host.text() }, maxMatches, version).then(settle, (e: unknown) =>
        settle({ ok: false, error: messageOf(e) }),
      );
      // The host limits each Emacs run; this only guards against a command that never answers.
      armTimer({ kind: 'emacs' }, emacsBackstopLimit);
      return;
    }
    const document = host.textDocument();
    const message: WorkerRunRequest & PackedRequestField = { ...request, packed: true };
    if (document !== sentDocument) {
      message.text = host.text();
      sentDocument = document;
      sentLength = message.text.length;
    }
    worker.postMessage(message);
    const mustLoad = engineFor(request.flavor) !== undefined && !holds(worker, request.flavor);
    const loading = warming.get(worker) ?? (mustLoad ? request.flavor : undefined);
    if (loading === undefined) {
      armTimer({ kind: 'run' }, runTimeLimit);
    } else {
      const label = host.flavorLabel(loading);
      armTimer({ kind: 'load', label, since: clock.now() }, loadTimeLimit);
      host.showStatus(`Loading the ${label} engine…`);
    }
    keepRuntimeSpare();
  }

  function sendPending(): boolean {
    if (pending === null) return false;
    const request = pending;
    pending = null;
    sendRun(request);
    return true;
  }

  function onRunReply(reply: Reply) {
    // Only the request in flight is answered; anything else is a leftover of a replaced run.
    if (reply.id !== inFlight) return;
    if ('loading' in reply) {
      const label = host.flavorLabel(reply.loading);
      armTimer({ kind: 'load', label, since: phase.kind === 'load' ? phase.since : clock.now() }, loadTimeLimit);
      host.showStatus(`Loading the ${label} engine…`);
      return;
    }
    if ('loaded' in reply) {
      if (inFlightFlavor !== null) markHeld(worker, inFlightFlavor);
      // Loaded ahead and already told (see `onWarmedUp`): the run has its limit and its load's time.
      if (phase.kind !== 'load') return;
      const loaded = { label: phase.label, ms: clock.now() - phase.since };
      armTimer({ kind: 'run', loaded }, runTimeLimit);
      host.showStatus(loadedStatus(loaded.label, loaded.ms));
      if (loaded.ms >= spareAfterLoad) spareWanted = inFlightFlavor;
      return;
    }
    stopTimer();
    const flavor = inFlightFlavor;
    inFlight = null;
    const unavailable = 'unavailable' in reply;
    if (flavor !== null && phase.kind !== 'emacs') {
      if (!unavailable) markHeld(worker, flavor);
      if (unavailable) unloadable.add(flavor);
      else unloadable.delete(flavor);
      if (unavailable && spareFlavor === flavor) dropSpare();
    }
    if (sendPending()) return;
    const runtimeLoaded = flavor !== null && runsOnRuntime(flavor) && !unavailable;
    if (flavor !== null && (spareWanted === flavor || runtimeLoaded)) {
      keepSpare(flavor);
      spareWanted = null;
    }
    if (reply.id !== counter) return;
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
      lastResult = null;
      error = failure;
      errorFlavor = flavor;
      if (!typing) clearResults();
      host.resultChanged?.();
      host.showPatternState();
      host.runShown?.(id);
      return;
    }
    const { answer: result, list } = shown;
    error = null;
    errorFlavor = null;
    lastResult = {
      get matches() {
        return list.records();
      },
      truncated: result.truncated,
    };
    host.showMatches(list, result.truncated);
    host.showReplaced(host.replacing() ? result.replaced ?? null : null);
    host.resultChanged?.();
    host.showTests(result.tests ?? []);
    host.showEngineWarning(result.mayHaveGivenUp === true);
    host.showStatus(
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
    host.runShown?.(id);
  }

  function onRunTimeout() {
    timer = null;
    const timedOut = inFlight;
    const flavor = inFlightFlavor;
    const was = phase;
    const timedOutLength = sentLength;
    // A request waiting that repeats the stopped run on the same text is not sent again: it would
    // only run away the same way. The stop is its outcome.
    let stoppedId = timedOut;
    if (pending !== null && inFlightRequest !== null && sameRun(pending, inFlightRequest) && host.textDocument() === inFlightDocument) {
      stoppedId = pending.id;
      pending = null;
    }
    inFlight = null;
    if (was.kind !== 'emacs') {
      warming.delete(worker);
      worker.terminate();
      if (was.kind === 'run' && flavor !== null && spare !== null && spareFlavor === flavor) {
        // The spare has been loading this engine all along: it takes over, and another spare
        // starts after its first answer.
        const next = spare;
        spare = null;
        spareFlavor = null;
        useWorker(next);
        spareWanted = flavor;
      } else {
        if (was.kind === 'load') {
          spareWanted = null;
          dropSpare();
        }
        createMatchingWorker();
        // The stopped run's engine starts loading in the new worker now rather than at the next edit.
        if (was.kind === 'run' && flavor !== null) warmUp(worker, flavor);
      }
    }
    if (sendPending()) return;
    if (stoppedId !== counter) return;
    error =
      was.kind === 'load'
        ? notLoadedMessage(was.label)
        : was.kind === 'emacs'
          ? emacsNoAnswerMessage()
          : was.loaded
            ? stoppedAfterLoadMessage(was.loaded, stoppedMessage(timedOutLength))
            : stoppedMessage(timedOutLength);
    errorFlavor = flavor;
    stopTyping();
    clearResults();
    host.resultChanged?.();
    host.showPatternState();
    host.runShown?.(stoppedId);
  }

  function stopTyping() {
    if (typingTimer !== null) clock.clearTimeout(typingTimer);
    typingTimer = null;
    typing = false;
  }

  function markTyping(flag: boolean) {
    stopTyping();
    typing = flag;
    if (flag) typingTimer = clock.setTimeout(endTyping, typingGrace);
    host.showPatternState();
  }

  function endTyping() {
    const wasTyping = typing;
    stopTyping();
    if (!wasTyping) return;
    if (error !== null) clearResults();
    host.showPatternState();
  }

  createMatchingWorker();

  return {
    runPattern,
    markTyping,
    endTyping,
    get error() {
      return error;
    },
    get typing() {
      return typing;
    },
    get lastResult() {
      return lastResult;
    },
    get newestId() {
      return counter;
    },
    get hasPending() {
      return pending !== null;
    },
    get busy() {
      return inFlight !== null;
    },
  };
}

/** A test string's outcome when run alone: its first match and, in Replace mode, the replaced string. */
export interface DetailRun {
  match: MatchRecord | null;
  replaced: string | null;
  replacing: boolean;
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
        host.setRun(index, {
          match: ok?.matches[0] ?? null,
          replaced: ok && replacing ? ok.replaced?.text ?? null : null,
          replacing,
        }, text);
      }
    },
  };
}
