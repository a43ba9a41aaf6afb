// The page's state as the workbench holds it between runs of the pattern, read from the stored
// record at start.
import { codeLanguageIds, type WorkspaceRecord, type WorkspaceState } from './workspace';

/**
 * The page state the record mirrors; the pattern, replacement and text live in their editors.
 * Only the page's update changes it (see `workbench/state/`), each flag set a new one.
 */
export type PageState = Omit<WorkspaceState, 'pattern' | 'text' | 'replace' | 'replacement' | 'replacementEscapes' | 'flagSet'> & {
  flagSet: Set<string>;
};

/** The page state of a stored record, with the defaults for what it lacks. */
export function pageStateOf(record: WorkspaceRecord): PageState {
  const flavor = record.flavor ?? 'javascript';
  return {
    flavor,
    patternFlavor: record.patternFlavor ?? flavor,
    flagSet: new Set(record.flags),
    tab: record.tab ?? 'explain',
    matchView: record.matchView ?? 'details',
    explainAs: record.explainAs ?? 'tree',
    codeLanguage: record.codeLanguage ?? codeLanguageIds[0],
    codeOperation: record.codeOperation ?? 'find',
    textMode: record.textMode ?? 'text',
    folder: record.folder ?? null,
    tests: record.tests ?? { match: [], noMatch: [] },
    pipeline: record.pipeline ?? [],
    side: record.side ?? true,
    file: record.file ?? null,
    project: record.project ?? null,
  };
}
