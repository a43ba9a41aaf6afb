// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ChainStep } from '../../files/records';
import type { ChainPanel, ChainPanelOptions } from './chain-panel';
import type { ComparePanelOptions, CompareTab } from './compare-panel';
import { createLazyTools, endPrefetches, prefetchDelay, type LazyToolsOptions } from './lazy-tools';

const step = (pattern: string): ChainStep => ({ pattern, flags: 'g', replacement: '', mode: 'replace' }) as unknown as ChainStep;

/** Lazy tools over recording stand-ins for the real ones; `withChain` false when the workbench has its own chain. */
function rig(withChain = true) {
  const calls: string[] = [];
  let loads = 0;
  let fail = false;
  let failBuild = false;
  const options = {
    compareRoot: {} as HTMLElement,
    compare: {} as LazyToolsOptions['compare'],
    benchmark: {} as LazyToolsOptions['benchmark'],
    chainRoot: {} as HTMLElement,
    // The steps as the page's state holds them: the Chain made reads them from there.
    chain: withChain ? ({ steps: () => state } as unknown as LazyToolsOptions['chain']) : undefined,
  };
  let state: ChainStep[] = [];
  const tools = createLazyTools(options, async () => {
    loads++;
    if (fail) throw new Error('chunk missing');
    return {
      createBenchmarkDialog: () => ({ open: () => void calls.push('benchmark open'), element: {} as HTMLDialogElement }),
      createComparePanel(_root: HTMLElement, given: ComparePanelOptions) {
        if (failBuild) throw new ReferenceError('document is not defined');
        calls.push('compare made');
        given.benchmark();
        return { show: () => void calls.push('compare show'), hide: () => void calls.push('compare hide'), changed: () => void calls.push('compare changed') } satisfies CompareTab;
      },
      createChainPanel(_root: HTMLElement, given: ChainPanelOptions) {
        calls.push('chain made');
        return {
          stepsSet: () => void calls.push(`chain draws ${given.steps().map((s) => s.pattern).join(',')}`),
          changed: () => void calls.push('chain changed'),
          show: () => void calls.push('chain show'),
          hide: () => void calls.push('chain hide'),
        } satisfies ChainPanel;
      },
    } as unknown as typeof import('./tools');
  });
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return {
    tools, calls, settle, loads: () => loads,
    setState: (steps: ChainStep[]) => void (state = steps),
    failNext: (value: boolean) => void (fail = value),
    failBuild: (value: boolean) => void (failBuild = value),
  };
}

describe('Compare and the Chain loaded apart', () => {
  it.each([
    ['Compare shown', (t: ReturnType<typeof rig>['tools']) => t.compare.show(), ['compare show']],
    ['the Chain shown', (t: ReturnType<typeof rig>['tools']) => t.chain.show(), ['chain show']],
    ['Compare shown, then the Chain', (t: ReturnType<typeof rig>['tools']) => (t.compare.show(), t.compare.hide(), t.chain.show()), ['chain show']],
    ['the Chain shown and left', (t: ReturnType<typeof rig>['tools']) => (t.chain.show(), t.chain.hide()), []],
  ] as const)('%s before loading: loads once, draws the state’s steps, shows what is shown now', async (_, act, after) => {
    const { tools, calls, settle, loads, setState } = rig();
    setState([step('a'), step('b')]);
    tools.chain.stepsSet();
    tools.chain.changed();
    tools.compare.changed();
    act(tools);
    await settle();
    expect(loads()).toBe(1);
    // Nothing reaches the real tools before they exist; the Benchmark opens from Compare's own button.
    expect(calls).toEqual(['compare made', 'benchmark open', 'chain made', 'chain draws a,b', ...after]);
  });

  it('keeps no steps of its own: steps set before loading are the state’s when the Chain is made, and reach it after', async () => {
    const { tools, calls, settle, setState } = rig();
    setState([step('a')]);
    tools.chain.stepsSet();
    setState([step('b')]);
    tools.chain.show();
    await settle();
    setState([step('c')]);
    tools.chain.stepsSet();
    expect(calls.filter((call) => call.startsWith('chain draws'))).toEqual(['chain draws b', 'chain draws c']);
  });

  it('makes no Chain when the workbench has its own', async () => {
    const { tools, calls, settle } = rig(false);
    tools.chain.stepsSet();
    tools.compare.show();
    await settle();
    expect(calls).toEqual(['compare made', 'benchmark open', 'compare show']);
  });

  it('prefetches once, after a frame, and tries again on the next showing after a failed load', async () => {
    const { tools, calls, settle, loads, failNext } = rig();
    failNext(true);
    tools.prefetch();
    tools.prefetch();
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, prefetchDelay / 2)));
    expect(loads()).toBe(0);
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, prefetchDelay + 5)));
    await settle();
    expect([loads(), calls]).toEqual([1, []]);
    failNext(false);
    tools.compare.show();
    await settle();
    expect(loads()).toBe(2);
    expect(calls.at(-1)).toBe('compare show');
    tools.prefetch();
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, prefetchDelay + 5)));
    expect(loads()).toBe(2);
  });

  it('builds again after a build that threw', async () => {
    const { tools, calls, settle, loads, failBuild } = rig();
    failBuild(true);
    tools.compare.show();
    await settle();
    expect([loads(), calls]).toEqual([1, []]);
    failBuild(false);
    tools.compare.show();
    await settle();
    expect([loads(), calls.at(-1)]).toEqual([2, 'compare show']);
  });

  it('for a document going away, waits for a prefetch begun and begins none timed', async () => {
    const begun = rig();
    begun.tools.prefetch();
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, prefetchDelay + 5)));
    const timed = rig();
    timed.tools.prefetch();
    await endPrefetches();
    expect(begun.calls).toContain('compare made');
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, prefetchDelay + 5)));
    expect(timed.loads()).toBe(0);
  });
});
