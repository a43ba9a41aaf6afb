/**
 * Switching flavors: the flavor and dialect menus, selecting a flavor (its notice, engine preload
 * and escapes switch; the colouring, flag buttons and analysis follow it through the page's state),
 * the user's change of flavor with the conversion the settings ask for, and the convert bar that
 * offers and applies conversions.
 */
import { pageEngines } from '../../engines/page-engines';
import { isPatternComplete } from '../../flavors/parse';
import { flavorOf, isPomsky, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { RunMode } from '../../workbench/compare/runs';
import { getSettings } from '../host/settings';
import { afterFirstFrame } from '../host/first-frame';
import { askInstalledJava, javaFlavorNote } from '../host/installed-java';
import type { Shell } from '../../files/shell';
import { createConvertBar, type ConvertBar } from '../panels/convert-bar';
import { byId } from '../widgets/element';
import { createFlavorMenus, escapesSwitchFor, type FlavorMenus } from '../widgets/flavor-menus';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent } from '../../workbench/state/update';
import type { PageCommandTable } from '../../workbench/state/commands';

export interface FlavorSwitchInputs {
  /** The host asked whether Java runs on an installed JDK. */
  shell: Shell;
  /** The page's state as it is now. */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** Asks for the page's commands: what a flavor shown or a conversion applied sets off, a Pomsky expression compiled. */
  commands: PageCommandTable;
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
  /**
   * The user's choice of flavor: selects it and converts, offers or keeps the pattern as the settings
   * say; the pattern then takes the focus, unless `focusPattern` is false.
   */
  changeFlavor(flavor: FlavorId, focusPattern?: boolean): void;
  /** Compare's flavor buttons: switch, and in converted mode apply the conversion offered. */
  useFlavor(flavor: FlavorId, mode: RunMode): void;
}

export function createFlavorSwitch(inputs: FlavorSwitchInputs): FlavorSwitch {
  const { state, send, commands } = inputs;
  const flavorMenus = createFlavorMenus(byId<HTMLSelectElement>('flavor'), byId<HTMLSelectElement>('dialect'), (next, focus) => changeFlavor(next, focus));

  function selectFlavor(next: FlavorId): void {
    send({ type: 'flavorSet', flavor: next });
    flavorMenus.show(next);
    inputs.showEmacsNotice();
    pageEngines().preload(targetFlavor(next));
    const escapesButton = byId<HTMLButtonElement>('replace-escapes');
    const escapesState = escapesSwitchFor(targetFlavor(next));
    escapesButton.disabled = escapesState.disabled;
    escapesButton.title = escapesState.title;
    // The colouring, the flag buttons and the analysis follow the flavor shown, then it runs.
    commands.run('recolour');
    commands.run('showFlagButtons');
    commands.run('flavorChosen', next);
    commands.run('analyze');
    commands.run('run');
  }

  function changeFlavor(next: FlavorId, focusPattern = true): void {
    const pattern = state().pattern;
    const letters = [...state().flagSet].join('');
    const before = state().patternFlavor;
    if (
      !isPomsky(next) && !isPomsky(before) && next !== before &&
      !isPatternComplete(pattern, letters, before) && isPatternComplete(pattern, letters, next)
    ) {
      send({ type: 'patternFlavorSet', flavor: next });
    }
    const from = state().patternFlavor;
    selectFlavor(next);
    const behaviour = getSettings().flavorSwitch;
    if (behaviour === 'keep') convertBar.closeConvertBar();
    else convertBar.showConvertOffer(from, next, (offer) => {
      if (behaviour !== 'convert' || !offer) return;
      if (offer.changed) convertBar.applyConversion(focusPattern);
      else convertBar.closeConvertBar();
      // The applied pattern closes the bar on its own update; the notes come after it.
      if (offer.notes.length > 0) {
        const title = `Converted to ${flavorOf(next).label}, with these differences:`;
        setTimeout(() => convertBar.showNotice(title, offer.notes), 0);
      }
    });
    // The user's change is read and run again, saved, and hands the pattern the focus.
    analyzeRunSave(focusPattern);
  }

  const convertBar: ConvertBar =
    inputs.convertBar ??
    createConvertBar({
      pattern: () => state().pattern,
      flagLetters: () => [...state().flagSet].join(''),
      replacing: () => state().replace,
      replacement: () => state().replacement,
      escapes: () => state().replacementEscapes,
      flavor: () => state().flavor,
      testText: () => state().text.toString(),
      appendToText: (text) => commands.run('appendText', text),
      compilePomsky: (expression, flavor) => commands.ask('pomsky', expression, flavor),
      selectFlavor,
      applyOffer(offer, focusPattern) {
        commands.run('writePattern', offer.pattern);
        send({ type: 'patternFlavorSet', flavor: state().flavor });
        send({ type: 'flagsSet', flags: offer.flags });
        if (state().replace && offer.replacement !== undefined) {
          commands.run('writeReplacement', offer.replacement);
          commands.run('setEscapes', offer.replacementEscapes === true);
        }
        // The same follow as for a flavor change, its flags and colouring shown first.
        commands.run('showFlagButtons');
        commands.run('recolour');
        analyzeRunSave(focusPattern);
      },
      focusPattern: () => commands.run('focusPattern'),
      holdPatternMessage: (held) => commands.run('holdPatternMessage', held),
    });

  function analyzeRunSave(focusPattern = true): void {
    commands.run('analyze');
    commands.run('run');
    commands.run('save');
    if (focusPattern) commands.run('focusPattern');
  }

  function useFlavor(next: FlavorId, mode: RunMode): void {
    const before = state().flavor;
    changeFlavor(next);
    if (isPomsky(before) || mode === 'converted') {
      if (convertBar.offer) convertBar.applyConversion();
    } else {
      convertBar.closeConvertBar();
      send({ type: 'patternFlavorSet', flavor: next });
    }
  }

  // Where Java runs on the installed JDK, the flavor list says when there is none to run on; the
  // host is asked once the page's first frame is painted, as the list is closed in it.
  void afterFirstFrame().then(() => askInstalledJava(inputs.shell)).then((java) => {
    if (java) flavorMenus.note('java', javaFlavorNote(java));
  });
  commands.add('closeConvertBar', () => convertBar.closeConvertBar());
  commands.add('showPastedCode', ({ regexes }) => convertBar.showPastedCode(regexes));
  commands.add('selectFlavor', (flavor) => selectFlavor(flavor));
  commands.add('useFlavor', (flavor, mode) => useFlavor(flavor, mode));
  commands.add('showConversionNotes', (title, notes) => convertBar.showNotes(title, notes));
  return { convertBar, menus: flavorMenus, selectFlavor, changeFlavor, useFlavor };
}
