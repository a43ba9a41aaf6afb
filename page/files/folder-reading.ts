/**
 * Opening, reading and closing the Files view's folder: the listing, the reading of its files in
 * batches bounded by the file cap, a file's size and the read budget, each file handed on to the
 * search as soon as it and every file before it are settled, and the search begun while the rest
 * is read. A load that a newer one has overtaken goes no further.
 */
import { messageOf } from '../../engines/contract';
import { folderFileLimit, type FolderFile, type FolderRead, type SearchFolder } from '../../files/file-bridge';
import { fileMaskFilter, fileTypeMatcher } from '../../files/filters';
import type { HandedFile } from '../../files/grep';
import { createReadBudget } from '../../files/read-budget';
import { getSettings } from '../host/settings';
import { countOf, grouped } from '../../files/grouped';
import { search, streamSearch } from './folder-search';
import { folderFileCap, keptText, lengthOf, readBatches, readBatchBytes, readBudgetLimit, readCallsAtOnce, unreadableText, type ReadAs, type ReadText } from '../../workbench/files/folder-texts';
import type { FilesContext } from './files-context';
import { render, showProgress } from './files-status';

/** Opens the folder `get` answers (none when the user chose none), and reads its files. */
export async function openWith(view: FilesContext, get: () => Promise<SearchFolder | null>): Promise<boolean> {
  view.send({ kind: 'listing' });
  render(view);
  let next: SearchFolder | null;
  try {
    next = await get();
  } catch (error) {
    view.send({ kind: 'listingEnded', failure: `Couldn’t read the folder: ${messageOf(error)}` });
    render(view);
    return false;
  }
  view.send({ kind: 'listingEnded', failure: null });
  if (!next) {
    render(view);
    return false;
  }
  view.send({ kind: 'adopted', folder: next });
  view.host.folderOpened(next);
  await readFilesReporting(view);
  return true;
}

/** Reads the folder's files not read yet, saying so in the view when that fails. */
export async function readFilesReporting(view: FilesContext): Promise<void> {
  try {
    await readFiles(view);
  } catch (error) {
    view.send({ kind: 'readFailed', failure: `Couldn’t read the files: ${messageOf(error)}` });
    render(view);
  }
}

async function readFiles(view: FilesContext): Promise<void> {
  const { host, ui } = view;
  view.send({ kind: 'readBegun' });
  const generation = view.state.loadGeneration;
  const open = view.state.folder;
  if (!open) return;
  render(view);
  const passes = fileMaskFilter(ui.mask.value);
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
  for (const file of candidates) kept += lengthOf(view.state.texts.get(file.path));
  const unread = candidates.filter((file) => !view.state.texts.has(file.path));
  // A file the listing shows over the host's limit is too large without a read; the rest go in
  // batches, each counted at its listed bytes (a text has no more characters than bytes).
  const tooLarge = unread.filter((file) => file.size > folderFileLimit);
  view.send({ kind: 'textsRead', texts: tooLarge.map((file) => [file.path, null]), readAs: [] });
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
      const text = view.state.texts.get(path);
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
  for (const file of tooLarge) unsettled.delete(file.path);
  handOn();
  const streamed = streamSearch(view, generation);

  const budget = createReadBudget(readBudgetLimit, readBatchBytes, kept);
  let next = 0;
  let done = 0;
  const reader = async () => {
    while (next < batches.length && generation === view.state.loadGeneration) {
      const batch = batches[next++];
      const estimate = batch.reduce((sum, file) => sum + file.size, 0);
      if (!(await budget.start(estimate))) return;
      let reads: FolderRead[] = [];
      try {
        reads = await open.readTexts(batch.map((file) => file.path));
      } catch {
        // Every file of a failed call counts as unreadable.
      }
      if (generation !== view.state.loadGeneration) {
        budget.end(estimate);
        return;
      }
      const texts: [string, ReadText][] = [];
      const readAs: [string, ReadAs][] = [];
      batch.forEach((file, i) => {
        const text = keptText(reads[i]);
        const has = text !== null && text !== unreadableText;
        if (!budget.take(has ? lengthOf(text) : null)) return;
        texts.push([file.path, text]);
        const read = reads[i];
        if (has && read && 'version' in read) readAs.push([file.path, { version: read.version, utf8: read.utf8 }]);
      });
      view.send({ kind: 'textsRead', texts, readAs });
      budget.end(estimate);
      for (const file of batch) unsettled.delete(file.path);
      handOn();
      done += batch.length;
      showProgress(view, `Reading ${grouped(done)} of ${countOf(unread.length, 'file')}…`);
    }
  };
  await Promise.all(Array.from({ length: readCallsAtOnce }, reader));
  if (generation !== view.state.loadGeneration) return;
  // What the budget left unread is settled too: left out.
  unsettled.clear();
  handOn();
  await growing.end();
  if (generation !== view.state.loadGeneration) return;
  view.send({ kind: 'readEnded', loaded: list, counts: tally });
  // Either way the search now is of what runs now: one scheduled by a change made before or while
  // the files were read would only search them again, and its answer, settling later, would take
  // the place of the note of whatever was done in the meantime (a replacement's outcome).
  clearTimeout(view.timers.search);
  if (streamed) await streamed();
  else await search(view);
}

/** Lists the open folder again and reads its files anew: Reload, and the skip row. */
export async function relist(view: FilesContext): Promise<void> {
  const open = view.state.folder;
  if (!open) return;
  view.send({ kind: 'listing' });
  render(view);
  let next: SearchFolder;
  try {
    next = await open.rescan(view.skipTest);
  } catch (error) {
    view.send({ kind: 'listingEnded', failure: `Couldn’t read the files: ${messageOf(error)}` });
    render(view);
    return;
  }
  if (view.state.folder !== open) return;
  view.send({ kind: 'listingEnded', failure: null });
  view.send({ kind: 'adopted', folder: next });
  await readFilesReporting(view);
}

/** Closes the folder: every load and search under way goes no further, and the workers let go of
 * its texts. */
export function close(view: FilesContext): void {
  const { host, timers } = view;
  view.send({ kind: 'closed' });
  clearTimeout(timers.search);
  clearTimeout(timers.mask);
  render(view);
  host.folderClosed?.();
  void host.client.load([]).catch(() => {});
}
