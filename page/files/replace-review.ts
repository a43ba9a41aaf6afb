/**
 * The review before a replacement across files: one row a file with its count of matches, a tick
 * to leave it out and its changes shown line by line on demand, the choice to keep backups, and
 * Replace, which hands the chosen files back to the Files view.
 */
import { diffHunks, type DiffLine } from '../../files/line-diff';
import { messageOf } from '../../engines/contract';
import { button, element } from '../widgets/element';
import { countOf, grouped } from '../../files/grouped';
import { backupsFolderName } from '../../files/folder-types';
import { byPath } from './results-list';
import { drawReviewRows, type ReviewRows } from './review-rows';

/** How many changed places of one file the review shows. */
export const reviewPlacesPerFile = 50;

/** A file as the replacement would write it. */
export interface ReplacedFile {
  path: string;
  text: string;
  replacements: number;
}

export interface ReviewInput {
  dialog: HTMLDialogElement;
  folderName: string;
  files: readonly ReplacedFile[];
  /** The text of a file as it was read, for its changes. */
  before: (path: string) => string;
  /** The line diff of two texts; null when too much changes to show it line by line. */
  diff: (before: string, after: string) => Promise<DiffLine[] | null>;
  /** Called once Replace is pressed with at least one file chosen. */
  confirm: (chosen: readonly ReplacedFile[], keepBackup: boolean) => void;
}

/** Fills the dialog with the review of `files` and opens it. */
export function openReplaceReview({ dialog, folderName, files: given, before, diff, confirm }: ReviewInput): void {
  if (given.length === 0) {
    showNothingChanges(dialog, folderName);
    return;
  }
  const files = byPath(given);
  const chosen = files.map(() => true);
  dialog.replaceChildren();
  const question = element('p', 'files-question');
  const listEl = element('div', 'files-review-list');
  const selectAll = button('', 'Select all');
  const selectNone = button('', 'Select none');
  const keepLabel = element('label', 'files-keep');
  const keep = element('input');
  keep.type = 'checkbox';
  keep.checked = true;
  keepLabel.append(keep, ` Keep a copy of each file first, in ${backupsFolderName}, so it can be undone`);
  const cancel = button('', 'Cancel');
  const replace = button('primary', 'Replace');
  listEl.setAttribute('aria-label', 'Files to replace in');

  const update = () => {
    const picked = files.filter((_, i) => chosen[i]);
    const matches = picked.reduce((sum, file) => sum + file.replacements, 0);
    question.textContent =
      picked.length === 0
        ? 'No files chosen: tick the ones to replace in.'
        : `Replace ${countOf(matches, 'match')} in ${countOf(picked.length, 'file')} in “${folderName}”? The files are changed on disk. Untick the ones to leave as they are.`;
    replace.disabled = picked.length === 0;
    selectAll.disabled = chosen.every(Boolean);
    selectNone.disabled = !chosen.some(Boolean);
  };

  // A row is made when it comes into sight, from the choices kept here; a row whose changes were
  // opened is kept as it is, so its box follows Select all and Select none while out of sight too.
  let rows: ReviewRows | null = null;
  const keptBoxes = new Map<number, HTMLInputElement>();
  const makeRow = (i: number): HTMLElement => {
    const file = files[i];
    const row = element('div', 'files-review-file');
    const label = element('label');
    const box = element('input');
    box.type = 'checkbox';
    box.checked = chosen[i];
    box.addEventListener('change', () => {
      chosen[i] = box.checked;
      update();
    });
    label.append(box, ' ', element('span', 'files-path', file.path), ' ', element('span', 'count', countOf(file.replacements, 'match')));
    const changes = element('details', 'files-changes');
    changes.append(element('summary', '', 'Changes'));
    let shown = false;
    changes.addEventListener('toggle', () => {
      rows?.refresh();
      if (!changes.open || shown) return;
      shown = true;
      rows?.keep(i);
      keptBoxes.set(i, box);
      void showDiff(changes, () => before(file.path), file.text, diff).then(() => rows?.refresh());
    });
    row.append(label, changes);
    return row;
  };
  const setAll = (on: boolean) => {
    chosen.fill(on);
    for (const [, row] of rows?.drawn() ?? []) row.querySelector('input')!.checked = on;
    for (const box of keptBoxes.values()) box.checked = on;
    update();
  };
  selectAll.addEventListener('click', () => setAll(true));
  selectNone.addEventListener('click', () => setAll(false));
  cancel.addEventListener('click', () => dialog.close());
  replace.addEventListener('click', () => {
    dialog.close();
    const picked = files.filter((_, i) => chosen[i]);
    if (picked.length > 0) confirm(picked, keep.checked);
  });
  const buttons = element('div', 'dialog-buttons');
  buttons.append(selectAll, selectNone, cancel, replace);
  dialog.append(element('h2', '', 'Replace in files'), question, listEl, keepLabel, buttons);
  update();
  // The first rows are there when the dialog opens, for its focus to go to the first box; the
  // rows in sight are then drawn to the list's real height.
  rows = drawReviewRows(listEl, files.length, makeRow);
  dialog.showModal();
  rows.refresh();
}

/** The review when the replacement would leave every file as it is: that sentence, and Close. */
function showNothingChanges(dialog: HTMLDialogElement, folderName: string): void {
  const close = button('', 'Close');
  close.addEventListener('click', () => dialog.close());
  const buttons = element('div', 'dialog-buttons');
  buttons.append(close);
  const sentence = `Nothing in “${folderName}” would change: every match would be replaced with the text it already has.`;
  dialog.replaceChildren(element('h2', '', 'Replace in files'), element('p', 'files-question', sentence), buttons);
  dialog.showModal();
}

/** One file's changes, in hunks with two lines of context, up to `reviewPlacesPerFile` of them. */
async function showDiff(into: HTMLElement, before: () => string, after: string, diff: ReviewInput['diff']): Promise<void> {
  const box = element('div', 'files-diff');
  box.textContent = '…';
  into.append(box);
  let lines: DiffLine[] | null;
  try {
    lines = await diff(before(), after);
  } catch (error) {
    box.textContent = messageOf(error);
    return;
  }
  box.replaceChildren();
  if (lines === null) {
    box.textContent = 'So much changes in this file that it isn’t shown line by line.';
    return;
  }
  const hunks = diffHunks(lines, 2);
  for (const hunk of hunks.slice(0, reviewPlacesPerFile)) {
    const block = element('div', 'files-hunk');
    block.append(element('div', 'files-hunk-head', `Line ${grouped(hunk.before)}`));
    for (const line of hunk.lines) {
      const sign = line.kind === 'removed' ? '−' : line.kind === 'added' ? '+' : ' ';
      const text = line.text.endsWith('\r') ? line.text.slice(0, -1) : line.text;
      block.append(element('div', `files-diff-${line.kind}`, `${sign}${text === '' ? ' ' : text}`));
    }
    box.append(block);
  }
  if (hunks.length > reviewPlacesPerFile) {
    box.append(element('p', 'files-more', `And ${countOf(hunks.length - reviewPlacesPerFile, 'more place')} further down.`));
  }
}
