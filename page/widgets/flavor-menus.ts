/**
 * The flavor select (one option per engine, legacy engines in a group of their own) and the
 * dialect select beside it, which shows only for an engine with several flavors and remembers
 * the dialect last used with each engine.
 */
import { jsEngine } from '../../engines/javascript/detect';
import { engineFlavors, engineVersions, flavorMenuOrder, flavorOf, isFlavorId, type FlavorId } from '../../flavors/registry';
import { runsInDesktopShell } from '../host/shell';

/** The flavor's name in the menu: for JavaScript, with the engine that runs it when known. */
export function flavorLabel(flavor: FlavorId): string {
  return flavor === 'javascript' && jsEngine ? `JavaScript · ${jsEngine}` : flavorOf(flavor).label;
}

/** The flavor's one-line description. */
export function flavorTitle(flavor: FlavorId): string {
  if (flavor === 'javascript' && jsEngine) {
    return `JavaScript (ECMAScript 2025), run by ${jsEngine}, the engine of this ${runsInDesktopShell() ? 'app' : 'browser'}`;
  }
  return flavorOf(flavor).title;
}

/** Whether the replacement's escapes switch can be used with a flavor, and its title. */
export function escapesSwitchFor(flavor: FlavorId): { disabled: boolean; title: string } {
  switch (flavor) {
    case 'python':
      return { disabled: true, title: 'Python always reads \\n, \\t and \\1 in the replacement' };
    case 'posix-ere':
    case 'posix-bre':
      return { disabled: true, title: 'A POSIX replacement is sed’s, which always reads \\n, \\& and \\1' };
    case 'vim':
      return { disabled: true, title: 'A Vim replacement is :s’s, which always reads \\r, \\t, & and \\1' };
    case 'emacs':
      return {
        disabled: true,
        title: 'An Emacs replacement is replace-match’s: \\&, \\1 and \\\\, and nothing else after a backslash (type a line break as it is)',
      };
    case 're2':
      return {
        disabled: false,
        title: 'An RE2 replacement reads \\0 to \\9 and \\\\ itself; this also reads \\n, \\t, \\x41 and \\u00e9 as the characters they name',
      };
    default:
      return { disabled: false, title: 'Read \\n, \\t, \\x41, \\u00e9 and \\\\ in the replacement as the characters they name' };
  }
}

/**
 * A select's option tip (or group label) as the list that shows it reads it. The desktop program's
 * web view draws a select's open list with GTK, which takes each option's title and each group's
 * label as Pango markup: a `<` or `&` of plain text makes it refuse the tip, and the list goes on
 * showing the tip it showed before. There the text is escaped as markup; a browser takes it as it is.
 */
export function optionTip(text: string, markup = runsInDesktopShell()): string {
  if (!markup) return text;
  return text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]!);
}

/**
 * Whether this build carries no engine for the flavor: the build lists it with an empty version
 * (the .NET and Java packs, which are not built here).
 */
export function notInThisBuild(flavor: FlavorId, versions: Readonly<Record<string, string>> = engineVersions): boolean {
  return versions[flavor] === '';
}

/**
 * How long a choice made with keys on a closed list waits for the next key: the list's own
 * type-ahead joins the letters typed within a second ("p", "py", "pyt") into one name.
 */
export const keyChoiceSettle = 1000;

/**
 * Hands a select's choices to `choose`. A click in its open list, or the list closing on a choice,
 * is the choice made: `choose` with the focus for the pattern. A closed list also changes its value
 * as keys are pressed on it (each letter of its type-ahead, each arrow), and those are steps towards
 * a choice, not choices: the list keeps the focus, so that the next letter goes on the name, and the
 * choice is made once, on Enter (the focus then goes to the pattern), or when the focus leaves the
 * list or no key came for `keyChoiceSettle` ms (the focus stays where it is).
 */
function chooseByKeyboard(
  select: HTMLSelectElement,
  flavorOfValue: (value: string) => FlavorId | null,
  choose: (flavor: FlavorId, focusPattern: boolean) => void,
): void {
  // A key is being handled: the list's own change, which comes in the same task as the key, is a step.
  let keyed = false;
  let pending: FlavorId | null = null;
  let settle: ReturnType<typeof setTimeout> | undefined;
  const commit = (focusPattern: boolean) => {
    clearTimeout(settle);
    const flavor = pending;
    pending = null;
    if (flavor !== null) choose(flavor, focusPattern);
  };
  select.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && pending !== null) {
      // The choice is made; the list doesn't open over it.
      event.preventDefault();
      commit(true);
      return;
    }
    keyed = true;
    setTimeout(() => (keyed = false), 0);
  });
  select.addEventListener('change', () => {
    const flavor = flavorOfValue(select.value);
    if (flavor === null) return;
    if (!keyed) {
      pending = null;
      clearTimeout(settle);
      choose(flavor, true);
      return;
    }
    pending = flavor;
    clearTimeout(settle);
    settle = setTimeout(() => commit(false), keyChoiceSettle);
  });
  select.addEventListener('blur', () => commit(false));
}

export interface FlavorMenus {
  /** Shows a flavor as the current one: its engine in the flavor select, its dialect beside it. */
  show(flavor: FlavorId): void;
  /**
   * Puts `note` after a flavor's name in the list, with `title` as its tip, in place of what the
   * build said of its engine; null names the flavor alone (its engine was found after all).
   */
  note(flavor: FlavorId, note: { suffix: string; title: string } | null): void;
}

/**
 * Builds both selects once; `choose` receives the user's choice, and whether the pattern takes the
 * focus after it (see `chooseByKeyboard`). A flavor whose engine the build
 * (`versions`) doesn't carry is listed as not in this build. The options' tips are written as
 * markup where `tipsAsMarkup` (see `optionTip`).
 */
export function createFlavorMenus(
  flavorSelect: HTMLSelectElement,
  dialectSelect: HTMLSelectElement,
  choose: (flavor: FlavorId, focusPattern: boolean) => void,
  versions: Readonly<Record<string, string>> = engineVersions,
  tipsAsMarkup = runsInDesktopShell(),
): FlavorMenus {
  const tip = (text: string) => optionTip(text, tipsAsMarkup);
  const memory = new Map<string, FlavorId>();
  // Each option's own label and tip (as plain text), before any note.
  const plain = new Map<string, { option: HTMLOptionElement; label: string; title: string }>();
  const legacy = document.createElement('optgroup');
  legacy.label = tip('Legacy');
  for (const id of flavorMenuOrder) {
    const dialects = engineFlavors(id);
    if (dialects[0] !== id) continue;
    const row = flavorOf(id);
    const option = document.createElement('option');
    option.value = id;
    option.textContent = row.engine ? row.engine.label : flavorLabel(id);
    const title = row.engine ? `${row.engine.label}, in ${dialects.length} dialects` : flavorTitle(id);
    plain.set(id, { option, label: option.textContent, title });
    option.title = tip(title);
    if (notInThisBuild(id, versions)) {
      option.textContent += ' (not in this build)';
      option.title = tip(`${title}. Its engine isn’t part of this build.`);
    }
    (row.legacy ? legacy : flavorSelect).append(option);
  }
  if (legacy.children.length > 0) flavorSelect.append(legacy);

  const flavorOfSelect = (value: string): FlavorId | null =>
    isFlavorId(value) ? memory.get(flavorOf(value).engine?.id ?? value) ?? value : null;
  chooseByKeyboard(flavorSelect, flavorOfSelect, choose);
  chooseByKeyboard(dialectSelect, (value) => (isFlavorId(value) ? value : null), choose);

  return {
    show(flavor) {
      const dialects = engineFlavors(flavor);
      flavorSelect.value = dialects[0];
      flavorSelect.title = flavorTitle(flavor);
      dialectSelect.hidden = dialects.length < 2;
      if (dialects.length < 2) return;
      memory.set(flavorOf(flavor).engine!.id, flavor);
      dialectSelect.replaceChildren(
        ...dialects.map((id) => {
          const option = document.createElement('option');
          option.value = id;
          option.textContent = flavorOf(id).engine!.dialect;
          option.title = tip(flavorOf(id).title);
          return option;
        }),
      );
      dialectSelect.value = flavor;
      dialectSelect.title = flavorOf(flavor).title;
    },
    note(flavor, note) {
      const own = plain.get(flavor);
      if (!own) return;
      own.option.textContent = own.label + (note?.suffix ?? '');
      own.option.title = tip(note ? `${own.title}. ${note.title}` : own.title);
    },
  };
}
