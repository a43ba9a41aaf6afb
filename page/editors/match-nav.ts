// Going from match to match: the selected match, the position label with its wrap sign, the
// previous and next buttons, the Matches tab's count, and Ctrl+G / Cmd+G and F3 anywhere in the
// page. It is an extension of the text editor, fed by the match list that editor's state holds
// (see `setMatchMarks`): a new list there forgets the selection and shows its count.

import { StateEffect } from '@codemirror/state';
import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { setCurrentMatch, shownMatches } from './marks';
import { nextMatchIndex } from './navigation';
import { matchCountText, type MatchRecord } from '../../workbench/run/run-loop';
import { grouped } from '../../files/grouped';

/** How long the wrap sign stays after a step that started over. */
export const wrapSignTime = 1_500;

export interface MatchNavigationElements {
  prev: HTMLButtonElement;
  next: HTMLButtonElement;
  position: HTMLElement;
  /** The Matches tab's count badge. */
  count: HTMLElement;
}

export interface MatchNavigation {
  selectMatch(index: number, wrapped?: boolean, focus?: boolean): void;
  stepMatch(direction: 1 | -1): void;
  /** Selects the listed match with the same start and end, focusing the text. */
  jumpTo(match: { start: number; end: number }): void;
  readonly list: readonly MatchRecord[];
  readonly selected: number;
}

export function createMatchNavigation(text: EditorView, elements: MatchNavigationElements): MatchNavigation {
  const shownList = () => shownMatches(text.state).list;
  // The records of the shown list, made when a step first needs them.
  const list = (): readonly MatchRecord[] => shownList().records();
  let selected = -1;
  let wrapTimer: ReturnType<typeof setTimeout> | null = null;

  function showMatchPosition(wrapped: boolean) {
    if (wrapTimer !== null) clearTimeout(wrapTimer);
    wrapTimer = null;
    const shown = shownList();
    const empty = shown.length === 0;
    elements.prev.disabled = empty;
    elements.next.disabled = empty;
    const label = elements.position;
    if (selected < 0) {
      label.textContent = '';
      label.classList.add('idle');
      label.removeAttribute('title');
      return;
    }
    label.classList.remove('idle');
    label.textContent = `${grouped(selected + 1)} of ${grouped(shown.length)}${wrapped ? ' ↺' : ''}`;
    if (wrapped) {
      label.title = 'Started over from the other end';
      wrapTimer = setTimeout(() => showMatchPosition(false), wrapSignTime);
    } else label.removeAttribute('title');
  }

  function selectMatch(index: number, wrapped = false, focus = false) {
    const shown = shownList();
    const match = index >= 0 && index < shown.length ? shown.at(index) : undefined;
    // The text may have been shortened after the list arrived and before the next run answered.
    if (!match || match.end > text.state.doc.length) return;
    selected = index;
    text.dispatch({
      selection: { anchor: match.start, head: match.end },
      effects: EditorView.scrollIntoView(match.start, { y: 'center' }),
    });
    setCurrentMatch(text, match);
    if (focus) text.focus();
    showMatchPosition(wrapped);
  }

  function stepMatch(direction: 1 | -1) {
    const { from, to } = text.state.selection.main;
    const step = nextMatchIndex(list(), { from, to }, direction, selected);
    if (step) selectMatch(step.index, step.wrapped);
  }

  elements.prev.addEventListener('click', () => stepMatch(-1));
  elements.next.addEventListener('click', () => stepMatch(1));
  window.addEventListener('keydown', (event) => {
    const g = (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'g';
    if (!g && event.key !== 'F3') return;
    event.preventDefault();
    stepMatch(event.shiftKey ? -1 : 1);
  });
  showMatchPosition(false);
  // A new list in the text editor's state: the selection is forgotten, and its count shown.
  const newList = ViewPlugin.define(() => ({
    update(update: ViewUpdate) {
      const before = shownMatches(update.startState);
      const now = shownMatches(update.state);
      if (now.list === before.list && now.truncated === before.truncated) return;
      selected = -1;
      showMatchPosition(false);
      elements.count.textContent = now.list.length > 0 ? matchCountText(now.list, now.truncated) : '';
    },
  }));
  text.dispatch({ effects: StateEffect.appendConfig.of(newList) });

  return {
    selectMatch,
    stepMatch,
    jumpTo(match) {
      const shown = shownList();
      for (let i = 0; i < shown.length; i++) {
        if (shown.start(i) === match.start && shown.end(i) === match.end) return selectMatch(i, false, true);
      }
    },
    get list() {
      return list();
    },
    get selected() {
      return selected;
    },
  };
}
