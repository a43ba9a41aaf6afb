/**
 * The commands the documents carry out for the other parts: what the menu asks of them, the file
 * label, the Collect dialog, the saved baseline, the open folder kept and restored by New, and the
 * question whether the open project may be left.
 */
import type { PageCommandTable } from '../../workbench/state/commands';
import type { DocumentsAsk, MatchesToCollect } from '../../workbench/state/update';
import type { PageState } from '../../workbench/workspace/page-state';
import type { FilesView, FolderKeeper } from '../files/files-view';
import type { Documents, PageDocuments } from './documents';

/** The documents' parts the commands reach. */
export interface DocumentsParts {
  readonly pageDocuments: Pick<PageDocuments, 'recordWritten' | 'showFileLabel' | 'openDroppedFile'>;
  /** The documents the menu and New reach: the given ones, else the page's own. */
  readonly documents: Documents;
  readonly filesView: Pick<FilesView, 'refresh'> | undefined;
  readonly folderKeeper: FolderKeeper | undefined;
  confirmLeave(): Promise<boolean>;
  collectFromMatches(update: MatchesToCollect): void;
}

export function addDocumentsCommands(commands: PageCommandTable, docs: DocumentsParts, state: () => PageState): void {
  const { documents } = docs;
  commands.add('refreshFolderSearch', () => {
    if (state().textMode === 'files') docs.filesView?.refresh();
  });
  commands.add('documentsWritten', () => docs.pageDocuments.recordWritten());
  commands.add('showFileLabel', () => docs.pageDocuments.showFileLabel());
  commands.add('openDroppedFile', (file) => void docs.pageDocuments.openDroppedFile(file));
  commands.add('openCollect', (found) => docs.collectFromMatches(found));
  commands.add('runDocuments', (ask) => runDocuments(documents, ask));
  commands.add('setBaseline', (baseline) => {
    documents.baseline = baseline;
    documents.refreshFileLabel();
  });
  commands.add('closeFolder', () => {
    const keeper = docs.folderKeeper;
    if (keeper && keeper.folder() !== null) keeper.close();
  });
  commands.add('reopenFolder', (folder) => docs.folderKeeper?.reopen(folder));
  commands.add('leave', () => docs.confirmLeave());
  commands.add('kept', () => ({ baseline: documents.baseline, folder: docs.folderKeeper?.folder() ?? null }));
}

/** What the menu asked of the documents. */
function runDocuments(documents: Documents, ask: DocumentsAsk): void {
  switch (ask.command) {
    case 'open': return documents.open();
    case 'openProject': return documents.openProject();
    case 'openFolder': return documents.openFolder();
    case 'openRecent': return documents.openRecent(ask.item);
    case 'clearRecent': return documents.clearRecent();
    case 'save': return void documents.save();
    case 'saveAs': return void documents.saveAs();
  }
}
