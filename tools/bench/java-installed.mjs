// Java on the installed JDK in the real program: the first Java run after the program starts
// (from the launch to the page being ready, then from choosing the Java flavor until its result is
// on the status line: the host starts the companion as the program starts), and a
// run's share of a keystroke on 1 MB of text for the engine benchmark's four cases (a literal, a
// class, an alternation with groups, a global replacement): from a request posted to a matching
// worker that holds the text to its answer, through the host and the companion, median of several
// runs, with the run as the adapter timed it. The targets are a frame (16 ms) for the keystroke
// and 1.5 s for the first run. Prints its figures; asserts nothing about them.
//
//   node tools/bench/java-installed.mjs   (needs a JDK on PATH)
import { spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { printFigure } from './lib/figures.mjs';
import { median, startBenchProgram } from './lib/program.mjs';

if (spawnSync('java', ['-version']).status !== 0) {
  console.log('java: no JDK on PATH; nothing measured');
  process.exit(0);
}
const { startGlimmet } = await startBenchProgram(import.meta.url);

const launched = performance.now();
const started = await startGlimmet();
const ready = performance.now() - launched;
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
      if (/^3 matches · /.test(status.textContent)) return done({ ms: performance.now() - began, status: status.textContent });
      if (performance.now() - began > 120000) return done({ ms: null, status: status.textContent });
      setTimeout(poll, 1);
    };
    poll();`);
  console.log(`java: page ready ${ready.toFixed(0)} ms after launch; first Java run ${first.ms?.toFixed(0)} ms after choosing the flavor (${first.status})`);
  if (first.ms !== null) {
    console.log(`java: first Java run ${(ready + first.ms).toFixed(0)} ms after launch (target 1500 ms)`);
    printFigure({ kind: 'java', step: 'first run after the launch', ms: ready + first.ms, target: 1500, load: loadavg()[0] });
  }

  // The four cases over 1 MB: 10,000 lines of 100 characters, each with an "item <number>".
  const cases = [
    ['literal', 'lorem', null],
    ['class + quantifier', '[0-9]+', null],
    ['alternation + groups', '(item|dolor) ([0-9]+|sit)', null],
    ['global replacement', 'item ([0-9]+)', '<$1>'],
  ];
  // Each case in a matching worker of its own holding the text, as the run loop's worker holds it:
  // the request's round trip through the host and the companion, and the run as the adapter timed it.
  const measured = await driver.executeAsyncScript(`
    const [cases, done] = arguments;
    const lines = [];
    for (let i = 0; i < 10000; i++) lines.push(('item ' + String(i).padStart(5, '0') + ' ' + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
    const text = lines.join('\\n') + '\\n';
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
  for (const { name, round, engine, matches } of measured) {
    console.log(`java: ${name}: run on 1 MB ${median(round).toFixed(1)} ms from the request to its answer in the worker's owner (target 16), ${median(engine).toFixed(1)} ms as the adapter timed it (${matches})`);
    printFigure({ kind: 'java', step: `keystroke on 1 MB: ${name}`, ms: median(round), target: 16, load: loadavg()[0] });
  }
} finally {
  await started.stop();
}
