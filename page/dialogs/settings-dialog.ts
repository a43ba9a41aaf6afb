/**
 * The Settings dialog: three tabs of rows, each choice taking effect when made. The page builds it
 * the first time it opens (`createLazySettingsDialog`), and from then on it lives for the page's
 * lifetime; the Emacs and Updates rows appear only when the page learns that they apply.
 */
import {
  defaultSkippedFileTypes, defaultSkippedFolders, getSettings, getTheme, setTheme, subscribeSettings, subscribeTheme,
  updateSettings, type Settings, type Theme,
} from '../host/settings';
import { closeOnBackdrop } from '../widgets/backdrop';
import { runsInDesktopShell } from '../host/shell';
import { readStored, writeStored } from '../host/storage';
import { showToast } from '../widgets/toast';

export const settingsTabKey = 'glimmet:settings-tab';

type TabId = 'general' | 'flavors' | 'files';
const tabs: readonly { id: TabId; label: string }[] = [
  { id: 'general', label: 'General' },
  { id: 'flavors', label: 'Flavors' },
  { id: 'files', label: 'Files' },
];

export interface SettingsDialog {
  open(): void;
  showEmacs(version: string | null): void;
  showUpdates(): void;
}

/** "setting-" and the label in lower case, each run of other than letters, digits and "_" one hyphen. */
export function settingId(label: string): string {
  return `setting-${label.toLowerCase().replace(/[^\p{L}\p{N}_]+/gu, '-')}`;
}

/** The most entries each list keeps, and the longest entry: what the settings reader accepts. */
export const listLimits = { skipFolders: 200, skipFileTypes: 500, entryLength: 200 } as const;

/** A list row's text as stored: trimmed lines, folder names without trailing slashes, no blanks or repeats. */
export function parseListText(text: string, field: 'skipFolders' | 'skipFileTypes'): string[] {
  const seen = new Set<string>();
  for (let line of text.split('\n')) {
    line = line.trim();
    if (field === 'skipFolders') line = line.replace(/\/+$/, '');
    if (line !== '') seen.add(line);
  }
  return [...seen];
}

/**
 * The list within what the settings reader accepts, so that a stored list is never thrown away
 * whole at the next start: over-long entries and entries past the count are left out.
 */
export function limitList(list: string[], field: 'skipFolders' | 'skipFileTypes'): { list: string[]; leftOut: number } {
  const kept = list.filter((entry) => entry.length <= listLimits.entryLength).slice(0, listLimits[field]);
  return { list: kept, leftOut: list.length - kept.length };
}

export function listLeftOutMessage(leftOut: number, field: 'skipFolders' | 'skipFileTypes'): string {
  return `The list keeps at most ${listLimits[field]} entries of at most ${listLimits.entryLength} characters each, so ${leftOut} ${leftOut === 1 ? 'was' : 'were'} left out.`;
}

function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  props: Record<string, string | number | boolean> = {},
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  Object.assign(element, props);
  element.append(...children);
  return element;
}

export function createSettingsDialog(button?: HTMLElement | null): SettingsDialog {
  const dialog = el('dialog', { className: 'dialog settings-dialog' });
  dialog.setAttribute('aria-label', 'Settings');
  const close = el('button', { type: 'button', className: 'help-close', textContent: '×' });
  close.setAttribute('aria-label', 'Close settings');
  close.addEventListener('click', () => dialog.close());
  dialog.append(el('div', { className: 'help-head' }, el('h1', { textContent: 'Settings' }), close));

  const tabList = el('div', { className: 'settings-tabs' });
  tabList.setAttribute('role', 'tablist');
  tabList.setAttribute('aria-label', 'Settings');
  dialog.append(tabList);
  const tabButtons = new Map<TabId, HTMLButtonElement>();
  const panes = new Map<TabId, HTMLElement>();
  // The panes stand in one place, each tab's laid out even while another shows: the dialog is as
  // tall as its tallest, whichever shows, and its tab row stays under the pointer.
  const paneStack = el('div', { className: 'settings-panes' });
  dialog.append(paneStack);
  for (const { id, label } of tabs) {
    const tab = el('button', { type: 'button', id: `settings-tab-${id}`, textContent: label });
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-controls', `settings-pane-${id}`);
    tab.addEventListener('click', () => selectTab(id));
    tabList.append(tab);
    tabButtons.set(id, tab);
    const pane = el('div', { className: 'settings-body', id: `settings-pane-${id}` });
    pane.setAttribute('role', 'tabpanel');
    pane.setAttribute('aria-labelledby', `settings-tab-${id}`);
    paneStack.append(pane);
    panes.set(id, pane);
  }

  const refreshers: (() => void)[] = [];

  function choiceRow<V extends string>(
    tab: TabId, label: string, choices: [V, string][], hint: string,
    read: () => V, write: (value: V) => void,
  ) {
    const select = el('select', { className: 'settings-select', id: settingId(label) });
    const options = new Map<V, HTMLOptionElement>();
    for (const [value, text] of choices) {
      const option = el('option', { value, textContent: text });
      options.set(value, option);
      select.append(option);
    }
    select.addEventListener('change', () => write(select.value as V));
    const row = el('div', { className: 'settings-row' },
      el('label', { htmlFor: select.id, textContent: label }), select, el('p', { className: 'settings-hint', textContent: hint }));
    panes.get(tab)!.append(row);
    refreshers.push(() => void (select.value = read()));
    return { row, select, options };
  }

  function listRow(tab: TabId, label: string, field: 'skipFolders' | 'skipFileTypes', fallback: readonly string[], hint: string) {
    const area = el('textarea', { className: 'settings-input settings-list', id: `setting-${field}`, rows: 6, spellcheck: false });
    const reset = el('button', { type: 'button', className: 'settings-reset', textContent: 'Reset' });
    const show = () => {
      const list = getSettings()[field];
      area.value = list.join('\n');
      reset.hidden = list.length === fallback.length && list.every((item, i) => item === fallback[i]);
    };
    area.addEventListener('change', () => {
      const { list, leftOut } = limitList(parseListText(area.value, field), field);
      if (leftOut > 0) showToast(listLeftOutMessage(leftOut, field));
      updateSettings({ [field]: list } as Partial<Settings>);
      show();
    });
    reset.addEventListener('click', () => {
      updateSettings({ [field]: [...fallback] } as Partial<Settings>);
      show();
    });
    panes.get(tab)!.append(el('div', { className: 'settings-row settings-row-top' },
      el('label', { htmlFor: area.id, textContent: label }),
      el('div', { className: 'settings-field' }, area, reset),
      el('p', { className: 'settings-hint', textContent: hint })));
    refreshers.push(show);
  }

  const themeRow = choiceRow<Theme>('general', 'Theme',
    [['system', 'Follow the system'], ['light', 'Light'], ['dark', 'Dark']],
    // The desktop program hides the page's theme button: there this dialog is the one way in.
    runsInDesktopShell() ? 'Light, dark, or as the system sets it.' : 'The button at the top right of the page switches it too.', getTheme, setTheme);
  subscribeTheme((theme) => void (themeRow.select.value = theme));
  choiceRow('general', 'Text size', [['small', 'Small'], ['medium', 'Medium'], ['large', 'Large'], ['larger', 'Larger']],
    'For the pattern, the replacement and the text.',
    () => getSettings().textSize, (textSize) => updateSettings({ textSize }));
  choiceRow('general', 'Side panel', [['beside', 'Beside the text'], ['below', 'Below the text']],
    'Beside the text, or below it. In a narrow window it is always below.',
    () => getSettings().side, (side) => updateSettings({ side }));
  choiceRow('general', 'Suggestions while typing', [['on', 'On'], ['off', 'Only with Ctrl+Space']],
    'After \\, ( or [ in the pattern, and $ or \\ in the replacement: the syntax the flavor has, with what it means. Ctrl+Space shows them either way, and after a word searches them.',
    () => getSettings().suggestions, (suggestions) => updateSettings({ suggestions }));
  const updatesRow = choiceRow('general', 'Updates', [['on', 'Check when Glimmet starts'], ['off', 'Only when I ask']],
    'Look for a new version of Glimmet when it starts. Help → Check for Updates… looks at any time.',
    () => getSettings().updateChecks, (updateChecks) => updateSettings({ updateChecks }));
  updatesRow.row.hidden = true;
  choiceRow('flavors', 'Switching flavor', [['offer', 'Offer it converted'], ['convert', 'Convert it at once'], ['keep', 'Leave it as it is']],
    'What happens to the pattern when you choose another flavor.',
    () => getSettings().flavorSwitch, (flavorSwitch) => updateSettings({ flavorSwitch }));
  const emacsRow = choiceRow('flavors', 'Emacs flavor', [['installed', 'The installed Emacs'], ['own', 'Emacs*, Glimmet’s own']],
    'Who runs the Emacs flavor: the Emacs installed on this computer, or Emacs*, Glimmet’s own engine',
    () => getSettings().emacsEngine, (emacsEngine) => updateSettings({ emacsEngine }));
  emacsRow.row.hidden = true;
  listRow('files', 'Skipped folders', 'skipFolders', defaultSkippedFolders,
    'Folder names, one per line, that Files leaves out when listing a folder, unless you click “Search them too” there. A name is matched whole, at any depth.');
  listRow('files', 'Skipped file types', 'skipFileTypes', defaultSkippedFileTypes,
    'File names Files never reads, one pattern per line: *.exe, or just .exe. Binary files are skipped anyway once read; listing them here saves reading them at all.');

  const visible = (id: TabId) => [...panes.get(id)!.children].some((row) => !(row as HTMLElement).hidden);
  const visibleTabs = () => tabs.map((t) => t.id).filter(visible);
  const rememberedTab = (): TabId => {
    const stored = readStored(settingsTabKey);
    return tabs.some((t) => t.id === stored) ? (stored as TabId) : 'general';
  };
  const currentTab = (): TabId =>
    [...tabButtons].find(([, b]) => b.getAttribute('aria-selected') === 'true')?.[0] ?? rememberedTab();

  function selectTab(id: TabId): TabId {
    const shown = visibleTabs();
    const chosen = shown.includes(id) ? id : shown[0];
    for (const [tabId, tab] of tabButtons) {
      tab.hidden = !shown.includes(tabId);
      tab.setAttribute('aria-selected', String(tabId === chosen));
      tab.tabIndex = tabId === chosen ? 0 : -1;
      const pane = panes.get(tabId)!;
      pane.hidden = tabId !== chosen;
      pane.classList.toggle('settings-held', tabId !== chosen && shown.includes(tabId));
    }
    writeStored(settingsTabKey, chosen);
    return chosen;
  }

  tabList.addEventListener('keydown', (event) => {
    const shown = visibleTabs();
    const at = shown.indexOf(currentTab());
    const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: shown.length - 1 }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const chosen = selectTab(shown[(next + shown.length) % shown.length]);
    tabButtons.get(chosen)!.focus();
  });

  closeOnBackdrop(dialog);
  document.body.append(dialog);
  subscribeSettings(() => {
    for (const refresh of refreshers) refresh();
    selectTab(currentTab());
  });

  const dialogApi: SettingsDialog = {
    open() {
      if (dialog.open) return;
      for (const refresh of refreshers) refresh();
      themeRow.select.value = getTheme();
      selectTab(rememberedTab());
      dialog.showModal();
    },
    showEmacs(version) {
      if (version !== null) {
        emacsRow.options.get('installed')!.textContent = `The installed Emacs ${version}`;
        emacsRow.row.hidden = false;
      }
      selectTab(currentTab());
    },
    showUpdates() {
      updatesRow.row.hidden = false;
      selectTab(currentTab());
    },
  };
  button?.addEventListener('click', () => dialogApi.open());
  return dialogApi;
}

/**
 * A `SettingsDialog` built the first time it opens, since the start draws none of it: what the page
 * learns before then (the installed Emacs, whether updates are offered) is kept and shown once it is.
 */
export function createLazySettingsDialog(button?: HTMLElement | null): SettingsDialog {
  let dialog: SettingsDialog | null = null;
  let emacs: string | null = null;
  let updates = false;
  const built = (): SettingsDialog => {
    if (dialog) return dialog;
    dialog = createSettingsDialog();
    if (emacs !== null) dialog.showEmacs(emacs);
    if (updates) dialog.showUpdates();
    return dialog;
  };
  button?.addEventListener('click', () => built().open());
  return {
    open: () => built().open(),
    showEmacs(version) {
      if (dialog) dialog.showEmacs(version);
      else emacs = version ?? emacs;
    },
    showUpdates() {
      if (dialog) dialog.showUpdates();
      else updates = true;
    },
  };
}
