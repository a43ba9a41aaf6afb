import * as fs from 'node:fs';
import * as os from 'node:os';
import * as path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell } from './shell';
import { sha256Hex } from './digest';
import { changedPart } from './changed-part';
import {
  backupStamp,
  backupsLinkMessage,
  baseName,
  createFileBridge,
  folderOnlyInDesktopMessage,
  joinPath,
  pathOnlyInDesktopMessage,
  type FileChange,
  type ReplaceOutcome,
  type SearchFolder,
} from './file-bridge';
import { createFakeFileHost, fakeVersion, type FakeFileHost } from './fake-file-host';

let root: string;
let folder: string;
let host: FakeFileHost;
const noSkip = () => false;
const at = new Date(2026, 0, 2, 3, 4, 5);

beforeEach(() => {
  root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-bridge-')));
  folder = path.join(root, 'project');
  fs.mkdirSync(folder);
  host = createFakeFileHost(root);
});
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

function put(relative: string, content: string | Uint8Array) {
  const file = path.join(folder, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}
const bytesOf = (text: string) => new TextEncoder().encode(text);
const get = (relative: string) => fs.readFileSync(path.join(folder, relative), 'utf8');
const bridge = (now = () => at) => createFileBridge(host.shell, { now });

describe('paths', () => {
  it('takes the last part of either kind of separator, or the path itself', () => {
    expect(baseName('/home/u/notes.txt')).toBe('notes.txt');
    expect(baseName('C:\\work\\a.glimmet')).toBe('a.glimmet');
    expect(baseName('/home/u/folder/')).toBe('folder');
    expect(baseName('/')).toBe('/');
    expect(baseName('')).toBe('');
  });

  it('joins relative parts and names backup folders by the local time', () => {
    expect(joinPath('/a/b', 'c/d.txt')).toBe('/a/b/c/d.txt');
    expect(joinPath('/', 'x')).toBe('/x');
    expect(joinPath('/a/', '.glimmet-backups/2026-01-02 03.04.05', 'e')).toBe('/a/.glimmet-backups/2026-01-02 03.04.05/e');
    expect(backupStamp(new Date(2026, 10, 9, 8, 7, 6))).toBe('2026-11-09 08.07.06');
  });
});

describe('batched reads', () => {
  it('give each text with where its bytes lie in the answer, to be decoded again elsewhere', async () => {
    put('a.txt', '\uFEFFone é');
    put('b.txt', 'two');
    const scanned = await bridge().scanFolder(folder, noSkip);
    const reads = await scanned.readTexts(['a.txt', 'b.txt']);
    expect(reads.map((read) => ('text' in read ? read.text : read))).toEqual(['one é', 'two']);
    // The length of each text, as the host gives it, without it being decoded.
    expect(reads.map((read) => ('length' in read ? read.length : read))).toEqual([5, 3]);
    for (const read of reads) {
      const { buffer, start, end } = ('source' in read && read.source) || { buffer: new ArrayBuffer(0), start: 0, end: 0 };
      expect(new TextDecoder().decode(new Uint8Array(buffer, start, end - start))).toBe('text' in read ? read.text : null);
    }
  });
});

describe('replace across files', () => {
  const edits: [string, string][] = [
    ['a.txt', 'one dog'],
    ['sub/b.txt', 'two dogs'],
    ['c.txt', 'dog three'],
  ];
  const all = ['a.txt', 'sub/b.txt', 'c.txt'];
  /** The changes as the Files tab makes them: each file read through the folder, then its new text. */
  async function reviewed(scanned: SearchFolder, which: [string, string][] = edits): Promise<FileChange[]> {
    const reads = await scanned.readTexts(which.map(([file]) => file));
    return which.map(([file, after], i) => {
      const read = reads[i];
      return 'text' in read
        ? { path: file, before: read.text, after, version: read.version, utf8: read.utf8 }
        : { path: file, before: '', after, version: '', utf8: true };
    });
  }
  const scan = () => bridge().scanFolder(folder, noSkip);
  const backups = '.glimmet-backups/2026-01-02 03.04.05';
  beforeEach(() => {
    put('a.txt', 'one cat');
    put('sub/b.txt', 'two cats');
    put('c.txt', 'cat three');
  });

  it('writes every file after copying each original into a new backup folder, in one call a batch', async () => {
    const scanned = await scan();
    const outcome = await scanned.replaceFiles(await reviewed(scanned), true);
    expect(outcome).toEqual({
      conflicts: [],
      written: all,
      untouched: [],
      changed: [],
      versions: { 'a.txt': fakeVersion(bytesOf('one dog')), 'sub/b.txt': fakeVersion(bytesOf('two dogs')), 'c.txt': fakeVersion(bytesOf('dog three')) },
      backupFolder: backups,
    });
    expect([get('a.txt'), get('sub/b.txt'), get('c.txt')]).toEqual(['one dog', 'two dogs', 'dog three']);
    expect(get(`${backups}/sub/b.txt`)).toBe('two cats');
    // One call checks every file, one more writes them.
    expect(host.shell.calls.filter((call) => call.command === 'fs_replace_files')).toHaveLength(2);
  });

  it('writes files of many folders in batches of at most 64 folders, which the host holds open meanwhile', async () => {
    const many: [string, string][] = Array.from({ length: 70 }, (_, i) => [`d${i}/f.txt`, `new ${i}`]);
    for (const [file] of many) put(file, 'old');
    const scanned = await scan();
    const outcome = await scanned.replaceFiles(await reviewed(scanned, many), false);
    expect(outcome.written).toHaveLength(70);
    const calls = host.shell.calls.filter((call) => call.command === 'fs_replace_files');
    const checks = calls.filter((call) => new TextDecoder().decode(call.bytes).includes('"check":true'));
    expect([checks.length, calls.length - checks.length]).toEqual([2, 2]);
    expect(get('d69/f.txt')).toBe('new 69');
  });

  it('writes nothing when a file changed on disk after it was read, or cannot be read', async () => {
    const scanned = await scan();
    const changes = await reviewed(scanned);
    put('sub/b.txt', 'two cats, edited elsewhere');
    fs.rmSync(path.join(folder, 'c.txt'));
    const outcome = await scanned.replaceFiles(changes, true);
    expect(outcome).toEqual({ conflicts: ['sub/b.txt', 'c.txt'], written: [], untouched: all, changed: [], versions: {} });
    expect(get('a.txt')).toBe('one cat');
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
  });

  it('writes nothing when a file is not UTF-8', async () => {
    put('c.txt', new Uint8Array([0x63, 0xff, 0x74]));
    const scanned = await scan();
    const outcome = await scanned.replaceFiles(await reviewed(scanned), false);
    expect(outcome).toEqual({ conflicts: [], notUtf8: ['c.txt'], written: [], untouched: all, changed: [], versions: {} });
    expect(get('a.txt')).toBe('one cat');
  });

  it('leaves alone, without a copy, a file edited while the replacement runs, and says so', async () => {
    const scanned = await scan();
    const changes = await reviewed(scanned);
    host.beforeReplace = (target) => {
      if (target.endsWith('c.txt')) put('c.txt', 'USER EDIT');
    };
    const outcome = await scanned.replaceFiles(changes, true);
    expect(outcome).toMatchObject({ conflicts: [], written: ['a.txt', 'sub/b.txt'], changed: ['c.txt'], untouched: [] });
    expect(get('c.txt')).toBe('USER EDIT');
    expect(fs.existsSync(path.join(folder, backups, 'c.txt'))).toBe(false);
  });

  it('stops at the first failed write and says which files were written', async () => {
    host.failWrites.set(path.join(folder, 'sub/b.txt'), 'Permission denied (os error 13)');
    const scanned = await scan();
    const outcome = await scanned.replaceFiles(await reviewed(scanned), true);
    expect(outcome).toMatchObject({
      conflicts: [],
      written: ['a.txt'],
      untouched: ['c.txt'],
      failed: { path: 'sub/b.txt', error: 'Permission denied (os error 13)' },
      backupFolder: backups,
    });
    expect([get('a.txt'), get('sub/b.txt'), get('c.txt')]).toEqual(['one dog', 'two cats', 'cat three']);
    // The copy made before the failure stays.
    expect(get(`${backups}/a.txt`)).toBe('one cat');
  });

  it('sends the host only the bytes between the ends a new text keeps, never splitting a character', () => {
    const encoder = new TextEncoder();
    const cases: [string, string, number, number][] = [
      // before, after, head and tail in bytes
      ['one cat two', 'one dog two', 4, 4],
      ['same', 'same', 4, 0],
      ['', 'new', 0, 0],
      ['old', '', 0, 0],
      ['aaa', 'aa', 2, 0],
      ['é cat é', 'é dog é', 3, 3],
      ['x \u{1F600} y', 'x \u{1F601} y', 2, 2],
      ['x \u{1F600} y', 'x \u{1FA00} y', 2, 2],
      ['\u{1F600}', '\u{1F600}!', 4, 0],
      // Long texts, whose shared ends are compared a run of characters at a time: the change just
      // before, at and after the edge of a run, and characters of several bytes on either side.
      [`${'a'.repeat(4095)}x${'b'.repeat(9000)}`, `${'a'.repeat(4095)}y${'b'.repeat(9000)}`, 4095, 9000],
      [`${'a'.repeat(4096)}x${'b'.repeat(4096)}`, `${'a'.repeat(4096)}y${'b'.repeat(4096)}`, 4096, 4096],
      [`${'a'.repeat(4097)}x${'b'.repeat(4097)}`, `${'a'.repeat(4097)}yz${'b'.repeat(4097)}`, 4097, 4097],
      [`${'é'.repeat(5000)}x${'\u{1F600}'.repeat(3000)}`, `${'é'.repeat(5000)}y${'\u{1F600}'.repeat(3000)}`, 10_000, 12_000],
      [`${'\u{1F600}'.repeat(2500)}\u{1F600}${'c'.repeat(300)}`, `${'\u{1F600}'.repeat(2500)}\u{1F601}${'c'.repeat(300)}`, 10_000, 300],
      [`file 1\n${'text '.repeat(2000)}`, `File 1\n${'text '.repeat(2000)}`, 0, 10_006],
    ];
    for (const [before, after, head, tail] of cases) {
      const part = changedPart(before, after, encoder);
      expect([part.head, part.tail], `${before} → ${after}`).toEqual([head, tail]);
      const old = encoder.encode(before);
      const spliced = new Uint8Array([...old.subarray(0, part.head), ...part.middle, ...old.subarray(old.length - part.tail)]);
      expect(new TextDecoder().decode(spliced)).toBe(after);
    }
  });

  it('keeps a byte-order mark unless the new text brings its own', async () => {
    put('a.txt', '\uFEFFone cat');
    put('c.txt', '\uFEFFcat three');
    const scanned = await scan();
    const changes = await reviewed(scanned);
    expect(changes[0].before).toBe('one cat');
    changes[2].after = '\uFEFFdog three';
    await scanned.replaceFiles(changes, false);
    const bytes = (file: string) => [...fs.readFileSync(path.join(folder, file)).subarray(0, 4)];
    expect(bytes('a.txt')).toEqual([0xef, 0xbb, 0xbf, 0x6f]);
    expect(bytes('sub/b.txt')[0]).toBe(0x74);
    expect(bytes('c.txt')).toEqual([0xef, 0xbb, 0xbf, 0x64]);
  });

  it('gives two replacements in the same second two backup folders', async () => {
    const scanned = await scan();
    const first = await scanned.replaceFiles(await reviewed(scanned, [edits[0]]), true);
    const again = { path: 'a.txt', before: 'one dog', after: 'one bird', version: first.versions['a.txt'], utf8: true };
    const second = await scanned.replaceFiles([again], true);
    expect(first.backupFolder).toBe(backups);
    expect(second.backupFolder).toBe(`${backups} (2)`);
    expect(get(`${backups} (2)/a.txt`)).toBe('one dog');
  });

  it('refuses a backups folder that is a symbolic link, and writes nothing', async () => {
    const elsewhere = path.join(root, 'elsewhere');
    fs.mkdirSync(elsewhere);
    fs.symlinkSync(elsewhere, path.join(folder, '.glimmet-backups'));
    const scanned = await scan();
    const outcome = await scanned.replaceFiles(await reviewed(scanned), true);
    expect(outcome).toEqual({
      conflicts: [],
      written: [],
      untouched: all,
      changed: [],
      versions: {},
      failed: { path: '.glimmet-backups', error: backupsLinkMessage },
    });
    expect(fs.readdirSync(elsewhere)).toEqual([]);
    expect(get('a.txt')).toBe('one cat');
  });

  /** A replacement's changes as its undo takes them: starting from the versions written. */
  const written = (changes: FileChange[], outcome: ReplaceOutcome) =>
    changes.map((change) => ({ ...change, version: outcome.versions[change.path] }));

  it('undoes a replacement from its backups, then removes them and the folders they leave empty', async () => {
    put('.glimmet-backups/older/x.txt', 'an older run’s copy');
    const scanned = await scan();
    const changes = await reviewed(scanned);
    const done = await scanned.replaceFiles(changes, true);
    const undone = await scanned.undoReplace(written(changes, done), done.backupFolder!);
    expect(undone).toMatchObject({ conflicts: [], written: all, untouched: [], changed: [] });
    expect([get('a.txt'), get('sub/b.txt'), get('c.txt')]).toEqual(['one cat', 'two cats', 'cat three']);
    expect(fs.existsSync(path.join(folder, done.backupFolder!))).toBe(false);
    expect(fs.readdirSync(path.join(folder, '.glimmet-backups'))).toEqual(['older']);

    fs.rmSync(path.join(folder, '.glimmet-backups/older'), { recursive: true });
    const again = await reviewed(scanned);
    const redone = await scanned.replaceFiles(again, true);
    await scanned.undoReplace(written(again, redone), redone.backupFolder!);
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
  });

  it('undoes every file still as the replacement wrote it and leaves one edited since, with its copy', async () => {
    const scanned = await scan();
    const changes = await reviewed(scanned);
    const done = await scanned.replaceFiles(changes, true);
    put('c.txt', 'dog three, edited again');
    const undone = await scanned.undoReplace(written(changes, done), done.backupFolder!);
    expect(undone).toMatchObject({ conflicts: ['c.txt'], written: ['a.txt', 'sub/b.txt'], untouched: [], changed: [] });
    expect([get('a.txt'), get('sub/b.txt'), get('c.txt')]).toEqual(['one cat', 'two cats', 'dog three, edited again']);
    expect(fs.readdirSync(path.join(folder, done.backupFolder!))).toEqual(['c.txt']);
    expect(get(`${done.backupFolder}/c.txt`)).toBe('cat three');
  });

  it('puts back a file that had a byte-order mark with it', async () => {
    put('a.txt', '\uFEFFone cat');
    const scanned = await scan();
    const changes = await reviewed(scanned, [edits[0]]);
    const done = await scanned.replaceFiles(changes, true);
    const undone = await scanned.undoReplace(written(changes, done), done.backupFolder!);
    expect(undone.written).toEqual(['a.txt']);
    expect(fs.readFileSync(path.join(folder, 'a.txt'), 'utf8')).toBe('\uFEFFone cat');
  });

  it('shows a backup folder in the file manager', async () => {
    const scanned = await bridge().scanFolder(folder, noSkip);
    await scanned.showBackups('.glimmet-backups/2026-01-02 03.04.05');
    expect(host.shown).toEqual([path.join(folder, '.glimmet-backups/2026-01-02 03.04.05')]);
  });
});

describe('scanning a folder', () => {
  it('lists regular files depth first, leaving out backups, skipped folders and links', async () => {
    put('a.txt', 'a');
    put('src/b.ts', 'b');
    put('src/deep/c.ts', 'c');
    put('node_modules/x.js', 'x');
    put('src/.glimmet-backups/old/d.ts', 'd');
    put('.glimmet-backups/2026/e.ts', 'e');
    put('src/.b.ts.1f2e.glimmet-tmp', 'half written');
    fs.symlinkSync(path.join(folder, 'a.txt'), path.join(folder, 'link.txt'));
    fs.symlinkSync(path.join(folder, 'src'), path.join(folder, 'src-link'));
    // A skip test that is a list of names has the host list the whole tree in one call.
    const byName = Object.assign((name: string) => name === 'node_modules', { names: ['node_modules'] });
    for (const skip of [(name: string) => name === 'node_modules', byName]) {
      const before = host.shell.calls.length;
      const scanned = await bridge().scanFolder(folder, skip);
      // (The backups folder is listed apart, for what an undo left there.)
      const listings = host.shell.calls
        .slice(before)
        .filter((call) => call.command.startsWith('fs_read_') && !(call.args as { path: string }).path.endsWith('/.glimmet-backups'))
        .map((call) => call.command);
      expect(new Set(listings)).toEqual(new Set([skip === byName ? 'fs_read_tree' : 'fs_read_dir']));
      expect(scanned.name).toBe('project');
      expect(scanned.files.map((file) => file.path).sort()).toEqual(['a.txt', 'src/b.ts', 'src/deep/c.ts']);
      expect(scanned.unreadable).toBe(0);
      expect(scanned.truncated).toBe(false);
      expect(await scanned.files.find((file) => file.path === 'src/deep/c.ts')!.read()).toBe('c');
    }
    const scanned = await bridge().scanFolder(folder, byName);
    // A rescan sees new files and takes the new skip test.
    put('node_modules/y.js', 'y');
    const again = await scanned.rescan(noSkip);
    expect(again.files.map((file) => file.path).sort()).toEqual(['a.txt', 'node_modules/x.js', 'node_modules/y.js', 'src/b.ts', 'src/deep/c.ts']);
  });

  it('lists several folders at once and still gives the files in depth-first order', async () => {
    for (const file of ['a/1.txt', 'a/deep/2.txt', 'a/deep/3.txt', 'b/4.txt', 'c/5.txt', '6.txt']) put(file, 'x');
    // A folder's listing answers later the earlier it comes among its siblings, a turn of the
    // event loop per sibling after it.
    let inFlight = 0;
    let most = 0;
    host.shell.handle('fs_read_dir', async (args) => {
      const target = (args as { path: string }).path;
      inFlight++;
      most = Math.max(most, inFlight);
      const names = (folderPath: string) => fs.readdirSync(folderPath).sort();
      const after = target === folder ? 0 : names(path.dirname(target)).length - names(path.dirname(target)).indexOf(path.basename(target));
      for (let turn = 0; turn < after; turn++) await new Promise((go) => setImmediate(go));
      inFlight--;
      const entries = names(target);
      return { names: entries, kinds: entries.map((name) => (fs.statSync(path.join(target, name)).isDirectory() ? 'd' : 'f')).join(''), truncated: false };
    });
    const scanned = await bridge().scanFolder(folder, noSkip);
    expect(scanned.files.map((file) => file.path)).toEqual(['6.txt', 'a/1.txt', 'a/deep/2.txt', 'a/deep/3.txt', 'b/4.txt', 'c/5.txt']);
    expect(most).toBe(3);
  });

  it('counts unreadable subfolders and throws for an unreadable root', async () => {
    put('open/a.txt', 'a');
    put('closed/b.txt', 'b');
    host.failListings.set(path.join(folder, 'closed'), 'Couldn’t list it: Permission denied (os error 13)');
    const scanned = await bridge().scanFolder(folder, noSkip);
    expect(scanned.unreadable).toBe(1);
    expect(scanned.files.map((file) => file.path)).toEqual(['open/a.txt']);
    host.failListings.set(folder, 'Couldn’t list it: Permission denied (os error 13)');
    await expect(bridge().scanFolder(folder, noSkip)).rejects.toThrow('Permission denied');
  });

  it('says when the host stopped a listing at its bound', async () => {
    put('a.txt', 'a');
    host.shell.handle('fs_read_dir', () => ({ names: ['a.txt'], kinds: 'f', truncated: true }));
    expect((await bridge().scanFolder(folder, noSkip)).truncated).toBe(true);
  });

  it('refuses to read a file over 20,000,000 bytes', async () => {
    put('big.bin', '');
    fs.truncateSync(path.join(folder, 'big.bin'), 20_000_001);
    const scanned = await bridge().scanFolder(folder, noSkip);
    await expect(scanned.files[0].read()).rejects.toThrow('too large');
  });

  it('picks a folder through the dialog, confirming the pick', async () => {
    put('a.txt', 'a');
    host.shell.handle('dialog_open_folder', () => ({ path: folder }));
    const picked = await bridge().pickFolder(noSkip);
    expect(picked?.files.map((file) => file.path)).toEqual(['a.txt']);
    expect(host.shell.calls.find((call) => call.command === 'remember_access')?.args).toEqual({ path: folder });
    host.shell.handle('dialog_open_folder', () => null);
    expect(await bridge().pickFolder(noSkip)).toBeNull();
    host.shell.handle('dialog_open_folder', () => 42);
    await expect(bridge().pickFolder(noSkip)).rejects.toThrow('The folder dialog returned something unexpected: 42');
  });

  it('goes on when a pick cannot be remembered', async () => {
    host.shell.handle('dialog_open_folder', () => folder);
    host.shell.handle('remember_access', () => {
      throw new Error(`Glimmet can’t remember ${folder}`);
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect((await bridge().pickFolder(noSkip))?.path).toBe(folder);
    expect(logged).toHaveBeenCalledWith('Not remembered:', expect.any(Error));
    logged.mockRestore();
  });
});

describe('opening and saving files', () => {
  it('opens a picked file as a record that reads its bytes', async () => {
    put('notes.txt', 'héllo');
    const file = path.join(folder, 'notes.txt');
    host.shell.handle('dialog_open_file', (args) => {
      expect(args).toEqual({ filters: [{ name: 'Text', extensions: ['txt'] }] });
      return file;
    });
    const record = await bridge().openFile({ name: 'Text', extensions: ['txt'] });
    expect(record).toMatchObject({ name: 'notes.txt', path: file, size: 6 });
    expect(new TextDecoder().decode(await record!.read())).toBe('héllo');
    host.shell.handle('dialog_open_file', () => null);
    expect(await bridge().openFile()).toBeNull();
  });

  it('passes on the host’s refusal and says when nothing is there', async () => {
    const outside = path.join(os.tmpdir(), 'not-granted.txt');
    await expect(bridge().openFileAtPath(outside)).rejects.toThrow(`Glimmet isn’t allowed to read ${outside}`);
    await expect(bridge().openFileAtPath(path.join(folder, 'gone.txt'))).rejects.toThrow('There’s no file at');
  });

  it('writes a file from its pieces, through a body sent ahead where the host takes one, and answers its digest', async () => {
    const target = path.join(folder, 'made.glimmet');
    const pieces = ['{"a": ', '"ü', '"}\n'].map(bytesOf);
    const make = async (give: (bytes: Uint8Array) => void) => {
      for (const piece of pieces) give(piece);
      return true;
    };
    const expected = await sha256Hex(bytesOf('{"a": "ü"}\n'));
    // Without the road: the pieces gathered and written as one body.
    expect(await bridge().writeFileFrom(target, make)).toBe(expected);
    expect(get('made.glimmet')).toBe('{"a": "ü"}\n');
    // With it: each piece goes to the body as it comes, and the command names the body's ticket.
    const sent: Uint8Array[] = [];
    let discarded = 0;
    const shell = {
      ...host.shell,
      openBody: () => ({
        write: (bytes: Uint8Array) => (sent.push(bytes.slice()), true),
        send: async () => ({ ticket: 7, digest: 'from the road' }),
        discard: () => void discarded++,
      }),
      invokeBytes: vi.fn(async () => null as never),
    };
    const roadBridge = createFileBridge(shell, { now: () => at });
    expect(await roadBridge.writeFileFrom(target, make)).toBe('from the road');
    expect(Buffer.concat(sent).toString()).toBe('{"a": "ü"}\n');
    expect(shell.invokeBytes).toHaveBeenCalledWith('write_file_atomically', { ticket: 7 }, { path: encodeURIComponent(target) });
    // Bytes that aren't wanted after all write nothing, and the body is let go.
    expect(await roadBridge.writeFileFrom(target, async () => false)).toBeNull();
    expect(await bridge().writeFileFrom(path.join(folder, 'never.glimmet'), async () => false)).toBeNull();
    expect(discarded).toBe(1);
    // Nor is a body kept when making the bytes fails.
    await expect(roadBridge.writeFileFrom(target, async () => Promise.reject(new Error('no room')))).rejects.toThrow('no room');
    expect(discarded).toBe(2);
    expect(shell.invokeBytes).toHaveBeenCalledTimes(1);
    expect(fs.existsSync(path.join(folder, 'never.glimmet'))).toBe(false);
  });

  it('saves through the dialog and the atomic write, then confirms the pick', async () => {
    const target = path.join(folder, 'out.glimmet');
    host.shell.handle('dialog_save_file', () => target);
    expect(await bridge().saveTextFile('untitled.glimmet', '{"format":1}', { name: 'Project', extensions: ['glimmet'] })).toBe(target);
    expect(get('out.glimmet')).toBe('{"format":1}');
    const commands = host.shell.calls.map((call) => call.command);
    expect(commands.slice(-3)).toEqual(['dialog_save_file', 'write_text_file_atomically', 'remember_access']);
    host.shell.handle('dialog_save_file', () => null);
    expect(await bridge().saveTextFile('x', 'y', { name: 'Text', extensions: ['txt'] })).toBeNull();
  });

  it('reads and writes application data, making the folder first', async () => {
    const files = bridge();
    expect(await files.readAppDataFile('library.json')).toBeNull();
    await files.writeAppDataFile('library.json', '{"patterns":[]}');
    expect(fs.readFileSync(path.join(root, 'app-data', 'library.json'), 'utf8')).toBe('{"patterns":[]}');
    expect(await files.readAppDataFile('library.json')).toBe('{"patterns":[]}');
  });

  it('reads application data as bytes when asked, as they are on disk, not as U+FFFD', async () => {
    const files = bridge();
    expect(await files.readAppDataBytes('library.json')).toBeNull();
    fs.mkdirSync(path.join(root, 'app-data'), { recursive: true });
    fs.writeFileSync(path.join(root, 'app-data', 'library.json'), Buffer.from([0x7b, 0xff, 0x7d]));
    expect(await files.readAppDataFile('library.json')).toBe('{\uFFFD}');
    expect([...(await files.readAppDataBytes('library.json'))!]).toEqual([0x7b, 0xff, 0x7d]);
  });

  it('hands open requests over once at once and again after each event', async () => {
    host.openRequests.push('/a/one.txt');
    const batches: string[][] = [];
    await bridge().listenForOpenRequests((paths) => batches.push(paths));
    expect(batches).toEqual([['/a/one.txt']]);
    host.openRequests.push('/a/two.txt', '/a/three.txt');
    host.shell.emit('open-requests');
    await vi.waitFor(() => expect(batches).toHaveLength(2));
    expect(batches[1]).toEqual(['/a/two.txt', '/a/three.txt']);
    host.shell.emit('open-requests');
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(batches).toHaveLength(2);
  });
});

describe('without the desktop program', () => {
  const browser = () => createFileBridge(createFakeShell({}, { isDesktop: false }));

  it('opens nothing by path and picks no folder', async () => {
    await expect(browser().openFileAtPath('/a.txt')).rejects.toThrow(pathOnlyInDesktopMessage);
    await expect(browser().openFolderAtPath('/a', noSkip)).rejects.toThrow(folderOnlyInDesktopMessage);
    expect(await browser().pickFolder(noSkip)).toBeNull();
  });
});
