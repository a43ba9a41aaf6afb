// The Java flavor's route (the installed-JDK adapter and its companion) against java.util.regex
// called directly on the same JDK by a harness of its own (Harness.java beside this file), over
// generated cases: they must agree on every case.
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { InstalledJava } from '../../../engines/java/installed';
import { javaAvailable, nodeJavaHost } from '../../../engines/java/node-host';
import { generateCases, sweepSize } from '../cases';
import { folderOf, runDifferential } from '../runner';
import { javaAtoms } from './atoms';

const host = javaAvailable() ? nodeJavaHost() : null;
// A companion that splits every global search among four threads, as it does a long text's.
const split = javaAvailable() ? nodeJavaHost(['-Dglimmet.parallelFrom=1', '-Dglimmet.threads=4']) : null;
afterAll(() => {
  host?.end();
  split?.end();
});

it.skipIf(host === null).each([
  ['', () => host!],
  [' with every search split among threads', () => split!],
])('the Java route%s agrees with java.util.regex called directly on every generated case', async (_how, companion) => {
  const engine = await InstalledJava.load(companion());
  const { seed, count } = sweepSize();
  const comparison = runDifferential({
    cases: generateCases(javaAtoms, seed, count),
    harness: 'java',
    harnessArgs: ['-Xss16m', join(folderOf(import.meta.url), 'Harness.java')],
    engine,
    groupsFromNative: true,
  });
  expect(comparison.rows).toEqual([]);
}, 600_000);
