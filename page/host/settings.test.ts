// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  bindThemeButton, defaultSettings, defaultSkippedFileTypes, getSettings, getTheme, readSettings, reloadSettingsForTests,
  reloadThemeForTests, setTheme, subscribeSettings, updateSettings,
} from './settings';
import { createLazySettingsDialog, createSettingsDialog, parseListText, settingId } from '../dialogs/settings-dialog';

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
  document.documentElement.removeAttribute('data-theme');
  reloadSettingsForTests();
  reloadThemeForTests();
});

describe('reading settings', () => {
  it('gives all defaults for a value that is not an object', () => {
    for (const value of [[], 42, null, 'x']) expect(readSettings(value)).toEqual(defaultSettings);
  });

  it('falls back field by field', () => {
    const read = readSettings({ textSize: 'huge', side: 'below', suggestions: 'off', extra: 1 });
    expect(read).toEqual({ ...defaultSettings, side: 'below', suggestions: 'off' });
  });

  it('a folder list of 201 entries or one of 201 characters gives the whole default list', () => {
    expect(readSettings({ skipFolders: Array(201).fill('a') }).skipFolders).toEqual(defaultSettings.skipFolders);
    expect(readSettings({ skipFolders: ['a'.repeat(201)] }).skipFolders).toEqual(defaultSettings.skipFolders);
    expect(readSettings({ skipFolders: [] }).skipFolders).toEqual([]);
  });

  it('upgrades the old 43 file types to the 45 defaults, but not the same list in another order', () => {
    const old = defaultSkippedFileTypes.slice(2);
    expect(readSettings({ skipFileTypes: old }).skipFileTypes).toEqual(defaultSkippedFileTypes);
    const shuffled = [...old].reverse();
    expect(readSettings({ skipFileTypes: shuffled }).skipFileTypes).toEqual(shuffled);
  });

  it('text that is not JSON in storage gives the defaults', () => {
    localStorage.setItem('glimmet:settings', '{not json');
    reloadSettingsForTests();
    expect(getSettings()).toEqual(defaultSettings);
  });
});

describe('the settings store', () => {
  it('calls a listener at once and after every update, in order, and writes the whole record', () => {
    const seen: string[] = [];
    subscribeSettings((s) => seen.push(`a:${s.side}`));
    subscribeSettings((s) => seen.push(`b:${s.side}`));
    const before = getSettings();
    updateSettings({ side: 'below' });
    updateSettings({ side: 'below' });
    expect(seen).toEqual(['a:beside', 'b:beside', 'a:below', 'b:below', 'a:below', 'b:below']);
    expect(before.side).toBe('beside');
    expect(Object.keys(JSON.parse(localStorage.getItem('glimmet:settings')!))).toEqual([
      'textSize', 'side', 'flavorSwitch', 'skipFolders', 'skipFileTypes', 'emacsEngine', 'suggestions', 'updateChecks',
    ]);
  });
});

describe('theme', () => {
  it('"system" removes the key and the attribute; the button follows and cycles', () => {
    const button = document.createElement('button');
    bindThemeButton(button);
    expect(button.getAttribute('aria-label')).toBe('Theme: follows the system');
    button.click();
    expect(getTheme()).toBe('light');
    expect(localStorage.getItem('glimmet:theme')).toBe('light');
    button.click();
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(button.title).toBe('Theme: dark (click to change)');
    button.click();
    expect(localStorage.getItem('glimmet:theme')).toBeNull();
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
  });

  it('an unknown stored word reads as system', () => {
    localStorage.setItem('glimmet:theme', 'sepia');
    reloadThemeForTests();
    expect(getTheme()).toBe('system');
  });
});

describe('settings dialog', () => {
  const tabOf = (id: string) => document.getElementById(`settings-tab-${id}`)!;

  it('list text: trims, drops trailing slashes of folders, blanks and repeats', () => {
    expect(parseListText('node_modules//\n  dist  \n\ndist\n', 'skipFolders')).toEqual(['node_modules', 'dist']);
    expect(parseListText('*.x/\n', 'skipFileTypes')).toEqual(['*.x/']);
    expect(settingId('Suggestions while typing')).toBe('setting-suggestions-while-typing');
  });

  it('a committed list is stored, and emptying it stores an empty list and shows Reset', () => {
    createSettingsDialog();
    const area = document.getElementById('setting-skipFolders') as HTMLTextAreaElement;
    const reset = area.parentElement!.querySelector('.settings-reset') as HTMLButtonElement;
    expect(reset.hidden).toBe(true);
    area.value = '';
    area.dispatchEvent(new Event('change'));
    expect(getSettings().skipFolders).toEqual([]);
    expect(reset.hidden).toBe(false);
    reset.click();
    expect(getSettings().skipFolders).toEqual(defaultSettings.skipFolders);
  });

  it('a list past the reader’s limits keeps what fits, with a toast, instead of being lost at the next start', () => {
    createSettingsDialog();
    const area = document.getElementById('setting-skipFolders') as HTMLTextAreaElement;
    area.value = ['x'.repeat(201), ...Array.from({ length: 205 }, (_, i) => `d${i}`)].join('\n');
    area.dispatchEvent(new Event('change'));
    expect(getSettings().skipFolders).toHaveLength(200);
    expect(getSettings().skipFolders[0]).toBe('d0');
    expect(document.querySelector('.toast')!.textContent).toContain('so 6 were left out');
    reloadSettingsForTests();
    expect(getSettings().skipFolders).toHaveLength(200);
  });

  it('the Theme row and the theme button follow each other', () => {
    createSettingsDialog();
    const button = document.createElement('button');
    bindThemeButton(button);
    const row = document.getElementById('setting-theme') as HTMLSelectElement;
    row.value = 'dark';
    row.dispatchEvent(new Event('change'));
    expect(button.getAttribute('aria-label')).toBe('Theme: dark');
    button.click();
    expect(row.value).toBe('system');
  });

  it('a remembered tab that names no visible tab opens the first; rows appear through showEmacs', () => {
    localStorage.setItem('glimmet:settings-tab', 'flavors');
    const dialog = createSettingsDialog();
    dialog.open();
    expect(tabOf('flavors').getAttribute('aria-selected')).toBe('true');
    localStorage.setItem('glimmet:settings-tab', 'nope');
    (document.querySelector('.settings-dialog') as HTMLDialogElement).close();
    dialog.open();
    expect(tabOf('general').getAttribute('aria-selected')).toBe('true');
    expect(document.getElementById('setting-emacs-flavor')!.closest('.settings-row')!.hasAttribute('hidden')).toBe(true);
    dialog.showEmacs('30.1');
    const emacs = document.getElementById('setting-emacs-flavor') as HTMLSelectElement;
    expect(emacs.closest('.settings-row')!.hasAttribute('hidden')).toBe(false);
    expect(emacs.options[0].textContent).toBe('The installed Emacs 30.1');
  });

  it('built on its first opening, it shows the Emacs and Updates rows the page learned of before', () => {
    const button = document.createElement('button');
    const dialog = createLazySettingsDialog(button);
    dialog.showEmacs('30.1');
    dialog.showEmacs(null);
    dialog.showUpdates();
    expect(document.querySelector('.settings-dialog')).toBeNull();
    button.click();
    expect(document.querySelectorAll('.settings-dialog[open]')).toHaveLength(1);
    const emacs = document.getElementById('setting-emacs-flavor') as HTMLSelectElement;
    expect(emacs.closest('.settings-row')!.hasAttribute('hidden')).toBe(false);
    expect(emacs.options[0].textContent).toBe('The installed Emacs 30.1');
    expect(document.getElementById('setting-updates')!.closest('.settings-row')!.hasAttribute('hidden')).toBe(false);
    (document.querySelector('.settings-dialog') as HTMLDialogElement).close();
    dialog.open();
    expect(document.querySelectorAll('.settings-dialog')).toHaveLength(1);
  });

  it('arrow keys move among the tabs, wrapping, and store the choice', () => {
    const dialog = createSettingsDialog();
    dialog.open();
    const list = document.querySelector('.settings-tabs')!;
    list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    expect(tabOf('files').getAttribute('aria-selected')).toBe('true');
    expect(localStorage.getItem('glimmet:settings-tab')).toBe('files');
    list.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    expect(tabOf('general').getAttribute('aria-selected')).toBe('true');
    expect(document.getElementById('settings-pane-files')!.hidden).toBe(true);
  });

  it('lays out every shown tab’s pane in one place, the others unseen, so the dialog keeps one height', () => {
    const dialog = createSettingsDialog();
    dialog.open();
    const panes = [...document.querySelectorAll<HTMLElement>('.settings-panes > .settings-body')];
    const shownTabs = [...document.querySelectorAll<HTMLElement>('.settings-tabs [role="tab"]')].filter((tab) => !tab.hidden);
    expect(panes.length).toBeGreaterThan(1);
    for (const tab of shownTabs) {
      tab.click();
      const held = panes.filter((pane) => pane.classList.contains('settings-held')).map((pane) => pane.id);
      expect(held.sort()).toEqual(shownTabs.filter((other) => other !== tab).map((other) => other.getAttribute('aria-controls')).sort());
      expect(document.getElementById(tab.getAttribute('aria-controls')!)!.hidden).toBe(false);
    }
  });

  it('the text size sets --editor-scale at once', () => {
    expect(document.documentElement.style.getPropertyValue('--editor-scale')).toBe('1');
    updateSettings({ textSize: 'larger' });
    expect(document.documentElement.style.getPropertyValue('--editor-scale')).toBe('1.3');
  });
});

describe('closing the dialog', () => {
  it('closes on a click outside its box, not on its own padding', () => {
    const api = createSettingsDialog();
    api.open();
    const dialog = document.querySelector<HTMLDialogElement>('.settings-dialog')!;
    dialog.getBoundingClientRect = () => ({ left: 100, right: 620, top: 100, bottom: 500, width: 520, height: 400, x: 100, y: 100, toJSON() {} }) as DOMRect;
    dialog.dispatchEvent(new MouseEvent('click', { clientX: 105, clientY: 105, bubbles: true }));
    expect(dialog.open).toBe(true);
    dialog.dispatchEvent(new MouseEvent('click', { clientX: 50, clientY: 50, bubbles: true }));
    expect(dialog.open).toBe(false);
  });
});
