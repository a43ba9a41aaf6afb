// Find and Replace mode: the two mode buttons, the replacement row with its escapes switch, the
// result pane with its count, and where the pattern area stands in the layout.

import type { ReplacedText } from '../../workbench/run/run-loop';
import type { PageState } from '../../workbench/workspace/page-state';
import type { Editors } from './editors';
import { grouped } from '../../files/grouped';

export interface ReplaceModeElements {
  find: HTMLElement;
  replace: HTMLElement;
  replaceRow: HTMLElement;
  escapes: HTMLElement;
  resultPane: HTMLElement;
  resultSplitter: HTMLElement;
  resultCount: HTMLElement;
  left: HTMLElement;
}

export interface ReplaceModeHooks {
  /** The Find (false) or Replace (true) mode was chosen. */
  chosen(replacing: boolean): void;
  /** The escapes switch was set. */
  escapesChosen(escapes: boolean): void;
  /** Whether the left column shows the text (not the Files view). */
  textMode(): boolean;
  /** Re-applies the result splitter's size after the pane is shown. */
  resultShown?(): void;
  /** Re-colours the replacement after the escapes switch changed. */
  escapesChanged?(): void;
  analyzePattern(): void;
  runPattern(): void;
}

/** The mode switch, the escapes switch and the result pane, which show the page state's mode and escapes. */
export interface ReplaceMode {
  showReplaceMode(): void;
  setReplaceMode(on: boolean): void;
  setEscapes(on: boolean): void;
  /** The replaced text in the result editor, or none; only in Replace mode. */
  showReplaced(replaced: ReplacedText | null): void;
}

/** The result pane's count, such as "1,204 replacements (the first 20,000 marked)". */
export function replacementCountText(replaced: ReplacedText | null): string {
  if (!replaced) return '';
  let text = `${grouped(replaced.count)} ${replaced.count === 1 ? 'replacement' : 'replacements'}`;
  if (replaced.spans.length < replaced.count) text += ` (the first ${grouped(replaced.spans.length)} marked)`;
  return text;
}

export function createReplaceMode(
  elements: ReplaceModeElements,
  editors: Editors,
  state: () => Pick<PageState, 'replace' | 'replacementEscapes'>,
  hooks: ReplaceModeHooks,
): ReplaceMode {
  function showReplaceMode() {
    const replacing = state().replace;
    elements.find.setAttribute('aria-pressed', String(!replacing));
    elements.replace.setAttribute('aria-pressed', String(replacing));
    elements.replaceRow.hidden = !replacing;
    elements.escapes.hidden = !replacing;
    const result = replacing && hooks.textMode();
    elements.resultPane.hidden = !result;
    elements.resultSplitter.hidden = !result;
    elements.left.classList.toggle('replacing', result);
    if (result) hooks.resultShown?.();
    hooks.analyzePattern();
  }

  function setReplaceMode(on: boolean) {
    if (on !== state().replace) {
      hooks.chosen(on);
      showReplaceMode();
      hooks.runPattern();
    }
    (on ? editors.replacement : editors.pattern).focus();
  }

  const showEscapes = () => elements.escapes.setAttribute('aria-pressed', String(state().replacementEscapes));

  function setEscapes(on: boolean) {
    hooks.escapesChosen(on);
    showEscapes();
  }

  elements.find.addEventListener('click', () => setReplaceMode(false));
  elements.replace.addEventListener('click', () => setReplaceMode(true));
  elements.escapes.addEventListener('click', () => {
    setEscapes(!state().replacementEscapes);
    hooks.escapesChanged?.();
    hooks.analyzePattern();
    hooks.runPattern();
  });
  showEscapes();

  return {
    showReplaceMode,
    setReplaceMode,
    setEscapes,
    showReplaced(replaced) {
      if (!state().replace) return;
      editors.setResult(replaced);
      elements.resultCount.textContent = replacementCountText(replaced);
    },
  };
}

/**
 * Puts the pattern area at the top of the left column when the window is wider than 900 px and
 * the side panel stands beside the text, else above the whole workspace; true when it moved, and
 * the pattern and replacement editors are then to re-measure.
 */
export function placePatternArea(area: HTMLElement, left: HTMLElement, workspace: HTMLElement, side: string): boolean {
  const narrow = window.matchMedia('(max-width: 900px)').matches;
  const inLeft = !narrow && side !== 'below';
  const moved = inLeft ? area.parentElement !== left : area.nextElementSibling !== workspace;
  left.classList.toggle('with-pattern', inLeft);
  if (!moved) return false;
  if (inLeft) left.prepend(area);
  else workspace.before(area);
  return true;
}
