// Typing in the real program, as a person types: keys pressed through the X server (XTest, by
// tools/bench/key-watch.c), and the screen read where each character is to be drawn.
//
// 1. Key to drawn character: a key ("m", then BackSpace) pressed in the pattern, the replacement
//    and the test text, beside the same key in a plain text box of the same window (the skipped
//    folders of Settings), and in a plain editable element (WebKit's own editing of an element, which
//    the editors are built on, with none of their code) and a plain text box put beside the
//    pattern: the time until the screen changed where the character goes; and the pattern's keys
//    again at the end of a pattern that matches nothing before or after them, where the key changes
//    nothing but the editor's own line; and the pattern's keys typed in quick succession, each
//    60 ms after the last was drawn. First on a small text,
//    then on a 5 MB log (45,444 lines, PCRE2) where each key in the pattern sets off a run over the
//    whole text.
// 2. On that 5 MB text: each key of "ERROR user=(\w+)" typed into an empty pattern, from the key to
//    its final count and marks (the page's own clock: the key reaching the page, the last change of
//    the status line after it); a key in the text to its echo on the screen; and the replacement
//    "<$1>" typed in Replace mode, from its last key until the result pane settled.
//
// Prints medians with the load average; asserts nothing about them.
//
//   node tools/bench/typing.mjs   (GLIMMET_BINARY overrides build/host/glimmet; starts its own display)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { median, reloadWithWorkspace, runInsideDisplay, startProgram } from './lib/program.mjs';

runInsideDisplay(import.meta.url, 'typing');

const top = new URL('../..', import.meta.url).pathname;
const load = () => loadavg()[0].toFixed(1);

/** key-watch, built against the system's X libraries. */
function buildKeyWatch() {
  const out = join(top, 'build/bench');
  mkdirSync(out, { recursive: true });
  const program = join(out, 'key-watch');
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'x11', 'xext', 'xtst'], { encoding: 'utf8' }).stdout.trim().split(/\s+/).filter(Boolean);
  const built = spawnSync('cc', ['-O2', '-o', program, join(top, 'tools/bench/key-watch.c'), ...flags], { stdio: 'inherit' });
  if (built.status !== 0) process.exit(1);
  return program;
}

/** The key watcher: one command a line, one answer a line. */
function startKeyWatch() {
  const child = spawn(buildKeyWatch(), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffered = '';
  const lines = [];
  let waiting = null;
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    buffered += chunk;
    for (let at; (at = buffered.indexOf('\n')) >= 0; buffered = buffered.slice(at + 1)) lines.push(buffered.slice(0, at));
    waiting?.();
  });
  const next = async () => {
    while (lines.length === 0) await new Promise((go) => (waiting = go));
    waiting = null;
    return lines.shift();
  };
  return {
    ready: next(),
    async ask(command) {
      child.stdin.write(command + '\n');
      return next();
    },
    stop: () => child.kill(),
  };
}

/** The X name of the key that types `character`. */
const keyName = (character) =>
  ({ ' ': 'space', '(': 'parenleft', ')': 'parenright', '\\': 'backslash', '+': 'plus', '=': 'equal', '<': 'less', '>': 'greater', '$': 'dollar' })[character] ??
  character;

// A log of 45,444 lines, 5 MB, with a line "ERROR user=<name> …" every fourth line.
function bigLog() {
  const lines = [];
  const words = ['alpha', 'beta', 'gamma', 'delta', 'omega', 'kappa', 'sigma', 'theta'];
  for (let i = 0; i < 45_444; i++) {
    const level = i % 4 === 0 ? 'ERROR' : i % 4 === 1 ? 'WARN ' : 'INFO ';
    const head = `2026-12-${String(1 + (i % 28)).padStart(2, '0')} 12:${String(i % 60).padStart(2, '0')}:${String((i * 7) % 60).padStart(2, '0')} ${level} user=${words[i % 8]}${i % 97}`;
    lines.push((head + ' request handled in the usual way, nothing further to report here '.repeat(2)).slice(0, 109));
  }
  return lines.join('\n') + '\n';
}

const program = await startProgram();
const watch = startKeyWatch();
try {
  await watch.ready;
  const { driver } = program;
  await driver.manage().setTimeouts({ script: 120_000 });

  const startWith = async (record) => {
    await reloadWithWorkspace(driver, record);
    await driver.wait(
      () =>
        driver.executeScript(
          (pattern) => (pattern === '' ? document.querySelector('#pattern-editor .cm-content') !== null : /matches/.test(document.getElementById('status').textContent)),
          record.pattern,
        ),
      60_000,
    );
  };
  // Where the page's corner is on the screen: a square of a colour nothing else has, found there.
  const origin = async () => {
    await driver.executeAsyncScript((done) => {
      const mark = document.createElement('div');
      mark.id = 'bench-corner';
      mark.style.cssText = 'position:fixed;left:0;top:0;width:8px;height:8px;background:#12fe34;z-index:2147483647';
      document.body.append(mark);
      requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));
    });
    // The screen may show the square a moment after the page drew it, on a busy machine.
    let found = null;
    for (let tries = 0; tries < 100 && !found; tries++) {
      found = /^at (\d+) (\d+)$/.exec(await watch.ask('find 12fe34'));
      if (!found) await driver.sleep(100);
    }
    await driver.executeScript(() => document.getElementById('bench-corner').remove());
    if (!found) throw new Error('the page was not found on the screen');
    return { x: Number(found[1]), y: Number(found[2]) };
  };
  // The carets don't blink during a measure: a blink would read as the character drawn.
  const hideCarets = () =>
    driver.executeScript(() => {
      const style = document.createElement('style');
      style.textContent = '.cm-cursorLayer { visibility: hidden !important } textarea, input { caret-color: transparent !important }';
      document.head.append(style);
    });
  // Waits until the page has changed nothing of the status line, the result and the editors for
  // 300 ms (at most 30 s): the runs the last key set off are over.
  const settle = () =>
    driver.executeAsyncScript((done) => {
      let last = performance.now();
      const observer = new MutationObserver(() => (last = performance.now()));
      for (const id of ['status', 'result-count', 'pattern-editor', 'text-editor', 'replace-editor']) {
        observer.observe(document.getElementById(id), { subtree: true, childList: true, characterData: true, attributes: true });
      }
      const began = performance.now();
      const poll = () => {
        const now = performance.now();
        if (now - last >= 300 || now - began > 30_000) {
          observer.disconnect();
          done();
        } else setTimeout(poll, 20);
      };
      poll();
    });

  /**
   * The screen area where the next character typed at the caret goes, on the screen: the cell of
   * one character after the caret of the pattern or the replacement, or the first character of the
   * test text or a plain text box (typed at its start, the character replaces what that cell showed).
   */
  const cellAtCaret = (at, field) =>
    driver.executeAsyncScript((field, done) => {
      const element = document.getElementById(field);
      if (element.localName === 'textarea') {
        element.focus();
        element.setSelectionRange(0, 0);
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        const probe = document.createElement('span');
        probe.style.cssText = `font:${style.font};position:absolute;visibility:hidden;white-space:pre`;
        probe.textContent = 'm';
        document.body.append(probe);
        const width = probe.getBoundingClientRect().width;
        probe.remove();
        const left = box.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft);
        const top = box.top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
        return done({ left, top, width, height: parseFloat(style.lineHeight) || width * 2 });
      }
      if (element.isContentEditable) {
        element.focus();
        const range = document.createRange();
        range.setStart(element.firstChild, 0);
        range.setEnd(element.firstChild, 1);
        const box = range.getBoundingClientRect();
        getSelection().setBaseAndExtent(element.firstChild, 0, element.firstChild, 0);
        return done({ left: box.left, top: box.top, width: box.width, height: box.height });
      }
      const view = element.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      // The end of the pattern or replacement; the start of the text, whose first line may run
      // past the editor's edge (a character typed there moves the line's first one).
      const head = field === 'text-editor' ? 0 : view.state.doc.length;
      view.dispatch({ selection: { anchor: head }, scrollIntoView: true });
      // Measured once the editor has scrolled there and drawn it.
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          const caret = view.coordsAtPos(head);
          done({ left: caret.left, top: caret.top, width: view.defaultCharacterWidth, height: caret.bottom - caret.top });
        }),
      );
    }, field).then((cell) => ({
      x: Math.round(at.x + cell.left + 2),
      y: Math.round(at.y + cell.top + 1),
      w: Math.max(2, Math.floor(cell.width) - 3),
      h: Math.max(2, Math.floor(cell.height) - 2),
    }));

  /**
   * Presses "m" then BackSpace `pairs` times in `field`, each after `between` (by default, once the
   * page settled); answers the ms of each to its drawing.
   */
  const drawTimes = async (at, field, pairs, between = settle) => {
    await settle();
    const cell = await cellAtCaret(at, field);
    const times = [];
    for (let i = 0; i < pairs; i++) {
      for (const key of ['m', 'BackSpace']) {
        const answer = await watch.ask(`key ${cell.x} ${cell.y} ${cell.w} ${cell.h} ${key} 10`);
        const drawn = /^drawn ([\d.]+)$/.exec(answer);
        if (drawn) times.push(Number(drawn[1]));
        await between();
      }
    }
    return times;
  };
  const describe = (times, what = 'keys') =>
    times.length === 0
      ? 'never seen'
      : `median ${median(times).toFixed(1)} ms, min ${Math.min(...times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${times.length} ${what}`;

  /** Key to drawn character in each editor beside Settings' text box, on the workbench as it stands. */
  const sideBySide = async (what) => {
    const at = await origin();
    for (const [field, name] of [
      ['pattern-editor', 'pattern'],
      ['replace-editor', 'replacement'],
      ['text-editor', 'test text'],
    ]) {
      const times = await drawTimes(at, field, 8);
      console.log(`typing: key to drawn character, ${what}, ${name}: ${describe(times)}; load ${load()}; target ≤ one frame`);
    }
    // The same keys at the end of a pattern that matches nothing either way: the editor's own
    // drawing, with no marks or result for the key to change.
    const setPattern = (text) =>
      driver.executeScript((text) => {
        const view = document.querySelector('#pattern-editor .cm-content').cmTile.root.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      }, text);
    const pattern = await driver.executeScript(() => document.querySelector('#pattern-editor .cm-content').cmTile.root.view.state.doc.toString());
    await setPattern(`${pattern}zzz`);
    const unchanged = await drawTimes(at, 'pattern-editor', 8);
    await setPattern(pattern);
    console.log(`typing: key to drawn character, ${what}, pattern, a key that changes no match: ${describe(unchanged)}; load ${load()}`);
    // Keys in quick succession, as a person types: each 60 ms after the last was drawn, while the
    // run and the analysis the last set off are still being drawn.
    const quick = await drawTimes(at, 'pattern-editor', 12, () => driver.sleep(60));
    console.log(`typing: key to drawn character, ${what}, pattern, keys 60 ms apart: ${describe(quick)}; load ${load()}; target ≤ one frame`);
    // WebKit's own editing with no editor code, in the pattern's row, typed at its start (each is
    // taken away again after): an editable element of the same font, which the editors are built
    // on, and a plain text box, the kind Settings' is, so that where it stands is the same.
    for (const [kind, name] of [
      ['div', 'a plain editable element'],
      ['textarea', 'a plain text box'],
    ]) {
      await driver.executeScript((kind) => {
        const plain = document.createElement(kind);
        plain.id = 'bench-editable';
        plain.spellcheck = false;
        if (kind === 'div') {
          plain.contentEditable = 'true';
          plain.textContent = 'abcdef';
        } else {
          plain.value = 'abcdef';
          plain.rows = 1;
        }
        plain.style.cssText = 'width:120px;white-space:pre;font-family:var(--mono)';
        document.getElementById('pattern-editor').before(plain);
      }, kind);
      const plainTimes = await drawTimes(await origin(), 'bench-editable', 8);
      await driver.executeScript(() => document.getElementById('bench-editable').remove());
      console.log(`typing: key to drawn character, ${what}, ${name} beside the pattern: ${describe(plainTimes)}; load ${load()}`);
    }
    await driver.executeScript(() => document.getElementById('settings').click());
    await driver.executeScript(() => document.getElementById('settings-tab-files').click());
    await driver.wait(() => driver.executeScript(() => document.getElementById('setting-skipFolders')?.offsetParent !== null), 10_000);
    const times = await drawTimes(at, 'setting-skipFolders', 8);
    console.log(`typing: key to drawn character, ${what}, Settings’ plain text box: ${describe(times)}; load ${load()}`);
    await driver.executeScript(() => document.querySelector('dialog[open]')?.close());
  };

  // A small text first.
  const small = bigLog().split('\n').slice(0, 40).join('\n') + '\n';
  await startWith({ flavor: 'pcre2', pattern: 'ERROR user=(\\w+)', flags: 'g', text: small, replace: true, replacement: '<$1>' });
  await hideCarets();
  // Keys typed in the first seconds after the page is loaded, while the work its start sets going
  // after its first frame goes on, are drawn up to twice as slowly: these figures are of the page
  // at rest.
  await driver.sleep(10_000);
  await sideBySide('40 lines');

  // The 5 MB log, pasted into the text editor as one edit (too large for the stored workspace).
  const log = bigLog();
  await startWith({ flavor: 'pcre2', pattern: '', flags: 'g', text: '', replace: false });
  await hideCarets();
  await driver.executeScript((text) => {
    const content = document.querySelector('#text-editor .cm-content');
    content.focus();
    const data = new DataTransfer();
    data.setData('text/plain', text);
    content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, log);
  await driver.wait(() => driver.executeScript((n) => document.querySelector('#text-editor .cm-content').cmTile.root.view.state.doc.length === n, log.length), 120_000);

  // Page-side clocks: each key's event time, and every change of the status line and the result's count.
  await driver.executeScript(() => {
    const bench = { keys: [], status: [], result: [] };
    window.__typing = bench;
    // The page's clock when the key reaches it (an event's own time is the X server's, on another clock).
    document.addEventListener('keydown', () => bench.keys.push(performance.now()), true);
    new MutationObserver(() => bench.status.push([performance.now(), document.getElementById('status').textContent])).observe(
      document.getElementById('status'),
      { childList: true, characterData: true, subtree: true },
    );
    const result = new MutationObserver(() => bench.result.push([performance.now(), document.getElementById('result-count').textContent]));
    for (const id of ['result-count', 'result-editor']) result.observe(document.getElementById(id), { childList: true, characterData: true, subtree: true });
  });
  const clear = () => driver.executeScript(() => Object.assign(window.__typing, { keys: [], status: [], result: [] }));

  // Each key of the pattern, from the key to the final count and marks.
  const pattern = 'ERROR user=(\\w+)';
  await driver.executeScript(() => document.querySelector('#pattern-editor .cm-content').cmTile.root.view.focus());
  await settle();
  const toMarks = [];
  let lastStatus = '';
  for (const character of pattern) {
    await clear();
    await watch.ask(`press ${keyName(character)}`);
    await settle();
    const [key, changes] = await driver.executeScript(() => [window.__typing.keys.at(-1), window.__typing.status]);
    const final = changes.at(-1);
    if (key !== undefined && final) toMarks.push(final[0] - key);
    lastStatus = final?.[1] ?? lastStatus;
  }
  const typed = await driver.executeScript(() => document.querySelector('#pattern-editor .cm-content').cmTile.root.view.state.doc.toString());
  console.log(
    `typing: 5 MB (45,444 lines, pcre2), each key of ${pattern} to its final count and marks: ${describe(toMarks)} ` +
      `(typed "${typed}", last status "${lastStatus}"); load ${load()}; target ≤ 250 ms quiet`,
  );
  const at = await origin();
  console.log(`typing: key to drawn character, 5 MB, pattern: ${describe(await drawTimes(at, 'pattern-editor', 6))}; load ${load()}; target ≤ one frame`);
  console.log(`typing: key to drawn character (text echo), 5 MB, test text: ${describe(await drawTimes(at, 'text-editor', 6))}; load ${load()}; target ≤ one frame`);

  // The replacement, typed in Replace mode: its last key to the result pane settled.
  await driver.executeScript(() => document.getElementById('replace-toggle').click());
  await settle();
  await driver.executeScript(() => document.querySelector('#replace-editor .cm-content').cmTile.root.view.focus());
  const settles = [];
  for (let round = 0; round < 3; round++) {
    await driver.executeScript(() => {
      const view = document.querySelector('#replace-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: '' } });
    });
    await settle();
    await clear();
    for (const character of '<$1>') await watch.ask(`press ${keyName(character)}`);
    await settle();
    const [key, changes] = await driver.executeScript(() => [window.__typing.keys.at(-1), window.__typing.result]);
    if (key !== undefined && changes.length > 0) settles.push(changes.at(-1)[0] - key);
  }
  const [count, replacement] = await driver.executeScript(() => [
    document.getElementById('result-count').textContent,
    document.querySelector('#replace-editor .cm-content').cmTile.root.view.state.doc.toString(),
  ]);
  console.log(`typing: 5 MB, replacement "${replacement}" typed, its last key to the result settled: ${describe(settles, 'rounds')} (result "${count}"); load ${load()}`);
} catch (error) {
  console.log(`typing: failed: ${error instanceof Error ? error.message : error}`);
  process.exitCode = 1;
} finally {
  watch.stop();
  await program.stop();
}
