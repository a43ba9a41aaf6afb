/**
 * The Library's entries and the workspace: an entry or a preset loaded into it (converted when it
 * is written for another flavor than the one chosen), and the workspace saved as an entry through
 * the Save-pattern dialog. The store and the panel load apart (`library-wiring.ts`,
 * `files/library-panel.ts`); this module holds only their types.
 */
import type { LibraryEntry, LibraryStore } from '../../files/library';
import type { WorkspaceSnapshot } from '../../files/records';
import { messageOf } from '../../engines/contract';
import { flavorOf, isFlavorId, targetFlavor, type FlavorId } from '../../flavors/registry';
import type { ConversionNote } from '../../workbench/convert/records';
import type { LibraryPanel } from '../files/library-panel';
import { byId } from '../widgets/element';

/** A preset converted to another flavor, as the conversion answers it. */
export interface ConvertedEntry {
  pattern: string;
  flags: string;
  replacement?: string;
  replacementEscapes?: boolean;
  notes: readonly ConversionNote[];
  /** The conversion wrote the preset otherwise. */
  changed: boolean;
}

export interface LibraryHost {
  flavor(): FlavorId;
  applyWorkspace(snapshot: WorkspaceSnapshot, options?: { notes?: { title: string; notes: readonly ConversionNote[] } }): void;
  /** Converts a preset to the target flavor; absent while conversion is not available. */
  convert?(entry: LibraryEntry, from: FlavorId, to: FlavorId): ConvertedEntry;
  focusPattern(): void;
  /** Keeps what the user wrote before an entry replaces it, so that Undo brings it back. */
  keepForUndo?(name: string): void;
}

/** What an entry holds as a workspace: its flavor (JavaScript when absent) and, when asked, its sample. */
export function entrySnapshot(entry: LibraryEntry, withSample: boolean): WorkspaceSnapshot {
  const flavor = isFlavorId(entry.flavor) ? entry.flavor : 'javascript';
  const snapshot: WorkspaceSnapshot = { flavor, pattern: entry.pattern, flags: entry.flags };
  if (entry.replacement !== undefined) snapshot.replacement = entry.replacement;
  if (entry.replacementEscapes) snapshot.replacementEscapes = true;
  if (withSample && entry.sample !== undefined) snapshot.text = entry.sample;
  if (entry.tests) snapshot.tests = entry.tests;
  if (entry.pipeline) snapshot.pipeline = entry.pipeline;
  return snapshot;
}

/** Loads a library entry or a preset; a preset for another flavor than the current target is converted. */
export function loadLibraryEntry(host: LibraryHost, entry: LibraryEntry, withSample: boolean): void {
  const snapshot = entrySnapshot(entry, withSample);
  const from = snapshot.flavor as FlavorId;
  const target = targetFlavor(host.flavor());
  host.keepForUndo?.(entry.name);
  if (entry.id.startsWith('preset:') && from !== target && host.convert) {
    const converted = host.convert(entry, from, target);
    const merged: WorkspaceSnapshot = { ...snapshot, flavor: target, pattern: converted.pattern, flags: converted.flags };
    if (snapshot.replacement !== undefined) {
      merged.replacement = converted.replacement ?? snapshot.replacement;
      merged.replacementEscapes = converted.replacementEscapes;
    }
    // A preset written otherwise says so: its notes, with the flags the conversion turned on named,
    // under a title that leads to them, or a sentence of its own where nothing needs noting
    // (Python's (?P<name>…) needs no note).
    const label = flavorOf(target).label;
    const notes = [...converted.notes, ...flagsTurnedOn(entry.flags, converted.flags, target)];
    const title = notes.length > 0
      ? `“${entry.name}” is written for JavaScript; in ${label}:`
      : `“${entry.name}” is written for JavaScript, and is rewritten in ${label}’s syntax.`;
    const said = converted.changed || notes.length > 0;
    host.applyWorkspace(merged, said ? { notes: { title, notes } } : undefined);
  } else host.applyWorkspace(snapshot);
  host.focusPattern();
}

/**
 * A note for each flag a conversion to `target` turned on that the source's flags lack (Python's
 * a, which keeps \w, \d, \s and \b to ASCII as JavaScript has them), named with what it does.
 */
export function flagsTurnedOn(before: string, after: string, target: FlavorId): ConversionNote[] {
  const meanings = new Map(flavorOf(target).flags);
  return [...after]
    .filter((letter) => letter !== 'g' && !before.includes(letter))
    .map((letter) => ({ message: `The ${letter} flag is on (${meanings.get(letter) ?? letter})`, severity: 'differs' as const }));
}

/** A new library entry from the workspace (with its text only when asked), named and described. */
export function libraryEntryFrom(
  snapshot: WorkspaceSnapshot,
  name: string,
  description: string,
  now: number = Date.now(),
  random: () => number = Math.random,
): LibraryEntry {
  let suffix = '';
  for (let i = 0; i < 5; i++) suffix += Math.floor(random() * 36).toString(36);
  const entry: LibraryEntry = { id: `user:${now.toString(36)}-${suffix}`, name, pattern: snapshot.pattern, flags: snapshot.flags };
  if (isFlavorId(snapshot.flavor) && snapshot.flavor !== 'javascript') entry.flavor = snapshot.flavor;
  if (description.trim()) entry.description = description.trim();
  if (snapshot.replacement !== undefined) entry.replacement = snapshot.replacement;
  if (snapshot.replacementEscapes) entry.replacementEscapes = true;
  if (snapshot.text !== undefined) entry.sample = snapshot.text;
  if (snapshot.tests) entry.tests = snapshot.tests;
  if (snapshot.pipeline) entry.pipeline = snapshot.pipeline;
  entry.savedAt = now;
  return entry;
}

export interface SaveDialogHost {
  store: Pick<LibraryStore, 'add'>;
  panel: LibraryPanel;
  snapshotWorkspace(options: { withText: boolean }): WorkspaceSnapshot;
  /** Shows the Library tab (a failed save is said there). */
  showLibrary(): void;
}

/**
 * Wires the Save-pattern dialog and answers the function that opens it. On "save" with a name,
 * the entry goes to the store; the panel is refreshed, or shows the store's sentence.
 */
export function wireSaveDialog(host: SaveDialogHost): () => void {
  const dialog = byId('save-dialog') as HTMLDialogElement;
  const name = byId('save-name') as HTMLInputElement;
  const description = byId('save-description') as HTMLInputElement;
  const sample = byId('save-sample') as HTMLInputElement;
  dialog.addEventListener('close', () => {
    if (dialog.returnValue !== 'save' || name.value.trim() === '') return;
    void saveToLibrary(host, name.value, description.value, sample.checked);
  });
  return () => {
    if (dialog.open) return;
    name.value = '';
    description.value = '';
    sample.checked = false;
    dialog.returnValue = '';
    dialog.showModal();
    name.focus();
  };
}

/** Saves the workspace to the library under a name; answers whether it was kept. */
export async function saveToLibrary(host: SaveDialogHost, name: string, description: string, withSample: boolean): Promise<boolean> {
  try {
    await host.store.add(libraryEntryFrom(host.snapshotWorkspace({ withText: withSample }), name, description));
    host.panel.refresh();
    return true;
  } catch (error) {
    host.showLibrary();
    host.panel.showStatus(messageOf(error));
    return false;
  }
}
