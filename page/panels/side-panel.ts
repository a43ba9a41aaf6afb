/**
 * The side panel: its eight tabs, folding it, placing it beside or below the text, and what each
 * tab's tool does when its tab is shown or left (`tabTools`, one table). The tools themselves are
 * reached through the small interfaces their own modules declare; this module owns only the
 * wiring.
 */
import { keyLabel } from '../widgets/keys';
import type { LastResult } from '../../workbench/run/run-loop';
import { getSettings, subscribeSettings, updateSettings } from '../host/settings';
import { createSideTabs, type SideTabs } from './side-tabs';
import { createSplitter } from '../widgets/splitter';
import type { ChainPanel } from '../compare/chain-panel';
import type { CodePanel } from '../code/panel';
import type { ComparePanel } from '../compare/compare-panel';
import type { DebuggerPanel } from './debugger-panel';
import { tabNames, type TabName } from '../../workbench/workspace/workspace';
import type { PageEvent } from '../../workbench/state/update';
import { byId } from '../widgets/element';

/** The explanation's drawing, put off while the Explain tab is hidden. */
export interface ExplainDrawing {
  /** True when the pattern changed since the explanation was last drawn. */
  readonly dirty: boolean;
  renderExplanation(): void;
}

/** The tools the tabs show and leave. */
export interface TabTools {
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
  tools: TabTools;
  /** The last successful run's matches while no run is in flight, else null. */
  settledResult(): LastResult | null;
  /** The message the last run ended with, in place of matches, while no run is in flight; else null. */
  settledFailure(): string | null;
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

/** What a tab's tool does when its tab is shown, and when it is left. */
interface TabTool {
  show(): void;
  leave?(): void;
}

/**
 * Each tab's tool as its tab is shown and left: the explanation drawn if it is out of date, the
 * code drawn and checked against the last settled run, the Debugger, Compare and the Chain shown
 * and hidden. The other tabs' views follow the state on their own.
 */
function tabTools(tools: TabTools, host: Pick<SidePanelHost, 'settledResult' | 'settledFailure'>): Partial<Record<TabName, TabTool>> {
  return {
    explain: {
      show() {
        if (tools.explain.dirty) tools.explain.renderExplanation();
      },
    },
    code: {
      show() {
        tools.code.render();
        const settled = host.settledResult();
        const failure = settled ? null : host.settledFailure();
        if (settled) tools.code.check(settled);
        else if (failure !== null) tools.code.notChecked(failure);
      },
    },
    debug: { show: () => tools.debug.refresh(), leave: () => tools.debug.hide() },
    compare: { show: () => tools.compare.show(), leave: () => tools.compare.hide() },
    chain: { show: () => tools.chain.show(), leave: () => tools.chain.hide() },
  };
}

/** Wires the tab row, the fold and position buttons and the side splitter over the page's document. */
export function createSidePanel(host: SidePanelHost): SidePanel {
  const { state, tools } = host;
  const workspace = document.querySelector<HTMLElement>('.workspace')!;
  const sideToggle = byId('side-toggle');
  const sidePosition = byId('side-position');
  const buttons = tabNames.map(tabButton);

  const shownOrLeft = tabTools(tools, host);

  function selectTab(tab: TabName): void {
    const left = state().tab;
    if (left !== tab) shownOrLeft[left]?.leave?.();
    host.send({ type: 'tabShown', tab });
    for (const name of tabNames) {
      const button = tabButton(name);
      button.setAttribute('aria-selected', String(name === tab));
      button.tabIndex = name === tab ? 0 : -1;
      panelOf(name).hidden = name !== tab;
    }
    shownOrLeft[tab]?.show();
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
