// Java on the installed JDK in the real program: the first Java run after the program starts
// (from the program's process starting to the page being ready, then from choosing the Java flavor
// until its result is on the status line: the host starts the companion as the program starts),
// with where that time went; and a run's share of a keystroke on 1 MB of text for the engine
// benchmark's four cases (a literal, a class, an alternation with groups, a global replacement,
// keystrokes 50 ms apart):
// from a request posted to a matching worker that holds the text to its answer, through the host
// and the companion, median of several runs, with the run as the adapter timed it, and each step
// of it: the request written, the host command's round trip, the companion's share of it (the same
// request to a companion driven from Node), the answer read, the messages between the page and the
// worker, beside java.util.regex called directly on the same JDK (java-native.java). The targets
// are a frame (16 ms) for the keystroke and 1.5 s for the first run. Prints its figures; asserts
// nothing about them.
//
//   node tools/bench/java-installed.mjs   (needs a JDK on PATH, and the program built)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import * as esbuild from 'esbuild';
import { printFigure } from './lib/figures.mjs';
import { median, pageBundle, reloadWithWorkspace, startBenchProgram } from './lib/program.mjs';

if (spawnSync('java', ['-version']).status !== 0) {
  console.log('java: no JDK on PATH; nothing measured');
  process.exit(0);
}
const top = new URL('../..', import.meta.url).pathname;
const { startGlimmet } = await startBenchProgram(import.meta.url);

// The cases over 1 MB: 10,000 lines of 100 characters, each with an "item <number>".
const cases = [
  ['literal', 'lorem', null],
  ['class + quantifier', '[0-9]+', null],
  ['alternation + groups', '(item|dolor) ([0-9]+|sit)', null],
  ['global replacement', 'item ([0-9]+)', '<$1>'],
];
const textSource = `(() => {
  const lines = [];
  for (let i = 0; i < 10000; i++) lines.push(('item ' + String(i).padStart(5, '0') + ' ' + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
  return lines.join('\\n') + '\\n';
})()`;

/** When a process started, in ms since the epoch (from its start in clock ticks after the boot). */
function processStart(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  const clockTicks = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;
  return Date.now() - uptime * 1000 + (ticks / clockTicks) * 1000;
}
const commandOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};

const launched = Date.now();
const started = await startGlimmet();
const seenReady = Date.now();
try {
  const { driver } = started;
  await driver.manage().setTimeouts({ script: 300_000 });
  const first = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const view = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view;
    const set = (id, text) => { const v = view(id); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } }); };
    set('text-editor', 'ab 12 345 é6x78');
    set('pattern-editor', '(?<d>\\\\d)(\\\\d)');
    const status = document.getElementById('status');
    const began = performance.now();
    const select = document.getElementById('flavor');
    select.value = 'java';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const poll = () => {
      if (/^3 matches · /.test(status.textContent)) return done({ ms: performance.now() - began, chosen: performance.timeOrigin + began, status: status.textContent });
      if (performance.now() - began > 120000) return done({ ms: null, status: status.textContent });
      setTimeout(poll, 1);
    };
    poll();`);
  // Where the time before the first run went, every moment in ms since the epoch.
  const page = await driver.executeScript(`
    const origin = performance.timeOrigin;
    const navigation = performance.getEntriesByType('navigation')[0];
    const mark = (name) => performance.getEntriesByName(name)[0]?.startTime;
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    const at = (ms) => (ms === undefined ? null : origin + ms);
    return {
      navigation: origin,
      html: at(navigation?.responseEnd),
      entry: at(mark('glimmet: entry')),
      interactive: at(navigation?.domInteractive),
      paint: at(paint?.startTime),
      loaded: at(navigation?.loadEventEnd),
      workbenchLoaded: at(mark('glimmet: workbench loaded')),
      workbenchMade: at(mark('glimmet: workbench made')),
    };`);
  const pids = started.processes();
  const program = pids.find((pid) => commandOf(pid) === 'glimmet');
  const web = pids.find((pid) => commandOf(pid).startsWith('WebKitWebProces'));
  const javaPids = pids.filter((pid) => commandOf(pid) === 'java');
  const programStart = program === undefined ? launched : processStart(program);
  console.log(`java: program started ${(programStart - launched).toFixed(0)} ms after the bench asked the driver for it`);
  const since = (at) => (at === null || at === undefined ? 'not seen' : `${(at - programStart).toFixed(0)} ms`);
  const steps = [
    ['web process started', web === undefined ? null : processStart(web)],
    ['first Java companion started', javaPids.length ? Math.min(...javaPids.map(processStart)) : null],
    ['page navigation began', page.navigation],
    ['page HTML arrived', page.html],
    ['page entry ran', page.entry],
    ['document interactive', page.interactive],
    ['first contentful paint', page.paint],
    ['load event ended', page.loaded],
    ['workbench code loaded', page.workbenchLoaded],
    ['workbench made', page.workbenchMade],
    ['workbench seen ready by the driver', seenReady],
    ['Java chosen', first.chosen ?? null],
  ];
  console.log(`java: first run, from the program's start: ${steps.map(([name, at]) => `${name} ${since(at)}`).join('; ')}`);
  console.log(`java: first Java run ${first.ms?.toFixed(0)} ms after choosing the flavor (${first.status})`);
  if (first.ms !== null) {
    const total = first.chosen - programStart + first.ms;
    // Under the driver the page's navigation waits for the driver's session, well after the web
    // process has started; without it the page loads as the web process starts. The figure is from
    // the program's start to the web process's, then the page's own time from its navigation.
    const webStarted = web === undefined ? page.navigation : Math.min(processStart(web), page.navigation);
    const own = webStarted - programStart + (first.chosen - page.navigation) + first.ms;
    console.log(
      `java: first Java run ${own.toFixed(0)} ms after the program started, the driver's wait for its session left out ` +
        `(target 1500 ms; ${total.toFixed(0)} ms with it, ${(seenReady - launched + first.ms).toFixed(0)} ms after the bench asked the driver for the program)`,
    );
  }

  // Each case in a matching worker of its own holding the text, as the run loop's worker holds it:
  // the request's round trip through the host and the companion, and the run as the adapter timed it.
  const measured = await driver.executeAsyncScript(`
    const [cases, done] = arguments;
    const text = ${textSource};
    const worker = new Worker('matching-worker.js', { type: 'module', name: 'glimmet-session-' + crypto.randomUUID() });
    let id = 0;
    const ask = (request) => new Promise((resolve) => {
      const own = ++id;
      worker.onmessage = (event) => { if (event.data.id === own && 'ok' in event.data) resolve({ at: performance.now(), result: event.data }); };
      // Packed, as the page's run loop asks.
      worker.postMessage({ id: own, flavor: 'java', packed: true, ...request });
    });
    (async () => {
      await ask({ source: 'x', flags: '', text });
      const out = [];
      for (const [name, source, replacement] of cases) {
        const round = [];
        const engine = [];
        let last;
        for (let k = 0; k < 12; k++) {
          // Keystrokes 50 ms apart, faster than anyone types: the worker prepares its memory for
          // the next answer in the time between two.
          await new Promise((next) => setTimeout(next, 50));
          const began = performance.now();
          const { at, result } = await ask({ source, flags: 'g', ...(replacement === null ? {} : { replacement }) });
          round.push(at - began);
          engine.push(result.elapsed ?? 0);
          last = result;
        }
        out.push({ name, round, engine, ok: last.ok, matches: last.ok ? (last.matches?.count ?? last.matches?.length ?? '?') : last.error });
      }
      worker.terminate();
      done(out);
    })().catch((failure) => done({ failure: String(failure) }));`, cases);
  if (measured.failure) throw new Error(measured.failure);

  // The steps of the adapter's run, in a worker of the page's own making: writing the request, the
  // host command's round trip, inflating and reading the answer, and the answer's sizes.
  const stepWorker = await pageBundle(`
    import { hostJava } from './engines/java/installed';
    import { readJavaAnswer } from './engines/java/answers';
    import { encodeJavaRequest, inflated, keptTextRoute } from './engines/java/wire';
    self.onmessage = async ({ data: { cases, commands } }) => {
      const host = hostJava(commands, 'glimmet-session-' + crypto.randomUUID());
      await host.start();
      const text = ${textSource};
      const key = [0x5eed, 0x1234];
      const call = (pattern, replacement) => ({ pattern, flags: 'g', text, replacement, maxMatches: 100000, tests: [], maxLength: 1 << 26 });
      readJavaAnswer(host.run(encodeJavaRequest(call('x', null), key, true), keptTextRoute(key, true)), call('x', null), { flavor: 'java', source: 'x', flags: 'g', text });
      const out = [];
      for (const [name, source, replacement] of cases) {
        const steps = { write: [], host: [], inflate: [], read: [] };
        let sizes;
        for (let k = 0; k < 12; k++) {
          const asked = call(source, replacement);
          const request = { flavor: 'java', source, flags: 'g', text, ...(replacement === null ? {} : { replacement }) };
          const t0 = performance.now();
          const bytes = encodeJavaRequest(asked, key, false);
          const t1 = performance.now();
          const answer = host.run(bytes, keptTextRoute(key, false));
          const t2 = performance.now();
          const deflated = new DataView(answer).getInt32(0, true) === 4;
          const plain = deflated ? inflated(answer) : null;
          const t3 = performance.now();
          const result = readJavaAnswer(answer, asked, request);
          const t4 = performance.now();
          if (!result.ok) throw new Error(result.error);
          steps.write.push(t1 - t0);
          steps.host.push(t2 - t1);
          steps.inflate.push(t3 - t2);
          steps.read.push(t4 - t3 - (t3 - t2));
          sizes = { answer: answer.byteLength, plain: plain ? plain.byteLength : answer.byteLength };
        }
        out.push({ name, steps, sizes });
      }
      postMessage(out);
    };`);
  const adapterSteps = await driver.executeAsyncScript(`
    const [cases, source, done] = arguments;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
    worker.onmessage = (event) => { worker.terminate(); done(event.data); };
    worker.onerror = (event) => done({ failure: String(event.message) });
    worker.postMessage({ cases, commands: location.protocol + '//' + location.host + '/__ipc/' });`, cases, stepWorker);
  if (adapterSteps.failure) throw new Error(adapterSteps.failure);

  const companion = await companionTimes();
  const native = javaNativeTimes();
  for (const [k, { name, round, engine, matches }] of measured.entries()) {
    console.log(
      `java: ${name}: run on 1 MB ${median(round).toFixed(1)} ms from the request to its answer in the worker's owner (best ${Math.min(...round).toFixed(1)}; target 16), ` +
        `${median(engine).toFixed(1)} ms as the adapter timed it (${matches})`,
    );
    const { steps, sizes } = adapterSteps[k];
    const hostMs = median(steps.host);
    console.log(
      `java: ${name}: steps: page ↔ worker messages ${(median(round) - median(engine)).toFixed(1)} ms; request written ${median(steps.write).toFixed(2)} ms; ` +
        `run_java's round trip ${hostMs.toFixed(1)} ms, of which the companion ${companion[k].toFixed(1)} ms (java.util.regex alone ${native[cases[k][1]]?.toFixed(1) ?? '?'} ms) ` +
        `and the host and the web view ${(hostMs - companion[k]).toFixed(1)} ms; answer inflated ${median(steps.inflate).toFixed(2)} ms, read ${median(steps.read).toFixed(2)} ms ` +
        `(${sizes.plain} bytes, ${sizes.answer} as sent)`,
    );
    printFigure({ kind: 'java', step: `keystroke on 1 MB: ${name}`, ms: median(round), target: 16, load: loadavg()[0] });
  }
  // The workspace this program leaves for the next start: Java, its pattern and a short text.
  await reloadWithWorkspace(driver, { flavor: 'java', pattern: '(?<d>\\d)(\\d)', flags: 'g', text: 'ab 12 345 é6x78' });
  await driver.wait(async () => /^3 matches/.test(await driver.executeScript(`return document.getElementById('status').textContent`)), 60_000);
} finally {
  await started.stop();
}

// A start on a workspace left on Java, as a user who works in Java starts the program: from the
// program's start to the page's first result, which is Java's.
const again = await startGlimmet({ home: started.home });
try {
  await again.driver.manage().setTimeouts({ script: 120_000 });
  const page = await again.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const began = performance.now();
    const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
    const poll = () => {
      const first = mark('glimmet: first result');
      const status = document.getElementById('status').textContent;
      if ((first !== null && /^3 matches/.test(status)) || performance.now() - began > 60000) {
        const navigation = performance.getEntriesByType('navigation')[0];
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        return done({
          origin: performance.timeOrigin, html: navigation?.responseEnd ?? null, entry: mark('glimmet: entry'), paint: paint?.startTime ?? null,
          workbenchLoaded: mark('glimmet: workbench loaded'), workbenchMade: mark('glimmet: workbench made'), first, status,
        });
      }
      setTimeout(poll, 5);
    };
    poll();`);
  const pids = again.processes();
  const program = pids.find((pid) => commandOf(pid) === 'glimmet');
  const web = pids.find((pid) => commandOf(pid).startsWith('WebKitWebProces'));
  const javaPids = pids.filter((pid) => commandOf(pid) === 'java');
  if (program === undefined || page.first === null) {
    console.log(`java: a start on a Java workspace showed no Java result (${page.status})`);
  } else {
    const programStart = processStart(program);
    const webStart = web === undefined ? page.origin : Math.min(processStart(web), page.origin);
    const inPage = (ms) => (ms === null ? 'not seen' : `${(webStart - programStart + ms).toFixed(0)} ms`);
    console.log(
      `java: a start on a Java workspace, from the program's start (the page's times counted from the web process's start): ` +
        `web process started ${(webStart - programStart).toFixed(0)} ms; first Java companion started ${javaPids.length ? `${(Math.min(...javaPids.map(processStart)) - programStart).toFixed(0)} ms` : 'not seen'}; ` +
        `page HTML arrived ${inPage(page.html)}; page entry ran ${inPage(page.entry)}; first contentful paint ${inPage(page.paint)}; ` +
        `workbench code loaded ${inPage(page.workbenchLoaded)}; workbench made ${inPage(page.workbenchMade)}; first Java result shown ${inPage(page.first)} (${page.status})`,
    );
    const own = webStart - programStart + page.first;
    console.log(
      `java: first Java run ${own.toFixed(0)} ms after the program started, on a workspace left on Java, the driver's wait for its session left out ` +
        `(target 1500 ms; ${(page.origin + page.first - programStart).toFixed(0)} ms with it)`,
    );
    printFigure({ kind: 'java', step: 'first run after the launch', ms: own, target: 1500, load: loadavg()[0] });
  }
} finally {
  await again.stop();
}

/** Per case, the median ms of the companion's answer to the same request, driven from Node. */
async function companionTimes() {
  const out = join(top, 'build/bench/java-node-host.mjs');
  await esbuild.build({
    stdin: {
      contents: `export { nodeJavaHost } from './engines/java/node-host'; export { encodeJavaRequest } from './engines/java/wire';`,
      resolveDir: top,
      loader: 'ts',
    },
    outfile: out,
    bundle: true,
    platform: 'node',
    format: 'esm',
    logLevel: 'warning',
  });
  const { nodeJavaHost, encodeJavaRequest } = await import(out);
  const host = nodeJavaHost();
  try {
    const text = eval(textSource);
    const key = [0x5eed, 0x1234];
    const call = (pattern, replacement) => ({ pattern, flags: 'g', text, replacement, maxMatches: 100000, tests: [], maxLength: 1 << 26 });
    host.run(encodeJavaRequest(call('x', null), key, true));
    // As long as the program's companion had to warm up before its runs, and each case run a few
    // times untimed, as the program's companion ran it before.
    await new Promise((done) => setTimeout(done, 3000));
    return cases.map(([, source, replacement]) => {
      const times = [];
      const request = encodeJavaRequest(call(source, replacement), key, false);
      for (let k = 0; k < 10; k++) host.run(request);
      for (let k = 0; k < 12; k++) {
        const began = performance.now();
        host.run(request);
        times.push(performance.now() - began);
      }
      return median(times);
    });
  } finally {
    host.end();
  }
}

/** java.util.regex called directly, hot, per pattern: ms. */
function javaNativeTimes() {
  const run = spawnSync('java', ['-Xss16m', '-XX:+UseSerialGC', join(top, 'tools/bench/java-native.java')], { encoding: 'utf8' });
  try {
    return JSON.parse(run.stdout);
  } catch {
    return {};
  }
}
