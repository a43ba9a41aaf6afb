// What the run loop shows of its runs: the results cleared, the status line, a run under way, and
// the answer to the newest request, through the callbacks of the page's `RunLoopHost`.
import type { RunResult, RunSuccess } from '../../engines/contract';
import { engineFailedMessage } from '../../engines/client';
import { MatchList, readAnswer } from '../../engines/packed-matches';
import { messageOf } from '../../engines/contract';
import { runningAfter, runningStatus, statusLine } from './run-messages';
import { update, type Loop } from './run-state';

export function clearResults(loop: Loop): void {
  const { host } = loop;
  update(loop, { lastResult: null, shownFlavor: null, replacementError: null });
  host.showEngineWarning(false);
  host.showMatches(MatchList.empty, false);
  host.showReplaced(null);
  host.showTests(null);
  showStatus(loop, '');
}

export function showStatus(loop: Loop, text: string): void {
  loop.status = text;
  loop.host.showStatus(text);
}

/**
 * Marks the shown outcome out of date once the newest request has gone unanswered for a moment:
 * the old matches stay, faded, and the status line says a run is under way, unless it already
 * tells of the engine's load.
 */
export function watchRunning(loop: Loop): void {
  if (loop.runningTimer !== null || loop.state.running) return;
  loop.runningTimer = loop.clock.setTimeout(() => {
    loop.runningTimer = null;
    if (loop.state.inFlight === null && loop.state.pending === null) return;
    update(loop, { running: true });
    loop.statusBefore = loop.status;
    const phase = loop.state.phase;
    if (phase.kind !== 'load' && !(phase.kind === 'run' && phase.loaded)) showStatus(loop, runningStatus());
    loop.host.showRunning?.(true);
  }, runningAfter);
}

/** The outcome of the run numbered `id`, the newest, is on screen. */
export function outcomeShown(loop: Loop, id: number): void {
  if (loop.runningTimer !== null) loop.clock.clearTimeout(loop.runningTimer);
  loop.runningTimer = null;
  if (loop.state.running) {
    update(loop, { running: false });
    // An outcome that leaves the old matches standing (an error while typing) leaves their line too.
    if (loop.status === runningStatus()) showStatus(loop, loop.statusBefore);
    loop.host.showRunning?.(false);
  }
  loop.host.runShown?.(id);
}

// Whether the page has marked its first result shown (see below).
let firstResultMarked = false;

/**
 * Shows the answer to the newest request: its matches, or its error. `subject` gives the run's
 * text, from which a replaced text sent as its replacements alone is rebuilt.
 */
export function showAnswer(loop: Loop, reply: { id: number } & RunResult, flavor: string | null, subject?: () => string): void {
  const { host, clock } = loop;
  const { id, ...fields } = reply;
  let shown: { answer: RunSuccess; list: MatchList } | null = null;
  let failure: string | null = fields.ok ? null : fields.error;
  if (fields.ok) {
    try {
      shown = readAnswer(fields, subject);
    } catch (thrown) {
      failure = engineFailedMessage(messageOf(thrown));
    }
  }
  if (shown === null) {
    update(loop, { lastResult: null, error: failure, errorFlavor: flavor, replacementError: null });
    if (!loop.state.typing) clearResults(loop);
    host.resultChanged?.();
    host.showPatternState();
    outcomeShown(loop, id);
    return;
  }
  const { answer: result, list } = shown;
  // A replacement counts every match, past those listed: that count is the run's everywhere.
  if (result.replaced && result.replaced.count > list.length) list.counted = result.replaced.count;
  update(loop, {
    error: null,
    errorFlavor: null,
    shownFlavor: flavor,
    replacementError: result.replacementError ?? null,
    lastResult: {
      get matches() {
        return list.records();
      },
      truncated: result.truncated,
    },
  });
  host.showMatches(list, result.truncated);
  host.showReplaced(host.replacing() ? result.replaced ?? null : null);
  host.resultChanged?.();
  host.showTests(result.tests ?? []);
  host.showEngineWarning(result.mayHaveGivenUp === true);
  showStatus(
    loop,
    statusLine({
      matches: list,
      truncated: result.truncated,
      elapsed: result.elapsed,
      mayHaveGivenUp: result.mayHaveGivenUp,
      engine: result.engine,
      tick: result.tick ?? clock.step?.() ?? 0,
    }),
  );
  host.succeeded?.(result);
  host.showPatternState();
  outcomeShown(loop, id);
  if (!firstResultMarked) {
    // For the start-up benchmarks: when the page first showed a run's result.
    firstResultMarked = true;
    performance.mark('glimmet: first result');
  }
}
