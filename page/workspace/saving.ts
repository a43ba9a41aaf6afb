/**
 * The page's state as the workbench holds it, read from the stored record at start, and its
 * keeping: one timer, re-armed by every change, writes the record; a write the web view's storage
 * refuses is said once, until a write succeeds again.
 */
import type { Shell } from '../../files/shell';
import type { Editors } from '../editors/editors';
import type { ReplaceMode } from '../editors/replace-mode';
import { showToast } from '../widgets/toast';
import { buildWorkspaceRecord, codeLanguageIds, storeWorkspaceRecord, type WorkspaceRecord, type WorkspaceState } from './workspace';

export const saveDelay = 300;

export const saveFailedMessage =
  'Glimmet couldn’t keep your workspace: the web view’s storage refused it (it may be full). ' +
  'Changes from now on may be gone the next time Glimmet starts.';

/**
 * The page state the record mirrors; the pattern, replacement and text live in their editors.
 * The flags are a set the flag buttons change in place.
 */
export type PageState = Omit<WorkspaceState, 'pattern' | 'text' | 'replace' | 'replacement' | 'replacementEscapes' | 'flagSet'> & {
  flagSet: Set<string>;
};

/** The page state of a stored record, with the defaults for what it lacks. */
export function pageStateOf(record: WorkspaceRecord): PageState {
  const flavor = record.flavor ?? 'javascript';
  return {
    flavor,
    patternFlavor: record.patternFlavor ?? flavor,
    flagSet: new Set(record.flags),
    tab: record.tab ?? 'explain',
    matchView: record.matchView ?? 'details',
    explainAs: record.explainAs ?? 'tree',
    codeLanguage: record.codeLanguage ?? codeLanguageIds[0],
    codeOperation: record.codeOperation ?? 'find',
    textMode: record.textMode ?? 'text',
    folder: record.folder ?? null,
    tests: record.tests ?? { match: [], noMatch: [] },
    pipeline: record.pipeline ?? [],
    side: record.side ?? true,
    file: record.file ?? null,
    project: record.project ?? null,
  };
}

export interface SavingInputs {
  shell: Shell;
  state: PageState;
  editors: Editors;
  replaceMode: ReplaceMode;
  /** The record was written (the documents compare it with what was opened). */
  written(): void;
}

export interface Saving {
  /** Writes the record a moment after the last call. */
  scheduleSave(): void;
  /** Writes the record now. */
  writeWorkspaceRecord(): void;
}

export function createSaving({ shell, state, editors, replaceMode, written }: SavingInputs): Saving {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let failureShown = false;
  function scheduleSave(): void {
    clearTimeout(timer);
    timer = setTimeout(writeWorkspaceRecord, saveDelay);
  }
  function writeWorkspaceRecord(): void {
    clearTimeout(timer);
    const stored = storeWorkspaceRecord(
      buildWorkspaceRecord({
        ...state,
        pattern: editors.pattern.state.doc.toString(),
        text: editors.text.state.doc,
        replace: replaceMode.replacing,
        replacement: editors.replacement.state.doc.toString(),
        replacementEscapes: replaceMode.escapes,
      }),
    );
    if (stored) failureShown = false;
    else if (!failureShown) {
      failureShown = true;
      showToast(saveFailedMessage);
    }
    written();
  }
  // The window is closing: what would have been saved in a moment is saved now.
  shell.listen('closing', () => writeWorkspaceRecord());
  return { scheduleSave, writeWorkspaceRecord };
}
