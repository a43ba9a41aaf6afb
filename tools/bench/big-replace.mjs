// Replace beside Find over a 40,000,000-character text in the real program's matching worker,
// with a plain pattern, for PCRE2 (a WebAssembly engine) and JavaScript (the web view's own): for
// each, the time from the request posted to the worker saying the engine's work began (the text's
// way there), from there to the engine's work done (what the run's time limit covers), and from
// there to the answer received (the answer's way back), as the page's own clock sees them. The
// text is ASCII, as most large files are, and is sent as the page sends it, one byte a character,
// a new one each time.
// Prints its figures; asserts nothing.
//
//   node tools/bench/big-replace.mjs [ROUNDS]   (3 by default; GLIMMET_BINARY overrides build/host/glimmet)
import { loadavg } from 'node:os';
import { median, startBenchProgram } from './lib/program.mjs';

const { startGlimmet } = await startBenchProgram(import.meta.url);
const rounds = Number(process.argv[2] ?? 3);
const started = await startGlimmet();
try {
  await started.driver.manage().setTimeouts({ script: 600_000 });
  const figures = await started.driver.executeAsyncScript(
    `const [rounds, done] = arguments;
    // Prose of words from a small list in a fixed pseudo-random order, lines of about 70 characters.
    const words = ['regular', 'expression', 'pattern', 'match', 'group', 'flavor', 'engine', 'text', 'line', 'the', 'a', 'of', 'size', 'facade'];
    let seed = 11;
    const lines = [];
    let size = 0;
    while (size < 40_000_000) {
      let line = '';
      while (line.length < 70) line += words[(seed = (seed * 1103515245 + 12345) % 2147483648) % words.length] + ' ';
      lines.push(line);
      size += line.length + 1;
    }
    const text = (lines.join('\\n') + '\\n').slice(0, 40_000_000);
    const latin1 = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) latin1[i] = text.charCodeAt(i);
    // One request to the worker; resolves with the times of its messages from the post.
    const ask = (worker, request) => new Promise((resolve) => {
      const times = {};
      const began = performance.now();
      worker.onmessage = (event) => {
        const m = event.data;
        const at = performance.now() - began;
        if ('started' in m) times.started = at;
        else if ('ran' in m) times.ran = at;
        else if ('ok' in m) {
          times.answer = at;
          times.ok = m.ok;
          times.error = m.ok ? undefined : m.error;
          times.elapsed = m.elapsed;
          times.count = m.replaced ? m.replaced.count : undefined;
          times.length = m.replaced ? m.replaced.text.length : undefined;
          resolve(times);
        }
      };
      worker.postMessage(request, request.textLatin1 ? [request.textLatin1.buffer] : []);
    });
    (async () => {
      const out = [];
      for (const flavor of ['pcre2', 'javascript']) {
        const worker = new Worker('matching-worker.js', { type: 'module' });
        await ask(worker, { id: 1, flavor, source: 'x', flags: '', text: 'x' });
        let id = 2;
        for (let r = 0; r < rounds; r++) {
          for (const mode of ['find', 'replace']) {
            // Each request's text differs in its first letter, as a file just opened does: the worker
            // takes it in anew rather than keeping the last one.
            const textLatin1 = latin1.slice();
            textLatin1[0] = 65 + (id % 26);
            const request = { id: id++, flavor, source: 'engine', flags: 'g', textLatin1, progress: true, packed: true };
            if (mode === 'replace') request.replacement = 'motor';
            out.push({ flavor, mode, ...(await ask(worker, request)) });
          }
        }
        worker.terminate();
      }
      done(out);
    })().catch((e) => done([{ error: String(e) }]));`,
    rounds,
  );
  const failed = figures.find((f) => f.error);
  if (failed) throw new Error(failed.error);
  const ms = (values) => median(values).toFixed(0);
  console.log(`big-replace: "engine" → "motor" over 40,000,000 characters in the matching worker (medians of ${rounds}; ms; load ${loadavg()[0].toFixed(1)}):`);
  for (const flavor of ['pcre2', 'javascript']) {
    for (const mode of ['find', 'replace']) {
      const rows = figures.filter((f) => f.flavor === flavor && f.mode === mode);
      const count = mode === 'replace' ? `, ${rows[0].count} matches replaced` : '';
      console.log(
        `big-replace:   ${flavor} ${mode}: text's way ${ms(rows.map((f) => f.started))}, the engine's work ${ms(rows.map((f) => f.ran - f.started))} ` +
          `(least ${Math.min(...rows.map((f) => f.ran - f.started)).toFixed(0)}) ` +
          `(the engine's own time ${ms(rows.map((f) => f.elapsed))}), the answer's way ${ms(rows.map((f) => f.answer - f.ran))}, in all ${ms(rows.map((f) => f.answer))}${count}`,
      );
    }
  }
} finally {
  await started.stop();
}
