// What the workbench asks of the main road: the run loop over the pattern's analysis, with the
// error line it keeps up to date.
import type { GroupInfo } from '../../flavors/tree';
import type { RunLoop, RunQuery } from './run-loop';

/** The main road as the workbench's parts use it. */
export interface MainRoad {
  loop: RunLoop;
  runPattern(): void;
  /** What runs now: the flavor, source and flags sent to the engine (for Pomsky its target and compiled regex). */
  query(): RunQuery;
  /** The capturing groups of what runs now. */
  groups(): readonly GroupInfo[];
  markTyping(typing: boolean): void;
  endTyping(): void;
  /** The error line, lint and stale marking again, over how the runs stand. */
  showPatternState(): void;
}

