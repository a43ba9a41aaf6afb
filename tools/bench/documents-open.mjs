// Opening a large document in the real program: a 49 MB text file and a project holding the same
// text, each handed to the running program as a second start would hand it (the file on the command
// line). Each figure is the time from the hand-over until the text is in the editor and the page
// answers again, and the web process's peak resident memory above what it held before, sampled
// from /proc every 5 ms; the median of ROUNDS rounds, each in a fresh program. The project is then
// edited and saved back (Ctrl+S), timed until the new file is in place, its memory sampled alike,
// with the longest task of the page's main thread until the page marks the save done.
//
//   node tools/bench/documents-open.mjs [ROUNDS]   (3 by default; GLIMMET_BINARY overrides build/host/glimmet)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, pageBundle, startBenchProgram, webProcessRss } from './lib/program.mjs';
import { printFigure } from './lib/figures.mjs';

const { startGlimmet, glimmetBinary } = await startBenchProgram(import.meta.url);
const rounds = Number(process.argv[2] ?? 3);

// Prose of words from a small list in a fixed pseudo-random order, in lines of about 70 characters.
let seed = 11;
const words = ['regular', 'expression', 'pattern', 'match', 'group', 'flavor', 'engine', 'text', 'line', 'the', 'a', 'of', 'größe', 'façade'];
const lines = [];
let size = 0;
while (size < 49_000_000) {
  let line = '';
  while (line.length < 70) line += `${words[(seed = (seed * 1103515245 + 12345) % 2147483648) % words.length]} `;
  lines.push(line);
  size += line.length + 1;
}
const text = `${lines.join('\n')}\n`;
const folder = realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-bench-open-')));
const textFile = join(folder, 'large.txt');
const projectFile = join(folder, 'large.glimmet');
writeFileSync(textFile, text);
const projectText = `${JSON.stringify({ format: 'glimmet-project', version: 1, flavor: 'pcre2', pattern: 'zqx{3}', flags: 'g', text }, null, 2)}\n`;
writeFileSync(projectFile, projectText);

/** The page's own decoding of a document's bytes, as a page script: `globalThis.benchDecode(bytes)`
 * (which may overwrite the bytes). */
const pageDecoding = await pageBundle(`
  import { decodeLatin1Text } from './files/reader';
  globalThis.benchDecode = (bytes) => decodeLatin1Text(bytes) ?? new TextDecoder().decode(bytes);`);

/**
 * The page's read of a file as its file bridge reads it, a page script: by the extension's road
 * where it is, else through the scheme and unpacked where packed. `lap` names each part as it ends.
 */
const readBytes = `
    async function readBytes(path, lap = () => {}) {
      const road = window.__glimmetBytesRoad === true;
      let delivered;
      const receive = window.__glimmetBytes;
      if (road) window.__glimmetBytes = (id, buffer) => { delivered = buffer; };
      try {
        const response = await fetch('/__ipc/fs_read_file', { method: 'POST', headers: { 'content-type': 'application/json', ...(road ? { 'x-glimmet-bytes': 'fd' } : {}) }, body: JSON.stringify({ path }) });
        const type = response.headers.get('content-type');
        if (type.startsWith('application/x-glimmet-bytes')) {
          await response.text();
          while (!delivered) await new Promise((r) => setTimeout(r, 1));
          lap('host answer (one memory file)');
          return new Uint8Array(delivered);
        }
        if (type.startsWith('application/zlib')) {
          const packed = await response.arrayBuffer();
          lap('host answer (packed, ' + (packed.byteLength / 1e6).toFixed(1) + ' MB)');
          const bytes = new Uint8Array(await new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
          lap('unpacking');
          return bytes;
        }
        if (!response.ok) throw new Error(await response.text());
        const bytes = new Uint8Array(await response.arrayBuffer());
        lap('host answer (raw)');
        return bytes;
      } finally {
        window.__glimmetBytes = receive;
      }
    }`;

/** Hands `file` to the running program as a second start would, and waits until its text is in the editor. */
async function handOver({ driver, env }, file) {
  const second = spawn(glimmetBinary, [file], { env, stdio: 'ignore' });
  try {
    return await driver.executeAsyncScript(`
      const [expected, done] = arguments;
      const view = () => document.querySelector('#text-editor .cm-content').cmTile.root.view;
      const poll = () => (view().state.doc.length >= expected ? done(view().state.doc.length) : setTimeout(poll, 20));
      poll();`, text.length - 1);
  } finally {
    second.kill();
  }
}

/**
 * Where an open's memory goes: in a fresh program that has opened the text file once (so that the
 * page may read it) and then emptied the text and the pattern, each form of the text made in turn,
 * as opening makes it, the web process's peak during the step and what it holds after it, above
 * what it held at rest. The forms are kept on the page's global object until the end.
 */
async function memorySteps() {
  const started = await startGlimmet();
  try {
    const { driver } = started;
    await driver.manage().setTimeouts({ script: 600_000 });
    await handOver(started, textFile);
    const editor = (id) => `document.querySelector('#${id} .cm-content').cmTile.root.view`;
    const setDoc = (id, value) => `(${editor(id)}).dispatch({ changes: { from: 0, to: (${editor(id)}).state.doc.length, insert: ${value} } });`;
    await driver.executeScript(`${setDoc('text-editor', "''")} ${setDoc('pattern-editor', "''")}`);
    await new Promise((resolve) => setTimeout(resolve, 8_000));
    const own = started.processes();
    const rest = webProcessRss(own);
    const steps = [
      ['its bytes from the host', `window.__bytes = await readBytes(path);`],
      ['decoded to a string as the page decodes it', `window.__text = globalThis.benchDecode(window.__bytes);`],
      ['the bytes let go', `window.__bytes = null;`],
      ['the string in the editor, no pattern', setDoc('text-editor', 'window.__text')],
      ['the pattern run over it', setDoc('pattern-editor', "'zqx{3}'")],
    ];
    const figures = [];
    await driver.executeScript(pageDecoding);
    for (const [name, step] of steps) {
      let peak = webProcessRss(own);
      const sampler = setInterval(() => (peak = Math.max(peak, webProcessRss(own))), 5);
      await driver.executeAsyncScript(`const [path, done] = arguments; ${readBytes} (async () => { ${step} })().then(done);`, textFile);
      // The page answers again at once; what the step set going (a run in a worker) goes on a while.
      await new Promise((resolve) => setTimeout(resolve, 3_000));
      clearInterval(sampler);
      figures.push(`${name} +${((peak - rest) / 1024).toFixed(0)} / +${((webProcessRss(own) - rest) / 1024).toFixed(0)} MB`);
    }
    console.log(`documents-open:   the text file's memory, step by step (peak / held after, above rest): ${figures.join(', ')}`);
  } finally {
    await started.stop();
  }
}

/** One open of `file` in a fresh program: milliseconds and peak extra megabytes. */
async function openOnce(file) {
  const started = await startGlimmet();
  try {
    const { driver, env } = started;
    await driver.manage().setTimeouts({ script: 600_000 });
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    const own = started.processes();
    const before = webProcessRss(own);
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, webProcessRss(own))), 5);
    const pageBegan = await driver.executeScript('return performance.now()');
    const began = performance.now();
    const length = await handOver(started, file);
    const spent = performance.now() - began;
    // Where a project's open went, from the page's own marks of each step, from the hand-over on.
    const marks = await driver.executeScript(`return performance.getEntriesByType('mark').filter((m) => m.name.startsWith('glimmet: project ')).map((m) => [m.name.slice(17), m.startTime])`);
    const opening = {};
    let last = pageBegan;
    for (const [name, at] of marks.filter(([, at]) => at >= pageBegan)) {
      opening[name] = at - last;
      last = at;
    }
    clearInterval(sampler);
    if (length < text.length - 1) throw new Error(`the text did not arrive (${length} characters)`);
    // Saving a project: Ctrl+S writes it back to its path; timed until the file on disk is the new
    // one, the memory sampled the same way.
    let save = null;
    if (file.endsWith('.glimmet')) {
      const old = statSync(file).ino;
      await driver.executeScript(`document.querySelector('#text-editor .cm-content').cmTile.root.view.dispatch({ changes: { from: 0, insert: 'x' } })`);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      const atRest = webProcessRss(own);
      let top = atRest;
      const watch = setInterval(() => (top = Math.max(top, webProcessRss(own))), 5);
      // The page's probe of its main thread: the longest gap between ticks of a 5 ms timer while
      // the save runs, until the page marks it done (the longest task it ran, give or take a tick).
      const pageSaving = await driver.executeScript(`
        const probe = { longest: 0, last: performance.now() };
        probe.timer = setInterval(() => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; }, 5);
        globalThis.benchSaveProbe = probe;
        return performance.now();`);
      const saving = performance.now();
      await driver.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }))`);
      while (statSync(file).ino === old) await new Promise((resolve) => setTimeout(resolve, 5));
      const ms = performance.now() - saving;
      const { longest, marks: saveMarks } = await driver.executeAsyncScript(`
        const [from, done] = arguments;
        const marks = () => performance.getEntriesByType('mark').filter((m) => m.name.startsWith('glimmet: save ') && m.startTime >= from);
        const poll = () => {
          if (!marks().some((m) => m.name === 'glimmet: save done')) return setTimeout(poll, 20);
          clearInterval(globalThis.benchSaveProbe.timer);
          done({ longest: globalThis.benchSaveProbe.longest, marks: marks().map((m) => [m.name.slice(14), m.startTime]) });
        };
        poll();`, pageSaving);
      const steps = {};
      let last = pageSaving;
      for (const [name, at] of saveMarks) {
        steps[name] = at - last;
        last = at;
      }
      save = { ms, mb: (top - atRest) / 1024, longest, steps };
      clearInterval(watch);
      writeFileSync(file, projectText);
    }
    // Where the time goes: each step of reading the file as the page's file bridge reads it.
    await driver.executeScript(pageDecoding);
    const steps = await driver.executeAsyncScript(`
      const [path, done] = arguments;
      ${readBytes}
      (async () => {
        const out = {};
        let at = performance.now();
        const lap = (name) => { const now = performance.now(); out[name] = now - at; at = now; };
        const road = window.__glimmetBytesRoad === true;
        // The scheme's own road first (packed where that pays), for comparison under the same load.
        if (road) {
          const scheme = await fetch('/__ipc/fs_read_file', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ path }) });
          const packed = await scheme.arrayBuffer();
          lap('the scheme alone for comparison (' + (packed.byteLength / 1e6).toFixed(1) + ' MB ' + scheme.headers.get('content-type') + ')');
        }
        const bytes = await readBytes(path, lap);
        const decoded = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        lap('UTF-8');
        if (path.endsWith('.glimmet')) {
          JSON.parse(decoded);
          lap('JSON of the project');
          await crypto.subtle.digest('SHA-256', bytes);
          lap('SHA-256 of the bytes');
        }
        // Last, as it overwrites the bytes: the page's own decoding, Latin-1 where the text allows.
        globalThis.benchDecode(bytes);
        lap('decoded as the page decodes it');
        return out;
      })().then(done, (error) => done({ failed: String(error) }));`, file);
    return { ms: spent, mb: (peak - before) / 1024, steps, save, opening };
  } finally {
    await started.stop();
  }
}

try {
  // The floor under the same load: the file read whole by cat, warm as the program's reads are.
  const cats = [0, 1, 2].map(() => {
    const began = performance.now();
    spawnSync('cat', [textFile], { stdio: ['ignore', 'ignore', 'ignore'] });
    return performance.now() - began;
  });
  console.log(`documents-open: cat reads the text file in ${median(cats).toFixed(0)} ms (median of 3, load ${loadavg()[0].toFixed(2)})`);
  for (const [name, file] of [['text file', textFile], ['project', projectFile]]) {
    const runs = [];
    for (let r = 0; r < rounds; r++) runs.push(await openOnce(file));
    const ms = median(runs.map((r) => r.ms));
    const mb = median(runs.map((r) => r.mb));
    const load = loadavg()[0];
    console.log(
      `documents-open: a ${(text.length / 1e6).toFixed(0)} MB ${name}: ${(ms / 1000).toFixed(2)} s, ` +
        `web process +${mb.toFixed(0)} MB at its peak (median of ${rounds}, load ${load.toFixed(2)})`,
    );
    printFigure({ kind: 'document', step: `open a ${name}`, ms, mb, sizeMb: text.length / 1e6, load });
    const steps = Object.keys(runs[0].steps).map((step) => `${step} ${median(runs.map((r) => r.steps[step] ?? NaN)).toFixed(0)} ms`);
    console.log(`documents-open:   its read, step by step: ${steps.join(', ')}`);
    if (Object.keys(runs[0].opening).length > 0) {
      const opening = Object.keys(runs[0].opening).map((step) => `${step} ${median(runs.map((r) => r.opening[step] ?? NaN)).toFixed(0)} ms`);
      console.log(`documents-open:   its open in the page, each step until: ${opening.join(', ')}`);
    }
    if (runs[0].save) {
      const saveMs = median(runs.map((r) => r.save.ms));
      const saveMb = median(runs.map((r) => r.save.mb));
      const longest = median(runs.map((r) => r.save.longest));
      console.log(`documents-open: saving the ${name}: ${(saveMs / 1000).toFixed(2)} s, web process +${saveMb.toFixed(0)} MB at its peak, longest main-thread task ${longest.toFixed(0)} ms`);
      const saveSteps = Object.keys(runs[0].save.steps).map((step) => `${step} ${median(runs.map((r) => r.save.steps[step] ?? NaN)).toFixed(0)} ms`);
      console.log(`documents-open:   its save in the page, each step until: ${saveSteps.join(', ')}`);
      printFigure({ kind: 'document', step: `save a ${name}`, ms: saveMs, mb: saveMb, sizeMb: text.length / 1e6, load: loadavg()[0] });
    }
  }
  await memorySteps();
} finally {
  rmSync(folder, { recursive: true, force: true });
}
