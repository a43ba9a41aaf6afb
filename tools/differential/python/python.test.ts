// The Python pack (CPython 3.14 on Pyodide) against the machine's python3 (3.11) running the same
// helper, over generated cases. The two releases differ where `re` changed between them; each such
// difference is named by its documented change (reasons.ts beside this file).
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { PythonRe } from '../../../engines/python/python';
import { pythonHelper } from '../../../engines/python/python-helper';
import { generateCases, sweepSize } from '../cases';
import { folderOf, runDifferential } from '../runner';
import { pythonAtoms } from './atoms';
import { backslashZReason, emptyNotBoundaryReason, pythonReleaseReasons } from './reasons';

it('the Python pack agrees with native python3 on every generated case but the documented changes', async () => {
  const helper = join(mkdtempSync(join(tmpdir(), 'glimmet-python-')), 'helper.py');
  writeFileSync(helper, pythonHelper);
  const engine = await PythonRe.load(fileURLToPath(new URL('../../../node_modules/pyodide/', import.meta.url)));
  const { seed, count } = sweepSize();
  // Beside the generated cases, one of each documented change, so that each reason is seen to hold.
  const cases = generateCases(pythonAtoms, seed, count);
  cases.push(
    { id: count, flavor: 'python', pattern: '\\B', flags: 'g', text: '' },
    { id: count + 1, flavor: 'python', pattern: 'a\\z', flags: '', text: 'ba' },
  );
  const comparison = runDifferential({
    cases,
    harness: '/usr/bin/python3',
    harnessArgs: [join(folderOf(import.meta.url), 'harness.py'), helper],
    engine,
    explain: pythonReleaseReasons,
  });
  expect(comparison.rows).toEqual([]);
  expect(comparison.explained.get(emptyNotBoundaryReason)).toBeGreaterThan(0);
  expect(comparison.explained.get(backslashZReason)).toBeGreaterThan(0);
}, 300_000);
