/**
 * The views around the pattern editor that show its reading: the flag buttons with the flags on,
 * and the pattern's message, that is the error line (the lint marks are the pattern editor's own:
 * see `run-marks.ts`), the invalid marking of the
 * pattern and replacement rows and the backtracking bar with its safer form. They draw what they
 * are handed and tell the page's state of a flag button pressed and of the safer form taken; what
 * they show is decided by the pattern's analysis.
 */
import type { BacktrackingWarning } from '../../flavors/lint/backtracking';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import type { FlagsShown, PatternMessage } from '../../workbench/run/pattern-analysis';
import type { PageCommandTable } from '../../workbench/state/commands';

/** The page's parts the flags and the pattern's message are shown in. */
export interface PatternMessageElements {
  /** The pattern's box: its slashes and its invalid marking. */
  patternBox: HTMLElement;
  replaceRow: HTMLElement;
  flagsBox: HTMLElement;
  patternFlags: HTMLElement;
  errorLine: HTMLElement;
  backtrackingBar: HTMLElement;
  patternMessage: HTMLElement;
  left: HTMLElement;
}

export interface PatternMessageView {
  /** Makes the flag buttons of a flavor (then shows the flags with `showFlags`). */
  showFlagButtons(flavor: FlavorId): void;
  showFlags(flags: FlagsShown): void;
  /**
   * Shows a run's message over `source` (what ran); `stale` marks the matches shown as older than
   * the pattern (an error held back while the user types).
   */
  showMessage(message: PatternMessage, source: string, stale: boolean): void;
}

/** `commands` carries out what the flag buttons and the backtracking bar ask. */
export function createPatternMessageView(elements: PatternMessageElements, commands: Pick<PageCommandTable, 'run' | 'add'>): PatternMessageView {
  const { patternBox, replaceRow, flagsBox, patternFlags, errorLine, backtrackingBar, patternMessage, left } = elements;

  function showFlagButtons(flavor: FlavorId): void {
    const buttons = flavorOf(flavor).flags.map(([letter, meaning]) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = letter;
      button.dataset.flag = letter;
      button.title = meaning;
      button.setAttribute('aria-label', meaning);
      button.addEventListener('click', () => commands.run('turnFlag', letter));
      return button;
    });
    flagsBox.replaceChildren(...buttons);
  }

  function showFlags({ flavor, on, flagSet, inline }: FlagsShown): void {
    patternFlags.textContent = on;
    if (on) patternFlags.title = 'The flags, set with the buttons above';
    else patternFlags.removeAttribute('title');
    patternBox.classList.toggle('no-slashes', flavor !== 'javascript' && flavor !== 'pcre2');
    const meanings = new Map(flavorOf(flavor).flags);
    for (const button of flagsBox.querySelectorAll<HTMLButtonElement>('button[data-flag]')) {
      const letter = button.dataset.flag!;
      const meaning = meanings.get(letter) ?? letter;
      button.setAttribute('aria-pressed', String(flagSet.has(letter)));
      if (letter !== 'g' && inline.letters.includes(letter)) {
        button.setAttribute('data-inline', '');
        button.title = `${meaning}: turned on by ${inline.source} in the pattern`;
      } else {
        button.removeAttribute('data-inline');
        button.title = meaning;
      }
    }
  }

  function showMessage(message: PatternMessage, source: string, stale: boolean): void {
    errorLine.hidden = !message.error && message.replacementError === null;
    errorLine.textContent = message.text;
    errorLine.title = message.title;
    errorLine.classList.toggle('unfinished', message.unfinished);
    patternBox.classList.toggle('invalid', message.error && !message.unfinished);
    replaceRow.classList.toggle('invalid', message.replacementError !== null);
    left.classList.toggle('stale', stale);
    // A pattern refused for an error of its own has no risk to fix yet; beside the engine's
    // error, such as a match limit reached, the fix is what is needed.
    const ownError = !errorLine.hidden && message.findings.some((f) => f.severity === 'error');
    showBacktracking(ownError ? [] : message.risks, source);
  }

  // The backtracking bar.

  /** The risk the bar offers to fix, with the text its span held when it was found. */
  let offered: { risk: BacktrackingWarning; text: string } | null = null;

  function showBacktracking(risks: readonly BacktrackingWarning[], source: string): void {
    const risk = risks[0];
    backtrackingBar.hidden = risk === undefined;
    if (!risk) {
      offered = null;
      backtrackingBar.replaceChildren();
      if (errorLine.hidden) patternMessage.classList.remove('open');
      return;
    }
    offered = { risk, text: source.slice(risk.start, risk.end) };
    const words =
      risk.message + ' ' + (risk.safer !== undefined ? `${risk.text} matches the same as ${risk.safer}, without the risk.` : risk.advice);
    const text = document.createElement('span');
    text.textContent = words;
    backtrackingBar.title = words;
    backtrackingBar.replaceChildren(text);
    if (risk.safer !== undefined) {
      const use = document.createElement('button');
      use.type = 'button';
      use.className = 'link-button';
      use.textContent = 'Use ' + risk.safer;
      use.addEventListener('click', useSaferForm);
      backtrackingBar.append(' ', use);
    }
  }

  /** Asks for the offered safer form in place of the risky span, which takes it only while it still holds the same text. */
  function useSaferForm(): void {
    if (!offered) return;
    const { risk, text } = offered;
    if (risk.safer === undefined) return;
    commands.run('useSaferForm', { start: risk.start, end: risk.end }, text, risk.safer);
  }

  patternMessage.addEventListener('click', (event) => {
    if (event.target instanceof Element && event.target.closest('button')) return;
    patternMessage.classList.toggle('open');
  });

  commands.add('makeFlagButtons', (flavor) => showFlagButtons(flavor));
  commands.add('showFlags', (flags) => showFlags(flags));
  commands.add('showPatternMessage', (shown, source, stale) => showMessage(shown, source, stale));
  return { showFlagButtons, showFlags, showMessage };
}
