// The program's resident memory when a share link it must refuse is opened as a user opens one:
// pasted into Open a link, dropped into that field (no paste event), and put in the address. Two
// links: one of 10,000,000 characters (five times what the reader opens), and one of a few thousand
// characters whose contents are arrays nested two million deep (it inflates to under the reader's
// 4,000,000 bytes).
// Prints, for each, the resident memory of the host and its web process (read from /proc) at
// rest, at its peak while the link is opened (sampled every 20 ms), and three seconds after the
// page has said why it can't open it (or, where nothing is said, ten seconds after it was given).
//
//   node tools/bench/link-memory.mjs [CASE] [LINK]   (paste, dropped, address; long, nested: all by
//                                                    default; starts its own display)
import { readFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { startBenchProgram } from './lib/program.mjs';

const { startGlimmet } = await startBenchProgram(import.meta.url);
const load = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
const settle = (ms) => new Promise((go) => setTimeout(go, ms));

/** Resident megabytes of each of the program's processes, by name. */
function resident(pids) {
  const out = {};
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const name = /Name:\s+(\S+)/.exec(status)[1];
      if (name === 'WebKitWebDriver') continue;
      out[name] = (out[name] ?? 0) + Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return out;
}
const total = (figures) => Object.values(figures).reduce((a, b) => a + b, 0);
const shown = (figures) => Object.entries(figures).map(([name, mb]) => `${name} ${mb.toFixed(0)}`).join(', ');

// Base64url letters in a fixed pseudo-random order, after the prefix of a link.
let seed = 11;
const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const letters = [];
for (let i = 0; i < 10_000_000; i++) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  letters.push(alphabet[seed >> 25]);
}
const depth = 1_999_980;
const nestedJson = `{"p":"a","f":"","x":${'['.repeat(depth)}${']'.repeat(depth)}}`;
const links = {
  long: `https://glimmet.corvel.se/#v1.${letters.join('')}`,
  nested: `https://glimmet.corvel.se/#v1.${deflateRawSync(Buffer.from(nestedJson), { level: 9 }).toString('base64url')}`,
};

const cases = {
  dropped: `const field = document.getElementById('share-open');
    document.getElementById('share').click();
    field.value = arguments[0];
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromDrop' }));
    document.getElementById('share-open-go').click();`,
  paste: `const field = document.getElementById('share-open');
    document.getElementById('share').click();
    const data = new DataTransfer();
    data.setData('text/plain', arguments[0]);
    field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    document.getElementById('share-open-go').click();`,
  address: `location.hash = arguments[0].slice(arguments[0].indexOf('#'));`,
};
const said = {
  paste: `return document.getElementById('share-open-note').textContent`,
  dropped: `return document.getElementById('share-open-note').textContent`,
  address: `return document.getElementById('text-file').textContent`,
};

const chosen = process.argv.slice(2);
const wanted = (names) => Object.entries(names).filter(([name]) => !chosen.some((c) => c in names) || chosen.includes(name));
for (const [linkName, link] of wanted(links)) {
  for (const [name, script] of wanted(cases)) {
    const program = await startGlimmet();
    try {
      await settle(3_000);
      const before = resident(program.processes());
      let peak = before;
      const sampler = setInterval(() => {
        const now = resident(program.processes());
        if (total(now) > total(peak)) peak = now;
      }, 20);
      const loadThen = load();
      await program.driver.executeScript(script, link);
      // An address the host refuses never reaches the page, which then says nothing.
      let answer = '';
      for (let i = 0; i < 100 && !/link/.test(answer); i++) {
        await settle(100);
        answer = await program.driver.executeScript(said[name]);
      }
      await settle(3_000);
      clearInterval(sampler);
      const after = resident(program.processes());
      const outcome = answer === '' ? 'nothing said' : `"${answer}"`;
      console.log(`link-memory: ${name} a ${link.length.toLocaleString('en')}-character ${linkName === 'nested' ? 'link of nested arrays' : 'link'} (${outcome}): ` +
        `resident MB at rest ${total(before).toFixed(0)} (${shown(before)}), peak ${total(peak).toFixed(0)} (${shown(peak)}), ` +
        `3 s after ${total(after).toFixed(0)} (${shown(after)}), load ${loadThen.toFixed(2)}`);
    } finally {
      await program.stop().catch(() => {});
    }
  }
}
