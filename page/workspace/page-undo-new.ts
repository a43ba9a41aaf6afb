/**
 * Undo, Redo and New over the workbench: what New clears besides the workspace (the opened file,
 * the project and its baseline, the Code tab's language, the open folder) and its Undo gives back.
 * What it keeps of the documents, and whether the open project may be left, it asks by the page's
 * commands; what it sets in the page's state it sends as events.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import { languagesForFlavor } from '../../workbench/code/tables';
import { byId } from '../widgets/element';
import { showToast } from '../widgets/toast';
import type { ApplyWorkspace } from './apply';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent } from '../../workbench/state/update';
import type { PageCommandTable } from '../../workbench/state/commands';
import { createUndoNew, type UndoNew } from './undo-new';
import type { OpenedFile, ProjectRef } from '../../workbench/workspace/workspace';

export interface PageUndoNewInputs {
  /** The page's state as it is now. */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /**
   * Asks the editors, the convert bar and the documents for what Undo, Redo and New do, and how far
   * the editors can undo and redo, what the documents keep and whether the open project may be left.
   */
  commands: PageCommandTable;
  snapshotWorkspace(options: { withText: boolean }): WorkspaceSnapshot;
  applyWorkspace: ApplyWorkspace;
  scheduleSave(): void;
}

/** Makes Undo, Redo and New, with the New button wired. */
export function createPageUndoNew(inputs: PageUndoNewInputs): UndoNew {
  const { state, send, commands } = inputs;
  const setCodeLanguage = (language: string) => send({ type: 'codeLanguageSet', language });
  const undoNew = createUndoNew({
    editorElements: { pattern: byId('pattern-editor'), replacement: byId('replace-editor'), text: byId('text-editor') },
    history: (editor) => commands.ask('history', editor),
    stepEditor: (editor, step) => commands.run('stepEditor', editor, step),
    setReplacement: (replacement) => commands.run('writeReplacement', replacement),
    focusPattern: () => commands.run('focusPattern'),
    undoButton: byId('undo'),
    redoButton: byId('redo'),
    flavor: () => state().flavor,
    replacing: () => state().replace,
    replacement: () => state().replacement,
    snapshotWorkspace: inputs.snapshotWorkspace,
    applyWorkspace: inputs.applyWorkspace,
    closeConvertBar: () => commands.run('closeConvertBar'),
    extras() {
      const { baseline, folder } = commands.ask('kept');
      return { openedFile: state().file, project: state().project, baseline, codeLanguage: state().codeLanguage, folder };
    },
    clearExtras(flavor) {
      send({ type: 'fileChanged', file: null });
      send({ type: 'projectChanged', project: null });
      commands.run('setBaseline', null);
      // The flavor's own first language, as the Code tab lists them.
      const language = languagesForFlavor(flavor)[0] ?? null;
      if (language !== null) setCodeLanguage(language);
      commands.run('closeFolder');
    },
    restoreExtras(kept) {
      send({ type: 'fileChanged', file: kept.openedFile as OpenedFile | null });
      send({ type: 'projectChanged', project: kept.project as ProjectRef | null });
      commands.run('setBaseline', kept.baseline);
      setCodeLanguage(kept.codeLanguage);
      if (kept.folder !== null) commands.run('reopenFolder', kept.folder);
    },
    scheduleSave: inputs.scheduleSave,
    showToast,
    confirmLeave: () => commands.ask('leave'),
  });
  byId('new-workspace').addEventListener('click', () => void undoNew.startOver());
  commands.add('dropStartOver', () => undoNew.dropStartOver());
  commands.add('refreshUndoButtons', () => undoNew.refreshUndoButtons());
  commands.add('undoFollows', (editor) => undoNew.editorFocused(editor));
  commands.add('startOver', () => void undoNew.startOver());
  commands.add('editFocused', (step) => undoNew.editFocused(step));
  commands.add('keepForUndo', (name) => undoNew.keepBeforeLoad(name));
  return undoNew;
}
