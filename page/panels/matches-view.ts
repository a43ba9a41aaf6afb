/**
 * The Matches view as the run shows it: the matches marked in the text, the match navigation with
 * its count and position, and the Matches tab. It draws each run's matches it is handed, and tells
 * of a view chosen in the tab and of its Collect… button pressed.
 */
import type { EditorView } from '@codemirror/view';
import type { GroupInfo } from '../../flavors/tree';
import type { MatchList } from '../../engines/packed-matches';
import { createMatchNavigation } from '../editors/match-nav';
import { setMatchMarks } from '../editors/marks';
import { byId } from '../widgets/element';
import { createMatchesPanel, type MatchView, type MatchesUpdate } from './matches-panel';

export interface MatchesViewInputs {
  /** The text editor, whose matches are marked and stepped through. */
  text: EditorView;
  /** The Matches tab's view at start. */
  initial: MatchView;
  /** A view was chosen in the Matches tab. */
  chosen(view: MatchView): void;
  /** Opens the Collect dialog; without it the Collect… button stays disabled. */
  collect?(update: MatchesUpdate): void;
}

export interface MatchesView {
  /** Shows a run's matches; `error` is the engine's, `groups` those of what ran. */
  show(list: MatchList, truncated: boolean, error: string | null, groups: () => readonly GroupInfo[]): void;
  stepMatch(direction: 1 | -1): void;
}

export function createMatchesView({ text, initial, chosen, collect }: MatchesViewInputs): MatchesView {
  const navigation = createMatchNavigation(text, {
    prev: byId('match-prev') as HTMLButtonElement,
    next: byId('match-next') as HTMLButtonElement,
    position: byId('match-pos'),
    count: byId('match-count'),
  });
  const matches = createMatchesPanel(byId('matches-panel'), {
    initial,
    collect,
    jump: (match) => navigation.jumpTo(match),
    onChange: chosen,
  });
  return {
    show(list, truncated, error, groups) {
      setMatchMarks(text, list, truncated);
      matches.update({
        // Records are made only for a reader that asks for them all (Copy, Collect).
        get matches() {
          return list.records();
        },
        list,
        truncated,
        error: error ?? undefined,
        doc: text.state.doc,
        groups: list.length > 0 ? groups() : [],
      });
    },
    stepMatch: (direction) => navigation.stepMatch(direction),
  };
}
