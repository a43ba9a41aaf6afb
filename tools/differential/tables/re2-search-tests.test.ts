// RE2's own search_test.cc list (from the pinned re2 source) through the RE2 module. RE2's tester
// judges each pair by running it through all of RE2's engines; here the answer is native RE2's
// (Debian's libre2 of the same release), and the module must give it.
import { expect, it } from 'vitest';
import { Re2Regex } from '../../../engines/re2/re2';
import { builtModule } from '../../../engines/wasm/built-module';
import { describeOutcome, sameOutcome } from '../compare';
import { re2Harness } from '../re2/native';
import { utf8Reasons } from '../reasons';
import { runNative } from '../runner';
import { readRe2SearchTests } from './readers';
import { caseOf, numbered, runTable, sourceFile, tableSlice, type TableRow } from './table';

it('the RE2 module gives native RE2’s answers on RE2’s search_test.cc', async () => {
  const engine = await Re2Regex.load(builtModule('re2.wasm'));
  const harness = re2Harness();
  const read = numbered(tableSlice(readRe2SearchTests(sourceFile('re2', 're2/testing/search_test.cc'), 'l')));
  const answers = runNative(harness, read.map((row) => caseOf(row)));
  const rows = read.map((row, k): TableRow => ({ ...row, expected: { check: (outcome) => sameOutcome(answers[k], outcome), shows: describeOutcome(answers[k]) } }));
  const figures = runTable({ table: 'search_test.cc', flavor: 're2', rows, engine, native: (cases) => runNative(harness, cases), explain: utf8Reasons });
  expect(figures.faults).toEqual([]);
  expect(figures.agreed).toBeGreaterThan(rows.length / 2);
}, 300_000);
