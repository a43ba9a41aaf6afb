/**
 * The page's commands beyond its editors: Help and the engine check, Settings with the installed
 * Emacs it offers, whether the program can update itself, the recent files, projects and folders,
 * and the native menu's actions and bar over all of them. Each action reaches the page through
 * `CommandsInputs`.
 */
import type { Shell } from '../../files/shell';
import type { EmacsChoice } from '../host/installed-emacs';
import { getSettings } from '../host/settings';
import { readStored, writeStored } from '../host/storage';
import { createRecentItems, recentKey, type RecentItems } from '../../workbench/workspace/recent';
import { menuActions, wireNoticeHelp, type MenuActions } from '../panels/side-panel';
import { buildAppMenu, menuFailedMessage, type EarlyMenu } from './app-menu';
import { enterPressesPrimary } from '../widgets/dialog-enter';
import { closeOnBackdrop } from '../widgets/backdrop';
import { byId } from '../widgets/element';
import type { Documents } from '../workspace/documents';
import type { UndoNew } from '../workspace/undo-new';
import { openAboutDialog, openLicensesDialog } from './about';
import { createEngineCheckDialog } from './engine-check-dialog';
import type { HelpDialog } from './help';
import { createLazyHelp } from './lazy-help';
import { createLazySettingsDialog, type SettingsDialog } from './settings-dialog';
import { createUpdates, quietCheckDelay, readUpdateKind } from './updates';

export interface CommandsInputs {
  shell: Shell;
  /** The documents the menu opens and saves; read at each use (they are replaced once made). */
  documents(): Documents;
  undoNew: UndoNew;
  /** Which Emacs runs the `emacs` flavor: asked once the Settings dialog can show it. */
  emacs: EmacsChoice;
  runPattern(): void;
  /** The next and previous match in the text. */
  stepMatch(direction: 1 | -1): void;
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
  const { shell, given, undoNew } = inputs;

  // The engine check dialog and Help, with the help buttons of the engine warning and the Emacs
  // notice. Help's own dialog wires the help button and F1.
  const engineCheckDialog = createEngineCheckDialog();
  const checkEngine = given.engineCheck ?? (() => engineCheckDialog.open());
  // Help says whether this build looks for new versions, once the host has said (it answers at start).
  let updatesOffered = false;
  const help =
    given.help ??
    createLazyHelp(byId('help'), {
      'javascript-engine': { label: 'Check the JavaScript engine', run: checkEngine },
      about: { label: 'Third-party licenses', run: () => openLicensesDialog() },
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
    open: () => inputs.documents().open(),
    openProject: () => inputs.documents().openProject(),
    openFolder: () => inputs.documents().openFolder(),
    startOver: () => void undoNew.startOver(),
    openRecent: (item) => inputs.documents().openRecent(item),
    clearRecent: () => inputs.documents().clearRecent(),
    save: () => void inputs.documents().save(),
    saveAs: () => void inputs.documents().saveAs(),
    nextMatch: () => inputs.stepMatch(1),
    previousMatch: () => inputs.stepMatch(-1),
    help: () => help.open(),
    checkEngine,
    about: given.about ?? (() => openAboutDialog(shell)),
    undo: () => undoNew.editFocused('undo'),
    redo: () => undoNew.editFocused('redo'),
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
