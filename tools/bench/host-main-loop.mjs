// How long the host's main loop is held while a Java run from a matching worker carries a text of
// 40,000,000 characters to the host, in the real program. The probe calls the program on the
// session bus, one call after another (org.gtk.Actions.List, which GApplication answers on its
// main loop, and nothing of WebKit's in the way): the longest round trip while the run is under
// way is the longest stall of the host's main loop then, give or take the call's own time. A
// second probe is the page's own: its main thread calls a light host command (update_kind) one
// after another, a road that also crosses the web process and its connection to the host, which
// carries the run's body. Both probes over two seconds at rest before the run show what the
// machine's load alone makes of them, and WebDriver's calls that wait for the run's end are timed
// too. The run goes twice: with the worker's owner taking its large
// request body ahead, through the page, as the program's owners do, and with the body sent with
// the worker's own request. Prints its figures; asserts nothing about them.
//
//   node tools/bench/host-main-loop.mjs   (needs a JDK on PATH, and the program built)
import { execFile, spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { pageBundle, startBenchProgram } from './lib/program.mjs';

if (spawnSync('java', ['-version']).status !== 0) {
  console.log('host-main-loop: no JDK on PATH; nothing measured');
  process.exit(0);
}
const { startGlimmet } = await startBenchProgram(import.meta.url);
const length = 40_000_000;
const settle = (ms) => new Promise((go) => setTimeout(go, ms));

// The page's probe: update_kind called in turn until `globalThis.benchPing.stop` is set.
// Beside it, the page's main thread itself: the longest wait for a timer's next turn.
const startPing = `
  const ping = { longest: 0, count: 0, stop: false, task: 0 };
  globalThis.benchPing = ping;
  let ticked = performance.now();
  const tick = () => {
    const now = performance.now();
    ping.task = Math.max(ping.task, now - ticked);
    ticked = now;
    if (!ping.stop) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  (async () => {
    while (!ping.stop) {
      const began = performance.now();
      await fetch('glimmet://localhost/__ipc/update_kind', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
      ping.longest = Math.max(ping.longest, performance.now() - began);
      ping.count++;
    }
  })();`;
const stopPing = `globalThis.benchPing.stop = true; return { longest: globalThis.benchPing.longest, count: globalThis.benchPing.count, task: globalThis.benchPing.task };`;

/** One call to the program on the session bus; answers its error's text, or null. */
const busCall = () =>
  new Promise((done) =>
    execFile('gdbus', ['call', '--session', '--dest', 'se.corvel.glimmet', '--object-path', '/se/corvel/glimmet', '--method', 'org.gtk.Actions.List'], (error, _out, errors) =>
      done(error ? String(errors || error.message).trim() : null),
    ),
  );

/** Calls the program on the bus until `until` settles; answers the longest round trip in ms. */
async function busPings(until) {
  let longest = 0;
  let stop = false;
  until.then(() => (stop = true));
  while (!stop) {
    const began = performance.now();
    const failed = await busCall();
    if (failed !== null) throw new Error(`the call on the session bus failed: ${failed}`);
    longest = Math.max(longest, performance.now() - began);
  }
  return longest;
}

const started = await startGlimmet();
try {
  const { driver } = started;
  await driver.manage().setTimeouts({ script: 600_000 });
  // The program's own owner side of a worker's request bodies.
  await driver.executeScript(await pageBundle(`import { takeBodies } from './engines/host-bodies'; globalThis.benchTakeBodies = takeBodies;`));

  // At rest: both probes for two seconds.
  await driver.executeScript(startPing);
  const restBus = await busPings(settle(2_000));
  const rest = await driver.executeScript(stopPing);

  // A matching worker that runs Java, as the run loop's does (its first run starts a companion),
  // its owner taking its large request bodies as the program's do or not; then the run: a text of
  // 40,000,000 characters that the pattern finds once, at its end.
  for (const road of [true, false]) {
    const warm = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const worker = new Worker('matching-worker.js', { type: 'module', name: 'glimmet-session-' + crypto.randomUUID() });
      const bodies = ${road} ? globalThis.benchTakeBodies(worker) : null;
      globalThis.benchBodies = 0;
      let id = 0;
      globalThis.benchAsk = (request) => new Promise((resolve) => {
        const own = ++id;
        worker.onmessage = (event) => {
          if (bodies?.(event.data)) return void globalThis.benchBodies++;
          if (event.data.id === own && 'ok' in event.data) resolve(event.data);
        };
        worker.postMessage({ id: own, flavor: 'java', packed: true, ...request });
      });
      globalThis.benchAsk({ source: 'b', flags: 'g', text: 'abc' }).then((result) => done(result.ok ? null : String(result.error)));`);
    if (warm !== null) throw new Error(`the first Java run failed: ${warm}`);
    const load = loadavg()[0];
    // The probes start once the text is posted to the worker, which holds the page by itself.
    await driver.executeScript(`
      globalThis.benchRun = null;
      const text = 'abcdefghij'.repeat(${length / 10 - 1}) + 'abcdefzqxj';
      const began = performance.now();
      globalThis.benchAsk({ source: 'zqx', flags: 'g', text }).then((result) => {
        globalThis.benchRun = { ms: performance.now() - began, ok: result.ok, error: result.ok ? null : String(result.error) };
      });
      ${startPing}`);
    // WebDriver's own calls go through the web process too: the longest of them while the run goes on.
    let driverLongest = 0;
    const finished = (async () => {
      for (;;) {
        const began = performance.now();
        const done = await driver.executeScript('return globalThis.benchRun !== null');
        driverLongest = Math.max(driverLongest, performance.now() - began);
        if (done) return;
        await settle(100);
      }
    })();
    const runBus = await busPings(finished);
    const run = await driver.executeScript(`const ping = (() => { ${stopPing} })(); return { ...globalThis.benchRun, ping, bodies: globalThis.benchBodies };`);
    if (!run.ok) throw new Error(`the Java run on ${length} characters failed: ${run.error}`);
    const way = road ? `its body sent ahead through the page (${run.bodies} sent so)` : 'its body sent with its request';
    console.log(
      `host-main-loop: Java receiving a text of ${(length / 1e6).toFixed(0)} M characters, ${way} (run ${(run.ms / 1000).toFixed(2)} s): ` +
        `longest host main-loop stall ${Math.round(runBus)} ms (a call on the session bus; at rest ${Math.round(restBus)} ms); ` +
        `longest round trip of a page's command ${Math.round(run.ping.longest)} ms (${run.ping.count} calls; at rest ${Math.round(rest.longest)} ms); ` +
        `longest task of the page's main thread ${Math.round(run.ping.task)} ms (at rest ${Math.round(rest.task)} ms); ` +
        `longest WebDriver call ${Math.round(driverLongest)} ms, load ${load.toFixed(2)}`,
    );
  }
} finally {
  await started.stop().catch(() => {});
}
