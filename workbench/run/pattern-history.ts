/**
 * Recording the pattern history: a pattern is kept a pause after its last analysis, when the
 * pattern editor loses focus, when the whole pattern is replaced, or when asked, but only once it
 * compiles here, with the number of matches its run found when that run has settled. Alt-↑ and
 * Alt-↓ step through what was kept. It reads the runs' outcome; the runs never read it.
 */
import type { RegexEngine } from '../../engines/contract';
import { pageEngines } from '../../engines/page-engines';
import { isPomsky, keepFlavorFlags, type FlavorId } from '../../flavors/registry';
import { parseVBScript, vbscriptFirstError } from '../../flavors/vbscript/parse';
import type { WorkspaceSnapshot } from '../../files/records';
import type { PatternHistory } from '../insert/history';
import type { RunLoop } from './run-loop';

/** A pattern is recorded this long after the last analysis, unless the user is stepping through the history. */
export const historyDelay = 2_000;
/** Patterns longer than this are judged by their run rather than compiled again (see `compilesHere`). */
export const longPatternFrom = 2_000;

/** How the runs stand, as far as the history reads them. */
export type RunOutcome = Pick<RunLoop, 'error' | 'busy' | 'hasPending' | 'lastResult'>;

export interface PatternHistoryHost {
  /** The pattern as written. */
  pattern(): string;
  /** The replacement and its escapes switch in Replace mode; null in Find mode. */
  replacement(): { text: string; escapes: boolean } | null;
  flavor(): FlavorId;
  currentFlags(): string;
  /** The run loop, read when a pattern is recorded. */
  runs: RunOutcome;
  history: PatternHistory;
  applyWorkspace(snapshot: WorkspaceSnapshot, options: { record: false; keepTests: true; keepReplacement: true }): void;
  /** The main-thread engine that compiles a flavor's patterns (the page's own copies by default). */
  compilerFor?(flavor: FlavorId): Promise<RegexEngine> | undefined;
}

export interface PatternHistoryRecorder {
  /** The pattern was analysed again: it is recorded after a pause, unless the user is stepping through the history. */
  analyzed(): void;
  /** Records a pattern (default: the current one) when it compiles here. */
  record(pattern?: string): boolean;
  /** One step through the history: 1 older, -1 newer. */
  step(step: 1 | -1): void;
  /** After a pattern edit: a user edit ends history browsing, a whole replaced pattern is recorded. */
  patternEdited(change: { userEdit: boolean; replacedWhole: boolean; previous: string }): void;
  /** The pattern editor lost focus. */
  patternBlurred(): void;
}

export function createPatternHistory(host: PatternHistoryHost): PatternHistoryRecorder {
  const { runs } = host;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let browsing = -1;
  const compilers = new Map<FlavorId, RegexEngine>();

  function compilesHere(source: string, flags: string): boolean {
    const flavor = host.flavor();
    try {
      if (isPomsky(flavor)) return false;
      // A long pattern is not compiled again on the page's main thread (a pasted 200,000-character
      // pattern takes a quarter of a second or more to compile): the run that just went out ran it
      // in the flavor's own engine, and its outcome says whether it compiles.
      if (source.length > longPatternFrom) return source === host.pattern() && runs.error === null && !runs.busy && !runs.hasPending;
      if (flavor === 'javascript') {
        new RegExp(source, flags);
        return true;
      }
      if (flavor === 'vbscript') return vbscriptFirstError(parseVBScript(source)) === undefined;
      if (flavor === 'python' || flavor === 'dotnet' || flavor === 'java' || flavor === 'icu') {
        return runs.error === null && !runs.busy && !runs.hasPending;
      }
      const engine = compilers.get(flavor);
      if (!engine) {
        loadCompiler(flavor);
        return false;
      }
      const patternOnly = flavor === 'lua' || flavor === 'emacs';
      // The page's copies come with their dialect (a C++ grammar, say) bound.
      engine.compile(source, patternOnly ? '' : flags);
      return true;
    } catch {
      return false;
    }
  }

  function loadCompiler(flavor: FlavorId): void {
    const pending = (host.compilerFor ?? ((f: FlavorId) => pageEngines().compilerFor(f)))(flavor);
    pending?.then((engine) => compilers.set(flavor, engine)).catch(() => {});
  }

  function record(candidate?: string): boolean {
    clearTimeout(timer);
    const flavor = host.flavor();
    const flags = host.currentFlags();
    const text = candidate ?? host.pattern();
    if (text === '' || !compilesHere(text, flags)) return false;
    const replacement = host.replacement();
    const settled = !runs.busy && !runs.hasPending && runs.error === null;
    return host.history.record({
      ...(flavor === 'javascript' ? {} : { flavor }),
      pattern: text,
      flags: keepFlavorFlags(flavor, flags),
      ...(replacement !== null ? { replacement: replacement.text } : {}),
      ...(replacement?.escapes ? { replacementEscapes: true } : {}),
      ...(settled && runs.lastResult ? { matches: runs.lastResult.matches.length } : {}),
      at: Date.now(),
    });
  }

  /**
   * Steps through the patterns kept: the pattern with its flags and flavor comes back, and the
   * replacement being written stays as it is (the menu's pick brings back a whole entry). Entries
   * that differ from the pattern shown only in their replacement are passed over, so that every
   * step shows another pattern.
   */
  function step(direction: 1 | -1): void {
    if (browsing === -1) {
      if (direction === -1) return;
      browsing = record() ? 0 : -1;
    }
    const list = host.history.list();
    const shown = `${host.flavor()}\n${host.currentFlags()}\n${host.pattern()}`;
    const sameAsShown = (entry: (typeof list)[number]) =>
      `${entry.flavor ?? 'javascript'}\n${entry.flags}\n${entry.pattern}` === shown;
    let target = browsing + direction;
    while (target >= 0 && target < list.length && sameAsShown(list[target])) target += direction;
    const entry = target >= 0 ? list[target] : undefined;
    if (!entry) return;
    browsing = target;
    host.applyWorkspace(
      { flavor: entry.flavor ?? 'javascript', pattern: entry.pattern, flags: entry.flags },
      { record: false, keepTests: true, keepReplacement: true },
    );
  }

  return {
    analyzed() {
      clearTimeout(timer);
      if (browsing === -1) timer = setTimeout(() => record(), historyDelay);
    },
    record,
    step,
    patternEdited(change) {
      if (change.userEdit) browsing = -1;
      if (change.replacedWhole && change.previous.length > 1) record(change.previous);
    },
    patternBlurred() {
      record();
      browsing = -1;
    },
  };
}
