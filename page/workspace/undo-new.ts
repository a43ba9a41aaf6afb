/**
 * Undo, Redo and New. The top bar's Undo and Redo act on the editor that last had the focus, so
 * they work while the focus is elsewhere. New empties the workspace in one step and keeps what
 * was there in one `StartOverRecord`, so that one Undo (the button, Ctrl+Z outside the editors,
 * or the toast's action) brings it all back; user input in an editor forgets the record.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import type { FlavorId } from '../../flavors/registry';
import type { EditorName } from '../../workbench/state/update';
import { keyLabel } from '../widgets/keys';
import type { Toast, ToastAction } from '../widgets/toast';

const shownNames: Record<EditorName, string> = { pattern: 'the pattern', replacement: 'the replacement', text: 'the text' };

/** The page's state beyond the workspace that New clears and its Undo gives back. */
export interface PageExtras {
  openedFile: unknown;
  project: unknown;
  baseline: unknown;
  codeLanguage: string;
  /** The Files view's open folder. */
  folder: unknown;
}

/** What New keeps so that one Undo brings the workspace back. */
export interface StartOverRecord extends PageExtras {
  /** The workspace with its text. */
  workspace: WorkspaceSnapshot;
  replacing: boolean;
  /** The replacement editor's text (the snapshot has it only in Replace mode). */
  replacement: string;
  /**
   * The name of the library entry whose load replaced the workspace, when the record was kept for
   * that and not for New: the load left the file, project, language and folder as they were.
   */
  loaded?: string;
}

export interface UndoNewHost {
  /** Where each editor stands: a key there is the editor's. */
  editorElements: Readonly<Record<EditorName, HTMLElement>>;
  /** How many steps the editor can undo and redo. */
  history(editor: EditorName): { undo: number; redo: number };
  /** Undoes or redoes in the editor, which takes the focus. */
  stepEditor(editor: EditorName, step: 'undo' | 'redo'): void;
  /** Sets the replacement editor's whole text. */
  setReplacement(text: string): void;
  focusPattern(): void;
  undoButton: HTMLButtonElement;
  redoButton: HTMLButtonElement;
  flavor(): FlavorId;
  replacing(): boolean;
  /** The replacement as it is now. */
  replacement(): string;
  snapshotWorkspace(options: { withText: boolean }): WorkspaceSnapshot;
  applyWorkspace(snapshot: WorkspaceSnapshot, options?: { record?: boolean }): void;
  closeConvertBar(): void;
  extras(): PageExtras;
  /** Forgets the opened file, closes the project and the open folder, sets the Code tab's language for the flavor. */
  clearExtras(flavor: FlavorId): void;
  /** Gives the kept state back: file and its label, project and baseline, language, folder. */
  restoreExtras(extras: PageExtras): void;
  scheduleSave(): void;
  showToast(message: string, action: ToastAction): Toast;
  /** Asks before the open project is left; true to go on. */
  confirmLeave(): Promise<boolean>;
}

export interface UndoNew {
  refreshUndoButtons(): void;
  /** The editor took the focus: Undo and Redo act on it now. */
  editorFocused(editor: EditorName): void;
  undoInEditor(): void;
  redoInEditor(): void;
  /** The menu's Undo or Redo: in the focused text field its own, else as the buttons. */
  editFocused(which: 'undo' | 'redo'): void;
  startOver(): Promise<void>;
  /**
   * Keeps the workspace as it is before the library entry `name` replaces it, so that one Undo (as
   * after New) brings back the pattern, flags, tests, replacement and text the user had.
   */
  keepBeforeLoad(name: string): void;
  undoStartOver(): void;
  dropStartOver(): void;
  /** The kept record while an Undo of New is possible. */
  readonly pending: StartOverRecord | null;
  readonly lastFocused: EditorName;
}

export const startedOverMessage = 'Started over.';

/** The Undo button's title: for the pending record (New, or the load of the entry it names), else for the editor. */
export function undoTitle(pending: boolean | { loaded?: string }, editor: EditorName): string {
  if (pending === false) return keyLabel(`Undo in ${shownNames[editor]} (⌘Z)`);
  const loaded = typeof pending === 'object' ? pending.loaded : undefined;
  return keyLabel(`Undo ${loaded === undefined ? 'New' : `loading “${loaded}”`}: bring back what was there (⌘Z)`);
}

export function loadedMessage(name: string): string {
  return `Loaded “${name}”.`;
}

export function redoTitle(editor: EditorName): string {
  return keyLabel(`Redo in ${shownNames[editor]} (⇧⌘Z)`);
}

/** True when a key's target is a place that edits text on its own (its own undo applies there). */
const editsText = (target: EventTarget | null) =>
  target instanceof Element && target.closest('input, textarea, select, .cm-editor') !== null;

/** Wires Undo, Redo and New over the page's editors and buttons and the document's keys. */
export function createUndoNew(host: UndoNewHost): UndoNew {
  const { editorElements, undoButton, redoButton } = host;
  let lastFocused: EditorName = 'pattern';
  let record: StartOverRecord | null = null;
  let toast: Toast | null = null;
  let starting = false;
  let queued = false;

  function refreshUndoButtons(): void {
    queued = false;
    const depths = host.history(lastFocused);
    undoButton.disabled = record === null && depths.undo === 0;
    undoButton.title = undoTitle(record ?? false, lastFocused);
    redoButton.disabled = record !== null || depths.redo === 0;
    redoButton.title = redoTitle(lastFocused);
  }

  /** Queues one refresh however many updates come in a row. */
  function queueRefresh(): void {
    if (queued) return;
    queued = true;
    queueMicrotask(refreshUndoButtons);
  }

  function undoInEditor(): void {
    if (record) return undoStartOver();
    host.stepEditor(lastFocused, 'undo');
  }

  function redoInEditor(): void {
    host.stepEditor(lastFocused, 'redo');
  }

  function editFocused(which: 'undo' | 'redo'): void {
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement || focused instanceof HTMLTextAreaElement) {
      // A plain field keeps its typing in the document's own history.
      document.execCommand(which);
    } else if (which === 'undo') {
      undoInEditor();
    } else {
      redoInEditor();
    }
  }

  /** Keeps the record of the workspace as it is, replacing any older one. */
  function keep(loaded?: string): void {
    const workspace = host.snapshotWorkspace({ withText: true });
    const replacing = host.replacing();
    const replacement = workspace.replacement ?? host.replacement();
    const kept: StartOverRecord = { workspace, replacing, replacement, ...host.extras() };
    if (loaded !== undefined) kept.loaded = loaded;
    toast?.dismiss();
    record = kept;
  }

  function keepBeforeLoad(name: string): void {
    keep(name);
    toast = host.showToast(loadedMessage(name), { label: 'Undo', run: undoStartOver });
    refreshUndoButtons();
  }

  async function startOver(): Promise<void> {
    // A second New while the first still asks about the project would open the open dialog again.
    if (starting) return;
    starting = true;
    try {
      if (!(await host.confirmLeave())) return;
    } finally {
      starting = false;
    }
    const flavor = host.flavor();
    keep();
    host.closeConvertBar();
    host.applyWorkspace({ flavor, pattern: '', flags: 'g', text: '' });
    host.setReplacement('');
    host.clearExtras(flavor);
    toast = host.showToast(startedOverMessage, { label: 'Undo', run: undoStartOver });
    refreshUndoButtons();
    host.scheduleSave();
    host.focusPattern();
  }

  function undoStartOver(): void {
    const kept = record;
    if (!kept) return;
    dropStartOver();
    host.applyWorkspace(kept.workspace, { record: false });
    if (!kept.replacing) host.setReplacement(kept.replacement);
    if (kept.loaded === undefined) host.restoreExtras(kept);
    host.scheduleSave();
    host.focusPattern();
  }

  function dropStartOver(): void {
    if (!record) return;
    record = null;
    toast?.dismiss();
    toast = null;
    refreshUndoButtons();
  }

  // While a record is pending, Ctrl+Z in the editors too brings back everything New or a load
  // replaced: their own undo would bring back that editor's text alone, and leave the rest gone.
  document.addEventListener(
    'keydown',
    (event) => {
      if (record === null || !(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.key.toLowerCase() !== 'z') return;
      const target = event.target instanceof Node ? event.target : null;
      if (target === null || !(['pattern', 'replacement', 'text'] as const).some((name) => editorElements[name].contains(target))) return;
      event.preventDefault();
      event.stopPropagation();
      undoStartOver();
    },
    { capture: true },
  );
  undoButton.addEventListener('click', undoInEditor);
  redoButton.addEventListener('click', redoInEditor);
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key === 'n' && !event.shiftKey) {
      event.preventDefault();
      void startOver();
    } else if (key === 'z' && !editsText(event.target)) {
      event.preventDefault();
      if (event.shiftKey) redoInEditor();
      else undoInEditor();
    }
  });
  refreshUndoButtons();

  return {
    refreshUndoButtons: queueRefresh,
    editorFocused(editor) {
      lastFocused = editor;
      queueRefresh();
    },
    undoInEditor,
    redoInEditor,
    editFocused,
    startOver,
    keepBeforeLoad,
    undoStartOver,
    dropStartOver,
    get pending() {
      return record;
    },
    get lastFocused() {
      return lastFocused;
    },
  };
}
