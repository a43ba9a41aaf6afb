/**
 * Replace in files: the replacement is prepared in the search's workers, every change reviewed,
 * and the files written (with backups that Undo puts back) only while the result it rests on is
 * still current. The texts written take the place of those read, here and in the workers.
 */
import { messageOf } from '../../engines/contract';
import type { FileChange, SearchFolder } from '../../files/file-bridge';
import type { GrepFile } from '../../files/grep';
import { countOf, grouped } from '../../files/grouped';
import { search } from './folder-search';
import { wholeText } from '../../workbench/files/folder-texts';
import { isCurrent, keyNow, type FilesContext } from './files-context';
import { changedWhileRunning, endedSentence, pathList, render, showProgress, unguardedNote } from './files-status';
import { openReplaceReview, type ReplacedFile } from './replace-review';

/** Prepares the replacement of the current result and opens its review. */
export async function startReplace(view: FilesContext): Promise<void> {
  const { host, state } = view;
  const replacement = host.replacement();
  if (!state.folder || state.busy || !isCurrent(view) || !replacement) return;
  const key = state.resultKey;
  const load = state.loadGeneration;
  const keptNote = state.note;
  view.send({ kind: 'workBegun', progress: 'Preparing the replacement…' });
  render(view);
  let prepared;
  try {
    prepared = await host.client.replace(host.flavor(), host.pattern(), host.flags(), replacement.text, replacement.escapes, (done, all) => {
      showProgress(view, `Preparing the replacement… ${grouped(done)} of ${countOf(all, 'file')}`);
    });
  } catch (error) {
    prepared = { ok: false as const, error: messageOf(error) };
  }
  if (!prepared.ok) {
    view.send({ kind: 'workEnded', note: `Couldn’t replace: ${prepared.error}` });
    render(view);
    return;
  }
  if (key !== keyNow(host) || load !== view.state.loadGeneration || view.state.stale) {
    view.send({ kind: 'workEnded', note: 'The pattern or the files changed while the replacement was prepared; try again.' });
    render(view);
    return;
  }
  view.send({ kind: 'workEnded', note: keptNote });
  render(view);
  openReview(view, prepared.files, key, load);
}

function openReview(view: FilesContext, files: readonly ReplacedFile[], key: string, load: number): void {
  const { host, ui } = view;
  const open = view.state.folder!;
  openReplaceReview({
    dialog: ui.review,
    folderName: open.name,
    files,
    before: (path) => wholeText(view.state.texts.get(path)) ?? '',
    diff: (before, after) => host.client.diff(before, after),
    confirm: (picked, keepBackup) => {
      const { state } = view;
      if (key !== keyNow(host) || load !== state.loadGeneration || state.stale) {
        view.send({ kind: 'noted', note: 'The pattern or the files changed while the dialog was open, so nothing was replaced; check the results and try again.' });
        render(view);
        return;
      }
      void writeReplacement(
        view,
        open,
        new Map(picked.map((file) => [file.path, file.replacements])),
        picked.map((file) => {
          const read = state.readAs.get(file.path) ?? { version: '', utf8: true };
          // Decoded when the write first needs it, between the page's other tasks, and once.
          const held = state.texts.get(file.path);
          let before: string | undefined;
          return { path: file.path, get before() { return (before ??= wholeText(held) ?? ''); }, after: file.text, ...read };
        }),
        keepBackup,
      );
    },
  });
}

async function writeReplacement(
  view: FilesContext,
  open: SearchFolder,
  replacements: ReadonlyMap<string, number>,
  changes: FileChange[],
  keepBackup: boolean,
): Promise<void> {
  view.send({ kind: 'workBegun', progress: 'Replacing…' });
  render(view);
  let outcome;
  try {
    outcome = await open.replaceFiles(changes, keepBackup, (done, all) => {
      showProgress(view, `Replacing… ${grouped(done)} of ${countOf(all, 'file')}`);
    });
  } catch (error) {
    view.send({ kind: 'workEnded', note: `Couldn’t replace: ${messageOf(error)}` });
    render(view);
    return;
  }
  view.send({ kind: 'workEnded' });
  if (outcome.notUtf8 && outcome.notUtf8.length > 0) {
    const n = outcome.notUtf8.length;
    const one = n === 1;
    const note = `Nothing was replaced: ${countOf(n, 'file')} ${one ? 'isn’t' : 'aren’t'} UTF-8 text (${pathList(outcome.notUtf8)}), and writing ${one ? 'it' : 'them'} back would change other characters. Leave ${one ? 'it' : 'them'} out with the file filter.`;
    view.send({ kind: 'noted', note });
    render(view);
    return;
  }
  if (outcome.conflicts.length > 0) {
    view.send({
      kind: 'noted',
      note: `Nothing was replaced: ${countOf(outcome.conflicts.length, 'file')} changed on disk since they were read (${pathList(outcome.conflicts)}). Reload and try again.`,
    });
    render(view);
    return;
  }
  if (outcome.refused && outcome.refused.length > 0) {
    const refused = outcome.refused;
    const note = `Nothing was replaced: ${countOf(refused.length, 'file')} can’t be written (${pathList(refused.map((file) => file.path))}): ${endedSentence(refused[0].error)} Make ${refused.length === 1 ? 'it' : 'them'} writable, or untick ${refused.length === 1 ? 'it' : 'them'}, and try again.`;
    view.send({ kind: 'noted', note });
    render(view);
    return;
  }
  const written = new Set(outcome.written);
  const versions = outcome.versions;
  // An undo starts from what was written; a file found holding its original again (an undo cut
  // short had put it back) needs nothing more.
  const writtenChanges = changes
    .filter((change) => written.has(change.path))
    .map((change) => ({ ...change, version: versions[change.path], original: change.version }));
  const undoable =
    outcome.backupFolder !== undefined && writtenChanges.length > 0 ? { folder: open, backupFolder: outcome.backupFolder, changes: writtenChanges } : null;
  view.send({ kind: 'replaced', undoable });
  let text: string;
  if (outcome.failed) {
    text = `Stopped at ${outcome.failed.path}: ${endedSentence(outcome.failed.error)} Replaced in ${countOf(writtenChanges.length, 'file')} before it; ${countOf(changes.length - writtenChanges.length, 'file')} left unchanged.`;
  } else {
    const matches = writtenChanges.reduce((sum, change) => sum + (replacements.get(change.path) ?? 0), 0);
    text = `Replaced ${countOf(matches, 'match')} in ${countOf(writtenChanges.length, 'file')}.`;
  }
  if (outcome.changed.length > 0) text += ` ${changedWhileRunning(outcome.changed)}`;
  text += unguardedNote(outcome.unguarded);
  if (undoable) text += ` The originals are in ${undoable.backupFolder}.`;
  const befores = new Map(writtenChanges.map((change) => [change.path, change.before]));
  await takeNewTexts(view, writtenChanges.map((change) => ({ path: change.path, text: change.after })), versions, befores);
  await search(view);
  view.send({ kind: 'noted', note: text });
  render(view);
}

/** Written or restored texts replace the texts read, in the cache and the worker;
 * `versions` are those of their bytes now on disk. */
export async function takeNewTexts(
  view: FilesContext,
  changed: GrepFile[],
  versions: Record<string, string>,
  befores?: ReadonlyMap<string, string>,
): Promise<void> {
  if (changed.length === 0) return;
  view.send({ kind: 'textsWritten', files: changed, versions });
  await view.host.client.update(changed, befores);
}
