/**
 * The page's state as one value, and what each event the views send makes of it: `update` answers
 * the next state and the effects to run, in their order, and does nothing else. The views send the
 * events that change the state (an edit, a choice of tab or view, a run's matches shown); each
 * effect is the page's command of its kind (see `commands.ts`), which the store runs. The run loop keeps its own state the same way (see
 * `workbench/run/run-state.ts`).
 */
import type { Text } from '@codemirror/state';
import { MatchList } from '../../engines/packed-matches';
import type { LintMark } from '../run/findings';
import type { MatchRecord, RunLoop } from '../run/run-loop';
import type { GroupInfo } from '../../flavors/tree';
import type { TestCases, ChainStep } from '../../files/records';
import type { FoundRegex } from '../insert/paste';
import type { PageState } from '../workspace/page-state';
import type { FlavorId } from '../../flavors/registry';
import type { CodeOperationId, ExplainView, MatchView, OpenedFile, ProjectRef, TabName, TextMode } from '../workspace/workspace';

/** What the edits since the editors last settled (drew what was typed) set off. */
export interface PendingEdits {
  /** The pattern or the replacement changed: the analysis runs again. */
  readonly analyze: boolean;
  /** Whether the last change of the pattern was typing (the run's grace), or null when none came. */
  readonly typing: boolean | null;
}

/** What the runs last showed in the editors. */
export interface ShownRun {
  /** The matches of the run shown, marked in the text, which the match navigation steps through. */
  readonly matches: { readonly list: MatchList; readonly truncated: boolean };
  /** The lint findings marked in the pattern. */
  readonly findings: readonly LintMark[];
}

/** The matches the Matches tab hands the Collect dialog (its records made only when read). */
export interface MatchesToCollect {
  readonly matches: readonly MatchRecord[];
  readonly truncated: boolean;
  readonly groups: readonly GroupInfo[];
}

/** How the runs stand: the last result, whether a run is under way, the engine's errors. */
export type RunsRead = Pick<RunLoop, 'lastResult' | 'busy' | 'error' | 'replacementError'>;

export interface EditorSelectionRead {
  readonly from: number;
  readonly to: number;
  readonly focused: boolean;
}

/** A span of an editor's text, as the views that mark or select it name it. */
export interface Span {
  readonly start: number;
  readonly end: number;
}

/** What the menu asks of the documents: open a file, project, folder or recent item, clear the recent list, save. */
export type DocumentsAsk =
  | { command: 'open' | 'openProject' | 'openFolder' | 'clearRecent' | 'save' | 'saveAs' }
  | { command: 'openRecent'; item: unknown };

/** The documents' part beyond the page's state: the project's saved baseline and the Files view's open folder. */
export interface DocumentsKept {
  readonly baseline: unknown;
  /** The open folder, or null. */
  readonly folder: unknown;
}

/** The editors the user edits in (the result pane is read only). */
export type EditorName = 'pattern' | 'replacement' | 'text';

/** A test text made ready from its bytes for the text editor (see `prepareLatin1Text`). */
export interface PreparedText {
  readonly doc: Text;
  /** The slices' strings joined, which the engine keeps in their pieces until its characters are read. */
  readonly text: string;
  readonly latin1: Uint8Array;
}

/** A text loaded into the text editor as a file's. */
export interface TextLoad {
  readonly text: string | PreparedText;
  /** Selected and scrolled to the middle of the view. */
  readonly at?: { start: number; end: number };
  /** Shown from its top. */
  readonly top?: boolean;
}

/**
 * The page's state: the stored state the views show, the edits waiting for the editors to settle,
 * what the runs show in the editors and the capturing groups of the pattern's last reading.
 */
export interface PageModel {
  readonly page: PageState;
  readonly edits: PendingEdits;
  readonly shown: ShownRun;
  readonly groups: readonly GroupInfo[];
}

export const noPendingEdits: PendingEdits = { analyze: false, typing: null };
export const nothingShown: ShownRun = { matches: { list: MatchList.empty, truncated: false }, findings: [] };

/** A change of the pattern, as the pattern editor tells it. */
export interface PatternEdit {
  /** Some transaction was typing or deleting. */
  typing: boolean;
  /** Some transaction was any input or deleting. */
  userEdit: boolean;
  previous: string;
  replacedWhole: boolean;
  /** Regular expressions found in code pasted as the whole pattern, or null. */
  codeRegexes: readonly unknown[] | null;
  /** Some transaction was the user's, not the page's own. */
  byUser: boolean;
}

export type Direction = 1 | -1;

/** What the views and the run loop tell the page: each changes the state. */
export type PageEvent =
  /**
   * An editor's document changed, told as it changes, before what the edit sets off (the
   * `…Edited` events that follow once the change is made): the pattern and the replacement as
   * their strings, the test text as its editor's document, by reference.
   */
  | { type: 'patternChanged'; pattern: string }
  | { type: 'replacementChanged'; replacement: string }
  | { type: 'textChanged'; text: Text }
  /** The Find (false) or Replace (true) mode was chosen. */
  | { type: 'replaceModeChosen'; replacing: boolean }
  /** The replacement's escapes switch was turned. */
  | { type: 'escapesChosen'; escapes: boolean }
  | { type: 'patternEdited'; change: PatternEdit }
  | { type: 'replacementEdited'; byUser: boolean }
  /** The text changed: by loading a file (`fileLoad`) or otherwise. */
  | { type: 'textEdited'; fileLoad: boolean; byUser: boolean }
  /** The editors drew the edits since they last settled. */
  | { type: 'editsSettled' }
  /**
   * A run's matches were shown (`truncated`: the engine stopped at the match limit), with the
   * engine's error, if any: the text marks them and the Matches tab lists them.
   */
  | { type: 'matchesShown'; list: MatchList; truncated: boolean; error: string | null }
  /** The pattern was read anew: these are its capturing groups, which completions and the Tests tab offer. */
  | { type: 'groupsRead'; groups: readonly GroupInfo[] }
  /** The lint findings over the pattern were shown with a run's outcome. */
  | { type: 'lintShown'; findings: readonly LintMark[] }
  | { type: 'matchViewChosen'; view: MatchView }
  | { type: 'explainViewChosen'; view: ExplainView }
  | { type: 'codeChosen'; language: string; operation: CodeOperationId }
  /** The user edited the Tests tab's cases: they run. */
  | { type: 'testsEdited'; cases: TestCases }
  /** The page set the Tests tab's cases (a workspace loaded): the Tests tab shows them. */
  | { type: 'testsSet'; cases: TestCases }
  /** The user edited the Chain's steps. */
  | { type: 'chainEdited'; steps: ChainStep[] }
  /** The flavor the page shows and runs. */
  | { type: 'flavorSet'; flavor: FlavorId }
  /** The flavor the pattern is written for. */
  | { type: 'patternFlavorSet'; flavor: FlavorId }
  /** The flag letters that are on, as a whole: a workspace loaded, a conversion applied. */
  | { type: 'flagsSet'; flags: string }
  /** The Code tab's language, set by the page (New, its Undo): the tab shows it. */
  | { type: 'codeLanguageSet'; language: string }
  /** The Chain's steps, set by the page (a workspace loaded): the Chain shows them. */
  | { type: 'chainSet'; steps: ChainStep[] }
  /** A tab of the side panel was shown. */
  | { type: 'tabShown'; tab: TabName }
  /** The side panel was unfolded (or folded). */
  | { type: 'sidePanelShown'; shown: boolean }
  /** The text or the files mode was chosen. */
  | { type: 'textModeChosen'; mode: TextMode }
  /** The folder open in the Files view, or none. */
  | { type: 'folderChanged'; folder: string | null }
  /** The text file the text came from, or none. */
  | { type: 'fileChanged'; file: OpenedFile | null }
  /** The project the workspace belongs to, or none. */
  | { type: 'projectChanged'; project: ProjectRef | null };

/** A span of the pattern the Debugger marks, with the kind of its step. */
export interface DebugMark {
  readonly start: number;
  readonly end: number;
  readonly kind: string;
}

/**
 * What follows a change of the state, in the order given: each is the page's command of its kind
 * (see `commands.ts`), given the effect.
 */
export type PageEffect =
  | { kind: 'settle'; afterDraw: boolean }
  | { kind: 'run' }
  | { kind: 'analyze' }
  | { kind: 'markTyping'; typing: boolean }
  | { kind: 'historyEdited'; change: PatternEdit }
  | { kind: 'closeConvertBar' }
  | { kind: 'showPastedCode'; regexes: FoundRegex[] }
  | { kind: 'showFileLabel' }
  | { kind: 'markMatches' }
  | { kind: 'listMatches'; error: string | null }
  | { kind: 'showTestGroups' }
  | { kind: 'markLint' }
  | { kind: 'save' }
  | { kind: 'redrawExplanation' }
  | { kind: 'showCodeLanguage'; language: string }
  | { kind: 'showChainSteps' }
  | { kind: 'showTestCases' };

export interface Updated {
  readonly model: PageModel;
  readonly effects: readonly PageEffect[];
}

const withPage = (model: PageModel, changes: Partial<PageState>): PageModel => ({ ...model, page: { ...model.page, ...changes } });

/** The next state and the effects of `event` over `model`. */
export function update(model: PageModel, event: PageEvent): Updated {
  const { page, edits } = model;
  switch (event.type) {
    case 'patternChanged':
      return { model: withPage(model, { pattern: event.pattern }), effects: [] };
    case 'replacementChanged':
      return { model: withPage(model, { replacement: event.replacement }), effects: [] };
    case 'textChanged':
      return { model: withPage(model, { text: event.text }), effects: [] };
    case 'replaceModeChosen':
      return { model: withPage(model, { replace: event.replacing }), effects: [] };
    case 'escapesChosen':
      return { model: withPage(model, { replacementEscapes: event.escapes }), effects: [] };
    case 'patternEdited': {
      const { change } = event;
      const effects: PageEffect[] = [{ kind: 'historyEdited', change }, { kind: 'closeConvertBar' }];
      if (change.codeRegexes) effects.push({ kind: 'showPastedCode', regexes: change.codeRegexes as FoundRegex[] });
      effects.push({ kind: 'settle', afterDraw: change.byUser });
      const next = change.userEdit ? withPage(model, { patternFlavor: page.flavor }) : model;
      return { model: { ...next, edits: { analyze: true, typing: change.typing } }, effects };
    }
    case 'replacementEdited':
      return { model: { ...model, edits: { ...edits, analyze: true } }, effects: [{ kind: 'settle', afterDraw: event.byUser }] };
    case 'textEdited': {
      const settle: PageEffect = { kind: 'settle', afterDraw: event.byUser };
      if (!page.file || event.fileLoad) return { model, effects: [settle] };
      const next = page.file.edited ? model : withPage(model, { file: { ...page.file, edited: true } });
      return { model: next, effects: [{ kind: 'showFileLabel' }, settle] };
    }
    case 'editsSettled': {
      // The run goes out first: the analysis (an explanation shown, lint) then overlaps the engine's run.
      const effects: PageEffect[] = [{ kind: 'run' }];
      if (edits.analyze) effects.push({ kind: 'analyze' });
      if (edits.typing !== null) effects.push({ kind: 'markTyping', typing: edits.typing });
      return { model: { ...model, edits: noPendingEdits }, effects };
    }
    case 'matchesShown':
      return {
        model: { ...model, shown: { ...model.shown, matches: { list: event.list, truncated: event.truncated } } },
        effects: [{ kind: 'markMatches' }, { kind: 'listMatches', error: event.error }],
      };
    case 'groupsRead':
      return { model: { ...model, groups: event.groups }, effects: [{ kind: 'showTestGroups' }] };
    case 'lintShown':
      return { model: { ...model, shown: { ...model.shown, findings: event.findings } }, effects: [{ kind: 'markLint' }] };
    case 'matchViewChosen':
      return { model: withPage(model, { matchView: event.view }), effects: [{ kind: 'save' }] };
    case 'explainViewChosen':
      return { model: withPage(model, { explainAs: event.view }), effects: [{ kind: 'save' }, { kind: 'redrawExplanation' }] };
    case 'codeChosen':
      return { model: withPage(model, { codeLanguage: event.language, codeOperation: event.operation }), effects: [{ kind: 'save' }] };
    case 'testsEdited':
      return { model: withPage(model, { tests: event.cases }), effects: [{ kind: 'run' }] };
    case 'testsSet':
      return { model: withPage(model, { tests: event.cases }), effects: [{ kind: 'showTestCases' }] };
    case 'chainEdited':
      return { model: withPage(model, { chain: event.steps }), effects: [{ kind: 'save' }] };
    case 'flavorSet':
      return { model: withPage(model, { flavor: event.flavor }), effects: [] };
    case 'patternFlavorSet':
      return { model: withPage(model, { patternFlavor: event.flavor }), effects: [] };
    case 'flagsSet':
      return { model: withPage(model, { flagSet: new Set(event.flags) }), effects: [] };
    case 'codeLanguageSet':
      return { model: withPage(model, { codeLanguage: event.language }), effects: [{ kind: 'showCodeLanguage', language: event.language }] };
    case 'chainSet':
      return { model: withPage(model, { chain: event.steps }), effects: [{ kind: 'showChainSteps' }] };
    case 'tabShown':
      return { model: withPage(model, { tab: event.tab }), effects: [] };
    case 'sidePanelShown':
      return { model: withPage(model, { side: event.shown }), effects: [] };
    case 'textModeChosen':
      return { model: withPage(model, { textMode: event.mode }), effects: [] };
    case 'folderChanged':
      return { model: withPage(model, { folder: event.folder }), effects: [{ kind: 'save' }] };
    case 'fileChanged':
      return { model: withPage(model, { file: event.file }), effects: [] };
    case 'projectChanged':
      return { model: withPage(model, { project: event.project }), effects: [] };
  }
}

/**
 * Whether a Pomsky expression is to be compiled: only the expression in the pattern editor, under
 * the flavor chosen or the flavor it was written for (a switch away from a Pomsky flavor converts
 * the regex compiled for it).
 */
export const isPomskyInEditor = (page: Pick<PageState, 'pattern' | 'flavor' | 'patternFlavor'>, expression: string, flavor: FlavorId): boolean =>
  expression === page.pattern && (flavor === page.flavor || flavor === page.patternFlavor);
