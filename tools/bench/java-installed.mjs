// Java on the installed JDK in the real program: the first Java run after the program starts
// (from the launch to the page being ready, then from choosing the Java flavor until its result is
// on the status line: the host finds the JDK and starts the companion on that first run), and the
// time from a keystroke in the pattern to the new marks on 1 MB of text for the engine benchmark's
// four cases (a literal, a class, an alternation with groups, a global replacement), median of
// several keystrokes, with the worker's share (its round trip to the host and the companion) and
// the engine's own time beside it. The target is a frame (16 ms) for the keystroke and 1.5 s for
// the first run. Prints its figures; asserts nothing about them.
//
//   node tools/bench/java-installed.mjs   (needs a JDK on PATH)
import { spawnSync } from 'node:child_process';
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
  if (first.ms !== null) console.log(`java: first Java run ${(ready + first.ms).toFixed(0)} ms after launch (target 1500 ms)`);

  // The four cases over 1 MB: 10,000 lines of 100 characters, each with an "item <number>".
  const cases = [
    ['literal', 'lorem', null],
    ['class + quantifier', '[0-9]+', null],
    ['alternation + groups', '(item|dolor) ([0-9]+|sit)', null],
    ['global replacement', 'item ([0-9]+)', '<$1>'],
  ];
  const measured = await driver.executeAsyncScript(`
    const [cases, done] = arguments;
    const view = (id) => document.querySelector('#' + id + ' .cm-content').cmTile.root.view;
    const set = (id, text) => { const v = view(id); v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } }); };
    const lines = [];
    for (let i = 0; i < 10000; i++) lines.push(('item ' + String(i).padStart(5, '0') + ' ' + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
    const status = document.getElementById('status');
    const settled = () => new Promise((resolve) => {
      const poll = () => (/ · (?:< )?[0-9.]+ ?ms/.test(status.textContent) && !/…/.test(status.textContent) ? resolve() : setTimeout(poll, 1));
      poll();
    });
    // The worker's answers, timed as they arrive (before the page's own handler draws the marks).
    const answers = [];
    const post = Worker.prototype.postMessage;
    const sentAt = new Map();
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message && typeof message === 'object' && 'source' in message && !this.__timed) {
        this.__timed = true;
        const own = this.onmessage;
        this.onmessage = (event) => { if (event.data && 'ok' in event.data) answers.push({ at: performance.now(), id: event.data.id, elapsed: event.data.elapsed }); own?.call(this, event); };
      }
      if (message && typeof message === 'object' && 'source' in message) sentAt.set(message.id, performance.now());
      return post.call(this, message, ...rest);
    };
    (async () => {
      set('text-editor', lines.join('\\n') + '\\n');
      await settled();
      const out = [];
      for (const [name, pattern, replacement] of cases) {
        const replacing = document.getElementById('replace-toggle').getAttribute('aria-pressed') === 'true';
        if ((replacement !== null) !== replacing) document.getElementById('replace-toggle').click();
        if (replacement !== null) set('replace-editor', replacement);
        set('pattern-editor', pattern);
        await settled();
        const keystroke = [];
        const worker = [];
        const engine = [];
        for (let round = 0; round < 12; round++) {
          // One keystroke: a character typed at the end, then taken back (two runs; the second is timed).
          const v = view('pattern-editor');
          v.dispatch({ changes: { from: v.state.doc.length, insert: '(?:)' } });
          await settled();
          await new Promise((r) => setTimeout(r, 30));
          const before = answers.length;
          const began = performance.now();
          v.dispatch({ changes: { from: v.state.doc.length - 4, to: v.state.doc.length } });
          await new Promise((resolve) => { const poll = () => (answers.length > before ? resolve() : setTimeout(poll, 0)); poll(); });
          await settled();
          await new Promise((r) => requestAnimationFrame(() => r()));
          keystroke.push(performance.now() - began);
          const answer = answers[answers.length - 1];
          worker.push(answer.at - (sentAt.get(answer.id) ?? began));
          engine.push(answer.elapsed ?? 0);
        }
        out.push({ name, keystroke, worker, engine, status: status.textContent });
      }
      done(out);
    })().catch((failure) => done({ failure: String(failure) }));`, cases);
  if (measured.failure) throw new Error(measured.failure);
  for (const { name, keystroke, worker, engine, status } of measured) {
    console.log(
      `java: ${name}: keystroke → marks ${median(keystroke).toFixed(1)} ms (target 16), worker round trip ${median(worker).toFixed(1)} ms, run as the adapter timed it ${median(engine).toFixed(1)} ms (${status})`,
    );
  }
} finally {
  await started.stop();
}
