// The many-engine tools, one module loaded apart from the page's start (see lazy-tools.ts).
export { createBenchmarkDialog } from './benchmark-dialog';
export { createComparePanel } from './compare-panel';
export { createChainPanel } from './chain-panel';
