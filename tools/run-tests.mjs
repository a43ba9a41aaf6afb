// Runs every test suite, prints one summary line per suite and a last line
// "N passed, N failed" summing them all; exits non-zero when anything failed.
// Suites: the type check, the host's GoogleTest cases (CTest), the unit tests of each TypeScript folder
// (Vitest, one line per folder), the program's self-test mode, then at once the generated code built
// by each language's toolchain and the end-to-end tests of the real program under Xvfb and a private
// session bus.
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, readdirSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, relative } from 'node:path';

const top = new URL('..', import.meta.url).pathname;
const only = process.argv.slice(2);
const suites = [];
// Names of failed tests, repeated after the summary so the end of a long log says what failed.
const failures = [];

function want(name) {
  return only.length === 0 || only.includes(name);
}

// Where the time went: one "time: SUITE N s" line per block of suites, repeated in the summary.
const laps = [];
let lapStart = performance.now();
function lap(name) {
  const now = performance.now();
  laps.push(`time: ${name} ${Math.round((now - lapStart) / 1000)} s`);
  console.log(laps.at(-1));
  lapStart = now;
}

function run(cmd, args, options = {}) {
  const result = spawnSync(cmd, args, { cwd: top, stdio: 'inherit', ...options });
  return result.status ?? 1;
}

/**
 * Runs a command beside others: its output goes to `log` and is printed whole, under its name, once
 * it ends, so that the output of suites running at once doesn't interleave. Resolves to its status.
 */
function runBeside(name, log, cmd, args) {
  mkdirSync(join(log, '..'), { recursive: true });
  const out = openSync(log, 'w');
  const child = spawn(cmd, args, { cwd: top, stdio: ['ignore', out, out] });
  return new Promise((resolve) => {
    child.on('error', () => {});
    child.on('close', (code) => {
      closeSync(out);
      console.log(`── ${name} ──\n${readFileSync(log, 'utf8').trimEnd()}`);
      resolve(code ?? 1);
    });
  });
}

// Types: the whole TypeScript tree must type-check, and workbench/ with the floors below it once more
// without the DOM's types (tsconfig.workbench.json), so that nothing there reaches for the DOM. Both
// run beside the host's tests and the unit tests, a compiler on one core each.
const typechecks = want('typecheck')
  ? [['typecheck', '.'], ['typecheck-workbench', 'tsconfig.workbench.json']].map(([name, project]) =>
    runBeside(name, join(top, `build/logs/${name}.log`), 'npx', ['tsc', '--noEmit', '-p', project])
      .then((status) => ({ name, passed: status === 0 ? 1 : 0, failed: status === 0 ? 0 : 1 })))
  : [];

// Host: CTest with every GoogleTest case as its own test.
if (want('host') && existsSync(join(top, 'build/host/CTestTestfile.cmake'))) {
  const junit = join(top, 'build/ctest.xml');
  // Under Xvfb and a private session bus, so the tests that open windows or dialogs run too.
  const status = run('dbus-run-session', ['--', 'xvfb-run', '-a',
    'ctest', '--test-dir', 'build/host', '--output-on-failure', '-j', '4', '--output-junit', junit]);
  let passed = 0;
  let failed = 0;
  if (existsSync(junit)) {
    const xml = readFileSync(junit, 'utf8');
    for (const m of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
      const body = m[2] ?? '';
      if (/<failure\b/.test(body) || /status="fail/.test(m[0])) {
        failed++;
        failures.push(`host: ${/name="([^"]*)"/.exec(m[0])?.[1] ?? '?'}`);
      }
      else if (!/<skipped\b/.test(body)) passed++;
    }
  }
  if (status !== 0 && failed === 0) failed = 1;
  suites.push({ name: 'host', passed, failed });
  lap('host');
}

// Adds one file of a Vitest JSON report to `entry`'s counts, naming each failure. A file that
// failed to load has no tests of its own and counts as one failure; describe blocks don't count.
function tallyFile(file, entry) {
  const results = file.assertionResults ?? [];
  for (const r of results) {
    if (r.status === 'passed') entry.passed++;
    else if (r.status === 'failed') {
      entry.failed++;
      // The first line of the failure's message too, so the end of a log says why as well as what.
      const why = String(r.failureMessages?.[0] ?? '').split('\n')[0].slice(0, 300);
      failures.push(`${relative(top, file.name)}: ${r.fullName}${why ? ` — ${why}` : ''}`);
    }
  }
  if (file.status === 'failed' && !results.some((r) => r.status === 'failed')) {
    entry.failed++;
    const why = String(file.message ?? '').split('\n')[0].slice(0, 300);
    failures.push(`${relative(top, file.name)}: did not load${why ? ` — ${why}` : ''}`);
  }
}

// Passed and failed tests of a whole Vitest JSON report.
function reportTotals(report, status) {
  const totals = { passed: 0, failed: 0 };
  if (existsSync(report)) {
    for (const file of JSON.parse(readFileSync(report, 'utf8')).testResults ?? []) tallyFile(file, totals);
  }
  if (status !== 0 && totals.failed === 0) totals.failed = 1;
  return totals;
}

// Unit tests: one Vitest run, reported per top-level folder.
if (want('unit')) {
  mkdirSync(join(top, 'build'), { recursive: true });
  const report = join(top, 'build/vitest.json');
  const unhandled = join(top, 'build/vitest-unhandled.json');
  rmSync(unhandled, { force: true });
  const status = run('npx', ['vitest', 'run', '--reporter=default', '--reporter=json', `--outputFile.json=${report}`,
    '--reporter=./tools/unhandled-reporter.mjs'], { env: { ...process.env, UNHANDLED_ERRORS_FILE: unhandled } });
  const byFolder = new Map();
  if (existsSync(report)) {
    const json = JSON.parse(readFileSync(report, 'utf8'));
    for (const file of json.testResults ?? []) {
      const folder = relative(top, file.name).split('/')[0];
      const entry = byFolder.get(folder) ?? { name: folder, passed: 0, failed: 0 };
      tallyFile(file, entry);
      byFolder.set(folder, entry);
    }
  }
  if (status !== 0 && ![...byFolder.values()].some((s) => s.failed > 0)) {
    byFolder.set('unit', { name: 'unit', passed: 0, failed: 1 });
    const errors = existsSync(unhandled) ? JSON.parse(readFileSync(unhandled, 'utf8')) : [];
    for (const e of errors) failures.push(`unit, outside any test: ${e.message}${e.file ? ` (${relative(top, e.file)}${e.test ? `, ${e.test}` : ''})` : ''}\n${e.stack}`);
    if (errors.length === 0) failures.push('unit: Vitest failed with no failed test and no unhandled error; its output above says why');
  }
  suites.push(...[...byFolder.values()].sort((a, b) => a.name.localeCompare(b.name)));
  lap('unit');
}

if (typechecks.length > 0) {
  suites.unshift(...await Promise.all(typechecks));
  lap('typecheck, the rest of it after the unit tests');
}

// Self-test mode of the real program, under Xvfb and a private session bus with fresh folders.
if (want('selftest') && existsSync(join(top, 'build/host/glimmet'))) {
  const { runSelftest, checkSelftest, buildVersions, emacsInstalled } = await import('./selftest.mjs');
  const selftest = runSelftest();
  const checks = checkSelftest(selftest, { versions: buildVersions(), emacsInstalled: emacsInstalled() });
  console.log(`selftest: the self-test took ${selftest.seconds.toFixed(1)} s`);
  for (const c of checks.filter((c) => !c.ok)) {
    console.log(`selftest: ${c.name}: saw ${JSON.stringify(c.seen)}`);
    failures.push(`selftest: ${c.name}`);
  }
  if (checks.some((c) => !c.ok)) console.log(selftest.stderr);
  suites.push({ name: 'selftest', passed: checks.filter((c) => c.ok).length, failed: checks.filter((c) => !c.ok).length });
  lap('selftest');
}

// Generated code and the end-to-end tests run at once: the first keeps the compilers busy, the
// second a program or two that mostly wait on each other and on the driver.
const beside = [];

// Generated code: built and run with each language's own toolchain.
if (want('codegen') && existsSync(join(top, 'tests/codegen'))) {
  const report = join(top, 'build/codegen.json');
  rmSync(report, { force: true });
  const started = performance.now();
  beside.push(runBeside('codegen', join(top, 'build/logs/codegen.log'), 'npx', ['vitest', 'run', '--config', 'tests/vitest.codegen.config.ts',
    '--reporter=default', '--reporter=json', `--outputFile.json=${report}`]).then((status) => {
    suites.push({ name: 'codegen', ...reportTotals(report, status) });
    console.log(`time: codegen ${Math.round((performance.now() - started) / 1000)} s${want('e2e') ? ', beside the end-to-end tests' : ''}`);
  }));
}

// End to end: the real program, driven through WebKitWebDriver. Each file runs under a virtual
// display and a private session bus of its own, so that files can run at once in lanes (real X
// input and the program's single-instance name stay within a file); a file's tests run in order.
// The files start longest first, by their times in the last run here, else by their size.
//
// With E2E_CORE (as `make e2e-one-core` sets it), every file runs E2E_REPEAT times in a row in one
// lane, the program, its driver and the tests held to that core (`taskset`): a slow machine's
// timing, which brings out a wait that an earlier state of the page satisfies. E2E_FILES names
// the files to run (all by default).
const e2eDir = join(top, 'tests/e2e');
const hasE2e = existsSync(e2eDir) && readdirSync(e2eDir).some((n) => n.endsWith('.test.ts'));
if (want('e2e') && hasE2e) {
  const oneCore = process.env.E2E_CORE ?? '';
  const repeat = oneCore === '' ? 1 : Math.max(1, Number(process.env.E2E_REPEAT) || 1);
  const reports = join(top, oneCore === '' ? 'build/e2e' : `build/e2e-core-${oneCore}`);
  rmSync(reports, { recursive: true, force: true });
  mkdirSync(reports, { recursive: true });
  // What each start of the program wrote on standard error (tests/e2e/harness.ts), of this run alone.
  rmSync(join(top, 'build/logs/e2e-program'), { recursive: true, force: true });
  const timesFile = join(top, 'build/e2e-times.json');
  const lastTimes = existsSync(timesFile) ? JSON.parse(readFileSync(timesFile, 'utf8')) : {};
  const weight = (file) => lastTimes[file] ?? statSync(join(e2eDir, file)).size;
  const named = (process.env.E2E_FILES ?? '').split(/[\s,]+/).filter(Boolean).map((n) => n.replace(/^tests\/e2e\//, ''));
  const files = readdirSync(e2eDir).filter((n) => n.endsWith('.test.ts') && (named.length === 0 || named.includes(n)));
  const queue = files.sort((a, b) => weight(b) - weight(a) || a.localeCompare(b))
    .flatMap((file) => Array.from({ length: repeat }, (_, round) => ({ file, round: round + 1 })));
  // A lane is a program with its web process and driver; two fit beside the compilers on eight cores.
  const lanes = Number(process.env.E2E_LANES) || (oneCore !== '' ? 1 : availableParallelism() > 8 ? 3 : 2);
  const held = oneCore === '' ? [] : ['taskset', '-c', oneCore];
  const totals = { passed: 0, failed: 0 };
  const times = {};
  const rounds = [];
  const started = performance.now();
  const lane = async () => {
    for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
      const { file, round } = next;
      const name = file.replace(/\.test\.ts$/, '') + (repeat > 1 ? `.${round}` : '');
      const report = join(reports, `${name}.json`);
      const fileStarted = performance.now();
      const command = [...held, 'dbus-run-session', '--', 'xvfb-run', '-a',
        '-s', '-screen 0 1600x1000x24', 'npx', 'vitest', 'run', '--config', 'tests/vitest.e2e.config.ts',
        '--reporter=default', '--reporter=json', `--outputFile.json=${report}`, `tests/e2e/${file}`];
      const status = await runBeside(`e2e: ${file}${repeat > 1 ? `, run ${round} of ${repeat}` : ''}`, join(reports, `${name}.log`), command[0], command.slice(1));
      times[file] = Math.round(performance.now() - fileStarted);
      const before = failures.length;
      const counts = reportTotals(report, status);
      if (status !== 0 && !existsSync(report)) failures.push(`tests/e2e/${file}: ended with no report; its output above says why`);
      if (repeat > 1) {
        for (let i = before; i < failures.length; i++) failures[i] = `run ${round}: ${failures[i]}`;
        rounds.push(`e2e: ${file} run ${round}: ${counts.passed} passed, ${counts.failed} failed, ${Math.round(times[file] / 1000)} s`);
        console.log(rounds.at(-1));
      }
      totals.passed += counts.passed;
      totals.failed += counts.failed;
    }
  };
  beside.push(Promise.all(Array.from({ length: lanes }, lane)).then(() => {
    if (oneCore === '') writeFileSync(timesFile, JSON.stringify(times, null, 1));
    else console.log(`\n${rounds.join('\n')}`);
    suites.push({ name: oneCore === '' ? 'e2e' : `e2e on core ${oneCore}, each file ${repeat} times`, ...totals });
    console.log(`time: e2e ${Math.round((performance.now() - started) / 1000)} s in ${lanes} lanes${want('codegen') ? ', beside the generated code' : ''}`);
  }));
}

await Promise.all(beside);
if (beside.length > 0) lap('codegen and e2e');
let passed = 0;
let failed = 0;
console.log('');
for (const s of suites) {
  console.log(`${s.name}: ${s.passed} passed, ${s.failed} failed`);
  passed += s.passed;
  failed += s.failed;
}
for (const line of laps) console.log(line);
for (const name of failures) console.log(`failed: ${name}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
