/**
 * The Collect dialog: every match as a line of its own, written from a template, with a live
 * preview, Copy and Save as…. It collects from the test text at once, and from a searched folder
 * through the grep worker, 300 ms after the last change, showing only the newest request's answer.
 */
import { type MatchRecord, messageOf } from '../../engines/contract';
import type { FileBridge } from '../../files/file-bridge';
import type { CollectedFile } from '../../files/grep';
import type { GroupInfo } from '../../flavors/tree';
import { collectEntries, formatCollectEntries, type CollectEntry, type CollectSpec } from '../../files/collect-entries';
import { bindCopyButton } from '../widgets/copy';
import { grouped } from '../../files/grouped';

export type CollectSource =
  | { kind: 'text'; text: string; matches: readonly MatchRecord[]; truncated: boolean; groups: readonly GroupInfo[] }
  | {
      kind: 'files';
      groups: readonly GroupInfo[];
      run(spec: CollectSpec): Promise<{ ok: true; files: CollectedFile[] } | { ok: false; error: string }>;
    };

export interface CollectDialog {
  open(source: CollectSource): void;
}

export interface CollectDialogOptions {
  /** Called with the path a Save as… wrote. */
  saved(path: string): void;
  files: Pick<FileBridge, 'saveTextFile'>;
  /** The dialog element; `collect-dialog` of the page by default. */
  dialog?: HTMLDialogElement;
}

export const collectDelay = 300;
export const collectPreviewLines = 1_000;

function partOf<T extends HTMLElement>(dialog: HTMLElement, id: string): T {
  const found = dialog.querySelector<T>(`#${id}`);
  if (!found) throw new Error(`The Collect dialog has no #${id}.`);
  return found;
}

export function createCollectDialog(options: CollectDialogOptions): CollectDialog {
  const dialog = options.dialog ?? (document.getElementById('collect-dialog') as HTMLDialogElement);
  const template = partOf<HTMLInputElement>(dialog, 'collect-template');
  const unique = partOf<HTMLSelectElement>(dialog, 'collect-unique');
  const sort = partOf<HTMLInputElement>(dialog, 'collect-sort');
  const withPath = partOf<HTMLInputElement>(dialog, 'collect-path');
  const pathOption = partOf<HTMLElement>(dialog, 'collect-path-option');
  const withLine = partOf<HTMLInputElement>(dialog, 'collect-line');
  const preview = partOf<HTMLTextAreaElement>(dialog, 'collect-preview');
  const note = partOf<HTMLElement>(dialog, 'collect-note');
  const save = partOf<HTMLButtonElement>(dialog, 'collect-save');
  const copy = partOf<HTMLButtonElement>(dialog, 'collect-copy');

  let source: CollectSource | null = null;
  let entries: CollectEntry[] = [];
  let truncated = false;
  let error: string | null = null;
  let pending = false;
  let counter = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let whole = '';

  function spec(): CollectSpec {
    const choice = unique.value;
    return {
      template: template.value,
      groups: source?.groups ?? [],
      unique: choice === 'off' || choice === 'output' || choice === '' ? (choice === 'output' ? 'output' : 'off') : Number(choice),
    };
  }

  function recompute(): void {
    clearTimeout(timer);
    const now = source;
    if (!now) return;
    if (now.kind === 'text') {
      entries = collectEntries(now.text, now.matches, spec());
      truncated = now.truncated;
      error = null;
      refresh();
      return;
    }
    pending = true;
    refresh();
    const request = ++counter;
    timer = setTimeout(() => {
      const asked = spec();
      now.run(asked).then(
        (answer) => {
          if (request !== counter) return;
          pending = false;
          if (answer.ok) {
            entries = answer.files.flatMap((file) => file.entries);
            truncated = answer.files.some((file) => file.truncated);
            error = null;
          } else {
            entries = [];
            error = answer.error;
          }
          refresh();
        },
        (failure: unknown) => {
          const message = messageOf(failure);
          if (request !== counter || message === 'Cancelled') return;
          pending = false;
          entries = [];
          error = message;
          refresh();
        },
      );
    }, collectDelay);
  }

  function refresh(): void {
    const shown = pending || error !== null ? [] : entries;
    const output = formatCollectEntries(shown, spec(), { sort: sort.checked, withPath: withPath.checked, withLine: withLine.checked });
    whole = output.text;
    let cut = false;
    if (output.lines > collectPreviewLines) {
      let end = -1;
      for (let n = 0; n < collectPreviewLines; n++) end = whole.indexOf('\n', end + 1);
      preview.value = `${whole.slice(0, end + 1)}…`;
      cut = true;
    } else {
      preview.value = whole;
    }
    const off = pending || error !== null || output.lines === 0;
    copy.disabled = save.disabled = off;
    if (pending) {
      note.textContent = 'Collecting…';
      return;
    }
    if (error !== null) {
      note.textContent = error;
      return;
    }
    const parts: string[] = [];
    let counts = `${grouped(output.matches)} ${output.matches === 1 ? 'match' : 'matches'}, ${grouped(output.lines)} ${output.lines === 1 ? 'line' : 'lines'}`;
    if (unique.value !== 'off' && output.lines < output.matches) counts += ', duplicates left out';
    parts.push(`${counts}.`);
    if (cut) parts.push(`Showing the first ${grouped(collectPreviewLines)}; Copy and Save as… take them all.`);
    if (truncated) {
      parts.push(
        source?.kind === 'files'
          ? 'Some files have more matches than the engine lists (20,000 a file).'
          : 'Only the first 20,000 matches are collected.',
      );
    }
    note.textContent = parts.join(' ');
  }

  function close(): void {
    counter++;
    clearTimeout(timer);
    source = null;
    entries = [];
    pending = false;
  }

  template.addEventListener('input', recompute);
  unique.addEventListener('change', recompute);
  for (const box of [sort, withPath, withLine]) box.addEventListener('change', refresh);
  bindCopyButton(copy, () => whole);
  save.addEventListener('click', () => {
    const text = whole;
    void options.files.saveTextFile('matches.txt', text, { name: 'Text', extensions: ['txt'] }).then(
      (path) => {
        if (path !== null) options.saved(path);
      },
      (failure: unknown) => {
        note.textContent = `Couldn’t save the file: ${messageOf(failure)}`;
      },
    );
  });
  dialog.addEventListener('close', close);

  return {
    open(next) {
      source = next;
      const previous = unique.value;
      unique.replaceChildren();
      const option = (value: string, label: string) => {
        const made = document.createElement('option');
        made.value = value;
        made.textContent = label;
        unique.append(made);
      };
      option('off', 'Keep all');
      option('output', 'Remove duplicate lines');
      for (const group of next.groups) {
        option(String(group.number), group.name !== undefined ? `One per “${group.name}”` : `One per group ${group.number}`);
      }
      unique.value = [...unique.options].some((o) => o.value === previous) ? previous : 'off';
      pathOption.hidden = next.kind !== 'files';
      if (next.kind === 'text') withPath.checked = false;
      if (template.value === '' && next.groups.length === 1) {
        const group = next.groups[0];
        template.value = group.name !== undefined ? `$<${group.name}>` : '$1';
      }
      entries = [];
      error = null;
      pending = false;
      if (!dialog.open) dialog.showModal();
      recompute();
      template.select();
    },
  };
}
