/**
 * The desktop program's menu bar, built by the page: one tree of four menus (File, Edit, View,
 * Help) sent to the host at once, whose items hand their action back as the event "menu". The
 * host shows the tree as the window's menu bar with GNOME's Ctrl keys; Cut, Copy, Paste, Select
 * All, Quit and Full Screen are the host's own items. The bar is drawn in the page's theme. The
 * menu's actions are one table, `MenuActions`.
 */
import type { RecentItem } from '../../workbench/workspace/recent';
import { getTheme, subscribeTheme, type Theme } from '../host/settings';
import type { Shell } from '../../files/shell';
import { getShell } from '../host/shell';
import { byId } from '../widgets/element';
import { readUpdateKind, type UpdateKind } from './updates';

/** What the native menu's items do; `checkForUpdates` only when updates are offered. */
export interface MenuActions {
  checkForUpdates?(): void;
  settings(): void;
  open(): void;
  openProject(): void;
  openFolder(): void;
  startOver(): void;
  openRecent(item: unknown): void;
  clearRecent(): void;
  save(): void;
  saveAs(): void;
  share(): void;
  toggleSide(): void;
  nextMatch(): void;
  previousMatch(): void;
  help(): void;
  checkEngine(): void;
  about(): void;
  undo(): void;
  redo(): void;
}

/** The menu's actions, each clicking the page's own button or calling the page's own operation. */
export function menuActions(page: Omit<MenuActions, 'share' | 'toggleSide'>): MenuActions {
  return {
    ...page,
    share: () => byId('share').click(),
    toggleSide: () => byId('side-toggle').click(),
  };
}

/** The actions an item of the bar can name (Open Recent's items name their path instead). */
export type MenuActionName = Exclude<keyof MenuActions, 'openRecent'>;

export type PredefinedItem = 'Separator' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll' | 'Quit' | 'Fullscreen';

/** One node of the tree the host reads (see the host's menu module). */
export type MenuNode =
  | {
      label: string;
      action: MenuActionName | { recent: string };
      accelerator?: string;
      enabled?: boolean;
      /** False: the key is only shown, and goes on to the page, which handles it itself. */
      bound?: false;
    }
  | { label: string; items: MenuNode[]; recent?: true }
  | { predefined: PredefinedItem };

export interface Menu {
  /** The menu's title; the underscore marks its mnemonic. */
  label: string;
  items: MenuNode[];
}

export interface AppMenu {
  /** Refills Open Recent from the list (newest first); the host keeps only the newest list sent. */
  setRecent(items: readonly RecentItem[]): Promise<void>;
}

export const menuFailedMessage = 'Couldn’t set up the menu bar';

const separator: MenuNode = { predefined: 'Separator' };

function item(label: string, action: MenuActionName, accelerator?: string): MenuNode {
  return accelerator === undefined ? { label, action } : { label, action, accelerator };
}

/** The four menus; "Check for Updates…" only when `checkForUpdates` is given. */
export function appMenuTree(actions: Pick<MenuActions, 'checkForUpdates'>): Menu[] {
  const help: MenuNode[] = [
    item('Glimmet Help', 'help', 'F1'),
    separator,
    item('Check the JavaScript Engine…', 'checkEngine'),
    separator,
  ];
  if (actions.checkForUpdates) help.push(item('Check for Updates…', 'checkForUpdates'));
  help.push(item('About Glimmet', 'about'));
  return [
    {
      label: '_File',
      items: [
        item('New', 'startOver', 'CmdOrCtrl+N'),
        item('Open Project…', 'openProject', 'Alt+CmdOrCtrl+O'),
        { label: 'Open Recent', items: recentMenuItems([]), recent: true },
        separator,
        item('Open Text File…', 'open', 'CmdOrCtrl+O'),
        item('Open Folder…', 'openFolder', 'Shift+CmdOrCtrl+O'),
        separator,
        item('Save Project', 'save', 'CmdOrCtrl+S'),
        item('Save Project As…', 'saveAs', 'Shift+CmdOrCtrl+S'),
        separator,
        item('Share…', 'share'),
        separator,
        { predefined: 'Quit' },
      ],
    },
    {
      label: '_Edit',
      items: [
        // Ctrl+Z stays the page's: the editors and text fields each undo their own typing.
        { label: 'Undo', action: 'undo', accelerator: 'CmdOrCtrl+Z', bound: false },
        { label: 'Redo', action: 'redo', accelerator: 'Shift+CmdOrCtrl+Z', bound: false },
        separator,
        { predefined: 'Cut' },
        { predefined: 'Copy' },
        { predefined: 'Paste' },
        { predefined: 'SelectAll' },
        separator,
        item('Settings…', 'settings', 'CmdOrCtrl+Comma'),
      ],
    },
    {
      label: '_View',
      items: [
        item('Next Match', 'nextMatch', 'CmdOrCtrl+G'),
        item('Previous Match', 'previousMatch', 'Shift+CmdOrCtrl+G'),
        separator,
        item('Fold or Unfold Side Panel', 'toggleSide', 'CmdOrCtrl+Backslash'),
        separator,
        { predefined: 'Fullscreen' },
      ],
    },
    { label: '_Help', items: help },
  ];
}

/** Open Recent's items: one per entry, a separator when there are any, and "Clear Menu". */
export function recentMenuItems(items: readonly RecentItem[]): MenuNode[] {
  const nodes: MenuNode[] = items.map((entry) => ({
    label: entry.folder ? `${entry.name} — Folder` : entry.name,
    action: { recent: entry.path },
  }));
  if (nodes.length > 0) nodes.push(separator);
  nodes.push({ label: 'Clear Menu', action: 'clearRecent', enabled: items.length > 0 });
  return nodes;
}

const actionNames: ReadonlySet<string> = new Set<MenuActionName>([
  'checkForUpdates', 'settings', 'open', 'openProject', 'openFolder', 'startOver', 'clearRecent', 'save', 'saveAs',
  'share', 'toggleSide', 'nextMatch', 'previousMatch', 'help', 'checkEngine', 'about', 'undo', 'redo',
]);

/** Sends the page's theme to the host now and on every change, so that the bar is drawn in it. */
function followTheme(shell: Shell): void {
  const send = (theme: Theme) => {
    shell.invoke('set_theme', { theme }).catch((error: unknown) => console.error(menuFailedMessage, error));
  };
  send(getTheme());
  subscribeTheme(send);
}

/** Sends the menu bar's tree to the host, with "Check for Updates…" when `updatesOffered`. */
function sendMenuTree(shell: Shell, updatesOffered: boolean): Promise<void> {
  return shell.invoke('set_menu', { menu: appMenuTree({ checkForUpdates: updatesOffered ? () => {} : undefined }) }).then(() => {});
}

/** Sends the page's theme, and then the menu bar, to the host. */
function sendAppMenu(shell: Shell, updatesOffered: boolean): Promise<void> {
  // Before the bar is shown, so that it is first drawn in the page's theme.
  followTheme(shell);
  return sendMenuTree(shell, updatesOffered);
}

/** The update kind and the menu bar sent to the host over it, asked for as the page's code loads. */
export interface EarlyMenu {
  readonly kind: Promise<UpdateKind>;
  /** Rejects when the host refuses the menu. */
  readonly sent: Promise<void>;
}

/**
 * Asks for the update kind and sends the menu bar at once, before the workbench is made (which
 * then maps the items chosen): the bar is in place, and the web view has its size under it, before
 * the page is first laid out, rather than shrinking the laid-out page as the window shows it. The
 * bar goes in this task, not on the update kind's answer: the answer is read on the page's main
 * thread, which loads and makes the workbench first. It goes without "Check for Updates…", which
 * an answer other than "none" then adds (the bar keeps its size).
 */
export function sendAppMenuEarly(shell: Shell): EarlyMenu {
  const kind = readUpdateKind(shell);
  const first = sendAppMenu(shell, false);
  const sent = Promise.all([kind, first]).then(([answer]) => (answer === 'none' ? undefined : sendMenuTree(shell, true)));
  // Its failure is the workbench's to report, once it takes the menu over.
  sent.catch(() => {});
  return { kind, sent };
}

/**
 * Sends the menu bar to the host (unless `sent` says it was sent early) and maps the items chosen
 * to `actions`. Rejects when the host refuses the menu; the caller then goes on without one.
 */
export async function buildAppMenu(actions: MenuActions, shell: Shell = getShell(), sent?: Promise<void>): Promise<AppMenu> {
  let shown: readonly RecentItem[] = [];
  let generation = 0;
  shell.listen('menu', (payload) => {
    if (typeof payload === 'string') {
      if (!actionNames.has(payload)) return;
      actions[payload as MenuActionName]?.();
    } else if (typeof payload === 'object' && payload !== null && 'recent' in payload) {
      const chosen = shown.find((entry) => entry.path === (payload as { recent: unknown }).recent);
      if (chosen) actions.openRecent(chosen);
    }
  });
  await (sent ?? sendAppMenu(shell, actions.checkForUpdates !== undefined));
  return {
    async setRecent(items) {
      shown = items;
      // Each list goes whole in one call, numbered: a list that arrives after a newer one is dropped.
      await shell.invoke('set_recent_menu', { items: recentMenuItems(items), generation: ++generation });
    },
  };
}
