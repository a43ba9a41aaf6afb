/**
 * The page's commands beyond its editors: Help and the engine check, Settings with the installed
 * Emacs it offers, whether the program can update itself, the recent files, projects and folders,
 * and the native menu's actions and bar over all of them. What an action asks of the documents,
 * Undo and New or the matches it asks by name in the page's command table.
 */
import type { Shell } from '../../files/shell';
import type { EmacsChoice } from '../host/installed-emacs';
import { getSettings } from '../host/settings';
import { readStored, writeStored } from '../host/storage';
import { createRecentItems, recentKey, type RecentItems } from '../../workbench/workspace/recent';
import { buildAppMenu, menuActions, menuFailedMessage, type EarlyMenu, type MenuActions } from './app-menu';
import { enterPressesPrimary } from '../widgets/dialog-enter';
import { closeOnBackdrop } from '../widgets/backdrop';
import { byId } from '../widgets/element';
import type { DocumentsAsk } from '../../workbench/state/update';
import type { PageCommandRunner } from '../../workbench/state/commands';
import type { HelpDialog } from './help';
import { createLazyHelp } from './lazy-help';
import { createLazySettingsDialog, type SettingsDialog } from './settings-dialog';
import { createUpdates, quietCheckDelay, readUpdateKind } from './updates';

export interface CommandsInputs {
  shell: Shell;
  /** Asks for the page's commands: what the menu asks of the documents, Undo and New and the matches. */
  commands: PageCommandRunner;
  /** Which Emacs runs the `emacs` flavor: asked once the Settings dialog can show it. */
  emacs: EmacsChoice;
  runPattern(): void;
  /** Writes the workspace record now (before a restart into a new version). */
  writeWorkspaceRecord(): void;
  /** Given dialogs, in place of the page's own. */
  given: { help?: HelpDialog; engineCheck?(): void; about?(): void };
  /** The update kind and the menu bar, when the page's entry asked and sent them already. */
  earlyMenu?: EarlyMenu;
}

export interface Commands {
  readonly help: HelpDialog;
  readonly settingsDialog: SettingsDialog;
  /** The native menu's actions. */
  readonly menu: MenuActions;
  /** The recent files, projects and folders (the native menu listens to it). */
  readonly recent: RecentItems;
  /** The update kind, once known; by then `menu.checkForUpdates` is set when updates are offered. */
  readonly updateKind: Promise<string>;
}

export function createCommands(inputs: CommandsInputs): Commands {
  const { shell, given, commands } = inputs;
  const documents = (ask: DocumentsAsk) => commands.run('runDocuments', ask);

  // The engine check dialog and Help, with the help buttons of the engine warning and the Emacs
  // notice. Help's own dialog wires the help button and F1.
  // The engine check, About and the licences are loaded when first opened: the start needs none.
  const engineCheckDialog = firstUse(() => import('./engine-check-dialog').then(({ createEngineCheckDialog }) => createEngineCheckDialog()));
  const checkEngine = given.engineCheck ?? (() => engineCheckDialog((dialog) => dialog.open()));
  const about = firstUse(() => import('./about'));
  // Help says whether this build looks for new versions, once the host has said (it answers at start).
  let updatesOffered = false;
  const help =
    given.help ??
    createLazyHelp(byId('help'), {
      'javascript-engine': { label: 'Check the JavaScript engine', run: checkEngine },
      about: { label: 'Third-party licenses', run: () => about(({ openLicensesDialog }) => openLicensesDialog()) },
    }, undefined, () => ({ updates: updatesOffered }));
  if (given.help) byId('help').addEventListener('click', () => help.open());
  wireNoticeHelp(help);

  // The static dialogs close on their backdrop, as every dialog of the page does.
  for (const dialog of document.querySelectorAll<HTMLDialogElement>('dialog.dialog')) closeOnBackdrop(dialog);
  // Enter in a dialog's field presses its primary button, in every dialog, those made later too.
  enterPressesPrimary(document);

  // In the desktop app the library is a file in the application-data folder, not browser storage.
  if (shell.isDesktop) {
    const hint = document.querySelector('#save-dialog .dialog-hint');
    if (hint) hint.textContent = 'Saved in Glimmet’s library on this computer. Use Export in the library to keep a backup.';
  }

  // Settings: in the desktop app the menu opens them and the dialog holds the theme.
  if (shell.isDesktop) {
    byId('settings').hidden = true;
    byId('theme').hidden = true;
  }
  const settingsDialog = createLazySettingsDialog(byId('settings'));

  // The installed Emacs, asked once; from then on the Emacs setting is followed.
  inputs.emacs.follow((version) => settingsDialog.showEmacs(version), inputs.runPattern);

  // Whether the program can update itself: then the Updates setting, the quiet check after start
  // and the menu's check (set on `menu` once the kind is known, before `updateKind` settles). The
  // native menu bar is built once the kind is known, so it shows the check only when it works.
  const updates = createUpdates({ shell, beforeRestart: () => inputs.writeWorkspaceRecord() });
  const updateKind = shell.isDesktop
    ? (inputs.earlyMenu?.kind ?? readUpdateKind(shell)).then((kind) => {
        if (kind !== 'none') {
          updatesOffered = true;
          settingsDialog.showUpdates();
          const check = (quiet: boolean) => void updates.checkForUpdates(kind, quiet);
          if (getSettings().updateChecks === 'on') setTimeout(() => check(true), quietCheckDelay);
          menu.checkForUpdates = () => check(false);
        }
        void startAppMenu(kind !== 'none');
        return kind;
      })
    : Promise.resolve('none');

  // The native menu's actions (the menu bar itself is built by the desktop shell's page side).
  const menu = menuActions({
    settings: () => settingsDialog.open(),
    open: () => documents({ command: 'open' }),
    openProject: () => documents({ command: 'openProject' }),
    openFolder: () => documents({ command: 'openFolder' }),
    startOver: () => commands.run('startOver'),
    openRecent: (item) => documents({ command: 'openRecent', item }),
    clearRecent: () => documents({ command: 'clearRecent' }),
    save: () => documents({ command: 'save' }),
    saveAs: () => documents({ command: 'saveAs' }),
    nextMatch: () => commands.run('stepMatch', 1),
    previousMatch: () => commands.run('stepMatch', -1),
    help: () => help.open(),
    checkEngine,
    about: given.about ?? (() => about(({ openAboutDialog }) => openAboutDialog(shell))),
    undo: () => commands.run('editFocused', 'undo'),
    redo: () => commands.run('editFocused', 'redo'),
  });

  // The recent files, projects and folders, for the native menu's Open Recent.
  const recent = createRecentItems({ read: () => readStored(recentKey), write: (text) => writeStored(recentKey, text) });

  /** The native menu bar, once the update kind is known; the page goes on without it if it fails. */
  async function startAppMenu(offered: boolean): Promise<void> {
    try {
      const bar = await buildAppMenu({ ...menu, checkForUpdates: offered ? menu.checkForUpdates : undefined }, shell, inputs.earlyMenu?.sent);
      recent.onRecentChange((items) => {
        bar.setRecent(items).catch((error: unknown) => console.error(menuFailedMessage, error));
      });
    } catch (error) {
      console.error(menuFailedMessage, error);
    }
  }

  return { help, settingsDialog, menu, recent, updateKind };
}

/**
 * What `load` gives, loaded on the first call and handed to each call's `use`; a load that fails
 * is reported and tried again on the next call.
 */
function firstUse<T>(load: () => Promise<T>): (use: (loaded: T) => void) => void {
  let loading: Promise<T> | null = null;
  return (use) => {
    const pending = (loading ??= load());
    pending.then(use, (error: unknown) => {
      if (loading === pending) loading = null;
      console.error(error);
    });
  };
}

/** The help buttons of the engine warning and the Emacs notice, opening Help at their topics;
 * hidden while there is no Help. */
export function wireNoticeHelp(help: { open(topic: string): void } | undefined): void {
  const buttons: [string, string][] = [['engine-warning-help', 'javascript-engine'], ['emacs-notice-help', 'emacs-star']];
  for (const [id, topic] of buttons) {
    const button = byId(id);
    button.hidden = !help;
    if (help) button.addEventListener('click', () => help.open(topic));
  }
}
