/**
 * The text-file label beside the test text: the open file's name, size and state, a warning for a
 * text too large to keep, or the sentence of the last failure to open or save.
 */
import type { Text } from '@codemirror/state';
import type { OpenedFile } from '../../workbench/workspace/workspace';
import { byId } from '../widgets/element';

/** The test text the workspace record keeps across runs. */
const textKeptLimit = 1_000_000;

/** A byte count as "N B", "N.N KB" or "N.N MB". */
export function formatSize(bytes: number): string {
  if (bytes < 1_024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1_024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export interface FileLabel {
  /** Shows the error, or without one the open file (or the text's own warning). */
  show(error?: string): void;
  /** Whether the label shows an error. */
  readonly errorShown: boolean;
}

export function createFileLabel(host: { file(): OpenedFile | null; text(): Text }): FileLabel {
  const label = byId('text-file');
  let errorShown = false;

  function show(error?: string): void {
    errorShown = error !== undefined;
    label.classList.toggle('error', errorShown);
    if (error !== undefined) {
      label.textContent = error;
      // A narrow window cuts the sentence; its whole text stays in reach.
      label.title = error;
      return;
    }
    const file = host.file();
    if (!file) {
      const long = host.text().length > textKeptLimit;
      label.textContent = long ? 'Over 1 MB: not kept when Glimmet closes' : '';
      label.title = long
        ? 'Browser storage holds only a few MB, so text this large isn’t saved between sessions. Open it from a file instead.'
        : '';
      return;
    }
    const parts = [file.name, formatSize(file.size)];
    if (file.edited) parts.push('edited');
    if (host.text().length === 0 && file.size > textKeptLimit) parts.push('too large to keep; open it again');
    label.textContent = parts.join(' · ');
    label.title = label.textContent;
  }

  return {
    show,
    get errorShown() {
      return errorShown;
    },
  };
}
