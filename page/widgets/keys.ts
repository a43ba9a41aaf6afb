/** How the page speaks about the keyboard: Mac glyphs on the Mac, Ctrl+, Alt+ and Shift+ elsewhere. */

/** True when the web view's platform names a Mac, iPhone or iPad. */
export const isMac: boolean =
  typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform ?? '');

/** A text with key glyphs, written for this system. */
export function keyLabel(text: string, mac: boolean = isMac): string {
  if (mac) return text;
  return text
    .replaceAll('⇧⌘', 'Ctrl+Shift+')
    .replaceAll('⌥⌘', 'Ctrl+Alt+')
    .replaceAll('⌘', 'Ctrl+')
    .replaceAll('⌥-', 'Alt-')
    .replaceAll('⌥', 'Alt+')
    .replaceAll('⇧', 'Shift+')
    .replaceAll('⌃', 'Ctrl+');
}
