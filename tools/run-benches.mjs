// Runs every benchmark and prints its figures: Vitest benchmarks (`*.bench.ts` beside the code)
// and standalone benchmark scripts (`tools/bench/*.mjs`, which may start the real program).
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

const top = new URL('..', import.meta.url).pathname;
let failed = 0;
const run = (cmd, args) => {
  const status = spawnSync(cmd, args, { cwd: top, stdio: 'inherit' }).status ?? 1;
  if (status !== 0) failed++;
};

run('npx', ['vitest', 'bench', '--run', '--dir', '.']);
const scripts = join(top, 'tools/bench');
if (existsSync(scripts)) {
  for (const name of readdirSync(scripts).sort()) {
    if (name.endsWith('.mjs')) run('node', [join(scripts, name)]);
  }
}
process.exit(failed > 0 ? 1 : 0);
