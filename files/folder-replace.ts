/**
 * Replace in files and its undo: the host's check of every file before any write, the backup
 * folder of a run, the writes in batches with the record that lets a run cut short be undone after
 * a restart, and the undo that puts the copies back.
 */
import type { Shell } from './shell';
import { messageOf } from '../engines/contract';
import { changedPart } from './changed-part';
import { batches, joinRaw, makeFolder, metadataOf, type WriteEntry } from './file-wire';
import {
  backupStamp,
  backupsFolderName,
  backupsLinkMessage,
  type FileChange,
  type ReplaceOutcome,
  type WriteProgress,
} from './folder-types';
import { joinPath } from './paths';

/** A batch of writes closes once the new bytes it carries pass this many. */
const writeBytesPerCall = 48_000_000;

/** Replaces and undoes in the searched folder at `root`; `absolute` makes a file's path of its
 * path relative to it. */
export interface FolderReplace {
  replaceFiles(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    keepBackup: boolean,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome>;
  undoReplace(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    backupFolder: string,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome>;
  /** Removes the record of a run's undo (or of a replacement under way); the copies stay. */
  forgetRecord(root: string, record: string): Promise<void>;
}

/** The host's check of every change's file against its version, batch by batch: the paths
 * that changed or cannot be read, and those that would be refused a write. */
async function changedSince(
  shell: Shell,
  root: string,
  absolute: (relative: string) => string,
  changes: readonly FileChange[],
): Promise<{ changed: string[]; refused: { path: string; error: string }[] }> {
  const changed: string[] = [];
  const refused: { path: string; error: string }[] = [];
  for (const batch of batches(changes)) {
    const files = batch.map((change) => ({ path: absolute(change.path), version: change.version, original: change.original }));
    const answers = await shell.invokeBytes<WriteEntry[]>('fs_replace_files', joinRaw({ files, check: true, root }, []));
    batch.forEach((change, i) => {
      const answer = answers[i];
      if (typeof answer?.refused === 'string') refused.push({ path: change.path, error: answer.refused });
      else if (!answer?.same) changed.push(change.path);
    });
  }
  return { changed, refused };
}

/** Takes one batch's answers into `outcome`; answers false when the batch stopped at a failure. */
function takeAnswers(batch: readonly FileChange[], answers: WriteEntry[], outcome: ReplaceOutcome, all: readonly string[]): boolean {
  for (const [i, change] of batch.entries()) {
    const answer = answers[i];
    if (answer?.written && typeof answer.version === 'string') {
      outcome.written.push(change.path);
      outcome.versions[change.path] = answer.version;
      if (answer.unguarded) (outcome.unguarded ??= []).push(change.path);
    } else if (answer?.changed) {
      outcome.changed.push(change.path);
    } else {
      outcome.failed = { path: change.path, error: answer?.error ?? 'The host gave no answer for it' };
      outcome.untouched = all.slice(all.indexOf(change.path) + 1);
      return false;
    }
  }
  return true;
}

/** `now` names the backup folders. */
export function createFolderReplace(shell: Shell, now: () => Date): FolderReplace {
  /** Removes the record of a run's undo (or of a replacement under way); the copies stay. */
  async function forgetRecord(root: string, record: string): Promise<void> {
    await shell.invoke('fs_restore_files', { files: [], backups: joinPath(root, backupsFolderName), record, forget: true });
  }

  async function newBackupFolder(root: string): Promise<string> {
    const backups = joinPath(root, backupsFolderName);
    // Backups must land in this folder, not wherever a link would send them.
    if ((await metadataOf(shell, backups))?.isSymlink) throw new Error(backupsLinkMessage);
    let name = `${backupsFolderName}/${backupStamp(now())}`;
    for (let n = 2; await metadataOf(shell, joinPath(root, name)); n++) {
      name = `${backupsFolderName}/${backupStamp(now())} (${n})`;
    }
    await makeFolder(shell, joinPath(root, name));
    return name;
  }

  async function replaceFiles(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    keepBackup: boolean,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome> {
    const all = changes.map((change) => change.path);
    const nothing = (fields: Partial<ReplaceOutcome>): ReplaceOutcome => ({
      conflicts: [], written: [], untouched: all, changed: [], versions: {}, ...fields,
    });
    // Every check before any write: one undecodable or changed file and nothing is written.
    const notUtf8 = changes.filter((change) => !change.utf8).map((change) => change.path);
    if (notUtf8.length > 0) return nothing({ notUtf8 });
    const { changed: conflicts, refused } = await changedSince(shell, root, absolute, changes);
    if (conflicts.length > 0) return nothing({ conflicts });
    // A file that can't be written would stop the run part way: known now, nothing is written.
    if (refused.length > 0) return nothing({ refused });

    let backupFolder: string | undefined;
    if (keepBackup) {
      try {
        backupFolder = await newBackupFolder(root);
      } catch (error) {
        return nothing({ failed: { path: backupsFolderName, error: messageOf(error) } });
      }
    }
    const outcome: ReplaceOutcome = { conflicts: [], written: [], untouched: [], changed: [], versions: {} };
    if (backupFolder !== undefined) outcome.backupFolder = backupFolder;

    // Each file is compared with its version once more by the host right before it is written,
    // so an edit saved while the run goes on is never overwritten.
    const encoder = new TextEncoder();
    const parts = new Map<string, ReturnType<typeof changedPart>>();
    let resumed = performance.now();
    for (const change of changes) {
      parts.set(change.path, changedPart(change.before, change.after, encoder));
      // Over a folder of texts this is seconds of work: the page gets its turn every 50 ms.
      if (performance.now() - resumed > 50) {
        await new Promise((go) => setTimeout(go, 0));
        resumed = performance.now();
      }
    }
    // While the run goes on, the host keeps a record beside its backup folder of what each batch
    // writes, written before the batch replaces any file: should the program stop part way, the
    // next opening of the folder offers to undo it. It goes once the run ends, when the result's
    // Undo takes over.
    const record = backupFolder !== undefined ? `${joinPath(root, backupFolder)}.json` : undefined;
    const kept: { path: string; version: string; original: string }[] = [];
    let done = 0;
    for (const batch of batches(changes, (change) => parts.get(change.path)!.middle.length, writeBytesPerCall)) {
      const news = batch.map((change) => parts.get(change.path)!);
      const files = batch.map((change, i) => ({
        path: absolute(change.path),
        version: change.version,
        length: news[i].middle.length,
        head: news[i].head,
        tail: news[i].tail,
        ...(backupFolder !== undefined ? { backup: joinPath(root, backupFolder, change.path) } : {}),
      }));
      const header = record !== undefined ? { files, root, record: { path: record, kept, names: batch.map((change) => change.path) } } : { files, root };
      let answers: WriteEntry[];
      try {
        answers = await shell.invokeBytes<WriteEntry[]>('fs_replace_files', joinRaw(header, news.map((part) => part.middle)));
      } catch (error) {
        answers = [{ error: messageOf(error) }];
      }
      const going = takeAnswers(batch, answers, outcome, all);
      for (const [i, change] of batch.entries()) {
        const answer = answers[i];
        if (answer?.written && typeof answer.version === 'string') kept.push({ path: change.path, version: answer.version, original: change.version });
      }
      if (!going) break;
      done += batch.length;
      progress?.(done, changes.length);
    }
    if (record !== undefined) {
      await forgetRecord(root, record).catch((error: unknown) => console.error('Replacement record not removed:', error));
    }
    return outcome;
  }

  async function undoReplace(
    root: string,
    absolute: (relative: string) => string,
    changes: FileChange[],
    backupFolder: string,
    progress?: WriteProgress,
  ): Promise<ReplaceOutcome> {
    // Every file still as the replacement wrote it is put back; one edited since stays as it is,
    // and its copy stays in the backup folder.
    // A file that can't be written now is left too, and named.
    const { changed: conflicts, refused } = await changedSince(shell, root, absolute, changes);
    const left = new Set([...conflicts, ...refused.map((file) => file.path)]);
    const unedited = changes.filter((change) => !left.has(change.path));
    const all = unedited.map((change) => change.path);

    // While files are still to be put back, a record beside the run's folder says which, so that
    // an undo cut short (the program stopped) can be finished after a restart. The host seals it,
    // and removes it with the run's folder.
    const record = `${joinPath(root, backupFolder)}.json`;
    const keepRecord = (files: readonly FileChange[]) =>
      shell.invoke('fs_keep_undo_record', { record, files: files.map(({ path, version, original }) => ({ path, version, ...(original !== undefined ? { original } : {}) })) });
    await keepRecord(changes).catch((error: unknown) => console.error('Undo not recorded:', error));

    // The host removes each copy once its file holds it again, and the backup folders left empty.
    const outcome: ReplaceOutcome = { conflicts, written: [], untouched: [], changed: [], versions: {} };
    if (refused.length > 0) outcome.refused = refused;
    let done = left.size;
    if (done > 0) progress?.(done, changes.length);
    for (const batch of batches(unedited)) {
      const files = batch.map((change) => ({
        path: absolute(change.path),
        version: change.version,
        original: change.original,
        backup: joinPath(root, backupFolder, change.path),
      }));
      let answers: WriteEntry[];
      try {
        answers = await shell.invoke<WriteEntry[]>('fs_restore_files', { files, backups: joinPath(root, backupsFolderName), record });
      } catch (error) {
        answers = [{ error: messageOf(error) }];
      }
      if (!takeAnswers(batch, answers, outcome, all)) break;
      done += batch.length;
      progress?.(done, changes.length);
    }
    const back = new Set(outcome.written);
    const still = changes.filter((change) => !back.has(change.path));
    if (still.length > 0) {
      await keepRecord(still).catch(() => {});
    }
    return outcome;
  }


  return { replaceFiles, undoReplace, forgetRecord };
}
