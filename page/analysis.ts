/**
 * Pattern analysis: after every change of the pattern, flags, flavor, replacement or escapes
 * switch, the pattern is parsed once, without running it. The parse feeds the flags shown, the
 * explanation and the groups every tool reads; once a run has answered, it also decides what the
 * error line, the lint marks and the backtracking bar say. What it read it asks the views to
 * show by the page's commands: the flags and the pattern's message (`editors/pattern-message.ts`),
 * the explanation (`explain/panel.ts`). It is made before the run loop, which reads what to run
 * from it; it reads the runs only as the `RunState` it is handed.
 */
import type { PomskyCompiler } from '../engines/pomsky/pomsky';
import { pageEngines } from '../engines/page-engines';
import { findBacktrackingRisks, type BacktrackingWarning } from '../flavors/lint/backtracking';
import { lintPattern } from '../flavors/lint/lint';
import { parsePattern } from '../flavors/parse';
import { isPomsky, targetFlavor, type FlavorId } from '../flavors/registry';
import type { GroupInfo, ParseResult } from '../flavors/tree';
import { leadingInlineFlags } from '../files/collect-entries';
import { parsePatternShared } from './editors/colour-marks';
import { createPomskyPage } from '../workbench/run/pomsky';
import { typographic } from '../workbench/run/engine-words';
import { canMatchEmpty } from '../workbench/convert/measures';
import type { LintMark } from '../workbench/run/findings';
import type { PatternReader, PatternReading, ReadingAsk } from '../workbench/run/pattern-reading';
import type { RunQuery } from '../workbench/run/run-loop';
import { patternMessageOf, type PatternAnalysis, type RunState } from '../workbench/run/pattern-analysis';
import type { ExplainView, TabName } from '../workbench/workspace/workspace';
import type { PageCommandRunner } from '../workbench/state/commands';
import type { Working } from '../workbench/state/settling';

export type { PatternAnalysis };

/** Patterns longer than this get their explanation drawn after a pause. */
export const deferFrom = 2_000;
export const deferDelay = 250;

/** What the analysis reads from the workbench and calls back into. */
export interface AnalysisHost {
  /** The pattern as the state holds it (for a Pomsky flavor, the expression). */
  pattern(): string;
  flavor(): FlavorId;
  /** The flag letters that are on. */
  flagSet(): ReadonlySet<string>;
  /** Sets the flag letters that are on, as `setFlag` turns one over. */
  setFlags(letters: string): void;
  currentFlags(): string;
  tab(): TabName;
  explainAs(): ExplainView;
  /**
   * Asks for the page's commands: what the flag buttons, the pattern's message and the Explain tab
   * are to show, and the selections the explanation marks.
   */
  commands: PageCommandRunner;
  /** The pattern was read anew: the capturing groups of its reading. */
  groupsRead?(groups: readonly GroupInfo[]): void;
  /** The lint findings shown with a run's outcome, which the pattern marks. */
  lintShown?(findings: readonly LintMark[]): void;
  /** The flags changed, or a Pomsky expression compiled once its compiler loaded: what runs changed. */
  runPattern(): void;
  /** Loads the page's Pomsky compiler (the page's own loader by default). */
  loadPomsky?(): Promise<PomskyCompiler>;
  /** The pattern's x flag changed: the colouring reads whitespace differently. */
  recolour?(): void;
  /** The Debugger, refreshed after every analysis while it is shown. */
  refreshDebugger?(): void;
  /** Whether the pattern's lint and errors are held back: the convert bar asks which pattern of pasted code to use. */
  messageHeld?(): boolean;
  /**
   * Told while a reading off the main thread, an explanation put off after it or the Pomsky
   * compiler's load goes on (the page's settle sign).
   */
  working?: Working;
}

export type PatternAnalysisFactory = (host: AnalysisHost) => PatternAnalysis;

/** Patterns longer than this are read by the pattern reader, where the page has one. */
export const readOffThreadFrom = deferFrom;

/** `reader` reads long patterns away from the page's main thread (none: every pattern is read here). */
export function createPatternAnalysis(host: AnalysisHost, reader: PatternReader | null = null): PatternAnalysis {
  const { commands, pattern, working } = host;

  const emptyParse = parsePattern('', '', 'javascript');
  let parse: ParseResult = emptyParse;
  /** The flags the pattern turns on at its start, as the flag buttons show them. */
  let inline: { letters: string[]; source: string } = { letters: [], source: '' };
  /**
   * The last reading of a long pattern, for the query it read (the parse then holds its groups
   * only: the lint, the flags and the explanation come from the reading), or null when the parse
   * was made here. `ask` is the reading on its way, null when none is.
   */
  let read: { query: Query; reading: PatternReading; explain: ReadingAsk['explain'] } | null = null;
  let ask: { query: Query; explain: ReadingAsk['explain']; forViews: boolean } | null = null;
  /** What the error line last showed of the runs, shown again when a reading brings the lint. */
  let lastRuns: RunState | null = null;
  let dirty = true;
  let deferTimer: ReturnType<typeof setTimeout> | undefined;
  /** Counts the explanations put off; one waiting for a frame is drawn only if still the last. */
  let deferred = 0;
  /** Whether an explanation is put off, or a reading is on its way: the settle sign waits for them. */
  let explanationDue = false;
  const tellWorking = () => {
    if (ask !== null || explanationDue) working?.hold('reading');
    else working?.release('reading');
  };
  const cancelDeferred = () => {
    clearTimeout(deferTimer);
    deferred++;
    explanationDue = false;
  };
  /** Draws the explanation later, after `ms` (or after a frame and then at once, when `frame`). */
  const putOff = (ms: number, frame = false) => {
    explanationDue = true;
    if (!frame) deferTimer = setTimeout(renderExplanation, ms);
    else {
      const waiting = deferred;
      requestAnimationFrame(() => {
        if (waiting === deferred) deferTimer = setTimeout(renderExplanation, 0);
      });
    }
  };
  const analyzed: (() => void)[] = [];

  // A Pomsky expression is compiled once for each expression and flavor, by whichever asks first
  // (the run after an edit asks before the analysis), and again once its compiler has loaded or
  // the flavor was chosen again.
  const pomsky = createPomskyPage({
    load: () => {
      working?.hold('pomsky');
      return host.loadPomsky ? host.loadPomsky() : pageEngines().loadPomsky();
    },
    settled() {
      compiledFor = null;
      if (isPomsky(host.flavor())) {
        analyzePattern();
        host.runPattern();
      }
      working?.release('pomsky');
    },
  });
  let compiledFor: { expression: string; flavor: FlavorId } | null = null;
  /** The regex of `expression` compiled for `flavor`, compiled again only when either changed. */
  function pomskyRegexFor(expression: string, flavor: FlavorId): string | null {
    if (compiledFor === null || compiledFor.expression !== expression || compiledFor.flavor !== flavor) {
      pomsky.compilePomsky(expression, flavor);
      compiledFor = { expression, flavor };
    }
    return pomsky.kept().regex;
  }
  const pomskyRegex = (): string | null => pomskyRegexFor(pattern(), host.flavor());

  function runQuery(): RunQuery {
    const flavor = host.flavor();
    const flags = host.currentFlags();
    if (!isPomsky(flavor)) return { ok: true, flavor, source: pattern(), flags };
    pomskyRegex();
    const refusal = pomsky.refusal(pattern());
    if (refusal !== null) return { ok: false, error: refusal };
    return { ok: true, ...pomsky.effectiveQuery(flavor, flags) };
  }

  /** The query as the parse and explanation read it: a Pomsky expression not compiled is empty. */
  function query(): Query {
    const q = runQuery();
    if (q.ok) return q;
    return { flavor: targetFlavor(host.flavor()), source: '', flags: host.currentFlags() };
  }

  function explainIsShown(): boolean {
    return host.tab() === 'explain';
  }

  /** What the explanation shown needs of a reading. */
  const explainNeeds = (): ReadingAsk['explain'] => (!explainIsShown() ? null : host.explainAs() === 'tree' ? 'tree' : 'diagram');

  function renderExplanation(): void {
    cancelDeferred();
    try {
      drawExplanation();
    } finally {
      tellWorking();
    }
  }

  function drawExplanation(): void {
    const q = query();
    if (ask !== null || read !== null) {
      // A long pattern's explanation is drawn from its reading, read again when it lacks what the view needs.
      const needs = explainNeeds() ?? 'tree';
      const covers = (explain: ReadingAsk['explain']) => explain === needs || explain === 'diagram';
      if (ask !== null) {
        if (!covers(ask.explain)) readOffThread(ask.query, needs, ask.forViews);
      } else if (!sameQuery(read!.query, q) || !covers(read!.explain)) {
        readOffThread(q, needs, !sameQuery(read!.query, q));
      } else {
        dirty = false;
        commands.run('showExplanation', { parse, query: q, pomskyRegex: pomskyRegex(), rows: read!.reading.rows! });
      }
      return;
    }
    dirty = false;
    commands.run('showExplanation', { parse, query: q, pomskyRegex: pomskyRegex() });
  }

  /** The parse and what depends on it are new: the flags, the listeners and the views shown. */
  function parsed(): void {
    showFlags();
    for (const listener of analyzed) listener();
    if (host.tab() === 'debug') host.refreshDebugger?.();
  }

  function analyzePattern(): void {
    const q = query();
    cancelDeferred();
    dirty = true;
    if (reader !== null && q.source.length > readOffThreadFrom) {
      readOffThread(q, explainNeeds());
      return;
    }
    ask = null;
    read = null;
    parse = parsePatternShared(q.source, q.flags, q.flavor);
    host.groupsRead?.(parse.groups);
    inline = isPomsky(host.flavor()) ? { letters: [], source: '' } : leadingInlineFlags(parse.root, pattern());
    parsed();
    if (explainIsShown() && pattern().length > deferFrom) putOff(deferDelay);
    else if (explainIsShown()) renderExplanation();
    tellWorking();
  }

  /**
   * Reads a long pattern in the reader; the parse, flags, lint and explanation change when the
   * reading comes, and only if the query is still the one read. `forViews`: the analysis is new, so
   * the listeners and the views shown are told (not when it is read again for the explanation).
   */
  function readOffThread(q: Query, explain: ReadingAsk['explain'], forViews = true): void {
    const mine = { query: q, explain, forViews };
    ask = mine;
    tellWorking();
    // A Pomsky expression's lint is the compiler's; its regex is read as its target flavor.
    const lintFlavor = isPomsky(host.flavor()) ? q.flavor : host.flavor();
    void reader!.read({ ...q, lintFlavor, explain }).then((reading) => {
      if (reading === null || ask !== mine) return;
      ask = null;
      try {
        readingCame(mine, reading);
      } finally {
        tellWorking();
      }
    });
  }

  /** The reading asked last has come: it is the analysis, if the query is still the one read. */
  function readingCame(mine: { query: Query; explain: ReadingAsk['explain']; forViews: boolean }, reading: PatternReading): void {
    const q = mine.query;
    if (!sameQuery(query(), q)) return;
    read = { query: q, reading, explain: mine.explain };
    parse = { root: reading.root ?? emptyParse.root, groups: reading.groups };
    host.groupsRead?.(parse.groups);
    inline = isPomsky(host.flavor()) ? { letters: [], source: '' } : reading.inline;
    linted = { parse, source: q.source, flavor: host.flavor(), risks: reading.risks, findings: reading.findings };
    // Read again for the explanation alone, nothing else changed.
    if (mine.forViews) {
      parsed();
      if (lastRuns !== null) showPatternState(lastRuns);
    }
    // The explanation once the page has drawn a frame since: the lint's marks just made the editor
    // lay its long line out, and the explanation's first rows are laid out in a frame of their own.
    cancelDeferred();
    if (!explainIsShown()) return;
    putOff(0, typeof requestAnimationFrame === 'function');
  }

  // Flags.

  function showFlagButtons(): void {
    commands.run('makeFlagButtons', host.flavor());
    showFlags();
  }

  function showFlags(): void {
    commands.run('showFlags', { flavor: host.flavor(), on: host.currentFlags(), flagSet: host.flagSet(), inline });
  }

  function setFlag(letter: string, on: boolean): void {
    const flags = new Set(host.flagSet());
    const had = flags.has(letter);
    if (on) flags.add(letter);
    else flags.delete(letter);
    // JavaScript takes u or v, never both.
    if (on && host.flavor() === 'javascript' && (letter === 'u' || letter === 'v')) flags.delete(letter === 'u' ? 'v' : 'u');
    host.setFlags([...flags].join(''));
    showFlags();
    if (letter === 'x' && had !== on) host.recolour?.();
    analyzePattern();
    host.runPattern();
  }

  // The error line, lint marks and the backtracking bar.

  // What the lint found in a pattern; a run's answer changes nothing it reads, so it looks again
  // only at a new parse, pattern or flavor.
  let linted: { parse: ParseResult; source: string; flavor: FlavorId; risks: BacktrackingWarning[]; findings: LintMark[] } | null = null;

  function lintFindings(source: string, flavor: FlavorId): { risks: BacktrackingWarning[]; findings: LintMark[] } {
    if (linted !== null && linted.parse === parse && linted.source === source && linted.flavor === flavor) return linted;
    // A long pattern's lint comes with its reading; until then there is none to show.
    if (ask !== null || read !== null) return { risks: [], findings: [] };
    const risks = findBacktrackingRisks(parse, source, flavor);
    const findings = [
      ...lintPattern(parse, flavor),
      ...risks.map((r) => ({ start: r.start, end: r.end, message: r.message, severity: 'warning' as const, unfinished: false })),
    ];
    linted = { parse, source, flavor, risks, findings };
    return linted;
  }

  function showPatternState(runs: RunState): void {
    lastRuns = runs;
    const flavor = host.flavor();
    const source = query().source;
    const message = patternMessageOf({
      runs,
      flavor,
      pattern: pattern(),
      source,
      lint: () => (isPomsky(flavor) ? { risks: [], findings: pomskyFindings(pattern()) } : lintFindings(source, flavor)),
      canMatchEmpty: () => canMatchEmpty(parse.root),
      held: host.messageHeld?.() ?? false,
    });
    host.lintShown?.(message.findings);
    commands.run('showPatternMessage', message, source, runs.error !== null && runs.typing);
  }

  function pomskyFindings(expression: string): LintMark[] {
    pomskyRegex();
    // The compiler's words, in the page's typography.
    return pomsky.pomskyDiagnostics(expression).map((finding) => ({ ...finding, message: typographic(finding.message) }));
  }

  return {
    analyzePattern,
    explanationViewChanged: renderExplanation,
    onAnalyzed: (listener) => void analyzed.push(listener),
    showPatternState,
    runQuery,
    flavorChosen(flavor) {
      if (!isPomsky(flavor)) return;
      compiledFor = null;
      pomsky.chosen();
    },
    // The expression in the editor, for the flavor it is shown in or for the Pomsky flavor it was
    // written for once another is chosen (the conversion from it); the kept result is then
    // compiled again for the flavor shown when that is asked for.
    pomskyRegex(expression, flavor) {
      return expression === pattern() && isPomsky(flavor) ? pomskyRegexFor(expression, flavor) : null;
    },
    groups: (): readonly GroupInfo[] => parse.groups,
    mayBacktrack() {
      const flavor = host.flavor();
      // A long pattern still being read, or a Pomsky expression, is not known either way; a long
      // one read has its risks from its reading.
      if (isPomsky(flavor) || ask !== null) return undefined;
      if (read !== null) return sameQuery(read.query, query()) ? read.reading.risks.length > 0 : undefined;
      return lintFindings(query().source, flavor).risks.length > 0;
    },
    showFlagButtons,
    setFlag,
    explainShown() {
      if (dirty) renderExplanation();
    },
    patternSelected(from, to) {
      if (!dirty) commands.run('markExplained', 'pattern', from, to);
    },
    replacementSelected(from, to) {
      if (!dirty) commands.run('markExplained', 'replacement', from, to);
    },
  };
}

type Query = { flavor: FlavorId; source: string; flags: string };

const sameQuery = (a: Query, b: Query) => a.flavor === b.flavor && a.source === b.source && a.flags === b.flags;
