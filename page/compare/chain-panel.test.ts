// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, type ClientAnswer, type EngineClient, type EngineQuery, type RunExtras } from '../../engines/client';
import { maxMatches, type MatchRecord } from '../../engines/contract';
import { fakeLoader, fakeLoaders, fakeWorkers } from '../../engines/fake-worker';
import type { EngineKey, EngineLoader } from '../../engines/loaders';
import type { ChainStep } from '../../files/records';
import type { FlavorId } from '../../flavors/registry';
import { createChainPanel, flagLetters, type FirstLink } from './chain-panel';
import { StepCache, stepRequest, stepResult } from '../../workbench/compare/chain';
import { runJavaScriptFlavor } from '../../engines/javascript/run';

/** A client that runs every flavor on the web view's own engine, recording each run. */
function jsClient() {
  const ran: { query: EngineQuery; text: string; extras: RunExtras }[] = [];
  const client: EngineClient = {
    async run(query, text, extras = {}) {
      ran.push({ query, text, extras });
      await Promise.resolve();
      return runJavaScriptFlavor({ ...query, flavor: 'javascript', text, ...extras }, maxMatches);
    },
    stop() {},
  };
  return { client, ran };
}

const step = (over: Partial<ChainStep>): ChainStep => ({ kind: 'replace', pattern: '', flags: 'g', replacement: '', ...over });

const panels: { hide(): void }[] = [];
function rig(options: { client: EngineClient; first?: FirstLink | null; flavor?: FlavorId }) {
  const root = document.createElement('div');
  document.body.append(root);
  let first: FirstLink | null = options.first === undefined ? { text: 'a1 b2 a3', replaced: false } : options.first;
  const changes: ChainStep[][] = [];
  const used: string[] = [];
  // The steps as the page's state holds them: each edit's steps replace them.
  let steps: readonly ChainStep[] = [];
  const panel = createChainPanel(root, {
    steps: () => steps,
    flavor: () => options.flavor ?? 'javascript',
    input: () => first,
    onChange: (next) => {
      changes.push(next);
      steps = next;
    },
    useAsText: (text) => used.push(text),
    copy: () => {},
    client: options.client,
  });
  panels.push(panel);
  const all = (selector: string) => [...root.querySelectorAll<HTMLElement>(selector)];
  return {
    root, panel, changes, used, all,
    /** The state's steps set anew, as a workspace applied sets them. */
    set(next: readonly ChainStep[]) {
      steps = next;
      panel.stepsSet();
    },
    steps: () => steps,
    setFirst: (link: FirstLink | null) => (first = link),
    statuses: () => all('.chain-status').map((s) => s.textContent),
    output: () => root.querySelector<HTMLTextAreaElement>('.chain-output')!.value,
    count: () => root.querySelector('.chain-out-count')!.textContent,
    firstText: () => root.querySelector('.chain-first-text')!.textContent,
  };
}

beforeEach(() => document.body.replaceChildren());
afterEach(() => {
  for (const panel of panels.splice(0)) panel.hide();
  vi.useRealTimers();
});

describe('one step', () => {
  const found = (matches: MatchRecord[], over: object = {}): ClientAnswer => ({ ok: true, matches, truncated: false, elapsed: 0, ...over });
  const many = Array.from({ length: 3 }, (_, i): MatchRecord => ({ start: i, end: i + 1, groups: [] }));
  it.each([
    ['a replace without matches passes the text on', step({}), found([], { replaced: { text: 'abc', spans: [], count: 0 } }), { ok: true, text: 'abc', summary: 'No match: passed on as it is' }],
    ['a replace counts its replacements', step({}), found(many, { replaced: { text: 'xyz', spans: [], count: 3 } }), { ok: true, text: 'xyz', summary: '3 replacements' }],
    ['an extract without matches makes nothing', step({ kind: 'extract' }), found([]), { ok: true, text: '', summary: 'No match: nothing goes on' }],
    ['an extract keeps a line per match', step({ kind: 'extract', pattern: '(.)' }), found(many), { ok: true, text: 'a\nb\nc\n', summary: '3 matches kept' }],
    ['an extract cut at the limit says so', step({ kind: 'extract' }), found(many, { truncated: true }), { ok: true, text: 'a\nb\nc\n', summary: '3 matches kept, the first 20,000' }],
    ['a time-out stops after 10 s', step({}), 'timeout' as const, { ok: false, error: 'Stopped after 10 s' }],
    ['a refusal gives the engine’s words', step({}), { ok: false as const, error: 'bad' }, { ok: false, error: 'bad' }],
    ['a refusal without words names the flavor', step({}), { ok: false as const, error: '' }, { ok: false, error: 'PCRE2 doesn’t read this pattern' }],
  ])('%s', (_, s, answer, expected) => {
    expect(stepResult('pcre2', s, 'abc', answer)).toEqual(expected);
  });
  it.each([
    ['javascript', 'i', 'ig'],
    ['pcre2', 'i', 'i'],
    ['javascript', 'gi', 'gi'],
  ] as const)('%s with the flags %s runs %s', (flavor, flags, expected) => {
    expect(stepRequest(flavor, step({ flags })).query.flags).toBe(expected);
  });
  it('keys a step by what made its input, and is bounded by the characters it holds', () => {
    const cache = new StepCache();
    const s = step({ pattern: 'a' });
    const firstKey = cache.firstLink('text');
    expect(cache.firstLink('te' + 'xt')).toBe(firstKey);
    expect(cache.firstLink('texT')).not.toBe(firstKey);
    const big = (c: string) => ({ ok: true as const, text: c.repeat(20 * 1_048_576), summary: '' });
    const made = cache.set(StepCache.key('pcre2', s, firstKey), big('x'));
    expect(cache.get(StepCache.key('pcre2', s, firstKey))!.input).toBe(made);
    expect(cache.get(StepCache.key('javascript', s, firstKey))).toBeUndefined();
    const second = StepCache.key('pcre2', step({ pattern: 'b' }), made);
    cache.set(second, big('y'));
    // Over the bound, but both were used by the pass that made them: the chain shown keeps them.
    cache.trim();
    expect(cache.size).toBe(2);
    // The next pass uses only the second; the first goes, and the cache is within its bound.
    cache.get(second);
    cache.trim();
    expect(cache.size).toBe(1);
    expect(cache.heldUnits).toBe(20 * 1_048_576);
    expect(cache.get(second)).toBeDefined();
  });
  it('drops the oldest entries no pass used past 200', () => {
    const cache = new StepCache();
    const keys = Array.from({ length: 205 }, (_, i) => cache.set(StepCache.key('pcre2', step({ pattern: `p${i}` }), 'first'), { ok: false, error: 'x' }));
    void keys;
    cache.trim();
    expect(cache.size).toBe(205);
    cache.trim();
    expect(cache.size).toBe(200);
    expect(cache.get(StepCache.key('pcre2', step({ pattern: 'p0' }), 'first'))).toBeUndefined();
    expect(cache.get(StepCache.key('pcre2', step({ pattern: 'p204' }), 'first'))).toBeDefined();
  });
});

describe('the Chain tab', () => {
  it('with no steps passes the first link on, and says what it is', async () => {
    const r = rig({ client: jsClient().client });
    r.panel.show();
    r.set([]);
    await vi.waitFor(() => expect(r.output()).toBe('a1 b2 a3'));
    expect(r.count()).toBe('8 characters');
    expect(r.firstText()).toBe('The text as it is (Replace is off above): 8 characters');
  });

  it('runs a replace and an extract, skipping a step that is off and one without a pattern', async () => {
    const { client, ran } = jsClient();
    const r = rig({ client });
    r.panel.show();
    r.set([
      step({ pattern: 'a', replacement: 'z' }),
      step({ pattern: 'q', off: true }),
      step({ pattern: '' }),
      step({ kind: 'extract', pattern: '(\\w)(\\d)', replacement: '$2$1' }),
    ]);
    await vi.waitFor(() => expect(r.statuses()).toEqual(['2 replacements', 'Skipped', 'Passes it on (no pattern yet)', '3 matches kept']));
    expect(r.output()).toBe('1z\n2b\n3z\n');
    expect(ran.map((run) => run.query.source)).toEqual(['a', '(\\w)(\\d)']);
    r.root.querySelectorAll<HTMLButtonElement>('.chain-out-head .copy-button')[1].click();
    expect(r.used).toEqual(['1z\n2b\n3z\n']);
  });

  it('re-runs only the edited step and those after it', async () => {
    const { client, ran } = jsClient();
    const r = rig({ client });
    r.panel.show();
    r.set([step({ pattern: 'a', replacement: 'z' }), step({ pattern: 'b', replacement: 'y' }), step({ pattern: '1', replacement: '!' })]);
    await vi.waitFor(() => expect(r.output()).toBe('z! y2 z3'));
    ran.length = 0;
    const before = r.steps();
    const input = r.all('.chain-input.replacement')[2] as HTMLInputElement;
    input.value = '?';
    input.dispatchEvent(new Event('input'));
    await vi.waitFor(() => expect(r.output()).toBe('z? y2 z3'), { timeout: 5_000 });
    expect(ran.map((run) => run.query.source)).toEqual(['1']);
    expect(r.changes.at(-1)!.map((s) => s.replacement)).toEqual(['z', 'y', '?']);
    // The steps the state held are a value: the edit made new ones and left those as they were.
    expect(before.map((s) => s.replacement)).toEqual(['z', 'y', '!']);
  });

  it('stops at a step that fails: later steps are blank and the output says a step can’t run', async () => {
    const r = rig({ client: jsClient().client });
    r.panel.show();
    r.set([step({ pattern: '(' }), step({ pattern: 'a' })]);
    await vi.waitFor(() => expect(r.count()).toBe('A step can’t run'));
    expect(r.statuses()[1]).toBe('');
    expect(r.all('.chain-status')[0].classList.contains('error')).toBe(true);
    expect(r.output()).toBe('');
    expect((r.all('.chain-out-head .copy-button')[0] as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ['javascript', 'ggm', 'The flag “g” is written twice in “ggm”: write each flag once.'],
    ['javascript', 'gq', '“q” isn’t a JavaScript flag: its flags are g, i, m, s, u, v and y.'],
    ['javascript', 'guv', 'The flags u and v can’t go together: v already reads the pattern as u does, and more.'],
    ['pcre2', 'gy', '“y” isn’t a PCRE2 flag: its flags are g, i, m, s, x, n, U, J and u.'],
  ] as const)('in %s, the flags “%s” are refused in a sentence before any engine runs', async (flavor, flags, sentence) => {
    const { client, ran } = jsClient();
    const r = rig({ client, flavor });
    r.panel.show();
    r.set([step({ pattern: 'a', flags }), step({ pattern: 'b' })]);
    await vi.waitFor(() => expect(r.statuses()).toEqual([sentence, '']));
    expect(ran).toEqual([]);
  });

  it('runs nothing when the pattern above cannot run', async () => {
    const { client, ran } = jsClient();
    const r = rig({ client, first: null });
    r.panel.show();
    r.set([step({ pattern: 'a' })]);
    await vi.waitFor(() => expect(r.firstText()).toBe('The pattern above can’t run, so nothing goes on to the steps.'));
    expect(ran).toEqual([]);
    expect(r.statuses()).toEqual(['']);
  });

  it('hides both add buttons at 20 steps and shows them again after a removal', () => {
    const r = rig({ client: jsClient().client });
    r.set(Array.from({ length: 20 }, () => step({})));
    const adds = r.all('.chain-add button');
    expect(adds.map((b) => b.hidden)).toEqual([true, true]);
    r.all('.tests-remove')[0].click();
    expect(adds.map((b) => b.hidden)).toEqual([false, false]);
    adds[1].click();
    expect(r.steps().at(-1)).toEqual({ kind: 'extract', pattern: '', flags: 'g', replacement: '' });
  });

  it.each([
    ['gg', 'g'],
    ['g i', 'gi'],
    ['gimg', 'gim'],
    ['', ''],
  ])('keeps each flag letter once: %j gives %j', (typed, kept) => {
    expect(flagLetters(typed)).toBe(kept);
  });

  it('typing g into a new step’s flags keeps "g"', () => {
    const r = rig({ client: jsClient().client });
    r.all('.chain-add button')[0].click();
    const flags = r.root.querySelector<HTMLInputElement>('.chain-input.flags')!;
    expect(flags.value).toBe('g');
    flags.value = 'gg';
    flags.dispatchEvent(new Event('input'));
    expect(flags.value).toBe('g');
    expect(r.changes.at(-1)![0].flags).toBe('g');
  });

  it('reads the Mac’s ⌘Z as Ctrl+Z elsewhere', () => {
    const r = rig({ client: jsClient().client });
    const useAsText = r.all('.chain-out-head .copy-button')[1];
    expect(useAsText.title).toMatch(/\((⌘|Ctrl\+)Z takes it back\)$/);
    if (!/Mac/.test(navigator.platform)) expect(useAsText.title).toContain('Ctrl+Z');
  });

  it('over the real matcher, an absent engine’s step says so, and runs once its row is filled', async () => {
    const present: Partial<Record<EngineKey, EngineLoader>> = {};
    const workers = fakeWorkers(() => fakeLoaders(present));
    const r = rig({ client: createEngineClient(10_000, { makeWorker: workers.makeWorker }), flavor: 'pcre2' });
    r.panel.show();
    r.set([step({ pattern: 'a', replacement: 'z' })]);
    await vi.waitFor(() => expect(r.statuses()).toEqual(['The PCRE2 engine isn’t part of this build.']));
    present.pcre2 = fakeLoader('pcre2');
    r.set(r.steps());
    await vi.waitFor(() => expect(r.output()).toBe('z1 b2 z3'));
  });
});
