import { describe, expect, it } from 'vitest';
import type { RunResult } from '../../engines/contract';
import { createTestDetails, type DetailClient, type DetailRun } from './test-details';

describe('test details', () => {
  function details(answers: Record<string, RunResult | 'timeout'>, replacing = false) {
    const set: [number, DetailRun][] = [];
    const asked: { text: string; extras: unknown }[] = [];
    const gates: (() => void)[] = [];
    let runs = [{ index: 0, text: 'a1' }, { index: 2, text: 'b2' }];
    const client: DetailClient = {
      run: (_query, text, extras) =>
        new Promise((resolve) => {
          asked.push({ text, extras });
          gates.push(() => resolve(answers[text]));
        }),
    };
    const runner = createTestDetails({
      client: () => client,
      query: () => ({ ok: true, flavor: 'javascript', source: '\\d', flags: '' }),
      replacing: () => replacing,
      replacement: () => '#',
      replacementEscapes: () => false,
      detailRuns: () => runs,
      setRun: (index, run) => set.push([index, run]),
    });
    const open = async () => {
      while (gates.length) gates.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { runner, set, asked, open, setRuns: (r: typeof runs) => (runs = r) };
  }
  const one = (start: number): RunResult => ({
    ok: true, matches: [{ start, end: start + 1, groups: [] }], truncated: false, elapsed: 0,
    replaced: { text: 'x#', spans: [], count: 1 },
  });

  it('runs each string alone, in order, and hands in the first match and the replaced text', async () => {
    const d = details({ a1: one(1), b2: 'timeout' }, true);
    const done = d.runner.run();
    await d.open();
    await d.open();
    await done;
    expect(d.asked).toEqual([
      { text: 'a1', extras: { replacement: '#', replacementEscapes: false } },
      { text: 'b2', extras: { replacement: '#', replacementEscapes: false } },
    ]);
    expect(d.set).toEqual([
      [0, { match: { start: 1, end: 2, groups: [] }, replaced: 'x#', replacing: true }],
      [2, { match: null, replaced: null, replacing: true }],
    ]);
  });

  it('a newer round abandons the older one after its current string', async () => {
    const d = details({ a1: one(1), b2: one(1), c3: { ok: false, error: 'bad' } });
    const first = d.runner.run();
    d.setRuns([{ index: 5, text: 'c3' }]);
    const second = d.runner.run();
    await d.open();
    await Promise.all([first, second]);
    expect(d.set).toEqual([[5, { match: null, replaced: null, replacing: false }]]);
    expect(d.asked.map((a) => a.text)).toEqual(['a1', 'c3']);
  });
});
