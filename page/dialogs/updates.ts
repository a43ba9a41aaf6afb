/**
 * Updates in the desktop program: whether they are offered (`readUpdateKind`), one check at a time
 * (`checkForUpdates`), and the dialog that shows a new version and installs it
 * (`showUpdateDialog`). The host finds, downloads, verifies and installs the package; the page
 * only asks and shows. Release notes enter the dialog as text, never as HTML.
 */
import { closeOnBackdrop } from '../widgets/backdrop';
import type { Shell } from '../../files/shell';
import { showToast } from '../widgets/toast';
import { versionText } from '../host/version';
import { downloadPage, makerSite } from '../workspace/maker';
import { messageOf } from '../../engines/contract';

/** "install", "none", or what else the host answers (such as "manual": the user can't replace the program). */
export type UpdateKind = string;

/** A download's progress, as the host reports it. */
export interface UpdateEvent {
  event: string;
  contentLength?: number;
  chunkLength?: number;
}

/** A newer version the host found. */
export interface Update {
  version: string;
  body?: string | null;
  downloadAndInstall(onEvent: (event: UpdateEvent) => void): Promise<void>;
}

export interface UpdateOptions {
  shell: Shell;
  /** Called once the update is installed, right before the restart (the page saves what it holds). */
  beforeRestart?: () => void;
  toast?: (message: string) => void;
}

export interface Updates {
  checkForUpdates(kind: UpdateKind, quiet: boolean): Promise<void>;
  showUpdateDialog(update: Update, kind: UpdateKind): HTMLDialogElement;
}

/** How long after start the quiet check runs, in milliseconds. */
export const quietCheckDelay = 8_000;

/** The update kind: "none" outside the desktop program or when the host can't say. */
export async function readUpdateKind(shell: Shell): Promise<UpdateKind> {
  if (!shell.isDesktop) return 'none';
  try {
    return String(await shell.invoke<unknown>('update_kind'));
  } catch {
    return 'none';
  }
}

/**
 * Asks the host for a newer version. One install at a time: a second `downloadAndInstall` while
 * one runs is refused at once, so its dialog never shows the other's progress as its own.
 */
export async function findUpdate(shell: Shell): Promise<Update | null> {
  const found = await shell.invoke<{ version: string; body?: string | null } | null>('update_check');
  if (!found) return null;
  return {
    version: found.version,
    body: found.body,
    async downloadAndInstall(onEvent) {
      if (installing) throw new Error('another update is being installed');
      installing = true;
      const stop = shell.listen('update-progress', (payload) => onEvent(payload as UpdateEvent));
      try {
        await shell.invoke('update_install', { version: found.version });
      } finally {
        stop();
        installing = false;
      }
    },
  };
}

let installing = false;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

export function createUpdates(options: UpdateOptions): Updates {
  const { shell } = options;
  const toast = options.toast ?? ((message: string) => void showToast(message));
  let checking = false;

  function showUpdateDialog(update: Update, kind: UpdateKind): HTMLDialogElement {
    const dialog = element('dialog', 'dialog update-dialog');
    dialog.setAttribute('aria-label', 'A new version of Glimmet');
    const notes = (update.body ?? '').trim();
    const status = element('p', 'update-status');
    status.setAttribute('role', 'status');
    const later = element('button', '', 'Later');
    later.type = 'button';
    later.addEventListener('click', () => dialog.close());
    const buttons = element('div', 'dialog-buttons');
    buttons.append(later);
    dialog.append(
      element('h2', '', `Glimmet ${update.version} is out`),
      element('p', 'update-now', `You have ${versionText}.`),
      element('div', 'update-notes', notes || `See ${makerSite} for what’s new.`),
      status,
      buttons,
    );
    if (kind === 'install') {
      const install = element('button', 'primary', 'Install and Restart');
      install.type = 'button';
      buttons.append(install);
      install.addEventListener('click', () => {
        later.disabled = install.disabled = true;
        status.textContent = 'Downloading…';
        let total = 0;
        let received = 0;
        update
          .downloadAndInstall((event) => {
            if (event.event === 'Started') {
              total = event.contentLength ?? 0;
            } else if (event.event === 'Progress') {
              received += event.chunkLength ?? 0;
              if (total !== 0) status.textContent = `Downloading… ${Math.min(100, Math.round((received * 100) / total))}%`;
            } else {
              status.textContent = 'Installing…';
            }
          })
          .then(
            () => {
              status.textContent = 'Starting the new version…';
              options.beforeRestart?.();
              return shell.invoke('restart');
            },
            (error: unknown) => {
              status.textContent = `The update didn’t install: ${messageOf(error)}. Glimmet is as it was; the download page has the new version too.`;
              later.disabled = install.disabled = false;
            },
          )
          .catch((error: unknown) => console.error(error));
      });
    } else {
      status.textContent = `Install it from ${downloadPage}, or with your package manager if it has Glimmet.`;
    }
    closeOnBackdrop(dialog);
    dialog.addEventListener('close', () => dialog.remove());
    document.body.append(dialog);
    dialog.showModal();
    return dialog;
  }

  async function checkForUpdates(kind: UpdateKind, quiet: boolean): Promise<void> {
    if (kind === 'none' || checking) return;
    checking = true;
    try {
      const update = await findUpdate(shell);
      if (update) showUpdateDialog(update, kind);
      else if (!quiet) toast(`Glimmet is up to date: ${versionText} is the newest.`);
    } catch (error) {
      if (!quiet) toast(`Couldn’t look for updates: ${messageOf(error)}`);
    } finally {
      checking = false;
    }
  }

  return { checkForUpdates, showUpdateDialog };
}
