/**
 * The pattern library's store in the workbench: a file in the application-data folder in the
 * desktop program, local storage in a browser.
 */
import type { FileBridge } from '../../files/file-bridge';
import { createBrowserLibraryStore, createFileLibraryStore, libraryFileName, type LibraryStore } from '../../files/library';
import { pageReader } from '../../files/reader';

/**
 * Where the library file is, for the user: the data folder with the home folder as "~" when it is
 * the usual one below ~/.local/share, then " › " and the file's name.
 */
export function libraryPlace(dataFolder: string): string {
  const at = dataFolder.indexOf('/.local/share/');
  const shown = at > 0 ? `~${dataFolder.slice(at)}` : dataFolder;
  return `${shown} › ${libraryFileName}`;
}

/** The desktop program's file store, or the browser's store outside it. */
export async function createLibraryStore(files: FileBridge, isDesktop: boolean, dataFolder: () => Promise<string>): Promise<LibraryStore> {
  if (!isDesktop) return createBrowserLibraryStore();
  let where = libraryPlace('Glimmet’s data folder');
  try {
    where = libraryPlace(await dataFolder());
  } catch {
    // the place is only shown; the store works without it
  }
  return createFileLibraryStore({
    read: () => files.readAppDataBytes(libraryFileName),
    write: (text, was) => files.writeAppDataFileIfUnchanged(libraryFileName, text, was),
    decode: (file, how) => pageReader().library(file, how),
    where,
  });
}
