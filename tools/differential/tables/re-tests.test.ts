// Perl's own t/re/re_tests (from the pinned perl source, read by re-tests.pl as Perl's
// t/re/regexp.t reads it) through the Perl module and the PCRE2 module.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { Pcre2Regex } from '../../../engines/pcre2/pcre2';
import { PerlRegex } from '../../../engines/perl/perl';
import { builtModule } from '../../../engines/wasm/built-module';
import { builtModule as builtPack } from '../../../engines/wasm/module-file';
import { pcre2Harness } from '../pcre2/native';
import { runPerl } from '../perl/native';
import { wellFormed } from '../reasons';
import { folderOf, runNative } from '../runner';
import { readReTests, type PerlTestLine } from './readers';
import { numbered, runTable, sourceFolder, tableSlice } from './table';

function perlTestLines(): PerlTestLine[] {
  const file = join(sourceFolder('perl'), 't/re/re_tests');
  const read = spawnSync('perl', [join(folderOf(import.meta.url), 're-tests.pl'), file], { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (read.status !== 0) throw new Error(`re-tests.pl ended with ${read.status ?? read.signal}:\n${read.stderr}`);
  return read.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as PerlTestLine);
}

it('the Perl module gives the answers of Perl’s re_tests', async () => {
  const engine = await PerlRegex.load(builtPack('perl'));
  // A lone surrogate reaches the module as U+FFFD, and perl as its UTF-8 form: both see U+FFFD.
  const rows = numbered(tableSlice(readReTests(perlTestLines(), 'perl'))).map((row) => ({ ...row, pattern: wellFormed(row.pattern), text: wellFormed(row.text) }));
  const figures = runTable({ table: 're_tests', flavor: 'perl', rows, engine, native: runPerl });
  expect(figures.faults).toEqual([]);
}, 600_000);

it('the PCRE2 module gives the answers of Perl’s re_tests', async () => {
  const engine = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  const rows = numbered(tableSlice(readReTests(perlTestLines(), 'pcre2')));
  const harness = pcre2Harness();
  const figures = runTable({ table: 're_tests', flavor: 'pcre2', rows, engine, native: (cases) => runNative(harness, cases) });
  expect(figures.faults).toEqual([]);
}, 600_000);
