// The AT&T tables in Go's testdata (basic.dat, nullsubexpr.dat, repetition.dat, from the
// installed golang-1.19-src) through the POSIX module as ERE, with musl's regexec as the native side.
import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { PosixRegex } from '../../../engines/posix/posix';
import { builtModule } from '../../../engines/wasm/module-file';
import { posixHarness } from '../posix/native';
import { runNative } from '../runner';
import { readFowler } from './readers';
import { numbered, runTable, tableSlice } from './table';

it.each(['basic.dat', 'nullsubexpr.dat', 'repetition.dat'])('the POSIX module gives the answers of %s as ERE', async (file) => {
  const engine = await PosixRegex.load(builtModule('posix'));
  const rows = numbered(tableSlice(readFowler(readFileSync(`/usr/lib/go-1.19/src/regexp/testdata/${file}`, 'utf8'), file), 150));
  const harness = posixHarness();
  const figures = runTable({ table: file, flavor: 'posix-ere', rows, engine, dialect: true, native: (cases) => runNative(harness, cases) });
  expect(figures.faults).toEqual([]);
}, 300_000);
