// The Files tab in the real program over a generated tree of 10,000 text files (about 95 MB, under
// the 100,000,000-character read budget): opening the folder to its first summary (listing, reads,
// load, search), a PCRE2 search of the loaded folder for each of four patterns (the time the view
// itself notes, from the new pattern to the summary, after its 300 ms pause), and a replacement in
// every file with backups and its Undo. GNU grep over the same tree (`grep -P -rn PAT TREE`, its
// output counted, cache warm) is the baseline. A heartbeat in the page records the longest gap
// between its ticks during each step: the longest main-thread task, give or take one tick. Opening
// is also split into its phases: listing, reading (while the first search runs over what has
// arrived), handing the last texts to the search, and the rest of the first search.
//
// Besides its sentences it prints one line per figure for summaries to gather, with the load
// average at the start of the step:
//   files: open 4100 ms, grep 350 ms, ratio 11.7×, load 2.10
//   files: search <name> 620 ms, grep 310 ms, ratio 2.0×, load 2.30
//   files: replace 8200 ms, sed 2900 ms, ratio 2.8×, load 2.40
//   files: undo 5100 ms, sed 310 ms, ratio 16.5×, load 2.50
//
//   node tools/bench/files-tab.mjs      (starts its own display and session bus)
//   node tools/bench/files-tab.mjs --opens N      (only opening, N times in one program)
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { binary, startBenchProgram } from './lib/program.mjs';

const { startGlimmet, freshHome } = await startBenchProgram(import.meta.url);
const opensAt = process.argv.indexOf('--opens');
/** With `--opens N`, only the opening is measured, N times over. */
const opensOnly = opensAt === -1 ? 0 : Math.max(1, Number(process.argv[opensAt + 1]) || 1);
const top = resolve(new URL('../..', import.meta.url).pathname);
const tree = join(top, 'build/bench/files-tree');

// The tree: 10,000 files of about 9.5 KB in 100 folders; "needle" on a few lines of each file
// (sparse), an address on every fourth line (dense).
function makeTree() {
  if (process.env.GLIMMET_KEEP_TREE && existsSync(join(tree, 'part99/file9999.txt'))) return -1;
  rmSync(tree, { recursive: true, force: true });
  let seed = 11;
  // The generator's low bits repeat with a short period (the lowest alternates), so a draw takes
  // its high bits: taken from the low ones, words never followed one another in some pairs and the
  // needle stood on every fourth line.
  const random = (n) => Math.floor((seed = (seed * 1103515245 + 12345) % 2147483648) / 65536) % n;
  const words = ['alpha', 'beta', 'Gamma', 'delta', 'epsilon', 'zeta', 'Theta', 'iota', 'kappa', 'lambda', 'error', 'warning'];
  let total = 0;
  for (let i = 0; i < 10_000; i++) {
    const dir = join(tree, `part${i % 100}`);
    if (i < 100) mkdirSync(dir, { recursive: true });
    const lines = [`file ${i}`];
    while (lines.join('\n').length < 9_400) {
      const n = lines.length;
      let line = Array.from({ length: 8 }, () => words[random(words.length)]).join(' ');
      if (n % 4 === 0) line += ` write to user${random(1000)}@host${random(50)}.example`;
      if (random(40) === 0) line += ' the needle is here';
      lines.push(line);
    }
    const text = lines.join('\n');
    total += text.length;
    writeFileSync(join(dir, `file${i}.txt`), text);
  }
  return total;
}

/** The one-minute load average. */
const load = () => Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

/** The line a summary gathers: `files: <what> N ms, <baseline> N ms, ratio N×, load N`. */
function figure(what, ms, baseline, baselineMs, loadThen) {
  console.log(`files: ${what} ${Math.round(ms)} ms, ${baseline} ${Math.round(baselineMs)} ms, ratio ${(ms / baselineMs).toFixed(1)}×, load ${loadThen.toFixed(2)}`);
}

const started = Date.now();
const size = makeTree();
console.log(`files-tab: tree of 10,000 files, ${(size / 1e6).toFixed(1)} million characters, made in ${((Date.now() - started) / 1000).toFixed(1)} s`);

function grepTime(pattern, flags = []) {
  return new Promise((done) => {
    const began = performance.now();
    const child = spawn('grep', ['-P', ...flags, '-rn', pattern, tree], { stdio: ['ignore', 'pipe', 'ignore'] });
    let lines = 0;
    child.stdout.on('data', (chunk) => {
      for (let i = chunk.indexOf(10); i !== -1; i = chunk.indexOf(10, i + 1)) lines++;
    });
    child.on('close', () => done({ ms: performance.now() - began, lines }));
  });
}

/** GNU sed's own replacement over a copy of the tree, with a backup of each file (`sed -i.orig`),
 * and putting the backups back (a rename each): the baseline of Replace and Undo, in ms. */
function sedTime() {
  const copy = `${tree}-sed`;
  rmSync(copy, { recursive: true, force: true });
  spawnSync('cp', ['-r', tree, copy]);
  const files = spawnSync('find', [copy, '-name', '*.txt'], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout.trim().split('\n');
  let began = performance.now();
  for (let i = 0; i < files.length; i += 1000) {
    spawnSync('sed', ['-i.orig', '-E', 's/^file ([0-9]+)$/File \\1/', ...files.slice(i, i + 1000)]);
  }
  spawnSync('sync', ['-f', copy]);
  const replace = performance.now() - began;
  began = performance.now();
  for (const file of files) renameSync(`${file}.orig`, file);
  spawnSync('sync', ['-f', copy]);
  const undo = performance.now() - began;
  rmSync(copy, { recursive: true, force: true });
  return { replace, undo };
}

const bundle = (await esbuild.build({
  stdin: {
    contents: `
      import { createHostShell } from './page/host/shell';
      import { createFileBridge } from './files/file-bridge';
      import { createFilesView } from './page/files/files-view';
      import { createGrepClient } from './files/grep-client';
      const box = document.createElement('div');
      document.body.append(box);
      const query = { flavor: 'pcre2', pattern: '', flags: '', replacement: null };
      globalThis.benchQuery = query;
      globalThis.benchBox = box;
      // When the listing and each handing of the texts to the search began and ended.
      globalThis.benchMarks = {};
      const timed = (name, work) => async (...args) => {
        const began = performance.now();
        try {
          return await work(...args);
        } finally {
          globalThis.benchMarks[name] = { began, ended: performance.now() };
        }
      };
      const client = createGrepClient({ makeWorker: () => new Worker('/grep-worker.js', { type: 'module' }) });
      // A shell of its own, whose events don't take the page's; but large answers come by the
      // extension's road, as the page's own reads do: its deliveries all go to this shell, the page
      // itself reading nothing that large meanwhile.
      const target = { __glimmetBytesRoad: window.__glimmetBytesRoad === true };
      const bridge = createFileBridge(createHostShell({ target }));
      if (target.__glimmetBytesRoad) window.__glimmetBytes = target.__glimmetBytes;
      globalThis.benchRoad = target.__glimmetBytesRoad;
      // The folder's writes (a replacement's or an undo's) and handing the new texts to the search.
      const withWrites = (folder) => ({ ...folder, replaceFiles: timed('writing', folder.replaceFiles), undoReplace: timed('writing', folder.undoReplace) });
      globalThis.benchView = createFilesView(box, {
        // A folder's files go to the search as they are read; 'load' times the wait, after the
        // last read, for the workers to hold them all.
        client: {
          ...client,
          load: timed('load', client.load),
          loadGrowing(characters) {
            const growing = client.loadGrowing(characters);
            return { add: growing.add, end: timed('load', growing.end) };
          },
          update: timed('update', client.update),
        },
        bridge: { isDesktop: bridge.isDesktop, pickFolder: bridge.pickFolder, openFolderAtPath: timed('listing', async (...args) => withWrites(await bridge.openFolderAtPath(...args))) },
        flavor: () => query.flavor, pattern: () => query.pattern, flags: () => query.flags,
        replacement: () => (query.replacement === null ? null : { text: query.replacement, escapes: false }),
        collect() {}, openFile() {}, folderOpened() {},
      });
      globalThis.bench = {
        query(fields) { Object.assign(query, fields); globalThis.benchView.refresh(); },
        open(path) { globalThis.benchView.openFolderAt(path); },
        click(within, name) { [...box.querySelectorAll(within + 'button')].find((b) => b.textContent === name).click(); },
      };
      // The heartbeat: the longest gap between ticks since the last reset.
      let last = performance.now();
      globalThis.benchGap = 0;
      setInterval(() => { const now = performance.now(); globalThis.benchGap = Math.max(globalThis.benchGap, now - last); last = now; }, 10);
    `,
    resolveDir: top,
    loader: 'ts',
  },
  bundle: true,
  format: 'iife',
  write: false,
})).outputFiles[0].text;

const home = freshHome();
mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${tree}\n`);
const program = await startGlimmet({ home });
const { driver } = program;
await driver.manage().setTimeouts({ script: 600_000 });
await driver.executeScript(bundle);

/** Runs the page's `bench[action](...args)`, then waits until the status matches `done`; answers the time, the status and the longest gap. */
const step = async (action, args, done) => {
  const result = await stepInPage(action, args, done);
  if (result.error) {
    console.log(`files-tab: the step "${action}" failed: ${result.error}`);
    throw new Error(result.error);
  }
  return result;
};
const stepInPage = (action, args, done) =>
  driver.executeAsyncScript(
    `const finish = arguments[arguments.length - 1];
     const status = globalThis.benchBox.querySelector('.files-status');
     const done = new RegExp(arguments[1]);
     globalThis.benchGap = 0;
     globalThis.benchMarks = {};
     const began = performance.now();
     // The step is done once its work has begun and ended: the status has shown something other
     // than a finished state in between (work under way: "Searching…", "Reading…", "Replacing…").
     // Every change of the status is seen, not only those a poll happens to catch: a fast search
     // shows its in-between status for less than a poll's interval.
     let begun = false;
     // Each status shown, by its first word and when: the phases of the step.
     const shown = [];
     const check = () => {
       const now = performance.now() - began;
       // A failure ends the step too (the view shows its sentence in place of the results, and
       // empties the status): the sentence is all the benchmark can print of it.
       const failed = globalThis.benchBox.querySelector('.files-error, .files-empty');
       if (failed && /^Couldn’t /.test(failed.textContent)) {
         watch.disconnect();
         finish({ error: failed.textContent });
         return;
       }
       shown.push({ word: /^\\w*/.exec(status.textContent)[0], at: now });
       begun ||= !done.test(status.textContent);
       if (!begun || !done.test(status.textContent)) return;
       watch.disconnect();
       const marks = Object.fromEntries(Object.entries(globalThis.benchMarks).map(([name, m]) => [name, { began: m.began - began, ended: m.ended - began }]));
       finish({ ms: now, status: status.textContent, gap: globalThis.benchGap, shown, marks });
     };
     const watch = new MutationObserver(check);
     watch.observe(status, { childList: true, characterData: true, subtree: true });
     globalThis.bench[arguments[0]](...arguments[2]);
     check();`,
    action,
    done,
    args,
  );

const summary = '^[\\d,]+\\+? match(es)? in';
/** Where a write step's time went: the folder's writes, then handing the new texts to the search. */
function writeMarks({ marks, ms }) {
  const { writing, update } = marks;
  if (!writing || !update) return '';
  return `files-tab:   before the writes ${writing.began.toFixed(0)} ms, writes ${(writing.ended - writing.began).toFixed(0)} ms, ` +
    `handing the new texts to the search ${(update.ended - update.began).toFixed(0)} ms, the rest ${(ms - writing.ended - (update.ended - update.began)).toFixed(0)} ms`;
}

/** The statuses a step showed, by their first word, each from when it was first shown to when it
 * was last, in ms from the step's start: "Replacing 120–9800, (summary) 12000". */
function phases(shown) {
  const runs = [];
  for (const { word, at } of shown) {
    if (runs.at(-1)?.word === word) runs.at(-1).last = at;
    else runs.push({ word, first: at, last: at });
  }
  return runs.map((r) => `${r.word || '(summary)'} ${r.first.toFixed(0)}${r.last > r.first ? `–${r.last.toFixed(0)}` : ''}`).join(', ');
}

/** The program's processes on this machine: its own, and its web process (a child of it). */
function programProcesses() {
  const pids = readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  const parentOf = (pid) => readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1];
  let host = null;
  let web = null;
  for (const pid of pids) {
    try {
      if (realpathSync(`/proc/${pid}/exe`) === realpathSync(binary)) host = pid;
    } catch {
      // not ours to read, or gone meanwhile
    }
  }
  for (const pid of pids) {
    try {
      if (host && parentOf(pid) === host && readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) web = pid;
    } catch {
      // gone meanwhile
    }
  }
  return { host, web };
}

/** Processor time in ms so far (at 100 ticks a second) of the page's main thread, of the page's
 * whole process, and of the host. */
function processorTimes({ host, web }) {
  const ms = (statPath) => {
    const fields = readFileSync(statPath, 'utf8').split(') ')[1].split(' ');
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
  };
  return { pageMain: ms(`/proc/${web}/task/${web}/stat`), page: ms(`/proc/${web}/stat`), host: ms(`/proc/${host}/stat`), hostMain: ms(`/proc/${host}/task/${host}/stat`) };
}

/** Opens the tree to its first summary and prints the figures of it. */
async function openFolder() {
  // The page's main thread reads every answer: where the time goes when the reading lags.
  const processes = programProcesses();
  const before = processes.web ? processorTimes(processes) : null;
  const openLoad = load();
  const opened = await step('open', [tree], summary);
  const grepOpen = await grepTime('needle');
  const road = (await driver.executeScript('return globalThis.benchRoad === true')) ? 'one memory file a batch' : 'packed through the scheme';
  console.log(`files-tab: open folder to first summary: ${(opened.ms / 1000).toFixed(2)} s (grep ${(grepOpen.ms / 1000).toFixed(2)} s; target within 2×: ${(opened.ms / grepOpen.ms).toFixed(1)}×), longest main-thread gap ${opened.gap.toFixed(0)} ms, answers ${road}`);
  // Listing, reading (to the last "Reading…" status, the last batch read), handing the texts to
  // the search workers, and the first search (from "Searching…").
  const { listing, load: handing } = opened.marks;
  const read = opened.shown.findLast((s) => s.word === 'Reading')?.at;
  const searchStarted = opened.shown.find((s) => s.word === 'Searching')?.at;
  if (listing && handing && read !== undefined && searchStarted !== undefined) {
    console.log(
      `files-tab:   listing ${listing.ended.toFixed(0)} ms, reading ${(read - listing.ended).toFixed(0)} ms, ` +
        `handing the texts to the search ${(handing.ended - handing.began).toFixed(0)} ms, searching ${(opened.ms - searchStarted).toFixed(0)} ms`,
    );
  }
  console.log(`files-tab:   ${opened.status}`);
  figure('open', opened.ms, 'grep', grepOpen.ms, openLoad);
  if (before) {
    const after = processorTimes(processes);
    console.log(
      `files-tab:   processor time: the page's main thread ${after.pageMain - before.pageMain} ms, ` +
        `the page's process ${after.page - before.page} ms, the host ${after.host - before.host} ms (its main thread ${after.hostMain - before.hostMain} ms)`,
    );
  }
}
try {
  await grepTime('needle');
  await driver.executeScript(`globalThis.benchQuery.pattern = 'needle'`);
  for (let i = 0; i < Math.max(opensOnly, 1); i++) await openFolder();
  if (opensOnly === 0) {
    const patterns = [
      ['a literal', 'needle', '', []],
      ['an address', '\\b\\w+@\\w+\\.\\w+\\b', '', []],
      ['a grouped alternation', '(?:error|warning) (alpha|beta|gamma)', '', []],
      ['a case-insensitive one', 'theta\\s+iota', 'i', ['-i']],
    ];
    for (const [name, pattern, flags, grepFlags] of patterns) {
      // A different pattern first, so that each search is a new one.
      await step('query', [{ pattern: 'zzz-none', flags: '' }], '^0 matches in');
      const searchLoad = load();
      const searched = await step('query', [{ pattern, flags }], summary);
      await grepTime(pattern, grepFlags);
      const grep = await grepTime(pattern, grepFlags);
      const noted = Number(/ · (\d+) ms$/.exec(searched.status)?.[1] ?? NaN);
      console.log(
        `files-tab: PCRE2 search, ${name}: ${noted} ms from the new pattern to the summary (grep ${grep.ms.toFixed(0)} ms, ${grep.lines.toLocaleString('en')} lines; ` +
          `target within 2×: ${(noted / grep.ms).toFixed(1)}×), longest main-thread gap ${searched.gap.toFixed(0)} ms (target under 50 ms)`,
      );
      console.log(`files-tab:   ${searched.status}`);
      figure(`search ${name.replace(/^an? /, '').replaceAll(' ', '-')}`, noted, 'grep', grep.ms, searchLoad);
    }

    // Every file starts with "file N": replace that in all 10,000, with backups, then undo.
    const ready = await step('query', [{ pattern: '^file (\\d+)$', flags: 'm', replacement: 'File $1' }], summary);
    console.log(`files-tab: before the replacement: ${ready.status}`);
    // Preparing the replacement in the workers, then opening the review of every file.
    const reviewed = await driver.executeAsyncScript(
      `const done = arguments[0];
       globalThis.benchGap = 0;
       const began = performance.now();
       globalThis.bench.click('', 'Replace in files…');
       // Once open, the heartbeat is given a tick, so that a long task that ended with the opening counts.
       const poll = () => {
         if (!benchBox.querySelector('dialog').open) return setTimeout(poll, 20);
         const ms = performance.now() - began;
         setTimeout(() => done({ ms, gap: globalThis.benchGap }), 50);
       };
       poll();`,
    );
    console.log(`files-tab: the review of every file open ${(reviewed.ms / 1000).toFixed(2)} s after Replace in files…, longest main-thread gap ${reviewed.gap.toFixed(0)} ms (target under 50 ms)`);
    const replaceLoad = load();
    const replaced = await step('click', ['dialog ', 'Replace'], ' · Replaced ');
    const sed = await sedTime();
    console.log(`files-tab: replace in 10,000 files with backups: ${(replaced.ms / 1000).toFixed(2)} s (target under 10 s; sed -i with backups ${(sed.replace / 1000).toFixed(2)} s), longest main-thread gap ${replaced.gap.toFixed(0)} ms`);
    console.log(`files-tab:   ${replaced.status}`);
    console.log(`files-tab:   replace's statuses: ${phases(replaced.shown)}`);
    console.log(writeMarks(replaced));
    const undoLoad = load();
    const undone = await step('click', ['', 'Undo replace'], ' · Undone: ');
    console.log(`files-tab: undo of it: ${(undone.ms / 1000).toFixed(2)} s (target under 10 s; putting sed's backups back ${(sed.undo / 1000).toFixed(2)} s), longest main-thread gap ${undone.gap.toFixed(0)} ms`);
    console.log(`files-tab:   ${undone.status}`);
    console.log(`files-tab:   undo's statuses: ${phases(undone.shown)}`);
    console.log(writeMarks(undone));
    figure('replace', replaced.ms, 'sed', sed.replace, replaceLoad);
    figure('undo', undone.ms, 'sed', sed.undo, undoLoad);
  }
} finally {
  await program.stop();
  if (!process.env.GLIMMET_KEEP_TREE && existsSync(tree)) rmSync(tree, { recursive: true, force: true });
}
