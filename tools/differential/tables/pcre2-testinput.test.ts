// PCRE2's own testinput1 and testinput2 (from the pinned pcre2 source: Perl-compatible patterns,
// then errors and options) through the PCRE2 module. The files hold no answers; native PCRE2
// (Debian's libpcre2-16 of the same release) gives them, errors worded as the adapter words them.
import { expect, it } from 'vitest';
import { Pcre2Regex } from '../../../engines/pcre2/pcre2';
import { builtModule } from '../../../engines/wasm/built-module';
import { describeOutcome, sameOutcome } from '../compare';
import { pcre2Harness } from '../pcre2/native';
import { runNative } from '../runner';
import { readPcre2Testinput } from './readers';
import { caseOf, numbered, runTable, sourceFile, tableSlice, type TableRow } from './table';

it.each(['testinput1', 'testinput2'])('the PCRE2 module gives native PCRE2’s answers on %s', async (file) => {
  const engine = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  const harness = pcre2Harness();
  const read = numbered(tableSlice(readPcre2Testinput(sourceFile('pcre2', `testdata/${file}`), file), 400));
  const runnable = read.filter((row) => !row.inexpressible);
  const answers = new Map(runNative(harness, runnable.map((row) => caseOf(row))).map((outcome) => [outcome.id, outcome]));
  const rows = read.map((row): TableRow => {
    const answer = answers.get(row.id);
    return answer ? { ...row, expected: { check: (outcome) => sameOutcome(answer, outcome), shows: describeOutcome(answer) } } : row;
  });
  const figures = runTable({ table: file, flavor: 'pcre2', rows, engine, native: (cases) => runNative(harness, cases) });
  expect(figures.faults).toEqual([]);
  expect(figures.agreed).toBeGreaterThan(rows.length / 4);
}, 300_000);
