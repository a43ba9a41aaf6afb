/**
 * What the documents of the page (text files, projects, share links) need of the workbench, and
 * the recent list as opening and saving add to it.
 */
import type { Text } from '@codemirror/state';
import type { FileBridge } from '../../files/file-bridge';
import type { TestCases, WorkspaceSnapshot } from '../../files/records';
import type { FlavorId } from '../../flavors/registry';
import type { PreparedText } from '../editors/editors';
import type { TextLoad } from '../../workbench/state/update';
import type { ConversionNote } from '../../workbench/convert/index';
import type { OpenedFile, ProjectRef, TextMode } from '../../workbench/workspace/workspace';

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

/** What the documents module needs of the workbench. */
export interface DocumentsHost {
  files: FileBridge;
  /** Loads a text into the text editor as a file's. */
  loadText(load: TextLoad): void;
  isDesktop: boolean;
  file(): OpenedFile | null;
  setFile(file: OpenedFile | null): void;
  project(): ProjectRef | null;
  setProject(project: ProjectRef | null): void;
  flavor(): FlavorId;
  currentFlags(): string;
  /** The pattern, the replacement and the test text (its editor's document) as the page's state holds them. */
  pattern(): string;
  replacement(): string;
  text(): Text;
  replacing(): boolean;
  escapes(): boolean;
  tests(): TestCases;
  textMode(): TextMode;
  setTextMode(mode: TextMode): void;
  snapshotWorkspace(options?: { withText?: boolean }): WorkspaceSnapshot;
  applyWorkspace(snapshot: WorkspaceSnapshot, options?: { notes?: { title: string; notes: readonly ConversionNote[] }; prepared?: PreparedText }): void;
  scheduleSave(): void;
  recent: RecentList;
  /** Asks before the current project is left; true to go on. */
  confirmLeave(): Promise<boolean>;
  /** Opens a folder in the Files tab (chooses one without a path). */
  openFolder(path?: string): void;
  toast(message: string): void;
  /** The web view's JavaScript engine, when known. */
  engine?: string;
}

const engineNote: ConversionNote = {
  message: 'They agree almost always, but not on everything: see Help → The JavaScript engine.',
  severity: 'differs',
};

/**
 * The note shown when a workspace made with another JavaScript engine than this web view's opens
 * in the `javascript` flavor (`what`: "project was saved", "link was made"); undefined otherwise.
 */
export function engineNotes(
  what: string,
  flavor: string | undefined,
  engine: string | undefined,
  here: string | undefined,
): { title: string; notes: readonly ConversionNote[] } | undefined {
  if (flavor !== 'javascript' || engine === undefined || here === undefined || engine === here) return undefined;
  return { title: `This ${what} with ${engine}; here JavaScript runs in ${here}.`, notes: [engineNote] };
}
