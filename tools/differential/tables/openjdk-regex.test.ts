// OpenJDK's own regex test files (from the pinned openjdk-17 source) through the java flavor's
// route on the installed JDK: the adapter and its companion. Rows the route answers otherwise than
// the file are run through java.util.regex called directly on the same JDK (../java/Harness.java);
// the installed JDK may be an update older than the pinned source.
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { maxMatches } from '../../../engines/contract';
import { InstalledJava } from '../../../engines/java/installed';
import { javaAvailable, nodeJavaHost } from '../../../engines/java/node-host';
import type { DifferentialCase, Outcome } from '../cases';
import { folderOf, runNative } from '../runner';
import { readOpenJdkTestCases } from './openjdk-readers';
import { numbered, runTable, sourceFile, tableSlice, type TableRow } from './table';

const host = javaAvailable() ? nodeJavaHost() : null;
let engine: InstalledJava;
beforeAll(async () => {
  if (host) engine = await InstalledJava.load(host);
});
afterAll(() => host?.end());

const native = (cases: readonly DifferentialCase[]) => runNative('java', cases, ['-Xss16m', join(folderOf(import.meta.url), '../java/Harness.java')]);

/** The route's outcome: every group that took part, by its number (the contract tells no group count). */
function routeOutcome(row: TableRow): Outcome {
  const result = engine.run({ flavor: 'java', source: row.pattern, flags: row.flags, text: row.text }, maxMatches);
  if (!result.ok) return { id: row.id, ok: false, error: result.error };
  const matches = result.matches.map((match) => {
    const width = 2 * (1 + Math.max(0, ...match.groups.map((group) => group.index)));
    const cells = new Array<number>(width).fill(-1);
    cells[0] = match.start;
    cells[1] = match.end;
    for (const group of match.groups) [cells[2 * group.index], cells[2 * group.index + 1]] = [group.start, group.end];
    return cells;
  });
  return { id: row.id, ok: true, matches };
}

/** Two outcomes alike but for groups past the last that took part. */
function same(_row: TableRow, a: Outcome, b: Outcome): boolean {
  const trim = (cells: number[]) => {
    let end = cells.length;
    while (end > 2 && cells[end - 1] < 0 && cells[end - 2] < 0) end -= 2;
    return cells.slice(0, end).join();
  };
  if (a.ok !== b.ok) return false;
  if (!a.ok) return a.error === b.error;
  return JSON.stringify((a.matches ?? []).map(trim)) === JSON.stringify((b.matches ?? []).map(trim));
}

it.skipIf(host === null).each(['TestCases.txt', 'BMPTestCases.txt', 'SupplementaryTestCases.txt'])('the java flavor gives the answers of OpenJDK’s %s', (file) => {
  const rows = numbered(tableSlice(readOpenJdkTestCases(file, sourceFile('openjdk-17', `test/jdk/java/util/regex/${file}`))));
  const figures = runTable({ table: file, flavor: 'java', rows, engine, native, moduleRun: routeOutcome, same });
  expect(figures.faults).toEqual([]);
}, 600_000);
