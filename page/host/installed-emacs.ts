/**
 * The page's question to the host about an installed Emacs, asked once for the page's life, and
 * the choice it leads to between that Emacs and Emacs* for the `emacs` flavor's runs.
 */
import { engineVersions, type FlavorId } from '../../flavors/registry';
import type { Shell } from '../../files/shell';
import { afterFirstFrame } from './first-frame';
import { getSettings, subscribeSettings } from './settings';

const asked = new WeakMap<Shell, Promise<string | null>>();

/**
 * The installed Emacs's version text, or null when none was found, the host's `emacs_version`
 * failed, or the page runs outside the desktop program. Every call shares the first answer. The
 * host starts Emacs to ask it, so the question waits for the page's first frame.
 */
export function installedEmacsVersion(shell: Shell): Promise<string | null> {
  let answer = asked.get(shell);
  if (!answer) {
    answer = shell.isDesktop
      ? afterFirstFrame().then(() => shell.invoke<unknown>('emacs_version')).then(
          (version) => (typeof version === 'string' && version !== '' ? version : null),
          () => null,
        )
      : Promise.resolve(null);
    asked.set(shell, answer);
  }
  return answer;
}

/** The text of the note under the pattern for the `emacs` flavor. */
export function emacsNoticeText(installed: string | null): string {
  return installed !== null
    ? `Running in GNU Emacs ${installed}, installed on this computer (Settings → Emacs flavor).`
    : `Emacs* is Glimmet’s own engine for Emacs’s regular expressions, not GNU Emacs: written from how Emacs behaves${
        engineVersions.emacs ? ` and checked against Emacs ${engineVersions.emacs}` : ''
      }.`;
}

/** Which Emacs runs the `emacs` flavor, and the notice under the pattern that says so. */
export interface EmacsChoice {
  /** The installed Emacs's version when runs of the `emacs` flavor go to it, else null. */
  forRuns(): string | null;
  /** Shows the notice under the `emacs` flavor, hides it under any other. */
  showNotice(): void;
  /**
   * Asks the host once for an installed Emacs; from then on follows the Emacs setting, running
   * the pattern again under the `emacs` flavor when what runs it changes.
   */
  follow(found: (version: string | null) => void, runPattern: () => void): void;
}

/** The notice under the pattern that names which Emacs runs the `emacs` flavor: its box, and the
 * line of text in it. */
export interface EmacsNotice {
  box: HTMLElement;
  line: HTMLElement;
}

export function createEmacsChoice(shell: Shell, flavor: () => FlavorId, { box: notice, line: noticeLine }: EmacsNotice): EmacsChoice {
  // No installed Emacs is known until the host answers.
  let installed: string | null = null;
  const forRuns = () => (getSettings().emacsEngine === 'installed' ? installed : null);
  function showNotice(): void {
    notice.hidden = flavor() !== 'emacs';
    noticeLine.textContent = emacsNoticeText(forRuns());
  }
  return {
    forRuns,
    showNotice,
    follow(found, runPattern) {
      void installedEmacsVersion(shell).then((version) => {
        installed = version;
        found(version);
        showNotice();
        if (version !== null && flavor() === 'emacs') runPattern();
        let engine = getSettings().emacsEngine;
        subscribeSettings((settings) => {
          if (settings.emacsEngine === engine) return;
          engine = settings.emacsEngine;
          showNotice();
          if (flavor() === 'emacs') runPattern();
        });
      });
    },
  };
}
