// Stop and next result in the real program, for Perl and ICU: a runaway pattern is stopped at the
// run loop's limit, and the next edit is timed from the edit to its result, which comes from the
// worker that replaces the stopped one. Then the web process's processor time over the next
// seconds: a worker ended while its engine's WebAssembly runs goes on running it until it returns,
// a thread busy beside everything the program does next. Prints its figures; asserts nothing.
//
// Usage: node tools/bench/stop-reload.mjs [flavor…]   (GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.
import { readFileSync, readdirSync } from 'node:fs';
import { median, pageHelpers, startBenchProgram } from './lib/program.mjs';

const { startGlimmet } = await startBenchProgram(import.meta.url);

// Runaways that outlast the run loop's 2 s: Perl backtracks on the backreference for as long as
// it takes. ICU ends a search past its own time limit, so its runaway is many searches, each
// within that limit.
const cases = {
  perl: { text: 'a'.repeat(40) + '!', runaway: '^(\\w|\\w\\w)+\\1$' },
  icu: { text: ('a'.repeat(18) + '!').repeat(4000), runaway: '(?:(\\w|\\w\\w)+\\1#|!)' },
};
const wanted = process.argv.slice(2).filter((name) => name in cases);
const flavors = wanted.length > 0 ? wanted : Object.keys(cases);

// Chooses the flavor and waits for its first result, makes the runaway and waits for the stop,
// then times the next edit ("a+") to its result.
const script = `
  const done = arguments[arguments.length - 1];
  const [flavor, text, runaway] = arguments;
  ${pageHelpers}
  (async () => {
    set('text-editor', text);
    set('pattern-editor', 'a');
    const select = document.getElementById('flavor');
    select.value = flavor;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await wait(() => finished() && !/Load/.test(status.textContent), 120000);
    set('pattern-editor', runaway);
    const stopped = await wait(() => /Stopped after/.test(error()), 120000);
    const message = error();
    set('pattern-editor', 'a+');
    const answered = await wait(() => finished() && !/Stopped/.test(error()), 120000);
    done({ stopped, message, answered });
  })();`;

/** Processor ticks (hundredths of a second) of the web processes started with `mark` in their environment. */
function webProcessTicks(mark) {
  let ticks = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess')) continue;
      if (!readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(mark)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return ticks;
}

const figures = Object.fromEntries(flavors.map((flavor) => [flavor, { next: [], busy: [] }]));
for (let round = 0; round < 3; round++) {
  for (const flavor of flavors) {
    const mark = `GLIMMET_STOP_RELOAD=${process.pid}-${round}-${flavor}`;
    const started = await startGlimmet({ env: { GLIMMET_STOP_RELOAD: mark.split('=')[1] } });
    try {
      const { driver } = started;
      await driver.manage().setTimeouts({ script: 400_000 });
      const { text, runaway } = cases[flavor];
      const result = await driver.executeAsyncScript(script, flavor, text, runaway);
      if (result.stopped === null) {
        console.log(`stop-reload: ${flavor}: the runaway was not stopped (${result.message || 'no message'})`);
        continue;
      }
      if (result.answered === null) console.log(`stop-reload: ${flavor}: no result within 120 s after the stop`);
      else figures[flavor].next.push(result.answered);
      // Once the next result is shown the program has nothing left to do.
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      const before = webProcessTicks(mark);
      await new Promise((resolve) => setTimeout(resolve, 3_000));
      figures[flavor].busy.push((webProcessTicks(mark) - before) / 300);
    } finally {
      await started.stop();
    }
  }
}
for (const flavor of flavors) {
  const { next, busy } = figures[flavor];
  const list = next.length === 0 ? 'not seen' : `${next.map((v) => v.toFixed(0)).join(', ')} ms (median ${median(next).toFixed(0)})`;
  console.log(`stop-reload: ${flavor}: the next edit after a stopped runaway, to its result: ${list}`);
  if (busy.length > 0) {
    console.log(`stop-reload: ${flavor}: the web process's use of the processor 1 to 4 s after that result: ${busy.map((v) => v.toFixed(2)).join(', ')} cores (0 when nothing is left running)`);
  }
}
