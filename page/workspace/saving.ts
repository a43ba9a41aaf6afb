/**
 * The keeping of the page's state: the stored record read at start, and one timer, re-armed by
 * every change, that writes it; a write the web view's storage refuses is said once, until a write
 * succeeds again.
 */
import type { Shell } from '../../files/shell';
import { showToast } from '../widgets/toast';
import { readStoredJson, writeStored } from '../host/storage';
import {
  buildWorkspaceRecord, defaultWorkspaceRecord, readWorkspaceRecord, workspaceKey, type WorkspaceRecord,
} from '../../workbench/workspace/workspace';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageCommandTable } from '../../workbench/state/commands';

export const saveDelay = 300;

export const saveFailedMessage =
  'Glimmet couldn’t keep your workspace: the web view’s storage refused it (it may be full). ' +
  'Changes from now on may be gone the next time Glimmet starts.';

/** The stored record, or the default record when none is stored or it cannot be read. */
export function loadWorkspaceRecord(): WorkspaceRecord {
  return readWorkspaceRecord(readStoredJson(workspaceKey)) ?? defaultWorkspaceRecord();
}

/** Stores the record; false when storage refused it (full, or not allowed). */
export function storeWorkspaceRecord(record: WorkspaceRecord): boolean {
  return writeStored(workspaceKey, JSON.stringify(record));
}

export interface SavingInputs {
  shell: Shell;
  /** The page's state as it is now, the record's whole source. */
  state(): PageState;
  /** The page's command table: saving adds its own, and tells the documents when the record was written (they compare it with what was opened). */
  commands: PageCommandTable;
}

export interface Saving {
  /** Writes the record a moment after the last call. */
  scheduleSave(): void;
  /** Writes the record now. */
  writeWorkspaceRecord(): void;
}

export function createSaving({ shell, state, commands }: SavingInputs): Saving {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let failureShown = false;
  function scheduleSave(): void {
    clearTimeout(timer);
    timer = setTimeout(writeWorkspaceRecord, saveDelay);
  }
  function writeWorkspaceRecord(): void {
    clearTimeout(timer);
    const stored = storeWorkspaceRecord(buildWorkspaceRecord(state()));
    if (stored) failureShown = false;
    else if (!failureShown) {
      failureShown = true;
      showToast(saveFailedMessage);
    }
    commands.run('documentsWritten');
  }
  // The window is closing: what would have been saved in a moment is saved now.
  shell.listen('closing', () => writeWorkspaceRecord());
  commands.add('save', () => scheduleSave());
  return { scheduleSave, writeWorkspaceRecord };
}
