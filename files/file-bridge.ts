/**
 * The page's one door to files and folders: its documents (files/document-files.ts) and the
 * folders it searches (files/folder-access.ts), with the replacement in many files and its undo
 * (files/folder-replace.ts), all through the host's file commands (files/file-wire.ts). Outside the
 * desktop program the page falls back to a file input and downloads where that makes sense, and
 * says so where it does not.
 */
import type { Shell } from './shell';
import { createDocumentFiles, type DocumentFiles } from './document-files';
import { createFolderAccess, type FolderAccess } from './folder-access';
import { createFolderReplace } from './folder-replace';

export { fileRecordFromBrowserFile, pathOnlyInDesktopMessage, type FileRecord } from './document-files';
export {
  backupStamp,
  backupsLinkMessage,
  folderFileLimit,
  folderOnlyInDesktopMessage,
  type FileChange,
  type FolderFile,
  type FolderRead,
  type ReplaceOutcome,
  type SearchFolder,
  type SkipTest,
} from './folder-types';
export { baseName, joinPath } from './paths';

/** The page's documents and the folders it searches, through one door. */
export interface FileBridge extends DocumentFiles, FolderAccess {}

export interface FileBridgeOptions {
  /** The clock that names backup folders. */
  now?: () => Date;
  /** The document whose title and file inputs the bridge uses; none in a worker or in Node. */
  document?: Document;
}

export function createFileBridge(shell: Shell, options: FileBridgeOptions = {}): FileBridge {
  const replace = createFolderReplace(shell, options.now ?? (() => new Date()));
  // Assigned onto the documents' object, whose getter (the address share links are built on)
  // must stay a getter.
  return Object.assign(createDocumentFiles(shell, options.document), createFolderAccess(shell, replace));
}
