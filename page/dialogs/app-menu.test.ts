// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appMenuTree, buildAppMenu, recentMenuItems, sendAppMenuEarly, type Menu, type MenuNode } from './app-menu';
import { reloadThemeForTests, setTheme } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import type { MenuActions } from './app-menu';

function recordingActions(): { actions: MenuActions; did: unknown[] } {
  const did: unknown[] = [];
  const names = [
    'checkForUpdates', 'settings', 'open', 'openProject', 'openFolder', 'startOver', 'clearRecent', 'save', 'saveAs',
    'share', 'toggleSide', 'nextMatch', 'previousMatch', 'help', 'checkEngine', 'about', 'undo', 'redo',
  ] as const;
  const actions = Object.fromEntries(names.map((name) => [name, () => did.push(name)])) as unknown as MenuActions;
  actions.openRecent = (item) => did.push(['openRecent', item]);
  return { actions, did };
}

const labels = (nodes: MenuNode[]) => nodes.map((node) => ('predefined' in node ? node.predefined : node.label));

describe('the menu tree', () => {
  it('is the tree the host’s own menu test reads', () => {
    // src/shell/testdata/app-menu.json: the host's test checks the bar it makes from it against
    // the table of menus; when the tree changes on purpose, write it there anew.
    const fixture = JSON.parse(readFileSync(join(__dirname, '../../src/shell/testdata/app-menu.json'), 'utf8'));
    expect(appMenuTree({ checkForUpdates: () => {} })).toEqual(fixture);
  });

  it('offers “Check for Updates…” only when updates are offered', () => {
    const all = (menus: Menu[]) => menus.flatMap((menu) => labels(menu.items));
    expect(all(appMenuTree({ checkForUpdates: () => {} }))).toContain('Check for Updates…');
    expect(all(appMenuTree({}))).not.toContain('Check for Updates…');
    expect(labels(appMenuTree({})[3].items)).toEqual([
      'Glimmet Help', 'Separator', 'Check the JavaScript Engine…', 'Separator', 'About Glimmet',
    ]);
  });

  it('lists recent entries newest first, folders marked, then “Clear Menu”', () => {
    expect(recentMenuItems([])).toEqual([{ label: 'Clear Menu', action: 'clearRecent', enabled: false }]);
    expect(
      recentMenuItems([
        { path: '/w/a_b.txt', name: 'a_b.txt' },
        { path: '/w/src', name: 'src', folder: true },
      ]),
    ).toEqual([
      { label: 'a_b.txt', action: { recent: '/w/a_b.txt' } },
      { label: 'src — Folder', action: { recent: '/w/src' } },
      { predefined: 'Separator' },
      { label: 'Clear Menu', action: 'clearRecent', enabled: true },
    ]);
  });
});

describe('buildAppMenu', () => {
  it('sends the bar once and maps each item chosen to its action', async () => {
    const shell = createFakeShell({ set_menu: () => null, set_recent_menu: () => null, set_theme: () => null });
    const { actions, did } = recordingActions();
    const menu = await buildAppMenu(actions, shell);
    expect(shell.calls.map((c) => c.command)).toEqual(['set_theme', 'set_menu']);
    expect(shell.calls[1].args).toEqual({ menu: appMenuTree(actions) });

    const folder = { path: '/w/src', name: 'src', folder: true as const };
    await menu.setRecent([folder]);
    for (const payload of ['startOver', 'toggleSide', 'about', { recent: '/w/src' }, 'clearRecent', 'undo', 'redo']) {
      shell.emit('menu', payload);
    }
    // Nothing else runs anything: not a name outside the table, nor a path not listed.
    for (const payload of ['openRecent', 'constructor', 'toString', { recent: '/elsewhere' }, 7, null]) {
      shell.emit('menu', payload);
    }
    expect(did).toEqual(['startOver', 'toggleSide', 'about', ['openRecent', folder], 'clearRecent', 'undo', 'redo']);
  });

  it('numbers each recent list, so the host can keep the newest of two quick ones', async () => {
    const shell = createFakeShell({ set_menu: () => null, set_recent_menu: () => null, set_theme: () => null });
    const menu = await buildAppMenu(recordingActions().actions, shell);
    await Promise.all([menu.setRecent([{ path: '/a', name: 'a' }]), menu.setRecent([{ path: '/b', name: 'b' }])]);
    const sent = shell.calls.filter((c) => c.command === 'set_recent_menu').map((c) => c.args as { generation: number; items: unknown[] });
    expect(sent.map((s) => s.generation)).toEqual([1, 2]);
    expect(sent[1].items[0]).toEqual({ label: 'b', action: { recent: '/b' } });
  });

  it('sends the page’s theme before the bar and again on each change', async () => {
    localStorage.setItem('glimmet:theme', 'dark');
    reloadThemeForTests();
    const shell = createFakeShell({ set_menu: () => null, set_theme: () => null });
    await buildAppMenu(recordingActions().actions, shell);
    setTheme('light');
    setTheme('system');
    expect(shell.calls.map((c) => [c.command, c.args])).toEqual([
      ['set_theme', { theme: 'dark' }],
      ['set_menu', { menu: expect.any(Array) }],
      ['set_theme', { theme: 'light' }],
      ['set_theme', { theme: 'system' }],
    ]);
  });

  it('sent early, goes before the update kind answers, gains the update item when there are updates, and is not sent again; the workbench then maps its items', async () => {
    for (const [kind, offered, sends] of [['install', true, 2], ['manual', true, 2], ['none', false, 1]] as const) {
      const shell = createFakeShell({ update_kind: () => kind, set_menu: () => null, set_theme: () => null }, { isDesktop: true });
      const early = sendAppMenuEarly(shell);
      // In the same task: the page's main thread may not read the answer before the workbench is made.
      expect(shell.calls.map((c) => c.command)).toEqual(['update_kind', 'set_theme', 'set_menu']);
      expect(await early.kind).toBe(kind);
      await early.sent;
      const menus = shell.calls.filter((c) => c.command === 'set_menu');
      expect(menus).toHaveLength(sends);
      const help = (menus[menus.length - 1].args as { menu: Menu[] }).menu[3].items;
      expect(labels(help).includes('Check for Updates…')).toBe(offered);

      const { actions, did } = recordingActions();
      const before = shell.calls.length;
      await buildAppMenu(actions, shell, early.sent);
      expect(shell.calls).toHaveLength(before);
      shell.emit('menu', 'settings');
      expect(did).toEqual(['settings']);
    }
  });

  it('rejects when the host refuses the menu sent early', async () => {
    const shell = createFakeShell({
      update_kind: () => 'none',
      set_theme: () => null,
      set_menu: () => {
        throw new Error('There is no window for the menu');
      },
    }, { isDesktop: true });
    await expect(buildAppMenu(recordingActions().actions, shell, sendAppMenuEarly(shell).sent)).rejects.toThrow('There is no window for the menu');
  });

  it('rejects when the host refuses the menu', async () => {
    const shell = createFakeShell({
      set_theme: () => null,
      set_menu: () => {
        throw new Error('There is no window for the menu');
      },
    });
    await expect(buildAppMenu(recordingActions().actions, shell)).rejects.toThrow('There is no window for the menu');
  });
});
