// CPython's own re_tests.py (the table test_re.py runs, from the pinned python3.11 source) through
// the python flavor's engine (CPython 3.14 on Pyodide); the machine's python3 answers the rows the
// engine answers otherwise, and the documented changes of re between the two releases name the rest.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { PythonRe } from '../../../engines/hosted/python';
import { pythonHelper } from '../../../engines/hosted/python-helper';
import { pythonReleaseReasons } from '../python/reasons';
import { folderOf, runNative } from '../runner';
import { readPythonReTests, type PythonTestLine } from './readers';
import { numbered, runTable, sourceFolder, tableSlice } from './table';

function pythonTestLines(): PythonTestLine[] {
  const folder = join(sourceFolder('python3.11'), 'Lib/test');
  const read = spawnSync('python3', [join(folderOf(import.meta.url), 'python-re-tests.py'), folder], { encoding: 'utf8', maxBuffer: 1 << 26 });
  if (read.status !== 0) throw new Error(`python-re-tests.py ended with ${read.status ?? read.signal}:\n${read.stderr}`);
  return read.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as PythonTestLine);
}

it('the python flavor gives the answers of CPython’s re_tests', async () => {
  const engine = await PythonRe.load(fileURLToPath(new URL('../../../node_modules/pyodide/', import.meta.url)));
  const helper = join(mkdtempSync(join(tmpdir(), 'glimmet-python-')), 'helper.py');
  writeFileSync(helper, pythonHelper);
  const rows = numbered(tableSlice(readPythonReTests(pythonTestLines())));
  const figures = runTable({
    table: 're_tests.py',
    flavor: 'python',
    rows,
    engine,
    native: (cases) => runNative('/usr/bin/python3', cases, [join(folderOf(import.meta.url), '../python/harness.py'), helper]),
    explain: pythonReleaseReasons,
  });
  expect(figures.faults).toEqual([]);
}, 300_000);
