// Python's first run in the real program: from choosing the Python flavor until its result is on
// the status line, on the first start ever (the runtime starts afresh and a snapshot of it is kept
// in the data folder) and on later starts over the same data folder (the runtime is restored from
// that snapshot). Also, on a later start, how long a runaway pattern holds the flavor: from the
// edit that makes it until its stop is shown, and from the next edit until that one's result.
// Each start ends only once the page has saved its workspace with that last edit: the page saves a
// moment after an edit, and a start ended sooner would leave the runaway pattern saved, so the
// next start would begin by running it and its first run would wait behind that run's stop.
// Starts the program under WebDriver (build/host/glimmet, or $GLIMMET_BINARY), on a virtual
// display and a private session bus when there is no display.
//
//   node tools/bench/python-start.mjs
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { median, pageHelpers, startBenchProgram } from './lib/program.mjs';
import { printFigure } from './lib/figures.mjs';

const { startGlimmet, freshHome } = await startBenchProgram(import.meta.url);
const laterStarts = 4;
const home = freshHome();
const snapshots = join(home, '.local/share/se.corvel.glimmet/engine-snapshots');
const kept = () => (existsSync(snapshots) ? readdirSync(snapshots).filter((name) => name.endsWith('.snapshot')) : []);

// In the page: sets the texts, switches to Python and answers the milliseconds until a result
// shows on the status line, with the status lines seen on the way.
const firstRunScript = `
  const done = arguments[arguments.length - 1];
  const view = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view;
  const set = (id, text) => { const v = view(id); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } }); };
  set('text-editor', 'ab 12 345 é6x78');
  set('pattern-editor', '(?P<d>\\\\d)(\\\\d)');
  const status = document.getElementById('status');
  const seen = [];
  const began = performance.now();
  const select = document.getElementById('flavor');
  select.value = 'python';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  const poll = () => {
    const text = status.textContent;
    if (seen[seen.length - 1] !== text) seen.push(text);
    if (seen.some((line) => line.includes('Python')) && / · (?:< )?[0-9.]+ ?ms/.test(text)) return done({ ms: performance.now() - began, seen, status: text });
    if (performance.now() - began > 180000) return done({ ms: null, seen });
    setTimeout(poll, 2);
  };
  poll();`;

// In the page: a runaway pattern, then an ordinary one; the times until each outcome is shown,
// answered once the ordinary one is in the saved workspace.
const runawayScript = `
  const done = arguments[arguments.length - 1];
  ${pageHelpers}
  (async () => {
    set('text-editor', 'a'.repeat(30) + 'b');
    const began = performance.now();
    set('pattern-editor', '(a+)+$');
    const stopped = await wait(() => /Stopped|stopped/.test(error()), 180000);
    const message = error();
    const next = performance.now();
    set('pattern-editor', 'a+');
    const answered = await wait(() => / · (?:< )?[0-9.]+ ?ms/.test(status.textContent), 180000);
    const outcome = { stopped, message, answered, status: status.textContent, total: performance.now() - began, afterStop: performance.now() - next };
    const savedPattern = () => { try { return JSON.parse(localStorage.getItem('glimmet:v1')).pattern; } catch { return undefined; } };
    await wait(() => savedPattern() === 'a+', 60000);
    done(outcome);
  })();`;

const figures = { first: null, later: [], stopped: [], nextAfterStop: [] };
for (let start = 0; start <= laterStarts; start++) {
  const started = await startGlimmet({ home });
  try {
    const { driver } = started;
    await driver.manage().setTimeouts({ script: 400_000 });
    const run = await driver.executeAsyncScript(firstRunScript);
    if (run.ms === null) throw new Error(`no Python result within 180 s; the status lines were: ${run.seen.join(' | ')}`);
    if (start === 0) {
      figures.first = run.ms;
      // The snapshot is written after the first run; the program stays until it is there.
      for (const until = Date.now() + 60_000; kept().length === 0 && Date.now() < until; ) await new Promise((r) => setTimeout(r, 100));
      if (kept().length === 0) console.log('python-start: no snapshot was kept after the first start');
    } else {
      figures.later.push(run.ms);
      const runaway = await driver.executeAsyncScript(runawayScript);
      if (runaway.stopped !== null) figures.stopped.push(runaway.stopped);
      if (runaway.answered !== null) figures.nextAfterStop.push(runaway.answered);
      if (start === 1) console.log(`python-start: a runaway pattern says “${runaway.message}”`);
    }
  } finally {
    await started.stop();
  }
}

const range = (values) =>
  values.length === 0 ? 'not seen' : `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;
console.log(`python-start: first run on the first start ever (afresh, snapshot kept): ${figures.first.toFixed(0)} ms`);
printFigure({ kind: 'python', start: 'first-ever', ms: figures.first });
for (const ms of figures.later) printFigure({ kind: 'python', start: 'later', ms });
console.log(`python-start: first run on later starts (${figures.later.length}, from the snapshot): ${range(figures.later)}, target ≤ 1500 ms on a quiet machine`);
console.log(`python-start: a runaway run, edit to its stop shown: ${range(figures.stopped)}`);
console.log(`python-start: the next edit after the stop, to its result: ${range(figures.nextAfterStop)}`);
console.log(`python-start: snapshot files kept: ${kept().join(', ') || 'none'}`);
