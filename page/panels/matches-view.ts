/**
 * The Matches tab as the run shows it. It draws each run's matches it is handed, and tells of a
 * view chosen in the tab, a match picked in it and its Collect… button pressed. The marks of the
 * matches in the text and the navigation through them are the text editor's (`editors/run-marks.ts`).
 */
import type { Text } from '@codemirror/state';
import type { GroupInfo } from '../../flavors/tree';
import type { MatchList } from '../../engines/packed-matches';
import { byId } from '../widgets/element';
import { createMatchesPanel, type MatchView, type MatchesUpdate } from './matches-panel';

export interface MatchesViewInputs {
  /** The test text the matches were found in, as the page's state holds it. */
  text(): Text;
  /** The Matches tab's view at start. */
  initial: MatchView;
  /** A view was chosen in the Matches tab. */
  chosen(view: MatchView): void;
  /** A match was picked in the tab. */
  picked(match: { start: number; end: number }): void;
  /** Opens the Collect dialog; without it the Collect… button stays disabled. */
  collect?(update: MatchesUpdate): void;
}

export interface MatchesView {
  /** Shows a run's matches; `error` is the engine's, `groups` those of what ran. */
  show(list: MatchList, truncated: boolean, error: string | null, groups: () => readonly GroupInfo[]): void;
}

export function createMatchesView({ text, initial, chosen, picked, collect }: MatchesViewInputs): MatchesView {
  const matches = createMatchesPanel(byId('matches-panel'), {
    initial,
    collect,
    jump: picked,
    onChange: chosen,
  });
  return {
    show(list, truncated, error, groups) {
      matches.update({
        // Records are made only for a reader that asks for them all (Copy, Collect).
        get matches() {
          return list.records();
        },
        list,
        truncated,
        error: error ?? undefined,
        doc: text(),
        groups: list.length > 0 ? groups() : [],
      });
    },
  };
}
