// What the in-program benchmarks share: running under a virtual display and a private session
// bus, and starting the real program under WebKitWebDriver with a fresh HOME, either directly or
// through the end-to-end harness.

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';

const top = new URL('../../..', import.meta.url).pathname;

/** The program the benchmarks drive: `$GLIMMET_BINARY`, else build/host/glimmet. */
export const binary = resolve(top, process.env.GLIMMET_BINARY ?? 'build/host/glimmet');

/**
 * Unless already inside, runs the calling script again under `dbus-run-session` and `xvfb-run`
 * and exits with its status (or skips when the program is not built).
 */
export function runInsideDisplay(scriptUrl, name) {
  if (process.env.GLIMMET_BENCH_INSIDE) return;
  if (!existsSync(binary)) {
    console.log(`${name}: skipped (no program at ${binary}; build it first)`);
    process.exit(0);
  }
  const args = ['--', 'xvfb-run', '-a', '-s', '-screen 0 1280x1024x24', process.execPath, new URL(scriptUrl).pathname, ...process.argv.slice(2)];
  const status = spawnSync('dbus-run-session', args, { stdio: 'inherit', env: { ...process.env, GLIMMET_BENCH_INSIDE: '1' } }).status;
  process.exit(status ?? 1);
}

const freePort = () =>
  new Promise((done, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });

export { median } from './figures.mjs';

/**
 * Lines for a script run in the page: `set(id, text)` replaces an editor's text, `status` is the
 * status line, `error()` the error line's text when shown, `wait(test, limit)` answers the ms until
 * `test()` holds (null past `limit`), and `finished()` tells a status line that gives a run's time.
 */
export const pageHelpers = `
  const view = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view;
  const set = (id, text) => { const v = view(id); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } }); };
  const status = document.getElementById('status');
  const error = () => { const line = document.getElementById('error'); return line.hidden ? '' : line.textContent; };
  const wait = (test, limit) => new Promise((resolve) => {
    const began = performance.now();
    const poll = () => (test() ? resolve(performance.now() - began) : performance.now() - began > limit ? resolve(null) : setTimeout(poll, 2));
    poll();
  });
  const finished = () => / · (?:< )?[0-9.]+ ?ms/.test(status.textContent);`;

/**
 * Starts the program (or `options.binary`) under its own WebKitWebDriver and waits for the
 * pattern editor (or the element `options.ready` names). `stop` ends the session, the driver and
 * the program, and removes the HOME.
 */
export async function startProgram(options = {}) {
  const { Builder, By } = await import('selenium-webdriver');
  const home = mkdtempSync(join(tmpdir(), 'glimmet-bench-'));
  const port = await freePort();
  // Detached, so that the driver and the program it starts form one process group ended together.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    detached: true,
    stdio: 'ignore',
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache') },
  });
  let driver;
  const stop = async () => {
    await driver?.quit().catch(() => {});
    try {
      process.kill(-driverProcess.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
    rmSync(home, { recursive: true, force: true });
  };
  try {
    for (let i = 0; i < 50; i++) {
      try {
        const response = await fetch(`http://127.0.0.1:${port}/status`);
        if (response.ok) break;
      } catch {
        /* not listening yet */
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: 'Glimmet', 'webkitgtk:browserOptions': { binary: options.binary ?? binary, args: ['--automation'] } })
      .build();
    const ready = options.ready ?? '#pattern-editor .cm-content';
    await driver.wait(async () => (await driver.findElements(By.css(ready))).length > 0, 30_000);
    return { driver, stop, driverProcess };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** The harness of tests/e2e (`startGlimmet`, `glimmetBinary`, …); `script` is the caller's import.meta.url. */
export async function startBenchProgram(script) {
  if (!process.env.DISPLAY && !process.env.GLIMMET_BENCH_INNER) {
    const inner = spawnSync('dbus-run-session', ['--', 'xvfb-run', '-a', '-s', '-screen 0 1600x1000x24', 'node', new URL(script).pathname, ...process.argv.slice(2)], {
      stdio: ['ignore', 'inherit', 'ignore'],
      env: { ...process.env, GLIMMET_BENCH_INNER: '1' },
    });
    process.exit(inner.status ?? 1);
  }
  const out = join(top, 'build/bench');
  mkdirSync(out, { recursive: true });
  const harnessPath = join(out, 'harness.mjs');
  await esbuild.build({
    entryPoints: [join(top, 'tests/e2e/harness.ts')],
    outfile: harnessPath,
    bundle: true,
    platform: 'node',
    format: 'esm',
    packages: 'external',
    logLevel: 'warning',
  });
  const harness = await import(harnessPath);
  if (!existsSync(harness.glimmetBinary)) {
    console.error(`${new URL(script).pathname}: ${harness.glimmetBinary} is missing; build the program first (make build)`);
    process.exit(1);
  }
  return harness;
}

/**
 * Stores `record` as the page's workspace and reloads the page on it. The page saves its own
 * workspace a moment after any change, also in its first seconds, and that save would overwrite
 * this one: the record is written again until it has stayed in storage for a while.
 */
export async function reloadWithWorkspace(driver, record) {
  const json = JSON.stringify(record);
  for (let attempt = 0; attempt < 20; attempt++) {
    await driver.executeScript((value) => localStorage.setItem('glimmet:v1', value), json);
    await driver.sleep(700);
    if (await driver.executeScript((length) => localStorage.getItem('glimmet:v1')?.length === length, json.length)) break;
  }
  await driver.navigate().refresh();
}

/**
 * Resident kilobytes of the WebKit web processes among `pids`, or of every one on the machine
 * without them. A program's own figure names its processes: another program's web process,
 * started or ended meanwhile, would count in the machine's.
 */
export function webProcessRss(pids) {
  let total = 0;
  for (const pid of pids ?? readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      const match = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (match) total += Number(match[1]);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

/** A script for the page, bundled from the project's own modules (`contents` imports them by
 * paths from the top of the checkout; `$GLIMMET_BENCH_SOURCE` names another checkout, the one an
 * older program given by `$GLIMMET_BINARY` was built from). */
export async function pageBundle(contents) {
  const source = resolve(process.env.GLIMMET_BENCH_SOURCE ?? top);
  const built = await esbuild.build({ stdin: { contents, resolveDir: source, loader: 'ts' }, bundle: true, format: 'iife', write: false });
  return built.outputFiles[0].text;
}

/**
 * Page-side clocks for a script run in the page (`driver.executeScript(instrumentRuns, ids)`), kept
 * in `window.__bench`: the last key's arrival (`down`), the runs posted to the matching worker and
 * their answers (`postAt`, `answerAt`, the page's handling of the answer `handled`, the engine's
 * `elapsed`, and counts of posts, answers and runs in flight), and each change of the elements
 * named by `watched` (`changed`). Posts and answers are counted before the page's own handler sees
 * them. Made again after a reload.
 */
export function instrumentRuns(watched) {
  const bench = { down: 0, changed: [], inAnswer: false, afterWaiting: 0, posted: 0, answered: 0, inFlight: 0, maxInFlight: 0, postAt: 0, answerAt: 0, handled: 0, elapsed: 0 };
  window.__bench = bench;
  const post = Worker.prototype.postMessage;
  const wrapped = new WeakSet();
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && typeof message === 'object' && 'source' in message) {
      if (!wrapped.has(this)) {
        wrapped.add(this);
        const own = this.onmessage;
        this.onmessage = (event) => {
          const arrived = performance.now();
          const data = event.data;
          const answer = data && 'ok' in data;
          if (answer) {
            bench.answered++;
            bench.inFlight = Math.max(0, bench.inFlight - 1);
            bench.answerAt = arrived;
            bench.elapsed = data.elapsed ?? 0;
          }
          bench.inAnswer = true;
          try {
            own?.call(this, event);
          } finally {
            bench.inAnswer = false;
            if (answer) bench.handled = performance.now() - arrived;
          }
        };
      }
      bench.posted++;
      if (bench.inAnswer) bench.afterWaiting++;
      bench.inFlight++;
      bench.maxInFlight = Math.max(bench.maxInFlight, bench.inFlight);
      bench.postAt = performance.now();
    }
    return post.call(this, message, ...rest);
  };
  document.addEventListener('keydown', () => (bench.down = performance.now()), true);
  const watch = new MutationObserver(() => bench.changed.push(performance.now()));
  for (const id of watched) watch.observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
}

/** Pastes `text` over the text editor's as one edit, in the page (`driver.executeScript(pasteAsText, text)`). */
export function pasteAsText(text) {
  const content = document.querySelector('#text-editor .cm-content');
  content.focus();
  getSelection().selectAllChildren(content);
  const data = new DataTransfer();
  data.setData('text/plain', text);
  content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
}
