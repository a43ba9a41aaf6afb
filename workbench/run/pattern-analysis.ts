// What the workbench asks of the pattern's analysis, which parses the pattern once after every
// change, without running it, and answers what runs, its groups and what the error line says.
import type { FlavorId } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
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
  /** Fills the flag buttons for the current flavor. */
  showFlagButtons(): void;
  setFlag(letter: string, on: boolean): void;
  /** The Explain tab was selected: draws the explanation when it is out of date. */
  explainShown(): void;
  patternSelected(from: number, to: number): void;
  replacementSelected(from: number, to: number): void;
}

