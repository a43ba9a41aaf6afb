/**
 * What the open project was last saved or opened as, and so whether it is edited: the window's
 * title says its name and, while the state differs from that, that it is edited.
 */
import type { Text } from '@codemirror/state';
import type { DocumentsHost } from './documents-host';

/** What was last saved or opened: the pattern, the replacement, the text's document and the rest of the state as one key. */
export interface Baseline {
  pattern: string;
  replacement: string;
  text: Text;
  rest: string;
}

export interface ProjectBaseline {
  /** The baseline of the open project; null without one, or when what was saved is not known. */
  kept: Baseline | null;
  /** The state as it is now, as a baseline. */
  capture(): Baseline;
  isEdited(): boolean;
  updateTitle(): void;
}

type BaselineHost = Pick<
  DocumentsHost,
  'files' | 'project' | 'flavor' | 'currentFlags' | 'pattern' | 'replacement' | 'text' | 'replacing' | 'escapes' | 'tests'
>;

export function createProjectBaseline(host: BaselineHost): ProjectBaseline {
  let lastTitle: { name: string; edited: boolean } | null = null;

  function restKey(): string {
    return JSON.stringify([host.flavor(), host.currentFlags(), host.replacing(), host.escapes(), host.tests()]);
  }

  /** Equal text documents; the baseline then keeps the newer object, so the next look is immediate. */
  function sameText(kept: Baseline, now: Text): boolean {
    if (kept.text === now) return true;
    if (kept.text.length !== now.length || !kept.text.eq(now)) return false;
    kept.text = now;
    return true;
  }

  const baseline: ProjectBaseline = {
    kept: null,
    capture: () => ({
      pattern: host.pattern(),
      replacement: host.replacement(),
      text: host.text(),
      rest: restKey(),
    }),
    isEdited() {
      const kept = baseline.kept;
      if (!host.project()) return false;
      if (!kept) return true;
      if (kept.pattern !== host.pattern()) return true;
      if (host.replacing() && kept.replacement !== host.replacement()) return true;
      if (!sameText(kept, host.text())) return true;
      return kept.rest !== restKey();
    },
    updateTitle() {
      const name = host.project()?.name ?? 'Glimmet';
      const edited = baseline.isEdited();
      if (lastTitle && lastTitle.name === name && lastTitle.edited === edited) return;
      lastTitle = { name, edited };
      host.files.setDocumentTitle(name, edited);
    },
  };
  return baseline;
}
