// What the run loop reads from the page and what it knows between events: one value, `RunState`,
// that each event's handler replaces, and the loop's parts the handlers are given.
import type { FlavorId } from '../../flavors/registry';
import type { InstalledEngine, MatchRecord, ReplacedText, RunSuccess, TestOutcome, WorkerRunRequest } from '../../engines/contract';
import type { MatchList } from '../../engines/packed-matches';
import type { Clock } from './run-clock';
import type { Phase } from './run-messages';
import type { TextEditsSince, WorkerLike, Workers } from './run-workers';

/** What the current pattern runs as: the flavor, source and flags sent to the engine. */
export type RunQuery =
  | { ok: true; flavor: FlavorId; source: string; flags: string }
  /** A Pomsky expression that did not compile: nothing can run. */
  | { ok: false; error: string };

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
  /** The engine installed on the computer that runs the flavor instead of the worker, or null. */
  installedEngine?(flavor: string): InstalledEngine | null;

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
  /**
   * What the lint found of backtracking in the pattern being run: true when it found a repetition
   * that backtracks, false when it found none, undefined when it hasn't read the pattern. A run
   * stopped at its limit is said to have backtracked, or to have been too long for its text or its
   * pattern, by this (see `stoppedMessage`).
   */
  patternMayBacktrack?(): boolean | undefined;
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

/** What the loop knows between events: a value that each event's handler replaces, never changes. */
export interface RunState {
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
  /**
   * What the last time-out's words were chosen from, but what the lint found: its phase, the
   * lengths of the text and of the pattern stopped, and the pattern itself. A long pattern's lint
   * may come after the stop; the words follow it then (see `RunLoop.error`).
   */
  readonly stopWords: { readonly phase: Phase; readonly textLength: number; readonly source: string } | null;
}

export const initialState: RunState = {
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
  stopWords: null,
};

/** The loop's parts: the page, the time, the workers, its state and its two timers. */
export interface Loop {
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

export function update(loop: Loop, changes: Partial<RunState>): void {
  loop.state = { ...loop.state, ...changes };
}

/** The flavor of the request in flight, or null. */
export function flavorInFlight(state: RunState): string | null {
  return state.inFlight?.request.flavor ?? null;
}

/** Whether two requests ask the same of the engine (their ids aside). */
export function sameRun(a: WorkerRunRequest, b: WorkerRunRequest): boolean {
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
export function requestOf(host: RunLoopHost, id: number, query: { flavor: FlavorId; source: string; flags: string }): WorkerRunRequest {
  const request: WorkerRunRequest = { id, flavor: query.flavor, source: query.source, flags: query.flags };
  if (host.replacing()) request.replacement = host.replacement();
  request.replacementEscapes = host.replacementEscapes();
  const tests = host.testStrings();
  if (tests.length > 0) request.tests = tests;
  return request;
}
