import { describe, expect, it } from 'vitest';
import type { RunResult, RunSuccess } from './contract';
import { MatchList, PackedMatchWriter, packAnswer, packMatches, readAnswer, unpackAnswer, unpackMatches, type PackedMatches } from './packed-matches';

/** Sends an answer across a thread boundary the way a worker does: packed, cloned with its buffers moved. */
function roundTrip(answer: { id: number } & RunResult) {
  const { message, transfer } = packAnswer(answer);
  const arrived = structuredClone(message, { transfer });
  return { arrived, unpacked: unpackAnswer(arrived), transfer, sent: message };
}

const ok = (fields: Partial<Extract<RunResult, { ok: true }>>): { id: number } & RunResult => ({
  id: 7,
  ok: true,
  matches: [],
  truncated: false,
  elapsed: 0.25,
  ...fields,
});

describe('packed answers round-trip to the very same result', () => {
  const cases: [string, { id: number } & RunResult][] = [
    ['no matches', ok({})],
    ['no groups', ok({ matches: [{ start: 0, end: 3, groups: [] }, { start: 5, end: 9, groups: [] }] })],
    [
      'groups that did not take part, and a group outside its match',
      ok({
        matches: [
          { start: 4, end: 8, groups: [{ index: 1, start: 4, end: 5 }, { index: 3, start: 7, end: 8 }] },
          { start: 10, end: 12, groups: [{ index: 2, start: 0, end: 2 }] },
        ],
      }),
    ],
    [
      'named groups, a name shared by two numbers, odd names',
      ok({
        matches: [
          {
            start: 0,
            end: 6,
            groups: [
              { index: 1, name: 'y', start: 0, end: 2 },
              { index: 2, name: 'y', start: 2, end: 4 },
              { index: 3, start: 4, end: 5 },
              { index: 4, name: 'ünï', start: 5, end: 6 },
            ],
          },
          { start: 7, end: 7, groups: [{ index: 2, name: 'y', start: 7, end: 7 }] },
        ],
      }),
    ],
    ['empty matches, also at the end', ok({ matches: [{ start: 0, end: 0, groups: [] }, { start: 3, end: 3, groups: [] }] })],
    [
      'truncated, with replacement, tests and the optional fields',
      ok({
        matches: [{ start: 1, end: 2, groups: [] }],
        truncated: true,
        replaced: { text: 'a--b', spans: [{ start: 1, end: 1 }, { start: 2, end: 3 }], count: 25_000 },
        tests: [{ start: 0, end: 1 }, null, { start: 2, end: 2 }],
        mayHaveGivenUp: true,
        engine: 'Emacs 30.1',
      }),
    ],
    ['a replacement that replaced nothing', ok({ replaced: { text: 'abc', spans: [], count: 0 }, tests: [] })],
    ['large offsets', ok({ matches: [{ start: 2 ** 31 - 2, end: 2 ** 31 + 5, groups: [{ index: 65_535, start: 2 ** 31, end: 2 ** 31 + 1 }] }] })],
  ];

  it.each(cases)('%s', (_name, answer) => {
    const { unpacked, transfer, arrived } = roundTrip(answer);
    expect(unpacked).toStrictEqual(answer);
    // Same fields in the same order, so nothing downstream can tell the difference.
    expect(JSON.stringify(unpacked)).toBe(JSON.stringify(answer));
    expect(transfer).toHaveLength(answer.ok && answer.replaced ? 2 : 1);
    expect(Array.isArray((arrived as { matches: unknown }).matches)).toBe(false);
  });

  it('a replaced text written as bytes arrives as its text, its bytes moved rather than copied', () => {
    const latin1 = Uint8Array.from([...'«é» ÿ\u00a0x'].map((c) => c.charCodeAt(0)));
    const spans = { packed: 'spans' as const, positions: Float64Array.from([0, 3]) };
    const answer = { ...ok({ matches: [{ start: 0, end: 1, groups: [] }] }), replaced: { latin1, spans, count: 1 } };
    const { unpacked, transfer } = roundTrip(answer as unknown as { id: number } & RunResult);
    expect(transfer).toContain(latin1.buffer);
    expect(latin1.byteLength).toBe(0);
    const expected = ok({ matches: [{ start: 0, end: 1, groups: [] }], replaced: { text: '«é» ÿ\u00a0x', spans: [{ start: 0, end: 3 }], count: 1 } });
    expect(JSON.stringify(unpacked)).toBe(JSON.stringify(expected));
  });

  it('many matches with varying groups', () => {
    const matches = Array.from({ length: 2_000 }, (_, i) => ({
      start: i * 5,
      end: i * 5 + 4,
      groups: i % 3 === 0 ? [] : [{ index: 1, name: 'n', start: i * 5, end: i * 5 + 1 }, { index: 2 + (i % 2), start: i * 5 + 2, end: i * 5 + 4 }],
    }));
    const answer = ok({ matches, truncated: true });
    expect(roundTrip(answer).unpacked).toStrictEqual(answer);
  });
});

describe('a writer\'s matches', () => {
  // Matches i*10 to i*10+3, every third with group 1 at its start.
  const write = (capacity: number | undefined, count: number) => {
    const writer = new PackedMatchWriter(capacity);
    for (let i = 0; i < count; i++) {
      writer.match(i * 10, i * 10 + 3);
      if (i % 3 === 0) writer.group(1, i % 2 ? 'n' : undefined, i * 10, i * 10 + 1);
    }
    return writer.finish();
  };
  const expected = (count: number) =>
    Array.from({ length: count }, (_, i) => ({ start: i * 10, end: i * 10 + 3, groups: i % 3 === 0 ? [{ index: 1, ...(i % 2 ? { name: 'n' } : {}), start: i * 10, end: i * 10 + 1 }] : [] }));

  it.each<[string, number | undefined, number, number | null]>([
    ['grown from the default size', undefined, 1_000, null],
    ['started at the size needed', 4 * 3 + 2 * 4, 4, 20],
    ['started larger than needed, half used', 40, 4, 40],
    ['started far larger than needed', 10_000, 4, 20],
    ['started smaller than needed', 3, 50, null],
    ['none', 100, 0, 0],
  ])('%s: read back, and moved with a buffer at most twice their size', (_name, capacity, count, bufferNumbers) => {
    const packed = write(capacity, count);
    const positions = packed.positions;
    expect(positions.buffer.byteLength).toBeLessThanOrEqual(2 * positions.byteLength);
    if (bufferNumbers !== null) expect(positions.buffer.byteLength).toBe(8 * bufferNumbers);
    const moved = structuredClone(packed, { transfer: [positions.buffer as ArrayBuffer] });
    expect(positions.length).toBe(0); // the buffer left this side
    expect(MatchList.fromPacked(moved).records()).toEqual(expected(count));
  });
});

describe('what is not packed', () => {
  it('a failure travels as it is, with nothing to transfer', () => {
    const failure = { id: 3, ok: false as const, error: 'Missing )' };
    expect(packAnswer(failure)).toEqual({ message: failure, transfer: [] });
    expect(unpackAnswer(failure)).toBe(failure);
  });

  it('records not shaped as the contract says travel as they are', () => {
    const odd = { id: 1, ok: true, matches: [{ start: 0, end: 1 }], truncated: false, elapsed: 0 } as unknown as RunResult;
    const { message, transfer } = packAnswer(odd);
    expect(message).toBe(odd);
    expect(transfer).toEqual([]);
    expect(unpackAnswer(message)).toBe(odd);
  });

  it('loading and loaded messages pass through unpacking unchanged', () => {
    const loading = { id: 1, loading: 'pcre2' };
    expect(unpackAnswer(loading)).toBe(loading);
  });
});

describe('packed matches that do not hold together', () => {
  const good = (packAnswer(ok({ matches: [{ start: 0, end: 1, groups: [{ index: 1, start: 0, end: 1 }] }] })).message as unknown as {
    matches: PackedMatches;
  }).matches;

  it.each<[string, PackedMatches]>([
    ['more matches than positions', { ...good, count: 2 }],
    ['fewer matches than positions', { ...good, count: 0 }],
    ['a group count past the end', { ...good, positions: Float64Array.of(0, 1, 9, 1, -1, 0, 1) }],
    ['no count', { ...good, count: undefined as unknown as number }],
    ['positions of another kind', { ...good, positions: [0, 1, 0] as unknown as Float64Array }],
    ['three numbers a match, one of them counting a group', { ...good, count: 2, positions: Float64Array.of(0, 1, 1, 5, 6, 0) }],
  ])('%s is refused', (_name, packed) => {
    expect(() => unpackMatches(packed)).toThrow(RangeError);
  });
});

describe('a match list read by index', () => {
  const matches = [
    { start: 4, end: 8, groups: [{ index: 1, name: 'n', start: 4, end: 5 }, { index: 3, start: 9, end: 11 }] },
    { start: 8, end: 8, groups: [] },
    { start: 12, end: 20, groups: [{ index: 2, start: 0, end: 2 }] },
  ];
  const packed = (packAnswer(ok({ matches })).message as unknown as { matches: PackedMatches }).matches;

  it.each([
    ['packed', MatchList.fromPacked(packed)],
    ['of records', MatchList.of(matches)],
  ])('%s: each position as the records hold it, and records made once', (_name, list) => {
    expect(list.length).toBe(3);
    const read = Array.from({ length: list.length }, (_, i) => ({
      start: list.start(i),
      end: list.end(i),
      groups: Array.from({ length: list.groupCount(i) }, (_, k) => [list.groupIndex(i, k), list.groupStart(i, k), list.groupEnd(i, k)]),
    }));
    expect(read).toEqual(matches.map((m) => ({ ...m, groups: m.groups.map((g) => [g.index, g.start, g.end]) })));
    expect(list.at(0)).toStrictEqual(matches[0]);
    expect(list.records()).toStrictEqual(matches);
    expect(list.records()).toBe(list.records());
    expect(list.at(2)).toBe(list.records()[2]);
    expect([...list]).toStrictEqual(matches);
  });

  // Whether matches can be searched by position: none has groups and each starts at or after
  // the end of the one before.
  it.each<[string, [number, number][], boolean]>([
    ['in order, an empty match at the end of the one before', [[0, 2], [2, 2], [2, 5], [9, 9], [9, 12]], true],
    ['one match', [[3, 7]], true],
    ['overlapping', [[0, 5], [3, 8]], false],
    ['out of order', [[5, 6], [0, 1]], false],
    ['ending before it starts', [[4, 2]], false],
    ['starting before the text', [[-1, 2]], false],
  ])('without groups, %s: read by index, packed or not', (_name, spans, inOrder) => {
    const records = spans.map(([start, end]) => ({ start, end, groups: [] }));
    for (const list of [MatchList.fromPacked(packMatches(records)), MatchList.of(records)]) {
      expect(list.plainInOrder).toBe(inOrder);
      expect(Array.from({ length: list.length }, (_, i) => [list.start(i), list.end(i), list.groupCount(i)])).toEqual(spans.map(([s, e]) => [s, e, 0]));
      expect(list.records()).toStrictEqual(records);
    }
  });

  it('matches with groups are never searched by position', () => {
    expect(MatchList.fromPacked(packed).plainInOrder).toBe(false);
    expect(MatchList.of([{ start: 0, end: 2, groups: [{ index: 1, start: 0, end: 1 }] }]).plainInOrder).toBe(false);
    expect(MatchList.empty.plainInOrder).toBe(true);
  });

  it('an empty list, packed or not, is the one empty list', () => {
    expect(MatchList.of([])).toBe(MatchList.empty);
    expect(MatchList.fromPacked({ packed: 'matches', count: 0, positions: new Float64Array(0), names: [] })).toBe(MatchList.empty);
    expect(Object.isFrozen(MatchList.empty.records())).toBe(true);
  });

  it.each<[string, Float64Array]>([
    ['a negative group count', Float64Array.of(0, 1, -1, 2, 3)],
    ['a group count that is no whole number', Float64Array.of(0, 1, 0.5, 0)],
  ])('%s is refused', (_name, positions) => {
    expect(() => MatchList.fromPacked({ packed: 'matches', count: 1, positions, names: [] })).toThrow(RangeError);
  });

  it('an answer read for showing: the list, and the same answer whose matches become records when first read', () => {
    const answer = ok({ matches, replaced: { text: 'x', spans: [{ start: 0, end: 1 }], count: 1 } }) as { id: number } & RunSuccess;
    const { message } = packAnswer(answer);
    const read = readAnswer(structuredClone(message) as unknown as typeof answer);
    expect(read.list.length).toBe(3);
    expect(read.answer).toStrictEqual(answer);
    expect(read.answer.matches).toBe(read.list.records());
    const plain = readAnswer(answer);
    expect(plain.list.records()).toBe(answer.matches);
  });
});
