// The Vim glue built natively with AddressSanitizer over generated cases, against the module:
// Vim's regexp.c of this release predates later fixes for crashes on odd patterns, so every
// generated case also runs where a read or write out of bounds stops the harness. Both sides run
// the same glue, so their matches and messages must agree exactly.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { VimRegex } from '../../../engines/vim/vim';
import { builtModule } from '../../../engines/wasm/module-file';
import { generateCases, sweepSize } from '../cases';
import { compareOutcomes } from '../compare';
import { buildHarness, folderOf, moduleOutcome, runNative, top } from '../runner';
import { vimAtoms } from './atoms';

/** The unpacked Vim source the module is built from (fetched into the engine cache when missing). */
function vimSource(): string {
  const pinned = readFileSync(join(top, 'engines/vim/source'), 'utf8')
    .split('\n')
    .find((line) => line.trim() !== '' && !line.startsWith('#'))!
    .split(/\s+/);
  return execFileSync(join(top, 'tools/fetch-source.sh'), pinned, { encoding: 'utf8' }).trim();
}

it('the Vim glue built with AddressSanitizer runs every generated case cleanly and as the module does', async () => {
  const src = join(vimSource(), 'src');
  const harness = buildHarness({
    name: 'vim-asan',
    compiler: 'clang-14',
    args: [
      '-O1', '-g', '-fsanitize=address', '-fno-omit-frame-pointer', '-DHAVE_CONFIG_H', '-Wno-everything',
      `-I${join(top, 'engines/vim/include')}`, `-I${join(top, 'engines/wasm')}`, `-I${src}`, `-I${join(src, 'proto')}`, '-ffunction-sections', '-fdata-sections', '-Wl,--gc-sections',
      join(folderOf(import.meta.url), 'native.c'), join(top, 'engines/vim/glue.c'),
      ...['mbyte', 'charset', 'strings', 'alloc', 'arabic'].map((name) => join(src, `${name}.c`)),
    ],
  });
  const engine = await VimRegex.load(builtModule('vim'));
  const { seed, count } = sweepSize(1000, 20261214);
  const cases = generateCases(vimAtoms, seed, count);
  const native = runNative(harness, cases);
  // The page puts the replaced text together from the pieces; the harness reports matches only.
  const module = cases.map((item) => ({ ...moduleOutcome(engine, item), replaced: undefined }));
  const comparison = compareOutcomes(cases, native, module);
  if (comparison.rows.length > 0) console.log(comparison.rows.slice(0, 30).join('\n'));
  expect(comparison.rows).toEqual([]);
}, 300_000);
