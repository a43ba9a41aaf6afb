/**
 * The tools of the side panel over the workbench: the Code tab, the Debugger, the side panel's
 * tabs themselves, and Compare, the Benchmark and the Chain, which load apart; and the Tests tab,
 * made apart before the main road, whose runs carry its strings. Each reads the page's state, the
 * query that runs and how the runs stand (which the state reads for it), sends the user's choices
 * to the page's state and asks the editors by the page's commands; the road's news reach them through
 * what `createSideTools` answers.
 */
import type { TestCases } from '../../files/records';
import type { EngineClient } from '../../engines/client';
import { isPomsky, targetFlavor } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { createLazyCodePanel } from '../code/lazy-panel';
import { subjectLimit } from '../../workbench/code/subject';
import type { CodePanel } from '../code/panel';
import type { CompareTab } from '../compare/compare-panel';
import { createLazyTools } from '../compare/lazy-tools';
import { placePatternArea } from '../editors/replace-mode';
import { getSettings } from '../host/settings';
import { limitTestCases, testsLeftOutMessage } from '../../workbench/run/entry-limits';
import type { RunLoop, RunQuery } from '../../workbench/run/run-loop';
import { copyText } from '../widgets/copy';
import { byId } from '../widgets/element';
import { keyLabel } from '../widgets/keys';
import { showToast } from '../widgets/toast';
import type { PageState } from '../../workbench/workspace/page-state';
import type { PageEvent, ShownRun } from '../../workbench/state/update';
import type { PageCommandTable } from '../../workbench/state/commands';
import { createMatchesView } from './matches-view';
import type { ChainPanel } from '../compare/chain-panel';
import type { DebuggerPanel } from './debugger-panel';
import { createSidePanel, type ExplainDrawing, type SidePanel } from './side-panel';
import { createTestsPanel, type TestsPanel } from './tests-panel';

export interface SideToolsInputs {
  /** The page's state as it is now. */
  state(): PageState;
  /** Sends an event to the page's state. */
  send(event: PageEvent): void;
  /** The page's command table: the tools add theirs and ask the editors and the flavor switch. */
  commands: PageCommandTable;
  /** What runs now: the flavor, source and flags sent to the engine (for Pomsky its target and compiled regex). */
  query(): RunQuery;
  /** How the runs stand: the last result, whether a run is under way, the engine's errors. */
  runs(): Pick<RunLoop, 'lastResult' | 'busy' | 'error' | 'replacementError'>;
  /** The replaced text the result pane shows. */
  result(): string;
  currentFlags(): string;
  scheduleSave(): void;
  /** Given tools, in place of the page's own. */
  given: {
    explain?: ExplainDrawing;
    code?: CodePanel;
    chain?: ChainPanel;
    clients?: { compare?: EngineClient; benchmark?: EngineClient; chain?: EngineClient };
  };
}

export interface SideTools {
  readonly sidePanel: SidePanel;
  readonly code: CodePanel;
  readonly debugger: DebuggerPanel;
  readonly compare: CompareTab;
  readonly chain: ChainPanel;
  /** A run went out: Compare and a shown Code tab follow its inputs. */
  inputsChanged(): void;
  /** The result changed: the Chain follows it, and the tools that load apart start loading. */
  resultChanged(): void;
  /** A run succeeded: a shown Code tab checks its code against it, a shown Debugger follows the text. */
  succeeded(result: Parameters<CodePanel['check']>[0]): void;
  /** A run ended without matches, with this message: a shown Code tab's check ends with it. */
  failed(message: string): void;
}

export function createSideTools(inputs: SideToolsInputs): SideTools {
  const { state, runs, given } = inputs;

  // The Code tab, over the query that runs, the replacement and the Tests tab's cases.
  const code: CodePanel =
    given.code ??
    createLazyCodePanel(byId('code-panel'), {
      language: state().codeLanguage,
      operation: state().codeOperation,
      input: () => {
        const query = inputs.query();
        return {
          flavor: query.ok ? query.flavor : state().flavor,
          pattern: query.ok ? query.source : '',
          flags: query.ok ? query.flags : '',
          replacement: state().replacement,
          replacementEscapes: state().replacementEscapes,
          tests: state().tests,
          // Enough of the text for the code to carry, and to tell that there is more.
          text: state().text.sliceString(0, subjectLimit + 1),
        };
      },
      text: () => state().text.toString(),
      replacing: () => state().replace,
      onChange: (language, operation) => inputs.send({ type: 'codeChosen', language, operation }),
    });
  // The Explain tab is drawn by the analysis, which knows when its explanation is out of date.
  const explainOnShow: ExplainDrawing = { dirty: true, renderExplanation: () => inputs.commands.run('drawExplanation') };

  // The Debugger tab: the flavor, pattern and flags as they run (a Pomsky expression compiled).
  // Loaded and built the first time it is drawn: the tab starts hidden, and the page's first frame
  // has no use for its code or its elements.
  let lastMatchStart: number | null = null;
  let madeDebugger: DebuggerPanel | null = null;
  let loadingDebugger: Promise<void> | null = null;
  // Whether the tab is to be drawn once its code is in: hidden meanwhile, it waits for its next showing.
  let debuggerWanted = false;
  const makeDebugger = ({ createDebuggerPanel, cutAtCharacter }: typeof import('./debugger-panel')): DebuggerPanel => (madeDebugger ??= createDebuggerPanel(byId('debug-panel'), {
    flavor: () => targetFlavor(state().flavor),
    pattern: () => {
      const q = inputs.query();
      return q.ok ? q.source : '';
    },
    flags: () => {
      const q = inputs.query();
      return q.ok ? q.flags : inputs.currentFlags();
    },
    suggestSubject() {
      const text = state().text.toString();
      if (text === '') return '';
      const found = runs().lastResult?.matches[0];
      if (found) lastMatchStart = found.start;
      const at = lastMatchStart !== null && lastMatchStart <= text.length ? lastMatchStart : 0;
      const from = at === 0 ? 0 : text.lastIndexOf('\n', at - 1) + 1;
      const to = text.indexOf('\n', at);
      const line = text.slice(from, to < 0 ? text.length : to);
      return cutAtCharacter(line, 2000);
    },
    mark(mark) {
      const length = state().pattern.length;
      const shown = mark !== null && !isPomsky(state().flavor) && mark.span.start < mark.span.end && mark.span.end <= length;
      inputs.commands.run('markDebug', shown ? { start: mark.span.start, end: mark.span.end, kind: mark.kind } : null);
    },
  }));
  // Until it is first drawn there is nothing of it to hide.
  const debuggerPanel: DebuggerPanel = {
    refresh() {
      if (madeDebugger) return madeDebugger.refresh();
      debuggerWanted = true;
      loadingDebugger ??= import('./debugger-panel').then((loaded) => {
        const panel = makeDebugger(loaded);
        if (debuggerWanted) panel.refresh();
      }, (error: unknown) => {
        // The next showing tries again.
        loadingDebugger = null;
        console.error(error);
      });
    },
    hide() {
      debuggerWanted = false;
      madeDebugger?.hide();
    },
  };

  // Made below; the side panel's tabs reach them once they exist.
  let compare: CompareTab | undefined;
  let chain: ChainPanel | undefined = given.chain;

  // The side panel's tabs, the fold and position buttons, the side splitter.
  const sidePanel: SidePanel = createSidePanel({
    state,
    send: inputs.send,
    tools: {
      explain: given.explain ?? explainOnShow,
      debug: debuggerPanel,
      code,
      compare: { show: () => compare?.show(), hide: () => compare?.hide() },
      chain: { stepsSet: () => chain?.stepsSet(), changed: () => chain?.changed(), show: () => chain?.show(), hide: () => chain?.hide() },
    },
    settledResult: () => (runs().busy ? null : runs().lastResult),
    settledFailure: () => (runs().busy || runs().lastResult !== null ? null : runs().error),
    placePatternArea() {
      if (placePatternArea(byId('pattern-area'), byId('left'), document.querySelector<HTMLElement>('.workspace')!, getSettings().side)) {
        inputs.commands.run('measurePatternEditors');
      }
    },
    scheduleSave: inputs.scheduleSave,
  });

  // The many-engine tools: Compare, the Benchmark it opens, and the Chain over the workbench's output.
  // A query that cannot run (a Pomsky expression that doesn't compile) gives the tools no pattern.
  const query = () => {
    const current = inputs.query();
    return current.ok ? current : { flavor: targetFlavor(state().flavor), source: '', flags: '' };
  };
  const subjectText = () => state().text.toString();
  const laterTools = createLazyTools({
    benchmark: {
      pattern: () => query().source,
      flavor: () => query().flavor,
      flags: () => query().flags,
      doc: subjectText,
      client: given.clients?.benchmark,
    },
    compareRoot: byId('compare-panel'),
    compare: {
      pattern: () => query().source,
      flavor: () => query().flavor,
      flags: () => query().flags,
      doc: subjectText,
      useFlavor: (flavor, mode) => inputs.commands.run('useFlavor', flavor, mode),
      client: given.clients?.compare,
    },
    chainRoot: byId('chain-panel'),
    chain: given.chain ? undefined : {
      steps: () => state().chain,
      flavor: () => targetFlavor(state().flavor),
      input() {
        const { source } = query();
        if (!state().replace || source === '') return { text: subjectText(), replaced: false };
        // A replacement the engine refused makes no text to pass on.
        const { error, lastResult, replacementError } = runs();
        if (error !== null || lastResult === null || replacementError !== null) return null;
        return { text: inputs.result(), replaced: true };
      },
      onChange: (steps) => inputs.send({ type: 'chainEdited', steps }),
      useAsText(text) {
        inputs.commands.run('writeText', text);
        showToast(keyLabel('The chain’s output is the text now; ⌘Z in the text puts the old one back.'));
      },
      copy(text) {
        void copyText(text).then((copied) => copied && showToast('Copied.'));
      },
      client: given.clients?.chain,
    },
  });
  compare = laterTools.compare;
  chain ??= laterTools.chain;
  chain.stepsSet();
  const shownCompare = compare;
  const shownChain = chain;

  const tools: SideTools = {
    sidePanel,
    code,
    debugger: debuggerPanel,
    compare: shownCompare,
    chain: shownChain,
    inputsChanged() {
      shownCompare.changed();
      if (state().tab === 'code') code.render();
    },
    resultChanged() {
      shownChain.changed();
      laterTools.prefetch();
    },
    succeeded(result) {
      if (state().tab === 'code') code.check(result);
      if (state().tab === 'debug') debuggerPanel.refresh();
    },
    failed(message) {
      if (state().tab === 'code') code.notChecked(message);
    },
  };
  const { commands } = inputs;
  commands.add('showTab', (tab) => sidePanel.selectTab(tab));
  commands.add('showSidePanel', (shown) => sidePanel.setSidePanel(shown));
  commands.add('refreshDebugger', () => debuggerPanel.refresh());
  commands.add('toolsInputsChanged', () => tools.inputsChanged());
  commands.add('toolsResultChanged', () => tools.resultChanged());
  commands.add('toolsSucceeded', (result) => tools.succeeded(result));
  commands.add('toolsFailed', (message) => tools.failed(message));
  commands.add('showCodeLanguage', ({ language }) => code.setLanguage(language));
  commands.add('showChainSteps', () => shownChain.stepsSet());
  return tools;
}

export interface TestsToolInputs {
  /** The page's state as it is now. */
  state(): PageState;
  send(event: PageEvent): void;
  /** The page's command table: the Tests tab adds its own. */
  commands: PageCommandTable;
  /** The current parse's capturing groups. */
  groups(): readonly GroupInfo[];
}

export interface TestsTool {
  readonly tests: TestsPanel;
  /** Sets the Tests tab's cases, cut to the limit with a toast. */
  setTests(cases: TestCases): void;
}

/** The Tests tab with the stored cases and its count on the tab, over the parse's groups. */
export function createTestsTool({ state, send, commands, groups }: TestsToolInputs): TestsTool {
  // The tests from the record; the Tests panel with the parse's groups.
  const testCount = byId('test-count');
  const tests: TestsPanel = createTestsPanel(byId('tests-panel'), {
    cases: () => state().tests,
    groups,
    onChange: (cases) => send({ type: 'testsEdited', cases }),
    // A string not run yet or being checked fails no more than it passes: while one is, and none
    // fails, the count says neither.
    onSummary(passed, total, failed) {
      testCount.textContent = total > 0 ? `${passed}/${total}` : '';
      testCount.classList.toggle('pass', total > 0 && passed === total);
      testCount.classList.toggle('fail', failed > 0);
    },
  });
  function setTests(cases: TestCases): void {
    const { cases: kept, leftOut } = limitTestCases(cases);
    if (leftOut > 0) showToast(testsLeftOutMessage(leftOut));
    send({ type: 'testsSet', cases: kept });
  }
  setTests(state().tests);
  commands.add('showTestCases', () => tests.casesSet());
  commands.add('showTestOutcomes', (outcomes) => tests.update(outcomes));
  commands.add('showTestGroups', () => tests.groupsChanged());
  commands.add('showDetailRun', (index, run) => tests.setRun(index, run));
  commands.add('setTests', (cases) => setTests(cases));
  commands.add('testStrings', () => tests.strings());
  commands.add('detailRuns', () => tests.detailRuns());
  return { tests, setTests };
}

export interface MatchesToolInputs {
  /** The page's state as it is now. */
  state(): PageState;
  send(event: PageEvent): void;
  /** The page's command table: the Matches tab adds its own and asks for a match selected and the Collect dialog. */
  commands: PageCommandTable;
  /** What the runs show now. */
  shown(): ShownRun;
  /** The capturing groups of what ran. */
  groups(): readonly GroupInfo[];
}

/** The Matches tab, which lists the matches the runs show, or the engine's error. */
export function createMatchesTool({ state, send, commands, shown, groups }: MatchesToolInputs): void {
  const matches = createMatchesView({
    text: () => state().text,
    initial: state().matchView,
    chosen: (view) => send({ type: 'matchViewChosen', view }),
    picked: (match) => commands.run('selectMatch', match),
    collect: (found) => commands.run('openCollect', found),
  });
  commands.add('listMatches', ({ error }) => {
    const { list, truncated } = shown().matches;
    matches.show(list, truncated, error, groups);
  });
}
