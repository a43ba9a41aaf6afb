import { describe, expect, it } from 'vitest';
import type { ClientAnswer, EngineClient, RunExtras } from '../../engines/client';
import {
  formatDuration, formatRelative, letterOf, median, nextRepeat, rankByMedian, repeatText, timeQuery, type BenchmarkResult,
} from './benchmark';

describe('repeating the text', () => {
  it.each([
    ['an empty text runs once', '', 10, 20_000_000, '', 1],
    ['one copy is the text itself, without a line feed added', 'ab', 1, 20_000_000, 'ab', 1],
    ['copies end in a line feed', 'ab', 3, 20_000_000, 'ab\nab\nab\n', 3],
    ['a text ending in a line feed is the unit as it is', 'ab\n', 2, 20_000_000, 'ab\nab\n', 2],
    ['the cap lowers the copies to what fits', 'abcd', 10, 12, 'abcd\nabcd\n', 2],
    ['a text longer than the cap still runs once', 'abcdef', 10, 4, 'abcdef', 1],
  ])('%s', (_, text, times, cap, expected, copies) => {
    expect(repeatText(text, times, cap)).toEqual({ text: expected, copies });
  });
  it('keeps 100 copies of 30,000 characters and cuts 1000 to what fits in 20,000,000', () => {
    const text = 'x'.repeat(29_999) + '\n';
    expect(repeatText(text, 100).copies).toBe(100);
    expect(repeatText(text, 1000).copies).toBe(666);
  });
});

describe('figures', () => {
  it.each([
    [[], NaN],
    [[3], 3],
    [[5, 1, 3], 3],
    [[4, 1, 3, 2], 2.5],
  ])('median of %j is %d', (values, expected) => expect(median(values)).toBe(expected));

  it.each([
    [0.005, 0, '< 0.01 ms'],
    [0.52, 0, '0.52 ms'],
    [3.14, 0, '3.1 ms'],
    [9.99, 0, '10 ms'],
    [1234.4, 0, '1,234 ms'],
    [12_345, 0, '12.3 s'],
    // A millisecond clock tells no fraction of a millisecond.
    [3.14, 1, '3 ms'],
    [0.52, 1, '< 1 ms'],
    [0.05, 0.1, '< 0.1 ms'],
    [0.52, 0.1, '0.5 ms'],
    [0.052, 0.001, '0.052 ms'],
    [0.004, 0.001, '4 µs'],
    [0.0042, 0.0001, '4.2 µs'],
    [0.0004, 0.001, '< 1 µs'],
  ])('formatDuration(%d, clock step %d) is %s', (ms, resolution, expected) => expect(formatDuration(ms, resolution)).toBe(expected));

  it.each([
    [1, 'fastest'],
    [3, '×3.0'],
    [9.96, '×10.0'],
    [25.4, '×25'],
  ])('the ratio %d reads %s', (relative, expected) => expect(formatRelative(relative)).toBe(expected));

  it('letters patterns from A', () => expect([0, 1, 5].map(letterOf).join('')).toBe('ABF'));
});

describe('ranking', () => {
  const ok = (pattern: number, value: number): BenchmarkResult => ({ pattern, flavor: 'pcre2', state: 'ok', median: value, min: value });
  it('sorts by median, ties in order, with ratios to the fastest, failures last in their order', () => {
    const failed: BenchmarkResult = { pattern: 9, flavor: 'go', state: 'timeout' };
    const ranked = rankByMedian([ok(0, 6), failed, ok(1, 2), ok(2, 6), { ...failed, pattern: 8, state: 'error' }]);
    expect(ranked.map((r) => [r.pattern, r.relative])).toEqual([[1, 1], [0, 3], [2, 3], [9, undefined], [8, undefined]]);
  });
  it('ranks only the results it is told compare, the others after them by median without a ratio', () => {
    const found = (pattern: number, value: number, matches: number): BenchmarkResult => ({ ...ok(pattern, value), matches });
    const ranked = rankByMedian([found(0, 6, 3), found(1, 1, 0), found(2, 2, 3), found(3, 4, 0)], (r) => r.matches === 3);
    expect(ranked.map((r) => [r.pattern, r.relative])).toEqual([[2, 1], [0, 3], [1, undefined], [3, undefined]]);
  });
  it('gives every result the ratio 1 when the fastest median is 0', () => {
    expect(rankByMedian([ok(0, 0), ok(1, 4)]).map((r) => r.relative)).toEqual([1, 1]);
  });
});

describe('timing a pattern', () => {
  /** A client whose answers come from `answer` given the run's extras; it records each repeat asked. */
  function scripted(answer: (extras: RunExtras, call: number) => ClientAnswer) {
    const asked: number[] = [];
    const client: EngineClient = {
      async run(_query, _text, extras = {}) {
        asked.push(extras.repeat ?? 1);
        return answer(extras, asked.length);
      },
      stop() {},
    };
    return { client, asked };
  }
  const context = (client: EngineClient, current = () => true) => ({ client, label: 'PCRE2', current });
  const query = { flavor: 'pcre2' as const, source: 'a', flags: 'g' };
  const found = (elapsed: number, extra: object = {}): ClientAnswer => ({ ok: true, matches: [], truncated: false, elapsed, tick: 1, ...extra });

  it('warms up once, then takes the median, least and most of five engine timings', async () => {
    const times = [999, 40, 30, 50, 20, 60];
    const { client, asked } = scripted((_, call) => found(times[call - 1]));
    const result = await timeQuery(context(client), query, 'a', 0);
    expect(asked).toEqual([1, 1, 1, 1, 1, 1]);
    expect(result).toMatchObject({ state: 'ok', median: 40, min: 20, max: 60, resolution: 1, repeat: 1 });
  });

  it('times many searches together when a median spans few clock steps, and tells the finer step', async () => {
    // Each search takes 0.05 ms; the clock steps by 1 ms and reads whole steps.
    const { client, asked } = scripted((extras) => {
      const repeat = extras.repeat ?? 1;
      return found(Math.floor(0.05 * repeat) / repeat, repeat > 1 ? { repeat } : {});
    });
    const result = (await timeQuery(context(client), query, 'a', 0))!;
    expect(asked.slice(0, 6)).toEqual([1, 1, 1, 1, 1, 1]);
    expect(result.repeat).toBeGreaterThan(1);
    expect(result.median! * result.repeat!).toBeGreaterThanOrEqual(20);
    expect(result.median).toBeCloseTo(0.05, 2);
    expect(result.resolution).toBe(1 / result.repeat!);
  });

  it('keeps single-search times from an engine that does not repeat, at the clock’s own step', async () => {
    const { client } = scripted(() => found(0));
    const result = await timeQuery(context(client), query, 'a', 0);
    expect(result).toMatchObject({ state: 'ok', median: 0, repeat: 1, resolution: 1 });
    expect(formatDuration(result!.median!, result!.resolution)).toBe('< 1 ms');
  });

  it.each([
    ['a time-out', 'timeout' as const, { state: 'timeout' }],
    ['a refusal', { ok: false as const, error: 'missing )' }, { state: 'error', error: 'missing )' }],
    ['a refusal without words', { ok: false as const, error: '' }, { state: 'error', error: 'PCRE2 doesn’t read this pattern' }],
  ])('ends at %s', async (_, answer, expected) => {
    const { client } = scripted((__, call) => (call === 3 ? answer : found(5)));
    expect(await timeQuery(context(client), query, 'a', 2)).toEqual({ pattern: 2, flavor: 'pcre2', ...expected });
  });

  it('gives nothing once stopped', async () => {
    let live = true;
    const { client, asked } = scripted(() => ((live = false), found(5)));
    expect(await timeQuery(context(client, () => live), query, 'a', 0)).toBeNull();
    expect(asked).toHaveLength(1);
  });

  it.each([
    [50, 1, 1, 0],
    [19 / 5, 5, 1, 11],
    [0, 1, 1, 80],
  ])('after a median of %d over %d searches, with a step of %d, asks for %d', (m, repeat, tick, expected) => {
    expect(nextRepeat(m, repeat, tick)).toBe(expected);
  });
});
