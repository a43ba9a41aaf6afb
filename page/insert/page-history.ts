/**
 * The pattern history of the page: what ran is recorded as the pattern's analysis settles, stepped
 * through with the keys and picked in the history popup, which applies the entry to the workspace.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import type { HistoryStore } from '../../workbench/insert/history';
import { createPatternHistory, type PatternHistoryHost, type PatternHistoryRecorder } from '../../workbench/run/pattern-history';
import type { PageCommandTable } from '../../workbench/state/commands';
import type { PageState } from '../../workbench/workspace/page-state';
import { byId } from '../widgets/element';
import { createHistoryMenu } from './history-menu';

export interface PageHistoryInputs extends Omit<PatternHistoryHost, 'history' | 'applyWorkspace' | 'pattern' | 'replacement' | 'flavor'> {
  /** The page's state as it is now: the pattern, the replacement when replacing, the flavor. */
  state(): PageState;
  applyWorkspace(snapshot: WorkspaceSnapshot, options: { record: false; keepTests: true; keepReplacement?: true }): void;
  store: HistoryStore;
  /** The page's command table: the history adds its own and gives the pattern the focus after a pick. */
  commands: PageCommandTable;
  /** Tells each settled analysis of the pattern. */
  onAnalyzed(listener: () => void): void;
}

export function createPageHistory(inputs: PageHistoryInputs): PatternHistoryRecorder {
  const { store, commands, onAnalyzed, state, ...host } = inputs;
  const history = createPatternHistory({
    ...host,
    history: store,
    pattern: () => state().pattern,
    replacement: () => (state().replace ? { text: state().replacement, escapes: state().replacementEscapes } : null),
    flavor: () => state().flavor,
  });
  onAnalyzed(() => history.analyzed());
  commands.add('historyEdited', ({ change }) => history.patternEdited(change));
  commands.add('historyBlurred', () => history.patternBlurred());
  commands.add('historyStep', (step) => history.step(step));
  commands.add('recordHistory', () => void history.record());
  createHistoryMenu(byId('history-button'), {
    store,
    beforeOpen: () => void history.record(),
    pick(entry) {
      const snapshot: WorkspaceSnapshot = { flavor: entry.flavor ?? 'javascript', pattern: entry.pattern, flags: entry.flags };
      if (entry.replacement !== undefined) snapshot.replacement = entry.replacement;
      if (entry.replacementEscapes) snapshot.replacementEscapes = true;
      host.applyWorkspace(snapshot, { record: false, keepTests: true });
      commands.run('focusPattern');
    },
  });
  return history;
}
