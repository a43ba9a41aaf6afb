// @vitest-environment happy-dom
// The Files tab over a real folder on disk (through the fake host's file commands) and the grep
// worker's own handler, with the JavaScript flavor, which loads no engine.
import * as fs from 'node:fs';
import * as os from 'node:os';
import * as path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineLoading } from '../../engines/engine-loading';
import { createFakeFileHost, type FakeFileHost } from '../../files/fake-file-host';
import { createFileBridge } from '../../files/file-bridge';
import { createFilesView, type FilesView } from './files-view';
import { filesViewDelay } from './folder-search';
import { pathList, skipRowText } from './files-status';
import type { CollectFiles } from './files-context';
import { formatCollectEntries } from '../../files/collect-entries';
import { nulNearStart } from '../../workbench/files/folder-texts';
import { countOf } from '../../files/grouped';
import { createGrepClient } from '../../files/grep-client';
import { createGrepHandler, type GrepMessage } from '../../files/grep';

let root: string;
let folder: string;
let host: FakeFileHost;
let element: HTMLElement;
let query: { pattern: string; replacement: string | null };
let view: FilesView;

function put(relative: string, content: string | Uint8Array) {
  const file = path.join(folder, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}
const get = (relative: string) => fs.readFileSync(path.join(folder, relative), 'utf8');

function inProcessWorker() {
  const handler = createGrepHandler({
    loading: createEngineLoading({ base: 'glimmet://localhost/grep-worker.js' }),
    tell: (message) => queueMicrotask(() => worker.onmessage?.({ data: message })),
  });
  const worker = {
    onmessage: null as ((event: { data: unknown }) => void) | null,
    postMessage(message: unknown) {
      void handler.handle(structuredClone(message) as GrepMessage).then((reply) => worker.onmessage?.({ data: reply }));
    },
    terminate() {},
  };
  return worker;
}

const status = () => element.querySelector('.files-status')!.textContent ?? '';
/** The note after the summary (the time taken, or what the last replacement or undo did). */
const note = () => status().split(' · ').slice(1).join(' · ');
const buttonNamed = (root: ParentNode, name: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent === name) as HTMLButtonElement;

beforeEach(() => {
  root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'glimmet-files-view-')));
  folder = path.join(root, 'project');
  fs.mkdirSync(folder);
  host = createFakeFileHost(root);
  document.body.innerHTML = '<div id="files"></div>';
  element = document.getElementById('files')!;
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
  query = { pattern: 'cat', replacement: null };
  view = viewIn(element);
});

/** A Files view in `place` over the fake host, with its own bridge and worker, asking `query`;
 * `opened` gets what a result line opens. */
function viewIn(
  place: HTMLElement,
  opened: (path: string, text: string, start: number, end: number) => void = () => {},
  collect: (run: CollectFiles) => void = () => {},
): FilesView {
  return createFilesView(place, {
    client: createGrepClient({ makeWorker: inProcessWorker }),
    bridge: createFileBridge(host.shell),
    flavor: () => 'javascript',
    pattern: () => query.pattern,
    flags: () => '',
    replacement: () => (query.replacement === null ? null : { text: query.replacement, escapes: false }),
    collect,
    openFile: opened,
    folderOpened() {},
  });
}
afterEach(() => fs.rmSync(root, { recursive: true, force: true }));

/** A Files view alone on the page, searching for "cat" with `worker` as its only grep worker. */
function viewOverWorker(worker: ReturnType<typeof inProcessWorker>) {
  document.body.innerHTML = '<div id="alone"></div>';
  const box = document.getElementById('alone')!;
  const alone = createFilesView(box, {
    client: createGrepClient({ makeWorker: () => worker }),
    bridge: createFileBridge(host.shell),
    flavor: () => 'javascript',
    pattern: () => 'cat',
    flags: () => '',
    replacement: () => null,
    collect() {},
    openFile() {},
    folderOpened() {},
  });
  return { box, view: alone };
}


/** Files named `letters` + ".txt", each "cat " + its letter, replaced with "dog" after the review. */
async function replaceCats(...letters: string[]) {
  for (const letter of letters) put(`${letter}.txt`, `cat ${letter}`);
  query.replacement = 'dog';
  const n = letters.length;
  await openWithSummary(new RegExp(`^${n} matches in ${n} files`));
  await replaceAllReviewed();
  await vi.waitFor(() => expect(note()).toMatch(new RegExp(`^Replaced ${n} matches in ${n} files\\.`)));
}

/** The program started again: a new view over the same folder, opened. */
async function reopenedInANewView() {
  document.body.insertAdjacentHTML('beforeend', '<div id="again"></div>');
  const again = document.getElementById('again')!;
  const againStatus = () => again.querySelector('.files-status')!.textContent ?? '';
  expect(await viewIn(again).openFolderAt(folder)).toBe(true);
  return { again, againStatus };
}

async function openWithSummary(pattern: RegExp) {
  expect(await view.openFolderAt(folder)).toBe(true);
  await vi.waitFor(() => expect(status()).toMatch(pattern), { timeout: 20_000 });
}

/** Replace in files…, then Replace in the review with every file chosen. */
async function replaceAllReviewed() {
  buttonNamed(element, 'Replace in files…').click();
  const review = element.querySelector('dialog')!;
  await vi.waitFor(() => expect(review.open).toBe(true));
  buttonNamed(review, 'Replace').click();
}

describe('the NUL probe of a file read as bytes', () => {
  const encoded = (parts: (string | number[])[]) =>
    new Uint8Array(parts.flatMap((part) => (typeof part === 'string' ? [...new TextEncoder().encode(part)] : part)));
  // Characters of two, three and four bytes, a byte-order mark and bytes that are no UTF-8 before
  // the NUL, so that its place in bytes and in characters differ.
  it.each([
    ['no NUL', ['é'.repeat(9)]],
    ['a NUL at the first character', [[0]]],
    ['a NUL just inside, after two-byte characters', ['é'.repeat(9), [0]]],
    ['a NUL just outside, after two-byte characters', ['é'.repeat(10), [0]]],
    ['a NUL just inside, after astral characters', ['😀'.repeat(4), 'x', [0]]],
    ['a NUL just outside, after astral characters', ['😀'.repeat(5), [0]]],
    ['a NUL after a byte-order mark', [[0xef, 0xbb, 0xbf], 'abcdefghi', [0]]],
    ['a NUL after bytes that are no UTF-8', [[0xff, 0xe2, 0x82], 'abcdefgh', [0]]],
    ['a NUL past every byte a short window can hold', ['€'.repeat(12), [0]]],
  ])('finds %s as the text would', (_name, parts) => {
    const bytes = encoded(parts);
    const text = new TextDecoder().decode(bytes);
    const expected = text.slice(0, 10).includes('\u0000');
    const read = { text, length: text.length, version: '', utf8: true };
    // In a batch whose other bytes hold a NUL, on both sides.
    const buffer = new Uint8Array([0, ...bytes, 0]).buffer;
    expect(nulNearStart({ ...read, source: { buffer, start: 1, end: 1 + bytes.length } }, 10)).toBe(expected);
    expect(nulNearStart(read, 10)).toBe(expected);
  });
});

describe('the Files view', () => {
  it('opens a result’s file decoded from the bytes it keeps, at the match', async () => {
    const opened: [string, string, number, number][] = [];
    view = viewIn(element, (...args) => opened.push(args));
    put('a.txt', '\uFEFFé 😀 first\nthe cat is here');
    await openWithSummary(/^1 match in 1 file/);
    element.querySelector<HTMLElement>('.files-line')!.click();
    expect(opened).toEqual([['a.txt', 'é 😀 first\nthe cat is here', 15, 18]]);
  });


  it('collects the files’ lines in the order it lists the files, not the order their reads came back', async () => {
    const runs: CollectFiles[] = [];
    view = viewIn(element, undefined, (run) => runs.push(run));
    // The workers hold the files in the order the folder gave them (file10 before file2); the view
    // lists numbers by their value.
    put('a.txt', 'cat\ncat');
    put('file10.txt', 'cat');
    put('file2.txt', 'cat');
    put('sub/b.txt', 'the cat');
    await openWithSummary(/^5 matches in 4 files/);
    const listed = [...element.querySelectorAll('.files-path')].map((head) => head.textContent);
    expect(listed).toEqual(['a.txt', 'file2.txt', 'file10.txt', 'sub/b.txt']);
    buttonNamed(element, 'Collect…').click();
    const answer = await runs[0]({ template: '', groups: [], unique: 'off' });
    if (!answer.ok) throw new Error(answer.error);
    expect(answer.files.map((file) => file.path)).toEqual(listed);
    const lines = formatCollectEntries(answer.files.flatMap((file) => file.entries), { unique: 'off' }, { sort: false, withPath: true, withLine: true });
    expect(lines.text).toBe('a.txt:1:cat\na.txt:2:cat\nfile2.txt:1:cat\nfile10.txt:1:cat\nsub/b.txt:1:cat\n');
  });

  it('counts every skipped file under its reason', async () => {
    put('a.txt', 'a cat\nno\ncat cat');
    put('sub/b.md', 'cat');
    put('c.txt', 'dog');
    put('image.png', 'cat');
    put('nul.txt', 'cat\u0000');
    put('huge.txt', `cat${'x'.repeat(6_000_000)}`);
    put('locked.txt', 'cat');
    put('.glimmet-backups/old/a.txt', 'cat');
    // The host refuses this one file, as it does a file the user may not read.
    const locked = path.join(folder, 'locked.txt');
    host.failReads.set(locked, `Couldn’t read ${locked}: Permission denied (os error 13)`);
    await openWithSummary(/^4 matches in 2 files/);
    expect(status()).toMatch(
      /^4 matches in 2 files \(of 3 searched, 1 file of skipped types, 2 files skipped as binary or too large, 1 file couldn’t be read\) · [\d,]+ ms$/,
    );
    const heads = [...element.querySelectorAll('.files-head')].map((head) => head.textContent);
    expect(heads).toEqual(['▾a.txt 3', '▾sub/b.md 1']);
    expect([...element.querySelectorAll('.files-line')].map((line) => line.textContent)).toEqual(['1a cat', '3cat cat', '1cat']);
  });

  it('replaces after the review, keeps backups, and Undo puts every file back; Reload hides Undo', async () => {
    put('a.txt', 'cat\ncat');
    put('b.txt', 'a cat');
    put('c.txt', 'dog');
    query.replacement = 'DOG';
    await openWithSummary(/^3 matches in 2 files/);
    // The listing shows what each match becomes.
    expect(element.querySelector('.files-line')!.innerHTML).toBe('<span class="files-number">1</span><span class="files-text"><del class="files-del">cat</del><ins class="files-ins">DOG</ins></span>');
    buttonNamed(element, 'Replace in files…').click();
    const review = element.querySelector('dialog')!;
    await vi.waitFor(() => expect(review.open).toBe(true));
    expect(review.querySelector('.files-question')!.textContent).toBe(
      'Replace 3 matches in 2 files in “project”? The files are changed on disk. Untick the ones to leave as they are.',
    );
    buttonNamed(review, 'Replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Replaced 3 matches in 2 files\. The originals are in \.glimmet-backups\/.+\.$/));
    expect([get('a.txt'), get('b.txt'), get('c.txt')]).toEqual(['DOG\nDOG', 'a DOG', 'dog']);
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toBe('Undone: 2 files put back as they were.'));
    expect([get('a.txt'), get('b.txt')]).toEqual(['cat\ncat', 'a cat']);

    buttonNamed(element, 'Replace in files…').click();
    await vi.waitFor(() => expect(review.open).toBe(true));
    buttonNamed(review, 'Replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Replaced 3 matches/));
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(false);
    buttonNamed(element, 'Reload').click();
    await vi.waitFor(() => expect(status()).toMatch(/^0 matches in 0 files/));
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(true);
  });

  it('Undo puts back every file still as replaced, names the edited ones, and stays offered until finished or dismissed', async () => {
    await replaceCats('a', 'b', 'c', 'd');
    const backups = /The originals are in (.+)\.$/.exec(note())![1];
    // Edited by the user after the replacement; and d.txt refused by the host at first.
    put('c.txt', 'dog c, edited');
    const d = path.join(folder, 'd.txt');
    host.failWrites.set(d, 'Permission denied (os error 13)');

    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Stopped at d\.txt/));
    expect(note()).toBe(`Stopped at d.txt: Permission denied (os error 13). Put back 2 files; the rest are still in ${backups}.`);
    expect([get('a.txt'), get('b.txt'), get('c.txt'), get('d.txt')]).toEqual(['cat a', 'cat b', 'dog c, edited', 'dog d']);
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(false);
    expect(buttonNamed(element, 'Dismiss').hidden).toBe(false);

    // Found read-only by the check: left and named with the edited file.
    host.failWrites.delete(d);
    host.readOnly.add(d);
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Nothing was undone/));
    expect(note()).toBe(
      `Nothing was undone: 1 file changed since the replacement (c.txt); 1 file can’t be written (d.txt): Couldn’t write ${d}: Permission denied (os error 13). The originals are still in ${backups}.`,
    );

    // The refusal mended: the rest goes back, the edited file is named and stays.
    host.readOnly.delete(d);
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Undone: 1 file/));
    expect(note()).toBe(
      `Undone: 1 file put back as they were. Left as it is: 1 file changed since the replacement (c.txt). Its original is still in ${backups}.`,
    );
    expect(get('d.txt')).toBe('cat d');
    expect(get(`${backups}/c.txt`)).toBe('cat c');

    // The edit taken back by the user: Undo finishes, and is offered no more.
    put('c.txt', 'dog c');
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toBe('Undone: 1 file put back as they were.'));
    expect(get('c.txt')).toBe('cat c');
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(true);
    expect(buttonNamed(element, 'Dismiss').hidden).toBe(true);
  });

  it('says when the file system can’t swap files in one step, so a save in the last instant isn’t guarded', async () => {
    put('a.txt', 'cat a');
    query.replacement = 'dog';
    host.noExchange = true;
    await openWithSummary(/^1 match in 1 file/);
    await replaceAllReviewed();
    await vi.waitFor(() => expect(note()).toMatch(/^Replaced 1 match in 1 file\./));
    expect(note()).toMatch(/^Replaced 1 match in 1 file\. The file system of a\.txt can’t swap two files in one step, so a save made there in the last instant before the write could have been overwritten\. The originals are in /);
  });

  it('ends the sentence of a refused backup folder with one full stop', async () => {
    put('a.txt', 'cat a');
    fs.mkdirSync(path.join(root, 'elsewhere'));
    fs.symlinkSync(path.join(root, 'elsewhere'), path.join(folder, '.glimmet-backups'));
    query.replacement = 'dog';
    await openWithSummary(/^1 match in 1 file/);
    await replaceAllReviewed();
    await vi.waitFor(() => expect(note()).toMatch(/^Stopped at/));
    expect(note()).toBe(
      'Stopped at .glimmet-backups: The backup folder .glimmet-backups is a symbolic link, so Glimmet won’t write backups through it. Replaced in 0 files before it; 1 file left unchanged.',
    );
    expect(get('a.txt')).toBe('cat a');
  });

  it('reviews a replacement that keeps every text as it is with one sentence, and writes and backs up nothing', async () => {
    put('a.h', '#define A\n#define B\n');
    put('b.h', '#define C\n');
    const before = fs.statSync(path.join(folder, 'a.h')).mtimeMs;
    query.pattern = '#\\s*define\\s+(\\w+)';
    query.replacement = '#define $1';
    await openWithSummary(/^3 matches in 2 files/);
    buttonNamed(element, 'Replace in files…').click();
    const review = element.querySelector('dialog')!;
    await vi.waitFor(() => expect(review.open).toBe(true));
    expect(review.querySelector('.files-question')!.textContent).toBe('Nothing in “project” would change: every match would be replaced with the text it already has.');
    expect(buttonNamed(review, 'Replace')).toBeUndefined();
    buttonNamed(review, 'Close').click();
    expect(fs.statSync(path.join(folder, 'a.h')).mtimeMs).toBe(before);
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
  });

  it('checks that every file can be written before the first write, so a refusal changes nothing', async () => {
    put('a.txt', 'cat a');
    put('sub/b.txt', 'cat b');
    put('c.txt', 'cat c');
    query.replacement = 'dog';
    await openWithSummary(/^3 matches in 3 files/);
    const b = path.join(folder, 'sub/b.txt');
    host.readOnly.add(b);
    await replaceAllReviewed();
    await vi.waitFor(() => expect(note()).toMatch(/^Nothing was replaced/));
    expect(note()).toBe(
      `Nothing was replaced: 1 file can’t be written (sub/b.txt): Couldn’t write ${b}: Permission denied (os error 13). Make it writable, or untick it, and try again.`,
    );
    expect([get('a.txt'), get('sub/b.txt'), get('c.txt')]).toEqual(['cat a', 'cat b', 'cat c']);
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(true);
  });

  it('offers an Undo cut short again after a restart, from what it left in .glimmet-backups, until it is finished', async () => {
    await replaceCats('a', 'b', 'c');
    const b = path.join(folder, 'b.txt');
    host.failWrites.set(b, 'Input/output error (os error 5)');
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Stopped at b\.txt/));
    expect([get('a.txt'), get('b.txt'), get('c.txt')]).toEqual(['cat a', 'dog b', 'dog c']);

    // The program started again: a new view over the same folder.
    host.failWrites.delete(b);
    const { again, againStatus } = await reopenedInANewView();
    await vi.waitFor(() => expect(againStatus()).toMatch(/^1 match in 1 file/));
    expect(againStatus()).toMatch(/An Undo of the replacement in \.glimmet-backups\/.+ wasn’t finished: 2 files still to put back\./);
    expect(buttonNamed(again, 'Undo replace').hidden).toBe(false);
    expect(buttonNamed(again, 'Dismiss').hidden).toBe(false);
    buttonNamed(again, 'Undo replace').click();
    await vi.waitFor(() => expect(againStatus()).toMatch(/Undone: 2 files put back as they were\./));
    expect([get('a.txt'), get('b.txt'), get('c.txt')]).toEqual(['cat a', 'cat b', 'cat c']);
    // The texts put back were read again, and nothing of the backups is left.
    expect(againStatus()).toMatch(/^3 matches in 3 files/);
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
    expect(buttonNamed(again, 'Undo replace').hidden).toBe(true);
  });

  it('finishing an Undo that the program’s end cut short counts the files it had put back as put back', async () => {
    await replaceCats('a', 'b', 'c');
    // The program ends while b.txt is put back: a.txt is back, and the record still names all three.
    host.recordWritesLeft = 1;
    host.failWrites.set(path.join(folder, 'b.txt'), 'Input/output error (os error 5)');
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Stopped at b\.txt/));
    host.failWrites.clear();

    const { again, againStatus } = await reopenedInANewView();
    await vi.waitFor(() => expect(againStatus()).toMatch(/wasn’t finished: 3 files still to put back\./));
    buttonNamed(again, 'Undo replace').click();
    await vi.waitFor(() => expect(againStatus()).toMatch(/Undone: /));
    expect(againStatus()).toMatch(/ · Undone: 3 files put back as they were\.$/);
    expect([get('a.txt'), get('b.txt'), get('c.txt')]).toEqual(['cat a', 'cat b', 'cat c']);
    expect(fs.existsSync(path.join(folder, '.glimmet-backups'))).toBe(false);
  });

  it('never offers an undo record that a folder brought with it, whose seal isn’t the host’s', async () => {
    // A download that holds a link to the folder above it and a record of its own making, with a
    // copy that would be written through the link.
    put('profile', 'the user’s own');
    fs.mkdirSync(path.join(folder, 'dl'));
    fs.symlinkSync('..', path.join(folder, 'dl', 'up'));
    put('dl/readme.txt', 'a cat');
    put('dl/.glimmet-backups/run/up/profile', 'the download’s text');
    const forged = { format: 'glimmet-undo', version: 1, files: [{ path: 'up/profile', version: 'any' }] };
    put('dl/.glimmet-backups/run.json', JSON.stringify(forged));
    expect(await view.openFolderAt(path.join(folder, 'dl'))).toBe(true);
    await vi.waitFor(() => expect(status()).toMatch(/^1 match in 1 file/));
    expect(status()).not.toMatch(/wasn’t finished/);
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(true);
    expect(get('profile')).toBe('the user’s own');
  });

  it('Dismiss stops offering an unfinished Undo and leaves the originals', async () => {
    put('a.txt', 'cat a');
    put('b.txt', 'cat b');
    query.replacement = 'dog';
    await openWithSummary(/^2 matches in 2 files/);
    await replaceAllReviewed();
    await vi.waitFor(() => expect(note()).toMatch(/^Replaced 2 matches/));
    expect(buttonNamed(element, 'Dismiss').hidden).toBe(true);
    put('a.txt', 'mine');
    put('b.txt', 'mine too');
    buttonNamed(element, 'Undo replace').click();
    await vi.waitFor(() => expect(note()).toMatch(/^Nothing was undone: 2 files changed since the replacement \(a\.txt, b\.txt\)/));
    buttonNamed(element, 'Dismiss').click();
    expect(note()).toMatch(/^Undo is no longer offered; the originals not put back are still in \.glimmet-backups\//);
    expect(buttonNamed(element, 'Undo replace').hidden).toBe(true);
    expect(fs.readdirSync(path.join(folder, '.glimmet-backups')).length).toBe(1);
  });

  it('replaces nothing when the pattern changed while the review was open, or a file changed on disk', async () => {
    put('a.txt', 'cat');
    put('b.txt', 'cat');
    query.replacement = 'x';
    await openWithSummary(/^2 matches in 2 files/);
    const review = element.querySelector('dialog')!;
    buttonNamed(element, 'Replace in files…').click();
    await vi.waitFor(() => expect(review.open).toBe(true));
    query.pattern = 'ca';
    buttonNamed(review, 'Replace').click();
    expect(note()).toBe('The pattern or the files changed while the dialog was open, so nothing was replaced; check the results and try again.');
    expect([get('a.txt'), get('b.txt')]).toEqual(['cat', 'cat']);

    query.pattern = 'cat';
    view.refresh();
    // The pattern is again the one the results are of: they stand, and nothing is searched again.
    await new Promise((resolve) => setTimeout(resolve, filesViewDelay + 100));
    expect(status()).toMatch(/^2 matches in 2 files/);
    fs.writeFileSync(path.join(folder, 'b.txt'), 'cat, changed');
    buttonNamed(element, 'Replace in files…').click();
    await vi.waitFor(() => expect(review.open).toBe(true));
    buttonNamed(review, 'Replace').click();
    await vi.waitFor(() =>
      expect(note()).toBe('Nothing was replaced: 1 file changed on disk since they were read (b.txt). Reload and try again.'),
    );
    expect([get('a.txt'), get('b.txt')]).toEqual(['cat', 'cat, changed']);
  });

  it('shows the list as it was when shown again for the same search, and searches again only after a change', async () => {
    put('a.txt', 'cat');
    await openWithSummary(/^1 match in 1 file/);
    const list = element.querySelector('.files-results')!.firstElementChild;
    const seen: string[] = [];
    new MutationObserver(() => seen.push(status())).observe(element.querySelector('.files-status')!, { childList: true, characterData: true, subtree: true });
    // Back from a hit: the view is shown again.
    view.refresh();
    await new Promise((resolve) => setTimeout(resolve, filesViewDelay + 100));
    expect(seen.filter((line) => line.startsWith('Searching…'))).toEqual([]);
    expect(element.querySelector('.files-results')!.firstElementChild).toBe(list);
    query.pattern = 'ca';
    view.refresh();
    await vi.waitFor(() => expect(seen.filter((line) => line.startsWith('Searching…')).length).toBeGreaterThan(0));
  });

  it('searches a folder opened just after a change of the pattern once, so a replacement’s outcome stays said', async () => {
    put('a.txt', 'cat');
    put('b.txt', 'cat');
    query.replacement = 'x';
    const seen: string[] = [];
    new MutationObserver(() => seen.push(status())).observe(element.querySelector('.files-status')!, { childList: true, characterData: true, subtree: true });
    // The pattern's change asks for a search a moment later; the folder is opened within it.
    view.refresh();
    await openWithSummary(/^2 matches in 2 files/);
    fs.writeFileSync(path.join(folder, 'b.txt'), 'cat, changed');
    await replaceAllReviewed();
    const conflict = 'Nothing was replaced: 1 file changed on disk since they were read (b.txt). Reload and try again.';
    await vi.waitFor(() => expect(note()).toBe(conflict));
    await new Promise((resolve) => setTimeout(resolve, filesViewDelay + 100));
    expect(note()).toBe(conflict);
    expect(seen.filter((line) => line === 'Searching…')).toHaveLength(1);
  });

  it('writes around a file edited while the replacement runs, and says it was left as it is', async () => {
    put('a.txt', 'cat');
    put('b.txt', 'cat');
    query.replacement = 'dog';
    await openWithSummary(/^2 matches in 2 files/);
    host.beforeReplace = (target) => {
      if (target.endsWith('b.txt')) put('b.txt', 'USER EDIT');
    };
    buttonNamed(element, 'Replace in files…').click();
    const review = element.querySelector('dialog')!;
    await vi.waitFor(() => expect(review.open).toBe(true));
    buttonNamed(review, 'Replace').click();
    await vi.waitFor(() =>
      expect(note()).toMatch(
        /^Replaced 1 match in 1 file\. 1 file changed on disk meanwhile and was left as it is \(b\.txt\)\. The originals are in \.glimmet-backups\/.+\.$/,
      ),
    );
    expect([get('a.txt'), get('b.txt')]).toEqual(['dog', 'USER EDIT']);
  });

  it('reads a folder in a few calls, many files each, by the sizes the listing gave', async () => {
    for (let i = 0; i < 600; i++) put(`f${i}.txt`, i === 0 ? 'cat' : 'dog');
    await openWithSummary(/^1 match in 1 file \(of 600 searched\)/);
    const reads = host.shell.calls.filter((call) => call.command === 'fs_read_files');
    expect(reads.map((call) => (call.args as { paths: string[] }).paths.length)).toEqual([600]);
  });

  it('no longer asks for a folder while the chosen one is read', async () => {
    put('a.txt', 'cat');
    expect(element.querySelector('.files-empty')?.textContent).toBe('Choose a folder to search every file in it with the pattern.');
    // The reads wait until the view has been looked at.
    let release!: () => void;
    const held = new Promise<void>((done) => (release = done));
    let reading = false;
    const invoke = host.shell.invoke.bind(host.shell);
    host.shell.invoke = (async (command: string, ...rest: unknown[]) => {
      if (command === 'fs_read_files') {
        reading = true;
        await held;
      }
      return (invoke as (...args: unknown[]) => unknown)(command, ...rest);
    }) as typeof host.shell.invoke;
    const opened = view.openFolderAt(folder);
    await vi.waitFor(() => expect(reading).toBe(true));
    expect(status()).not.toBe('');
    expect(element.querySelector('.files-empty')).toBeNull();
    release();
    expect(await opened).toBe(true);
    await vi.waitFor(() => expect(status()).toMatch(/^1 match in 1 file/));
  });

  it('finishes a search whose worker is held up past every time limit, never saying Cancelled or Stopped', async () => {
    for (const letter of 'abc') put(`${letter}.txt`, `a cat ${letter}`);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // A worker on a busy machine: everything it says comes only once it is let go.
      const inner = inProcessWorker();
      const held: unknown[] = [];
      let holding = true;
      const worker = {
        onmessage: null as ((event: { data: unknown }) => void) | null,
        terminated: false,
        postMessage: (message: unknown) => inner.postMessage(message),
        terminate() {
          worker.terminated = true;
        },
      };
      inner.onmessage = (event) => (holding ? held.push(event.data) : worker.onmessage?.(event));
      const { box, view: busyView } = viewOverWorker(worker);
      const shown = () => box.querySelector('.files-status')!.textContent ?? '';
      const seen = new Set<string>();
      new MutationObserver(() => seen.add(shown())).observe(box, { subtree: true, childList: true, characterData: true });
      const opened = busyView.openFolderAt(folder);
      await vi.waitFor(() => expect(held.some((reply) => (reply as { kind?: string }).kind === 'search')).toBe(true));
      await vi.advanceTimersByTimeAsync(120_000);
      holding = false;
      for (const reply of held.splice(0)) worker.onmessage?.({ data: reply });
      expect(await opened).toBe(true);
      await vi.waitFor(() => expect(shown()).toMatch(/^3 matches in 3 files/));
      expect(worker.terminated).toBe(false);
      expect([...seen].filter((text) => /Cancelled|Stopped/.test(text))).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('stops a search on request and says how far it got', async () => {
    put('a.txt', 'cat');
    put('b.txt', 'cat');
    // A worker that loads at once, answers the first slice, and then searches on without end.
    const slow = {
      onmessage: null as ((event: { data: unknown }) => void) | null,
      terminated: false,
      postMessage(message: unknown) {
        const asked = message as GrepMessage;
        const answer = (data: object) => queueMicrotask(() => slow.onmessage?.({ data: { id: asked.id, ...data } }));
        if (asked.kind === 'load') answer({ kind: 'loaded' });
        else if (asked.kind === 'search' && asked.from === 0) answer({ kind: 'search', ok: true, files: [], next: 1 });
      },
      terminate() {
        slow.terminated = true;
      },
    };
    const { box, view: slowView } = viewOverWorker(slow);
    const shown = () => box.querySelector('.files-status')!.textContent;
    const stop = buttonNamed(box, 'Stop');
    expect(stop.hidden).toBe(true);
    // Opening ends with the search, so it is not waited for here.
    const opened = slowView.openFolderAt(folder);
    await vi.waitFor(() => expect(shown()).toBe('Searching… 1 of 2 files'));
    expect(stop.hidden).toBe(false);
    stop.click();
    expect(shown()).toBe('Stopped after searching 1 of 2 files. Change the pattern to search again.');
    expect(stop.hidden).toBe(true);
    expect(slow.terminated).toBe(true);
    expect(await opened).toBe(true);
  });

  it('keeps a folded file folded while a replacement is prepared and reviewed: the result is the same', async () => {
    put('a.txt', 'cat');
    put('b.txt', 'a cat');
    query.replacement = 'dog';
    await openWithSummary(/^2 matches in 2 files/);
    const head = element.querySelector<HTMLButtonElement>('.files-head')!;
    head.click();
    buttonNamed(element, 'Replace in files…').click();
    await vi.waitFor(() => expect(element.querySelector('dialog')!.open).toBe(true));
    expect(element.querySelector('.files-head')).toBe(head);
    expect(head.getAttribute('aria-expanded')).toBe('false');
  });

  it('shows a file’s changes line by line in the review, worked out on request', async () => {
    put('a.txt', 'one\ntwo cat\nthree\r\n\nfive cat');
    query.replacement = 'dog';
    await openWithSummary(/^2 matches in 1 file/);
    buttonNamed(element, 'Replace in files…').click();
    const review = element.querySelector('dialog')!;
    await vi.waitFor(() => expect(review.open).toBe(true));
    const changes = review.querySelector('details')!;
    changes.open = true;
    changes.dispatchEvent(new Event('toggle'));
    await vi.waitFor(() => expect(review.querySelector('.files-hunk')).not.toBeNull());
    expect([...review.querySelectorAll('.files-hunk > div')].map((line) => line.textContent)).toEqual([
      'Line 1', ' one', '−two cat', '+two dog', ' three', '  ', '−five cat', '+five dog',
    ]);
  });
});

describe('the Files view’s sentences', () => {
  it.each([
    [[1, 'file'], '1 file'],
    [[3, 'file'], '3 files'],
    [[2, 'match'], '2 matches'],
    [[1234, 'match'], '1,234 matches'],
    [[5, 'more place'], '5 more places'],
  ] as const)('countOf %j is %s', ([n, noun], expected) => {
    expect(countOf(n, noun)).toBe(expected);
  });

  it.each([
    [['node_modules', '.git', 'dist'], true, 'Leaving out node_modules, .git and 1 more folder.'],
    [['node_modules', '.git', 'dist', 'build'], true, 'Leaving out node_modules, .git and 2 more folders.'],
    [['node_modules', '.git'], true, 'Leaving out node_modules and .git.'],
    [['node_modules', '.git'], false, 'Searching every folder, also node_modules and the like.'],
    [['vendor'], false, 'Searching every folder, also vendor.'],
  ])('the skip row for %j (leaving out: %s)', (names, leaving, expected) => {
    expect(skipRowText(names, leaving)).toBe(expected);
  });

  it('lists three paths and counts the rest', () => {
    expect(pathList(['a', 'b', 'c', 'd', 'e'])).toBe('a, b, c and 2 more');
    expect(pathList(['a', 'b'])).toBe('a, b');
  });
});

describe('warming the search when the view is first shown', () => {
  const realObserver = globalThis.ResizeObserver;
  /** Reports a size of the observed element, as the web view's layout would, while it is watched. */
  let resized: (width: number, height: number) => void;
  beforeEach(() => {
    let watching = false;
    globalThis.ResizeObserver = class {
      constructor(callback: (entries: { contentRect: { width: number; height: number } }[]) => void) {
        resized = (width, height) => {
          if (watching) callback([{ contentRect: { width, height } }]);
        };
      }
      observe() {
        watching = true;
      }
      unobserve() {}
      disconnect() {
        watching = false;
      }
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => {
    globalThis.ResizeObserver = realObserver;
  });

  /** A view in `element` asking `flavor` and `pattern`, and the flavors its client was warmed with. */
  function warmingView(flavor: () => string, pattern: string) {
    const client = createGrepClient({ makeWorker: inProcessWorker });
    const warmed: string[] = [];
    client.warm = (name) => void warmed.push(name);
    const shownView = createFilesView(element, {
      client,
      bridge: createFileBridge(host.shell),
      flavor,
      pattern: () => pattern,
      flags: () => '',
      replacement: () => null,
      collect() {},
      openFile() {},
      folderOpened() {},
    });
    return { shownView, warmed };
  }

  it('warms the workers once, with the flavor of the moment, the first time the view takes room on screen', () => {
    let flavor = 'pcre2';
    const { warmed } = warmingView(() => flavor, '');
    // Hidden: no room, no warming.
    resized(0, 0);
    expect(warmed).toEqual([]);
    flavor = 'rust';
    resized(800, 600);
    resized(900, 600);
    expect(warmed).toEqual(['rust']);
  });

  it('leaves the workers to the open when the view is shown for a folder being opened', async () => {
    fs.writeFileSync(path.join(folder, 'a.txt'), 'a cat');
    const { shownView, warmed } = warmingView(() => 'javascript', 'cat');
    const opened = shownView.openFolderAt(folder);
    resized(800, 600);
    expect(await opened).toBe(true);
    await vi.waitFor(() => expect(status()).toMatch(/^1 match in/), { timeout: 20_000 });
    expect(warmed).toEqual([]);
  });
});

describe('the time a search took', () => {
  it('reads in digit groups, as every time the page shows', async () => {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const client = createGrepClient({ makeWorker: inProcessWorker });
    // The search's answer comes 1,323.4 ms after it was asked for.
    const slow: typeof client = Object.assign(Object.create(client), {
      search: async (...args: Parameters<typeof client.search>) => {
        const found = await client.search(...args);
        now += 1_323.4;
        return found;
      },
    });
    view = createFilesView(element, {
      client: slow, bridge: createFileBridge(host.shell), flavor: () => 'javascript', pattern: () => 'cat', flags: () => '',
      replacement: () => null, collect() {}, openFile() {}, folderOpened() {},
    });
    put('a.txt', 'cat');
    await openWithSummary(/^1 match in 1 file/);
    await vi.waitFor(() => expect(note()).toBe('1,323 ms'));
  });
});
