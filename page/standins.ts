/**
 * The small interfaces through which the main module reaches the tools that come later, each with
 * the stand-in the page uses until its tool is built. A stand-in keeps the page whole and honest:
 * it holds the state the workspace record needs and does nothing it cannot really do.
 */
import type { TestOutcome } from '../engines/contract';
import type { PipelineStep, TestCases } from '../files/records';
import type { FlavorId } from '../flavors/registry';
import type { GroupInfo } from '../flavors/tree';
import type { DetailRun, LastResult, RunQuery } from './run/run-loop';

/** Pattern analysis: parse, flags, lint marks, error line, explanation and history recording. */
export interface PatternAnalysis {
  /** Parses the current query and refreshes what depends on the parse. */
  analyzePattern(): void;
  /** Error text, stale marking, lint and the backtracking bar after a run. */
  showPatternState(): void;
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
  /** Records a pattern (default: the current one) in the history when it compiles here. */
  recordHistory(pattern?: string): boolean;
  /** One step through the history: 1 older, -1 newer. */
  stepHistory(step: 1 | -1): void;
  /** After a pattern edit: a user edit ends history browsing, a whole replaced pattern is recorded. */
  patternEdited(change: { userEdit: boolean; replacedWhole: boolean; previous: string }): void;
  /** The pattern editor lost focus. */
  patternBlurred(): void;
  patternSelected(from: number, to: number): void;
  replacementSelected(from: number, to: number): void;
}

/** The Tests panel, as the main module and the run loop reach it. */
export interface TestsPanel {
  /** Replaces the tests (a copy is kept), closing every detail editor. */
  set(cases: TestCases): void;
  /** The first match of each string after a run, aligned with `strings`; null when nothing can run. */
  update(results: readonly TestOutcome[] | null): void;
  /** The should-match strings that matched and whose details need a run of their own. */
  detailRuns(): { index: number; text: string }[];
  /** The outcome of one such run. */
  setRun(index: number, run: DetailRun): void;
  /** Every should-match string, then every should-not-match string. */
  strings(): string[];
}

/** The Chain panel: it owns the steps once built; it runs only while its tab is shown. */
export interface ChainPanel {
  /** Replaces the steps (copies are kept) and starts over. */
  set(steps: PipelineStep[]): void;
  /** The workbench's output changed. */
  changed(): void;
  show(): void;
  hide(): void;
  /** Copies of the steps. */
  readonly steps: PipelineStep[];
}

/** The explanation's drawing, put off while the Explain tab is hidden. */
export interface ExplainDrawing {
  /** True when the pattern changed since the explanation was last drawn. */
  readonly dirty: boolean;
  renderExplanation(): void;
}

export const explainStandIn: ExplainDrawing = { dirty: false, renderExplanation() {} };

/** The Code panel, as the tabs reach it. */
export interface CodePanel {
  render(): void;
  /** Checks converted code against the last successful run. */
  check(summary: LastResult): void;
  /** The first language listed for a flavor, or null while the languages are not known. */
  firstLanguage(flavor: FlavorId): string | null;
  setLanguage(language: string): void;
}

/** The Compare panel: it runs only while its tab is shown. */
export interface ComparePanel {
  show(): void;
  hide(): void;
}

/** One kept pattern, with what it ran with. */
export interface HistoryEntry {
  /** Absent for `javascript`. */
  flavor?: string;
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  /** The number of matches shown, when the run had settled. */
  matches?: number;
  at: number;
}

/** The pattern history: recording and the kept entries, newest first. */
export interface PatternHistory {
  /** Keeps an entry; answers whether it was kept. */
  record(entry: HistoryEntry): boolean;
  list(): readonly HistoryEntry[];
}

export type { DebuggerPanel } from './panels/debugger-panel';
export type { LibraryEntry, LibraryStore } from '../files/library';
export type { LibraryPanel } from './files/library-panel';

/** Documents and projects of the page, as the menu and New reach them. */
export interface Documents {
  open(): void;
  openProject(): void;
  openFolder(): void;
  openRecent(item: unknown): void;
  clearRecent(): void;
  /** Saves the open project (Save As when it has no path yet); settles when done, failed or cancelled. */
  save(): Promise<void>;
  saveAs(): Promise<void>;
  /** The open project's name while it has changes not saved, else null. */
  editedProject(): string | null;
  /** What the open project was last saved or opened as; null without one. */
  baseline: unknown;
  refreshFileLabel(): void;
}

export const documentsStandIn: Documents = {
  open() {},
  openProject() {},
  openFolder() {},
  openRecent() {},
  clearRecent() {},
  save: async () => {},
  saveAs: async () => {},
  editedProject: () => null,
  baseline: null,
  refreshFileLabel() {},
};

/** The Files view, as New and its undo reach it: the folder is the view's own record of it. */
export interface FilesView {
  /** The open folder, or null. */
  folder(): unknown;
  close(): void;
  reopen(folder: unknown): void;
}

/** A file or folder in the recent list. */
export interface RecentItem {
  kind: 'file' | 'folder';
  path: string;
  name: string;
}

/** The recent list, as opening and saving need it. */
export interface RecentList {
  add(item: RecentItem): void;
  remove(path: string): void;
}

