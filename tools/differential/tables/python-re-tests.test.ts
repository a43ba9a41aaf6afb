// CPython's own tests of re (from the pinned python3.11 source) through the python flavor's engine
// (CPython 3.14 on Pyodide): re_tests.py, the table test_re.py runs, and test_re.py's own
// assertions whose arguments are literals (python-test-re.py names the forms). The machine's
// python3 answers the rows the engine answers otherwise, and the documented changes of re between
// the two releases name the rest.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, expect, it } from 'vitest';
import { PythonRe } from '../../../engines/python/python';
import { pythonHelper } from '../../../engines/python/python-helper';
import type { DifferentialCase } from '../cases';
import { pythonReleaseReasons } from '../python/reasons';
import { folderOf, runNative } from '../runner';
import { readPythonTestRe, type PythonTestReLine } from './python-readers';
import { readPythonReTests, type PythonTestLine } from './readers';
import { numbered, runTable, sourceFolder, tableSlice, type TableRow } from './table';

/** The JSON lines a reader script beside this file writes for a file of the python3.11 source. */
function scriptLines<T>(script: string, argument: string): T[] {
  const read = spawnSync('/usr/bin/python3', [join(folderOf(import.meta.url), script), join(sourceFolder('python3.11'), argument)], { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (read.status !== 0) throw new Error(`${script} ended with ${read.status ?? read.signal}:\n${read.stderr}`);
  return read.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as T);
}

let engine: PythonRe;
let native: (cases: readonly DifferentialCase[]) => ReturnType<typeof runNative>;
beforeAll(async () => {
  engine = await PythonRe.load(fileURLToPath(new URL('../../../node_modules/pyodide/', import.meta.url)));
  const helper = join(mkdtempSync(join(tmpdir(), 'glimmet-python-')), 'helper.py');
  writeFileSync(helper, pythonHelper);
  native = (cases) => runNative('/usr/bin/python3', cases, [join(folderOf(import.meta.url), '../python/harness.py'), helper]);
}, 300_000);

it.each<[string, () => Omit<TableRow, 'id'>[]]>([
  ['re_tests.py', () => readPythonReTests(scriptLines<PythonTestLine>('python-re-tests.py', 'Lib/test'))],
  ['test_re.py', () => readPythonTestRe(scriptLines<PythonTestReLine>('python-test-re.py', 'Lib/test/test_re.py'))],
])('the python flavor gives the answers of CPython’s %s', (table, read) => {
  const rows = numbered(tableSlice(read()));
  const figures = runTable({ table, flavor: 'python', rows, engine, native, explain: pythonReleaseReasons });
  expect(figures.faults).toEqual([]);
}, 300_000);
