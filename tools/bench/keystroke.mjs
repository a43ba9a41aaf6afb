// Keystroke benchmark in the real program: the time from a key pressed in the pattern editor to
// the updated marks and status line, `javascript` flavor, over 1 MB of text with 10,000 matches
// (median of many keystrokes), and `pcre2` over a log of 5 MB in 45,444 lines with the pattern
// `ERROR user=(\w+)`; and how many runs reach the worker when 20 characters are typed in one
// burst. Prints its figures, with the load average; asserts nothing about them.
//
// Usage: node tools/bench/keystroke.mjs   (GLIMMET_BINARY overrides build/host/glimmet)
// Needs a display and a session bus: it re-runs itself under xvfb-run and dbus-run-session.

import { loadavg } from 'node:os';
import { instrumentRuns, median, pasteAsText, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'keystroke');

const { By, Key } = await import('selenium-webdriver');

let program;
try {
  program = await startProgram();
  const { driver } = program;

  // 10,000 lines of 100 characters, each with one "item <number>": 1,000,000 units, 10,000 matches.
  const lines = [];
  for (let i = 0; i < 10_000; i++) {
    const head = `item ${String(i).padStart(5, '0')} `;
    lines.push((head + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
  }
  await reloadWithWorkspace(driver, { flavor: 'javascript', pattern: 'item \\d+', flags: 'g', text: lines.join('\n') + '\n' });
  const statusText = () => driver.executeScript(() => document.getElementById('status').textContent);
  await driver.wait(async () => /^10000 matches/.test(await statusText()), 60_000).catch(async (e) => {
    const seen = await driver.executeScript(() => [document.getElementById('status').textContent, localStorage.getItem('glimmet:v1')?.length, document.getElementById('error').textContent]);
    throw new Error(`the 1 MB text did not load (status, stored length, error: ${JSON.stringify(seen)}): ${e.message}`);
  });

  // Page-side clocks: the key's arrival, the run posted to the worker, its answer's arrival, and
  // each change of the status line (written with the marks). Posts and answers are counted
  // before the page's own handler sees them. Made again after a reload.
  const instrument = () => driver.executeScript(instrumentRuns, ['status']);
  await instrument();
  let pattern = await driver.findElement(By.css('#pattern-editor .cm-content'));
  const focusPatternEnd = async () => {
    await pattern.click();
    await driver.executeScript(() => {
      const sel = getSelection();
      const content = document.querySelector('#pattern-editor .cm-content');
      sel.selectAllChildren(content);
      sel.collapseToEnd();
    });
  };

  /** Pastes `text` over the text editor's as one edit (too large for the stored workspace to carry it). */
  const pasteText = (text) => driver.executeScript(pasteAsText, text);

  let pressed = 0;
  let flavor = 'javascript';
  let expected = '10000 matches';
  let size = '1 MB, 10,000 matches';
  /** Presses `rounds` keys in the pattern, each after the last one's marks, and prints the medians. */
  const timeKeys = async (rounds, what, target, inText = false) => {
    // A key in the pattern, or at the start of the text (which then goes to the engine again).
    const field = inText ? await driver.findElement(By.css('#text-editor .cm-content')) : pattern;
    if (inText) {
      await field.click();
      await driver.executeScript(() => {
        const sel = getSelection();
        sel.selectAllChildren(document.querySelector('#text-editor .cm-line'));
        sel.collapseToStart();
      });
    } else await focusPatternEnd();
    const times = [];
    const toPost = [];
    const toAnswer = [];
    const handling = [];
    const running = [];
    for (let i = 0; i < rounds; i++) {
      // "item \d+ " and "item \d+" both match every line.
      await driver.executeScript(() => (window.__bench.changed = []));
      await field.sendKeys(pressed++ % 2 === 0 ? ' ' : Key.BACK_SPACE);
      const t = await driver.wait(
        () =>
          driver.executeScript((expected) => {
            const b = window.__bench;
            const after = b.changed.filter((t) => t >= b.down && document.getElementById('status').textContent.startsWith(expected));
            return after.length ? after[after.length - 1] - b.down : null;
          }, expected),
        30_000,
      );
      times.push(t);
      const split = await driver.executeScript(() => {
        const b = window.__bench;
        return [b.postAt - b.down, b.answerAt - b.down, b.handled, b.elapsed];
      });
      toPost.push(split[0]);
      toAnswer.push(split[1]);
      handling.push(split[2]);
      running.push(split[3]);
      await driver.sleep(350);
    }
    const status = await statusText();
    console.log(
      `keystroke: ${what.includes('in the text') ? 'text' : 'pattern'} key to updated marks, ${flavor}, ${size}${what}: median ${median(times).toFixed(1)} ms, ` +
        `min ${Math.min(...times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${rounds} keys (last status "${status}"); target ${target}`,
    );
    console.log(
      `keystroke:   medians of the parts: key to run posted ${median(toPost).toFixed(1)} ms, key to answer received ${median(toAnswer).toFixed(1)} ms, ` +
        `the engine's run ${median(running).toFixed(1)} ms (as it reports it), the page handling the answer ${median(handling).toFixed(1)} ms ` +
        `(min ${Math.min(...handling).toFixed(1)} ms${what ? '' : '; target ≤ 3 ms'}); load ${loadavg()[0].toFixed(1)}`,
    );
  };
  await timeKeys(31, '', '≤ 16 ms quiet, and ≤ 1.5 × the engine’s run');
  // With the Matches panel shown, each answer also redraws its first rows.
  await driver.findElement(By.id('tab-matches')).click();
  await timeKeys(15, ', Matches panel shown', '≤ 20 ms');

  // 4,999,000 characters, 49,990 lines that match: the engine stops at the match limit, 20,000.
  const bigLines = [];
  for (let i = 0; i < 49_990; i++) {
    const head = `item ${String(i).padStart(5, '0')} `;
    bigLines.push((head + 'lorem ipsum dolor sit amet '.repeat(4)).slice(0, 99));
  }
  await driver.findElement(By.id('tab-explain')).click();
  await pasteText(bigLines.join('\n') + '\n');
  await driver.wait(async () => /^20000\+ matches/.test(await statusText()), 120_000);
  expected = '20000+ matches';
  size = '5 MB, stopped at 20,000 matches';
  await timeKeys(15, '', '≤ 100 ms');
  await timeKeys(15, ', a key in the text', '≤ 100 ms', true);

  // What carrying 10,000 match records across a thread costs in this web view: a structured clone,
  // as postMessage makes one.
  const clone = await driver.executeScript(() => {
    const matches = [];
    for (let i = 0; i < 10_000; i++) matches.push({ start: i * 100, end: i * 100 + 10, groups: [] });
    const times = [];
    for (let k = 0; k < 7; k++) {
      const t = performance.now();
      structuredClone({ id: 1, ok: true, matches, truncated: false, elapsed: 1 });
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[3];
  });
  console.log(`keystroke: structured clone of 10,000 match records in the web view: median ${clone.toFixed(1)} ms`);
  // The same records as the worker sends them: packed into one array whose buffer is moved, then
  // unpacked into records again (the layout of the page's packed answers, here without groups).
  const moved = await driver.executeScript(() => {
    const matches = [];
    for (let i = 0; i < 10_000; i++) matches.push({ start: i * 100, end: i * 100 + 10, groups: [] });
    const times = [];
    for (let k = 0; k < 7; k++) {
      const t = performance.now();
      const positions = new Float64Array(3 * matches.length);
      for (let i = 0; i < matches.length; i++) {
        positions[3 * i] = matches[i].start;
        positions[3 * i + 1] = matches[i].end;
        positions[3 * i + 2] = matches[i].groups.length;
      }
      const arrived = structuredClone({ id: 1, ok: true, matches: { positions }, truncated: false, elapsed: 1 }, { transfer: [positions.buffer] });
      const back = new Array(matches.length);
      const p = arrived.matches.positions;
      for (let i = 0; i < back.length; i++) back[i] = { start: p[3 * i], end: p[3 * i + 1], groups: new Array(p[3 * i + 2]) };
      times.push(performance.now() - t);
    }
    return times.sort((a, b) => a - b)[3];
  });
  console.log(`keystroke: the same packed, moved and unpacked in the web view: median ${moved.toFixed(1)} ms`);

  // A log of 5 MB in 45,444 lines, every tenth an ERROR line, searched by PCRE2 for the users of
  // those lines; a space after the pattern and its removal both keep every match.
  const log = [];
  for (let i = 0; i < 45_444; i++) {
    const head = `2024-01-${String((i % 28) + 1).padStart(2, '0')} 12:00:${String(i % 60).padStart(2, '0')} ${i % 10 === 3 ? 'ERROR' : 'INFO'} user=u${i % 977} id=${i} `;
    log.push((head + 'did something quite ordinary here, and then went on with the next thing '.repeat(2)).slice(0, 109));
  }
  await reloadWithWorkspace(driver, { flavor: 'pcre2', pattern: 'ERROR user=(\\w+)', flags: 'g', text: 'x' });
  await driver.wait(async () => /^0 matches/.test(await statusText()), 60_000);
  pattern = await driver.findElement(By.css('#pattern-editor .cm-content'));
  await instrument();
  await pasteText(log.join('\n') + '\n');
  flavor = 'pcre2';
  expected = `${log.filter((line) => line.includes(' ERROR ')).length} matches`;
  size = `5 MB in 45,444 lines, ERROR user=(\\w+), ${expected}`;
  await driver.wait(async () => (await statusText()).startsWith(expected), 120_000);
  pressed = 0;
  await timeKeys(15, '', '≤ 250 ms quiet');

  // Burst: the runs the page posts while 20 characters are typed at once.
  await driver.executeScript(() => Object.assign(window.__bench, { posted: 0, afterWaiting: 0, answered: 0, inFlight: 0, maxInFlight: 0 }));
  await pattern.sendKeys('(?:abcdefghijklmn)?x');
  await driver.sleep(500);
  await driver.wait(async () => (await driver.executeScript(() => window.__bench.inFlight)) === 0, 10_000);
  const burst = await driver.executeScript(() => window.__bench);
  console.log(
    `keystroke: 20 characters typed in one burst: ${burst.posted} runs posted (${burst.afterWaiting} of them after waiting in the one-slot queue), ` +
      `${20 - burst.posted} replaced while waiting and never sent, at most ${burst.maxInFlight} in flight`,
  );
} catch (error) {
  console.log(`keystroke: failed: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
} finally {
  await program?.stop();
}
