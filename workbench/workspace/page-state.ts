// The page's state as the workbench holds it between runs of the pattern, read from the stored
// record at start.
import { Text } from '@codemirror/state';
import { codeLanguageIds, tabOfStored, type WorkspaceRecord, type WorkspaceState } from './workspace';

/**
 * The page state the record mirrors, the pattern, the replacement and the test text among it, as
 * their editors last changed them: the test text as the text editor's own document, handed on by
 * reference, never copied. A value: the page's update answers the next one (see
 * `workbench/state/`), never changing the one it is given.
 */
export type PageState = Readonly<Omit<WorkspaceState, 'text'> & { text: Text }>;

/** The page state of a stored record, with the defaults for what it lacks. */
export function pageStateOf(record: WorkspaceRecord): PageState {
  const flavor = record.flavor ?? 'javascript';
  return {
    flavor,
    patternFlavor: record.patternFlavor ?? flavor,
    pattern: record.pattern,
    flagSet: new Set(record.flags),
    // Only a line feed breaks a line, as in the text editor, which takes this very document.
    text: Text.of((record.text ?? '').split('\n')),
    tab: record.tab ? tabOfStored(record.tab) : 'explain',
    matchView: record.matchView ?? 'details',
    explainAs: record.explainAs ?? 'tree',
    replace: record.replace ?? false,
    replacement: record.replacement ?? '',
    replacementEscapes: record.replacementEscapes ?? false,
    codeLanguage: record.codeLanguage ?? codeLanguageIds[0],
    codeOperation: record.codeOperation ?? 'find',
    textMode: record.textMode ?? 'text',
    folder: record.folder ?? null,
    tests: record.tests ?? { match: [], noMatch: [] },
    chain: record.pipeline ?? [],
    side: record.side ?? true,
    file: record.file ?? null,
    project: record.project ?? null,
  };
}
