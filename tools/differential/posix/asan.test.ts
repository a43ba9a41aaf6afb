// The POSIX glue built natively with AddressSanitizer, over generated cases and the cases where
// TRE misreads a back reference after a character of more than one byte, against the module: a
// read or write out of bounds, in the glue or in musl's regex code, stops the harness. Both sides
// run the same glue on the same patched musl sources, so their matches and messages must agree
// exactly.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { misreadMessage, PosixRegex } from '../../../engines/posix/posix';
import { builtModule } from '../../../engines/wasm/module-file';
import { sweepSize, type DifferentialCase } from '../cases';
import { compareOutcomes } from '../compare';
import { buildHarness, folderOf, moduleOutcome, runNative, top } from '../runner';
import { generatePosixCases } from './atoms';

const sanitize = ['-O1', '-g', '-fsanitize=address', '-fno-omit-frame-pointer', '-Wno-everything'];

/** musl's regex sources, patched as the module's recipe patches them, compiled with the sanitizer. */
function muslObjects(): string[] {
  const pinned = readFileSync(join(top, 'engines/posix/source'), 'utf8')
    .split('\n')
    .find((line) => line.trim() !== '' && !line.startsWith('#'))!
    .split(/\s+/);
  const tree = execFileSync(join(top, 'tools/fetch-source.sh'), pinned, { encoding: 'utf8' }).trim();
  const work = join(top, 'build/differential/posix-asan-musl');
  rmSync(work, { recursive: true, force: true });
  mkdirSync(join(work, 'src/regex'), { recursive: true });
  for (const name of ['regcomp.c', 'regexec.c', 'regerror.c', 'tre-mem.c', 'tre.h']) copyFileSync(join(tree, 'src/regex', name), join(work, 'src/regex', name));
  const patched = spawnSync('patch', ['-s', '-d', work, '-p1', '-i', join(top, 'engines/posix/previous-character.patch')], { encoding: 'utf8' });
  if (patched.status !== 0) throw new Error(`patching musl failed:\n${patched.stdout}${patched.stderr}`);
  return ['regcomp', 'regexec', 'regerror', 'tre-mem'].map((name) => {
    const object = join(work, `${name}.o`);
    const built = spawnSync('clang-14', [
      ...sanitize, `-I${join(folderOf(import.meta.url), 'native-include')}`, `-I${join(top, 'engines/posix/include')}`,
      '-include', join(top, 'engines/posix/include/musl-compat.h'), '-c', join(work, 'src/regex', `${name}.c`), '-o', object,
    ], { encoding: 'utf8' });
    if (built.status !== 0) throw new Error(`compiling musl's ${name}.c failed:\n${built.stderr}`);
    return object;
  });
}

/** TRE's back reference after a character of more than one byte, which the glue refuses. */
const misread: DifferentialCase[] = [
  { id: 0, flavor: 'posix-bre', pattern: 'é\\(1\\)*\\1', flags: 'g', text: 'xé', replacement: '<&>' },
  { id: 0, flavor: 'posix-bre', pattern: 'é\\(1\\)*\\1', flags: 'g', text: 'xé' },
  { id: 0, flavor: 'posix-bre', pattern: '日\\(1\\)*\\1', flags: 'g', text: 'ab日', replacement: '[\\1&]' },
];

it('the POSIX glue built with AddressSanitizer runs every case cleanly and as the module does', async () => {
  const harness = buildHarness({
    name: 'posix-asan',
    compiler: 'clang-14',
    args: [
      ...sanitize, `-I${join(folderOf(import.meta.url), 'native-include')}`, `-I${join(top, 'engines/wasm')}`,
      join(folderOf(import.meta.url), 'asan.c'), join(top, 'engines/posix/glue.c'), ...muslObjects(),
    ],
  });
  const engine = await PosixRegex.load(builtModule('posix'));
  const { seed, count } = sweepSize(1000, 20261216);
  const generated = generatePosixCases(seed, count);
  const cases = [...generated, ...misread.map((c, k) => ({ ...c, id: generated.length + k }))];
  const native = runNative(harness, cases);
  // The page puts the replaced text together from the pieces; the harness reports matches only.
  const module = cases.map((item) => ({ ...moduleOutcome(engine, item, item.flavor === 'posix-ere'), replaced: undefined }));
  const comparison = compareOutcomes(cases, native, module);
  if (comparison.rows.length > 0) console.log(comparison.rows.slice(0, 30).join('\n'));
  expect(comparison.rows).toEqual([]);
  expect(native.slice(generated.length)).toEqual(misread.map((_, k) => ({ id: generated.length + k, ok: false, error: misreadMessage })));
}, 300_000);
