// An engine client: a private matching worker with a time limit, for the tools that run patterns
// apart from the main run loop (Compare, Benchmark, Chain, the Code tab's check, the convert bar's
// example search, the Tests tab's details). A run that takes too long is stopped by terminating
// the worker, the only way to stop a pattern that backtracks catastrophically; the next run
// starts a fresh worker. One run at a time: starting a run ends the one still running. A worker
// whose code fails ends the pending run at once with that failure and is replaced. A worker left
// without a run for a while is terminated too, with the engines and the text it holds (each
// worker is a separate script heap of its own); the next run starts a fresh one.

import type { FlavorId } from '../flavors/registry';
import { messageOf, type RunResult, type WorkerRunRequest } from './contract';
import { unpackAnswer, type PackedRequestField } from './packed-matches';
import { newMatchingWorker } from './page-files';
import { answerModuleWanted, isModuleWanted, programModules, shareModulesMessage } from './shared-modules';
import { takeBodies } from './host-bodies';
import { programEngines, type LoadedEngines } from './loaded-engines';
import { isCompiledModuleMessage, programRuntimes, type ProgramRuntimes } from './hosted/compiled-modules';

/** The default time limit of a run, in milliseconds. */
export const defaultClientLimit = 5_000;
/** How long an engine may take to load, for every client. */
export const loadingLimit = 120_000;
/**
 * How long a client keeps its worker after the last answer, in milliseconds: long enough that a
 * tool in use keeps its engines between edits (a full Compare pass loads every engine, which takes
 * many seconds), short enough that a tool left alone gives their memory back.
 */
export const idleWorkerLimit = 300_000;

/** The pattern as the engine takes it. */
export interface EngineQuery {
  flavor: FlavorId;
  source: string;
  flags: string;
}

export interface RunExtras {
  replacement?: string;
  replacementEscapes?: boolean;
  tests?: string[];
  /** Searches timed in one measurement (see `RunRequest.repeat`). */
  repeat?: number;
}

/** A run's answer: the result without its id, or "timeout" (too slow, superseded or stopped). */
export type ClientAnswer = RunResult | 'timeout';

/** Told when a run has to wait for its engine to load (the flavor loading), and when that load is done (null). */
export type LoadWatch = (loading: string | null) => void;

export interface EngineClient {
  /**
   * Runs a query over a text. Never fails; answers "timeout" when the run was not finished.
   * `watch` is told when the run waits for its engine's load and when that load is done.
   */
  run(query: EngineQuery, text: string, extras?: RunExtras, watch?: LoadWatch): Promise<ClientAnswer>;
  /** Ends the pending run, if any, as if it had timed out; with none pending, changes nothing. */
  stop(): void;
  /** Whether the last run that answered "timeout" was still loading its engine then. */
  stoppedWhileLoading?(): boolean;
}

/** The part of a worker the client uses. */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message?: string; preventDefault(): void }) => void) | null;
}

/** The answer when the worker's own code fails, as the main run loop words it. */
export function engineFailedMessage(message: string | undefined): string {
  return `The matching engine failed: ${message ? message : 'an unknown error'}`;
}

export interface EngineClientOptions {
  /** Makes the private worker; by default a module worker running the matching worker. */
  makeWorker?: () => WorkerLike;
  /** Where the engines the worker loads are recorded; by default the program's record. */
  loaded?: LoadedEngines;
  /** The runtime modules handed to each new worker, and told of those it compiles; by default the program's. */
  runtimes?: ProgramRuntimes;
}

function makeMatchingWorker(): WorkerLike {
  return newMatchingWorker() as unknown as WorkerLike;
}

interface PendingRun {
  id: number;
  flavor: string;
  /** Between the worker's loading and loaded messages. */
  loading: boolean;
  answer: (answer: ClientAnswer) => void;
  timer: ReturnType<typeof setTimeout>;
  watch?: LoadWatch;
}

/** A client with its own time limit in milliseconds (Compare 5,000; Benchmark 30,000; Chain 10,000). */
export function createEngineClient(limit: number = defaultClientLimit, options: EngineClientOptions = {}): EngineClient {
  const makeWorker = options.makeWorker ?? makeMatchingWorker;
  const loaded = options.loaded ?? programEngines();
  const runtimes = options.runtimes ?? programRuntimes();
  let worker: WorkerLike | null = null;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;
  // The subject the current worker keeps; a run on the same text sends none. Undefined until
  // one is sent, and again whenever the worker is replaced.
  let workerText: string | undefined;
  let lastId = 0;
  let pending: PendingRun | null = null;
  let lastStopLoading = false;

  /** Discards the worker with every engine and the text it holds; the next run starts a fresh one. */
  function dropWorker(): void {
    clearTimeout(idleTimer);
    worker?.terminate();
    worker = null;
    workerText = undefined;
  }

  /** Ends the pending run with `answer` and discards the worker with every engine it loaded. */
  function end(answer: ClientAnswer): void {
    if (!pending) return;
    const run = pending;
    pending = null;
    clearTimeout(run.timer);
    if (answer === 'timeout') lastStopLoading = run.loading;
    dropWorker();
    run.answer(answer);
  }

  /** Ends the pending run with "timeout" (too slow, superseded or stopped). */
  function abandon(): void {
    end('timeout');
  }

  function restartTimer(ms: number): void {
    if (!pending) return;
    clearTimeout(pending.timer);
    pending.timer = setTimeout(abandon, ms);
  }

  function receive(data: unknown): void {
    if (!pending || typeof data !== 'object' || data === null) return;
    const message = data as Record<string, unknown>;
    if (message.id !== pending.id) return;
    if ('loading' in message) {
      pending.loading = true;
      pending.watch?.(String(message.loading));
      return restartTimer(loadingLimit);
    }
    if ('loaded' in message) {
      loaded.mark(pending.flavor);
      pending.loading = false;
      pending.watch?.(null);
      return restartTimer(limit);
    }
    // The run's text is on its way to an engine outside the worker, then there: the limit is for
    // the engine's own work.
    if ('carrying' in message) return restartTimer(loadingLimit);
    if ('carried' in message) return restartTimer(limit);
    const run = pending;
    pending = null;
    clearTimeout(run.timer);
    // A runtime that ended in the worker can't start there again: the next run gets a new worker.
    if (message.ended === true) dropWorker();
    else idleTimer = setTimeout(dropWorker, idleWorkerLimit);
    const { id: _id, ...result } = message;
    let answer: RunResult;
    try {
      answer = unpackAnswer(result) as unknown as RunResult;
    } catch (failure) {
      answer = { ok: false, error: engineFailedMessage(messageOf(failure)) };
    }
    if (answer.ok) loaded.mark(run.flavor);
    run.answer(answer);
  }

  function start(): WorkerLike | null {
    try {
      const made = makeWorker();
      made.postMessage(shareModulesMessage);
      // A runtime some worker of the program compiled starts here without compiling its module.
      for (const module of runtimes.all()) made.postMessage(module);
      const bodies = takeBodies(made, () => made === worker);
      made.onmessage = (event) => {
        if (isModuleWanted(event.data)) return answerModuleWanted(made, event.data, programModules());
        if (isCompiledModuleMessage(event.data)) return runtimes.keep(event.data);
        if (bodies?.(event.data)) return;
        // A worker that was replaced may still have answers on their way; only the current one counts.
        if (made === worker) receive(event.data);
      };
      made.onerror = (event) => {
        event.preventDefault();
        if (made !== worker) return;
        // The worker's code failed (it could not start, or threw outside a run): what it holds
        // can no longer be trusted, so the run ends now rather than at its limit, and the next
        // run starts a fresh worker.
        if (pending) end({ ok: false, error: engineFailedMessage(event.message) });
        else dropWorker();
      };
      return made;
    } catch {
      // A worker that cannot start sends nothing: the run ends in "timeout" when its timer fires.
      return null;
    }
  }

  return {
    run(query, text, extras = {}, watch) {
      abandon();
      clearTimeout(idleTimer);
      worker ??= start();
      const id = ++lastId;
      return new Promise<ClientAnswer>((answer) => {
        pending = { id, flavor: query.flavor, loading: false, answer, timer: setTimeout(abandon, limit), watch };
        const request: WorkerRunRequest & PackedRequestField = { id, flavor: query.flavor, source: query.source, flags: query.flags };
        // Copying a long subject into the worker costs more than comparing it with the kept one.
        if (text !== workerText) request.text = text;
        if (extras.replacement !== undefined) request.replacement = extras.replacement;
        if (extras.replacementEscapes !== undefined) request.replacementEscapes = extras.replacementEscapes;
        if (extras.tests !== undefined) request.tests = extras.tests;
        if (extras.repeat !== undefined) request.repeat = extras.repeat;
        request.packed = true;
        request.limit = limit;
        try {
          worker?.postMessage(request);
          if (worker) workerText = text;
        } catch {
          // Nothing was sent; the timer ends the run, and the next run sends the text again.
          workerText = undefined;
        }
      });
    },

    stop: abandon,
    stoppedWhileLoading: () => lastStopLoading,
  };
}
