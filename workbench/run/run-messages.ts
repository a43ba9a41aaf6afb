// The run loop's time limits and what the page says of them: the status line after a run, while an
// engine loads, and when a run or a load was stopped. Plain functions of their inputs, with no
// state of their own.

import type { RunSuccess } from '../../engines/contract';
import { formatDuration } from '../../files/durations';
import { grouped } from '../../files/grouped';

/** How long one run may take before the worker is replaced. */
export const runTimeLimit = 2_000;
/**
 * How long a run may go on, unanswered, before the matches shown are marked out of date and the
 * status line says a run is under way: a moment, past which old results would pass for the new.
 */
export const runningAfter = 250;
/** How long an engine may take to load (after the worker said it started loading). */
export const loadTimeLimit = 120_000;
/**
 * How long a large text may take to reach the worker before its run begins, and a run's answer
 * to come back once the engine is done: neither is the engine's work, so neither counts against
 * `runTimeLimit`; this only guards against a worker that never says.
 */
export const transferTimeLimit = 30_000;

/**
 * What the run loop's timer watches: a run (after its engine loaded, with how long that took), an
 * engine's load (since `since`), a large text on its way to the worker (`send`), a run's answer on
 * its way back (`answer`), or a run in a program installed on the computer, which says `noAnswer`
 * when its command never answers.
 */
export type Phase =
  | { readonly kind: 'run'; readonly loaded?: { readonly label: string; readonly ms: number } }
  | { readonly kind: 'load'; readonly label: string; readonly since: number }
  | { readonly kind: 'send' }
  | { readonly kind: 'answer' }
  | { readonly kind: 'installed'; readonly noAnswer: string };

/** What the status line reads of a successful run, with the step of the clock that timed it (0: unknown). */
export type StatusFields = Pick<RunSuccess, 'truncated' | 'elapsed' | 'mayHaveGivenUp' | 'engine'> & { matches: MatchCount; tick?: number };

/** The matches a run found: those listed, and all it counted when it counted past them. */
export interface MatchCount {
  readonly length: number;
  readonly counted?: number;
}

/**
 * A run's number of matches as the page writes it: all it counted, or those listed with "+" when
 * the run stopped at the match limit; such as "20000+" or "163264".
 */
export function matchCountText(matches: MatchCount, truncated: boolean): string {
  return matches.counted !== undefined ? `${matches.counted}` : `${matches.length}${truncated ? '+' : ''}`;
}

/**
 * The status line after a successful run, such as "3 matches · 4 ms", or "3 matches · < 1 ms" for a
 * run quicker than one step of the clock: no digit finer than the clock can tell.
 */
export function statusLine(result: StatusFields): string {
  const n = result.matches.counted ?? result.matches.length;
  let line = `${matchCountText(result.matches, result.truncated)} ${n === 1 ? 'match' : 'matches'}`;
  if (result.mayHaveGivenUp) line += ' or more';
  line += ` · ${formatDuration(result.elapsed, result.tick ?? 0)}`;
  if (result.engine) line += ` · ${result.engine}`;
  return line;
}

/** A text at least this long is named in a time-out's message when nothing is known of the pattern: its length alone may take that long. */
export const largeTextLength = 1_000_000;

/**
 * A text at least this long is named in the time-out of a pattern in which nothing was found that
 * backtracks: a slow engine can take that long over it. On a shorter text the pattern is the likelier
 * cause, whatever the lint missed.
 */
export const slowTextLength = 100_000;

/**
 * A pattern at least this long, in which nothing was found that backtracks, is named in the
 * time-out of a run over a shorter text than `slowTextLength`: an engine tries each of its many
 * alternatives at every position, which takes time without any backtracking.
 */
export const longPatternLength = 10_000;

/**
 * Why a run stopped at its time limit, by what the lint found in the pattern (`mayBacktrack`: true
 * when it found a repetition that backtracks, false when it found none, undefined when the pattern
 * wasn't read):
 * - found one: that the pattern may be backtracking, however large the text;
 * - found none: over a text of `slowTextLength` or more, that the engine had not got through the
 *   text; else, for a pattern of `longPatternLength` or more (`patternLength`), that the engine had
 *   not got through the pattern; else that the pattern may be backtracking all the same;
 * - not known: over a text of `largeTextLength` or more, that the engine had not got through the
 *   text; else that the pattern may be backtracking.
 */
export function stoppedMessage(
  textLength = 0,
  seconds = runTimeLimit / 1000,
  engine = 'the engine',
  mayBacktrack?: boolean,
  patternLength = 0,
): string {
  if (textTooLong(textLength, mayBacktrack)) {
    return `Stopped after ${seconds} s, before ${engine} had gone through the ${grouped(textLength)} characters of the text. On a text this large the time limit can be reached without any backtracking.`;
  }
  if (mayBacktrack === false && patternLength >= longPatternLength) {
    return `Stopped after ${seconds} s, before ${engine} had gone through the text with the ${grouped(patternLength)} characters of the pattern. Nothing in the pattern was found to backtrack: with a pattern this long the time limit can be reached without it.`;
  }
  return `Stopped after ${seconds} s. The pattern may be backtracking catastrophically.`;
}

/** Whether a stop is put down to the text's length (see `stoppedMessage`). */
function textTooLong(textLength: number, mayBacktrack: boolean | undefined): boolean {
  return mayBacktrack === undefined ? textLength >= largeTextLength : !mayBacktrack && textLength >= slowTextLength;
}

/**
 * Whether the lint tells why a run stopped (see `stoppedMessage`): it found a repetition that
 * backtracks, or it found none and the text or the pattern is long enough to take that long.
 */
export function stopExplained(textLength: number, mayBacktrack: boolean | undefined, patternLength: number): boolean {
  return mayBacktrack === true || (mayBacktrack === false && (textLength >= slowTextLength || patternLength >= longPatternLength));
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

/** The status line while the engine of the run in flight loads. */
export function loadingStatus(label: string): string {
  return `Loading the ${label} engine…`;
}

/** The status line while a run goes on past `runningAfter`. */
export function runningStatus(): string {
  return 'Running…';
}

/** The status line while the first run after `label`'s engine loaded, stopped at the limit, runs again. */
export function retryStatus(label: string): string {
  return `The ${label} engine’s first run went past ${runTimeLimit / 1000} s; running it again…`;
}

/** The status line once the engine of the run in flight has loaded. */
export function loadedStatus(label: string, ms: number): string {
  return `Loaded the ${label} engine in ${secondsText(ms)}; running…`;
}

export function notLoadedMessage(label: string): string {
  return `The ${label} engine didn’t load within ${loadTimeLimit / 60_000} minutes. Try again, or restart Glimmet.`;
}

/** A text (of `textLength` characters) or an answer that did not cross to or from the worker in `transferTimeLimit`. */
export function transferMessage(phase: 'send' | 'answer', textLength: number): string {
  const what = phase === 'send' ? `The text of ${grouped(textLength)} characters didn’t reach the engine` : 'The engine’s answer didn’t come back';
  return `${what} within ${transferTimeLimit / 1000} s. Try again, or restart Glimmet.`;
}

/**
 * The message of a time-out in `phase`, the worker holding a text of `textLength` characters, for
 * a pattern of `patternLength` characters in which the lint found something that backtracks
 * (`mayBacktrack` true), nothing (false), or which it hasn't read (undefined): see `stoppedMessage`.
 */
export function timeOutMessage(phase: Phase, textLength: number, mayBacktrack?: boolean, patternLength = 0): string {
  if (phase.kind === 'load') return notLoadedMessage(phase.label);
  if (phase.kind === 'installed') return phase.noAnswer;
  if (phase.kind === 'send' || phase.kind === 'answer') return transferMessage(phase.kind, textLength);
  const stopped = stoppedMessage(textLength, undefined, undefined, mayBacktrack, patternLength);
  return phase.loaded ? stoppedAfterLoadMessage(phase.loaded, stopped) : stopped;
}
