// Start-up figures of the real program: from the process's start to the page's first contentful
// paint, over several starts with fresh folders. The program runs under WebKitWebDriver only so
// that the page's paint timing can be read; it loads its page at once, without waiting for the
// driver, and the process's own start time (from /proc) is the zero. Prints the median and the
// spread, and the executable's size.
//
//   node tools/bench/startup.mjs [runs]        (under a display: xvfb-run -a, and a session bus)
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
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

// The wall-clock time (ms since the epoch) at which the driver's child process started.
// (/proc/stat's btime is whole seconds; the uptime has hundredths.)
const bootTime = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
const ticks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
function programStart(driverPid) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === driverPid) return bootTime + (Number(fields[19]) * 1000) / ticks;
    } catch {}
  }
  return undefined;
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
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    const started = programStart(driverProcess.pid);
    let paint;
    for (let i = 0; i < 600 && !paint; i++) {
      paint = await driver.executeScript(`
        const fcp = performance.getEntriesByName('first-contentful-paint')[0];
        return fcp ? { origin: performance.timeOrigin, fcp: fcp.startTime,
                       loaded: performance.getEntriesByType('navigation')[0]?.loadEventEnd ?? 0 } : null;`);
      if (!paint) await new Promise((r) => setTimeout(r, 25));
    }
    await driver.quit().catch(() => {});
    if (!paint) throw new Error('the page reported no first contentful paint');
    return { toPaint: paint.origin + paint.fcp - started, toNavigation: paint.origin - started, pageToPaint: paint.fcp, loaded: paint.loaded };
  } finally {
    try { process.kill(-driverProcess.pid, 'SIGKILL'); } catch {}
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const samples = [];
await oneStart(); // the first start warms the system's file cache
for (let i = 0; i < runs; i++) samples.push(await oneStart());
const line = (label, key) => {
  const values = samples.map((s) => s[key]);
  console.log(`startup: ${label}: median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`);
};
console.log(`startup: ${binary} (${(statSync(binary).size / 1048576).toFixed(1)} MiB), ${runs} runs`);
line('process start to first contentful paint', 'toPaint');
line('process start to page navigation', 'toNavigation');
line('navigation to first contentful paint', 'pageToPaint');
line('navigation to load event', 'loaded');
