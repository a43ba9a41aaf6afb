/**
 * The undo a replacement offers: Undo puts back the files still as the replacement wrote them
 * (what is not back yet stays offered), Dismiss stops offering it, and Show backups opens the
 * folder of the originals. An undo found unfinished after a restart reads the files it put back
 * anew, having no texts of them.
 */
import { messageOf } from '../../engines/contract';
import { countOf, grouped } from '../../files/grouped';
import { readFilesReporting } from './folder-reading';
import { search } from './folder-search';
import type { FilesContext } from './files-context';
import { changedWhileRunning, endedSentence, pathList, render, showProgress, unguardedNote } from './files-status';
import { takeNewTexts } from './replace-run';

export async function undo(view: FilesContext): Promise<void> {
  const { state } = view;
  const run = state.undoable;
  if (!run || state.busy || state.folder !== run.folder) return;
  view.send({ kind: 'undoBegun' });
  render(view);
  let outcome;
  try {
    outcome = await run.folder.undoReplace(run.changes, run.backupFolder, (done, all) => {
      showProgress(view, `Undoing… ${grouped(done)} of ${countOf(all, 'file')}`);
    });
  } catch (error) {
    view.send({ kind: 'workEnded', note: `Couldn’t undo: ${endedSentence(messageOf(error))} The originals are in ${run.backupFolder}.` });
    render(view);
    return;
  }
  view.send({ kind: 'workEnded' });
  const restored = new Set(outcome.written);
  // What is not back yet stays offered: an edited file may be put back as it was, a refusal
  // mended, and Undo tried again.
  const left = run.changes.filter((change) => !restored.has(change.path));
  view.send({ kind: 'undoTried', run, left });
  const back = run.changes.filter((change) => restored.has(change.path)).map((change) => ({ path: change.path, text: change.before }));
  if (run.recorded) {
    // No texts of the originals at hand: the files put back are read again.
    view.send({ kind: 'textsDropped', paths: back.map((file) => file.path) });
    if (back.length > 0) await readFilesReporting(view);
  } else {
    await takeNewTexts(view, back, outcome.versions);
    if (back.length > 0) await search(view);
  }
  // The files left: edited since the replacement, or refused a write.
  const edited = outcome.conflicts;
  const refused = outcome.refused ?? [];
  const leftParts: string[] = [];
  if (edited.length > 0) leftParts.push(`${countOf(edited.length, 'file')} changed since the replacement`);
  if (refused.length > 0) leftParts.push(`${countOf(refused.length, 'file')} can’t be written`);
  const named = (i: number) =>
    i === 0 && edited.length > 0 ? `(${pathList(edited)})` : `(${pathList(refused.map((file) => file.path))}): ${refused[0].error}`;
  let note: string;
  if (outcome.failed) {
    note = `Stopped at ${outcome.failed.path}: ${endedSentence(outcome.failed.error)} Put back ${countOf(restored.size, 'file')}; the rest are still in ${run.backupFolder}.`;
  } else if (restored.size === 0 && leftParts.length > 0) {
    note = `Nothing was undone: ${endedSentence(leftParts.map((part, i) => `${part} ${named(i)}`).join('; '))} The originals are still in ${run.backupFolder}.`;
  } else {
    note = `Undone: ${countOf(restored.size, 'file')} put back as they were.`;
    const count = edited.length + refused.length;
    if (leftParts.length > 0) {
      const one = count === 1;
      note += ` Left as ${one ? 'it is' : 'they are'}: ${endedSentence(leftParts.map((part, i) => `${part} ${named(i)}`).join('; '))} ${one ? 'Its original is' : 'Their originals are'} still in ${run.backupFolder}.`;
    }
  }
  if (outcome.changed.length > 0) {
    note += ` ${changedWhileRunning(outcome.changed)} Their originals are still in ${run.backupFolder}.`;
  }
  note += unguardedNote(outcome.unguarded);
  view.send({ kind: 'noted', note });
  render(view);
}

/** Stops offering Undo; the originals stay in the backups. */
export function dismissUndo(view: FilesContext): void {
  const run = view.state.undoable;
  if (!run || view.state.busy) return;
  view.send({ kind: 'undoDismissed' });
  render(view);
  run.folder.forgetUndo(run.backupFolder).catch((error: unknown) => {
    view.send({ kind: 'noted', note: `Couldn’t dismiss the undo: ${messageOf(error)}` });
    render(view);
  });
}

/** Opens the folder that holds the originals. */
export function showBackups(view: FilesContext): void {
  const run = view.state.undoable;
  if (!run) return;
  run.folder.showBackups(run.backupFolder).catch((error) => {
    view.send({ kind: 'noted', note: `Couldn’t show the backups: ${messageOf(error)}` });
    render(view);
  });
}
