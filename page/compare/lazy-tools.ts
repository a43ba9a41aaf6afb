// Compare, the Benchmark it opens and the Chain: loaded the first time one of their tabs is shown,
// or once the page has shown its first result, whichever comes first. Their code, with the
// conversion code Compare's converted runs use, is a large part of the page and their tabs start
// hidden. Until then the stand-ins keep what the workbench tells them (the chain's steps, which
// tab is shown) and hand it on.

import type { ChainPanelOptions } from './chain-panel';
import { pageConvert } from '../../workbench/convert/load';
import type { ChainPanel } from './chain-panel';
import type { ComparePanel } from './compare-panel';
import type { BenchmarkOptions } from './benchmark-dialog';
import type { ComparePanelOptions, CompareTab } from './compare-panel';

type ToolsModule = typeof import('./tools');

export interface LazyToolsOptions {
  compareRoot: HTMLElement;
  compare: Omit<ComparePanelOptions, 'benchmark'>;
  benchmark: BenchmarkOptions;
  chainRoot: HTMLElement;
  /** Without it no Chain is made (the workbench was given one). */
  chain?: ChainPanelOptions;
}

export interface LazyTools {
  readonly compare: CompareTab;
  readonly chain: ChainPanel;
  /** Loads the tools now, in the background (once the first result is shown). */
  prefetch(): void;
}

/** How long after the frame that shows the first result the tools load, when nothing asked for them. */
export const prefetchDelay = 300;

// Prefetches whose load has begun, and whether the document has gone (a test's, between files):
// no timed prefetch begins after that, so the tools are never built into a torn-down page.
const begun = new Set<Promise<void>>();
let documentGone = false;

/** For a document going away: stops timed prefetches and settles once those begun have loaded or failed. */
export async function endPrefetches(): Promise<void> {
  documentGone = true;
  await Promise.all(begun);
}

/** Stand-ins for Compare and the Chain that load the real ones (through `load`) when first shown or prefetched. */
export function createLazyTools(
  options: LazyToolsOptions,
  load: () => Promise<ToolsModule> = () => pageConvert.load().then(() => import('./tools')),
): LazyTools {
  let compare: CompareTab | null = null;
  let chain: ChainPanel | null = null;
  let loading: Promise<void> | null = null;
  let shown: 'compare' | 'chain' | null = null;
  let prefetching = false;

  function loadTools(): Promise<void> {
    return loading ??= load().then(({ createBenchmarkDialog, createComparePanel, createChainPanel }) => {
      const benchmark = createBenchmarkDialog(options.benchmark);
      compare = createComparePanel(options.compareRoot, { ...options.compare, benchmark: () => benchmark.open() });
      if (options.chain) {
        chain = createChainPanel(options.chainRoot, options.chain);
        chain.stepsSet();
      }
      if (shown === 'compare') compare.show();
      if (shown === 'chain') chain?.show();
    }).catch((error: unknown) => {
      // Loading or building failed: the next showing tries again.
      loading = null;
      compare = null;
      chain = null;
      console.error(error);
    });
  }

  /** Showing and hiding a tool's tab: shown before loading, it loads and is shown once made. */
  function tab(name: 'compare' | 'chain', made: () => ComparePanel | null): ComparePanel {
    return {
      show() {
        shown = name;
        const tool = made();
        if (tool) tool.show();
        else void loadTools();
      },
      hide() {
        if (shown === name) shown = null;
        made()?.hide();
      },
    };
  }

  return {
    compare: { ...tab('compare', () => compare), changed: () => compare?.changed() },
    chain: {
      ...tab('chain', () => chain),
      stepsSet: () => chain?.stepsSet(),
      changed: () => chain?.changed(),
    },
    prefetch() {
      // After the frame that shows the result and a while more, so that reading the code holds up
      // neither that frame nor what the user does next.
      if (prefetching || loading) return;
      prefetching = true;
      requestAnimationFrame(() => setTimeout(() => {
        if (documentGone) return;
        const loaded = loadTools();
        begun.add(loaded);
        void loaded.then(() => begun.delete(loaded));
      }, prefetchDelay));
    },
  };
}
