// Self-test mode's figures: the whole self-test of the real program (start to exit, every built
// engine), and per flavor, from the script's switch to the page showing that flavor's run, and
// the script's whole step for it (its 250 ms polling included). The per-flavor figures come from
// running the program's own script (src/lib/selftest.js) under WebDriver, with its report kept in
// the page so that the program does not end.
//
//   node tools/bench/selftest.mjs
import { readFileSync } from 'node:fs';
import { startBenchProgram } from './lib/program.mjs';
import { runSelftest } from '../selftest.mjs';

const { startGlimmet, glimmetBinary } = await startBenchProgram(import.meta.url);

const whole = runSelftest(glimmetBinary);
const reported = whole.stdout.includes('SELFTEST\n');
console.log(`selftest: whole self-test ${whole.seconds.toFixed(1)} s, start to exit (${reported ? 'reported' : 'no report'}, exit ${whole.status})`);

const script = readFileSync(new URL('../../src/lib/selftest.js', import.meta.url), 'utf8');
const started = await startGlimmet();
try {
  const { driver } = started;
  // The page's start is done when its first run is shown.
  await driver.wait(async () => Boolean(await driver.executeScript(`return document.getElementById('status').dataset.run`)), 60_000);
  await driver.executeScript(`
    window.benchSteps = [];
    const status = document.getElementById('status');
    document.getElementById('flavor').addEventListener('change', (event) => {
      window.benchSteps.push({ flavor: event.target.value, switched: performance.now(), shown: null });
    }, true);
    new MutationObserver(() => {
      const step = window.benchSteps[window.benchSteps.length - 1];
      if (step && step.shown === null) step.shown = performance.now();
    }).observe(status, { attributes: true, attributeFilter: ['data-run'] });
    // The report stays in the page: the host would end the program.
    const send = window.fetch;
    window.fetch = (url, init) => {
      if (String(url).endsWith('/__ipc/emit_event')) {
        const { event, payload } = JSON.parse(init.body);
        if (event === 'selftest') window.benchReport = { at: performance.now(), text: payload };
        return Promise.resolve(new Response('null', { status: 200 }));
      }
      return send(url, init);
    };`);
  await driver.executeScript(script);
  await driver.wait(async () => Boolean(await driver.executeScript('return window.benchReport')), 18 * 60_000 + 60_000);
  const { steps, report } = await driver.executeScript('return { steps: window.benchSteps, report: window.benchReport }');
  const lines = report.text.split('\n');
  steps.forEach((step, i) => {
    const next = steps[i + 1]?.switched ?? report.at;
    const shown = step.shown === null ? 'never shown' : `${((step.shown - step.switched) / 1000).toFixed(2)} s to its run`;
    console.log(`selftest: ${step.flavor.padEnd(15)} ${shown}, step ${((next - step.switched) / 1000).toFixed(2)} s  (${lines[i]})`);
  });
  const total = (report.at - steps[0].switched) / 1000;
  console.log(`selftest: script, first switch to report ${total.toFixed(1)} s (${lines[lines.length - 1]})`);
} finally {
  await started.stop();
}
