// Start-up figures of the real program, over several starts with fresh folders:
// - from spawning the program to its window on the screen and to the page's first paint, seen from
//   outside by reading the virtual display's pixels: the window is there when the top-left
//   1280 x 820 area (where the window sits: Xvfb has no window manager) is no longer black, the page
//   is painted when that area shows 8 or more distinct colours (an empty window or web view is one
//   flat colour), every 4th pixel of every 4th row sampled. A small libX11 program built here
//   (tools/bench/screen-watch.c) reads that area through shared memory every ~5 ms, half a
//   millisecond of the single-threaded X server's time per read, so the reader neither holds up the
//   program's own drawing nor rounds the figures to its reads;
// - the page's own paint timing (navigation to first contentful paint) and its first result (the
//   status line showing a run's figures), read through WebKitWebDriver. Under the driver the page's
//   navigation waits for the driver's session, so the page's own spans are taken from that run, and
//   the start to the first result there (from asking the driver for a session) is an upper bound.
// Also the round trip of one host command from the page, once the first result is shown. Prints the median and the spread, and
// the executable's size.
//
//   node tools/bench/startup.mjs [runs]        (under a display: xvfb-run -a, and a session bus)
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, Capabilities } from 'selenium-webdriver';

const top = resolve(new URL('../..', import.meta.url).pathname);

// Without a display or a private bus, run again inside them.
if (!process.env.DISPLAY || !process.env.GLIMMET_BENCH_INNER) {
  const result = spawnSync('dbus-run-session', ['--', 'xvfb-run', '-a', '-s', '-screen 0 1600x1000x24',
    process.execPath, ...process.argv.slice(1)], { stdio: 'inherit', env: { ...process.env, GLIMMET_BENCH_INNER: '1' } });
  process.exit(result.status ?? 1);
}

const binary = process.env.GLIMMET_BINARY ? resolve(process.env.GLIMMET_BINARY) : join(top, 'build/host/glimmet');
const runs = Number(process.argv[2] ?? 5);
if (!existsSync(binary)) {
  console.log(`startup: no program at ${binary}; build it first (make build)`);
  process.exit(1);
}

function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function oneStart() {
  const home = mkdtempSync(join(tmpdir(), 'glimmet-bench-'));
  const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1' };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[key];
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, detached: true, stdio: 'ignore' });
  try {
    for (let i = 0; i < 200; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {}
      await new Promise((r) => setTimeout(r, 25));
    }
    const capabilities = new Capabilities();
    capabilities.set('browserName', 'Glimmet');
    capabilities.set('webkitgtk:browserOptions', { binary, args: ['--automation'] });
    const requested = Date.now();
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    let paint;
    for (let i = 0; i < 600 && !paint; i++) {
      paint = await driver.executeScript(`
        const fcp = performance.getEntriesByName('first-contentful-paint')[0];
        return fcp ? { fcp: fcp.startTime } : null;`);
      if (!paint) await new Promise((r) => setTimeout(r, 25));
    }
    // The first result: the status line shows a run's figures, "· 2 ms" or "· < 1 ms" (read as often as the driver can).
    // A page that shows no run's figures within 15 s (the probe's) has no first result.
    let result;
    for (const until = Date.now() + 15000; !result && Date.now() < until; ) {
      result = await driver.executeScript(`
        const status = document.getElementById('status');
        return status && / · (< )?[0-9.]+ ms/.test(status.textContent) ? { at: performance.now(), origin: performance.timeOrigin } : null;`);
      if (!result) await new Promise((r) => setTimeout(r, 5));
    }
    // A command's round trip from the page, once the first result is shown (before it, the page's
    // own start-up shares the web process with the calls): 200 calls one after another.
    const perCall = await driver.executeAsyncScript(`
      const done = arguments[0];
      (async () => {
        const start = performance.now();
        for (let i = 0; i < 200; i++) {
          const r = await fetch('/__ipc/update_kind', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
          await r.text();
        }
        return (performance.now() - start) / 200;
      })().then(done, (e) => done(-1));`);
    await driver.quit().catch(() => {});
    if (!paint) throw new Error('the page reported no first contentful paint');
    const shown = result ? { pageToResult: result.at, requestToResult: result.origin + result.at - requested } : {};
    return { pageToPaint: paint.fcp, ...shown, perCall };
  } finally {
    try { process.kill(-driverProcess.pid, 'SIGKILL'); } catch {}
    rmSync(home, { recursive: true, force: true });
  }
}

// The screen reader, built against the system's libX11 and libXext.
function buildScreenWatch() {
  const out = join(top, 'build/bench');
  mkdirSync(out, { recursive: true });
  const program = join(out, 'screen-watch');
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'x11', 'xext'], { encoding: 'utf8' }).stdout.trim().split(/\s+/).filter(Boolean);
  const built = spawnSync('cc', ['-O2', '-o', program, join(top, 'tools/bench/screen-watch.c'), ...flags], { stdio: 'inherit' });
  if (built.status !== 0) process.exit(1);
  return program;
}
const screenWatch = buildScreenWatch();

// Lines from a child's output, one at a time, as they come.
function lineReader(stream) {
  let buffered = '';
  const lines = [];
  let waiting;
  let ended = false;
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    buffered += chunk;
    for (let at; (at = buffered.indexOf('\n')) >= 0; buffered = buffered.slice(at + 1)) lines.push(buffered.slice(0, at));
    waiting?.();
  });
  stream.on('end', () => {
    ended = true;
    waiting?.();
  });
  return async () => {
    while (lines.length === 0 && !ended) await new Promise((done) => (waiting = done));
    return lines.shift();
  };
}

async function screenStart() {
  const home = mkdtempSync(join(tmpdir(), 'glimmet-bench-'));
  const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1' };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[key];
  // The reader is connected to the display before the program starts.
  const watch = spawn(screenWatch, ['1280', '820', '4', '8', '30'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const nextLine = lineReader(watch.stdout);
  const first = await nextLine();
  if (first !== 'ready') {
    // What the watcher said instead, or how it ended: a watcher that dies quietly leaves no other trace.
    const ended = watch.exitCode !== null || watch.signalCode !== null ? Promise.resolve() : new Promise((done) => watch.once('exit', done));
    watch.kill('SIGKILL');
    await ended;
    const how = watch.signalCode ? `killed by ${watch.signalCode}` : `exit ${watch.exitCode}`;
    throw new Error(`the screen reader did not start (${first === undefined ? 'no line' : JSON.stringify(first)}, ${how})`);
  }
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], { env, stdio: 'ignore' });
  const seen = {};
  try {
    for (let line; (line = await nextLine()) !== undefined; ) {
      const [state, at] = line.split(' ');
      seen[state] = Number(BigInt(at) - started) / 1e6;
    }
  } finally {
    watch.kill('SIGKILL');
    child.kill('SIGTERM');
    await new Promise((done) => child.once('exit', done));
    rmSync(home, { recursive: true, force: true });
  }
  if (seen.painted === undefined) throw new Error('the page was not seen on the screen within 30 s');
  return { window: seen.window, painted: seen.painted };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const samples = [];
await screenStart(); // the first start warms the system's file cache
for (let i = 0; i < runs; i++) samples.push({ ...(await screenStart()), ...(await oneStart()) });
const line = (label, key, target = '') => {
  const values = samples.map((s) => s[key]);
  const missing = values.filter((value) => value === undefined).length;
  if (missing > 0) {
    console.log(`startup: ${label}: not seen in ${missing} of ${values.length} starts`);
    return;
  }
  console.log(`startup: ${label}: median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})${target}`);
};
console.log(`startup: ${binary} (${(statSync(binary).size / 1048576).toFixed(1)} MiB), ${runs} runs`);
line('spawn to window on screen', 'window');
line('spawn to page painted on screen', 'painted', ', target ≤ 1000 ms on a quiet machine');
line('page: navigation to first contentful paint', 'pageToPaint');
line('page: navigation to first result shown', 'pageToResult');
line('start to first result shown, under the driver (an upper bound: the driver\'s session delays the page)', 'requestToResult',
  ', target ≤ 1200 ms on a quiet machine');
const calls = samples.map((s) => s.perCall);
console.log(`startup: command round trip (update_kind): median ${median(calls).toFixed(2)} ms per call`);
