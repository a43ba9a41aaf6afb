/**
 * A workspace snapshot put into the page (a library entry, a history step, a project, New and its
 * undo) and the page taken as a snapshot (saving to the library, a project, New).
 */
import { hasTestCases, type WorkspaceSnapshot } from '../../files/records';
import { isFlavorId } from '../../flavors/registry';
import type { ConversionNote } from '../../workbench/convert/index';
import { cutToPatternLimit } from '../../workbench/run/entry-limits';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent, PreparedText } from '../../workbench/state/update';
import type { PageCommandRunner } from '../../workbench/state/commands';

export interface ApplyOptions {
  /** Record the current pattern in the history first (default true). */
  record?: boolean;
  /** Keep the tests and the chain as they are (default false). */
  keepTests?: boolean;
  /** Keep the replacement, its escapes switch and the mode as they are (default false). */
  keepReplacement?: boolean;
  /** Notes to show in the convert bar afterwards. */
  notes?: { title: string; notes: readonly ConversionNote[] };
  /** The test text made ready from its bytes, loaded in place of the snapshot's. */
  prepared?: PreparedText;
}

export type ApplyWorkspace = (snapshot: WorkspaceSnapshot, options?: ApplyOptions) => void;

export interface WorkspaceApplyInputs {
  /** The page's state as it is now. */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** Asks the editors, the history, the Tests tab and the flavor switch to take the workspace. */
  commands: Pick<PageCommandRunner, 'run'>;
  currentFlags(): string;
}

export interface WorkspaceApply {
  applyWorkspace: ApplyWorkspace;
  snapshotWorkspace(options?: { withText?: boolean }): WorkspaceSnapshot;
}

export function createWorkspaceApply(inputs: WorkspaceApplyInputs): WorkspaceApply {
  const { state, send, commands } = inputs;

  function applyWorkspace(snapshot: WorkspaceSnapshot, options: ApplyOptions = {}): void {
    if (options.record ?? true) commands.run('recordHistory');
    commands.run('writePattern', cutToPatternLimit(snapshot.pattern) ?? snapshot.pattern);
    send({ type: 'flagsSet', flags: snapshot.flags });
    const next = isFlavorId(snapshot.flavor) ? snapshot.flavor : 'javascript';
    send({ type: 'patternFlavorSet', flavor: next });
    if (!options.keepReplacement) {
      if (snapshot.replacement !== undefined) {
        commands.run('writeReplacement', cutToPatternLimit(snapshot.replacement) ?? snapshot.replacement);
        commands.run('setEscapes', snapshot.replacementEscapes === true);
      }
      const replacing = snapshot.replacement !== undefined;
      if (replacing !== state().replace) commands.run('setReplaceMode', replacing);
    }
    if (options.prepared) {
      commands.run('loadText', { text: options.prepared });
      send({ type: 'fileChanged', file: null });
    } else if (snapshot.text !== undefined) {
      commands.run('loadText', { text: snapshot.text });
      send({ type: 'fileChanged', file: null });
    }
    if (!options.keepTests) {
      commands.run('setTests', snapshot.tests ?? { match: [], noMatch: [] });
      send({ type: 'chainSet', steps: snapshot.pipeline ?? [] });
    }
    commands.run('selectFlavor', next);
    const notes = options.notes;
    // The pattern edit closes the convert bar on its own update; the notes come after it.
    if (notes) setTimeout(() => commands.run('showConversionNotes', notes.title, notes.notes), 0);
  }

  function snapshotWorkspace(options: { withText?: boolean } = {}): WorkspaceSnapshot {
    const replacing = state().replace;
    const snapshot: WorkspaceSnapshot = {
      flavor: state().flavor,
      pattern: state().pattern,
      flags: inputs.currentFlags(),
    };
    if (replacing) snapshot.replacement = state().replacement;
    if (replacing && state().replacementEscapes) snapshot.replacementEscapes = true;
    if (options.withText) snapshot.text = state().text.toString();
    if (hasTestCases(state().tests)) snapshot.tests = state().tests;
    if (state().chain.length > 0) snapshot.pipeline = state().chain;
    return snapshot;
  }

  return { applyWorkspace, snapshotWorkspace };
}
