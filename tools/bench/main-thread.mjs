// How long the page's main thread is held while large things are opened, in the real program: a
// 50 MB library, a 49 MB project, a project with 100,000 test cases, a 2 MB share link pasted into
// Open a link, Share building a link of 1.6 M characters, and a 1 MB pattern pasted into the
// pattern editor (until it is coloured and its explanation shows). A timer in the page ticks every 5 ms; the longest gap between two ticks
// while a case runs is the longest task the page ran then (give or take a tick), and every gap
// over 100 ms is counted. Each case runs in a fresh program, from its start until what it opened
// is on screen and one more second has passed; the same probe over two seconds at rest before it
// shows what the machine's load alone makes of the gaps.
//
//   node tools/bench/main-thread.mjs [CASE...]   (all six by default; starts its own display)
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { pageBundle, startBenchProgram } from './lib/program.mjs';

const { startGlimmet, glimmetBinary, freshHome } = await startBenchProgram(import.meta.url);
const load = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
const folder = realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-bench-main-thread-')));

// Pseudo-random text from a small alphabet (xorshift, whose every bit is as random as the next):
// it packs to about three bits a character from eight letters.
let seed = 7;
const random = (n) => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) % n;
};
const letters = (count, alphabet) => {
  const out = [];
  for (let i = 0; i < count; i++) out.push(alphabet[random(alphabet.length)]);
  return out.join('');
};
const lines = (size) => {
  const out = [];
  let total = 0;
  while (total < size) {
    const line = letters(70, 'abcdefghij klmnop');
    out.push(line);
    total += line.length + 1;
  }
  return out.join('\n');
};

/** The page's probe: the longest gap between ticks of a 5 ms timer, and the gaps over 100 ms. */
const probe = `
  if (!globalThis.benchProbe) {
    const probe = { longest: 0, over: 0, last: performance.now() };
    setInterval(() => {
      const now = performance.now();
      const gap = now - probe.last;
      probe.longest = Math.max(probe.longest, gap);
      if (gap > 100) probe.over++;
      probe.last = now;
    }, 5);
    globalThis.benchProbe = probe;
  }
  Object.assign(globalThis.benchProbe, { longest: 0, over: 0, last: performance.now() });`;
const probed = (driver) => driver.executeScript('return { longest: globalThis.benchProbe.longest, over: globalThis.benchProbe.over }');

/** Waits in the page until `condition` (a function's source) answers true; answers the ms waited. */
const waitInPage = (driver, condition, ...args) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const condition = (${condition});
     const args = [...arguments].slice(0, -1);
     const began = performance.now();
     const poll = () => { try { if (condition(...args)) return done(performance.now() - began); } catch {} setTimeout(poll, 20); };
     poll();`,
    ...args,
  );
/** Hands `file` to the running program as a second start does, and waits in the page for `condition`. */
async function handOver({ driver, env }, file, condition, ...args) {
  await driver.executeScript(probe);
  const second = spawn(glimmetBinary, [file], { env, stdio: 'ignore' });
  try {
    return await waitInPage(driver, condition, ...args);
  } finally {
    second.kill();
  }
}
const settle = (ms) => new Promise((go) => setTimeout(go, ms));
const editorLength = (id) => `() => document.querySelector('#${id} .cm-content').cmTile.root.view.state.doc.length`;

const cases = {
  async library() {
    // 10,000 entries of about 5,000 characters each, under the 50,000,000 a library is read from.
    const samples = Array.from({ length: 100 }, () => letters(4_800, 'abcdefgh ijk'));
    const patterns = [];
    for (let i = 0; i < 10_000; i++) {
      patterns.push({ id: `user:bench-${i}`, name: `Pattern ${i}`, pattern: `\\b${letters(20, 'abcdef')}\\d+`, flags: 'g', sample: `${i} ${samples[i % 100]}` });
    }
    const text = JSON.stringify({ format: 'glimmet-library', version: 1, patterns }, null, 2);
    // The program's own store of library.json, made again once the program is at rest (its
    // start read no library), as the page makes it at its start.
    const entry = await pageBundle(`
      import { createHostShell } from './page/host/shell';
      import { createFileBridge } from './files/file-bridge';
      import { createLibraryStore } from './page/workspace/library-wiring';
      globalThis.benchLibrary = async () => {
        globalThis.benchStore = await createLibraryStore(createFileBridge(createHostShell({ target: {} })), true, async () => '/');
      };`);
    return {
      size: text.length,
      async run({ driver, home }) {
        await driver.executeScript(entry);
        writeFileSync(join(home, '.local/share/se.corvel.glimmet/library.json'), text);
        await driver.executeScript(`${probe}; globalThis.benchLibrary();`);
        const ms = await waitInPage(driver, `() => globalThis.benchStore && (globalThis.benchStore.list().length === 10000 || globalThis.benchStore.problem() !== null)`);
        const problem = await driver.executeScript('return globalThis.benchStore.problem()');
        if (problem !== null) throw new Error(problem);
        return ms;
      },
    };
  },
  project() {
    const text = lines(49_000_000);
    const file = join(folder, 'large.glimmet');
    writeFileSync(file, `${JSON.stringify({ format: 'glimmet-project', version: 1, flavor: 'pcre2', pattern: 'zqx{3}', flags: 'g', text }, null, 2)}\n`);
    return {
      size: readFileSync(file).length,
      run: (program) => handOver(program, file, `(n) => (${editorLength('text-editor')})() === n`, text.length),
    };
  },
  tests() {
    const match = Array.from({ length: 50_000 }, (_, i) => `case ${i} ${letters(90, 'abcdefgh')}`);
    const noMatch = Array.from({ length: 50_000 }, (_, i) => `other ${i} ${letters(90, 'abcdefgh')}`);
    const file = join(folder, 'tests.glimmet');
    writeFileSync(file, `${JSON.stringify({ format: 'glimmet-project', version: 1, flavor: 'pcre2', pattern: 'case', flags: '', tests: { match, noMatch } }, null, 2)}\n`);
    return {
      size: readFileSync(file).length,
      // More cases than a project holds: refused with its sentence.
      run: (program) => handOver(program, file, `() => /test cases in one list/.test(document.getElementById('text-file').textContent)`),
    };
  },
  async link() {
    const text = letters(3_400_000, 'abcdefgh');
    const packed = deflateRawSync(Buffer.from(JSON.stringify({ p: 'a+', f: 'g', t: text })));
    const link = `https://glimmet.corvel.se/#v1.${packed.toString('base64url')}`;
    return {
      size: link.length,
      async run({ driver }) {
        await driver.executeScript(probe);
        await driver.executeScript(
          `const field = document.getElementById('share-open');
           const data = new DataTransfer();
           data.setData('text/plain', arguments[0]);
           field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
           document.getElementById('share-open-go').click();`,
          link,
        );
        return waitInPage(driver, `(n) => (${editorLength('text-editor')})() === n`, text.length);
      },
    };
  },
  share() {
    // Share building a link of about 1,600,000 characters, from a project whose test cases are
    // 1.5 MB of text that packs little: from the click until the dialog says the link's length.
    const alphabet = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .';
    const match = Array.from({ length: 750 }, () => letters(1_000, alphabet));
    const noMatch = Array.from({ length: 750 }, () => letters(1_000, alphabet));
    const file = join(folder, 'share.glimmet');
    writeFileSync(file, `${JSON.stringify({ format: 'glimmet-project', version: 1, flavor: 'pcre2', pattern: 'a', flags: 'g', text: '', tests: { match, noMatch } }, null, 2)}\n`);
    return {
      size: readFileSync(file).length,
      async run(program) {
        await handOver(program, file, `() => document.title.includes('share.glimmet')`);
        // The project's own work (its tests run and listed) done first.
        await settle(5_000);
        await program.driver.executeScript(`${probe}; document.getElementById('share').click();`);
        const ms = await waitInPage(program.driver, `() => /characters\\./.test(document.getElementById('share-note').textContent)`);
        const note = await program.driver.executeScript(`return document.getElementById('share-note').textContent`);
        console.log(`main-thread: share: ${note}`);
        return ms;
      },
    };
  },
  pattern() {
    const pattern = '(a|b)*'.repeat(Math.ceil(1_000_000 / 6)).slice(0, 1_000_000);
    return {
      size: pattern.length,
      async run({ driver }) {
        await driver.executeScript(probe);
        await driver.executeScript(
          `const content = document.querySelector('#pattern-editor .cm-content');
           content.focus();
           const data = new DataTransfer();
           data.setData('text/plain', arguments[0]);
           content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`,
          pattern,
        );
        // On screen: cut, coloured, and explained (the explanation comes with the lint).
        return waitInPage(
          driver,
          `() => (${editorLength('pattern-editor')})() === 200000 && document.querySelector('#pattern-editor .rx-group') !== null &&
            [...document.querySelectorAll('#explain-pattern .tree-row')].some((row) => Number(row.dataset.end) > 1000)`,
        );
      },
    };
  },
};

const chosen = process.argv.slice(2).filter((name) => name in cases);
try {
  for (const name of chosen.length > 0 ? chosen : Object.keys(cases)) {
    const made = await cases[name]();
    const home = freshHome();
    const program = await startGlimmet({ home });
    try {
      await program.driver.manage().setTimeouts({ script: 600_000 });
      // The program at rest first: its start's own work is not this case's. The longest gap over
      // two seconds of doing nothing then is the floor the machine's load sets under each figure.
      await settle(3_000);
      await program.driver.executeScript(probe);
      await settle(2_000);
      const idle = await probed(program.driver);
      const loadThen = load();
      const ms = await made.run(program).catch((error) => {
        // The inner run's errors go nowhere else.
        console.log(`main-thread: ${name} failed: ${error instanceof Error ? error.message : error}`);
        throw error;
      });
      await settle(1_000);
      const { longest, over } = await probed(program.driver);
      console.log(
        `main-thread: ${name} (${(made.size / 1e6).toFixed(1)} MB): opened in ${(ms / 1000).toFixed(2)} s, longest main-thread task ${Math.round(longest)} ms, ${over} over 100 ms (at rest: ${Math.round(idle.longest)} ms, ${idle.over}), load ${loadThen.toFixed(2)}`,
      );
    } finally {
      await program.stop().catch(() => {});
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}
