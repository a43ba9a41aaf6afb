/**
 * The side panel: its eight tabs, folding it, placing it beside or below the text, and what the
 * main module tells each tool when its tab is shown or left. Also the Library's load and save,
 * the help buttons of the engine notices, and the native menu's actions. The tools themselves
 * are reached through the small interfaces their own modules declare; this module owns only the
 * wiring.
 */
import type { WorkspaceSnapshot } from '../../files/records';
import { flavorOf, isFlavorId, targetFlavor, type FlavorId } from '../../flavors/registry';
import { keyLabel } from '../widgets/keys';
import type { LastResult } from '../../workbench/run/run-loop';
import { getSettings, subscribeSettings, updateSettings } from '../host/settings';
import { createSideTabs, type SideTabs } from './side-tabs';
import { createSplitter } from '../widgets/splitter';
import type { LibraryEntry, LibraryStore } from '../../files/library';
import type { ChainPanel } from '../compare/chain-panel';
import type { CodePanel } from '../code/panel';
import type { ComparePanel } from '../compare/compare-panel';
import type { DebuggerPanel } from './debugger-panel';
import type { LibraryPanel } from '../files/library-panel';
import type { ConversionNote } from '../../workbench/convert/records';
import { tabNames, type TabName } from '../../workbench/workspace/workspace';
import type { PageEvent } from '../../workbench/state/update';
import { messageOf } from '../../engines/contract';
import { byId } from '../widgets/element';

/** The explanation's drawing, put off while the Explain tab is hidden. */
export interface ExplainDrawing {
  /** True when the pattern changed since the explanation was last drawn. */
  readonly dirty: boolean;
  renderExplanation(): void;
}

/** The tools the tabs show and leave. */
export interface SideTools {
  explain: ExplainDrawing;
  debug: DebuggerPanel;
  code: CodePanel;
  compare: ComparePanel;
  chain: ChainPanel;
}

export interface SidePanelHost {
  /** The page's state as it is now: the selected tab and whether the panel is shown. */
  state(): { readonly tab: TabName; readonly side: boolean };
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  tools: SideTools;
  /** The last successful run's matches while no run is in flight, else null. */
  settledResult(): LastResult | null;
  /** Moves the pattern area for the layout (beside or below). */
  placePatternArea(): void;
  scheduleSave(): void;
}

export interface SidePanel {
  selectTab(tab: TabName): void;
  setSidePanel(shown: boolean): void;
  readonly tabs: SideTabs;
}

export const tabButton = (tab: TabName): HTMLElement => byId(`tab-${tab}`);
const panelOf = (tab: TabName) => byId(`${tab}-panel`);

/**
 * Arrow keys, Home and End among a row of tab buttons (the hidden ones skipped): the default is
 * prevented, the tab chosen is selected and its button focused. Other keys pass.
 */
export function rovingTabs(buttons: readonly HTMLElement[], select: (index: number) => void): void {
  for (const button of buttons) {
    button.addEventListener('keydown', (event) => {
      const shown = buttons.filter((b) => !b.hidden);
      const at = shown.indexOf(button);
      const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: shown.length - 1 }[event.key];
      if (next === undefined || at < 0) return;
      event.preventDefault();
      const chosen = shown[(next + shown.length) % shown.length];
      select(buttons.indexOf(chosen));
      chosen.focus();
    });
  }
}

/** Wires the tab row, the fold and position buttons and the side splitter over the page's document. */
export function createSidePanel(host: SidePanelHost): SidePanel {
  const { state, tools } = host;
  const workspace = document.querySelector<HTMLElement>('.workspace')!;
  const sideToggle = byId('side-toggle');
  const sidePosition = byId('side-position');
  const buttons = tabNames.map(tabButton);

  function selectTab(tab: TabName): void {
    const left = state().tab;
    if (left !== tab) {
      if (left === 'debug') tools.debug.hide();
      else if (left === 'compare') tools.compare.hide();
      else if (left === 'pipeline') tools.chain.hide();
    }
    host.send({ type: 'tabShown', tab });
    for (const name of tabNames) {
      const button = tabButton(name);
      button.setAttribute('aria-selected', String(name === tab));
      button.tabIndex = name === tab ? 0 : -1;
      panelOf(name).hidden = name !== tab;
    }
    if (tab === 'explain' && tools.explain.dirty) tools.explain.renderExplanation();
    else if (tab === 'code') {
      tools.code.render();
      const settled = host.settledResult();
      if (settled) tools.code.check(settled);
    } else if (tab === 'debug') tools.debug.refresh();
    else if (tab === 'compare') tools.compare.show();
    else if (tab === 'pipeline') tools.chain.show();
    queueMicrotask(() => tabs.fitTabs());
    host.scheduleSave();
  }

  /** A tab chosen by the user: a folded panel unfolds first. */
  function chooseTab(index: number): void {
    if (!state().side) setSidePanel(true);
    selectTab(tabNames[index]);
  }

  function setSidePanel(shown: boolean): void {
    host.send({ type: 'sidePanelShown', shown });
    workspace.classList.toggle('side-hidden', !shown);
    sideToggle.setAttribute('aria-expanded', String(shown));
    sideToggle.title = `${shown ? 'Fold' : 'Unfold'} the side panel (${keyLabel('⌘\\')})`;
    host.scheduleSave();
  }

  buttons.forEach((button, index) => button.addEventListener('click', () => chooseTab(index)));
  rovingTabs(buttons, chooseTab);
  const tabs = createSideTabs(document.querySelector<HTMLElement>('.tabs')!, byId('side-more'), buttons, sidePosition, sideToggle, chooseTab);

  sideToggle.addEventListener('click', () => setSidePanel(!state().side));
  document.addEventListener('keydown', (event) => {
    if (event.key === '\\' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      setSidePanel(!state().side);
    }
  });

  // Beside or below: the setting moves the pattern area, the layout and the splitter's axis.
  const narrow = window.matchMedia('(max-width: 900px)');
  const sideSplitter = createSplitter(byId('splitter'), workspace, {
    name: 'side',
    rows: () => narrow.matches || getSettings().side === 'below',
    watch: narrow,
  });
  sidePosition.addEventListener('click', () => {
    updateSettings({ side: getSettings().side === 'below' ? 'beside' : 'below' });
  });
  subscribeSettings((settings) => {
    const below = settings.side === 'below';
    host.placePatternArea();
    workspace.classList.toggle('side-below', below);
    sideSplitter.apply();
    const title = below ? 'Move the panel beside the text' : 'Move the panel below the text';
    sidePosition.title = title;
    sidePosition.setAttribute('aria-label', title);
    sidePosition.replaceChildren(positionIcon(below));
  });
  narrow.addEventListener('change', host.placePatternArea);
  window.addEventListener('resize', host.placePatternArea);

  return { selectTab, setSidePanel, tabs };
}

/** The side-position icon: a frame split by a vertical line when the panel is below, else a horizontal one. */
function positionIcon(below: boolean): SVGSVGElement {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', below ? 'M2.5 3.5h11v9h-11z M9.5 3.5v9' : 'M2.5 3.5h11v9h-11z M2.5 9.5h11');
  svg.append(path);
  return svg;
}

/** The help buttons of the engine warning and the Emacs notice, opening Help at their topics;
 * hidden while there is no Help. */
export function wireNoticeHelp(help: { open(topic: string): void } | undefined): void {
  const buttons: [string, string][] = [['engine-warning-help', 'javascript-engine'], ['emacs-notice-help', 'emacs-star']];
  for (const [id, topic] of buttons) {
    const button = byId(id);
    button.hidden = !help;
    if (help) button.addEventListener('click', () => help.open(topic));
  }
}

/** A preset converted to another flavor, as the conversion answers it. */
export interface ConvertedEntry {
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  notes: readonly ConversionNote[];
  /** The conversion wrote the preset otherwise. */
  changed: boolean;
}

export interface LibraryHost {
  flavor(): FlavorId;
  applyWorkspace(snapshot: WorkspaceSnapshot, options?: { notes?: { title: string; notes: readonly ConversionNote[] } }): void;
  /** Converts a preset to the target flavor; absent while conversion is not available. */
  convert?(entry: LibraryEntry, from: FlavorId, to: FlavorId): ConvertedEntry;
  focusPattern(): void;
  /** Keeps what the user wrote before an entry replaces it, so that Undo brings it back. */
  keepForUndo?(name: string): void;
}

/** What an entry holds as a workspace: its flavor (JavaScript when absent) and, when asked, its sample. */
export function entrySnapshot(entry: LibraryEntry, withSample: boolean): WorkspaceSnapshot {
  const flavor = isFlavorId(entry.flavor) ? entry.flavor : 'javascript';
  const snapshot: WorkspaceSnapshot = { flavor, pattern: entry.pattern, flags: entry.flags };
  if (entry.replacement !== undefined) snapshot.replacement = entry.replacement;
  if (entry.replacementEscapes) snapshot.replacementEscapes = true;
  if (withSample && entry.sample !== undefined) snapshot.text = entry.sample;
  if (entry.tests) snapshot.tests = entry.tests;
  if (entry.pipeline) snapshot.pipeline = entry.pipeline;
  return snapshot;
}

/** Loads a library entry or a preset; a preset for another flavor than the current target is converted. */
export function loadLibraryEntry(host: LibraryHost, entry: LibraryEntry, withSample: boolean): void {
  const snapshot = entrySnapshot(entry, withSample);
  const from = snapshot.flavor as FlavorId;
  const target = targetFlavor(host.flavor());
  host.keepForUndo?.(entry.name);
  if (entry.id.startsWith('preset:') && from !== target && host.convert) {
    const converted = host.convert(entry, from, target);
    const merged: WorkspaceSnapshot = { ...snapshot, flavor: target, pattern: converted.pattern, flags: converted.flags };
    if (snapshot.replacement !== undefined) {
      merged.replacement = converted.replacement ?? snapshot.replacement;
      merged.replacementEscapes = converted.replacementEscapes;
    }
    // A preset written otherwise says so: its notes, with the flags the conversion turned on named,
    // under a title that leads to them, or a sentence of its own where nothing needs noting
    // (Python's (?P<name>…) needs no note).
    const label = flavorOf(target).label;
    const notes = [...converted.notes, ...flagsTurnedOn(entry.flags, converted.flags, target)];
    const title = notes.length > 0
      ? `“${entry.name}” is written for JavaScript; in ${label}:`
      : `“${entry.name}” is written for JavaScript, and is rewritten in ${label}’s syntax.`;
    const said = converted.changed || notes.length > 0;
    host.applyWorkspace(merged, said ? { notes: { title, notes } } : undefined);
  } else host.applyWorkspace(snapshot);
  host.focusPattern();
}

/**
 * A note for each flag a conversion to `target` turned on that the source's flags lack (Python's
 * a, which keeps \w, \d, \s and \b to ASCII as JavaScript has them), named with what it does.
 */
export function flagsTurnedOn(before: string, after: string, target: FlavorId): ConversionNote[] {
  const meanings = new Map(flavorOf(target).flags);
  return [...after]
    .filter((letter) => letter !== 'g' && !before.includes(letter))
    .map((letter) => ({ message: `The ${letter} flag is on (${meanings.get(letter) ?? letter})`, severity: 'differs' as const }));
}

/** A new library entry from the workspace (with its text only when asked), named and described. */
export function libraryEntryFrom(
  snapshot: WorkspaceSnapshot,
  name: string,
  description: string,
  now: number = Date.now(),
  random: () => number = Math.random,
): LibraryEntry {
  let suffix = '';
  for (let i = 0; i < 5; i++) suffix += Math.floor(random() * 36).toString(36);
  const entry: LibraryEntry = { id: `user:${now.toString(36)}-${suffix}`, name, pattern: snapshot.pattern, flags: snapshot.flags };
  if (isFlavorId(snapshot.flavor) && snapshot.flavor !== 'javascript') entry.flavor = snapshot.flavor;
  if (description.trim()) entry.description = description.trim();
  if (snapshot.replacement !== undefined) entry.replacement = snapshot.replacement;
  if (snapshot.replacementEscapes) entry.replacementEscapes = true;
  if (snapshot.text !== undefined) entry.sample = snapshot.text;
  if (snapshot.tests) entry.tests = snapshot.tests;
  if (snapshot.pipeline) entry.pipeline = snapshot.pipeline;
  entry.savedAt = now;
  return entry;
}

export interface SaveDialogHost {
  store: Pick<LibraryStore, 'add'>;
  panel: LibraryPanel;
  snapshotWorkspace(options: { withText: boolean }): WorkspaceSnapshot;
  /** Shows the Library tab (a failed save is said there). */
  showLibrary(): void;
}

/**
 * Wires the Save-pattern dialog and answers the function that opens it. On "save" with a name,
 * the entry goes to the store; the panel is refreshed, or shows the store's sentence.
 */
export function wireSaveDialog(host: SaveDialogHost): () => void {
  const dialog = byId('save-dialog') as HTMLDialogElement;
  const name = byId('save-name') as HTMLInputElement;
  const description = byId('save-description') as HTMLInputElement;
  const sample = byId('save-sample') as HTMLInputElement;
  dialog.addEventListener('close', () => {
    if (dialog.returnValue !== 'save' || name.value.trim() === '') return;
    void saveToLibrary(host, name.value, description.value, sample.checked);
  });
  return () => {
    if (dialog.open) return;
    name.value = '';
    description.value = '';
    sample.checked = false;
    dialog.returnValue = '';
    dialog.showModal();
    name.focus();
  };
}

/** Saves the workspace to the library under a name; answers whether it was kept. */
export async function saveToLibrary(host: SaveDialogHost, name: string, description: string, withSample: boolean): Promise<boolean> {
  try {
    await host.store.add(libraryEntryFrom(host.snapshotWorkspace({ withText: withSample }), name, description));
    host.panel.refresh();
    return true;
  } catch (error) {
    host.showLibrary();
    host.panel.showStatus(messageOf(error));
    return false;
  }
}

/** What the native menu's items do; `checkForUpdates` only when updates are offered. */
export interface MenuActions {
  checkForUpdates?(): void;
  settings(): void;
  open(): void;
  openProject(): void;
  openFolder(): void;
  startOver(): void;
  openRecent(item: unknown): void;
  clearRecent(): void;
  save(): void;
  saveAs(): void;
  share(): void;
  toggleSide(): void;
  nextMatch(): void;
  previousMatch(): void;
  help(): void;
  checkEngine(): void;
  about(): void;
  undo(): void;
  redo(): void;
}

/** The menu's actions, each clicking the page's own button or calling the page's own operation. */
export function menuActions(page: Omit<MenuActions, 'share' | 'toggleSide'>): MenuActions {
  return {
    ...page,
    share: () => byId('share').click(),
    toggleSide: () => byId('side-toggle').click(),
  };
}
