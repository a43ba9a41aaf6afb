/**
 * The marks a run leaves in the editors, drawn from what the page's state shows: the matches in
 * the text, with the match navigation that steps through them (an extension of the text editor,
 * fed by the list the marks put in its state), and the lint findings in the pattern.
 */
import type { EditorView } from '@codemirror/view';
import type { ShownRun } from '../../workbench/state/update';
import { createMatchNavigation, type MatchNavigation, type MatchNavigationElements } from './match-nav';
import { setLintMarks, setMatchMarks } from './marks';

export interface RunMarks {
  readonly navigation: MatchNavigation;
  /** Marks the matches the state shows in the text; the selected match is forgotten. */
  showMatches(shown: ShownRun): void;
  /** Marks the lint findings the state shows in the pattern. */
  showLint(shown: ShownRun): void;
}

export function createRunMarks(editors: { text: EditorView; pattern: EditorView }, elements: MatchNavigationElements): RunMarks {
  const navigation = createMatchNavigation(editors.text, elements);
  return {
    navigation,
    showMatches: ({ matches }) => setMatchMarks(editors.text, matches.list, matches.truncated),
    showLint: ({ findings }) => setLintMarks(editors.pattern, findings),
  };
}
