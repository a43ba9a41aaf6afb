// ICU's own regextst.txt (from the pinned ICU source) through the ICU module, and through Swift* at
// the level of Unicode scalars (u), whose syntax is ICU's where the two share it.
import { expect, it } from 'vitest';
import { IcuRegex, icuTimeLimit } from '../../../engines/icu/icu';
import { SwiftRegex } from '../../../engines/swift/swift';
import { builtModule } from '../../../engines/wasm/built-module';
import type { DifferentialCase } from '../cases';
import { icuHarness, worded } from '../icu/native';
import { moduleOutcome, runNative } from '../runner';
import { explain, icuFlags } from '../swift/reasons';
import { readIcuRegextst } from './readers';
import { regextstSwiftReasons } from './swift-reasons';
import { numbered, runTable, sourceFile, tableSlice, type TableRow } from './table';

const file = 'source/test/testdata/regextst.txt';
const rows = (): TableRow[] => numbered(tableSlice(readIcuRegextst(sourceFile('icu', file))));

function runIcu(rows: readonly DifferentialCase[]) {
  return runNative(icuHarness(), rows, [String(icuTimeLimit)]).map((outcome) => worded(outcome, rows[outcome.id].pattern.length));
}

it('the ICU module gives every answer of ICU’s regextst.txt', async () => {
  const engine = await IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'));
  const figures = runTable({ table: 'regextst.txt', flavor: 'icu', rows: rows(), engine, native: runIcu });
  expect(figures.faults).toEqual([]);
  expect(figures.known.size).toBe(0);
}, 300_000);

/**
 * Swift's default word boundaries are Unicode's and its `w` makes them simple, ICU's default, so a
 * row runs with `w` besides `u`; the native side is the ICU engine with the row's own flags. ICU's
 * Unix-lines flag has no Swift counterpart.
 */
it('Swift* with u gives the answers of ICU’s regextst.txt where the syntaxes agree', async () => {
  const [swift, icu] = await Promise.all([SwiftRegex.load(builtModule('swift.wasm')), IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'))]);
  const swiftRows = rows().map((row): TableRow => {
    const swiftRow: TableRow = { ...row, flavor: 'swift', flags: `${row.flags}wu` };
    if (row.flags.includes('d')) swiftRow.inexpressible ??= 'ICU’s Unix-lines mode, which Swift has no option for';
    return swiftRow;
  });
  const figures = runTable({
    table: 'regextst.txt',
    flavor: 'swift (u)',
    rows: swiftRows,
    engine: swift,
    native: (some) => some.map((row) => moduleOutcome(icu, { ...row, flavor: 'icu', flags: icuFlags(row.flags) })),
    explain: (row, native, module) => explain(row, native, module, icu) ?? regextstSwiftReasons(row, native, module),
  });
  expect(figures.faults).toEqual([]);
  expect(figures.known.size).toBe(0);
}, 300_000);
