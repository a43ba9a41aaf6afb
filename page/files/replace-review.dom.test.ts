// @vitest-environment happy-dom
// The review of a replacement across a thousand files: only the rows in sight are drawn, and the
// choices, the opened changes and the focus survive scrolling. happy-dom lays nothing out, so every
// row counts at the list's guessed height (20 px) and the list at 600 px.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { openReplaceReview, type ReplacedFile } from './replace-review';

const files: ReplacedFile[] = Array.from({ length: 1000 }, (_, i) => ({ path: `f${i}.txt`, text: `new ${i}`, replacements: 2 }));

let dialog: HTMLDialogElement;
let confirmed: { paths: string[]; keep: boolean } | null;
let diffs: string[];

beforeEach(() => {
  document.body.innerHTML = '<dialog></dialog>';
  dialog = document.querySelector('dialog')!;
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
  confirmed = null;
  diffs = [];
  openReplaceReview({
    dialog,
    folderName: 'logs',
    files,
    before: (path) => `old ${path.slice(1, -4)}`,
    diff: async (before, after) => {
      diffs.push(after);
      return [
        { kind: 'removed', text: before },
        { kind: 'added', text: after },
      ];
    },
    confirm: (chosen, keep) => (confirmed = { paths: chosen.map((file) => file.path), keep }),
  });
});

const list = () => dialog.querySelector<HTMLElement>('.files-review-list')!;
const drawnRows = () => [...list().querySelectorAll<HTMLElement>('[role=listitem]')];
const drawnPaths = () => drawnRows().map((row) => row.querySelector('.files-path')!.textContent);
const row = (path: string) => drawnRows().find((r) => r.querySelector('.files-path')!.textContent === path)!;
const box = (path: string) => row(path).querySelector('input')!;
const question = () => dialog.querySelector('.files-question')!.textContent;
const buttonNamed = (name: string) => [...dialog.querySelectorAll('button')].find((b) => b.textContent === name)!;
function scrollTo(top: number) {
  list().scrollTop = top;
  list().dispatchEvent(new Event('scroll'));
}

describe('the review of a replacement in many files', () => {
  it('draws the rows in sight only, each telling its place in the whole list', () => {
    expect(drawnPaths()).toEqual(files.slice(0, 45).map((file) => file.path));
    expect(list().getAttribute('role')).toBe('list');
    expect(row('f3.txt').getAttribute('aria-posinset')).toBe('4');
    expect(row('f3.txt').getAttribute('aria-setsize')).toBe('1000');
    scrollTo(10_000);
    const paths = drawnPaths();
    expect(paths[0]).toBe('f485.txt');
    expect(paths.at(-1)).toBe('f544.txt');
    expect(paths).toHaveLength(60);
    // The space of the rows not drawn keeps the list's whole height.
    const spaces = [...list().children].filter((child) => child.getAttribute('role') !== 'listitem') as HTMLElement[];
    expect(spaces.map((space) => space.style.height)).toEqual([`${485 * 20}px`, `${(1000 - 545) * 20}px`]);
  });

  it('keeps each file’s choice while its row is out of sight, and Replace takes the chosen files', () => {
    scrollTo(10_000);
    box('f500.txt').click();
    expect(question()).toBe('Replace 1,998 matches in 999 files in “logs”? The files are changed on disk. Untick the ones to leave as they are.');
    scrollTo(0);
    expect(drawnPaths()).not.toContain('f500.txt');
    scrollTo(10_000);
    expect(box('f500.txt').checked).toBe(false);
    expect(box('f501.txt').checked).toBe(true);
    buttonNamed('Select none').click();
    scrollTo(19_400);
    expect(drawnRows().every((r) => !r.querySelector('input')!.checked)).toBe(true);
    expect(question()).toBe('No files chosen: tick the ones to replace in.');
    box('f999.txt').click();
    scrollTo(0);
    box('f0.txt').click();
    buttonNamed('Replace').click();
    expect(confirmed).toEqual({ paths: ['f0.txt', 'f999.txt'], keep: true });
  });

  it('keeps a file’s opened changes, and its box following Select all, while scrolled away', async () => {
    scrollTo(10_000);
    const changes = row('f500.txt').querySelector('details')!;
    changes.open = true;
    changes.dispatchEvent(new Event('toggle'));
    await vi.waitFor(() => expect(changes.querySelector('.files-hunk')).not.toBeNull());
    buttonNamed('Select none').click();
    scrollTo(0);
    buttonNamed('Select all').click();
    scrollTo(10_000);
    expect(row('f500.txt').querySelector('details')).toBe(changes);
    expect(changes.open).toBe(true);
    expect(box('f500.txt').checked).toBe(true);
    expect(diffs).toEqual(['new 500']);
  });

  it('moves the focus to the list when the row holding it leaves the view', () => {
    scrollTo(10_000);
    box('f500.txt').focus();
    expect(document.activeElement).toBe(box('f500.txt'));
    scrollTo(0);
    expect(document.activeElement).toBe(list());
  });
});

describe('the review of a replacement that changes nothing', () => {
  it('says so in one sentence and offers only Close', () => {
    openReplaceReview({ dialog, folderName: 'headers', files: [], before: () => '', diff: async () => [], confirm: (chosen, keep) => (confirmed = { paths: chosen.map((file) => file.path), keep }) });
    expect(question()).toBe('Nothing in “headers” would change: every match would be replaced with the text it already has.');
    expect([...dialog.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Close']);
    expect(dialog.querySelector('input')).toBeNull();
    buttonNamed('Close').click();
    expect(dialog.open).toBe(false);
    expect(confirmed).toBeNull();
  });
});
