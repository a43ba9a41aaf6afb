// The cost of keeping the workspace: building and serializing the record (done on the page's main
// thread 300 ms after each change) and reading it back at start, for a large workspace.
import { bench, describe } from 'vitest';
import { buildWorkspaceRecord, readWorkspaceRecord, type WorkspaceState } from './workspace';

const large: WorkspaceState = {
  flavor: 'pcre2', patternFlavor: 'pcre2', pattern: '(?<word>\\w+)\\s+'.repeat(2_000), flagSet: new Set(['g', 'i', 'x']),
  text: 'lorem ipsum dolor sit amet\n'.repeat(37_000), file: { name: 'a.txt', size: 999_000 }, tab: 'tests',
  matchView: 'details', explainAs: 'tree', replace: true, replacement: '[$1]', replacementEscapes: false,
  codeLanguage: 'php', codeOperation: 'replace', textMode: 'text',
  tests: { match: Array.from({ length: 1_000 }, (_, i) => `match ${i} `.repeat(20)), noMatch: Array.from({ length: 1_000 }, (_, i) => `no ${i}`) },
  chain: Array.from({ length: 20 }, (_, i) => ({ kind: 'replace' as const, pattern: `p${i}`, flags: 'g', replacement: `r${i}` })),
  side: true, project: null,
};
const stored = JSON.stringify(buildWorkspaceRecord(large));

describe(`workspace record (${(stored.length / 1e6).toFixed(2)} M characters)`, () => {
  bench('build and serialize (each save)', () => {
    JSON.stringify(buildWorkspaceRecord(large));
  });
  bench('parse and read (each start)', () => {
    readWorkspaceRecord(JSON.parse(stored));
  });
});
