/**
 * The Files tab: searches every file of a chosen folder with the current pattern, lists the
 * matching lines by file, replaces across the files after a review of every change (with backups
 * that Undo puts back), and hands the matches to the Collect dialog. Reading is bounded by a file
 * cap, a per-file size and a read budget; every answer that a newer load or search has overtaken
 * is dropped, and a replacement is made only while the result it rests on is still current.
 */
import { formatDuration } from '../../workbench/compare/durations';
import { getSettings, subscribeSettings } from '../host/settings';
import { closeOnBackdrop } from '../widgets/backdrop';
import {
  folderFileLimit,
  textFilesPerCall,
  type FileBridge,
  type FileChange,
  type FolderFile,
  type FolderRead,
  type FolderText,
  type SearchFolder,
  type SkipTest,
} from '../../files/file-bridge';
import { fileMaskFilter, fileTypeMatcher } from '../../files/filters';
import type { GrepClient } from '../../files/grep-client';
import type { FileMatches, GrepFile, HandedFile } from '../../files/grep';
import { textOfSource, type TextSource } from '../../files/text-source';
import { createReadBudget } from '../../files/read-budget';
import { countOf, grouped } from '../widgets/grouped';
import { openReplaceReview, type ReplacedFile } from './replace-review';
import { resultsList } from './results-list';

export { countOf };
import { messageOf } from '../../engines/contract';

/** The Files view, as New and its undo reach it: the folder is the view's own record of it. */
export interface FolderKeeper {
  /** The open folder, or null. */
  folder(): unknown;
  close(): void;
  reopen(folder: unknown): void;
}

export const folderFileCap = 20_000;
export const fileCharacterCap = 5_000_000;
export const binaryProbeLength = 8_000;
export const readBudgetLimit = 100_000_000;
/** A read call takes files until their listed sizes pass this many bytes. */
export const readBatchBytes = 4_000_000;
/** Read calls in flight at once. */
export const readCallsAtOnce = 8;
export const filesViewDelay = 300;

/** The view's owner: the main module. */
export interface FilesViewHost {
  client: GrepClient;
  /** The folder operations; only `isDesktop`, `pickFolder` and `openFolderAtPath` are used. */
  bridge: Pick<FileBridge, 'isDesktop' | 'pickFolder' | 'openFolderAtPath'>;
  /** The flavor, pattern and flags that the engine runs. */
  flavor(): string;
  pattern(): string;
  flags(): string;
  /** In Replace mode the replacement and its escapes switch, else null. */
  replacement(): { text: string; escapes: boolean } | null;
  collect(): void;
  openFile(path: string, text: string, start: number, end: number): void;
  folderOpened(folder: SearchFolder): void;
  /** The folder was closed (Close, or New): none is open now. */
  folderClosed?(): void;
}

export interface FilesView {
  refresh(): void;
  chooseFolder(): Promise<boolean>;
  folder(): SearchFolder | null;
  close(): void;
  reopen(folder: SearchFolder): void;
  openFolderAt(path: string): Promise<boolean>;
}


/** The first three paths joined with ", ", then " and N more" for the rest. */
export function pathList(paths: readonly string[]): string {
  const first = paths.slice(0, 3).join(', ');
  return paths.length > 3 ? `${first} and ${grouped(paths.length - 3)} more` : first;
}

/** The sentence for files left as they were because they changed on disk while a run went on. */
export function changedWhileRunning(paths: readonly string[]): string {
  const one = paths.length === 1;
  return `${countOf(paths.length, 'file')} changed on disk meanwhile and ${one ? 'was' : 'were'} left as ${one ? 'it is' : 'they are'} (${pathList(paths)}).`;
}

/** The sentence for files written where the file system can't swap two files in one step. */
export function unguardedNote(paths: readonly string[] | undefined): string {
  if (!paths || paths.length === 0) return '';
  return ` The file system of ${pathList(paths)} can’t swap two files in one step, so a save made there in the last instant before the write could have been overwritten.`;
}

/** The skip row's sentence for the folder names, while leaving out or not. */
export function skipRowText(names: readonly string[], leavingOut: boolean): string {
  if (!leavingOut) return `Searching every folder, also ${names[0]}${names.length > 1 ? ' and the like' : ''}.`;
  const listed =
    names.length > 2
      ? `${names.slice(0, 2).join(', ')} and ${grouped(names.length - 2)} more ${names.length - 2 === 1 ? 'folder' : 'folders'}`
      : names.join(' and ');
  return `Leaving out ${listed}.`;
}

/** A file that failed to read for another reason than its size. */
const unreadableText = Symbol('unreadable');
/** A text kept as the bytes it decodes from, with its length: decoded only where it is shown or
 * replaced, the search's workers decoding it from their own copy of the bytes. */
interface HeldText {
  source: TextSource;
  length: number;
}
type ReadText = string | HeldText | null | typeof unreadableText;

/** A kept text's length; 0 for none. */
const lengthOf = (text: ReadText | undefined): number => (typeof text === 'string' ? text.length : text && typeof text === 'object' ? text.length : 0);

/** A kept text as a string, decoded from its bytes where it is kept as those; null for none. */
const wholeText = (text: ReadText | undefined): string | null =>
  typeof text === 'string' ? text : text && typeof text === 'object' ? textOfSource(text.source) : null;

/** Whether a NUL is among a file's first `limit` characters, read from its bytes where it has them:
 * a character takes at least one byte and at most three per UTF-16 unit, and a NUL byte is always
 * the character NUL. */
export function nulNearStart(read: FolderText, limit: number): boolean {
  if (!read.source) return read.text.slice(0, limit).includes('\u0000');
  const { buffer, start, end } = read.source;
  const bytes = new Uint8Array(buffer, start, Math.min(end - start, 3 * limit + 3));
  const at = bytes.indexOf(0);
  if (at === -1) return false;
  return at < limit || textOfSource({ buffer, start, end: start + at }).length < limit;
}

/** What a replacement compares each file with: the version of the bytes read, and whether they
 * were UTF-8. */
interface ReadAs {
  version: string;
  utf8: boolean;
}

/** The files in runs for one read call each: at most `textFilesPerCall` files, closed once their
 * listed sizes pass `readBatchBytes`. */
export function readBatches(files: readonly FolderFile[]): FolderFile[][] {
  const out: FolderFile[][] = [];
  let batch: FolderFile[] = [];
  let bytes = 0;
  for (const file of files) {
    if (batch.length === textFilesPerCall || (batch.length > 0 && bytes + file.size > readBatchBytes)) {
      out.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push(file);
    bytes += file.size;
  }
  if (batch.length > 0) out.push(batch);
  return out;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(text: string, title?: string): HTMLButtonElement {
  const made = el('button', undefined, text);
  made.type = 'button';
  if (title) made.title = title;
  return made;
}

interface Undoable {
  folder: SearchFolder;
  backupFolder: string;
  changes: FileChange[];
  /** An undo of it was tried and left some files: it can then also be dismissed. */
  unfinished?: boolean;
  /** Found in the folder's backups after a restart: its changes carry no texts, so the files put
   * back are read again. */
  recorded?: boolean;
}

type SearchResult = { ok: true; files: FileMatches[] } | { ok: false; error: string };
/** A search's answer and the time it took, as the note shows it (none after a failure). */
interface SearchAnswer {
  answer: SearchResult;
  took: string;
}

export function createFilesView(element: HTMLElement, host: FilesViewHost): FilesView {
  element.replaceChildren();
  element.classList.add('files-view');

  if (!host.bridge.isDesktop) {
    const note = el('div', 'files-web-note');
    note.append(
      el('h2', undefined, 'Searching folders is in the Glimmet app'),
      el('p', undefined, 'The desktop app searches every file in a folder with the pattern, lists the hits by file and line, and can replace across them.'),
      el('p', undefined, 'A browser can only reach a folder by “uploading” it, and goes through every file in it first, so the web version leaves this out. Your files never leave your computer either way.'),
    );
    element.append(note);
    const nothing = async () => false;
    return { refresh() {}, chooseFolder: nothing, folder: () => null, close() {}, reopen() {}, openFolderAt: nothing };
  }

  // The elements.
  const bar = el('div', 'files-bar');
  const folderLabel = el('span', 'files-folder');
  const choose = button('Choose folder…');
  const reload = button('Reload', 'List the folder and read its files again, after they changed on disk');
  const closeButton = button('Close', 'Stop searching this folder and let go of its files');
  const mask = el('input', 'files-mask');
  mask.type = 'text';
  mask.spellcheck = false;
  mask.autocomplete = 'off';
  mask.placeholder = 'All files, or a mask such as *.md !old/';
  mask.setAttribute('aria-label', 'Files to search');
  bar.append(folderLabel, choose, reload, closeButton, mask);

  const skipRow = el('div', 'files-skip');
  const skipText = el('span');
  const skipButton = button('');
  skipRow.append(skipText, skipButton);

  const actions = el('div', 'files-actions');
  const status = el('span', 'files-status count');
  status.setAttribute('role', 'status');
  const replaceButton = button('Replace in files…');
  const collectButton = button('Collect…', 'Every match in these files as a line of its own, written your way, to copy or save as a file');
  const stopButton = button('Stop', 'Stop searching the files');
  const undoButton = button('Undo replace');
  const backupsButton = button('Show backups');
  const dismissButton = button('Dismiss', 'Stop offering Undo for this replacement; its originals stay in .glimmet-backups');
  actions.append(status, stopButton, replaceButton, collectButton, undoButton, backupsButton, dismissButton);

  const results = el('div', 'files-results');
  const review = el('dialog', 'dialog files-review');
  review.setAttribute('aria-label', 'Replace in files');
  closeOnBackdrop(review);
  element.append(bar, skipRow, actions, results, review);

  // The state.
  let folder: SearchFolder | null = null;
  let texts = new Map<string, ReadText>();
  let readAs = new Map<string, ReadAs>();
  let loaded: { path: string }[] = [];
  let counts = { types: 0, binary: 0, unreadable: 0, leftOut: 0 };
  let result: SearchResult | null = null;
  /** The result whose list the results show, and whether it showed replacements. */
  let listed: { result: SearchResult; replacing: boolean } | null = null;
  let resultKey = '';
  let resultLoad = -1;
  let loadGeneration = 0;
  let searchGeneration = 0;
  let busy = false;
  let stale = false;
  /** How far the running search has got, while one runs. */
  let searching: { done: number; all: number } | null = null;
  let note = '';
  let progress: string | null = null;
  let failure: string | null = null;
  let undoable: Undoable | null = null;
  /** Says that an undo found unfinished in the folder's backups is offered, until it is tried. */
  let leftUndoNote = '';
  let leavingOut = true;
  let maskTimer: ReturnType<typeof setTimeout> | undefined;
  let searchTimer: ReturnType<typeof setTimeout> | undefined;

  const skipTest: SkipTest = Object.defineProperty(
    (name: string) => leavingOut && getSettings().skipFolders.includes(name),
    'names',
    { get: (): readonly string[] => (leavingOut ? getSettings().skipFolders : []) },
  );

  function keyNow(): string {
    const replacement = host.replacement();
    return JSON.stringify([host.flavor(), host.pattern(), host.flags(), replacement ? [replacement.text, replacement.escapes] : null]);
  }

  const isCurrent = (): boolean => result !== null && resultKey === keyNow() && resultLoad === loadGeneration && !stale;

  // Rendering.
  function summary(files: readonly FileMatches[]): string {
    const total = files.reduce((sum, file) => sum + file.matches, 0);
    const plus = files.some((file) => file.atLeast) ? '+' : '';
    const withMatches = files.filter((file) => file.matches > 0).length;
    let extras = '';
    if (counts.types > 0) extras += `, ${countOf(counts.types, 'file')} of skipped types`;
    if (counts.binary > 0) extras += `, ${countOf(counts.binary, 'file')} skipped as binary or too large`;
    if (counts.unreadable > 0) extras += `, ${countOf(counts.unreadable, 'file')} couldn’t be read`;
    if (counts.leftOut > 0) extras += `, ${countOf(counts.leftOut, 'file')} left out past ${readBudgetLimit / 1_000_000} million characters in all`;
    if (folder && folder.unreadable > 0) extras += `, ${countOf(folder.unreadable, 'folder')} couldn’t be read`;
    let text = `${grouped(total)}${plus} ${total === 1 && !plus ? 'match' : 'matches'} in ${countOf(withMatches, 'file')} (of ${grouped(loaded.length)} searched${extras})`;
    const notes = [note, folderNote(), leftUndoNote].filter((part) => part !== '');
    if (notes.length > 0) text += ` · ${notes.join(' · ')}`;
    return text;
  }

  function folderNote(): string {
    if (!folder) return '';
    if (folder.files.length > folderFileCap) return `Only the first ${grouped(folderFileCap)} files are searched.`;
    if (folder.truncated) return 'The folder holds more files than are listed, so some aren’t searched.';
    return '';
  }

  function render(): void {
    const replacing = host.replacement() !== null;
    folderLabel.textContent = folder ? `${folder.name} · ${countOf(folder.files.length, 'file')}` : 'No folder chosen';
    reload.hidden = closeButton.hidden = folder === null;
    renderSkipRow();
    const succeeded = result !== null && result.ok;
    const withMatches = succeeded && (result as { files: FileMatches[] }).files.some((file) => file.matches > 0);
    replaceButton.hidden = !replacing;
    replaceButton.disabled = busy || !isCurrent() || !withMatches;
    collectButton.disabled = busy || stale || !withMatches;
    stopButton.hidden = searching === null;
    const undoShown = undoable !== null && folder !== null && undoable.folder === folder;
    undoButton.hidden = backupsButton.hidden = !undoShown;
    // Offered once an undo was cut short or left files as they were: until it is finished, or this.
    dismissButton.hidden = !undoShown || !undoable!.unfinished;
    undoButton.disabled = dismissButton.disabled = busy;

    if (!folder) {
      status.textContent = progress ?? '';
      // While a folder is listed or read, the line asking for one would be wrong.
      showResults(failure === null && progress !== null ? null : el('p', 'files-empty', failure ?? 'Choose a folder to search every file in it with the pattern.'));
      return;
    }
    if (progress !== null) status.textContent = progress;
    if (stale) return;
    if (failure !== null) {
      showResults(el('p', 'files-error', failure));
      if (progress === null) status.textContent = '';
      return;
    }
    if (!result) {
      if (progress === null) status.textContent = note || 'Type a pattern to search the files.';
      showResults(null);
      return;
    }
    if (!result.ok) {
      if (progress === null) status.textContent = result.error;
      showResults(null);
      return;
    }
    if (progress === null) status.textContent = summary(result.files);
    // The list is built anew only for another result: rebuilding and laying out 2,000 lines on
    // every status change held the page for a second while a replacement began and ended.
    if (listed?.result === result && listed.replacing === replacing) return;
    showResults(
      resultsList(result.files, replacing, (path, line) => {
        const whole = wholeText(texts.get(path));
        if (whole === null) return;
        let lineStart = 0;
        for (let n = 1; n < line.line; n++) lineStart = whole.indexOf('\n', lineStart) + 1;
        const [start, end] = line.ranges[0] ?? [0, 0];
        host.openFile(path, whole, lineStart + line.offset + start, lineStart + line.offset + end);
      }),
    );
    listed = { result, replacing };
  }

  /** Shows `content` in the results, or nothing; the list shown is then no result's. */
  function showResults(content: HTMLElement | null): void {
    listed = null;
    if (content) results.replaceChildren(content);
    else results.replaceChildren();
  }

  function renderSkipRow(): void {
    const names = getSettings().skipFolders;
    skipRow.hidden = names.length === 0;
    if (names.length === 0) return;
    skipText.textContent = skipRowText(names, leavingOut);
    skipRow.title = `Left out: ${names.join(', ')}. Change the list in Settings.`;
    skipButton.textContent = leavingOut ? 'Search them too' : 'Leave them out';
  }

  // Opening and reading.
  function adopt(next: SearchFolder): void {
    folder = next;
    leftUndoNote = '';
    texts = new Map();
    readAs = new Map();
    result = null;
    resultKey = '';
    failure = null;
    note = '';
    // An undo the program was stopped in stays offered until it is finished or dismissed.
    const left = next.unfinishedUndos.at(-1);
    if (left && !(undoable?.folder === next)) {
      undoable = { folder: next, backupFolder: left.backupFolder, changes: left.changes, unfinished: true, recorded: true };
      leftUndoNote = left.replaced
        ? `The replacement in ${left.backupFolder} wasn’t finished: it may have changed ${countOf(left.changes.length, 'file')}. Undo replace puts back those still as the replacement wrote them.`
        : `An Undo of the replacement in ${left.backupFolder} wasn’t finished: ${countOf(left.changes.length, 'file')} still to put back. Undo replace puts back those still as the replacement wrote them.`;
    }
  }

  async function openWith(get: () => Promise<SearchFolder | null>): Promise<boolean> {
    progress = 'Listing the files…';
    render();
    let next: SearchFolder | null;
    try {
      next = await get();
    } catch (error) {
      progress = null;
      failure = `Couldn’t read the folder: ${messageOf(error)}`;
      render();
      return false;
    }
    progress = null;
    if (!next) {
      render();
      return false;
    }
    adopt(next);
    host.folderOpened(next);
    await readFilesReporting();
    return true;
  }

  async function readFilesReporting(): Promise<void> {
    try {
      await readFiles();
    } catch (error) {
      stale = false;
      progress = null;
      failure = `Couldn’t read the files: ${messageOf(error)}`;
      render();
    }
  }

  /** A file's text as the search keeps it: null when skipped as binary or too large. */
  function keptText(read: FolderRead | undefined): ReadText {
    if (read === undefined || 'error' in read) return unreadableText;
    if ('tooLarge' in read) return null;
    if (read.length > fileCharacterCap || nulNearStart(read, binaryProbeLength)) return null;
    return read.source ? { source: read.source, length: read.length } : read.text;
  }

  async function readFiles(): Promise<void> {
    const generation = ++loadGeneration;
    const open = folder;
    if (!open) return;
    stale = true;
    failure = null;
    render();
    const passes = fileMaskFilter(mask.value);
    const skippedType = fileTypeMatcher(getSettings().skipFileTypes);
    let types = 0;
    let candidates: FolderFile[] = [];
    for (const file of open.files) {
      if (!passes(file.path)) continue;
      if (skippedType(file.path)) types++;
      else candidates.push(file);
    }
    candidates = candidates.slice(0, folderFileCap);
    let kept = 0;
    for (const file of candidates) kept += lengthOf(texts.get(file.path));
    const cache = texts;
    const versions = readAs;
    const unread = candidates.filter((file) => !cache.has(file.path));
    // A file the listing shows over the host's limit is too large without a read; the rest go in
    // batches, each counted at its listed bytes (a text has no more characters than bytes).
    for (const file of unread) if (file.size > folderFileLimit) cache.set(file.path, null);
    const batches = readBatches(unread.filter((file) => file.size <= folderFileLimit));
    const expected = batches.flat().reduce((sum, file) => sum + file.size, kept);
    // The search's engine loads in its workers while the files are read.
    if (host.pattern() !== '') host.client.prepare(host.flavor(), expected);

    // Files go to the search as soon as they and every file before them are settled, in the
    // candidates' order, so each is counted as at the end of a whole read; the search runs over
    // what has arrived while the rest is read.
    const growing = host.client.loadGrowing(expected);
    const list: { path: string }[] = [];
    const tally = { types, binary: 0, unreadable: 0, leftOut: 0 };
    let total = 0;
    let handed = 0;
    const unsettled = new Set(unread.map((file) => file.path));
    // The search's workers decode the texts kept as bytes from a copy of those bytes.
    const handOn = () => {
      const piece: HandedFile[] = [];
      for (; handed < candidates.length && !unsettled.has(candidates[handed].path); handed++) {
        const path = candidates[handed].path;
        const text = cache.get(path);
        if (text === null) tally.binary++;
        else if (text === unreadableText) tally.unreadable++;
        else if (text === undefined || total + lengthOf(text) > readBudgetLimit) tally.leftOut++;
        else {
          piece.push(typeof text === 'string' ? { path, text } : { path, length: text.length, source: text.source });
          total += lengthOf(text);
        }
      }
      for (const { path } of piece) list.push({ path });
      growing.add(piece);
    };
    for (const file of unread) if (file.size > folderFileLimit) unsettled.delete(file.path);
    handOn();
    const streamed = streamSearch(generation);

    const budget = createReadBudget(readBudgetLimit, readBatchBytes, kept);
    let next = 0;
    let done = 0;
    const reader = async () => {
      while (next < batches.length && generation === loadGeneration) {
        const batch = batches[next++];
        const estimate = batch.reduce((sum, file) => sum + file.size, 0);
        if (!(await budget.start(estimate))) return;
        let reads: FolderRead[] = [];
        try {
          reads = await open.readTexts(batch.map((file) => file.path));
        } catch {
          // Every file of a failed call counts as unreadable.
        }
        if (generation !== loadGeneration) {
          budget.end(estimate);
          return;
        }
        batch.forEach((file, i) => {
          const text = keptText(reads[i]);
          const has = text !== null && text !== unreadableText;
          if (!budget.take(has ? lengthOf(text) : null)) return;
          cache.set(file.path, text);
          const read = reads[i];
          if (has && read && 'version' in read) versions.set(file.path, { version: read.version, utf8: read.utf8 });
        });
        budget.end(estimate);
        for (const file of batch) unsettled.delete(file.path);
        handOn();
        done += batch.length;
        progress = `Reading ${grouped(done)} of ${countOf(unread.length, 'file')}…`;
        status.textContent = progress;
      }
    };
    await Promise.all(Array.from({ length: readCallsAtOnce }, reader));
    if (generation !== loadGeneration) return;
    // What the budget left unread is settled too: left out.
    unsettled.clear();
    handOn();
    await growing.end();
    if (generation !== loadGeneration) return;
    loaded = list;
    counts = tally;
    stale = false;
    progress = null;
    if (streamed) await streamed();
    else await search();
  }

  /** Begins the search of a folder while its files are still read, when there is a pattern; the
   * answer waits for the reading to end. A pattern changed meanwhile is searched anew instead. */
  function streamSearch(load: number): (() => Promise<void>) | null {
    const pattern = host.pattern();
    if (pattern === '') return null;
    const key = keyNow();
    const generation = ++searchGeneration;
    const replacement = host.replacement();
    const began = performance.now();
    let reached = 0;
    const answer = host.client
      .search(
        host.flavor(),
        pattern,
        host.flags(),
        replacement ? { replacement: replacement.text, replacementEscapes: replacement.escapes } : undefined,
        (done, all) => {
          // While files are read, the reading is what the status shows.
          reached = done;
          if (generation === searchGeneration && !stale) showSearching(done, all);
        },
      )
      .then(
        (found): SearchAnswer => ({ answer: found, took: formatDuration(performance.now() - began, 1) }),
        (error): SearchAnswer => ({ answer: { ok: false, error: messageOf(error) }, took: '' }),
      );
    return async () => {
      if (generation !== searchGeneration || load !== loadGeneration) return;
      if (key !== keyNow()) {
        await search();
        return;
      }
      progress = 'Searching…';
      searching = { done: 0, all: loaded.length };
      render();
      if (reached > 0) showSearching(reached, loaded.length);
      settleSearch(generation, key, load, await answer);
    };
  }

  // Searching.
  async function search(): Promise<void> {
    clearTimeout(searchTimer);
    if (!folder || stale) {
      render();
      return;
    }
    const key = keyNow();
    const pattern = host.pattern();
    if (pattern === '') {
      searchGeneration++;
      result = null;
      note = '';
      progress = null;
      render();
      return;
    }
    const generation = ++searchGeneration;
    const load = loadGeneration;
    const replacement = host.replacement();
    progress = 'Searching…';
    searching = { done: 0, all: loaded.length };
    render();
    const began = performance.now();
    let answer: SearchResult;
    let took: string;
    try {
      answer = await host.client.search(
        host.flavor(),
        pattern,
        host.flags(),
        replacement ? { replacement: replacement.text, replacementEscapes: replacement.escapes } : undefined,
        (done, all) => {
          if (generation === searchGeneration) showSearching(done, all);
        },
      );
      took = formatDuration(performance.now() - began, 1);
    } catch (error) {
      answer = { ok: false, error: messageOf(error) };
      took = '';
    }
    settleSearch(generation, key, load, { answer, took });
  }

  function showSearching(done: number, all: number): void {
    searching = { done, all };
    progress = `Searching… ${grouped(done)} of ${countOf(all, 'file')}`;
    status.textContent = progress;
  }

  /** Takes a search's answer as the last result, unless a newer search has begun. */
  function settleSearch(generation: number, key: string, load: number, { answer, took }: SearchAnswer): void {
    if (generation !== searchGeneration) return;
    searching = null;
    failure = null;
    result = answer;
    note = took;
    resultKey = key;
    resultLoad = load;
    progress = null;
    render();
  }

  /** Stops the running search where it is, and says how far it got. */
  function stopSearch(): void {
    const reached = searching;
    if (!reached) return;
    searchGeneration++;
    searching = null;
    host.client.stop();
    result = null;
    progress = null;
    note = `Stopped after searching ${grouped(reached.done)} of ${countOf(reached.all, 'file')}. Change the pattern to search again.`;
    render();
  }

  function scheduleSearch(): void {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => void search(), filesViewDelay);
  }

  // Replacing, with a review of every change.
  async function startReplace(): Promise<void> {
    const replacement = host.replacement();
    if (!folder || busy || !isCurrent() || !replacement) return;
    const key = resultKey;
    const load = loadGeneration;
    const keptNote = note;
    busy = true;
    progress = 'Preparing the replacement…';
    render();
    let prepared;
    try {
      prepared = await host.client.replace(host.flavor(), host.pattern(), host.flags(), replacement.text, replacement.escapes, (done, all) => {
        progress = `Preparing the replacement… ${grouped(done)} of ${countOf(all, 'file')}`;
        status.textContent = progress;
      });
    } catch (error) {
      prepared = { ok: false as const, error: messageOf(error) };
    }
    busy = false;
    progress = null;
    if (!prepared.ok) {
      note = `Couldn’t replace: ${prepared.error}`;
      render();
      return;
    }
    if (key !== keyNow() || load !== loadGeneration || stale) {
      note = 'The pattern or the files changed while the replacement was prepared; try again.';
      render();
      return;
    }
    note = keptNote;
    render();
    openReview(prepared.files, key, load);
  }

  function openReview(files: readonly ReplacedFile[], key: string, load: number): void {
    const open = folder!;
    openReplaceReview({
      dialog: review,
      folderName: open.name,
      files,
      before: (path) => wholeText(texts.get(path)) ?? '',
      diff: (before, after) => host.client.diff(before, after),
      confirm: (picked, keepBackup) => {
        if (key !== keyNow() || load !== loadGeneration || stale) {
          note = 'The pattern or the files changed while the dialog was open, so nothing was replaced; check the results and try again.';
          render();
          return;
        }
        void writeReplacement(
          open,
          new Map(picked.map((file) => [file.path, file.replacements])),
          picked.map((file) => {
            const read = readAs.get(file.path) ?? { version: '', utf8: true };
            // Decoded when the write first needs it, between the page's other tasks, and once.
            const held = texts.get(file.path);
            let before: string | undefined;
            return { path: file.path, get before() { return (before ??= wholeText(held) ?? ''); }, after: file.text, ...read };
          }),
          keepBackup,
        );
      },
    });
  }

  async function writeReplacement(
    open: SearchFolder,
    replacements: ReadonlyMap<string, number>,
    changes: FileChange[],
    keepBackup: boolean,
  ): Promise<void> {
    busy = true;
    progress = 'Replacing…';
    render();
    let outcome;
    try {
      outcome = await open.replaceFiles(changes, keepBackup, (done, all) => {
        progress = `Replacing… ${grouped(done)} of ${countOf(all, 'file')}`;
        status.textContent = progress;
      });
    } catch (error) {
      busy = false;
      progress = null;
      note = `Couldn’t replace: ${messageOf(error)}`;
      render();
      return;
    }
    busy = false;
    progress = null;
    if (outcome.notUtf8 && outcome.notUtf8.length > 0) {
      const n = outcome.notUtf8.length;
      const one = n === 1;
      note = `Nothing was replaced: ${countOf(n, 'file')} ${one ? 'isn’t' : 'aren’t'} UTF-8 text (${pathList(outcome.notUtf8)}), and writing ${one ? 'it' : 'them'} back would change other characters. Leave ${one ? 'it' : 'them'} out with the file filter.`;
      render();
      return;
    }
    if (outcome.conflicts.length > 0) {
      note = `Nothing was replaced: ${countOf(outcome.conflicts.length, 'file')} changed on disk since they were read (${pathList(outcome.conflicts)}). Reload and try again.`;
      render();
      return;
    }
    if (outcome.refused && outcome.refused.length > 0) {
      const refused = outcome.refused;
      note = `Nothing was replaced: ${countOf(refused.length, 'file')} can’t be written (${pathList(refused.map((file) => file.path))}): ${refused[0].error}. Make ${refused.length === 1 ? 'it' : 'them'} writable, or untick ${refused.length === 1 ? 'it' : 'them'}, and try again.`;
      render();
      return;
    }
    const written = new Set(outcome.written);
    const versions = outcome.versions;
    // An undo starts from what was written; a file found holding its original again (an undo cut
    // short had put it back) needs nothing more.
    const writtenChanges = changes
      .filter((change) => written.has(change.path))
      .map((change) => ({ ...change, version: versions[change.path], original: change.version }));
    undoable = outcome.backupFolder !== undefined && writtenChanges.length > 0
      ? { folder: open, backupFolder: outcome.backupFolder, changes: writtenChanges }
      : null;
    let text: string;
    if (outcome.failed) {
      text = `Stopped at ${outcome.failed.path}: ${outcome.failed.error}. Replaced in ${countOf(writtenChanges.length, 'file')} before it; ${countOf(changes.length - writtenChanges.length, 'file')} left unchanged.`;
    } else {
      const matches = writtenChanges.reduce((sum, change) => sum + (replacements.get(change.path) ?? 0), 0);
      text = `Replaced ${countOf(matches, 'match')} in ${countOf(writtenChanges.length, 'file')}.`;
    }
    if (outcome.changed.length > 0) text += ` ${changedWhileRunning(outcome.changed)}`;
    text += unguardedNote(outcome.unguarded);
    if (undoable) text += ` The originals are in ${undoable.backupFolder}.`;
    const befores = new Map(writtenChanges.map((change) => [change.path, change.before]));
    await takeNewTexts(writtenChanges.map((change) => ({ path: change.path, text: change.after })), versions, befores);
    await search();
    note = text;
    render();
  }

  /** Written or restored texts replace the texts read, in the cache and the worker;
   * `versions` are those of their bytes now on disk. */
  async function takeNewTexts(changed: GrepFile[], versions: Record<string, string>, befores?: ReadonlyMap<string, string>): Promise<void> {
    if (changed.length === 0) return;
    for (const file of changed) {
      texts.set(file.path, file.text);
      readAs.set(file.path, { version: versions[file.path], utf8: true });
    }
    await host.client.update(changed, befores);
  }

  async function undo(): Promise<void> {
    const run = undoable;
    if (!run || busy || folder !== run.folder) return;
    busy = true;
    leftUndoNote = '';
    progress = 'Undoing…';
    render();
    let outcome;
    try {
      outcome = await run.folder.undoReplace(run.changes, run.backupFolder, (done, all) => {
        progress = `Undoing… ${grouped(done)} of ${countOf(all, 'file')}`;
        status.textContent = progress;
      });
    } catch (error) {
      busy = false;
      progress = null;
      note = `Couldn’t undo: ${messageOf(error)}. The originals are in ${run.backupFolder}.`;
      render();
      return;
    }
    busy = false;
    progress = null;
    const restored = new Set(outcome.written);
    // What is not back yet stays offered: an edited file may be put back as it was, a refusal
    // mended, and Undo tried again.
    const left = run.changes.filter((change) => !restored.has(change.path));
    undoable = left.length > 0 ? { ...run, changes: left, unfinished: true } : null;
    const back = run.changes.filter((change) => restored.has(change.path)).map((change) => ({ path: change.path, text: change.before }));
    if (run.recorded) {
      // No texts of the originals at hand: the files put back are read again.
      for (const file of back) {
        texts.delete(file.path);
        readAs.delete(file.path);
      }
      if (back.length > 0) await readFilesReporting();
    } else {
      await takeNewTexts(back, outcome.versions);
      if (back.length > 0) await search();
    }
    // The files left: edited since the replacement, or refused a write.
    const edited = outcome.conflicts;
    const refused = outcome.refused ?? [];
    const leftParts: string[] = [];
    if (edited.length > 0) leftParts.push(`${countOf(edited.length, 'file')} changed since the replacement`);
    if (refused.length > 0) leftParts.push(`${countOf(refused.length, 'file')} can’t be written`);
    const named = (i: number) =>
      i === 0 && edited.length > 0 ? `(${pathList(edited)})` : `(${pathList(refused.map((file) => file.path))}): ${refused[0].error}`;
    if (outcome.failed) {
      note = `Stopped at ${outcome.failed.path}: ${outcome.failed.error}. Put back ${countOf(restored.size, 'file')}; the rest are still in ${run.backupFolder}.`;
    } else if (restored.size === 0 && leftParts.length > 0) {
      note = `Nothing was undone: ${leftParts.map((part, i) => `${part} ${named(i)}`).join('; ')}. The originals are still in ${run.backupFolder}.`;
    } else {
      note = `Undone: ${countOf(restored.size, 'file')} put back as they were.`;
      const count = edited.length + refused.length;
      if (leftParts.length > 0) {
        const one = count === 1;
        note += ` Left as ${one ? 'it is' : 'they are'}: ${leftParts.map((part, i) => `${part} ${named(i)}`).join('; ')}. ${one ? 'Its original is' : 'Their originals are'} still in ${run.backupFolder}.`;
      }
    }
    if (outcome.changed.length > 0) {
      note += ` ${changedWhileRunning(outcome.changed)} Their originals are still in ${run.backupFolder}.`;
    }
    note += unguardedNote(outcome.unguarded);
    render();
  }

  async function relist(): Promise<void> {
    const open = folder;
    if (!open) return;
    progress = 'Listing the files…';
    render();
    let next: SearchFolder;
    try {
      next = await open.rescan(skipTest);
    } catch (error) {
      progress = null;
      failure = `Couldn’t read the files: ${messageOf(error)}`;
      render();
      return;
    }
    if (folder !== open) return;
    progress = null;
    adopt(next);
    await readFilesReporting();
  }

  function close(): void {
    loadGeneration++;
    searchGeneration++;
    clearTimeout(searchTimer);
    clearTimeout(maskTimer);
    folder = null;
    texts = new Map();
    readAs = new Map();
    loaded = [];
    result = null;
    note = '';
    progress = null;
    failure = null;
    stale = false;
    render();
    host.folderClosed?.();
    void host.client.load([]).catch(() => {});
  }

  // Wiring.
  choose.addEventListener('click', () => void view.chooseFolder());
  reload.addEventListener('click', () => void relist());
  closeButton.addEventListener('click', close);
  mask.addEventListener('input', () => {
    clearTimeout(maskTimer);
    maskTimer = setTimeout(() => void readFilesReporting(), filesViewDelay);
  });
  skipButton.addEventListener('click', () => {
    leavingOut = !leavingOut;
    void relist();
  });
  replaceButton.addEventListener('click', () => void startReplace());
  stopButton.addEventListener('click', stopSearch);
  collectButton.addEventListener('click', () => host.collect());
  undoButton.addEventListener('click', () => void undo());
  dismissButton.addEventListener('click', () => {
    const run = undoable;
    if (!run || busy) return;
    note = `Undo is no longer offered; the originals not put back are still in ${run.backupFolder}.`;
    undoable = null;
    leftUndoNote = '';
    render();
    run.folder.forgetUndo(run.backupFolder).catch((error: unknown) => {
      note = `Couldn’t dismiss the undo: ${messageOf(error)}`;
      render();
    });
  });
  backupsButton.addEventListener('click', () => {
    const run = undoable;
    if (!run) return;
    run.folder.showBackups(run.backupFolder).catch((error) => {
      note = `Couldn’t show the backups: ${messageOf(error)}`;
      render();
    });
  });
  let skipTypes = getSettings().skipFileTypes;
  subscribeSettings((settings) => {
    render();
    if (settings.skipFileTypes !== skipTypes) {
      skipTypes = settings.skipFileTypes;
      if (folder) void readFilesReporting();
    }
  });

  const view: FilesView = {
    refresh() {
      render();
      scheduleSearch();
    },
    chooseFolder: () => openWith(() => host.bridge.pickFolder(skipTest)),
    openFolderAt: (path) => openWith(() => host.bridge.openFolderAtPath(path, skipTest)),
    folder: () => folder,
    close,
    reopen(next) {
      adopt(next);
      host.folderOpened(next);
      void readFilesReporting();
    },
  };
  render();
  // Shown for a folder being opened at that moment (from the menu), the view leaves the workers to
  // the open itself, which readies them for that folder's size.
  warmWhenShown(element, () => {
    if (folder === null && progress === null) host.client.warm(host.flavor());
  });
  return view;
}

/** Calls `warm` once, the first time `element` takes room on screen: the view is hidden (and takes
 * none) until its tab is chosen. Starting the search's workers there, and readying the flavor's
 * engine in them, takes their start and the compiling of their code off the first open. */
function warmWhenShown(element: HTMLElement, warm: () => void): void {
  if (typeof ResizeObserver !== 'function') return;
  const watch = new ResizeObserver((entries) => {
    if (!entries.some((entry) => entry.contentRect.width > 0 && entry.contentRect.height > 0)) return;
    watch.disconnect();
    warm();
  });
  watch.observe(element);
}
