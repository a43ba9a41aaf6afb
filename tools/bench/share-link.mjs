// Share links in the real program's web view (JavaScriptCore and WebKit's own DEFLATE streams):
// decoding a link that inflates to 3.9 MB, a 2,000,000-character zero-run bomb (with the web
// process's peak extra resident memory while it runs, sampled from /proc every 2 ms), and encoding
// a 100,000-unit text. Prints the median of 7 runs each.
//
//   node tools/bench/share-link.mjs        (starts its own display and session bus)
import { resolve } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import * as esbuild from 'esbuild';
import { median, runInsideDisplay, startProgram, webProcessRss } from './lib/program.mjs';

const top = resolve(new URL('../..', import.meta.url).pathname);
runInsideDisplay(import.meta.url, 'share-link');

const link = (bytes) => `v1.${Buffer.from(bytes).toString('base64url')}`;
const valid = link(deflateRawSync(Buffer.from(JSON.stringify({ p: 'a', f: 'g', t: 'abc'.repeat(1_300_000) }))));
const bomb = link(deflateRawSync(Buffer.alloc(1_450 * 1_048_576)));
// An ordinary text: words from a small list in a fixed pseudo-random order, about 3.9 MB.
let seed = 7;
const words = ['regular', 'expression', 'pattern', 'match', 'group', 'flavor', 'engine', 'text', 'line', 'the', 'a', 'of'];
const prose = Array.from({ length: 700_000 }, () => words[(seed = (seed * 1103515245 + 12345) % 2147483648) % words.length]).join(' ');
const ordinary = link(deflateRawSync(Buffer.from(JSON.stringify({ p: 'a', f: 'g', t: prose.slice(0, 3_900_000) }))));

const bundle = (await esbuild.build({
  stdin: {
    contents: `import { decodeShareLink, encodeShareLink } from './files/share-link';
      globalThis.__links = { decodeShareLink, encodeShareLink };`,
    resolveDir: top,
    loader: 'ts',
  },
  bundle: true,
  format: 'iife',
  write: false,
})).outputFiles[0].text;

const { driver, stop } = await startProgram();
try {
  await driver.executeScript(bundle);
  await driver.executeScript('window.__link = arguments[0]', valid);
  await driver.executeScript('window.__bomb = arguments[0]', bomb);
  await driver.executeScript('window.__prose = arguments[0]', ordinary);

  const time = (body) => driver.executeAsyncScript(`
    const done = arguments[0];
    const start = performance.now();
    (async () => { ${body} })().then((ok) => done(ok ? performance.now() - start : -1), () => done(-1));`);

  const decodeTimes = [];
  const proseTimes = [];
  const bombTimes = [];
  const encodeTimes = [];
  let bombPeak = 0;
  for (let i = 0; i < 7; i++) {
    decodeTimes.push(await time(`return (await __links.decodeShareLink(window.__link))?.text?.length === 3900000;`));
    proseTimes.push(await time(`return (await __links.decodeShareLink(window.__prose))?.text?.length > 3800000;`));
    const before = webProcessRss();
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, webProcessRss())), 2);
    bombTimes.push(await time(`return (await __links.decodeShareLink(window.__bomb)) === null;`));
    clearInterval(sampler);
    bombPeak = Math.max(bombPeak, peak - before);
    encodeTimes.push(await time(`return (await __links.encodeShareLink({ pattern: 'a', flags: 'g', text: 'x'.repeat(100000) })).length > 3;`));
  }
  const shown = (values) => (values.includes(-1) ? 'FAILED' : `${median(values).toFixed(1)} ms`);
  console.log(`share-link: decode of a link inflating to 3.9 MB: one letter run ${shown(decodeTimes)}, ` +
    `words ${shown(proseTimes)} (${ordinary.length.toLocaleString('en')} characters) (target under 100 ms)`);
  console.log(`share-link: decode of a ${bomb.length.toLocaleString('en')}-character zero-run bomb: ${shown(bombTimes)}, ` +
    `web process peak extra resident memory ${(bombPeak / 1024).toFixed(1)} MB (targets under 100 ms and 16 MB)`);
  console.log(`share-link: encode of a 100,000-unit text: ${shown(encodeTimes)} (target under 20 ms)`);
} finally {
  await stop();
}
