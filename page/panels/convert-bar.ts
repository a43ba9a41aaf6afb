/**
 * The convert bar under the pattern: it offers the pattern converted to the flavor just chosen,
 * shows the conversion's notes (or notes handed over by projects, links and presets), looks for
 * a string on which the two flavors match differently, and offers regexes found in pasted code.
 */
import { createEngineClient, type EngineClient } from '../../engines/client';
import { flavorOf, isPomsky, keepFlavorFlags, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { ConversionNote, ConversionResult } from '../../workbench/convert/index';
import { pageConvert, withConvert, type ConvertLoader, type ConvertModule } from '../../workbench/convert/load';
import { searchExample, type ExampleQuery } from '../../workbench/convert/example-search';
import { keyLabel } from '../widgets/keys';
import type { FoundRegex } from '../../workbench/insert/paste';
import { byId } from '../widgets/element';

export type { FoundRegex } from '../../workbench/insert/paste';

/** What the bar needs of the workbench. */
export interface ConvertBarHost {
  pattern(): string;
  /** The letters of the flag set. */
  flagLetters(): string;
  replacing(): boolean;
  replacement(): string;
  escapes(): boolean;
  flavor(): FlavorId;
  testText(): string;
  /** Appends an example to the test text. */
  appendToText(text: string): void;
  /** The regex a Pomsky expression compiles to for its flavor, or null (no compiler, or a fault). */
  compilePomsky(expression: string, flavor: FlavorId): string | null;
  selectFlavor(flavor: FlavorId): void;
  /**
   * Puts a conversion in place: pattern, flags and (in Replace mode) the template; the pattern then
   * takes the focus, unless `focusPattern` is false.
   */
  applyOffer(offer: ConversionResult, focusPattern: boolean): void;
  focusPattern(): void;
  /** Holds back the pattern's lint and errors while the bar shows pasted code (true), or shows them again (false). */
  holdPatternMessage(held: boolean): void;
}

export interface ConvertBar {
  /**
   * Offers the pattern converted from `from` to `to`. `decided` gets the offer (null for none) once
   * it is made: at once when the conversion code has loaded, else once it has, unless the bar was
   * closed or given something else meanwhile.
   */
  showConvertOffer(from: FlavorId, to: FlavorId, decided?: (offer: ConversionResult | null) => void): void;
  showNotice(title: string, notes: readonly ConversionNote[]): void;
  /** The same as `showNotice`, for notes that arrive after a workspace was applied. */
  showNotes(title: string, notes: readonly ConversionNote[]): void;
  closeConvertBar(): void;
  /** Applies the offer; the pattern then takes the focus, unless `focusPattern` is false. */
  applyConversion(focusPattern?: boolean): void;
  showPastedCode(found: readonly FoundRegex[]): void;
  readonly offer: ConversionResult | null;
  /** Whether the bar shows regexes found in pasted code. */
  readonly pastedCode: boolean;
}

export const lookingText = 'Looking for an example…';
export const noExampleText = 'No example found among the strings tried, so it may be a corner case.';
/** What the example search says while an engine it needs is still loading; it tries again once loaded. */
export const stillLoadingText = (engine: string) => `No example could be tried yet: ${engine} is still loading. Trying again once it has…`;
export const pomskyNotice = 'Pomsky is a language of its own, so the pattern isn’t converted to it: write it in Pomsky, or switch back.';

/** How the bar shows a pattern with its flags in a flavor. */
export function shownPattern(flavor: FlavorId, pattern: string, flags: string): string {
  if (flavor === 'javascript' || flavor === 'pcre2') return `/${pattern}/${flags}`;
  return flags ? `${pattern}  (${flags})` : pattern;
}

/** A text in typographic quotes, escaped as inside a JSON string; "nothing" for none. */
export function quotedExample(text: string | null): string {
  return text === null ? 'nothing' : `“${JSON.stringify(text).slice(1, -1)}”`;
}

interface BarState {
  offer: ConversionResult | null;
  switchTo: FlavorId | null;
  pastedCode: boolean;
  generation: number;
  client: EngineClient | null;
}

/** Wires the bar's elements and answers its operations. */
export function createConvertBar(
  host: ConvertBarHost,
  makeClient: () => EngineClient = () => createEngineClient(),
  converter: ConvertLoader = pageConvert,
): ConvertBar {
  const bar = byId('convert-bar');
  const title = byId('convert-title');
  const patternLine = byId('convert-pattern');
  const replacementLine = byId('convert-replacement');
  const notesList = byId('convert-notes');
  const apply = byId('convert-apply') as HTMLButtonElement;
  const keep = byId('convert-keep') as HTMLButtonElement;
  const state: BarState = { offer: null, switchTo: null, pastedCode: false, generation: 0, client: null };
  const label = (flavor: FlavorId) => flavorOf(flavor).label;

  function noteItem(note: ConversionNote): HTMLLIElement {
    const item = document.createElement('li');
    item.className = note.severity;
    item.textContent = note.message;
    return item;
  }

  function closeConvertBar(): void {
    state.generation++;
    state.offer = null;
    state.switchTo = null;
    bar.hidden = true;
    if (state.pastedCode) {
      state.pastedCode = false;
      host.holdPatternMessage(false);
    }
  }

  function showNotice(heading: string, notes: readonly ConversionNote[]): void {
    // What the bar showed or was about to show gives way, with its search for an example.
    state.generation++;
    state.offer = null;
    state.switchTo = null;
    title.textContent = heading;
    patternLine.textContent = '';
    replacementLine.hidden = true;
    notesList.replaceChildren(...notes.map(noteItem));
    apply.hidden = true;
    keep.textContent = 'OK';
    bar.hidden = false;
  }

  function showConvertOffer(from: FlavorId, to: FlavorId, decided?: (offer: ConversionResult | null) => void): void {
    state.offer = null;
    state.switchTo = null;
    bar.hidden = true;
    state.generation++;
    const pattern = host.pattern();
    if (pattern === '' || from === to) {
      decided?.(null);
      return;
    }
    if (isPomsky(to)) {
      if (!isPomsky(from)) showNotice(pomskyNotice, []);
      decided?.(null);
      return;
    }
    // Any change to the bar meanwhile (a pattern edit closes it) drops an offer still waiting for the code.
    const generation = state.generation;
    withConvert((convert) => {
      if (generation !== state.generation) return;
      offerConversion(convert, pattern, from, to);
      decided?.(state.offer);
    }, converter);
  }

  function offerConversion(convert: ConvertModule, pattern: string, from: FlavorId, to: FlavorId): void {
    let source = pattern;
    let sourceFlavor = from;
    if (isPomsky(from)) {
      const compiled = host.compilePomsky(pattern, from);
      if (compiled === null) return;
      source = compiled;
      sourceFlavor = targetFlavor(from);
    }
    const flags = host.flagLetters();
    const replacing = host.replacing();
    const result = convert.convertPattern(
      { pattern: source, flags, ...(replacing ? { replacement: host.replacement(), replacementEscapes: host.escapes() } : {}) },
      sourceFlavor,
      to,
    );
    const changed = result.changed || isPomsky(from);
    if (!changed && result.notes.length === 0) return;
    state.offer = { ...result, changed };
    title.textContent = changed
      ? `Written for ${label(from)}? In ${label(to)} it would be:`
      : `It reads the same in ${label(to)}, with these differences:`;
    patternLine.textContent = changed ? shownPattern(to, result.pattern, keepFlavorFlags(to, result.flags)) : '';
    const newReplacement = replacing && result.replacement !== undefined && result.replacement !== host.replacement();
    replacementLine.hidden = !newReplacement;
    replacementLine.textContent = newReplacement ? `→ ${result.replacement}` : '';
    notesList.replaceChildren(...result.notes.map(noteItem));
    apply.hidden = !changed;
    apply.textContent = 'Convert';
    apply.title = keyLabel('Replace the pattern with the converted one (⌘Z undoes it)');
    keep.textContent = changed ? 'Keep as is' : 'OK';
    bar.hidden = false;
    const template = replacing ? { replacement: host.replacement(), replacementEscapes: host.escapes() } : null;
    if (result.notes.length > 0) void findExample({ from: sourceFlavor, to, source, flags, converted: result, template, testText: host.testText() });
  }

  async function findExample(query: ExampleQuery): Promise<void> {
    const generation = ++state.generation;
    const item = document.createElement('li');
    item.className = 'witness';
    item.textContent = lookingText;
    notesList.append(item);
    state.client ??= makeClient();
    // While a run waits for its engine's load nothing has been tried: the item says so, and goes
    // back to looking once the engine is there and the run goes on.
    const outcome = await searchExample(query, state.client, {
      current: () => generation === state.generation,
      loading: (flavor) => (item.textContent = flavor === null ? lookingText : stillLoadingText(label(flavor))),
    });
    if (outcome === null) return;
    // A run that failed or timed out shows nothing: only a search that ran can say it found nothing.
    if (outcome === 'failed') {
      item.remove();
      return;
    }
    const { from, to } = query;
    const { example } = outcome;
    if (!example) {
      item.textContent = noExampleText;
      return;
    }
    item.textContent =
      `For example, on ${quotedExample(example.text)}: ${label(from)} ${outcome.verb} ${quotedExample(example.here)}, ` +
      `${label(to)} ${quotedExample(example.there)}. `;
    const add = document.createElement('button');
    add.type = 'button';
    add.className = 'link-button';
    add.textContent = 'Add to the text';
    add.title = 'Put this example at the end of the test text, to see it there';
    add.addEventListener('click', () => {
      const text = host.testText();
      host.appendToText(text !== '' && !text.endsWith('\n') ? '\n' + example.text : example.text);
      add.disabled = true;
      add.textContent = 'Added';
    });
    item.append(add);
  }

  function applyConversion(focusPattern = true): void {
    const { offer, switchTo } = state;
    closeConvertBar();
    if (!offer) return;
    if (switchTo) host.selectFlavor(switchTo);
    host.applyOffer(offer, focusPattern);
  }

  function pastedOffer(found: FoundRegex): ConversionResult {
    const letters = [...keepFlavorFlags(found.flavor, found.flags)].filter((l) => l !== 'g');
    const g = host.flagLetters().includes('g');
    const flags = keepFlavorFlags(found.flavor, (g ? 'g' : '') + letters.join(''));
    return { pattern: found.pattern, flags, notes: [], changed: true };
  }

  function showPastedCode(found: readonly FoundRegex[]): void {
    if (found.length === 0) return;
    state.generation++;
    state.pastedCode = true;
    const current = host.flavor();
    const where = found[0].flavor === current ? '' : `, in ${label(found[0].flavor)}`;
    const language = found[0].language;
    replacementLine.hidden = true;
    keep.textContent = 'Keep as pasted';
    if (found.length === 1) {
      const regex = found[0];
      state.offer = pastedOffer(regex);
      state.switchTo = regex.flavor === current ? null : regex.flavor;
      title.textContent = `Pasted ${language} code. The pattern in it${where}:`;
      patternLine.textContent = shownPattern(regex.flavor, regex.pattern, state.offer.flags);
      notesList.replaceChildren(...regex.ignored.map((entry) => noteItem({ message: `${entry} has no flag here, so it is left out`, severity: 'differs' })));
      apply.hidden = false;
      apply.textContent = 'Use it';
      apply.title = keyLabel('Put the pattern from the code in the field (⌘Z undoes it)');
    } else {
      state.offer = null;
      state.switchTo = null;
      title.textContent = `Pasted ${language} code with ${found.length} patterns${where}. Which one?`;
      patternLine.textContent = '';
      notesList.replaceChildren(
        ...found.map((regex) => {
          const item = document.createElement('li');
          const choice = document.createElement('button');
          choice.type = 'button';
          choice.className = 'link-button code-choice';
          const offer = pastedOffer(regex);
          choice.textContent = shownPattern(regex.flavor, regex.pattern, offer.flags);
          choice.title = regex.name ? `Use this pattern (${regex.name})` : 'Use this pattern';
          choice.addEventListener('click', () => {
            state.offer = offer;
            state.switchTo = regex.flavor === host.flavor() ? null : regex.flavor;
            applyConversion();
          });
          item.append(choice);
          if (regex.name) item.append(` ${regex.name}`);
          return item;
        }),
      );
      apply.hidden = true;
    }
    bar.hidden = false;
    host.holdPatternMessage(true);
  }

  apply.addEventListener('click', () => applyConversion());
  keep.addEventListener('click', () => {
    closeConvertBar();
    host.focusPattern();
  });
  bar.hidden = true;

  return {
    showConvertOffer,
    showNotice,
    showNotes: showNotice,
    closeConvertBar,
    applyConversion,
    showPastedCode,
    get offer() {
      return state.offer;
    },
    get pastedCode() {
      return state.pastedCode;
    },
  };
}
