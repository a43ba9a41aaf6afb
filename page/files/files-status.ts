/**
 * The Files view's status: the folder's line and buttons, the skip row, the status line with its
 * summary and notes, and the results list, drawn from the state; and the sentences it says about
 * files, which the replacement and its undo share.
 */
import type { FileMatches } from '../../files/grep';
import { getSettings } from '../host/settings';
import { element } from '../widgets/element';
import { countOf, grouped } from '../../files/grouped';
import { folderFileCap, readBudgetLimit, wholeText } from '../../workbench/files/folder-texts';
import { resultHasMatches, type FilesState } from '../../workbench/files/files-state';
import { isCurrent, type FilesContext } from './files-context';
import { resultsList } from './results-list';

/** The first three paths joined with ", ", then " and N more" for the rest. */
export function pathList(paths: readonly string[]): string {
  const first = paths.slice(0, 3).join(', ');
  return paths.length > 3 ? `${first} and ${grouped(paths.length - 3)} more` : first;
}

/** The text ended by one full stop, or as it is when it ends a sentence already (a host's or an
 * engine's message often does). */
export function endedSentence(text: string): string {
  const trimmed = text.trimEnd();
  return /[.!?…]$/.test(trimmed) ? trimmed : `${trimmed}.`;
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

/** The status line for a search's files: matches, files, what was skipped, and the notes. */
function summary({ state }: FilesContext, files: readonly FileMatches[]): string {
  const { counts, folder } = state;
  const total = files.reduce((sum, file) => sum + file.matches, 0);
  const plus = files.some((file) => file.atLeast) ? '+' : '';
  const withMatches = files.filter((file) => file.matches > 0).length;
  let extras = '';
  if (counts.types > 0) extras += `, ${countOf(counts.types, 'file')} of skipped types`;
  if (counts.binary > 0) extras += `, ${countOf(counts.binary, 'file')} skipped as binary or too large`;
  if (counts.unreadable > 0) extras += `, ${countOf(counts.unreadable, 'file')} couldn’t be read`;
  if (counts.leftOut > 0) extras += `, ${countOf(counts.leftOut, 'file')} left out past ${readBudgetLimit / 1_000_000} million characters in all`;
  if (folder && folder.unreadable > 0) extras += `, ${countOf(folder.unreadable, 'folder')} couldn’t be read`;
  let text = `${grouped(total)}${plus} ${total === 1 && !plus ? 'match' : 'matches'} in ${countOf(withMatches, 'file')} (of ${grouped(state.loaded.length)} searched${extras})`;
  const notes = [state.note, folderNote(state.folder), state.leftUndoNote].filter((part) => part !== '');
  if (notes.length > 0) text += ` · ${notes.join(' · ')}`;
  return text;
}

function folderNote(folder: FilesState['folder']): string {
  if (!folder) return '';
  if (folder.files.length > folderFileCap) return `Only the first ${grouped(folderFileCap)} files are searched.`;
  if (folder.truncated) return 'The folder holds more files than are listed, so some aren’t searched.';
  return '';
}

/** Draws the view from the state. */
export function render(view: FilesContext): void {
  const { host, ui, state } = view;
  const { folder, result, progress } = state;
  const replacing = host.replacement() !== null;
  ui.folderLabel.textContent = folder ? `${folder.name} · ${countOf(folder.files.length, 'file')}` : 'No folder chosen';
  ui.reload.hidden = ui.closeButton.hidden = folder === null;
  renderSkipRow(view);
  const withMatches = resultHasMatches(state);
  ui.replaceButton.hidden = !replacing;
  ui.replaceButton.disabled = state.busy || !isCurrent(view) || !withMatches;
  ui.collectButton.disabled = state.busy || state.stale || !withMatches;
  ui.stopButton.hidden = state.searching === null;
  const undoShown = state.undoable !== null && folder !== null && state.undoable.folder === folder;
  ui.undoButton.hidden = ui.backupsButton.hidden = !undoShown;
  // Offered once an undo was cut short or left files as they were: until it is finished, or this.
  ui.dismissButton.hidden = !undoShown || !state.undoable!.unfinished;
  ui.undoButton.disabled = ui.dismissButton.disabled = state.busy;

  if (!folder) {
    ui.status.textContent = progress ?? '';
    // While a folder is listed or read, the line asking for one would be wrong.
    showResults(
      view,
      state.failure === null && progress !== null ? null : element('p', 'files-empty', state.failure ?? 'Choose a folder to search every file in it with the pattern.'),
    );
    return;
  }
  if (progress !== null) ui.status.textContent = progress;
  if (state.stale) return;
  if (state.failure !== null) {
    showResults(view, element('p', 'files-error', state.failure));
    if (progress === null) ui.status.textContent = '';
    return;
  }
  if (!result) {
    if (progress === null) ui.status.textContent = state.note || 'Type a pattern to search the files.';
    showResults(view, null);
    return;
  }
  if (!result.ok) {
    if (progress === null) ui.status.textContent = result.error;
    showResults(view, null);
    return;
  }
  if (progress === null) ui.status.textContent = summary(view, result.files);
  // The list is built anew only for another result: rebuilding and laying out 2,000 lines on
  // every status change held the page for a second while a replacement began and ended.
  if (view.drawn.list?.result === result && view.drawn.list.replacing === replacing) return;
  showResults(
    view,
    resultsList(result.files, replacing, (path, line) => {
      const whole = wholeText(view.state.texts.get(path));
      if (whole === null) return;
      let lineStart = 0;
      for (let n = 1; n < line.line; n++) lineStart = whole.indexOf('\n', lineStart) + 1;
      const [start, end] = line.ranges[0] ?? [0, 0];
      host.openFile(path, whole, lineStart + line.offset + start, lineStart + line.offset + end);
    }),
  );
  view.drawn.list = { result, replacing };
}

/** Shows `content` in the results, or nothing; the list shown is then no result's. */
function showResults({ ui, drawn }: FilesContext, content: HTMLElement | null): void {
  drawn.list = null;
  if (content) ui.results.replaceChildren(content);
  else ui.results.replaceChildren();
}

function renderSkipRow({ ui, state }: FilesContext): void {
  const names = getSettings().skipFolders;
  ui.skipRow.hidden = names.length === 0;
  if (names.length === 0) return;
  ui.skipText.textContent = skipRowText(names, state.leavingOut);
  ui.skipRow.title = `Left out: ${names.join(', ')}. Change the list in Settings.`;
  ui.skipButton.textContent = state.leavingOut ? 'Search them too' : 'Leave them out';
}

/** Shows a run's progress in the status line at once, the rest of the view left as it is. */
export function showProgress(view: FilesContext, text: string): void {
  view.send({ kind: 'progressed', progress: text });
  view.ui.status.textContent = text;
}
