/**
 * The Library tab: the user's saved patterns and the presets, searchable, with Import, Export and
 * Delete. Every text of an entry goes in as text, never as markup.
 */
import type { FileBridge } from '../../files/file-bridge';
import { fileBridge } from '../host/file-bridge';
import {
  LibraryJsonError, libraryExportLimit, formatLibraryExport, tooLargeExportMessage, type LibraryEntry, type LibraryStore,
} from '../../files/library';
import { pageReader } from '../../files/reader';
import { messageOf } from '../../engines/contract';
import { grouped } from '../../files/grouped';

export interface LibraryPanelOptions {
  store: LibraryStore;
  /** Puts the entry into the workbench, with its sample as the test text when asked. */
  load(entry: LibraryEntry, withSample: boolean): void;
  /** Opens the dialog that saves the current pattern. */
  save(): void;
  /** The built-in patterns, listed after the user's own; read at each render. */
  presets?: () => readonly LibraryEntry[];
  files?: FileBridge;
  /** The clock of Delete's confirmation. */
  setTimer?: (run: () => void, ms: number) => unknown;
}

export interface LibraryPanel {
  /** Clears the status and renders. */
  refresh(): void;
  /** Shows a status text (a failed save) and renders. */
  showStatus(text: string): void;
}

const libraryFilter = { name: 'Glimmet library', extensions: ['json'] };
/** Entries drawn in one task. */
const rowsPerSlice = 200;
/** How long an armed Delete waits for its confirming click. */
export const deleteConfirmTime = 3_000;

/** Whether every word of the query occurs in the entry's name, description, category, pattern or replacement. */
export function entryMatches(entry: LibraryEntry, query: string): boolean {
  const words = query.trim().toLowerCase().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return true;
  const haystack = [entry.name, entry.description, entry.category, entry.pattern, entry.replacement]
    .map((text) => text ?? '')
    .join('\n')
    .toLowerCase();
  return words.every((word) => haystack.includes(word));
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

/** The longest pattern a row shows whole; a longer one shows its start and its length. */
export const shownPatternLength = 160;

/** A pattern as a row shows it: whole up to `shownPatternLength`, else its start, "…" and its length. */
export function shownPattern(pattern: string, flags: string): string {
  if (pattern.length <= shownPatternLength) return `/${pattern}/${flags}`;
  let end = shownPatternLength - 40;
  // Never half of a surrogate pair.
  if (/[\ud800-\udbff]/.test(pattern[end - 1])) end--;
  return `/${pattern.slice(0, end)}…/${flags} (${grouped(pattern.length)} characters in all)`;
}

export function createLibraryPanel(root: HTMLElement, options: LibraryPanelOptions): LibraryPanel {
  const { store } = options;
  const files = () => options.files ?? fileBridge();
  const setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
  let status = '';

  const bar = element('div', 'lib-bar');
  const search = element('input', 'lib-search');
  search.type = 'search';
  search.placeholder = 'Search patterns';
  search.setAttribute('aria-label', 'Search patterns');
  const saveButton = element('button', 'lib-save', 'Save current…');
  saveButton.type = 'button';
  saveButton.title = 'Save the current pattern to your library';
  saveButton.addEventListener('click', () => options.save());
  bar.append(search, saveButton);
  const body = element('div', 'lib-body');
  root.replaceChildren(bar, body);
  search.addEventListener('input', render);

  function entryButton(entry: LibraryEntry, own: boolean): HTMLElement {
    const row = element('div', 'lib-entry');
    const use = element('button', 'lib-use');
    use.type = 'button';
    use.title = 'Use this pattern';
    use.append(element('span', 'lib-name', entry.name));
    if (entry.description) use.append(element('span', 'lib-description', entry.description));
    use.append(element('code', 'lib-pattern', shownPattern(entry.pattern, entry.flags)));
    if (entry.replacement !== undefined) {
      use.append(element('code', 'lib-replacement', `→ ${entry.replacement === '' ? '(delete)' : entry.replacement}`));
    }
    use.addEventListener('click', () => options.load(entry, false));
    row.append(use);
    const actions = element('div', 'lib-actions');
    if (entry.sample !== undefined) {
      const withText = element('button', 'lib-action', '+ text');
      withText.type = 'button';
      withText.title = 'Use this pattern and its sample text (replaces your test text)';
      withText.addEventListener('click', () => options.load(entry, true));
      actions.append(withText);
    }
    if (own) actions.append(deleteButton(entry));
    if (actions.childElementCount > 0) row.append(actions);
    return row;
  }

  function deleteButton(entry: LibraryEntry): HTMLButtonElement {
    const button = element('button', 'lib-action lib-delete', 'Delete');
    button.type = 'button';
    button.title = 'Delete from your library';
    let armed = false;
    button.addEventListener('click', () => {
      if (!armed) {
        armed = true;
        button.textContent = 'Confirm';
        setTimer(() => {
          armed = false;
          button.textContent = 'Delete';
        }, deleteConfirmTime);
        return;
      }
      armed = false;
      store.remove(entry.id).then(render, (error) => {
        status = messageOf(error);
        render();
      });
    });
    return button;
  }

  function tool(label: string, title: string, run: () => void): HTMLButtonElement {
    const button = element('button', 'lib-tool', label);
    button.type = 'button';
    button.title = title;
    button.addEventListener('click', run);
    return button;
  }

  async function importFile(): Promise<void> {
    const file = await files().openFile(libraryFilter);
    if (!file) return;
    try {
      if (file.size > libraryExportLimit) throw new Error(tooLargeExportMessage);
      const read = await pageReader().library(await file.read(), { lenient: true });
      const added = await store.merge(read!.entries);
      status = added === 0 ? 'Nothing new to import.' : `Imported ${added} ${added === 1 ? 'pattern' : 'patterns'}.`;
    } catch (error) {
      status = error instanceof LibraryJsonError ? 'That file is not valid JSON.' : messageOf(error);
    }
    render();
  }

  async function exportFile(): Promise<void> {
    try {
      await files().saveTextFile('glimmet-library.json', formatLibraryExport(store.list()), libraryFilter);
    } catch (error) {
      status = `Couldn’t save the file: ${messageOf(error)}`;
      render();
    }
  }

  // A long list is drawn in slices, one task each, so a search keystroke never holds the page up;
  // a new render drops the slices still to come.
  let pending: { size: number; draw: () => void }[] = [];
  let sliceTimer: unknown = null;
  function fill(rows: HTMLElement, entries: readonly LibraryEntry[], own: boolean): void {
    for (let at = 0; at < entries.length; at += rowsPerSlice) {
      const slice = entries.slice(at, at + rowsPerSlice);
      pending.push({ size: slice.length, draw: () => rows.append(...slice.map((entry) => entryButton(entry, own))) });
    }
  }
  function drawSlices(): void {
    sliceTimer = null;
    const next = pending.shift();
    if (!next) return;
    next.draw();
    if (pending.length > 0) sliceTimer = setTimer(drawSlices, 0);
  }

  function render(): void {
    pending = [];
    const query = search.value;
    const own = store.list();
    const shownOwn = own.filter((entry) => entryMatches(entry, query));
    const presets = (options.presets?.() ?? []).filter((entry) => entryMatches(entry, query));
    const sections: HTMLElement[] = [];

    const mine = element('section', 'lib-section');
    const head = element('div', 'lib-head');
    const exportButton = tool('Export', 'Download your patterns as a JSON file', () => void exportFile());
    exportButton.disabled = own.length === 0;
    head.append(
      element('h3', 'lib-title', 'My patterns'),
      tool('Import', 'Add patterns from an exported file', () => void importFile()),
      exportButton,
    );
    mine.append(head);
    const ownRows = element('div', 'lib-rows');
    mine.append(ownRows);
    fill(ownRows, shownOwn, true);
    const notes: string[] = [];
    if (status !== '') notes.push(status);
    const problem = store.problem?.() ?? null;
    if (problem !== null) {
      if (problem !== status) notes.push(problem);
    } else if (own.length === 0) {
      notes.push(store.where !== undefined
        ? 'Save the current pattern to reuse it later.'
        : 'Save the current pattern to reuse it later. It stays in this browser, so export now and then for a backup.');
    } else if (shownOwn.length === 0 && !(query.trim() !== '' && presets.length === 0)) {
      notes.push('None of your patterns match.');
    }
    if (store.where !== undefined) notes.push(`Kept in ${store.where}.`);
    for (const note of notes) mine.append(element('p', 'lib-note', note));
    sections.push(mine);

    const byCategory = new Map<string, LibraryEntry[]>();
    for (const preset of presets) {
      const category = preset.category ?? 'Other';
      const list = byCategory.get(category) ?? [];
      list.push(preset);
      byCategory.set(category, list);
    }
    for (const [category, list] of byCategory) {
      const section = element('section', 'lib-section');
      const rows = element('div', 'lib-rows');
      section.append(element('h3', 'lib-title', category), rows);
      fill(rows, list, false);
      sections.push(section);
    }
    if (query.trim() !== '' && shownOwn.length === 0 && presets.length === 0) {
      sections.push(element('p', 'lib-note', `Nothing matches “${query}”.`));
    }
    body.replaceChildren(...sections);
    // The first slice's worth of rows now, across sections, so a short list appears whole at once.
    for (let drawn = 0; pending.length > 0 && (drawn === 0 || drawn + pending[0].size <= rowsPerSlice); ) {
      const next = pending.shift()!;
      drawn += next.size;
      next.draw();
    }
    if (pending.length > 0 && sliceTimer === null) sliceTimer = setTimer(drawSlices, 0);
  }

  store.onChange(render);
  render();

  return {
    refresh() {
      status = '';
      render();
    },
    showStatus(text) {
      status = text;
      render();
    },
  };
}
