// The matching worker's logic, apart from the worker itself so that it can be tested in Node:
// each request is answered exactly once, after a loading and a loaded message when its engine
// had to be loaded first. Nothing is thrown across the worker's boundary: every failure becomes
// a failure result.

import { clockTick, engineStoppedMessage, maxMatches as defaultMaxMatches, messageOf, repeatCount, RuntimeEnded, type RunRequest, type RunResult } from './contract';
import type { EngineLoading } from './engine-loading';
import { runJavaScriptPacked } from './javascript/run';
import { AbandonedRun, onSearchDone, startRunClock, stopRunClock } from './run-deadline';
import { applyTextEdits, isTextEdits } from './text-edits';
import { packAnswer, unpackAnswer, type PackedMatchesSuccess, type PackedSuccess, type RunOutcome } from './packed-matches';
import { flavors, isFlavorId } from '../flavors/registry';

const labelOf = (flavor: unknown): string => (isFlavorId(flavor) ? flavors.get(flavor)!.label : String(flavor));

/**
 * The worker's messages: progress of a load, of the text's way to an engine outside the worker
 * (neither counts against the run's time limit), and the one answer to each request.
 */
export type MatchingMessage =
  | { id: number; loading: string }
  | { id: number; loaded: true }
  | { id: number; started: true }
  | { id: number; ran: true }
  | { id: number; carrying: true }
  | { id: number; carried: true }
  | ({ id: number } & RunResult);

/** A message as sent: a request that asked for it (`packed: true`) has its answer's positions packed. */
export type SentMessage = MatchingMessage | ({ id: number } & (PackedSuccess | PackedMatchesSuccess));

export interface MatcherOptions {
  loading: EngineLoading;
  /** Sends a message; `transfer` lists the buffers that move with it rather than being copied. */
  post(message: SentMessage, transfer: ArrayBuffer[]): void;
  maxMatches?: number;
  /**
   * The run of the flavors that load nothing; by default the JavaScript flavor on this thread's
   * engine, which packs its matches as it finds them.
   */
  runJavaScript?(request: RunRequest, maxMatches: number): RunOutcome;
}

export interface Matcher {
  /** Handles one message; resolves once its answer is posted. Never rejects. */
  handle(data: unknown): Promise<void>;
}


/** The request's own fields, checked, with the subject resolved; or the reason it cannot run. */
function readRequest(message: Record<string, unknown>, text: string): RunRequest | string {
  if (typeof message.source !== 'string' || typeof message.flags !== 'string') return 'The run request has no pattern or flags.';
  const request: RunRequest = {
    id: message.id as number,
    flavor: message.flavor as RunRequest['flavor'],
    source: message.source,
    flags: message.flags,
    text,
  };
  if (typeof message.replacement === 'string') request.replacement = message.replacement;
  if (message.replacementEscapes === true) request.replacementEscapes = true;
  if (Array.isArray(message.tests)) request.tests = message.tests.map((test) => String(test));
  if (message.repeat !== undefined) request.repeat = repeatCount(message.repeat);
  // Only a packed answer carries a replaced text as its replacements alone.
  if (message.packed === true && message.replacedAsInserts === true) request.replacedAsInserts = true;
  return request;
}

/** How an engine words a fault of the replacement alone. */
export const replacementErrorPrefix = 'Replacement: ';

/**
 * When only the request's replacement failed, the run again without it: its matches, with the
 * replacement's error beside them. Any other outcome as it was.
 */
export function withoutBadReplacement(request: RunRequest, result: RunOutcome, run: (request: RunRequest) => RunOutcome): RunOutcome {
  if (result.ok || request.replacement === undefined || !result.error.startsWith(replacementErrorPrefix)) return result;
  const { replacement: _dropped, ...matchesOnly } = request;
  const again = run(matchesOnly);
  return again.ok ? { ...again, replacementError: result.error } : result;
}

export function createMatcher(options: MatcherOptions): Matcher {
  const { loading } = options;
  const limit = options.maxMatches ?? defaultMaxMatches;
  const runJavaScript = options.runJavaScript ?? ((request: RunRequest, max: number) => runJavaScriptPacked(request, max));
  // The last subject sent; a request without `text` runs on it.
  let keptText = '';
  // The step of this thread's clock, measured when a request first asks for repeats.
  let tick: number | undefined;
  // The end of the last turn taken, until it has come: a run waits for the one before it, and
  // one that finds none held goes on at once.
  let held: Promise<void> | null = null;
  const takeTurn = (): { before: Promise<void> | null; end(): void } => {
    const before = held;
    let end!: () => void;
    const mine: Promise<void> = new Promise((done) => {
      end = () => {
        if (held === mine) held = null;
        done();
      };
    });
    held = mine;
    return { before, end };
  };

  const post = (message: MatchingMessage | ({ id: number } & RunOutcome), packed = false, subject?: string): void => {
    try {
      if (packed && 'ok' in message && message.ok) {
        const answer = packAnswer(message, subject);
        options.post(answer.message, answer.transfer);
      } else {
        // Matches that came packed go as records to an owner that did not ask for them packed.
        options.post(unpackAnswer(message), []);
      }
    } catch (failure) {
      // An answer that cannot be sent (it cannot be copied) is still answered, as a failure.
      if ('ok' in message) {
        try {
          options.post({ id: message.id, ok: false, error: messageOf(failure) }, []);
        } catch {
          // Nothing more can be sent; the client's time limit ends the wait.
        }
      }
    }
  };

  return {
    async handle(data) {
      const message = (typeof data === 'object' && data !== null ? data : {}) as Record<string, unknown>;
      const id = message.id as number;
      const packed = message.packed === true;
      // The engine's own work, told apart from the text's way here and its answer's way back.
      const told = message.progress === true;
      // A run that throws (given up past its time, or trapped) has not ended with an answer to come.
      // The engine may say its search is done before it makes the replaced text: that is told then.
      const running = <T>(run: () => T): T => {
        if (told) post({ id, started: true });
        let ranTold = false;
        const tellRan = () => {
          if (told && !ranTold) post({ id, ran: true });
          ranTold = true;
        };
        onSearchDone(tellRan);
        try {
          const result = run();
          tellRan();
          return result;
        } finally {
          onSearchDone(undefined);
        }
      };
      let result: RunOutcome;
      // The run's own text, which a later request may have replaced as the kept one by its answer.
      let subject: string | undefined;
      try {
        if (typeof message.text === 'string') keptText = message.text;
        else if (message.textLatin1 instanceof Uint8Array) keptText = new TextDecoder('latin1').decode(message.textLatin1);
        else if (message.edits !== undefined) {
          const edited = isTextEdits(message.edits) ? applyTextEdits(keptText, message.edits) : null;
          if (edited === null) throw new Error('The run request’s changes don’t fit the text this worker holds.');
          keptText = edited;
        }
        const request = readRequest(message, keptText);
        if (typeof request !== 'string') subject = request.text;
        if (typeof request === 'string') {
          result = { ok: false, error: request };
        } else {
          const flavor = request.flavor;
          // A pack found missing is asked for again alone, and while it is still missing no load
          // is announced or tried: a keystroke costs one small request, and the page shows no load.
          const asked = loading.stillMissing(flavor);
          let loadFailure: string | undefined = asked && (await asked);
          const announce = loadFailure === undefined && loading.needsLoading(flavor);
          if (announce) post({ id, loading: String(flavor) });
          let engine: Awaited<ReturnType<EngineLoading['loadEngine']>>;
          if (loadFailure === undefined) {
            try {
              engine = await loading.loadEngine(flavor);
            } catch (failure) {
              loadFailure = messageOf(failure);
            }
          }
          if (announce && loadFailure === undefined) post({ id, loaded: true });
          if (loadFailure !== undefined) {
            // Told apart from a refused pattern: the engine never saw it.
            result = { ok: false, error: loadFailure, unavailable: true };
          } else if (!engine) {
            result = running(() => withoutBadReplacement(request, runJavaScript(request, limit), (asked) => runJavaScript(asked, limit)));
          } else {
            // A run holds the turn from its preparation, which may wait, to its answer, so that a
            // request that comes meanwhile neither takes its clock nor runs in between.
            const turn = takeTurn();
            if (turn.before) await turn.before;
            try {
              startRunClock(typeof message.limit === 'number' ? message.limit : undefined, (carrying) =>
                post(carrying ? { id, carrying: true } : { id, carried: true }),
              );
              if (engine.prepare) await engine.prepare(request, limit);
              // An owner that wants the answer packed gets it packed as found, where the engine can.
              const run = (asked: RunRequest): RunOutcome => (packed && engine.runPacked ? engine.runPacked(asked, limit) : engine.run(asked, limit));
              result = running(() => withoutBadReplacement(request, run(request), run));
            } catch (failure) {
              // A trap that escaped the adapter, or a run unwound past its time: this instance can
              // no longer be trusted.
              loading.drop(flavor);
              // The owner has given the run up; nothing is answered.
              if (failure instanceof AbandonedRun) return;
              result = { ok: false, error: engineStoppedMessage(loading.engineName(flavor) ?? labelOf(flavor), failure) };
              // A runtime that ended can't start again in this worker: the owner replaces it.
              if (failure instanceof RuntimeEnded) result.ended = true;
            } finally {
              stopRunClock();
              turn.end();
            }
          }
        }
      } catch (failure) {
        result = { ok: false, error: messageOf(failure) };
      }
      // An engine timed by a clock of its own (Java's companion) gives that clock's step; the
      // others are timed by this thread's.
      if (result.ok && message.repeat !== undefined) result.tick ??= tick ??= clockTick();
      post({ id, ...result }, packed, message.replacedAsInserts === true ? subject : undefined);
    },
  };
}
