// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileRecord } from '../../files/file-bridge';
import { readProject, writeProject } from '../../files/project';
import { encodeShareLink } from '../../files/share-link';
import { formatSize } from './documents';
import { sha256Hex } from '../../files/digest';
import { latin1ProjectSize, pageReader } from '../../files/reader';
import { replaceWholeText } from '../editors/editors';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell, type FakeShell } from '../../files/shell';
import { startWorkbench } from '../workbench';
import { saveDelay } from './saving';

const page = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');
const body = page.slice(page.indexOf('<body>') + 6, page.indexOf('</body>'));

function quietWorker() {
  const worker = {
    onmessage: null as ((event: { data: unknown }) => void) | null,
    onerror: null,
    postMessage(message: unknown) {
      const { id } = message as { id: number };
      queueMicrotask(() => worker.onmessage?.({ data: { id, ok: true, matches: [], truncated: false, elapsed: 0.1, tests: [], mayHaveGivenUp: false } }));
    },
    terminate() {},
  };
  return worker;
}

/** A desktop shell whose files live in a map of path → bytes. */
function desktop(files: Record<string, Uint8Array | string> = {}) {
  const disk = new Map<string, Uint8Array>(
    Object.entries(files).map(([path, data]) => [path, typeof data === 'string' ? new TextEncoder().encode(data) : data]),
  );
  const written: [string, string][] = [];
  let saveAnswer: string | null = null;
  type Args = { path: string; contents: string };
  const shell: FakeShell = createFakeShell({
    emacs_version: () => null,
    update_kind: () => 'none',
    take_open_requests: () => [],
    app_data_dir: () => '/home/ann/.local/share/se.corvel.glimmet',
    fs_metadata: (args) => {
      const { path } = args as Args;
      return disk.has(path) ? { isFile: true, isDirectory: false, isSymlink: false, size: disk.get(path)!.length } : null;
    },
    fs_read_file: (args) => disk.get((args as Args).path)!,
    fs_read_text_file: (args) => new TextDecoder().decode(disk.get((args as Args).path)!),
    write_text_file_atomically: (args) => {
      const { path, contents } = args as Args;
      written.push([path, contents]);
      disk.set(path, new TextEncoder().encode(contents));
    },
    write_file_atomically: (args, bytes) => {
      const path = decodeURIComponent((args as Args).path);
      written.push([path, new TextDecoder().decode(bytes)]);
      disk.set(path, bytes!);
    },
    dialog_save_file: () => saveAnswer,
    remember_access: () => null,
  });
  return { shell, disk, written, answerSave: (path: string | null) => (saveAnswer = path) };
}

function start(shell: FakeShell, makeWorker = quietWorker) {
  document.body.innerHTML = body;
  const bench = startWorkbench(shell, { makeWorker });
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

const label = () => document.getElementById('text-file')!;
const record = (name: string, bytes: Uint8Array | string, size?: number): FileRecord => {
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  return { name, size: size ?? data.length, read: async () => data };
};

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
});
afterEach(() => {
  document.body.innerHTML = '';
});
// Workbenches of this file may still hold a save timer; let it fire while the page's window exists.
afterAll(() => new Promise<void>((resolve) => setTimeout(resolve, saveDelay + 100)));

describe('formatSize', () => {
  it.each([
    [1_023, '1023 B'],
    [1_024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [52_428_800, '50.0 MB'],
    [62_914_560, '60.0 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('opening text files', () => {
  it.each([
    ['one byte over the cap', record('big.log', '', 52_428_801), 'big.log is 50.0 MB; files up to 50.0 MB can be opened.'],
    ['UTF-16 text (zero bytes)', record('u16.txt', new Uint8Array([0xff, 0xfe, 0x61, 0x00])), 'u16.txt looks like a binary file, not text.'],
    ['a failing read', { name: 'gone.txt', size: 3, read: () => Promise.reject(new Error('Permission denied')) }, 'Couldn’t read gone.txt: Permission denied'],
  ])('refuses %s with one sentence and keeps the text', async (_name, file, sentence) => {
    const bench = start(desktop().shell);
    const before = bench.editors.text.state.doc.toString();
    await bench.documents.openTextFile(file as FileRecord);
    expect(label().textContent).toBe(sentence);
    expect(label().classList.contains('error')).toBe(true);
    expect(bench.editors.text.state.doc.toString()).toBe(before);
  });

  it('decodes lossily without the byte-order mark and names the file', async () => {
    const bench = start(desktop().shell);
    await bench.documents.openTextFile(record('a.txt', new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0xff, 0x62])));
    expect(bench.editors.text.state.doc.toString()).toBe('a\uFFFDb');
    expect(label().textContent).toBe('a.txt · 6 B');
    expect(label().classList.contains('error')).toBe(false);
  });

  it('opens a file named with the project extension in capitals as a project', async () => {
    const bench = start(desktop().shell);
    const text = writeProject({ workspace: { flavor: 'pcre2', pattern: 'x+', flags: 'g', text: 'xx' } });
    await bench.documents.openTextFile(record('Mine.GLIMMET', text));
    expect(bench.state.flavor).toBe('pcre2');
    expect(bench.state.project?.name).toBe('Mine.GLIMMET');
  });

  it('opens only the last path of a batch of open requests', async () => {
    const { shell } = desktop({ '/a/one.txt': 'one', '/a/two.txt': 'two' });
    shell.handle('take_open_requests', () => ['/a/one.txt', '/a/two.txt']);
    const bench = start(shell);
    await vi.waitFor(() => expect(bench.editors.text.state.doc.toString()).toBe('two'), 15_000);
    expect(shell.calls.some((c) => c.command === 'fs_read_file' && (c.args as { path: string }).path === '/a/one.txt')).toBe(false);
  });
});

describe('projects', () => {
  it('are Edited only when the state leaves what was saved: tests count, the replacement in Find mode does not', async () => {
    const { shell, disk } = desktop();
    disk.set('/p/work.glimmet', new TextEncoder().encode(writeProject({ workspace: { flavor: 'javascript', pattern: 'a', flags: 'g', text: 't' } })));
    const bench = start(shell);
    await bench.documents.openPath('/p/work.glimmet');
    expect(bench.documents.isProjectEdited()).toBe(false);
    bench.setTests({ match: ['a'], noMatch: [] });
    expect(bench.documents.isProjectEdited()).toBe(true);
    bench.setTests({ match: [], noMatch: [] });
    expect(bench.documents.isProjectEdited()).toBe(false);
    replaceWholeText(bench.editors.replacement, 'changed while in Find mode');
    expect(bench.documents.isProjectEdited()).toBe(false);
    replaceWholeText(bench.editors.pattern, 'b');
    expect(bench.documents.isProjectEdited()).toBe(true);
    bench.documents.updateTitle();
    expect(document.title).toBe('*work.glimmet');
  });

  it('save to their path with the page’s text, and the hash makes them not Edited', async () => {
    const { shell, written } = desktop();
    const bench = start(shell);
    await bench.documents.openProject({ ...record('w.glimmet', writeProject({ workspace: { pattern: 'a', flags: 'g' } })), path: '/p/w.glimmet' });
    replaceWholeText(bench.editors.pattern, 'changed');
    expect(bench.documents.isProjectEdited()).toBe(true);
    await bench.documents.saveProject();
    expect(written.at(-1)![0]).toBe('/p/w.glimmet');
    expect(readProject(written.at(-1)![1]).workspace.pattern).toBe('changed');
    expect(bench.state.project?.savedHash).toBe(await sha256Hex(written.at(-1)![1]));
    expect(bench.documents.isProjectEdited()).toBe(false);
  });

  it('Save As cancelled changes nothing; a Windows path gives the file’s name alone', async () => {
    const { shell, answerSave } = desktop();
    const bench = start(shell);
    answerSave(null);
    await bench.documents.saveProject(true);
    expect(bench.state.project).toBeNull();
    answerSave('C:\\Users\\ann\\Regex.glimmet');
    await bench.documents.saveProject(true);
    expect(bench.state.project?.name).toBe('Regex.glimmet');
  });

  it('opened, keep as their saved hash what saving the same state would write', async () => {
    const bench = start(desktop().shell);
    const workspace = { flavor: 'pcre2' as const, pattern: 'a+', flags: 'gi', text: 'line 1\nline 2 é😀', tests: { match: ['a'], noMatch: ['b'] } };
    await bench.documents.openProject({ ...record('w.glimmet', writeProject({ workspace })), path: '/p/w.glimmet' });
    expect(bench.state.project?.savedHash).toBe(await sha256Hex(writeProject({ workspace: bench.snapshotWorkspace({ withText: true }) })));
  });

  it('with a large text take it out of their bytes, a slice a task, and hand those bytes to the run; again after a restart', async () => {
    // Long lines: the editor in this test draws every line.
    const text = `${`${'größe façade "line" '.repeat(120)}\n`.repeat(2_000)}end`;
    const file = new TextEncoder().encode(writeProject({ workspace: { flavor: 'pcre2', pattern: 'a', flags: 'g', text } }));
    expect(file.length).toBeGreaterThan(latin1ProjectSize);
    const { shell } = desktop({ '/p/big.glimmet': file });
    const posted: Record<string, unknown>[] = [];
    const recording = () => {
      const worker = quietWorker();
      const answer = worker.postMessage;
      worker.postMessage = (message: unknown) => {
        posted.push(message as Record<string, unknown>);
        answer(message);
      };
      return worker;
    };
    for (const round of ['opened', 'restored']) {
      posted.length = 0;
      const bench = start(shell, recording);
      let ticks = 0;
      const ticking = setInterval(() => ticks++, 0);
      if (round === 'opened') await bench.documents.openPath('/p/big.glimmet');
      else await vi.waitFor(() => expect(bench.editors.text.state.doc.length).toBe(text.length), 15_000);
      clearInterval(ticking);
      // Other tasks ran while the text was read, decoded and made into lines.
      expect(ticks, round).toBeGreaterThan(1);
      expect(bench.editors.text.state.doc.toString() === text, round).toBe(true);
      await vi.waitFor(() => expect(posted.some((message) => message.textLatin1 !== undefined)).toBe(true));
      const sent = posted.find((message) => message.textLatin1 !== undefined)!;
      expect(new TextDecoder('latin1').decode(sent.textLatin1 as Uint8Array) === text, round).toBe(true);
      expect(posted.some((message) => message.text === text), round).toBe(false);
      expect(bench.state.project?.savedHash, round).toBe(await sha256Hex(file));
      // A restored project is compared with the bytes its state writes, made over several tasks.
      await vi.waitFor(() => expect(bench.documents.isProjectEdited(), round).toBe(false));
      bench.writeWorkspaceRecord();
    }
  });

  it('that aren’t all UTF-8 open, and the label says so', async () => {
    const bench = start(desktop().shell);
    const text = writeProject({ workspace: { flavor: 'pcre2', pattern: 'x', flags: 'g', text: 'a#b' } });
    const bytes = new TextEncoder().encode(text);
    bytes[text.indexOf('#')] = 0xff;
    await bench.documents.openProject(record('odd.glimmet', bytes));
    expect(bench.editors.text.state.doc.toString()).toBe('a\uFFFDb');
    expect(label().textContent).toBe('odd.glimmet isn’t all UTF-8 text: what isn’t shows as “\uFFFD”, and saving the project writes it that way.');
    bench.documents.recordWritten();
    expect(label().textContent).toContain('isn’t all UTF-8 text');
  });

  it('a damaged project leaves the workbench as it was and says why', async () => {
    const bench = start(desktop().shell);
    await bench.documents.openProject(record('bad.glimmet', '{"format":"glimmet-project","version":2}'));
    expect(label().textContent).toBe('Couldn’t open bad.glimmet: This project was saved by a newer Glimmet; update to open it.');
    expect(bench.state.project).toBeNull();
    await bench.documents.openProject(record('huge.glimmet', '', 62_914_561));
    expect(label().textContent).toBe('huge.glimmet is 60.0 MB; projects up to 60.0 MB can be opened.');
  });

  it('refuses to save a text a project could not open again', async () => {
    const { shell, written } = desktop();
    const bench = start(shell);
    await bench.documents.openProject({ ...record('w.glimmet', writeProject({ workspace: { pattern: 'a', flags: 'g' } })), path: '/p/w.glimmet' });
    replaceWholeText(bench.editors.text, 'x'.repeat(50_000_001));
    await bench.documents.saveProject();
    expect(written).toEqual([]);
    expect(label().textContent).toMatch(/^Couldn’t save the project: the test text is longer than 50,000,000 characters/);
  });
});

describe('share links', () => {
  it('cannot carry a 150,000-unit text: the box is off and the note says so', async () => {
    const bench = start(createFakeShell({}, { isDesktop: false }));
    replaceWholeText(bench.editors.text, 'y'.repeat(150_000));
    HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) { this.open = true; };
    bench.documents.openShareDialog();
    const text = document.getElementById('share-text') as HTMLInputElement;
    expect(text.disabled).toBe(true);
    expect(text.checked).toBe(false);
    await vi.waitFor(() => expect(document.getElementById('share-note')!.textContent).toContain('The test text is too large for a link.'), 15_000);
    expect((document.getElementById('share-link') as HTMLInputElement).value).toMatch(/#v1\./);
  });

  it('open from text with extra words before the "#", and refuse text without a link', async () => {
    const bench = start(createFakeShell({}, { isDesktop: false }));
    const field = document.getElementById('share-open') as HTMLInputElement;
    const note = document.getElementById('share-open-note')!;
    field.value = 'look: https://example.org/#section-2';
    document.getElementById('share-open-go')!.click();
    await vi.waitFor(() => expect(note.textContent).toBe('That isn’t a Glimmet link.'), 15_000);
    field.value = `see this https://x/#${await encodeShareLink({ flavor: 'pcre2', pattern: '<b>', flags: 'i' })}`;
    document.getElementById('share-open-go')!.click();
    await vi.waitFor(() => expect(bench.editors.pattern.state.doc.toString()).toBe('<b>'), 15_000);
    expect(bench.state.flavor).toBe('pcre2');
  });

  it.each([
    ['a damaged link', 'look: https://example.org/#v1.nothing', 'That link can’t be opened: it is damaged or cut short.'],
    ['a link cut short', `#${'v1.' + 'A'.repeat(40)}`, 'That link can’t be opened: it is damaged or cut short.'],
    ['a newer link', 'https://x/#v2.abc', 'That link can’t be opened: it was made by a newer Glimmet; update to open it.'],
  ])('in Open a link say why a link can’t be opened: %s', async (_name, typed, said) => {
    start(createFakeShell({}, { isDesktop: false }));
    (document.getElementById('share-open') as HTMLInputElement).value = typed;
    document.getElementById('share-open-go')!.click();
    await vi.waitFor(() => expect(document.getElementById('share-open-note')!.textContent).toBe(said), 15_000);
  });

  it('says so when the reading worker fails on a link, in Open a link and in the address', async () => {
    const bench = start(createFakeShell({}, { isDesktop: false }));
    const failing = vi.spyOn(pageReader(), 'link').mockRejectedValue(new Error('The reading stopped unexpectedly.'));
    try {
      (document.getElementById('share-open') as HTMLInputElement).value = `https://x/#${await encodeShareLink({ pattern: 'b', flags: '' })}`;
      document.getElementById('share-open-go')!.click();
      await vi.waitFor(() => expect(document.getElementById('share-open-note')!.textContent).toBe('Couldn’t read that link. The reading stopped unexpectedly.'), 15_000);
      location.hash = 'v1.abc';
      await bench.documents.openLinkFromAddress();
      expect(label().textContent).toBe('Couldn’t open the link in the address. The reading stopped unexpectedly.');
    } finally {
      failing.mockRestore();
      location.hash = '';
    }
  });

  it('refuse a link longer than they open, pasted, dropped or in the address, before the reader sees it; a long one within it opens', async () => {
    const bench = start(createFakeShell({}, { isDesktop: false }));
    const field = document.getElementById('share-open') as HTMLInputElement;
    const note = document.getElementById('share-open-note')!;
    const tooLong = `https://x/#v1.${'A'.repeat(2_000_000 - 2)}`;
    const refused = 'That link can’t be opened: it is longer than 2,000,000 characters, more than Glimmet opens.';
    const reading = vi.spyOn(pageReader(), 'link');
    try {
      const paste = new Event('paste', { cancelable: true }) as Event & { clipboardData: unknown };
      paste.clipboardData = { getData: () => tooLong };
      field.dispatchEvent(paste);
      expect(field.value).toMatch(/^https:\/\/x\/#v1\.A{186}… \(2,000,012 characters\)$/);
      document.getElementById('share-open-go')!.click();
      expect(note.textContent).toBe(refused);
      note.textContent = '';
      const drop = new Event('drop', { cancelable: true }) as Event & { dataTransfer: unknown };
      drop.dataTransfer = { getData: () => tooLong };
      field.dispatchEvent(drop);
      expect(drop.defaultPrevented).toBe(true);
      expect(field.value.length).toBeLessThan(300);
      document.getElementById('share-open-go')!.click();
      expect(note.textContent).toBe(refused);
      note.textContent = '';
      field.value = tooLong;
      field.dispatchEvent(new Event('input'));
      expect(field.value.length).toBeLessThan(300);
      document.getElementById('share-open-go')!.click();
      expect(note.textContent).toBe(refused);
      location.hash = tooLong.slice(tooLong.indexOf('#'));
      await bench.documents.openLinkFromAddress();
      expect(label().textContent).toBe('Couldn’t open the link in the address: it is longer than 2,000,000 characters, more than Glimmet opens.');
      expect(location.hash).toBe('');
      expect(reading).not.toHaveBeenCalled();
    } finally {
      reading.mockRestore();
      location.hash = '';
    }
    // A dropped link longer than the field shows, within what links open, is kept whole and opens.
    let seed = 7;
    const pattern = Array.from({ length: 150_000 }, () => String.fromCharCode(0x21 + ((seed = (seed * 48271) % 2147483647) % 90))).join('');
    const long = `https://x/#${await encodeShareLink({ pattern, flags: '' })}`;
    expect(long.length).toBeGreaterThan(100_000);
    field.value = long;
    field.dispatchEvent(new Event('input'));
    expect(field.value.length).toBeLessThan(300);
    document.getElementById('share-open-go')!.click();
    await vi.waitFor(() => expect(bench.editors.pattern.state.doc.toString()).toBe(pattern), 15_000);
  });

  it.each([
    ['a newer link', 'v2.abc', 'it was made by a newer Glimmet; update to open it'],
    ['a damaged link', 'v1.abc', 'it is damaged or cut short'],
    ['no link at all', 'section-2', 'it isn’t a Glimmet link'],
  ])('in the address that can’t be opened say why: %s', async (_name, fragment, fault) => {
    const bench = start(createFakeShell({}, { isDesktop: false }));
    replaceWholeText(bench.editors.pattern, 'kept');
    location.hash = fragment;
    await bench.documents.openLinkFromAddress();
    // The page's own hashchange listener may read the address once more and answer last.
    await vi.waitFor(() => expect(label().textContent).toBe(`Couldn’t open the link in the address: ${fault}.`), 15_000);
    expect(label().title).toBe(label().textContent);
    expect(bench.editors.pattern.state.doc.toString()).toBe('kept');
    location.hash = '';
  });

  it('apply only the newest of two quick address changes', async () => {
    const first = await encodeShareLink({ pattern: 'first'.repeat(20_000), flags: '' });
    const second = await encodeShareLink({ pattern: 'second', flags: '' });
    const bench = start(createFakeShell({}, { isDesktop: false }));
    location.hash = first;
    const slow = bench.documents.openLinkFromAddress();
    location.hash = second;
    const quick = bench.documents.openLinkFromAddress();
    await Promise.all([slow, quick]);
    // The page's own hashchange listener may read the address once more; the newest still wins.
    await vi.waitFor(() => expect(bench.editors.pattern.state.doc.toString()).toBe('second'), 15_000);
    expect(location.hash).toBe('');
  });
});
