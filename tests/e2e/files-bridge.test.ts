// The page's file bridge in the real program: bundled as it is and run inside the web view (over
// the probe page, which takes no open requests itself), calling the real host's commands.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, statSync, watch, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { freshHome, probeBinary, startGlimmet, type Started } from './harness';

let bridgeScript = '';
beforeAll(async () => {
  const entry = `
    import { createHostShell } from './page/host/shell';
    import { createFileBridge } from './files/file-bridge';
    // The probe page keeps its own event function: this shell listens on an object of its own.
    globalThis.files = createFileBridge(createHostShell({ target: {} }));
  `;
  const built = await esbuild.build({
    stdin: { contents: entry, resolveDir: resolve(new URL('../..', import.meta.url).pathname), loader: 'ts' },
    bundle: true,
    format: 'iife',
    write: false,
  });
  bridgeScript = built.outputFiles[0].text;
});

let running: Started[] = [];
afterEach(async () => {
  await Promise.all(running.map((s) => s.stop()));
  running = [];
});

async function start(options: Parameters<typeof startGlimmet>[0] = {}): Promise<Started> {
  const started = await startGlimmet({ binary: probeBinary, ...options });
  running.push(started);
  await started.driver.executeScript(bridgeScript);
  return started;
}

/** Starts the program with `dir` granted, as a folder picked in an earlier run is kept by the host. */
function startWithFolder(dir: string): Promise<Started> {
  const home = freshHome();
  mkdirSync(join(home, '.local/state/se.corvel.glimmet'), { recursive: true });
  writeFileSync(join(home, '.local/state/se.corvel.glimmet/file-scope'), `folder\t${dir}\n`);
  return start({ home });
}

/** Runs `body` (the text of an async function of `files`) in the page; answers its value or its error. */
async function inPage(s: Started, body: string, ...args: unknown[]): Promise<{ value?: unknown; error?: string }> {
  return s.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async (files, ...args) => { ${body} })(globalThis.files, ...args)
       .then((value) => done({ value: value === undefined ? null : value }), (e) => done({ error: String(e.message) }));`,
    ...args,
  );
}

function scratch(): string {
  return realpathSync(mkdtempSync(join(tmpdir(), 'glimmet-e2e-files-')));
}

describe('file bridge in the program', () => {
  it('reads a file handed on the command line and writes it back atomically', async () => {
    const dir = scratch();
    const file = join(dir, 'notes.txt');
    writeFileSync(file, 'first line\n');
    chmodSync(file, 0o640);
    const s = await start({ args: [file] });

    const result = await inPage(
      s,
      `const batches = [];
       await files.listenForOpenRequests((paths) => batches.push(paths));
       const path = batches[0][batches[0].length - 1];
       const record = await files.openFileAtPath(path);
       const text = new TextDecoder().decode(await record.read());
       await files.writeTextFile(path, text + 'second line\\n');
       return { path, name: record.name, size: record.size, text };`,
    );
    expect(result).toEqual({ value: { path: file, name: 'notes.txt', size: 11, text: 'first line\n' } });
    expect(readFileSync(file, 'utf8')).toBe('first line\nsecond line\n');
    expect(statSync(file).mode & 0o777).toBe(0o640);
    expect(readdirSync(dir)).toEqual(['notes.txt']);
  });

  it('refuses a write outside the scope and keeps the grant of a handed file across runs', async () => {
    const dir = scratch();
    const granted = join(dir, 'granted.txt');
    writeFileSync(granted, 'mine');
    const outside = join(dir, 'outside.txt');
    const first = await start({ args: [granted] });

    const refused = await inPage(first, `await files.writeTextFile(args[0], 'x');`, outside);
    expect(refused).toEqual({ error: `Glimmet isn’t allowed to write ${outside}` });
    const dotted = `${dir}/../${dir.split('/').pop()}/granted.txt`;
    expect(await inPage(first, `await files.writeTextFile(args[0], 'x');`, dotted)).toEqual({
      error: `Glimmet won’t write to ${dotted}`,
    });
    expect(existsSync(outside)).toBe(false);
    expect(readFileSync(granted, 'utf8')).toBe('mine');
    const home = first.home;
    await first.stop();

    // A later run, with no arguments, may still read the file it was once handed.
    const second = await start({ home });
    const read = await inPage(second, `return new TextDecoder().decode(await (await files.openFileAtPath(args[0])).read());`, granted);
    expect(read).toEqual({ value: 'mine' });
  });

  it('keeps application data and lists only what it may reach', async () => {
    const s = await start();
    const saved = await inPage(
      s,
      `await files.writeAppDataFile('library.json', '{"patterns":[]}');
       return files.readAppDataFile('library.json');`,
    );
    expect(saved).toEqual({ value: '{"patterns":[]}' });
    expect(readFileSync(join(s.home, '.local/share/se.corvel.glimmet/library.json'), 'utf8')).toBe('{"patterns":[]}');
    // The host's own record of grants lies outside the page's reach.
    const state = join(s.home, '.local/state/se.corvel.glimmet');
    mkdirSync(state, { recursive: true });
    expect(await inPage(s, `return files.scanFolder(args[0], () => false);`, state)).toEqual({
      error: `Glimmet isn’t allowed to list ${state}`,
    });
  });

  it('replaces across a granted folder with backups, through the byte writes, and undoes it', async () => {
    const dir = scratch();
    mkdirSync(join(dir, 'sub dir'));
    writeFileSync(join(dir, 'a.txt'), '\uFEFFcat');
    writeFileSync(join(dir, 'sub dir', 'é.txt'), 'two cats');
    const s = await startWithFolder(dir);

    const result = await inPage(
      s,
      `const folder = await files.openFolderAtPath(args[0], () => false);
       const afters = { 'a.txt': 'dog', 'sub dir/é.txt': 'two dogs' };
       const paths = Object.keys(afters);
       const reads = await folder.readTexts(paths);
       const changes = paths.map((path, i) => ({ path, before: reads[i].text, after: afters[path], version: reads[i].version, utf8: reads[i].utf8 }));
       const done = await folder.replaceFiles(changes, true);
       const listed = folder.files.map((f) => f.path).sort();
       const between = await Promise.all(changes.map((c) => folder.files.find((f) => f.path === c.path).read()));
       const copy = await files.openFileAtPath(args[0] + '/' + done.backupFolder + '/sub dir/é.txt');
       const kept = new TextDecoder().decode(await copy.read());
       const undone = await folder.undoReplace(changes.map((c) => ({ ...c, version: done.versions[c.path] })), done.backupFolder);
       return { listed, reads: reads.map((r) => r.text), done, between, kept, undone };`,
      dir,
    );
    const value = result.value as { done: { backupFolder: string } };
    expect(result.error).toBeUndefined();
    expect(value).toMatchObject({
      listed: ['a.txt', 'sub dir/é.txt'],
      reads: ['cat', 'two cats'],
      done: { conflicts: [], written: ['a.txt', 'sub dir/é.txt'], untouched: [], changed: [] },
      between: ['dog', 'two dogs'],
      kept: 'two cats',
      undone: { conflicts: [], written: ['a.txt', 'sub dir/é.txt'], untouched: [], changed: [] },
    });
    expect(value.done.backupFolder).toMatch(/^\.glimmet-backups\/\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d$/);
    expect(readFileSync(join(dir, 'a.txt'), 'utf8')).toBe('\uFEFFcat');
    expect(readFileSync(join(dir, 'sub dir', 'é.txt'), 'utf8')).toBe('two cats');
    // The copies put back are gone, and with them the backup folders they leave empty.
    expect(readdirSync(dir).sort()).toEqual(['a.txt', 'sub dir']);
  });

  it('reads a batch large enough to come packed, each file’s text as on disk', async () => {
    const dir = scratch();
    const lines = Array.from({ length: 20_000 }, (_, i) => `line ${i} of the log, with é and ✓\n`).join('');
    const noise = Buffer.from(Array.from({ length: 200_000 }, (_, i) => (i * 2654435761) >>> 24));
    writeFileSync(join(dir, 'log.txt'), `\uFEFF${lines}`);
    writeFileSync(join(dir, 'noise.bin'), noise);
    writeFileSync(join(dir, 'small.txt'), 'small');
    const s = await startWithFolder(dir);

    const result = await inPage(
      s,
      `const folder = await files.openFolderAtPath(args[0], () => false);
       const reads = await folder.readTexts(['log.txt', 'noise.bin', 'small.txt']);
       return reads.map((r) => ({ text: r.text, utf8: r.utf8 }));`,
      dir,
    );
    expect(result.error).toBeUndefined();
    expect(result.value).toEqual([
      { text: lines, utf8: true },
      { text: new TextDecoder().decode(noise), utf8: false },
      { text: 'small', utf8: true },
    ]);
  });

  it('never overwrites an edit saved while a replacement of 400 files runs', async () => {
    const dir = scratch();
    for (let i = 0; i < 400; i++) writeFileSync(join(dir, `f${String(i).padStart(3, '0')}.txt`), `cat ${i} ${'x'.repeat(20_000)}`);
    const s = await startWithFolder(dir);
    const last = join(dir, 'f399.txt');
    // The edit is saved as soon as the backups folder appears: while the replacement runs.
    const edited = new Promise<void>((resolve) => {
      const watcher = watch(dir, (_event, name) => {
        if (name !== '.glimmet-backups') return;
        watcher.close();
        writeFileSync(last, 'USER EDIT');
        resolve();
      });
    });
    const result = inPage(
      s,
      `const folder = await files.openFolderAtPath(args[0], () => false);
       const paths = folder.files.map((f) => f.path).sort();
       const reads = await folder.readTexts(paths.slice(0, 256));
       reads.push(...(await folder.readTexts(paths.slice(256))));
       const changes = paths.map((path, i) => ({
         path, before: reads[i].text, after: reads[i].text.replace('cat', 'dog'), version: reads[i].version, utf8: true,
       }));
       return folder.replaceFiles(changes, true);`,
      dir,
    );
    await edited;
    const outcome = (await result).value as { written: string[]; changed: string[]; backupFolder: string };
    expect(readFileSync(last, 'utf8')).toBe('USER EDIT');
    expect(outcome.written.length + outcome.changed.length).toBe(400);
    const copy = join(dir, outcome.backupFolder, 'f399.txt');
    // Left alone without a copy, or written before the edit came, its copy the text it replaced.
    if (outcome.changed.includes('f399.txt')) expect(existsSync(copy)).toBe(false);
    else expect(readFileSync(copy, 'utf8')).toMatch(/^cat 399 /);
    expect(readFileSync(join(dir, 'f000.txt'), 'utf8')).toMatch(/^dog 0 /);
  });
});
