// Opening a large document in the real program: a 49 MB text file and a project holding the same
// text, each handed to the running program as a second start would hand it (the file on the command
// line). Each figure is the time from the hand-over until the text is in the editor and the page
// answers again, and the web process's peak resident memory above what it held before, sampled
// from /proc every 5 ms; the median of ROUNDS rounds, each in a fresh program. The project is then
// edited and saved back (Ctrl+S), timed until the new file is in place, its memory sampled alike.
//
//   node tools/bench/documents-open.mjs [ROUNDS]   (3 by default; GLIMMET_BINARY overrides build/host/glimmet)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, startBenchProgram, webProcessRss } from './lib/program.mjs';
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

/** One open of `file` in a fresh program: milliseconds and peak extra megabytes. */
async function openOnce(file) {
  const started = await startGlimmet();
  try {
    const { driver, env } = started;
    await driver.manage().setTimeouts({ script: 600_000 });
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    const before = webProcessRss();
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, webProcessRss())), 5);
    const began = performance.now();
    const second = spawn(glimmetBinary, [file], { env, stdio: 'ignore' });
    const length = await driver.executeAsyncScript(`
      const [expected, done] = arguments;
      const view = () => document.querySelector('#text-editor .cm-content').cmTile.root.view;
      const poll = () => (view().state.doc.length >= expected ? done(view().state.doc.length) : setTimeout(poll, 20));
      poll();`, text.length - 1);
    const spent = performance.now() - began;
    clearInterval(sampler);
    second.kill();
    if (length < text.length - 1) throw new Error(`the text did not arrive (${length} characters)`);
    // Saving a project: Ctrl+S writes it back to its path; timed until the file on disk is the new
    // one, the memory sampled the same way.
    let save = null;
    if (file.endsWith('.glimmet')) {
      const old = statSync(file).ino;
      await driver.executeScript(`document.querySelector('#text-editor .cm-content').cmTile.root.view.dispatch({ changes: { from: 0, insert: 'x' } })`);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      const atRest = webProcessRss();
      let top = atRest;
      const watch = setInterval(() => (top = Math.max(top, webProcessRss())), 5);
      const saving = performance.now();
      await driver.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }))`);
      while (statSync(file).ino === old) await new Promise((resolve) => setTimeout(resolve, 5));
      save = { ms: performance.now() - saving, mb: (top - atRest) / 1024 };
      clearInterval(watch);
      writeFileSync(file, projectText);
    }
    // Where the time goes: each step of reading the file as the page's file bridge reads it.
    const steps = await driver.executeAsyncScript(`
      const [path, done] = arguments;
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
        let delivered;
        const receive = window.__glimmetBytes;
        if (road) window.__glimmetBytes = (id, buffer) => { delivered = buffer; };
        const response = await fetch('/__ipc/fs_read_file', { method: 'POST', headers: { 'content-type': 'application/json', ...(road ? { 'x-glimmet-bytes': 'fd' } : {}) }, body: JSON.stringify({ path }) });
        const type = response.headers.get('content-type');
        let bytes;
        if (type.startsWith('application/x-glimmet-bytes')) {
          await response.text();
          while (!delivered) await new Promise((r) => setTimeout(r, 1));
          bytes = new Uint8Array(delivered);
          lap('host answer (one memory file)');
        } else if (type.startsWith('application/zlib')) {
          const packed = await response.arrayBuffer();
          lap('host answer (packed, ' + (packed.byteLength / 1e6).toFixed(1) + ' MB)');
          bytes = new Uint8Array(await new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'))).arrayBuffer());
          lap('unpacking');
        } else {
          bytes = new Uint8Array(await response.arrayBuffer());
          lap('host answer (raw)');
        }
        window.__glimmetBytes = receive;
        const decoded = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        lap('UTF-8');
        if (path.endsWith('.glimmet')) {
          JSON.parse(decoded);
          lap('JSON of the project');
          await crypto.subtle.digest('SHA-256', bytes);
          lap('SHA-256 of the bytes');
        }
        return out;
      })().then(done, (error) => done({ failed: String(error) }));`, file);
    return { ms: spent, mb: (peak - before) / 1024, steps, save };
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
    if (runs[0].save) {
      const saveMs = median(runs.map((r) => r.save.ms));
      const saveMb = median(runs.map((r) => r.save.mb));
      console.log(`documents-open: saving the ${name}: ${(saveMs / 1000).toFixed(2)} s, web process +${saveMb.toFixed(0)} MB at its peak`);
      printFigure({ kind: 'document', step: `save a ${name}`, ms: saveMs, mb: saveMb, sizeMb: text.length / 1e6, load: loadavg()[0] });
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
