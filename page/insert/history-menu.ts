/**
 * The history popup beside the pattern field: a searchable list of the patterns tried, newest
 * first, each picked with a click or the keys, removed one by one or all at once. Every text of an
 * entry goes in as text. Built once; redrawn at each opening, search keystroke and removal.
 */
import { keyLabel } from '../widgets/keys';
import { historyAge, searchWords, type HistoryEntry, type HistoryStore } from '../../workbench/insert/history';
import { closeOnPressOutside } from './outside';
import { applyPlacement, placeBelow } from './placement';

export interface HistoryMenuOptions {
  store: HistoryStore;
  pick(entry: HistoryEntry): void;
  /** Runs before the popup opens (the main module records the current pattern). */
  beforeOpen(): void;
  /** The clock of the ages; `Date.now` by default. */
  now?: () => number;
}

export interface HistoryMenu {
  open(): void;
  close(): void;
  readonly element: HTMLElement;
}

/** The longest pattern text drawn in a row; the rest is left out of the row, never of the entry. */
const shownLength = 400;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

const clip = (text: string): string => (text.length > shownLength ? `${text.slice(0, shownLength)}…` : text);

export function createHistoryMenu(button: HTMLElement, options: HistoryMenuOptions): HistoryMenu {
  const now = options.now ?? Date.now;
  const popup = element('div', 'menu history-menu placed');
  popup.hidden = true;
  popup.setAttribute('role', 'dialog');
  popup.setAttribute('aria-label', 'Pattern history');
  button.setAttribute('aria-haspopup', 'dialog');
  button.setAttribute('aria-expanded', 'false');

  const head = element('div', 'history-head');
  const search = element('input', 'library-search history-search');
  search.type = 'search';
  search.placeholder = 'Search history';
  search.setAttribute('aria-label', 'Search history');
  const clearAll = element('button', 'library-action danger', 'Clear all');
  clearAll.type = 'button';
  clearAll.title = 'Remove every pattern from the history';
  head.append(search, clearAll);
  const list = element('div', 'history-list');
  list.setAttribute('role', 'listbox');
  const footer = element('div', 'history-footer', keyLabel('In the pattern field, ⌥↑ and ⌥↓ step through these too.'));
  popup.append(head, list, footer);
  button.after(popup);

  // Lower-cased search texts, made once per entry: a search key must not lower-case megabytes.
  const haystacks = new WeakMap<HistoryEntry, string>();
  const haystack = (entry: HistoryEntry): string => {
    let text = haystacks.get(entry);
    if (text === undefined) {
      text = `${entry.pattern}\n${entry.flags}\n${entry.replacement ?? ''}`.toLowerCase();
      haystacks.set(entry, text);
    }
    return text;
  };

  let shown: { entry: HistoryEntry; item: HTMLButtonElement }[] = [];

  function draw(): void {
    const words = searchWords(search.value);
    const entries = options.store.list();
    const at = now();
    shown = [];
    const rows: HTMLElement[] = [];
    for (const entry of entries) {
      if (words.length > 0) {
        const text = haystack(entry);
        if (!words.every((word) => text.includes(word))) continue;
      }
      const row = element('div', 'history-row');
      const item = element('button', 'history-item');
      item.type = 'button';
      item.setAttribute('role', 'option');
      item.append(element('code', 'history-pattern', `/${clip(entry.pattern)}/${entry.flags}`));
      if (entry.replacement !== undefined) {
        item.append(element('code', 'history-replacement', `→ ${entry.replacement === '' ? '(empty)' : clip(entry.replacement)}`));
      }
      const meta: string[] = [];
      if (entry.matches !== undefined) meta.push(`${entry.matches} ${entry.matches === 1 ? 'match' : 'matches'}`);
      meta.push(historyAge(entry.at, at));
      item.append(element('span', 'history-meta', meta.join(' · ')));
      item.addEventListener('click', () => {
        close();
        options.pick(entry);
      });
      const remove = element('button', 'history-remove', '×');
      remove.type = 'button';
      remove.title = 'Remove from the history';
      remove.setAttribute('aria-label', `Remove /${clip(entry.pattern)}/ from the history`);
      remove.addEventListener('click', () => {
        options.store.remove(entry);
        draw();
        search.focus();
      });
      row.append(item, remove);
      rows.push(row);
      shown.push({ entry, item });
    }
    if (rows.length === 0) rows.push(element('p', 'library-empty', entries.length > 0 ? 'Nothing matches.' : 'Patterns you try show up here.'));
    list.replaceChildren(...rows);
    clearAll.disabled = entries.length === 0;
  }

  function open(): void {
    options.beforeOpen();
    search.value = '';
    draw();
    popup.hidden = false;
    const anchor = button.getBoundingClientRect();
    applyPlacement(popup, (size, view) => placeBelow(anchor, size, view));
    button.setAttribute('aria-expanded', 'true');
    search.focus();
  }

  function close(): void {
    popup.hidden = true;
    button.setAttribute('aria-expanded', 'false');
  }

  function moveTo(index: number): void {
    shown.forEach(({ item }, i) => item.classList.toggle('active', i === index));
    shown[index]?.item.focus();
  }

  button.addEventListener('click', () => (popup.hidden ? open() : close()));
  search.addEventListener('input', draw);
  clearAll.addEventListener('click', () => {
    options.store.clear();
    draw();
  });
  popup.addEventListener('keydown', (event) => {
    const current = shown.findIndex(({ item }) => item === document.activeElement || item.classList.contains('active'));
    const inSearch = document.activeElement === search;
    if (event.key === 'ArrowDown') {
      if (shown.length > 0) moveTo(inSearch || current < 0 ? 0 : Math.min(current + 1, shown.length - 1));
    } else if (event.key === 'ArrowUp') {
      if (inSearch) return event.preventDefault();
      if (current <= 0) {
        moveTo(-1);
        search.focus();
      } else moveTo(current - 1);
    } else if (event.key === 'Enter' && inSearch) {
      if (shown[0]) shown[0].item.click();
    } else if (event.key === 'Escape') {
      close();
      button.focus();
    } else return;
    event.preventDefault();
  });
  closeOnPressOutside(popup, button, close);

  return { open, close, element: popup };
}
