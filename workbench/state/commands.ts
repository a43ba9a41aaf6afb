/**
 * The page's command table: what one view asks of another, by name. The part that carries a
 * command out adds it under its name as it is made; a view asks for it with `run`. The effects of
 * the state's changes are commands too, run by the store under their kinds (each given its
 * effect). The table opens once the page is put together: a command asked before then waits,
 * and the waiting ones run then, in the order asked. A query (what a view reads of another part:
 * the query that runs, an editor's selection) is asked with `ask` and answers at once, from the
 * moment its part is made.
 */
import type { RunSuccess } from '../../engines/contract';
import type { Explanation, FlagsShown, PatternMessage } from '../run/pattern-analysis';
import type { DetailRun, ReplacedText, RunQuery, TestOutcome } from '../run/run-loop';
import type { TestCases } from '../../files/records';
import type { FoundRegex } from '../insert/paste';
import type { Token } from '../insert/catalog';
import type { ConversionNote } from '../convert/index';
import type { RunMode } from '../compare/runs';
import type { FlavorId } from '../../flavors/registry';
import type { TabName } from '../workspace/workspace';
import type {
  DebugMark, Direction, DocumentsAsk, DocumentsKept, EditorName, EditorSelectionRead, MatchesToCollect, PatternEdit, RunsRead, Span, TextLoad,
} from './update';

/** Every command of the page, by name, with what it is given. */
export interface PageCommands {
  // What follows a change of the state (the effects `update` answers), each given its effect.
  /** The editors settle once they have drawn the edit (`afterDraw`), or soon for the page's own. */
  settle(effect: { afterDraw: boolean }): void;
  /** The current state runs: the text's run, and the open folder's search in the files mode. */
  run(): void;
  /** The open folder's search runs again, in the files mode. */
  refreshFolderSearch(): void;
  analyze(): void;
  markTyping(effect: { typing: boolean }): void;
  historyEdited(effect: { change: PatternEdit }): void;
  closeConvertBar(): void;
  showPastedCode(effect: { regexes: FoundRegex[] }): void;
  showFileLabel(): void;
  /** The text's match marks follow the matches shown. */
  markMatches(): void;
  /** The Matches tab lists the matches shown, or the engine's error. */
  listMatches(effect: { error: string | null }): void;
  /** The pattern's groups were read anew: the Tests tab's open detail shows their fields. */
  showTestGroups(): void;
  /** The pattern's lint marks follow the findings shown. */
  markLint(): void;
  save(): void;
  redrawExplanation(): void;
  showCodeLanguage(effect: { language: string }): void;
  /** The Chain draws the steps the state holds now. */
  showChainSteps(): void;
  /** The Tests tab draws the cases the state holds now, from the start. */
  showTestCases(): void;

  // The editors.
  focusPattern(): void;
  /** The page sets the pattern, the replacement or the whole test text as its own edit. */
  writePattern(pattern: string): void;
  writeReplacement(replacement: string): void;
  writeText(text: string): void;
  /** Adds to the end of the test text (the convert bar's example). */
  appendText(text: string): void;
  /** Loads a text into the test text as a file's (a document, a project, a snapshot). */
  loadText(load: TextLoad): void;
  /** The pattern and the replacement take the colouring of the flavor, x flag and escapes switch. */
  recolour(): void;
  /** The Debugger's step marks this span of the pattern, or none. */
  markDebug(mark: DebugMark | null): void;
  /** The pattern area moved: its editors measure themselves again. */
  measurePatternEditors(): void;
  /** A view points at a span of an editor's text (null: at none): the editor marks it. */
  markHover(editor: EditorName, span: Span | null): void;
  /** Selects a span of an editor's text and scrolls it into view, taking the focus when `focus`. */
  selectSpan(editor: EditorName, span: Span, focus: boolean): void;
  /** The editor undoes or redoes, and takes the focus. */
  stepEditor(editor: EditorName, step: 'undo' | 'redo'): void;
  /** A token picked in the Insert menu or the literal dialog: the pattern takes it at its selection. */
  insertToken(token: Token): void;
  /** The backtracking bar's safer form, offered for `text` at the risky span: the pattern takes it while the span still holds that text. */
  useSaferForm(span: Span, text: string, safer: string): void;
  openInsertMenu(at: { x: number; y: number }): void;

  // Find or Replace.
  /** Sets the Find or Replace mode, or the escapes switch, as their buttons would. */
  setReplaceMode(replacing: boolean): void;
  setEscapes(escapes: boolean): void;
  /** The Find or Replace mode shows itself again (the text or files mode was shown). */
  showReplaceMode(): void;
  showReplaced(replaced: ReplacedText | null): void;

  // The run's marks and the Matches tab.
  stepMatch(direction: Direction): void;
  selectMatch(match: Span): void;
  openCollect(matches: MatchesToCollect): void;
  /** The pattern's message over how the runs stand. */
  showPatternState(): void;
  /** The pattern's lint and errors are held back (while the convert bar asks about pasted code), or no longer. */
  holdPatternMessage(held: boolean): void;
  endTyping(): void;

  // The pattern's analysis and its views.
  /** A flag button was pressed: its flag turns over. */
  turnFlag(letter: string): void;
  /** A token or literal sets a flag on or off. */
  setFlag(letter: string, on: boolean): void;
  patternSelection(from: number, to: number): void;
  replacementSelection(from: number, to: number): void;
  /** The flag buttons of the flavor, showing the flags. */
  showFlagButtons(): void;
  /** The analysis takes the flavor chosen (a Pomsky flavor loads its compiler). */
  flavorChosen(flavor: FlavorId): void;
  /** The explanation is drawn if it is out of date. */
  drawExplanation(): void;
  makeFlagButtons(flavor: FlavorId): void;
  showFlags(flags: FlagsShown): void;
  /** What a run's outcome says of the pattern, over `source` (what ran); `stale`: an error held back while the user types. */
  showPatternMessage(message: PatternMessage, source: string, stale: boolean): void;
  showExplanation(explanation: Explanation): void;
  /** A span selected in the pattern or the replacement, which the explanation drawn marks. */
  markExplained(editor: 'pattern' | 'replacement', from: number, to: number): void;

  // The pattern history.
  historyBlurred(): void;
  /** The pattern history steps: 1 to an older pattern, -1 to a newer. */
  historyStep(step: Direction): void;
  recordHistory(): void;

  // The Tests tab.
  showTestOutcomes(outcomes: TestOutcome[] | null): void;
  showDetailRun(index: number, run: DetailRun): void;
  /** Gives the Tests tab its cases (a workspace applied): cut to the limit, they are set. */
  setTests(cases: TestCases): void;

  // The side panel and its tools.
  showTab(tab: TabName): void;
  showSidePanel(shown: boolean): void;
  /** The Debugger follows the pattern. */
  refreshDebugger(): void;
  /** The tools that follow the run's inputs (Compare, a shown Code tab). */
  toolsInputsChanged(): void;
  /** The tools that follow the result (the Chain, the tools that load apart). */
  toolsResultChanged(): void;
  toolsSucceeded(result: RunSuccess): void;
  /** The run ended without matches, with this message shown (a stop at the time limit, an engine's error): a shown Code tab's check ends with it. */
  toolsFailed(message: string): void;

  // The flavor switch and the convert bar.
  selectFlavor(flavor: FlavorId): void;
  /** Compare's flavor buttons: switch to the flavor, the pattern as written or converted. */
  useFlavor(flavor: FlavorId, mode: RunMode): void;
  showConversionNotes(title: string, notes: readonly ConversionNote[]): void;

  // Undo, Redo and New.
  dropStartOver(): void;
  refreshUndoButtons(): void;
  /** Undo and Redo follow the editor that took the focus. */
  undoFollows(editor: EditorName): void;
  startOver(): void;
  /** The menu's Undo or Redo: in the focused text field its own, else as the top bar's buttons. */
  editFocused(step: 'undo' | 'redo'): void;
  /** A library entry is about to replace the workspace: it is kept for one Undo, named after the entry. */
  keepForUndo(name: string): void;

  // The documents and the Files view.
  documentsWritten(): void;
  openDroppedFile(file: File): void;
  /** The menu asks the documents to open, clear the recent list or save. */
  runDocuments(ask: DocumentsAsk): void;
  /** The project's saved baseline, set by the page (New, its Undo): the file label and title follow it. */
  setBaseline(baseline: unknown): void;
  closeFolder(): void;
  reopenFolder(folder: unknown): void;

  // The queries, answered at once.
  /** What runs now: the flavor, source and flags sent to the engine (for Pomsky its target and compiled regex). */
  query(): RunQuery;
  /** How the runs stand: the last result, whether a run is under way, the engine's errors. */
  runs(): RunsRead;
  /** The replaced text the result pane shows. */
  result(): string;
  /** The regex the Pomsky expression compiles to under the flavor, or null; only the expression in the editor under the flavor chosen is compiled. */
  pomsky(expression: string, flavor: FlavorId): string | null;
  /** How many steps the editor can undo and redo. */
  history(editor: EditorName): { readonly undo: number; readonly redo: number };
  /** Whether the open project may be left: when it has changes not saved, the answer the user gives to come. */
  leave(): Promise<boolean>;
  /** What New keeps of the documents beyond the page's state. */
  kept(): DocumentsKept;
  /** The selection of the editor, and whether that editor has the focus. */
  selection(editor: EditorName): EditorSelectionRead;
  /** The text selected in the editor. */
  selectedText(editor: EditorName): string;
  /** The Tests tab's strings, which every run carries. */
  testStrings(): string[];
  /** The Tests tab's should-match strings whose details need a run alone. */
  detailRuns(): { index: number; text: string }[];
}

type Command = (...args: never[]) => unknown;

/** What a view holds of the table: asking for a command by name. */
export interface CommandRunner<M extends { [K in keyof M]: Command }> {
  run<K extends keyof M>(name: K, ...args: Parameters<M[K]>): void;
  /** Asks a query: its part answers at once. */
  ask<K extends keyof M>(name: K, ...args: Parameters<M[K]>): ReturnType<M[K]>;
}

export interface CommandTable<M extends { [K in keyof M]: Command }> extends CommandRunner<M> {
  /** Adds the part's command under its name, once. */
  add<K extends keyof M>(name: K, carry: M[K]): void;
  /** Opens the table: the commands asked so far run, in their order; from now on each runs when asked. */
  open(): void;
}

export function createCommandTable<M extends { [K in keyof M]: Command }>(): CommandTable<M> {
  const carriers = new Map<keyof M, Command>();
  let waiting: { name: keyof M; args: unknown[] }[] | null = [];
  function carry(name: keyof M, args: unknown[]): unknown {
    const carrier = carriers.get(name);
    if (carrier === undefined) throw new Error(`No part carries out the command ${String(name)}.`);
    return (carrier as (...args: unknown[]) => unknown)(...args);
  }
  return {
    add(name, carrier) {
      if (carriers.has(name)) throw new Error(`The command ${String(name)} is carried out already.`);
      carriers.set(name, carrier);
    },
    run(name, ...args) {
      if (waiting === null) carry(name, args);
      else waiting.push({ name, args });
    },
    ask(name, ...args) {
      return carry(name, args) as ReturnType<M[typeof name]>;
    },
    open() {
      if (waiting === null) throw new Error('The command table is open already.');
      const queue = waiting;
      waiting = null;
      for (const { name, args } of queue) carry(name, args);
    },
  };
}

/** The page's own command table. */
export type PageCommandTable = CommandTable<PageCommands>;
/** What a view holds to ask for the page's commands. */
export type PageCommandRunner = CommandRunner<PageCommands>;
