// Runs the program's self-test mode (GLIMMET_SELFTEST) under a virtual display and a private
// session bus, with fresh HOME and XDG folders, and checks its report:
// - every flavor whose engine this build holds (build/engines/versions.json with a version),
//   `javascript` (the web view's engine) and `vbscript` (VBScript*, part of the page) shows a
//   finished run with its engine's count on the sample workspace, «fo{2,}» over
//   "foo\nbar\nbaz\nfooo\n": 2 matches, or 0 where the flavor reads «{» literally;
// - every other flavor shows an error;
// - the installed-Emacs line answers for the Emacs the program finds, or reads "none" without one.
//
//   node tools/selftest.mjs [program]     (prints one line per check; exits 1 on a failure)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';

const top = resolve(new URL('..', import.meta.url).pathname);

/** The flavors of the report, in its order. */
export const selftestFlavors = ['python', 'dotnet', 'java', 'pcre2', 'go', 're2', 'icu', 'rust', 'posix-ere',
  'cpp-ecmascript', 'lua', 'vim', 'ruby', 'perl', 'emacs', 'swift', 'vbscript', 'javascript'];

// The engine of a flavor, as versions.json names it, where the two differ.
const engineKey = { 'posix-ere': 'posix', 'cpp-ecmascript': 'cpp' };
// Flavors that need no engine of the build.
const alwaysThere = new Set(['javascript', 'vbscript']);
// Flavors in whose syntax «{» is a literal character, so «fo{2,}» matches nothing in the sample.
const literalBraces = new Set(['lua', 'vim', 'emacs']);

/** The flavors whose engine `versions` (versions.json) says this build holds. */
export function builtFlavors(versions) {
  // Without a Java pack, the java flavor runs on the JDK the program finds on the computer.
  const jdk = spawnSync('java', ['-version']).status === 0;
  return selftestFlavors.filter((flavor) => alwaysThere.has(flavor) || Boolean(versions[engineKey[flavor] ?? flavor]) || (flavor === 'java' && jdk));
}

/** Whether the program finds an Emacs: on PATH, or where it looks besides (the fresh HOME has none). */
export function emacsInstalled(path = process.env.PATH ?? '') {
  const dirs = [...path.split(delimiter).filter((dir) => dir !== ''), '/usr/local/bin', '/usr/bin'];
  return dirs.some((dir) => existsSync(join(dir, 'emacs')));
}

/**
 * Runs the program in self-test mode and answers its exit code, standard output and the last of
 * its standard error. The program is killed after `limit` ms (the mode ends itself well before).
 */
export function runSelftest(binary = join(top, 'build/host/glimmet'), limit = 420_000) {
  const home = mkdtempSync(join(tmpdir(), 'glimmet-selftest-'));
  const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1', GLIMMET_SELFTEST: '' };
  for (const [key, dir] of [['XDG_DATA_HOME', '.local/share'], ['XDG_CONFIG_HOME', '.config'],
    ['XDG_CACHE_HOME', '.cache'], ['XDG_STATE_HOME', '.local/state']]) {
    env[key] = join(home, dir);
    mkdirSync(env[key], { recursive: true });
  }
  const started = Date.now();
  const result = spawnSync('dbus-run-session', ['--', 'xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', binary], {
    env, encoding: 'utf8', timeout: limit, maxBuffer: 16 << 20,
  });
  const seconds = (Date.now() - started) / 1000;
  rmSync(home, { recursive: true, force: true });
  return { status: result.status, stdout: result.stdout ?? '', stderr: (result.stderr ?? '').slice(-2000), seconds };
}

/**
 * Checks a run's output. Answers one entry per check: its name, whether it held, and what was seen.
 */
export function checkSelftest(run, options) {
  const checks = [];
  const check = (name, ok, seen) => checks.push({ name, ok, seen });
  // Helpers the session bus starts (the accessibility registry) may print to the same output first.
  const all = run.stdout.split('\n');
  const lines = all.slice(Math.max(0, all.findIndex((line) => line.startsWith('SELFTEST'))));
  check('exit code 0', run.status === 0, String(run.status));
  check('the report follows "SELFTEST"', lines[0] === 'SELFTEST', lines[0] ?? '');
  const built = new Set(builtFlavors(options.versions));
  selftestFlavors.forEach((flavor, i) => {
    const line = lines[i + 1] ?? '';
    const prefix = `${flavor}: `;
    const shown = line.startsWith(prefix) ? line.slice(prefix.length) : null;
    if (built.has(flavor)) {
      const count = literalBraces.has(flavor) ? 0 : 2;
      const finished = new RegExp(`^${count} matches · `);
      check(`${flavor}: ${count} matches`, shown !== null && finished.test(shown), line);
    } else {
      // An error, in the page's words: not a finished run's status, not a loading one, not empty.
      const error = shown !== null && shown !== '' && !/^\d+\+? match(es)? · /.test(shown) && !/^Loading/.test(shown);
      check(`${flavor}: an error`, error, line);
    }
  });
  const emacs = lines[selftestFlavors.length + 1] ?? '';
  if (options.emacsInstalled) {
    const found = /^installed emacs (\S+): (.*)$/.exec(emacs);
    let answer = null;
    try {
      answer = found ? JSON.parse(found[2]) : null;
    } catch {
      answer = null;
    }
    check('installed emacs replaces «\\(o\\)+» in "foo boo"', answer?.ok === true && answer.text === 'f[o] b[o]', emacs);
  } else {
    check('installed emacs: none', emacs === 'installed emacs: none', emacs);
  }
  return checks;
}

/** The engines' versions of this build. */
export function buildVersions() {
  const file = join(top, 'build/engines/versions.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const run = runSelftest(process.argv[2] ? resolve(process.argv[2]) : undefined);
  const checks = checkSelftest(run, { versions: buildVersions(), emacsInstalled: emacsInstalled() });
  for (const c of checks) console.log(`${c.ok ? 'ok  ' : 'FAIL'} ${c.name}${c.ok ? '' : `: ${JSON.stringify(c.seen)}`}`);
  console.log(`self-test took ${run.seconds.toFixed(1)} s`);
  if (checks.some((c) => !c.ok)) {
    console.log(run.stderr);
    process.exit(1);
  }
}
