// Runs every benchmark and prints its figures: Vitest benchmarks (`*.bench.ts` beside the code)
// and standalone benchmark scripts (`tools/bench/*.mjs`, which may start the real program). At
// the end one summary gathers the figures the scripts print for it (see tools/bench/lib/figures.mjs):
// each engine against its native library side by side, the Files tab against grep, Python's starts,
// and .NET's cases beside native .NET interpreted and Compiled, its loads, memory and stops.
//
//   node tools/run-benches.mjs                      the figures
//   node tools/run-benches.mjs --compare FILE       each figure beside the one in FILE (the saved
//                                                   output of an earlier run) and their ratio
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { annotate, baselineOf } from './bench/lib/compare.mjs';
import { figuresIn, summaryOf } from './bench/lib/figures.mjs';

const top = new URL('..', import.meta.url).pathname;
const compareAt = process.argv.indexOf('--compare');
const baseline = compareAt >= 0 ? baselineOf(readFileSync(process.argv[compareAt + 1], 'utf8')) : null;
let failed = 0;
const figures = [];
/** Runs one command, its output shown as it comes (beside the baseline, once it ends), and keeps its figures. */
const run = (cmd, args) =>
  new Promise((resolve) => {
    const child = spawn(cmd, args, { cwd: top, stdio: ['inherit', 'pipe', 'inherit'] });
    let output = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (baseline === null) process.stdout.write(chunk);
    });
    child.on('close', (status) => {
      if (baseline !== null) process.stdout.write(annotate(output, baseline));
      figures.push(...figuresIn(output));
      if (status !== 0) failed++;
      resolve();
    });
  });

await run('npx', ['vitest', 'bench', '--run', '--dir', '.']);
const scripts = join(top, 'tools/bench');
if (existsSync(scripts)) {
  for (const name of readdirSync(scripts).sort()) {
    if (name.endsWith('.mjs')) await run('node', [join(scripts, name)]);
  }
}
// The load average beside the figures: on a busy machine every figure is slower, the native ones too.
const load = loadavg().map((value) => value.toFixed(2)).join(' ');
const summary = [...summaryOf(figures), `summary: load average ${load} (1, 5, 15 minutes)`].join('\n') + '\n';
process.stdout.write(baseline === null ? summary : annotate(summary, baseline));
process.exit(failed > 0 ? 1 : 0);
