/**
 * Undo, Redo and New over the workbench: what New clears besides the workspace (the opened file,
 * the project and its baseline, the Code tab's language, the open folder) and its Undo gives back.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import { languagesForFlavor } from '../../workbench/code/tables';
import type { FolderKeeper } from '../files/files-view';
import { byId } from '../widgets/element';
import { showToast } from '../widgets/toast';
import type { ApplyWorkspace } from './apply';
import type { Documents } from './documents';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent } from '../../workbench/state/update';
import type { PageStore } from '../../workbench/state/store';
import { createUndoNew, type UndoNew } from './undo-new';
import type { OpenedFile, ProjectRef } from '../../workbench/workspace/workspace';

export interface PageUndoNewInputs {
  state: Readonly<PageState>;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** Reads how far the editors can undo and redo through the page's state. */
  read: PageStore['read'];
  /** The documents, read at each use (they are replaced once made). */
  documents(): Documents;
  /** What New closes and its Undo reopens, once there is one. */
  folderKeeper(): FolderKeeper | undefined;
  snapshotWorkspace(options: { withText: boolean }): WorkspaceSnapshot;
  applyWorkspace: ApplyWorkspace;
  scheduleSave(): void;
}

/** Makes Undo, Redo and New, with the New button wired. */
export function createPageUndoNew(inputs: PageUndoNewInputs): UndoNew {
  const { state, send, documents, folderKeeper } = inputs;
  const setCodeLanguage = (language: string) => send({ type: 'codeLanguageSet', language });
  const undoNew = createUndoNew({
    editorElements: { pattern: byId('pattern-editor'), replacement: byId('replace-editor'), text: byId('text-editor') },
    history: (editor) => inputs.read({ reading: 'history', editor }),
    stepEditor: (editor, step) => send({ type: 'editorStepAsked', editor, step }),
    setReplacement: (replacement) => send({ type: 'replacementSet', replacement }),
    focusPattern: () => send({ type: 'patternFocusAsked' }),
    undoButton: byId('undo'),
    redoButton: byId('redo'),
    flavor: () => state.flavor,
    replacing: () => state.replace,
    replacement: () => state.replacement,
    snapshotWorkspace: inputs.snapshotWorkspace,
    applyWorkspace: inputs.applyWorkspace,
    closeConvertBar: () => send({ type: 'convertBarCloseAsked' }),
    extras: () => ({
      openedFile: state.file,
      project: state.project,
      baseline: documents().baseline,
      codeLanguage: state.codeLanguage,
      folder: folderKeeper()?.folder() ?? null,
    }),
    clearExtras(flavor) {
      send({ type: 'fileChanged', file: null });
      send({ type: 'projectChanged', project: null });
      documents().baseline = null;
      documents().refreshFileLabel();
      // The flavor's own first language, as the Code tab lists them.
      const language = languagesForFlavor(flavor)[0] ?? null;
      if (language !== null) setCodeLanguage(language);
      const keeper = folderKeeper();
      if (keeper && keeper.folder() !== null) keeper.close();
    },
    restoreExtras(kept) {
      send({ type: 'fileChanged', file: kept.openedFile as OpenedFile | null });
      send({ type: 'projectChanged', project: kept.project as ProjectRef | null });
      documents().baseline = kept.baseline;
      documents().refreshFileLabel();
      setCodeLanguage(kept.codeLanguage);
      if (kept.folder !== null) folderKeeper()?.reopen(kept.folder);
    },
    scheduleSave: inputs.scheduleSave,
    showToast,
    editedProject: () => documents().editedProject(),
    saveProject: () => documents().save(),
  });
  byId('new-workspace').addEventListener('click', () => void undoNew.startOver());
  return undoNew;
}
