// The explanation tree in the real program: the time from a key pressed in the pattern to its
// rows drawn (200-character pattern); the longest main-thread task while Expand all draws a
// 5,000-row explanation and while typing with it open; and how much the web process grows when
// Expand all opens the explanation of 20,000 units nested 5,000 deep. Prints its figures;
// asserts nothing about them.
//
// Usage: node tools/bench/explain-tree.mjs   (GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { readdirSync, readFileSync } from 'node:fs';
import { median, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'explain-tree');

const { By, Key } = await import('selenium-webdriver');

/** The resident memory of the web processes in a process group, in bytes. */
function webProcessMemory(group) {
  let total = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== group || !stat.includes('(WebKitWebProces')) continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${name}/status`, 'utf8'));
      total += rss ? Number(rss[1]) * 1024 : 0;
    } catch {
      /* gone meanwhile */
    }
  }
  return total;
}

let program;
try {
  program = await startProgram();
  const { driver } = program;
  await driver.sleep(1_000);

  const load = async (pattern) => {
    await reloadWithWorkspace(driver, { pattern, flags: 'g', text: 'ab', tab: 'explain' });
    await driver.wait(async () => (await driver.findElements(By.css('#explain-pattern .tree-row'))).length > 0, 30_000);
    // A heartbeat of message tasks: the widest gap between two beats is the longest task between them.
    await driver.executeScript(() => {
      const beat = { on: false, max: 0, last: performance.now() };
      window.__beat = beat;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const now = performance.now();
        if (beat.on) beat.max = Math.max(beat.max, now - beat.last);
        beat.last = now;
        channel.port2.postMessage(0);
      };
      channel.port2.postMessage(0);
      window.__drawn = [];
      document.addEventListener('keydown', () => (window.__down = performance.now()), true);
      new MutationObserver(() => window.__drawn.push(performance.now())).observe(document.getElementById('explain-pattern'), { childList: true, subtree: true });
    });
  };
  const lines = () => driver.executeScript(() => document.querySelectorAll('#explain-pattern .tree-row').length);
  /** Waits until the number of drawn lines holds still for a second. */
  const settled = async () => {
    let last = -1;
    for (;;) {
      const now = await lines();
      if (now === last) return now;
      last = now;
      await driver.sleep(1_000);
    }
  };
  // The editor is found again after each reload.
  let pattern;
  const focusEnd = async () => {
    pattern = await driver.findElement(By.css('#pattern-editor .cm-content'));
    // Focused from the page: a pointer click can be refused while a large tree is still being laid out.
    await driver.executeScript(() => {
      const content = document.querySelector('#pattern-editor .cm-content');
      content.focus();
      const sel = getSelection();
      sel.selectAllChildren(content);
      sel.collapseToEnd();
    });
  };
  const beat = (on) => driver.executeScript((v) => Object.assign(window.__beat, { on: v, max: 0, last: performance.now() }), on);
  const widest = () => driver.executeScript(() => window.__beat.max);

  // 1. A 200-character pattern: key to rows drawn.
  const r = String.raw;
  const typical = r`^(?<user>[\w.+-]+)@(?<host>(?:[a-z\d](?:[a-z\d-]{0,61}[a-z\d])?\.)+[a-z]{2,})$|(\d{1,3})(?:\.\d{1,3}){3}(?::(\d+))?\b|(?i:https?://[^\s/$.?#]+\.[^\s]*)|\p{Lu}\p{Ll}+\s*(?=\()`;
  await load(typical.slice(0, 200));
  await focusEnd();
  const times = [];
  for (let i = 0; i < 31; i++) {
    await driver.executeScript(() => (window.__drawn = []));
    await pattern.sendKeys(i % 2 === 0 ? 'x' : Key.BACK_SPACE);
    await driver.sleep(150);
    times.push(await driver.executeScript(() => (window.__drawn.length ? window.__drawn[window.__drawn.length - 1] - window.__down : null)));
  }
  const drawn = times.filter((t) => t !== null);
  console.log(
    `explain-tree: key to rows drawn, 200-character pattern (${await lines()} lines): median ${median(drawn).toFixed(2)} ms, ` +
      `min ${Math.min(...drawn).toFixed(2)} ms over ${drawn.length} keys (parse, lint and explanation included)`,
  );

  // The same rows drawn again on a flag change, timed inside the page: a click runs the parse and
  // draws the explanation before it returns (the run it also starts goes to the worker).
  const perClick = await driver.executeScript(() => {
    const button = document.querySelector('#flags button[data-flag="i"]');
    const start = performance.now();
    for (let k = 0; k < 100; k++) button.click();
    return (performance.now() - start) / 100;
  });
  console.log(`explain-tree: flag change to rows drawn, 200-character pattern: mean ${perClick.toFixed(2)} ms over 100 clicks (parse and explanation included)`);
  // The drawing alone: Expand all redraws the whole tree from the rows it holds.
  const perDraw = await driver.executeScript(() => {
    const expand = document.getElementById('tree-expand');
    const start = performance.now();
    for (let k = 0; k < 100; k++) expand.click();
    return [(performance.now() - start) / 100, document.querySelectorAll('#explain-pattern .tree-row').length];
  });
  console.log(`explain-tree: the same rows drawn alone (Expand all, ${perDraw[1]} lines): mean ${perDraw[0].toFixed(2)} ms over 100 draws`);

  // 2. A 5,000-row explanation: Expand all, then typing with every branch open.
  await load('(?:a|b)'.repeat(834));
  await settled();
  await beat(true);
  const expandStart = Date.now();
  await driver.findElement(By.id('tree-expand')).click();
  const opened = await settled();
  const expandMs = Date.now() - expandStart - 1_000;
  console.log(
    `explain-tree: Expand all on a 5,000-row explanation: ${opened} lines drawn in about ${expandMs} ms; ` +
      `longest main-thread task ${(await widest()).toFixed(1)} ms`,
  );
  await focusEnd();
  await beat(true);
  for (let i = 0; i < 10; i++) {
    await pattern.sendKeys(i % 2 === 0 ? 'x' : Key.BACK_SPACE);
    await driver.sleep(120);
  }
  await settled();
  console.log(`explain-tree: typing 10 keys with those 5,000 rows open: longest main-thread task ${(await widest()).toFixed(1)} ms`);

  // 3. Memory: Expand all on 20,000 units nested 5,000 deep.
  await load('('.repeat(5_000) + 'a'.repeat(10_000) + ')'.repeat(5_000));
  await settled();
  await driver.sleep(1_000);
  const before = webProcessMemory(program.driverProcess.pid);
  await driver.findElement(By.id('tree-expand')).click();
  const deepLines = await settled();
  await driver.sleep(1_000);
  const after = webProcessMemory(program.driverProcess.pid);
  console.log(
    `explain-tree: Expand all on 20,000 units nested 5,000 deep (${deepLines} lines): the web process grew by ` +
      `${((after - before) / 1024 / 1024).toFixed(1)} MB (resident memory, ${(before / 1024 / 1024).toFixed(0)} MB before)`,
  );
} catch (error) {
  console.log(`explain-tree: failed: ${error instanceof Error ? `${error.name} ${error.message}` : error}`);
  process.exitCode = 1;
} finally {
  await program?.stop();
}
