/**
 * Switching flavors: the flavor and dialect menus, selecting a flavor (its colouring, flag buttons,
 * notice, engine preload and escapes switch), the user's change of flavor with the conversion the
 * settings ask for, and the convert bar that offers and applies conversions.
 */
import { pageEngines } from '../../engines/page-engines';
import { isPatternComplete } from '../../flavors/parse';
import { flavorOf, isPomsky, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { RunMode } from '../../workbench/compare/runs';
import { patternHighlighter, pomskyHighlighter, replacementHighlighter } from '../editors/colouring';
import { replaceWholeText, type Editors } from '../editors/editors';
import type { ReplaceMode } from '../editors/replace-mode';
import { getSettings } from '../host/settings';
import { createConvertBar, type ConvertBar } from '../panels/convert-bar';
import type { PatternAnalysis } from '../../workbench/run/pattern-analysis';
import type { MainRoad } from '../../workbench/run/road';
import { byId } from '../widgets/element';
import { createFlavorMenus, escapesSwitchFor, type FlavorMenus } from '../widgets/flavor-menus';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent } from '../../workbench/state/update';

/** Puts the colourers of the current flavor, x flag and escapes switch into the pattern and replacement editors. */
export function recolour(editors: Editors, state: Pick<PageState, 'flavor' | 'flagSet' | 'replacementEscapes'>): void {
  editors.setPatternColouring(
    isPomsky(state.flavor) ? pomskyHighlighter() : patternHighlighter(state.flavor, state.flagSet.has('x')),
  );
  editors.setReplacementColouring(replacementHighlighter(state.replacementEscapes, targetFlavor(state.flavor)));
}

export interface FlavorSwitchInputs {
  state: Readonly<PageState>;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  editors: Editors;
  replaceMode: ReplaceMode;
  analysis: PatternAnalysis;
  road: MainRoad;
  runPattern(): void;
  scheduleSave(): void;
  /** The Emacs notice, shown under the `emacs` flavor. */
  showEmacsNotice(): void;
  /** A given convert bar, in place of the page's own. */
  convertBar?: ConvertBar;
}

export interface FlavorSwitch {
  readonly convertBar: ConvertBar;
  /** The flavor list's menus, for notes on flavors learned after start. */
  readonly menus: FlavorMenus;
  selectFlavor(flavor: FlavorId): void;
  /** The user's choice of flavor: selects it and converts, offers or keeps the pattern as the settings say. */
  changeFlavor(flavor: FlavorId): void;
  /** Compare's flavor buttons: switch, and in converted mode apply the conversion offered. */
  useFlavor(flavor: FlavorId, mode: RunMode): void;
}

export function createFlavorSwitch(inputs: FlavorSwitchInputs): FlavorSwitch {
  const { state, send, editors, replaceMode, analysis } = inputs;
  const flavorMenus = createFlavorMenus(byId<HTMLSelectElement>('flavor'), byId<HTMLSelectElement>('dialect'), (next) => changeFlavor(next));

  function selectFlavor(next: FlavorId): void {
    send({ type: 'flavorSet', flavor: next });
    recolour(editors, state);
    flavorMenus.show(next);
    analysis.showFlagButtons();
    inputs.showEmacsNotice();
    pageEngines().preload(targetFlavor(next));
    analysis.flavorChosen?.(next);
    const escapesButton = byId<HTMLButtonElement>('replace-escapes');
    const escapesState = escapesSwitchFor(targetFlavor(next));
    escapesButton.disabled = escapesState.disabled;
    escapesButton.title = escapesState.title;
    analysis.analyzePattern();
    inputs.runPattern();
  }

  function changeFlavor(next: FlavorId): void {
    const pattern = state.pattern;
    const letters = [...state.flagSet].join('');
    const before = state.patternFlavor;
    if (
      !isPomsky(next) && !isPomsky(before) && next !== before &&
      !isPatternComplete(pattern, letters, before) && isPatternComplete(pattern, letters, next)
    ) {
      send({ type: 'patternFlavorSet', flavor: next });
    }
    const from = state.patternFlavor;
    selectFlavor(next);
    const behaviour = getSettings().flavorSwitch;
    if (behaviour === 'keep') convertBar.closeConvertBar();
    else convertBar.showConvertOffer(from, next, (offer) => {
      if (behaviour !== 'convert' || !offer) return;
      if (offer.changed) convertBar.applyConversion();
      else convertBar.closeConvertBar();
      // The applied pattern closes the bar on its own update; the notes come after it.
      if (offer.notes.length > 0) {
        const title = `Converted to ${flavorOf(next).label}, with these differences:`;
        setTimeout(() => convertBar.showNotice(title, offer.notes), 0);
      }
    });
    analysis.analyzePattern();
    inputs.runPattern();
    inputs.scheduleSave();
    editors.pattern.focus();
  }

  const convertBar: ConvertBar =
    inputs.convertBar ??
    createConvertBar({
      pattern: () => state.pattern,
      flagLetters: () => [...state.flagSet].join(''),
      replacing: () => state.replace,
      replacement: () => state.replacement,
      escapes: () => state.replacementEscapes,
      flavor: () => state.flavor,
      testText: () => state.text.toString(),
      appendToText(text) {
        editors.text.dispatch({ changes: { from: state.text.length, insert: text } });
      },
      compilePomsky: (expression, flavor) => analysis.pomskyRegex?.(expression, flavor) ?? null,
      selectFlavor,
      applyOffer(offer) {
        replaceWholeText(editors.pattern, offer.pattern);
        send({ type: 'patternFlavorSet', flavor: state.flavor });
        send({ type: 'flagsSet', flags: offer.flags });
        analysis.showFlagButtons();
        if (state.replace && offer.replacement !== undefined) {
          replaceWholeText(editors.replacement, offer.replacement);
          replaceMode.setEscapes(offer.replacementEscapes === true);
        }
        recolour(editors, state);
        analysis.analyzePattern();
        inputs.runPattern();
        inputs.scheduleSave();
        editors.pattern.focus();
      },
      focusPattern: () => editors.pattern.focus(),
      showPatternState: () => inputs.road.showPatternState(),
    });

  function useFlavor(next: FlavorId, mode: RunMode): void {
    const before = state.flavor;
    changeFlavor(next);
    if (isPomsky(before) || mode === 'converted') {
      if (convertBar.offer) convertBar.applyConversion();
    } else {
      convertBar.closeConvertBar();
      send({ type: 'patternFlavorSet', flavor: next });
    }
  }

  return { convertBar, menus: flavorMenus, selectFlavor, changeFlavor, useFlavor };
}
