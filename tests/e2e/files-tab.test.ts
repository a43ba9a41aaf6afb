// The Files tab in the real program: the view, its grep worker (served by the program, running
// PCRE2) and the host's file commands over real folders on disk. The folder is granted the way a
// pick in an earlier run grants it; the view is made by a small script in the page, since the
// folder dialog cannot be answered from here.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, statSync, symlinkSync, watch, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { By, type WebDriver } from 'selenium-webdriver';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { freshHome, saveShot, startGlimmet, waitFor, type Started } from './harness';
import { typeInto, untilSettled } from './workbench-page';
import { startWithFolderOpen } from './workbench-starts';

let viewScript = '';
beforeAll(async () => {
  const entry = `
    import { createHostShell } from './page/host/shell';
    import { createFileBridge } from './files/file-bridge';
    import { createFilesView } from './page/files/files-view';
    import { createGrepClient } from './files/grep-client';
    const box = document.createElement('div');
    box.id = 'e2e-files';
    // Over the whole window, as the workbench gives its Files view a place of its own.
    const frame = document.createElement('div');
    frame.style.cssText = 'position: fixed; inset: 0; display: flex; flex-direction: column; background: var(--bg, #fff); z-index: 10';
    frame.append(box);
    document.body.append(frame);
    const query = { flavor: 'pcre2', pattern: '', flags: '', replacement: null };
    const statuses = [];
    globalThis.filesQuery = query;
    globalThis.filesStatuses = statuses;
    // Its own event target: the page's shell keeps the page's. Large answers come by the
    // extension's road, as the page's own reads do, their deliveries all to this shell.
    const target = { __glimmetBytesRoad: window.__glimmetBytesRoad === true };
    const bridge = createFileBridge(createHostShell({ target }));
    if (target.__glimmetBytesRoad) window.__glimmetBytes = target.__glimmetBytes;
    globalThis.filesRoad = target.__glimmetBytesRoad;
    globalThis.filesView = createFilesView(box, {
      client: createGrepClient({ makeWorker: () => new Worker('/grep-worker.js', { type: 'module' }) }),
      bridge,
      flavor: () => query.flavor,
      pattern: () => query.pattern,
      flags: () => query.flags,
      replacement: () => (query.replacement === null ? null : { text: query.replacement, escapes: false }),
      collect() {},
      openFile() {},
      folderOpened() {},
    });
    const status = box.querySelector('.files-status');
    new MutationObserver(() => statuses.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
  `;
  const built = await esbuild.build({
    stdin: { contents: entry, resolveDir: resolve(new URL('../..', import.meta.url).pathname), loader: 'ts' },
    bundle: true,
    format: 'iife',
    write: false,
  });
  viewScript = built.outputFiles[0].text;
});

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

function scratch(): string {
  return realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-e2e-grep-')));
}

/** Starts the program with `folder` granted, as a pick in an earlier run leaves it, and makes the
 * view; in `home` when given (the same user starting it again). */
async function startWith(folder: string, home = freshHome()): Promise<Started> {
  mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
  writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${folder}\n`);
  const started = await startGlimmet({ home });
  running.push(started);
  await started.driver.executeScript(viewScript);
  return started;
}

const script = <T>(driver: WebDriver, body: string, ...args: unknown[]) => driver.executeScript(body, ...args) as Promise<T>;
const status = (driver: WebDriver) => script<string>(driver, `return document.querySelector('#e2e-files .files-status').textContent`);
const note = async (driver: WebDriver) => (await status(driver)).split(' · ').slice(1).join(' · ');
const setQuery = (driver: WebDriver, fields: Record<string, unknown>) =>
  script(driver, `Object.assign(globalThis.filesQuery, arguments[0]); globalThis.filesView.refresh();`, fields);
const click = (driver: WebDriver, within: string, name: string) =>
  script(
    driver,
    `const b = [...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent === arguments[1]);
     if (!b || b.disabled || b.hidden) throw new Error('no button ' + arguments[1]); b.click();`,
    within,
    name,
  );

async function open(driver: WebDriver, folder: string): Promise<void> {
  const opened = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; globalThis.filesView.openFolderAt(arguments[0]).then(done, (e) => done(String(e)));`,
    folder,
  );
  expect(opened).toBe(true);
}

async function statusMatching(driver: WebDriver, pattern: RegExp, timeout = 60_000): Promise<string> {
  return waitFor(async () => {
    const text = await status(driver);
    return pattern.test(text) ? text : '';
  }, timeout, `a status like ${pattern} (last: ${await status(driver).catch(() => '?')})`);
}

/** How many statuses the view has shown so far: a later search is told from this one by it. */
const statusesSoFar = (driver: WebDriver) => script<number>(driver, 'return globalThis.filesStatuses.length');

/**
 * The status once a search begun after the `since`-th status has answered: a status like `pattern`
 * shown before that search, of the result before it, is no answer to what changed since.
 */
async function searchedAgain(driver: WebDriver, since: number, pattern: RegExp, timeout = 60_000): Promise<string> {
  return waitFor(async () => {
    const { seen, now } = await script<{ seen: string[]; now: string }>(
      driver,
      `return { seen: globalThis.filesStatuses.slice(arguments[0]), now: document.querySelector('#e2e-files .files-status').textContent }`,
      since,
    );
    return seen.some((text) => text.startsWith('Searching')) && pattern.test(now) ? now : '';
  }, timeout, `a search after status ${since} ending in a status like ${pattern} (last: ${await status(driver).catch(() => '?')})`);
}

async function replaceAll(driver: WebDriver): Promise<void> {
  await waitFor(async () => script<boolean>(driver, `const b = [...document.querySelectorAll('#e2e-files button')].find((b) => b.textContent === 'Replace in files…'); return !!b && !b.disabled;`), 30_000, 'Replace in files… enabled');
  await click(driver, '#e2e-files', 'Replace in files…');
  await waitFor(async () => script<boolean>(driver, `return document.querySelector('#e2e-files dialog').open`), 60_000, 'the review');
  await click(driver, '#e2e-files dialog', 'Replace');
}

const sha = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

/**
 * Scrolls the list of results in `view` from top to bottom, as it draws the files coming into
 * sight: each line drawn in sight counts as seen ("path:number") when it is the element on screen
 * where it lies, as covered otherwise.
 */
async function walkResults(driver: WebDriver, view: string): Promise<{ seen: number; covered: string[]; height: number }> {
  await driver.manage().setTimeouts({ script: 600_000 });
  return (await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const list = document.querySelector(arguments[0] + ' .files-list');
    const frame = () => new Promise((go) => requestAnimationFrame(() => requestAnimationFrame(go)));
    const seen = new Set();
    const covered = [];
    (async () => {
      list.scrollTop = 0;
      await frame();
      // The list draws its rows in the frames after the summary: wait for the first.
      for (let wait = 0; wait < 600 && !list.querySelector('.files-line'); wait++) await frame();
      for (let step = 0; step < 100000; step++) {
        const box = list.getBoundingClientRect();
        for (const line of list.querySelectorAll('.files-line')) {
          const r = line.getBoundingClientRect();
          if (r.bottom <= box.top + 1 || r.top >= box.bottom - 1) continue;
          const y = Math.min(Math.max(r.top + r.height / 2, box.top + 1), box.bottom - 2);
          const key = line.closest('.files-file').querySelector('.files-path').textContent + ':' + line.querySelector('.files-number').textContent;
          if (line.contains(document.elementFromPoint(r.left + 12, y))) seen.add(key);
          else covered.push(key);
        }
        if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
        list.scrollTop += Math.max(40, Math.floor(list.clientHeight * 0.8));
        await frame();
      }
      done({ seen: seen.size, covered: covered.slice(0, 5), height: list.clientHeight });
    })();`, view)) as { seen: number; covered: string[]; height: number };
}

/**
 * Every regular file below `folder` (outside the backups), by relative path, as its SHA-256. While
 * the program is still writing, a temporary file can be renamed between the listing and the read:
 * such a file is left out.
 */
function hashes(folder: string, skip = '.glimmet-backups'): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory() && entry.name !== skip) walk(path);
      else if (entry.isFile()) {
        let bytes: Buffer;
        try {
          bytes = readFileSync(path);
        } catch (error) {
          if ((error as NodeJS.ErrnoException).code === 'ENOENT') continue;
          throw error;
        }
        out.set(relative(folder, path), sha(bytes));
      }
    }
  };
  walk(folder);
  return out;
}

/** A generated tree: `count` text files in nested folders, each with a few hits of "needle". */
function tree(folder: string, count: number, lines = 40): number {
  let needles = 0;
  for (let i = 0; i < count; i++) {
    const dir = join(folder, `d${i % 10}`, `e${i % 7}`);
    mkdirSync(dir, { recursive: true });
    const body = Array.from({ length: lines }, (_, n) => (n % 9 === i % 9 ? `line ${n} has a needle and mail${n}@host.org` : `line ${n} of file ${i}`));
    needles += body.filter((line) => line.includes('needle')).length;
    writeFileSync(join(dir, `f${i}.txt`), body.join('\n'));
  }
  return needles;
}

describe('the Files tab in the program', () => {
  it('searches a generated tree with progress, replaces with backups, and Undo puts every byte back; Reload hides Undo', async () => {
    const folder = scratch();
    const needles = tree(folder, 120);
    const count = needles.toLocaleString('en');
    const before = hashes(folder);
    const { driver } = await startWith(folder);
    await setQuery(driver, { pattern: 'needle' });
    await open(driver, folder);
    const summary = await statusMatching(driver, /^[\d,]+ matches in/);
    expect(summary).toMatch(new RegExp(`^${count} matches in 120 files \\(of 120 searched\\) · (?:[\\d,]+ ms|[\\d.,]+ s)$`));
    // The files came as the page's own reads take them, in a memory file the web view won't hand
    // on to a worker.
    expect(await script<boolean>(driver, 'return globalThis.filesRoad')).toBe(true);
    const seen = await script<string[]>(driver, `return globalThis.filesStatuses`);
    expect(seen.filter((text) => /^Reading [\d,]+ of 120 files…$/.test(text)).length).toBeGreaterThan(0);
    expect(seen).toContain('Searching…');
    expect((await walkResults(driver, '#e2e-files')).seen).toBe(needles);

    // The replacement is searched with again; the summary before it reads the same.
    const beforeReplacement = await statusesSoFar(driver);
    await setQuery(driver, { replacement: 'pin' });
    await searchedAgain(driver, beforeReplacement, new RegExp(`^${count} matches`));
    await replaceAll(driver);
    await waitFor(async () => new RegExp(`^Replaced ${count} matches in 120 files\\. The originals are in \\.glimmet-backups/`).test(await note(driver)), 60_000, 'the replacement');
    const backups = join(folder, '.glimmet-backups', readdirSync(join(folder, '.glimmet-backups'))[0]);
    // Each backup holds the original bytes; each file the new text.
    for (const [path, hash] of before) {
      expect(sha(readFileSync(join(backups, path)))).toBe(hash);
      expect(readFileSync(join(folder, path), 'utf8')).not.toContain('needle');
    }
    const beforeUndo = await statusesSoFar(driver);
    await click(driver, '#e2e-files', 'Undo replace');
    await waitFor(async () => (await note(driver)) === 'Undone: 120 files put back as they were.', 60_000, 'the undo');
    expect(hashes(folder)).toEqual(before);

    // The files put back are read and searched again; the summary before the undo reads the same.
    await searchedAgain(driver, beforeUndo, new RegExp(`^${count} matches`));
    await replaceAll(driver);
    await waitFor(async () => /^Replaced/.test(await note(driver)), 60_000, 'the second replacement');
    expect(await script<boolean>(driver, `return [...document.querySelectorAll('#e2e-files button')].find((b) => b.textContent === 'Undo replace').hidden`)).toBe(false);
    // The replaced files were searched again before the Reload too, with "0 matches in 0 files".
    const beforeReload = await statusesSoFar(driver);
    await click(driver, '#e2e-files', 'Reload');
    await searchedAgain(driver, beforeReload, /^0 matches in 0 files/);
    expect(await script<boolean>(driver, `return [...document.querySelectorAll('#e2e-files button')].find((b) => b.textContent === 'Undo replace').hidden`)).toBe(true);
  });

  it('reviews a replacement that leaves every file as it is with one sentence and Close, and writes nothing', async () => {
    const folder = scratch();
    writeFileSync(join(folder, 'a.h'), '#define A 1\n#define B 2\n');
    writeFileSync(join(folder, 'b.h'), '#define C 3\n');
    const before = readdirSync(folder).map((name) => statSync(join(folder, name)).mtimeMs);
    const { driver } = await startWith(folder);
    await setQuery(driver, { pattern: '#\\s*define\\s+(\\w+)', replacement: '#define $1' });
    await open(driver, folder);
    await statusMatching(driver, /^3 matches in 2 files/);
    await click(driver, '#e2e-files', 'Replace in files…');
    await waitFor(async () => script<boolean>(driver, `return document.querySelector('#e2e-files dialog').open`), 60_000, 'the review');
    expect(await script<string>(driver, `return document.querySelector('#e2e-files .files-question').textContent`)).toMatch(
      /^Nothing in “.+” would change: every match would be replaced with the text it already has\.$/,
    );
    expect(await script<string[]>(driver, `return [...document.querySelectorAll('#e2e-files dialog button')].map((b) => b.textContent)`)).toEqual(['Close']);
    for (const [width, height] of [[1600, 1000], [900, 600]]) {
      await driver.manage().window().setRect({ width, height });
      await saveShot(driver, `${width}x${height}-files-review-nothing-changes`);
    }
    await click(driver, '#e2e-files dialog', 'Close');
    expect(readdirSync(folder).map((name) => statSync(join(folder, name)).mtimeMs)).toEqual(before);
    expect(existsSync(join(folder, '.glimmet-backups'))).toBe(false);
  });

  it('reviews 400 files with only the rows in sight drawn; a file unticked far down is left as it was', async () => {
    const folder = scratch();
    tree(folder, 400, 9);
    const { driver } = await startWith(folder);
    await setQuery(driver, { pattern: 'needle', replacement: 'pin' });
    await open(driver, folder);
    await statusMatching(driver, /^[\d,]+ matches in 400 files/);
    await click(driver, '#e2e-files', 'Replace in files…');
    await waitFor(async () => script<boolean>(driver, `return document.querySelector('#e2e-files dialog').open`), 60_000, 'the review');
    const rows = () => script<string[]>(driver, `return [...document.querySelectorAll('#e2e-files dialog [role=listitem] .files-path')].map((p) => p.textContent)`);
    const first = await rows();
    expect(first.length).toBeGreaterThan(5);
    // The dialog's focus goes where it went when every row was drawn: the first file's box.
    expect(await script<boolean>(driver, `return document.activeElement === document.querySelector('#e2e-files dialog [role=listitem] input')`)).toBe(true);
    expect(first.length).toBeLessThan(100);
    // To the end of the list: its last file comes into sight, the first ones leave.
    await script(driver, `const list = document.querySelector('#e2e-files .files-review-list'); list.scrollTop = list.scrollHeight;`);
    const last = (await waitFor(async () => {
      const now = await rows();
      return now.length > 0 && !now.includes(first[0]) ? now : null;
    }, 10_000, 'the last rows'))!;
    expect(last.length).toBeLessThan(100);
    const lastPath = await script<string>(driver, `return document.querySelector('#e2e-files dialog [role=listitem][aria-posinset="400"] .files-path').textContent`);
    expect(last).toContain(lastPath);
    await script(driver, `document.querySelector('#e2e-files dialog [role=listitem][aria-posinset="400"] input').click()`);
    expect(await script<string>(driver, `return document.querySelector('#e2e-files .files-question').textContent`)).toMatch(/ in 399 files in /);
    for (const [width, height] of [[1600, 1000], [900, 600]]) {
      await driver.manage().window().setRect({ width, height });
      const shots = resolve(new URL('../../build/screenshots', import.meta.url).pathname);
      mkdirSync(shots, { recursive: true });
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
      // Keep a copy stands below the list, apart from it, and the buttons inside the dialog.
      const look = await script<{ list: number; keep: number; buttons: number; dialog: number }>(driver, `const box = (s) => document.querySelector('#e2e-files dialog ' + s).getBoundingClientRect();
        return { list: box('.files-review-list').bottom, keep: box('.files-keep').top, buttons: box('.dialog-buttons').bottom, dialog: box('').bottom };`);
      expect(look.keep, `Keep a copy apart from the list at ${width}`).toBeGreaterThanOrEqual(look.list + 6);
      expect(look.buttons, `the buttons inside the dialog at ${width}`).toBeLessThanOrEqual(look.dialog);
      writeFileSync(join(shots, `${width}x${height}-files-review.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
    }
    const untouched = readFileSync(join(folder, lastPath), 'utf8');
    await click(driver, '#e2e-files dialog', 'Replace');
    await waitFor(async () => /^Replaced [\d,]+ matches in 399 files\./.test(await note(driver)), 60_000, 'the replacement');
    // The result sentence wraps inside the view at 900 wide: no scrolling sideways.
    const view = await script<{ scroll: number; client: number; status: number; right: number }>(driver, `const view = document.querySelector('#e2e-files');
      const status = view.querySelector('.files-status');
      return { scroll: view.scrollWidth, client: view.clientWidth, status: status.getBoundingClientRect().right, right: view.getBoundingClientRect().right };`);
    expect(view.scroll).toBeLessThanOrEqual(view.client + 1);
    expect(view.status).toBeLessThanOrEqual(view.right);
    writeFileSync(join(resolve(new URL('../../build/screenshots', import.meta.url).pathname), '900x600-files-replaced.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    expect(readFileSync(join(folder, lastPath), 'utf8')).toBe(untouched);
    expect(untouched).toContain('needle');
  });

  it('ends its search over files it must skip, counting each under its reason, and never reads out of the folder', async () => {
    const folder = scratch();
    const outside = scratch();
    writeFileSync(join(outside, 'secret.txt'), 'needle outside');
    writeFileSync(join(folder, 'plain.txt'), 'one needle');
    writeFileSync(join(folder, 'image.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 0x6e, 0x65, 0x65, 0x64, 0x6c, 0x65]));
    writeFileSync(join(folder, 'nul.txt'), 'needle\u0000');
    writeFileSync(join(folder, 'six.txt'), `needle${'x'.repeat(6 * 1024 * 1024)}`);
    writeFileSync(join(folder, 'big.log'), Buffer.alloc(25 * 1024 * 1024, 0x61));
    writeFileSync(join(folder, 'locked.txt'), 'needle');
    chmodSync(join(folder, 'locked.txt'), 0o000);
    mkdirSync(join(folder, 'closed'));
    writeFileSync(join(folder, 'closed', 'in.txt'), 'needle');
    chmodSync(join(folder, 'closed'), 0o000);
    execFileSync('mkfifo', [join(folder, 'pipe')]);
    symlinkSync(join(folder, 'loop-b'), join(folder, 'loop-a'));
    symlinkSync(join(folder, 'loop-a'), join(folder, 'loop-b'));
    symlinkSync(join(outside, 'secret.txt'), join(folder, 'leak.txt'));
    symlinkSync(outside, join(folder, 'leak-dir'));
    // Names that are not UTF-8 are listed lossily and cannot be opened by that name.
    writeFileSync(Buffer.from(`${folder}/bad-\xff.txt`, 'latin1'), 'needle');
    mkdirSync(Buffer.from(`${folder}/bad-\xfe`, 'latin1'));
    writeFileSync(Buffer.from(`${folder}/bad-\xfe/in.txt`, 'latin1'), 'needle');
    expect(readlinkSync(join(folder, 'loop-a'))).toBe(join(folder, 'loop-b'));

    const { driver } = await startWith(folder);
    await setQuery(driver, { pattern: 'needle' });
    await open(driver, folder);
    // Permissions stop every user but root, who reads the locked file and folder anyway.
    const root = process.getuid?.() === 0;
    const searched = root ? 3 : 1;
    const matched = root ? 3 : 1;
    const unreadableFiles = root ? 1 : 2;
    const unreadableFolders = root ? 1 : 2;
    const summary = await statusMatching(driver, /^\d+ match/);
    expect(summary).toMatch(
      new RegExp(
        `^${matched} match(es)? in ${matched} files? \\(of ${searched} searched, 1 file of skipped types, 3 files skipped as binary or too large, ` +
          `${unreadableFiles} files? couldn’t be read, ${unreadableFolders} folders? couldn’t be read\\) · [\\d,]+ ms$`,
      ),
    );
    const listed = await script<string[]>(driver, `return [...document.querySelectorAll('#e2e-files .files-path')].map((p) => p.textContent)`);
    expect(listed).toContain('plain.txt');
    expect(listed.some((path) => path.startsWith('leak'))).toBe(false);
    expect(readFileSync(join(outside, 'secret.txt'), 'utf8')).toBe('needle outside');
    chmodSync(join(folder, 'closed'), 0o755);
  });

  it('replaces nothing when a file changed on disk between the search and the replacement', async () => {
    const folder = scratch();
    writeFileSync(join(folder, 'a.txt'), 'needle');
    writeFileSync(join(folder, 'b.txt'), 'needle too');
    const { driver } = await startWith(folder);
    await setQuery(driver, { pattern: 'needle', replacement: 'pin' });
    await open(driver, folder);
    await statusMatching(driver, /^2 matches in 2 files/);
    writeFileSync(join(folder, 'b.txt'), 'needle, edited elsewhere');
    await replaceAll(driver);
    const conflict = 'Nothing was replaced: 1 file changed on disk since they were read (b.txt). Reload and try again.';
    await waitFor(async () => (await note(driver)) === conflict, 30_000, 'the conflict').catch(() => {});
    // Every status the view showed on the way, should the conflict not be the last.
    expect(await note(driver), (await script<string[]>(driver, `return globalThis.filesStatuses`)).join('\n')).toBe(conflict);
    expect(readFileSync(join(folder, 'a.txt'), 'utf8')).toBe('needle');
    expect(readFileSync(join(folder, 'b.txt'), 'utf8')).toBe('needle, edited elsewhere');
    expect(existsSync(join(folder, '.glimmet-backups'))).toBe(false);
    await saveShot(driver, '1600x1000-files-conflict');
  });

  it('leaves every file old or new, each new one backed up whole, when killed in the middle of a replacement', async () => {
    const folder = scratch();
    tree(folder, 2_000, 200);
    const before = hashes(folder);
    const started = await startWith(folder);
    const { driver } = started;
    await setQuery(driver, { pattern: 'needle', replacement: 'pin' });
    await open(driver, folder);
    await statusMatching(driver, /^[\d,]+ matches in 2,000 files/, 120_000);
    const after = new Map<string, string>();
    for (const path of before.keys()) {
      after.set(path, sha(Buffer.from(readFileSync(join(folder, path), 'utf8').replaceAll('needle', 'pin'))));
    }
    // Killed as soon as the first file is replaced, while the run goes on.
    const program = programOf(started.home);
    const firstWrite = new Promise<void>((resolve) => {
      // Node's watch of a tree reports a file renamed over another as a change of that file, and
      // also a second name given to a file (its backup), which leaves its bytes as they were.
      const watcher = watch(folder, { recursive: true }, (_event, name) => {
        if (!name || name.startsWith('.glimmet-backups') || name.endsWith('.glimmet-tmp')) return;
        if (!existsSync(join(folder, name)) || sha(readFileSync(join(folder, name))) === before.get(name)) return;
        process.kill(program, 'SIGKILL');
        watcher.close();
        resolve();
      });
    });
    await replaceAll(driver);
    await firstWrite;
    await waitFor(async () => !existsSync(`/proc/${program}`), 10_000, 'the program to end');
    const backupsRoot = join(folder, '.glimmet-backups');

    const backups = join(backupsRoot, readdirSync(backupsRoot)[0]);
    let changed = 0;
    for (const [path, old] of before) {
      const now = sha(readFileSync(join(folder, path)));
      expect([old, after.get(path)]).toContain(now);
      if (now !== old) {
        changed++;
        expect(sha(readFileSync(join(backups, path)))).toBe(old);
      }
    }
    // A copy is either whole under its name or still under its temporary one.
    for (const [path, hash] of hashes(backups)) {
      if (!path.endsWith('.glimmet-tmp')) expect(hash).toBe(before.get(path));
    }
    expect(changed).toBeGreaterThan(0);
    expect(changed).toBeLessThan(2_000);

    // Opened again in a new run, the folder loses what the stopped one left half written: what the
    // kill left (if it came between two files), and a cut-short copy and a temporary file as a kill
    // within a file's write leaves them.
    const leftovers = () => [...hashes(folder, '').keys()].filter((path) => path.endsWith('.glimmet-tmp'));
    mkdirSync(join(backups, 'd0', 'e0'), { recursive: true });
    writeFileSync(join(backups, 'd0', 'e0', '.f0.txt.3a7f.glimmet-tmp'), 'line 0 of fi');
    writeFileSync(join(folder, 'd0', 'e0', '.f0.txt.3a80.glimmet-tmp'), 'line 0 of file 0 with a pin');
    expect(leftovers().length).toBeGreaterThanOrEqual(2);
    await started.stop().catch(() => {});
    running = running.filter((s) => s !== started);
    // The same user starts it again: the record of the run is sealed with that user's key.
    const again = await startWith(folder, started.home);
    await setQuery(again.driver, { pattern: 'needle' });
    await open(again.driver, folder);
    await statusMatching(again.driver, /^[\d,]+ matches in/, 120_000);
    await waitFor(async () => leftovers().length === 0, 30_000, 'the leftovers to go');
    for (const [path, hash] of hashes(backups)) expect(hash).toBe(before.get(path));

    // The replacement the kill cut short is offered for undoing, and its Undo puts every file back
    // byte for byte, leaving nothing in .glimmet-backups.
    await statusMatching(again.driver, /The replacement in \.glimmet-backups\/[^:]+ wasn’t finished: it may have changed [\d,]+ files\. Undo replace puts back/);
    const beforeUndo = await statusesSoFar(again.driver);
    await click(again.driver, '#e2e-files', 'Undo replace');
    await statusMatching(again.driver, /Undone: [\d,]+ files put back as they were\./, 120_000);
    // Every file put back matches again, read anew and searched with the files kept from before
    // (the summary before the undo began the same way).
    await searchedAgain(again.driver, beforeUndo, /^[\d,]+ matches in 2,000 files \(of 2,000 searched/);
    expect(hashes(folder)).toEqual(before);
    expect(existsSync(backupsRoot)).toBe(false);
  }, 300_000);
});

describe('the Files view of the workbench', () => {
  it('opens the folder that was open when the program ended again, and every hit line of its 3,000 matching files can be seen and clicked', async () => {
    const folder = scratch();
    const count = 3_000;
    for (let i = 0; i < count; i++) {
      const dir = join(folder, `m${i % 17}`, `n${i % 5}`);
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, `f${i}.c`), `int a;\n// TODO(ann${i}) one\nint b;\n// TODO(bob) two\n// TODO(cy) three\n`);
    }
    // The record a run leaves with the folder open in the Files view.
    const again = await startWithFolderOpen(folder, { flavor: 'pcre2', pattern: 'TODO\\((\\w+)\\)', flags: 'g' });
    running.push(again);
    const { driver } = again;
    const summary = () => script<string>(driver, `return document.querySelector('#files-view .files-status').textContent`);
    await waitFor(async () => /^9,000 matches in 3,000 files/.test(await summary()), 180_000, `the restored folder's summary (last: ${await summary().catch(() => '?')})`);
    expect(await script<string>(driver, `return document.querySelector('#files-view .files-folder').textContent`)).toMatch(/ · 3,000 files$/);
    expect(await script<string | undefined>(driver, `return JSON.parse(localStorage.getItem('glimmet:v1')).folder`)).toBe(folder);

    for (const [width, height] of [[900, 600], [1600, 1000]]) {
      await driver.manage().window().setRect({ width, height });
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
      const shots = resolve(new URL('../../build/screenshots', import.meta.url).pathname);
      mkdirSync(shots, { recursive: true });
      writeFileSync(join(shots, `${width}x${height}-files-view.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
    }
    // Down the whole list: every line drawn in sight is the element on screen where it lies.
    const walked = await walkResults(driver, '#files-view');
    expect(walked.height).toBeGreaterThan(100);
    expect(walked.covered).toEqual([]);
    expect(walked.seen).toBe(count * 3);
    // The last line of the last file, clicked, opens that file in the text editor.
    await script(driver, `const lines = document.querySelectorAll('#files-view .files-line'); lines[lines.length - 1].click();`);
    await waitFor(async () => script<boolean>(driver, `return document.getElementById('files-view').hidden && document.querySelector('#text-editor .cm-content').textContent.includes('TODO(cy) three')`), 30_000, 'the clicked file in the text editor');
  }, 600_000);
});

/** The program started with this HOME (the driver's child), found through /proc. */
function programOf(home: string): number {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\u0000');
      if (!command.includes('--automation')) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\u0000');
      if (env.includes(`HOME=${home}`)) return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error('the program was not found');
}

describe('collecting from the text in the program', () => {
  it('collects the Matches panel’s matches into the dialog with its note', async () => {
    const started = await startGlimmet();
    running.push(started);
    const { driver } = started;
    await waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
    await typeInto(driver, 'text-editor', 'id=7 id=42 id=7');
    await typeInto(driver, 'pattern-editor', 'id=(\\d+)');
    // Collect… opens on the result the panel shows, so wait for the finished pattern's, with its
    // group: "id=(\\d)" gave three matches with a group as well.
    await untilSettled(driver, 'the run of id=(\\d+)');
    await script(driver, `document.getElementById('tab-matches').click()`);
    await waitFor(async () => script<boolean>(driver, `const b = [...document.querySelectorAll('#matches-panel button')].find((b) => b.textContent === 'Collect…'); return !!b && !b.disabled && document.querySelectorAll('#matches-panel .group-row').length === 3;`), 30_000, 'Collect… enabled on the matches with their group');
    await script(driver, `[...document.querySelectorAll('#matches-panel button')].find((b) => b.textContent === 'Collect…').click()`);
    await waitFor(async () => (await script<string>(driver, `return document.getElementById('collect-note').textContent`)) === '3 matches, 3 lines.', 10_000, 'the note');
    expect(await script<string>(driver, `return document.getElementById('collect-template').value`)).toBe('$1');
    expect(await script<string>(driver, `return document.getElementById('collect-preview').value`)).toBe('7\n42\n7\n');

    await script(driver, `document.getElementById('collect-dialog').close()`);

    // The Files switch puts the Files view in the text's place and keeps only Explain and Library.
    const layout = () =>
      script<unknown[]>(driver, `return [
        document.getElementById('files-view').hidden, document.getElementById('text-editor').hidden,
        document.getElementById('tab-matches').hidden, document.getElementById('tab-library').hidden,
        document.querySelector('[role=tab][aria-selected=true][id^=tab-]').id,
        document.querySelector('#files-view .files-folder').textContent]`);
    await script(driver, `document.getElementById('mode-files').click()`);
    expect(await layout()).toEqual([false, true, true, false, 'tab-explain', 'No folder chosen']);
    await script(driver, `document.getElementById('mode-text').click()`);
    expect(await layout()).toEqual([true, false, false, false, 'tab-matches', 'No folder chosen']);
  });
});

describe('collecting from a folder in the program', () => {
  it('writes the lines in the order the Files view lists the files, with their names and lines', async () => {
    const folder = scratch();
    // The folder gives file10.txt before file2.txt; the view lists numbers by their value.
    writeFileSync(join(folder, 'a.txt'), 'id=1\nid=22\n');
    writeFileSync(join(folder, 'file10.txt'), 'id=10\n');
    writeFileSync(join(folder, 'file2.txt'), 'id=2\n');
    mkdirSync(join(folder, 'sub'));
    writeFileSync(join(folder, 'sub/b.txt'), 'id=333\n');
    const home = freshHome();
    mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
    writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${folder}\n`);
    const started = await startGlimmet({ home });
    running.push(started);
    const { driver } = started;
    const editors = () => waitFor(async () => (await driver.findElements(By.css('#pattern-editor .cm-content'))).length > 0, 20_000, 'the editors');
    await editors();
    // The folder is in the recent list, as an earlier run left it, and is opened from the menu.
    await script(driver, `localStorage.setItem('glimmet:recent', JSON.stringify([{ path: arguments[0], name: 'folder', folder: true }]))`, folder);
    await driver.navigate().refresh();
    await editors();
    await typeInto(driver, 'pattern-editor', 'id=(\\d+)');
    await script(driver, `window.__glimmetEvent('menu', { recent: arguments[0] })`, folder);
    const filesStatus = () => script<string>(driver, `return document.querySelector('#files-view .files-status')?.textContent ?? ''`);
    await waitFor(async () => (await filesStatus()).startsWith('5 matches in 4 files'), 60_000, `the folder searched (last: ${await filesStatus()})`);
    const listed = await script<string[]>(driver, `return [...document.querySelectorAll('#files-view .files-path')].map((e) => e.textContent)`);
    expect(listed).toEqual(['a.txt', 'file2.txt', 'file10.txt', 'sub/b.txt']);
    await click(driver, '#files-view', 'Collect…');
    await waitFor(async () => (await script<string>(driver, `return document.getElementById('collect-note').textContent`)) === '5 matches, 5 lines.', 10_000, 'the note');
    await script(driver, `for (const id of ['collect-path', 'collect-line']) { const box = document.getElementById(id); box.checked = true; box.dispatchEvent(new Event('change', { bubbles: true })); }`);
    expect(await script<string>(driver, `return document.getElementById('collect-preview').value`)).toBe(
      'a.txt:1:1\na.txt:2:22\nfile2.txt:1:2\nfile10.txt:1:10\nsub/b.txt:1:333\n',
    );
    await script(driver, `document.getElementById('collect-dialog').close()`);
  });
});
