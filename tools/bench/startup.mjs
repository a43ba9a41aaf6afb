// Start-up figures of the real program, over several starts with fresh folders:
// - the floor: a bare WebKitGTK window (tools/bench/bare-window.c, built here) loading a one-line
//   page from the same custom scheme, timed on the screen as the program is: what no start of the
//   program can beat on this machine;
// - the floor of a page that draws an editor: the same bare window, its page the same line in one
//   editor of the library the workbench's editors are made of (tools/bench/editor-floor/, bundled
//   here as the page is), with none of its extensions: what a page whose first frame shows an
//   editor pays for the editor's code alone;
// - where a start's time goes, step by step from the spawn: the host's own steps and the page's
//   marks of its start (entry, workbench loaded and made, first result, first frame, first
//   contentful paint), which the program writes to standard error under GLIMMET_START_TRACE
//   (src/lib/start_trace.h), beside what the screen shows;
// - from spawning the program to its window on the screen and to the page's first paint, seen from
//   outside by reading the virtual display's pixels: the window is there when the top-left
//   1280 x 820 area (where the window sits: Xvfb has no window manager) is no longer black, the page
//   is painted when that area (the program's below its menu bar) shows 8 or more distinct colours
//   (an empty window or web view is one flat colour), every 4th pixel of every 4th row sampled. A small libX11 program built here
//   (tools/bench/screen-watch.c) reads that area through shared memory every ~5 ms, half a
//   millisecond of the single-threaded X server's time per read, so the reader neither holds up the
//   program's own drawing nor rounds the figures to its reads;
// - the page's own paint timing (navigation to first contentful paint) and its first result (the
//   status line showing a run's figures), read through WebKitWebDriver. Under the driver the page's
//   navigation waits for the driver's session, so the page's own spans are taken from that run, and
//   the start to the first result there (from asking the driver for a session) is an upper bound.
// - how much of each span of the page's start the web process's main thread was at work (its CPU
//   time, read from /proc every 2 ms): a span busy from end to end is the page's own work; beside
//   it the floor's from navigation to load and the editor floor's from navigation to its editor made;
// Also the round trip of one host command from the page, once the first result is shown. Prints the median and the spread, and
// the executable's size, with the load average before and after (every figure is slower on a busy machine).
//
//   node tools/bench/startup.mjs [runs]        (under a display: xvfb-run -a, and a session bus)
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';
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

// The screen reader, built against the system's libX11 and libXext, and the floor's bare window.
function buildTool(name, packages) {
  const out = join(top, 'build/bench');
  mkdirSync(out, { recursive: true });
  const program = join(out, name);
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', ...packages], { encoding: 'utf8' }).stdout.trim().split(/\s+/).filter(Boolean);
  const built = spawnSync('cc', ['-O2', '-o', program, join(top, `tools/bench/${name}.c`), ...flags], { stdio: 'inherit' });
  if (built.status !== 0) process.exit(1);
  return program;
}
const screenWatch = buildTool('screen-watch', ['x11', 'xext']);
const bareWindow = buildTool('bare-window', ['webkit2gtk-4.1', 'gtk+-3.0']);

// The editor floor's page, bundled as the program's page is.
const editorFloorPage = join(top, 'build/bench/editor-floor');
mkdirSync(editorFloorPage, { recursive: true });
copyFileSync(join(top, 'tools/bench/editor-floor/index.html'), join(editorFloorPage, 'index.html'));
esbuild.buildSync({
  entryPoints: [join(top, 'tools/bench/editor-floor/editor.ts')],
  outfile: join(editorFloorPage, 'editor.js'),
  bundle: true, format: 'esm', target: 'safari16', minify: true, legalComments: 'none', logLevel: 'error',
});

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

/** Rows at the top of the program's window left out of the painted page: its menu bar's, and then some. */
const menuBarRows = 40;

/** The real-time clock in milliseconds, the clock of the program's start marks. */
const wallNow = () => performance.timeOrigin + performance.now();

/** The processes below `pid`, from the kernel's list of each one's children. */
function descendants(pid) {
  const found = [];
  const visit = (parent) => {
    let children = '';
    try {
      children = readFileSync(`/proc/${parent}/task/${parent}/children`, 'utf8');
    } catch {
      return;
    }
    for (const child of children.split(' ').filter(Boolean)) {
      found.push(child);
      visit(child);
    }
  };
  visit(pid);
  return found;
}

/**
 * The CPU time of the web process's main thread (the page's: its scripts, style, layout and
 * painting), read from the kernel every 2 ms while a start is watched: `busy(from, to)` answers how
 * many ms of the span between two moments (ms after the spawn) that thread ran. A span that busy
 * from end to end is the page's own work, not a wait on the host or the web process's other threads.
 */
function mainThreadClock(pid, startedWall) {
  const readings = [];
  let webProcess;
  const timer = setInterval(() => {
    if (!webProcess) {
      webProcess = descendants(pid).find((child) => {
        try {
          return readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces');
        } catch {
          return false;
        }
      });
      if (!webProcess) return;
    }
    try {
      const ns = Number(readFileSync(`/proc/${webProcess}/schedstat`, 'utf8').split(' ')[0]);
      readings.push([wallNow() - startedWall, ns / 1e6]);
    } catch {
      clearInterval(timer);
    }
  }, 2);
  const at = (moment) => {
    let last;
    for (const [when, cpu] of readings) {
      if (when > moment) break;
      last = cpu;
    }
    return last;
  };
  return {
    stop: () => clearInterval(timer),
    busy(from, to) {
      const start = at(from);
      const end = at(to);
      return start === undefined || end === undefined ? undefined : end - start;
    },
  };
}

/**
 * One start watched on the screen: `command` spawned with a fresh HOME; answers the moments, in ms
 * after the spawn, the window and the painted page were seen, and the start marks it wrote (waiting
 * for `lastMark`, which comes after the screen shows the page).
 */
async function screenStart(command, args = [], lastMark = command === binary ? 'page painted' : undefined) {
  const home = mkdtempSync(join(tmpdir(), 'glimmet-bench-'));
  const env = { ...process.env, HOME: home, NO_AT_BRIDGE: '1', GLIMMET_START_TRACE: '1' };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[key];
  // The reader is connected to the display before the program starts.
  // The program's page is judged below its window's menu bar, which its page's entry sets before
  // the page's first frame and whose labels alone show as many colours as a painted page.
  const top = command === binary ? [String(menuBarRows)] : [];
  const watch = spawn(screenWatch, ['1280', '820', '4', '8', '30', ...top], { stdio: ['ignore', 'pipe', 'inherit'] });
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
  const startedWall = wallNow();
  const child = spawn(command, args.map((arg) => arg.replace('HOME', home)), { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const clock = mainThreadClock(child.pid, startedWall);
  // The start marks, "glimmet-start STEP MICROSECONDS" (the first of each step), as they come.
  const marks = {};
  let markSeen = () => {};
  const nextMark = lineReader(child.stderr);
  void (async () => {
    for (let line; (line = await nextMark()) !== undefined; ) {
      const found = /^glimmet-start (.+) (\d+)$/.exec(line);
      if (found && marks[found[1]] === undefined) marks[found[1]] = Number(found[2]) / 1000 - startedWall;
      markSeen();
    }
  })();
  const seen = {};
  try {
    for (let line; (line = await nextLine()) !== undefined; ) {
      const [state, at] = line.split(' ');
      seen[state] = Number(BigInt(at) - started) / 1e6;
    }
    // The program's own account of its first frame (the floor's of its page's navigation) comes a
    // little after the screen shows it.
    if (lastMark) {
      const until = Date.now() + 15000;
      while (marks[lastMark] === undefined && Date.now() < until) {
        await new Promise((done) => {
          markSeen = done;
          setTimeout(done, 100);
        });
      }
    }
  } finally {
    clock.stop();
    watch.kill('SIGKILL');
    child.kill('SIGTERM');
    if (child.exitCode === null && child.signalCode === null) await new Promise((done) => child.once('exit', done));
    rmSync(home, { recursive: true, force: true });
  }
  if (seen.painted === undefined) throw new Error('the page was not seen on the screen within 30 s');
  // The page's main thread over each span of the page's start that has both its marks.
  const busy = {};
  for (const [from, to] of busySpans) {
    if (marks[from] !== undefined && marks[to] !== undefined) busy[`${from} → ${to}`] = [clock.busy(marks[from], marks[to]), marks[to] - marks[from]];
  }
  return { window: seen.window, painted: seen.painted, marks, busy };
}

// The spans of the page's start over which the web process's main thread is timed: the program's
// from its navigation to its first frame, step by step; the floor's from navigation to loaded; the
// editor floor's from navigation to its editor made (its module runs after its page has loaded).
const busySpans = [
  ['page navigation', 'page entry'],
  ['page entry', 'page workbench loaded'],
  ['page workbench loaded', 'page workbench made'],
  ['page workbench made', 'page first frame'],
  ['page navigation', 'page first frame'],
  ['page navigation', 'page loaded'],
  ['page navigation', 'page editor made'],
];

/** The floor: the bare window, watched as the program is. */
const floorStart = () => screenStart(bareWindow, ['HOME/data', 'HOME/cache'], 'page navigation');
/** The editor floor: the bare window drawing one editor. */
const editorFloorStart = () => screenStart(bareWindow, ['HOME/data', 'HOME/cache', editorFloorPage], 'page editor made');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');
const loadBefore = load();
const samples = [];
const floors = [];
const editorFloors = [];
await screenStart(binary); // the first start warms the system's file cache
await floorStart();
await editorFloorStart();
for (let i = 0; i < runs; i++) {
  floors.push(await floorStart());
  editorFloors.push(await editorFloorStart());
  samples.push({ ...(await screenStart(binary)), ...(await oneStart()) });
}
const spread = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;
const line = (label, key, target = '') => {
  const values = samples.map((s) => s[key]);
  const missing = values.filter((value) => value === undefined).length;
  if (missing > 0) {
    console.log(`startup: ${label}: not seen in ${missing} of ${values.length} starts`);
    return;
  }
  console.log(`startup: ${label}: ${spread(values)}${target}`);
};
console.log(`startup: ${binary} (${(statSync(binary).size / 1048576).toFixed(1)} MiB), ${runs} runs, load average ${loadBefore} (1, 5, 15 minutes)`);
const floorPainted = median(floors.map((f) => f.painted));
console.log(`startup: floor, a bare WebKitGTK window loading a one-line page from the same scheme: window on screen ${spread(floors.map((f) => f.window))}`);
console.log(`startup: floor: spawn to page painted on screen: ${spread(floors.map((f) => f.painted))}`);
const signed = (ms) => `${ms >= 0 ? '+' : '−'}${Math.abs(ms).toFixed(0)}`;
const editorFloorPainted = median(editorFloors.map((f) => f.painted));
console.log(`startup: editor floor, the bare window's line in one editor: spawn to page painted on screen ${spread(editorFloors.map((f) => f.painted))}, ${signed(editorFloorPainted - floorPainted)} ms from the floor`);
// Each step of the starts, in the order of its median, with the floors' medians of the same step
// where the bare window has one; a step seen in only some starts says so.
const stepsOf = (starts) => {
  const steps = new Map();
  for (const start of starts) {
    for (const [step, at] of [...Object.entries(start.marks), ['window on screen (seen)', start.window], ['page painted on screen (seen)', start.painted]]) {
      if (!steps.has(step)) steps.set(step, []);
      steps.get(step).push(at);
    }
  }
  return steps;
};
const floorSteps = stepsOf(floors);
const editorFloorSteps = stepsOf(editorFloors);
console.log('startup: the program\'s start, step by step from the spawn (medians; "seen" is read from the screen), and the floors\':');
for (const [step, values] of [...stepsOf(samples)].sort((a, b) => median(a[1]) - median(b[1]))) {
  const some = values.length < samples.length ? ` (in ${values.length} of ${samples.length} starts)` : '';
  const floor = floorSteps.has(step) ? `   floor ${median(floorSteps.get(step)).toFixed(0).padStart(6)} ms` : '';
  const editor = editorFloorSteps.has(step) ? `   editor floor ${median(editorFloorSteps.get(step)).toFixed(0).padStart(6)} ms` : '';
  console.log(`startup:   ${step.padEnd(36)} ${median(values).toFixed(0).padStart(6)} ms${floor}${editor}${some}`);
}
// How much of each span the page's main thread was at work (medians of each figure).
const busyLines = (label, starts, spans) => {
  const parts = [];
  for (const span of spans) {
    const pairs = starts.map((start) => start.busy[span]).filter((pair) => pair !== undefined && pair[0] !== undefined);
    if (pairs.length === 0) continue;
    parts.push(`${span}: ${median(pairs.map(([busy]) => busy)).toFixed(0)} of ${median(pairs.map(([, wall]) => wall)).toFixed(0)} ms`);
  }
  if (parts.length > 0) console.log(`startup: ${label}, the web process's main thread at work (medians): ${parts.join('; ')}`);
};
busyLines('the program', samples, busySpans.slice(0, 5).map(([from, to]) => `${from} → ${to}`));
busyLines('floor', floors, ['page navigation → page loaded']);
busyLines('editor floor', editorFloors, ['page navigation → page editor made']);
line('spawn to window on screen', 'window');
line('spawn to page painted on screen', 'painted', `, target ≤ 1000 ms on a quiet machine and ≤ ${(floorPainted + 150).toFixed(0)} ms (the floor's + 150)`);
const overFloor = median(samples.map((s) => s.painted)) - floorPainted;
console.log(`startup: page painted on screen beyond the floor: ${overFloor.toFixed(0)} ms, beyond the editor floor: ${(overFloor + floorPainted - editorFloorPainted).toFixed(0)} ms (median against median)`);
line('page: navigation to first contentful paint', 'pageToPaint');
line('page: navigation to first result shown', 'pageToResult');
line('start to first result shown, under the driver (an upper bound: the driver\'s session delays the page)', 'requestToResult',
  ', target ≤ 1200 ms on a quiet machine');
const calls = samples.map((s) => s.perCall);
console.log(`startup: command round trip (update_kind): median ${median(calls).toFixed(2)} ms per call`);
console.log(`startup: load average ${loadBefore} before, ${load()} after (1, 5, 15 minutes); every figure here is slower on a busy machine`);
