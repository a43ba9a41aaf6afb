/** The maker's addresses, as texts to read (the page never opens them by itself). */
export const makerSite = 'corvel.se';
export const downloadPage = 'corvel.se/glimmet/download';
export const sourcePage = 'https://corvel.se/glimmet/source';
