/**
 * Where the user's documents meet the workbench: a text file becomes the test text, a project file
 * the whole workspace, the workspace is saved back as a project, files handed over from outside are
 * opened, and the workspace travels as a share link. Every failure on these paths is one sentence
 * in the text-file label; nothing of the workbench changes when an open fails.
 *
 * This module opens text files and takes the keys and open requests; projects are in
 * project-files.ts (their baseline in project-baseline.ts), share links in share-links.ts, the
 * label in file-label.ts.
 */
import { baseName, fileRecordFromBrowserFile, type FileRecord } from '../../files/file-bridge';
import { projectExtension } from '../../files/project';
import { decodeLatin1Text } from '../../files/reader';
import type { SharedWorkspace } from '../../files/share-link';
import { prepareText } from '../editors/editors';
import { messageOf } from '../../engines/contract';
import { byId } from '../widgets/element';
import type { DocumentsHost, RecentItem } from './documents-host';
import { createFileLabel, formatSize } from './file-label';
import { createProjectBaseline, type Baseline } from './project-baseline';
import { createProjectFiles, projectFilter } from './project-files';
import { createShareLinks } from './share-links';

export { formatSize } from './file-label';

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

/** A text file larger than this many bytes is not opened. */
export const textFileLimit = 52_428_800;
/** Bytes searched for a zero byte before a file is taken as text. */
const binaryProbe = 8_000;

/** An item of the recent list as the menu hands it back. */
export type RecentItemLike = Pick<RecentItem, 'kind' | 'path'>;

export interface PageDocuments {
  /** What the open project was last saved or opened as (kept and given back by New and its undo). */
  baseline: unknown;
  openTextFile(file: FileRecord): Promise<void>;
  openDroppedFile(file: File): void;
  openFileDialog(): Promise<void>;
  openProjectDialog(): Promise<void>;
  openPath(path: string): Promise<void>;
  openProject(file: FileRecord): Promise<void>;
  saveProject(saveAs?: boolean): Promise<void>;
  restoreProject(recordKeptText: boolean): Promise<void>;
  isProjectEdited(): boolean;
  updateTitle(): void;
  showFileLabel(error?: string): void;
  /** After each write of the workspace record: the title, and the label unless a file or an error shows. */
  recordWritten(): void;
  openShareDialog(): void;
  openLinkFromAddress(): Promise<void>;
  applyShareLink(link: SharedWorkspace): void;
  /** Forgets the project and its baseline (New). */
  closeProject(): void;
}

/** True when the file's name ends, in any case, with the project extension. */
export function isProjectName(name: string): boolean {
  return name.toLowerCase().endsWith(`.${projectExtension}`);
}

function hasZeroByte(bytes: Uint8Array): boolean {
  const end = Math.min(bytes.length, binaryProbe);
  for (let i = 0; i < end; i++) if (bytes[i] === 0) return true;
  return false;
}

/** The file's text, or the sentence that says why it isn't opened. Only the text outlives this:
 * the bytes are decoded once and dropped. */
async function readTextOf(file: FileRecord): Promise<{ text: string } | { error: string }> {
  let bytes: Uint8Array;
  try {
    bytes = await file.read();
  } catch (error) {
    return { error: `Couldn’t read ${file.name}: ${messageOf(error)}` };
  }
  if (hasZeroByte(bytes)) return { error: `${file.name} looks like a binary file, not text.` };
  return { text: decodeLatin1Text(bytes) ?? new TextDecoder().decode(bytes) };
}

export function createDocuments(host: DocumentsHost): PageDocuments {
  const label = createFileLabel(host);
  const showFileLabel = label.show;
  const baseline = createProjectBaseline(host);
  const projects = createProjectFiles(host, label, baseline);
  const links = createShareLinks(host, label);

  async function openTextFile(file: FileRecord): Promise<void> {
    if (isProjectName(file.name)) return projects.open(file);
    if (file.size > textFileLimit) {
      showFileLabel(`${file.name} is ${formatSize(file.size)}; files up to ${formatSize(textFileLimit)} can be opened.`);
      return;
    }
    const read = await readTextOf(file);
    if ('error' in read) {
      showFileLabel(read.error);
      return;
    }
    await prepareText(read.text);
    host.setTextMode('text');
    host.setFile(file.path !== undefined ? { name: file.name, path: file.path, size: file.size } : { name: file.name, size: file.size });
    if (file.path !== undefined) host.recent.add({ kind: 'file', path: file.path, name: file.name });
    host.loadText({ text: read.text, top: true });
    showFileLabel();
    host.scheduleSave();
  }

  async function openFileDialog(): Promise<void> {
    try {
      const file = await host.files.openFile();
      if (file) await openTextFile(file);
    } catch (error) {
      showFileLabel(`Couldn’t open the file: ${messageOf(error)}`);
    }
  }

  async function openProjectDialog(): Promise<void> {
    try {
      const file = await host.files.openFile(projectFilter);
      if (file) await openTextFile(file);
    } catch (error) {
      showFileLabel(`Couldn’t open the project: ${messageOf(error)}`);
    }
  }

  async function openPath(path: string): Promise<void> {
    let file: FileRecord;
    try {
      file = await host.files.openFileAtPath(path);
    } catch (error) {
      host.recent.remove(path);
      showFileLabel(`Couldn’t open ${baseName(path)}: ${messageOf(error)}`);
      return;
    }
    await openTextFile(file);
  }

  const saveProject = (saveAs = false) => projects.save(saveAs);

  byId('open-file').addEventListener('click', () => void openFileDialog());

  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === 's' && !event.altKey) {
      event.preventDefault();
      void saveProject(event.shiftKey);
    } else if (key === 'o' || (event.altKey && event.code === 'KeyO')) {
      event.preventDefault();
      if (event.altKey) void openProjectDialog();
      else if (event.shiftKey || host.textMode() === 'files') host.openFolder();
      else void openFileDialog();
    }
  });

  host.files
    .listenForOpenRequests((paths) => {
      const last = paths[paths.length - 1];
      if (last !== undefined) void openPath(last);
    })
    .catch((error: unknown) => console.error('Open requests aren’t taken:', error));

  return {
    get baseline() {
      return baseline.kept;
    },
    set baseline(kept: unknown) {
      baseline.kept = (kept as Baseline | null) ?? null;
    },
    openTextFile,
    openDroppedFile: (file) => void openTextFile(fileRecordFromBrowserFile(file)),
    openFileDialog,
    openProjectDialog,
    openPath,
    openProject: projects.open,
    saveProject,
    restoreProject: projects.restore,
    isProjectEdited: baseline.isEdited,
    updateTitle: baseline.updateTitle,
    showFileLabel,
    recordWritten() {
      baseline.updateTitle();
      if (!host.file() && !label.errorShown) showFileLabel();
    },
    openShareDialog: links.openDialog,
    openLinkFromAddress: links.openFromAddress,
    applyShareLink: links.apply,
    closeProject() {
      host.setProject(null);
      baseline.kept = null;
      baseline.updateTitle();
    },
  };
}
