/**
 * The `WorkspaceRecord`: the page's state from one run to the next, kept as JSON under "glimmet:v1"
 * (the page's storage reads and writes it: see `page/workspace/saving.ts`).
 * Reading sanitizes field by field, so a damaged field costs only itself; writing builds the fields
 * in a fixed order and never writes a value its own reader would refuse.
 */
import {
  dropUndefined, flagsLimit, hasTestCases, isPlainObject, oneOf, readBoolean, readFiniteNumber, readChain,
  readTestCases, recordLimits, testCasesForRecord, textUpTo,
  type ChainStep, type TestCases,
} from '../../files/records';
import { isFlavorId, keepFlavorFlags, type FlavorId } from '../../flavors/registry';
import { codeLanguages } from '../code/tables';

export const workspaceKey = 'glimmet:v1';

export const tabNames = ['explain', 'matches', 'tests', 'debug', 'library', 'code', 'compare', 'chain'] as const;
export type TabName = (typeof tabNames)[number];
/** A tab as the record stores it: the Chain's keeps the name records have always held, "pipeline". */
export type StoredTabName = Exclude<TabName, 'chain'> | 'pipeline';
export const storedTab = (tab: TabName): StoredTabName => (tab === 'chain' ? 'pipeline' : tab);
export const tabOfStored = (tab: StoredTabName): TabName => (tab === 'pipeline' ? 'chain' : tab);
const storedTabNames: readonly StoredTabName[] = tabNames.map(storedTab);
export const matchViews = ['details', 'lines', 'values', 'groups'] as const;
export type MatchView = (typeof matchViews)[number];
export const explainViews = ['tree', 'diagram'] as const;
export type ExplainView = (typeof explainViews)[number];
export const codeOperationIds = ['test', 'find', 'replace', 'tests'] as const;
export type CodeOperationId = (typeof codeOperationIds)[number];
/** The Code tab's language ids, in its menu order. */
export const codeLanguageIds: readonly string[] = codeLanguages.map((language) => language.id);
export const textModes = ['text', 'files'] as const;
export type TextMode = (typeof textModes)[number];

/** The test text is written only up to this length; longer texts are not kept across runs. */
export const keptTextLength = 1_000_000;

/** The text file the test text came from. */
export interface OpenedFile {
  name: string;
  path?: string;
  size: number;
  edited?: boolean;
}

/** The project the workspace belongs to. */
export interface ProjectRef {
  name: string;
  path?: string;
  savedHash?: string;
}

export interface WorkspaceRecord {
  flavor?: FlavorId;
  patternFlavor?: FlavorId;
  pattern: string;
  flags: string;
  text?: string;
  file?: OpenedFile;
  tab?: StoredTabName;
  matchView?: MatchView;
  explainAs?: ExplainView;
  replace?: boolean;
  replacement?: string;
  replacementEscapes?: boolean;
  codeLanguage?: string;
  codeOperation?: CodeOperationId;
  textMode?: TextMode;
  /** The folder open in the Files view, by its path: opened again at the next start. */
  folder?: string;
  tests?: TestCases;
  pipeline?: ChainStep[];
  side?: boolean;
  project?: ProjectRef;
}

export const defaultPattern = 'fo{2,}';
export const defaultFlags = 'g';
export const sampleText = 'foo\nbar\nbaz\nfooo\n';

/** The record used when nothing valid is stored. */
export function defaultWorkspaceRecord(): WorkspaceRecord {
  return { pattern: defaultPattern, flags: defaultFlags, text: sampleText };
}

function readFile(value: unknown): OpenedFile | undefined {
  if (!isPlainObject(value)) return undefined;
  const name = textUpTo(value.name, 1_000);
  const size = readFiniteNumber(value.size);
  if (name === undefined || size === undefined) return undefined;
  return dropUndefined({ name, path: textUpTo(value.path, 4_000), size, edited: readBoolean(value.edited) });
}

function readProject(value: unknown): ProjectRef | undefined {
  if (!isPlainObject(value)) return undefined;
  const name = textUpTo(value.name, 1_000);
  if (name === undefined) return undefined;
  return dropUndefined({ name, path: textUpTo(value.path, 4_000), savedHash: textUpTo(value.savedHash, 64) });
}

/**
 * Sanitizes a parsed record field by field; null only when the value is not an object. A `pattern`
 * or `flags` that is missing or too long falls back to the default alone, so that one oversized
 * field never costs the rest of the workspace.
 */
export function readWorkspaceRecord(value: unknown): WorkspaceRecord | null {
  if (!isPlainObject(value)) return null;
  return dropUndefined<WorkspaceRecord>({
    flavor: isFlavorId(value.flavor) ? value.flavor : undefined,
    patternFlavor: isFlavorId(value.patternFlavor) ? value.patternFlavor : undefined,
    pattern: textUpTo(value.pattern, recordLimits.pattern) ?? defaultPattern,
    flags: textUpTo(value.flags, flagsLimit) ?? defaultFlags,
    text: textUpTo(value.text, recordLimits.text),
    file: readFile(value.file),
    tab: oneOf(value.tab, storedTabNames),
    matchView: oneOf(value.matchView, matchViews),
    explainAs: oneOf(value.explainAs, explainViews),
    replace: readBoolean(value.replace),
    replacement: textUpTo(value.replacement, recordLimits.pattern),
    replacementEscapes: readBoolean(value.replacementEscapes),
    codeLanguage: oneOf(value.codeLanguage, codeLanguageIds),
    codeOperation: oneOf(value.codeOperation, codeOperationIds),
    textMode: oneOf(value.textMode, textModes),
    folder: textUpTo(value.folder, 4_000),
    tests: readTestCases(value.tests),
    pipeline: readChain(value.pipeline),
    side: readBoolean(value.side),
    project: readProject(value.project),
  });
}

/** The page state a record is written from. */
export interface WorkspaceState {
  flavor: FlavorId;
  patternFlavor: FlavorId;
  pattern: string;
  /** Every flag letter that is on, also letters of other flavors. */
  flagSet: ReadonlySet<string>;
  /** The test text, or its editor's document: only a text short enough to keep is made a string. */
  text: string | { readonly length: number; toString(): string };
  file: OpenedFile | null;
  tab: TabName;
  matchView: MatchView;
  explainAs: ExplainView;
  replace: boolean;
  replacement: string;
  replacementEscapes: boolean;
  codeLanguage: string;
  codeOperation: CodeOperationId;
  textMode: TextMode;
  /** The path of the folder open in the Files view; none when none is. */
  folder?: string | null;
  tests: TestCases;
  /** The Chain's steps (stored under `pipeline`). */
  chain: ChainStep[];
  side: boolean;
  project: ProjectRef | null;
}

/** The flavor's letters that are on, in the flavor's own order. */
export function currentFlagsOf(flavor: FlavorId, flagSet: ReadonlySet<string>): string {
  return keepFlavorFlags(flavor, [...flagSet].join(''));
}

/**
 * The record of a state, fields in their written order. A value over its cap is left out (the
 * reader then uses that field's default), never written in a form the reader refuses.
 */
export function buildWorkspaceRecord(state: WorkspaceState): WorkspaceRecord {
  const chain = state.chain.length > 0 ? readChain(state.chain) : undefined;
  return dropUndefined<WorkspaceRecord>({
    flavor: state.flavor,
    patternFlavor: state.patternFlavor !== state.flavor ? state.patternFlavor : undefined,
    pattern: textUpTo(state.pattern, recordLimits.pattern) as string,
    flags: currentFlagsOf(state.flavor, state.flagSet),
    text: state.text.length <= keptTextLength ? state.text.toString() : undefined,
    file: readFile(state.file),
    tab: storedTab(state.tab),
    matchView: state.matchView,
    explainAs: state.explainAs,
    replace: state.replace,
    replacement: textUpTo(state.replacement, recordLimits.pattern),
    replacementEscapes: state.replacementEscapes,
    codeLanguage: state.codeLanguage,
    codeOperation: state.codeOperation,
    textMode: state.textMode,
    folder: state.folder ? textUpTo(state.folder, 4_000) : undefined,
    tests: hasTestCases(state.tests) ? testCasesForRecord(state.tests) : undefined,
    pipeline: chain,
    side: state.side,
    project: readProject(state.project),
  });
}
