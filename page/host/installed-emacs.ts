/** The page's question to the host about an installed Emacs, asked once for the page's life. */
import { engineVersions } from '../../flavors/registry';
import type { Shell } from '../../files/shell';

const asked = new WeakMap<Shell, Promise<string | null>>();

/**
 * The installed Emacs's version text, or null when none was found, the host's `emacs_version`
 * failed, or the page runs outside the desktop program. Every call shares the first answer.
 */
export function installedEmacsVersion(shell: Shell): Promise<string | null> {
  let answer = asked.get(shell);
  if (!answer) {
    answer = shell.isDesktop
      ? shell.invoke<unknown>('emacs_version').then(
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
