// Find beside Replace in the real program: the time from a key pressed at the end of the pattern to
// its final count and marks, over a dpkg log of 4.8 MB in Find mode and in Replace mode (with the
// replacement `#define $1`), for JavaScript (the web view's own engine) and PCRE2 (WebAssembly).
// Replace mode is done when the status line, the result pane's count and its marks all show the
// key's run. Prints the medians with the parts of the page's own clock (key to the run posted, to
// its answer, the page handling the answer) and the load average; asserts nothing.
//
//   node tools/bench/replace-typing.mjs [KEYS]   (7 by default; GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { loadavg } from 'node:os';
import { instrumentRuns, median, pasteAsText, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'replace-typing');

const { By, Key } = await import('selenium-webdriver');
const keys = Number(process.argv[2] ?? 7);

// A dpkg log: 4.8 MB in lines of about 70 characters, every sixth line a half-installed or
// half-configured package, so that the pattern's count stays below the match limit.
const states = ['installed', 'unpacked', 'half-configured', 'config-files', 'triggers-pending', 'half-installed', 'not-installed'];
const lines = [];
let size = 0;
for (let i = 0; size < 4_800_000; i++) {
  const state = i % 6 === 0 ? states[(i / 6) % 2 === 0 ? 2 : 5] : states[[0, 1, 3, 4, 6][i % 5]];
  const line = `2024-03-${String((i % 28) + 1).padStart(2, '0')} 10:${String(i % 60).padStart(2, '0')}:${String((i * 7) % 60).padStart(2, '0')} status ${state} lib${'abcdefgh'[i % 8]}pkg${i % 997}:amd64 ${i % 13}.${i % 7}-${i % 5}`;
  lines.push(line);
  size += line.length + 1;
}
const text = lines.join('\n') + '\n';
const expected = `${lines.filter((line) => / status half-\w+/.test(line)).length} matches`;
const expectedCount = `${expected.split(' ')[0].replace(/\B(?=(\d{3})+$)/g, ',')} replacements`;

let program;
try {
  program = await startProgram();
  const { driver } = program;
  const statusText = () => driver.executeScript(() => document.getElementById('status').textContent);
  const figures = [];
  for (const flavor of ['javascript', 'pcre2']) {
    await reloadWithWorkspace(driver, { flavor, pattern: 'status (half-\\w+)', flags: 'g', replacement: '#define $1', text: 'x' });
    await driver.wait(async () => /^0 matches/.test(await statusText()), 120_000);
    // Page-side clocks: the key, the run posted to the worker, its answer and the page's handling of
    // it, and each change of the status line, the result's count and its marks.
    await driver.executeScript(instrumentRuns, ['status', 'result-count', 'result-editor']);
    await driver.executeScript(() => {
      const bench = window.__bench;
      // The result editor's own update, within the page's handling.
      const result = document.querySelector('#result-editor .cm-content').cmTile.root.view;
      const dispatch = result.dispatch;
      result.dispatch = (...args) => {
        const began = performance.now();
        try {
          return dispatch.apply(result, args);
        } finally {
          bench.result = performance.now() - began;
        }
      };
    });
    await driver.executeScript(pasteAsText, text);
    await driver.wait(async () => (await statusText()).startsWith(expected), 120_000);
    const pattern = await driver.findElement(By.css('#pattern-editor .cm-content'));
    for (const mode of ['find', 'replace']) {
      await driver.findElement(By.id(mode === 'find' ? 'find-mode' : 'replace-toggle')).click();
      // Done: the status line has the count, and in Replace mode the result's count and marks are the
      // run's; after a key, once the key's run has been answered.
      const done = () =>
        driver.executeScript(
          (mode, expected, expectedCount) => {
            const b = window.__bench;
            if (b.down > 0 && !(b.postAt > b.down && b.answerAt > b.postAt)) return false;
            if (!document.getElementById('status').textContent.startsWith(expected)) return false;
            if (mode === 'find') return true;
            const pane = document.getElementById('result-pane');
            return !pane.hidden && document.getElementById('result-count').textContent === expectedCount && document.querySelector('#result-editor .r') !== null;
          },
          mode,
          expected,
          expectedCount,
        );
      await driver.executeScript(() => (window.__bench.down = 0));
      await driver.wait(done, 120_000);
      await pattern.click();
      await driver.executeScript(() => {
        const sel = getSelection();
        sel.selectAllChildren(document.querySelector('#pattern-editor .cm-content'));
        sel.collapseToEnd();
      });
      const rows = [];
      // Even, so that the pattern ends as it began.
      let pressed = 0;
      for (let i = 0; i < 2 * Math.ceil(keys / 2); i++) {
        await driver.executeScript(() => Object.assign(window.__bench, { changed: [], result: 0 }));
        // "status (half-\w+) " and "status (half-\w+)" both match the same lines.
        await pattern.sendKeys(pressed++ % 2 === 0 ? ' ' : Key.BACK_SPACE);
        await driver.wait(done, 60_000).catch(async (e) => {
          const seen = await driver.executeScript(() => [window.__bench, document.getElementById('status').textContent, document.getElementById('result-count').textContent]);
          throw new Error(`${flavor} ${mode}: the key's run did not show (${JSON.stringify(seen)}): ${e.message}`);
        });
        // Whatever the page still draws of the answer comes within two frames.
        await driver.executeAsyncScript((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        rows.push(
          await driver.executeScript(() => {
            const b = window.__bench;
            const last = b.changed.filter((t) => t >= b.down).pop() ?? b.answerAt;
            return { total: last - b.down, post: b.postAt - b.down, answer: b.answerAt - b.down, handled: b.handled, elapsed: b.elapsed, result: b.result };
          }),
        );
        await driver.sleep(300);
      }
      figures.push({ flavor, mode, rows });
    }
  }
  const ms = (rows, key) => median(rows.map((row) => row[key])).toFixed(0);
  console.log(`replace-typing: a key at the end of status (half-\\w+) over a 4.8 MB log, ${expected}, Find beside Replace (#define $1) (medians of ${keys} keys; ms; load ${loadavg()[0].toFixed(1)}):`);
  for (const { flavor, mode, rows } of figures) {
    console.log(
      `replace-typing:   ${flavor} ${mode}: key to final count and marks ${ms(rows, 'total')} (max ${Math.max(...rows.map((r) => r.total)).toFixed(0)}); ` +
        `key to run posted ${ms(rows, 'post')}, to answer ${ms(rows, 'answer')}, the engine's run ${ms(rows, 'elapsed')}, the page handling the answer ${ms(rows, 'handled')}${mode === 'replace' ? ` (of which the result editor ${ms(rows, 'result')})` : ''}`,
    );
  }
  for (const flavor of ['javascript', 'pcre2']) {
    const [find, replace] = ['find', 'replace'].map((mode) => median(figures.find((f) => f.flavor === flavor && f.mode === mode).rows.map((r) => r.total)));
    console.log(`replace-typing:   ${flavor}: Replace ${(replace / find).toFixed(1)} × Find; target ≤ 2 × and ≤ 250 ms quiet`);
  }
} catch (error) {
  console.log(`replace-typing: failed: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
} finally {
  await program?.stop();
}
