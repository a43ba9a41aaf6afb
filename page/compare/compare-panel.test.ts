// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, type ClientAnswer, type EngineClient, type EngineQuery } from '../../engines/client';
import type { MatchRecord } from '../../engines/contract';
import { fakeLoader, fakeLoaders, fakeWorkers } from '../../engines/fake-worker';
import type { EngineKey, EngineLoader } from '../../engines/loaders';
import type { FlavorId } from '../../flavors/registry';
import { compareDelay, createComparePanel, type ComparePanelOptions } from './compare-panel';
import type { RunMode } from '../../workbench/compare/runs';

const m = (start: number, end: number): MatchRecord => ({ start, end, groups: [] });
const found = (matches: MatchRecord[], truncated = false): ClientAnswer => ({ ok: true, matches, truncated, elapsed: 1 });

/** A client that answers each flavor from a table, recording what ran; unknown flavors find nothing. */
function tableClient(answers: Partial<Record<FlavorId, ClientAnswer | (() => ClientAnswer)>>, fallback: ClientAnswer = found([])) {
  const ran: EngineQuery[] = [];
  const client: EngineClient = {
    async run(query) {
      ran.push(query);
      await Promise.resolve();
      const answer = answers[query.flavor] ?? fallback;
      return typeof answer === 'function' ? answer() : answer;
    },
    stop() {},
  };
  return { client, ran };
}

function rig(given: Partial<Omit<ComparePanelOptions, 'pattern' | 'doc'>> & { pattern?: string; doc?: string } = {}) {
  const root = document.createElement('div');
  document.body.append(root);
  const { pattern: firstPattern, doc: firstDoc, ...over } = given;
  let pattern = firstPattern ?? 'ab';
  let doc = firstDoc ?? 'xab ab';
  let flavor: FlavorId = 'javascript';
  const used: [FlavorId, RunMode][] = [];
  let benchmarks = 0;
  const panel = createComparePanel(root, {
    flavor: () => flavor,
    pattern: () => pattern,
    flags: () => 'g',
    doc: () => doc,
    useFlavor: (next, mode) => {
      used.push([next, mode]);
      flavor = next;
    },
    benchmark: () => benchmarks++,
    ...over,
  });
  panels.push(panel);
  const text = (selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
  return {
    root, panel, used, text,
    set: (p: string, d = doc) => ((pattern = p), (doc = d)),
    benchmarks: () => benchmarks,
    status: () => root.querySelector('.compare-status')!.textContent,
    section: (kind: string) => root.querySelector<HTMLElement>(`.compare-group.${kind}`),
  };
}

const settled = (r: ReturnType<typeof rig>) => vi.waitFor(() => expect(r.status()).not.toMatch(/^Running/), { timeout: 20_000 });

const panels: { hide(): void }[] = [];
beforeEach(() => {
  document.body.replaceChildren();
});
afterEach(() => {
  for (const panel of panels.splice(0)) panel.hide();
  vi.useRealTimers();
});

describe('the Compare tab', () => {
  it('asks for a pattern and runs nothing without one', async () => {
    const { client, ran } = tableClient({});
    const r = rig({ pattern: '', client });
    r.panel.show();
    await Promise.resolve();
    expect(r.text('.compare-body p')).toEqual(['Write a pattern, and every engine runs it here.']);
    expect(r.status()).toBe('');
    expect(ran).toEqual([]);
  });

  it('reads 24 engines, all alike, in one section ending “as here”', async () => {
    // Every flavor finds the same two matches.
    const same = tableClient({});
    same.client.run = async (query) => (same.ran.push(query), found([m(1, 3), m(4, 6)]));
    const r = rig({ client: same.client });
    r.panel.show();
    await settled(r);
    expect(r.status()).toBe('24 engines, all alike');
    expect(r.text('.compare-group h3')).toEqual(['2 matches, as here']);
    expect(r.text('.compare-group .compare-detail')).toEqual(['As in JavaScript, the flavor you’re in']);
    expect(same.ran.map((q) => q.flavor)[0]).toBe('javascript');
  });

  it('lists six matches, then the 9th where a group parts, and describes the difference', async () => {
    const doc = 'a'.repeat(20);
    const here = Array.from({ length: 10 }, (_, i) => m(i, i + 1));
    const there = here.map((match, i) => (i === 8 ? m(8, 10) : match));
    const { client } = tableClient({ pcre2: found(there) }, found(here));
    const r = rig({ client, doc });
    r.panel.show();
    await settled(r);
    const other = r.section('other')!;
    expect(other.querySelector('.compare-detail')!.textContent).toBe('From the 9th match on: “aa” at 8, not “a” at 8');
    const items = [...other.querySelectorAll('.compare-matches li')];
    expect(items).toHaveLength(7);
    expect(items[6].classList.contains('differs')).toBe(true);
    expect(items[6].querySelector('.compare-at')!.textContent).toBe('at 8, the 9th');
    expect(items.slice(0, 6).some((item) => item.classList.contains('differs'))).toBe(false);
  });

  it.each([
    ['fewer matches here', [m(0, 1)], [m(0, 1), m(2, 3)], '1 match here', 1],
    ['none here', [], [m(0, 1)], 'No match here', 0],
  ])('marks the first extra match when %s', async (_, here, there, detail, marked) => {
    const { client } = tableClient({ pcre2: found(there) }, found(here));
    const r = rig({ client, doc: 'abcd' });
    r.panel.show();
    await settled(r);
    const other = r.section('other')!;
    expect(other.querySelector('.compare-detail')!.textContent).toBe(detail);
    expect([...other.querySelectorAll('.compare-matches li')].findIndex((li) => li.classList.contains('differs'))).toBe(marked);
  });

  it('names the flag a flavor lacks, in its tooltip and the section’s notes', async () => {
    const { client, ran } = tableClient({});
    const r = rig({ client, flags: () => 'gx' });
    r.panel.show();
    await settled(r);
    const lua = [...r.root.querySelectorAll<HTMLButtonElement>('.compare-flavor')].find((b) => b.textContent === 'Lua')!;
    expect(lua.title).toBe('Ran without x, a flag it hasn’t');
    expect(ran.find((q) => q.flavor === 'lua')!.flags).toBe('g');
    expect(r.text('.compare-notes li')).toContain('Lua: Ran without x, a flag it hasn’t');
  });

  it('lists failures under “Can’t run it”: a time-out, the engine’s error, and the parse error when it gave none', async () => {
    const { client } = tableClient({
      pcre2: 'timeout',
      go: { ok: false, error: 'missing argument to repetition operator: `*`' },
      python: { ok: false, error: '' },
    });
    const r = rig({ client, pattern: 'a(' });
    r.panel.show();
    await settled(r);
    const failed = r.section('failed')!;
    expect(failed.querySelector('.compare-flavors')).toBeNull();
    const lines = [...failed.querySelectorAll('.compare-errors li')].map((li) => li.textContent);
    expect(lines).toContain('PCRE2 Stopped after 5 s: it may backtrack catastrophically there');
    expect(lines).toContain('Go missing argument to repetition operator: `*`');
    expect(lines.find((line) => line!.startsWith('Python '))).toMatch(/^Python .+/);
    expect(lines.find((line) => line!.startsWith('Python '))).not.toBe('Python ');
  });

  it('switches the workbench from a flavor button, and says it is converting in converted mode', async () => {
    const { client } = tableClient({});
    const r = rig({ client });
    r.panel.show();
    await settled(r);
    const convertedButton = [...r.root.querySelectorAll('button')].find((b) => b.textContent === 'Converted')!;
    convertedButton.click();
    await settled(r);
    expect(convertedButton.getAttribute('aria-checked')).toBe('true');
    const go = [...r.root.querySelectorAll<HTMLButtonElement>('.compare-flavor')].find((b) => b.textContent === 'Go')!;
    expect(go.title === 'Switch to Go, converted' || go.title.startsWith('Converted: ')).toBe(true);
    go.click();
    expect(r.used).toEqual([['go', 'converted']]);
    expect(r.status()).toBe('Converting for Go…');
    r.root.querySelector<HTMLButtonElement>('.compare-benchmark')!.click();
    expect(r.benchmarks()).toBe(1);
  });

  it('starts over after hiding mid-pass, answering cached runs at once', async () => {
    const gate: (() => void)[] = [];
    const ran: FlavorId[] = [];
    const client: EngineClient = {
      run: (query) =>
        new Promise((resolve) => {
          ran.push(query.flavor);
          gate.push(() => resolve(found([])));
        }),
      stop() {},
    };
    const r = rig({ client });
    r.panel.show();
    for (let i = 0; i < 3; i++) {
      await vi.waitFor(() => expect(gate.length).toBe(i + 1));
      gate[i]();
    }
    await vi.waitFor(() => expect(ran).toHaveLength(4));
    r.panel.hide();
    gate[3]();
    r.panel.show();
    // The three done before are not run again; the fourth, abandoned, is.
    await vi.waitFor(() => expect(ran).toHaveLength(5));
    expect(ran.slice(3)).toEqual([ran[3], ran[3]]);
    expect(r.status()).toBe('Running 4 of 24…');
  });

  it('runs again 600 ms after a change, while shown', async () => {
    vi.useFakeTimers();
    const { client, ran } = tableClient({});
    const r = rig({ client });
    r.panel.show();
    await vi.advanceTimersByTimeAsync(0);
    const first = ran.length;
    r.set('abc');
    r.panel.changed();
    await vi.advanceTimersByTimeAsync(compareDelay - 1);
    expect(ran.length).toBe(first);
    await vi.advanceTimersByTimeAsync(1);
    expect(ran.length).toBeGreaterThan(first);
    expect(ran.at(-1)!.source).toBe('abc');
  });

  it('tries again an engine that failed to load or timed out loading, but not a refused pattern', async () => {
    let loadFails = true;
    const answers: Record<string, () => ClientAnswer> = {
      pcre2: () => (loadFails ? { ok: false, error: 'The PCRE2 engine isn’t part of this build.', unavailable: true } : found([])),
      go: () => ({ ok: false, error: 'refused' }),
    };
    const ran: FlavorId[] = [];
    let loadingStop = false;
    const client: EngineClient = {
      async run(query) {
        ran.push(query.flavor);
        if (query.flavor === 'python') {
          loadingStop = true;
          return 'timeout';
        }
        loadingStop = false;
        return answers[query.flavor]?.() ?? found([]);
      },
      stop() {},
      stoppedWhileLoading: () => loadingStop,
    };
    const r = rig({ client });
    r.panel.show();
    await settled(r);
    expect(r.section('failed')!.textContent).toContain('The PCRE2 engine isn’t part of this build.');
    loadFails = false;
    ran.length = 0;
    r.panel.changed();
    await vi.waitFor(() => expect(ran).toEqual(['pcre2', 'python']), { timeout: 5_000 });
  });
  it.each([
    ['keeps runs while they hold few matches', 1, 0],
    ['empties the cache once it holds over 200,000 matches', 20_000, 24],
  ])('%s', async (_, perRun, rerun) => {
    const many = Array.from({ length: perRun }, (_, i) => m(i, i + 1));
    const { client, ran } = tableClient({}, found(many));
    const r = rig({ client, doc: 'a'.repeat(20_001) });
    r.panel.show();
    await settled(r);
    expect(ran).toHaveLength(24);
    // The same inputs again: a second pass answers from the cache unless it had to be emptied.
    r.panel.hide();
    r.panel.changed();
    r.panel.show();
    await settled(r);
    expect(ran.length - 24).toBe(rerun);
  });
});

describe('Compare over the real matcher with a fake loader table', () => {
  it('shows an absent engine’s sentence, and runs it once its row is filled', async () => {
    const present: Partial<Record<EngineKey, EngineLoader>> = { pcre2: fakeLoader('pcre2') };
    const workers = fakeWorkers(() => fakeLoaders(present));
    const client = createEngineClient(5_000, { makeWorker: workers.makeWorker });
    const r = rig({ client, pattern: 'ab', doc: 'xab ab' });
    r.panel.show();
    await settled(r);
    // JavaScript on the web view's engine and the fake PCRE2 find the same; Go is absent.
    expect(r.section('same')!.querySelector('.compare-flavors')!.textContent).toContain('PCRE2');
    const failed = [...r.root.querySelectorAll('.compare-errors li')].map((li) => li.textContent);
    expect(failed).toContain('Go The Go engine isn’t part of this build.');
    expect(failed).toContain('VBScript* The VBScript* engine isn’t part of this build.');
    // The subject went to the worker once.
    expect(workers.texts.filter((t) => t !== undefined)).toEqual(['xab ab']);
    present.go = fakeLoader('go');
    r.panel.changed();
    await vi.waitFor(() => expect(r.section('same')!.querySelector('.compare-flavors')!.textContent).toContain('Go'), { timeout: 20_000 });
    // Engines that failed to load are tried again each pass: wait for the pass to end.
    await settled(r);
    const still = [...r.root.querySelectorAll('.compare-errors li')].map((li) => li.textContent);
    expect(still).toContain('Ruby The Ruby engine isn’t part of this build.');
    expect(still.some((line) => line!.includes('Go engine'))).toBe(false);
  });
});
