// What the workbench asks of the pattern's analysis, which parses the pattern once after every
// change, without running it, and answers what runs, its groups and what the error line says.
import type { BacktrackingWarning } from '../../flavors/lint/backtracking';
import { flavorOf, isPomsky, type FlavorId } from '../../flavors/registry';
import type { GroupInfo, ParseResult } from '../../flavors/tree';
import type { ExplainRow } from '../explain/rows';
import { engineWords, fittedMessage } from './engine-words';
import type { LintMark } from './findings';
import type { RunLoop, RunQuery } from './run-loop';

/** What the error line reads of the runs: the engine's error and whether the user is typing. */
export type RunState = Pick<RunLoop, 'error' | 'typing'> & Partial<Pick<RunLoop, 'replacementError'>>;

/** Pattern analysis: parse, flags, lint marks, error line and explanation. */
export interface PatternAnalysis {
  /** Parses the current query and refreshes what depends on the parse. */
  analyzePattern(): void;
  /** Calls `listener` after every analysis of the pattern. */
  onAnalyzed(listener: () => void): void;
  /** Error text, stale marking, lint and the backtracking bar, after a run that left the runs so. */
  showPatternState(runs: RunState): void;
  /** What every tool runs: the pattern as typed, or a Pomsky expression compiled. */
  runQuery(): RunQuery;
  /** A flavor was chosen: a Pomsky flavor loads the page's Pomsky compiler (again after a failure). */
  flavorChosen?(flavor: FlavorId): void;
  /** The regex the current Pomsky expression compiles to for its flavor, or null. */
  pomskyRegex?(expression: string, flavor: FlavorId): string | null;
  /** The current parse's capturing groups. */
  groups(): readonly GroupInfo[];
  /**
   * What the lint found of backtracking in the pattern: true when it found a risk, false when it
   * read the pattern and found none, undefined when it hasn't read it (a long pattern still being
   * read, a Pomsky expression).
   */
  mayBacktrack?(): boolean | undefined;
  /** Fills the flag buttons for the current flavor. */
  showFlagButtons(): void;
  setFlag(letter: string, on: boolean): void;
  /** The Explain tab was selected: draws the explanation when it is out of date. */
  explainShown(): void;
  /** The Explain view switched between the tree and the diagram: the explanation is drawn again. */
  explanationViewChanged?(): void;
  patternSelected(from: number, to: number): void;
  replacementSelected(from: number, to: number): void;
}


/** What the pattern's message shows after a run: the error line, its marks and the backtracking risk. */
/** The flags as the flag buttons show them. */
export interface FlagsShown {
  flavor: FlavorId;
  /** The flavor's letters that are on, as the pattern's end shows them. */
  on: string;
  flagSet: ReadonlySet<string>;
  /** The flags the pattern turns on at its start, and the text that does. */
  inline: { letters: readonly string[]; source: string };
}

/** An explanation for the Explain tab to draw: a parse of `query`. */
export interface Explanation {
  readonly parse: ParseResult;
  readonly query: { flavor: FlavorId; source: string; flags: string };
  /** The compiled regex of a Pomsky expression, if any. */
  readonly pomskyRegex: string | null;
  /** The explanation's rows where they were made already. */
  readonly rows?: ExplainRow[];
}

export interface PatternMessage {
  /** The error line's words and its tooltip; empty when it is hidden. */
  text: string;
  title: string;
  /** Whether the error line shows the engine's error (not only the replacement's). */
  error: boolean;
  /** The error is only that the pattern is not finished yet. */
  unfinished: boolean;
  /** The replacement's own error, whose run's matches stand; or null. */
  replacementError: string | null;
  /** The lint marks in the pattern, with the engine's own where it alone says where the fault is. */
  findings: LintMark[];
  /** The backtracking risks found, the first offered unless the pattern has an error of its own. */
  risks: BacktrackingWarning[];
}

export interface PatternMessageInputs {
  runs: RunState;
  flavor: FlavorId;
  /** The pattern as written (for a Pomsky flavor, the expression). */
  pattern: string;
  /** What runs (for a Pomsky flavor, the regex compiled from it). */
  source: string;
  /** The lint's findings and risks, asked only when nothing holds them back. */
  lint(): { risks: BacktrackingWarning[]; findings: LintMark[] };
  /** Whether what runs can match empty text, by its parse. */
  canMatchEmpty(): boolean;
  /** Lint and errors are held back: the pattern is code pasted, which the convert bar asks about. */
  held?: boolean;
}

/** What the error line, the lint marks and the backtracking bar say after a run that left the runs so. */
export function patternMessageOf({ runs, flavor, pattern, source, lint, canMatchEmpty, held: pasted = false }: PatternMessageInputs): PatternMessage {
  const held = runs.typing || pasted;
  let risks: BacktrackingWarning[] = [];
  let findings: LintMark[] = [];
  if (!held) ({ risks, findings } = lint());
  const errors = findings.filter((f) => f.severity === 'error');
  const show = runs.error !== null && !held;
  const unfinished = show && errors.length > 0 && errors.every((e) => e.unfinished);
  const engine = show && runs.error !== null ? engineWords(fittedMessage(runs.error, canMatchEmpty), source) : null;
  let text = '';
  let title = '';
  if (show && engine !== null) {
    if (unfinished) text = 'Unfinished: ' + lowerFirst(errors[0].message) + '.';
    // A Pomsky finding stands in the expression as written, not in the regex compiled from it.
    else if (errors.length > 0) text = errors[0].message + whereIn(isPomsky(flavor) ? pattern : source, errors[0]);
    else text = engine.text;
    title = text;
    if (errors.length > 0) title += `\n${flavorOf(flavor).label} says: ${engine.text}`;
    // Where the engine alone says where the fault is, the pattern is marked there.
    else if (engine.at !== undefined && !isPomsky(flavor)) findings = [...findings, { ...engine.at, message: engine.text, severity: 'error', unfinished: false }];
  }
  // The matches stand when only the replacement failed: its error shows, and its editor is marked.
  const replacementError = !show && !held ? runs.replacementError ?? null : null;
  if (replacementError !== null) text = title = replacementError;
  return { text, title, error: show, unfinished, replacementError, findings, risks };
}

function lowerFirst(text: string): string {
  return text.charAt(0).toLowerCase() + text.slice(1);
}

/**
 * Where a finding stands in the pattern, for the error line: " (at character 3: “{3,2}”)"; nothing
 * for a finding over the whole pattern, which says no more than the sentence.
 */
export function whereIn(source: string, finding: { start: number; end: number }): string {
  const fragment = source.slice(finding.start, finding.end);
  if (fragment === '' || fragment === source) return '';
  const shown = fragment.length > 24 ? fragment.slice(0, 23) + '…' : fragment;
  return ` (at character ${finding.start + 1}: “${shown}”)`;
}
