// The main road of the workbench: the run loop with its matching worker, and the status line. It
// is made once at start, after the pattern's analysis, which it asks what to run and hands each
// run's outcome to show in the error line; the analysis never reads the road. The matches a run
// shows it sends to the page's state; the replaced text and the tests' outcomes it asks the other
// views to show by the page's commands; it asks the Tests tab for its strings.

import { flavorOf, type FlavorId } from '../flavors/registry';
import type { GroupInfo } from '../flavors/tree';
import { messageOf } from '../engines/contract';
import { createEngineClient, type EngineClient } from '../engines/client';
import { createRunLoop, createTestDetails, type RunLoop, type RunQuery, type WorkerLike } from '../workbench/run/run-loop';
import { documentText, takeLatin1, type Editors } from './editors/editors';
import type { PageState } from '../workbench/workspace/page-state';
import type { PageEvent } from '../workbench/state/update';
import type { PageCommandTable } from '../workbench/state/commands';
import { newMatchingWorker } from '../engines/page-files';
import { installedEmacsEngine, type InstalledEmacsRun } from '../emulated/installed-emacs';
import { byId } from './widgets/element';
import type { PatternAnalysis } from '../workbench/run/pattern-analysis';
import type { MainRoad } from '../workbench/run/road';
import type { Working } from '../workbench/state/settling';

export type { MainRoad };

export interface MainRoadDeps {
  /** The page's state as it is now: the text, the mode, the replacement and its escapes switch that each run takes. */
  state(): Pick<PageState, 'text' | 'replace' | 'replacement' | 'replacementEscapes'>;
  /** The changes of the text since one of its recent documents, from the text editor. */
  textEditsSince: Editors['textEditsSince'];
  /** Sends an event to the page's state: the matches each run shows. */
  send(event: PageEvent): void;
  /**
   * Asks the other views to show a run's replaced text and tests' outcomes, the tools to follow the
   * runs, and the Tests tab for its strings and those whose details need a run alone; the road adds
   * its own commands to the table.
   */
  commands: PageCommandTable;
  /**
   * The pattern's analysis: what runs (for a Pomsky flavor the compiled regex under its target),
   * its capturing groups, and the error line and lint shown after each run.
   */
  source: Pick<PatternAnalysis, 'runQuery' | 'groups' | 'showPatternState' | 'mayBacktrack'>;
  scheduleSave(): void;
  installedEmacs?(): string | null;
  runInInstalledEmacs?: InstalledEmacsRun;
  /** Makes the matching worker (a module worker by default). */
  makeWorker?(): WorkerLike;
  /** Told while a run, the typing grace or the test strings' checks go on (the page's settle sign). */
  working?: Working;
}

/**
 * The matching worker, a module worker bundled next to the main module. Where no worker can be
 * made, a stand-in answers each run with the failure, so the page says so instead of breaking.
 */
export function makeMatchingWorker(): WorkerLike {
  try {
    return newMatchingWorker() as unknown as WorkerLike;
  } catch (error) {
    const message = messageOf(error);
    const failed: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate() {},
      postMessage() {
        queueMicrotask(() => failed.onerror?.({ message, preventDefault() {} }));
      },
    };
    return failed;
  }
}

export function createMainRoad(deps: MainRoadDeps): MainRoad {
  const { state, send, commands } = deps;
  const testStrings = () => commands.ask('testStrings');
  const status = byId('status');
  const engineWarning = byId('engine-warning');
  const left = byId('left');
  const errorLine = byId('error');
  const matchCount = byId('match-count');
  const { source, working } = deps;
  const query = (): RunQuery => source.runQuery();
  const groups = (): readonly GroupInfo[] => source.groups();

  // The Tests' own engine client, made when a test first asks for a run of its own.
  let detailClient: EngineClient | null = null;
  const testDetails = createTestDetails({
    client: () => (detailClient ??= createEngineClient()),
    query,
    replacing: () => state().replace,
    replacement: () => state().replacement,
    replacementEscapes: () => state().replacementEscapes,
    detailRuns: () => commands.ask('detailRuns'),
    // A string edited while its run was out has moved or changed: that outcome is no longer its own.
    setRun: (index, run, text) => {
      if (testStrings()[index] === text) commands.run('showDetailRun', index, run);
    },
  });

  function showPatternState(): void {
    // The typing grace is over once the pattern's state is shown without it.
    if (!loop.typing) working?.release('typing');
    source.showPatternState(loop);
    // A stop's sentences say what to do next: they are written whole, wrapped, never cut short.
    errorLine.classList.toggle('whole', loop.stopped);
    // A run that ended without matches, its message shown, leaves the Code tab's check nothing to
    // compare with: the check ends with that message rather than waiting for a run that succeeds.
    if (!loop.typing && !loop.busy && loop.error !== null && loop.lastResult === null) commands.run('toolsFailed', loop.error);
  }

  const loop: RunLoop = createRunLoop({
    makeWorker: deps.makeWorker ?? makeMatchingWorker,
    query,
    textDocument: () => state().text,
    text: () => documentText(state().text),
    textLatin1: () => takeLatin1(state().text),
    textEditsSince: deps.textEditsSince,
    replacing: () => state().replace,
    replacement: () => state().replacement,
    replacementEscapes: () => state().replacementEscapes,
    testStrings,
    flavorLabel: (flavor) => {
      try {
        return flavorOf(flavor as FlavorId).label;
      } catch {
        return '';
      }
    },
    installedEngine: installedEmacsEngine(() => deps.installedEmacs?.() ?? null, deps.runInInstalledEmacs),
    showMatches: (list, truncated) => send({ type: 'matchesShown', list, truncated, error: loop.error }),
    showReplaced: (replaced) => commands.run('showReplaced', replaced),
    showStatus: (text) => (status.textContent = text),
    // The matches shown, their count and the result fade while a newer run goes on.
    showRunning(running) {
      left.classList.toggle('running', running);
      matchCount.classList.toggle('stale', running);
    },
    // Which run the status line speaks for, so a reader can tell a new outcome from an old one.
    runShown(id) {
      status.dataset.run = String(id);
      if (id === loop.newestId) working?.release('run');
    },
    showEngineWarning: (shown) => (engineWarning.hidden = !shown),
    showTests: (outcomes) => commands.run('showTestOutcomes', outcomes),
    showPatternState,
    inputsChanged() {
      deps.scheduleSave();
      commands.run('toolsInputsChanged');
    },
    resultChanged: () => commands.run('toolsResultChanged'),
    patternMayBacktrack: () => source.mayBacktrack?.(),
    succeeded(result) {
      commands.run('toolsSucceeded', result);
      checkTests();
    },
  });

  // The test strings' own checks after a run; a newer round takes over from an older one.
  let lastRound: Promise<void> | null = null;
  function checkTests(): void {
    working?.hold('checks');
    const round = testDetails.run();
    lastRound = round;
    void round.finally(() => {
      if (lastRound === round) working?.release('checks');
    });
  }

  function runPattern(): void {
    working?.hold('run');
    loop.runPattern();
  }

  function markTyping(typing: boolean): void {
    if (typing) working?.hold('typing');
    loop.markTyping(typing);
  }

  commands.add('run', () => {
    runPattern();
    commands.run('refreshFolderSearch');
  });
  commands.add('markTyping', ({ typing }) => markTyping(typing));
  commands.add('endTyping', () => loop.endTyping());
  commands.add('showPatternState', () => showPatternState());
  commands.add('runs', () => {
    const { lastResult, busy, error, replacementError } = loop;
    return { lastResult, busy, error, replacementError };
  });
  return {
    loop,
    runPattern,
    query,
    groups,
    markTyping,
    endTyping: () => loop.endTyping(),
    showPatternState,
  };
}
