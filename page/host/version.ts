/** The version help, the About dialog and the update dialog show. */
export const versionText = '0.9.18 (RC 1)';
