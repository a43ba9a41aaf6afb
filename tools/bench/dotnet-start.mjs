// .NET in the real program: from choosing the .NET flavor until its first result is on the status
// line (the pack loaded and started, a first start and later ones over the same data folder, each
// opening on JavaScript), and
// how long a runaway pattern holds the flavor: from the edit that makes it until the run loop's
// stop is shown, and from the next edit until that one's result (the spare worker, which has
// loaded .NET beside the running one, takes over). Starts the program under WebDriver
// (build/host/glimmet, or $GLIMMET_BINARY), on a virtual display when there is none.
//
//   node tools/bench/dotnet-start.mjs        (needs the .NET pack: make build with dotnet on PATH)
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { median, pageHelpers, startBenchProgram } from './lib/program.mjs';
import { printFigure } from './lib/figures.mjs';

const top = new URL('../..', import.meta.url).pathname;
const versions = JSON.parse(readFileSync(join(top, 'build/engines/versions.json'), 'utf8'));
if (!versions.dotnet || !existsSync(join(top, 'build/host/engines/dotnet/dotnet.js'))) {
  console.log('dotnet-start: no .NET pack in this build (no dotnet on PATH when it was built); nothing to measure');
  process.exit(0);
}
const { startGlimmet, freshHome } = await startBenchProgram(import.meta.url);
const home = freshHome();

const set = pageHelpers;

const firstRunScript = `
  const done = arguments[arguments.length - 1];
  ${set}
  (async () => {
    set('text-editor', 'ab 12 345 é6x78');
    set('pattern-editor', '(?<d>\\\\d)(\\\\d)');
    await wait(() => finished(), 60000);
    const began = performance.now();
    const select = document.getElementById('flavor');
    select.value = 'dotnet';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const seen = [];
    const ms = await wait(() => { if (seen.at(-1) !== status.textContent) seen.push(status.textContent); return seen.length > 1 && finished() && !error(); }, 120000);
    done({ ms, seen, status: status.textContent, error: error() });
  })();`;

const runawayScript = `
  const done = arguments[arguments.length - 1];
  ${set}
  (async () => {
    set('text-editor', 'a'.repeat(30) + 'b');
    set('pattern-editor', '(a+)+$');
    const stopped = await wait(() => /Stopped|stopped/.test(error()), 120000);
    const message = error();
    set('pattern-editor', 'a+');
    const answered = await wait(() => finished() && !/Stopped/.test(error()), 120000);
    const note = error();
    // Each start ends on JavaScript, saved, so that the next one opens on it and choosing .NET
    // loads .NET afresh (from the files the system has cached) rather than finding it loaded.
    const select = document.getElementById('flavor');
    select.value = 'javascript';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const saved = () => { try { return JSON.parse(localStorage.getItem('glimmet:v1')); } catch { return undefined; } };
    await wait(() => saved()?.pattern === 'a+' && saved()?.flavor === 'javascript', 60000);
    done({ stopped, message, answered, note, status: status.textContent });
  })();`;

const figures = { first: [], stopped: [], next: [] };
for (let start = 0; start < 3; start++) {
  const started = await startGlimmet({ home });
  try {
    const { driver } = started;
    await driver.manage().setTimeouts({ script: 400_000 });
    const run = await driver.executeAsyncScript(firstRunScript);
    if (run.ms === null) throw new Error(`no .NET result within 120 s; the status lines were: ${run.seen.join(' | ')} ${run.error}`);
    figures.first.push(run.ms);
    const runaway = await driver.executeAsyncScript(runawayScript);
    if (runaway.stopped !== null) figures.stopped.push(runaway.stopped);
    if (runaway.answered !== null) figures.next.push(runaway.answered);
    if (start === 0) console.log(`dotnet-start: a runaway pattern says “${runaway.message}”`);
    if (runaway.note) console.log(`dotnet-start: after the stop, the next result came with “${runaway.note}”`);
  } finally {
    await started.stop();
  }
}
const list = (values) => (values.length === 0 ? 'not seen' : `${values.map((v) => v.toFixed(0)).join(', ')} ms (median ${median(values).toFixed(0)})`);
console.log(`dotnet-start: choosing .NET to its first result, on a first start and two later ones: ${list(figures.first)}`);
console.log(`dotnet-start: a runaway run, edit to its stop shown: ${list(figures.stopped)}`);
console.log(`dotnet-start: the next edit after the stop, to its result: ${list(figures.next)}`);
figures.first.forEach((ms, k) => printFigure({ kind: 'dotnet-load', where: 'program', start: k === 0 ? 'first' : 'later', ms }));
for (const ms of figures.stopped) printFigure({ kind: 'dotnet-stop', step: 'stopped', ms });
for (const ms of figures.next) printFigure({ kind: 'dotnet-stop', step: 'next', ms });
