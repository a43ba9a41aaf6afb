// @vitest-environment happy-dom
// The many-engine tools' own costs, apart from the engines' matching: grouping runs, comparing
// match lists, example strings, a Compare pass over 24 quick engines on 1 MB, the Benchmark's
// overhead per run on 20,000,000 characters, and a Chain edit to the last of 20 steps on 5 MB.
import { bench, describe } from 'vitest';
import { createEngineClient, type ClientAnswer, type EngineClient } from '../../engines/client';
import type { MatchRecord } from '../../engines/contract';
import { fakeLoader, fakeLoaders, fakeWorkers } from '../../engines/fake-worker';
import { engineLoaders, type EngineKey, type EngineLoader } from '../../engines/loaders';
import type { ChainStep } from '../../files/records';
import { parsePattern } from '../../flavors/parse';
import { createChainPanel } from './chain-panel';
import { repeatText, timeQuery } from '../../workbench/compare/benchmark';
import { createComparePanel } from './compare-panel';
import { clusterResults, compareMatchLists, flavorsToRun, type FlavorRun } from '../../workbench/compare/runs';
import { witnessStrings } from '../../workbench/convert/witness';

const matches = (n: number, shift = 0): MatchRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    start: i * 4 + shift,
    end: i * 4 + 3,
    groups: [{ index: 1, start: i * 4, end: i * 4 + 1 }, { index: 2, name: 'n', start: i * 4 + 1, end: i * 4 + 2 }],
  }));
const runs: FlavorRun[] = flavorsToRun('javascript').map((flavor, i) => ({
  flavor,
  state: 'ok',
  matches: matches(20_000, i % 3 === 0 ? 0 : 0),
  truncated: false,
}));
const here = matches(20_000);
const there = matches(20_000);
const long = parsePattern('(?:ab|c\\d)+[x-z]\\w*?(é|[[:alpha:]])?\\s$'.repeat(60).slice(0, 2_000), '', 'pcre2').root;
const nested = parsePattern('(?:'.repeat(20) + 'a{3}' + '){3}'.repeat(20), '', 'pcre2').root;

const ms = (value: number) => `${value.toFixed(2)} ms`;
const quick = (): Record<EngineKey, EngineLoader> =>
  fakeLoaders(Object.fromEntries((Object.keys(engineLoaders) as EngineKey[]).map((key) => [key, fakeLoader(key)])));

/** An engine client that records the engines' own time, so the rest can be told apart. */
function measured(client: EngineClient) {
  let elapsed = 0;
  let calls = 0;
  const wrapped: EngineClient = {
    async run(query, text, extras) {
      const answer = await client.run(query, text, extras);
      calls++;
      if (answer !== 'timeout' && answer.ok) elapsed += answer.elapsed * (answer.repeat ?? 1);
      return answer;
    },
    stop: () => client.stop(),
    stoppedWhileLoading: () => client.stoppedWhileLoading?.() ?? false,
  };
  return { client: wrapped, elapsed: () => elapsed, calls: () => calls };
}

// A Compare pass: 24 engines on 1 MB, through the real matcher in this thread (answers delivered
// as a worker's are), the subject copied in once per worker as a worker's message would be.
{
  const text = 'lorem ipsum dolor sit amet\n'.repeat(40_000);
  const workers = fakeWorkers(quick);
  const rig = measured(createEngineClient(5_000, { makeWorker: workers.makeWorker }));
  const root = document.createElement('div');
  let pattern = 'zzz';
  const panel = createComparePanel(root, {
    flavor: () => 'javascript', pattern: () => pattern, flags: () => 'g', doc: () => text, useFlavor() {}, benchmark() {}, client: rig.client,
  });
  const passes: number[] = [];
  for (let round = 0; round < 6; round++) {
    pattern = `zz${round}`;
    const before = rig.elapsed();
    const started = performance.now();
    panel.show();
    await new Promise<void>((resolve) => {
      const check = () => (/^24 engines/.test(root.querySelector('.compare-status')!.textContent ?? '') ? resolve() : setTimeout(check, 0));
      check();
    });
    passes.push(performance.now() - started - (rig.elapsed() - before));
    panel.hide();
    panel.changed();
  }
  passes.shift();
  passes.sort((a, b) => a - b);
  console.log(`Compare pass, 24 engines on 1 MB: median ${ms(passes[2])} outside the engines' elapsed (5 passes; the in-thread worker's answers each wait for a timer turn)`);
}

// The Benchmark: per-run cost outside the engine's elapsed, and copies of a 20,000,000-character text.
{
  const { text, copies } = repeatText('lorem ipsum dolor sit amet\n'.repeat(770), 1000);
  const workers = fakeWorkers(quick);
  const rig = measured(createEngineClient(30_000, { makeWorker: workers.makeWorker }));
  const started = performance.now();
  const result = await timeQuery({ client: rig.client, label: 'Go', current: () => true }, { flavor: 'go', source: 'zzz', flags: 'g' }, text, 0);
  const total = performance.now() - started;
  const sent = workers.texts.filter((t) => t !== undefined).length;
  console.log(
    `Benchmark on ${text.length.toLocaleString('en-US')} characters (${copies} copies): ${rig.calls()} runs, ` +
      `${ms((total - rig.elapsed()) / rig.calls())} per run outside elapsed; the text sent to the worker ${sent} time(s); ` +
      `median ${result && result.state === 'ok' ? ms(result.median!) : result?.state}`,
  );
}

// The Chain: 20 steps on 5 MB, then an edit to the last one.
{
  const text = 'lorem ipsum dolor sit amet\n'.repeat(195_000);
  let runsMade = 0;
  const ranPatterns: string[] = [];
  let answered: () => void = () => {};
  const client: EngineClient = {
    async run(query, input, extras): Promise<ClientAnswer> {
      runsMade++;
      ranPatterns.push(query.source);
      const result: ClientAnswer = { ok: true, matches: [], truncated: false, elapsed: 0, replaced: { text: input, spans: [], count: 0 } };
      void query;
      void extras;
      queueMicrotask(() => answered());
      return result;
    },
    stop() {},
  };
  const root = document.createElement('div');
  const first = { text, replaced: false };
  let steps: ChainStep[] = Array.from({ length: 20 }, (_, i) => ({ kind: 'replace', pattern: `q${i}`, flags: 'g', replacement: '' }));
  const panel = createChainPanel(root, { steps: () => steps, flavor: () => 'pcre2', input: () => first, onChange: (next) => void (steps = next), useAsText() {}, copy() {}, client });
  panel.show();
  const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  panel.stepsSet();
  while (runsMade < 20) await settle();
  const times: number[] = [];
  for (let edit = 0; edit < 6; edit++) {
    // The edit as the user makes it, in the last step's pattern field; the pass then runs on show.
    panel.hide();
    const field = root.querySelectorAll<HTMLInputElement>('.chain-input.pattern')[19];
    field.value = `last${edit}`;
    field.dispatchEvent(new Event('input'));
    const before = runsMade;
    const started = performance.now();
    const done = new Promise<void>((resolve) => (answered = resolve));
    panel.show();
    await done;
    await Promise.resolve();
    times.push(performance.now() - started);
    await settle();
    if (runsMade - before !== 1) console.log(`Chain edit ran ${runsMade - before} steps: ${ranPatterns.slice(before).join(' ')}`);
  }
  times.shift();
  times.sort((a, b) => a - b);
  console.log(`Chain on 5 MB, an edit to the last of 20 steps: median ${ms(times[2])} outside the engine (5 edits; that step alone ran)`);
}

describe('many-engine tools', () => {
  bench('clusterResults: 24 runs of 20,000 matches with 2 groups', () => {
    clusterResults(runs, 'javascript');
  });
  bench('compareMatchLists: two 20,000-match lists', () => {
    compareMatchLists(here, there);
  });
  bench('witnessStrings: a 2,000-character pattern', () => {
    witnessStrings(long, 'some text\nover lines\n');
  });
  bench('witnessStrings: 20 nested {3} groups', () => {
    witnessStrings(nested, '');
  });
});
