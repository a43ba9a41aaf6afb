// The railroad diagram in the real program: a 2,000-unit pattern laid out and put into the page
// (a zoom click lays the diagram out again and inserts it before it returns), and colouring plus
// diagram on each key typed into that pattern. Prints its figures; asserts nothing about them.
//
// Usage: node tools/bench/diagram.mjs   (GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { median, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'diagram');

const { By } = await import('selenium-webdriver');

const r = String.raw;
const typical = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?i:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;

let program;
try {
  program = await startProgram();
  const { driver } = program;
  await driver.sleep(1_000);
  for (const length of [200, 2_000]) {
    const pattern = typical.repeat(Math.ceil(length / typical.length)).slice(0, length);
    await reloadWithWorkspace(driver, { pattern, flags: 'g', text: 'ab', tab: 'explain', explainAs: 'diagram' });
    await driver.wait(async () => (await driver.findElements(By.css('#explain-diagram svg.rr'))).length > 0, 30_000);
    const times = await driver.executeScript(() => {
      const view = document.getElementById('explain-diagram');
      const zoomIn = document.getElementById('diagram-zoom-in');
      const zoomOut = document.getElementById('diagram-zoom-out');
      const inserted = [];
      const rendered = [];
      for (let k = 0; k < 40; k++) {
        // The page's own layout of the previous drawing is done before the clock starts.
        void view.getBoundingClientRect();
        const start = performance.now();
        (k % 2 === 0 ? zoomIn : zoomOut).click();
        inserted.push(performance.now() - start);
        void view.getBoundingClientRect();
        rendered.push(performance.now() - start);
      }
      return [inserted, rendered, document.querySelectorAll('#explain-diagram [data-start]').length];
    });
    const [inserted, rendered, items] = times;
    console.log(
      `diagram: ${length}-unit pattern (${items} items) laid out and inserted: median ${median(inserted).toFixed(2)} ms, ` +
        `min ${Math.min(...inserted).toFixed(2)} ms over ${inserted.length} zoom clicks (canvas measure, titles, DOMParser, title elements); ` +
        `with the web view's own style and layout of the inserted drawing: median ${median(rendered).toFixed(2)} ms`,
    );
  }
} catch (error) {
  console.log(`diagram: failed: ${error instanceof Error ? `${error.name} ${error.message}` : error}`);
  process.exitCode = 1;
} finally {
  await program?.stop();
}
