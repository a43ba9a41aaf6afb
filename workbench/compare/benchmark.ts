// Timing a pattern in an engine, and the small functions the Benchmark dialog is built on. The
// times are the engine's own `elapsed` (matching only), never the page's clock. A web view
// coarsens its clocks, so a run too quick for the worker's clock is timed over several searches
// at once, and no figure is shown finer than the clock could tell.

import type { EngineClient, EngineQuery } from '../../engines/client';
import { maxRepeat } from '../../engines/contract';
import { formatDuration } from '../../files/durations';

export { formatDuration };

/** The longest text a benchmark runs on. */
export const repeatCap = 20_000_000;
export const repeatChoices = [1, 10, 100, 1000] as const;
export const timedRuns = 5;
/** A median shorter than this many clock steps is timed again over repeated searches. */
export const ticksWanted = 20;

/** One cell of the table. */
export interface BenchmarkResult {
  /** The pattern's position, 0 for A. */
  pattern: number;
  flavor: string;
  state: 'ok' | 'error' | 'timeout';
  /** Milliseconds per search, of the timed runs. */
  median?: number;
  min?: number;
  max?: number;
  /** The finest step the figures can tell, in milliseconds. */
  resolution?: number;
  /** Searches timed together in each run (1 when each run timed one). */
  repeat?: number;
  matches?: number;
  truncated?: boolean;
  error?: string;
  relative?: number;
}

/** The letter of a pattern: A for 0, B for 1, … */
export const letterOf = (position: number): string => String.fromCharCode(65 + position);

/** The text to run: `times` copies of the text (each ending in a line feed), as many as fit in `cap`. */
export function repeatText(text: string, times: number, cap = repeatCap): { text: string; copies: number } {
  if (text === '') return { text, copies: 1 };
  const unit = text.endsWith('\n') ? text : text + '\n';
  const copies = Math.max(1, Math.min(times, Math.floor(cap / unit.length)));
  if (copies === 1) return { text, copies: 1 };
  return { text: unit.repeat(copies), copies };
}

/** The middle value, or the mean of the two middle ones; NaN for none. */
export function median(values: readonly number[]): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * The ok results from the fastest median (ties keep their order) with their ratio to it, then the
 * rest. Only the results that `compares` admits (by default all) are ranked against each other: an
 * engine that found otherwise than the others did other work, and a time of doing less (no match
 * at all) is no faster engine. Those follow by median, without a ratio, before the failures.
 */
export function rankByMedian(results: readonly BenchmarkResult[], compares: (result: BenchmarkResult) => boolean = () => true): BenchmarkResult[] {
  const ok = results.filter((result) => result.state === 'ok').sort((a, b) => a.median! - b.median!);
  const alike = ok.filter(compares);
  const fastest = alike.length > 0 ? alike[0].median! : 0;
  const ranked = alike.map((result) => ({ ...result, relative: fastest === 0 ? 1 : result.median! / fastest }));
  const otherwise = ok.filter((result) => !compares(result));
  return [...ranked, ...otherwise, ...results.filter((result) => result.state !== 'ok')];
}

/** The ratio to the fastest: "fastest", "×3.0", "×25". */
export function formatRelative(relative: number): string {
  if (relative === 1) return 'fastest';
  return `×${relative < 10 ? relative.toFixed(1) : Math.round(relative)}`;
}

/** What one timing needs to know besides the query. */
export interface TimingContext {
  client: EngineClient;
  /** The engine's name for a refusal without a message. */
  label: string;
  /** False once the run was stopped: the timing ends without a result. */
  current(): boolean;
}

/** How many searches the next runs should time together, from the last median; 0 to stop trying. */
export function nextRepeat(medianMs: number, repeat: number, tick: number): number {
  if (medianMs * repeat >= ticksWanted * tick || repeat >= maxRepeat) return 0;
  // A median of 0 says only that one search took less than a step divided by the searches timed.
  const each = Math.max(medianMs, tick / repeat / 2);
  const wanted = Math.ceil((2 * ticksWanted * tick) / each);
  return Math.min(maxRepeat, Math.max(repeat * 2, wanted));
}

/**
 * Times a query on a text: one warm-up run, then five timed runs; when their median spans fewer
 * than 20 steps of the worker's clock, five more runs each time several searches together, while
 * the engine honours that. Null when the run was stopped.
 */
export async function timeQuery(
  context: TimingContext,
  query: EngineQuery,
  text: string,
  position: number,
): Promise<BenchmarkResult | null> {
  const base = { pattern: position, flavor: query.flavor };
  // The kept times, the searches each of them timed, and the clock step they were read with.
  let kept = { times: [] as number[], repeat: 1, tick: 1 };
  let last = { matches: 0, truncated: false };
  let repeat = 1;
  for (let round = 0; round < 4; round++) {
    const runs = round === 0 ? timedRuns + 1 : timedRuns;
    const times: number[] = [];
    let done = repeat;
    let tick = kept.tick;
    for (let run = 0; run < runs; run++) {
      const answer = await context.client.run(query, text, { repeat });
      if (!context.current()) return null;
      if (answer === 'timeout') return { ...base, state: 'timeout' };
      if (!answer.ok) return { ...base, state: 'error', error: answer.error || `${context.label} doesn’t read this pattern` };
      // The warm-up run is not timed.
      if (round === 0 && run === 0) continue;
      times.push(answer.elapsed);
      done = answer.repeat ?? 1;
      if (answer.tick !== undefined) tick = answer.tick;
      last = { matches: answer.matches.length, truncated: answer.truncated };
    }
    // An engine that searches once whatever is asked keeps its single-search times.
    if (round > 0 && done !== repeat) break;
    kept = { times, repeat: done, tick };
    repeat = nextRepeat(median(times), done, tick);
    if (repeat === 0) break;
  }
  return {
    ...base,
    state: 'ok',
    median: median(kept.times),
    min: Math.min(...kept.times),
    max: Math.max(...kept.times),
    resolution: kept.tick / kept.repeat,
    repeat: kept.repeat,
    matches: last.matches,
    truncated: last.truncated,
  };
}
