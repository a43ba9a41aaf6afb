/**
 * Where the user's documents meet the workbench: a text file becomes the test text, a project file
 * the whole workspace, the workspace is saved back as a project, files handed over from outside are
 * opened, and the workspace travels as a share link. Every failure on these paths is one sentence
 * in the text-file label; nothing of the workbench changes when an open fails.
 */
import type { Text } from '@codemirror/state';
import { jsEngine } from '../../engines/javascript/detect';
import { baseName, fileRecordFromBrowserFile, type FileBridge, type FileRecord } from '../../files/file-bridge';
import { projectExtension, projectFileLimit, projectTextLimit } from '../../files/project';
import { projectBytes, writeProjectBytes } from '../../files/project-bytes';
import { sha256Hex } from '../../files/digest';
import { decodeLatin1Text, pageReader } from '../../files/reader';
import type { TestCases, WorkspaceSnapshot } from '../../files/records';
import { linkOverLength, notALink, overLengthFault, type SharedWorkspace, type ShareLinkReading } from '../../files/share-link';
import type { FlavorId } from '../../flavors/registry';
import { bindCopyButton } from '../widgets/copy';
import { prepareLatin1Text, prepareText, type PreparedText } from '../editors/editors';
import type { TextLoad } from '../../workbench/state/update';
import type { ConversionNote } from '../../workbench/convert/index';
import type { OpenedFile, ProjectRef, TextMode } from '../../workbench/workspace/workspace';
import { messageOf } from '../../engines/contract';
import { byId } from '../widgets/element';
import { grouped } from '../../files/grouped';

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

/** The dialog filter of project files. */
export const projectFilter = { name: 'Glimmet project', extensions: [projectExtension] };
/** A text file larger than this many bytes is not opened. */
export const textFileLimit = 52_428_800;
/** Bytes searched for a zero byte before a file is taken as text. */
const binaryProbe = 8_000;
/** The test text the workspace record keeps across runs. */
const textKeptLimit = 1_000_000;
/** The longest test text a share link may carry. */
export const shareTextLimit = 100_000;
/** Links longer than this are said to be cut by some chat apps. */
export const shareLongLink = 8_000;
/** The most characters of a link a text field is given: the web view cuts a field's value at
 * 524,288 characters, and a field holding hundreds of thousands holds up every keystroke. A longer
 * link is kept beside its field, which shows its start. */
export const shareFieldLength = 100_000;

/** What a link field shows of a link too long to hold whole. */
export function shownLink(link: string): string {
  // The start is copied, not sliced: a slice would share, and so keep, the whole link's memory.
  return link.length <= shareFieldLength ? link : `${Array.from(link.slice(0, 200)).join('')}… (${grouped(link.length)} characters)`;
}

const engineNote: ConversionNote = {
  message: 'They agree almost always, but not on everything: see Help → The JavaScript engine.',
  severity: 'differs',
};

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

/** What was last saved or opened: the pattern, the replacement, the text's document and the rest of the state as one key. */
interface Baseline {
  pattern: string;
  replacement: string;
  text: Text;
  rest: string;
}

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

/** A byte count as "N B", "N.N KB" or "N.N MB". */
export function formatSize(bytes: number): string {
  if (bytes < 1_024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1_024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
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

export function createDocuments(host: DocumentsHost): PageDocuments {
  const label = byId('text-file');
  let baseline: Baseline | null = null;
  let errorShown = false;
  let lastTitle: { name: string; edited: boolean } | null = null;

  function showFileLabel(error?: string): void {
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

  async function openTextFile(file: FileRecord): Promise<void> {
    if (isProjectName(file.name)) return openProject(file);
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

  /** The project's state as it is now, but for its test text. */
  function projectFields(): { workspace: WorkspaceSnapshot; engine?: string } {
    const flavor = host.flavor();
    return { workspace: host.snapshotWorkspace(), engine: flavor === 'javascript' ? host.engine : undefined };
  }

  function restKey(): string {
    return JSON.stringify([host.flavor(), host.currentFlags(), host.replacing(), host.escapes(), host.tests()]);
  }

  function captureBaseline(): Baseline {
    return {
      pattern: host.pattern(),
      replacement: host.replacement(),
      text: host.text(),
      rest: restKey(),
    };
  }

  /** Equal text documents; the baseline then keeps the newer object, so the next look is immediate. */
  function sameText(now: Text): boolean {
    const kept = baseline!.text;
    if (kept === now) return true;
    if (kept.length !== now.length || !kept.eq(now)) return false;
    baseline!.text = now;
    return true;
  }

  function isProjectEdited(): boolean {
    if (!host.project()) return false;
    if (!baseline) return true;
    if (baseline.pattern !== host.pattern()) return true;
    if (host.replacing() && baseline.replacement !== host.replacement()) return true;
    if (!sameText(host.text())) return true;
    return baseline.rest !== restKey();
  }

  function updateTitle(): void {
    const name = host.project()?.name ?? 'Glimmet';
    const edited = isProjectEdited();
    if (lastTitle && lastTitle.name === name && lastTitle.edited === edited) return;
    lastTitle = { name, edited };
    host.files.setDocumentTitle(name, edited);
  }

  async function openProject(file: FileRecord): Promise<void> {
    if (file.size > projectFileLimit) {
      showFileLabel(`${file.name} is ${formatSize(file.size)}; projects up to ${formatSize(projectFileLimit)} can be opened.`);
      return;
    }
    if (!(await host.confirmLeave())) return;
    let savedHash: string;
    let lossy: boolean;
    try {
      // Read in the reading worker, which takes the bytes: parsing a large project holds a thread
      // for seconds. The hash is of the file's own bytes: a project Glimmet wrote is exactly what
      // saving this state writes, and hashing them spares writing the whole project out again (for
      // a large text, most of the time of opening it). A file written another way then counts as
      // edited after a restart.
      let bytes: Uint8Array | null = await file.read();
      // Each step of a project's open is marked, for the benchmarks to say where its time goes.
      performance.mark('glimmet: project bytes arrived');
      const reading = pageReader().project(bytes);
      // Held here no longer than the reader needs them.
      bytes = null;
      const read = await reading;
      performance.mark('glimmet: project read in the worker');
      lossy = read.lossy;
      savedHash = read.savedHash;
      const { workspace, engine } = read;
      const differs = workspace.flavor === 'javascript' && engine !== undefined && host.engine !== undefined && engine !== host.engine;
      const notes = differs
        ? { title: `This project was saved with ${engine}; here JavaScript runs in ${host.engine}.`, notes: [engineNote] }
        : undefined;
      // A large text read as bytes goes into the editor as the document made from them.
      const prepared = read.latin1Text ? await prepareLatin1Text(read.latin1Text) : undefined;
      if (!prepared) await prepareText(workspace.text ?? '');
      performance.mark('glimmet: project text made into lines');
      host.applyWorkspace({ ...workspace, text: prepared?.text ?? workspace.text ?? '' }, { ...(notes ? { notes } : {}), ...(prepared ? { prepared } : {}) });
    } catch (error) {
      showFileLabel(`Couldn’t open ${file.name}: ${messageOf(error)}`);
      return;
    }
    host.setFile(null);
    host.setProject(file.path !== undefined ? { name: file.name, path: file.path, savedHash } : { name: file.name, savedHash });
    baseline = captureBaseline();
    if (file.path !== undefined) host.recent.add({ kind: 'file', path: file.path, name: file.name });
    showFileLabel(lossy ? `${file.name} isn’t all UTF-8 text: what isn’t shows as “\uFFFD”, and saving the project writes it that way.` : undefined);
    updateTitle();
    host.scheduleSave();
    performance.mark('glimmet: project applied');
  }

  // Saves go one after another: the bytes are made over several tasks, and an earlier state must
  // never land on the disk after a later one.
  let saving: Promise<void> = Promise.resolve();

  function saveProject(saveAs = false): Promise<void> {
    const next = saving.then(() => saveProjectNow(saveAs));
    saving = next.catch(() => {});
    return next;
  }

  async function saveProjectNow(saveAs: boolean): Promise<void> {
    const candidate = captureBaseline();
    const fields = projectFields();
    const current = host.project();
    let name = current?.name ?? 'Untitled.glimmet';
    let path = current?.path;
    let savedHash: string;
    const tooLarge = () => new Error(`the project would be larger than ${formatSize(projectFileLimit)}, more than Glimmet opens`);
    try {
      if (candidate.text.length > projectTextLimit) {
        throw new Error(`the test text is longer than ${grouped(projectTextLimit)} characters, more than a project can hold`);
      }
      // Made once, from the documents the baseline holds, the text a slice a task: the same bytes
      // are measured, written and hashed.
      if (!saveAs && path !== undefined) {
        // Straight to the host as they are made, where it takes them so.
        const hash = await host.files.writeFileFrom(path, async (put) => {
          const length = await writeProjectBytes(fields, candidate.text, put);
          performance.mark('glimmet: save bytes made');
          return length <= projectFileLimit;
        });
        if (hash === null) throw tooLarge();
        savedHash = hash;
      } else {
        const bytes = await projectBytes(fields, candidate.text);
        if (bytes.length > projectFileLimit) throw tooLarge();
        const chosen = await host.files.saveTextFile(name, bytes, projectFilter);
        if (chosen === null) return;
        name = baseName(chosen);
        path = host.isDesktop ? chosen : undefined;
        savedHash = await sha256Hex(bytes);
      }
      performance.mark('glimmet: save written');
    } catch (error) {
      showFileLabel(`Couldn’t save the project: ${messageOf(error)}`);
      return;
    }
    host.setProject(path !== undefined ? { name, path, savedHash } : { name, savedHash });
    baseline = candidate;
    host.toast(host.isDesktop ? `Saved “${name}”.` : `Downloaded “${name}”.`);
    if (path !== undefined) host.recent.add({ kind: 'file', path, name });
    updateTitle();
    host.scheduleSave();
    performance.mark('glimmet: save done');
  }

  async function restoreProject(recordKeptText: boolean): Promise<void> {
    const project = host.project();
    if (!project) {
      updateTitle();
      return;
    }
    if (project.path !== undefined && !recordKeptText) {
      try {
        const file = await host.files.openFileAtPath(project.path);
        if (file.size <= projectFileLimit) {
          const { workspace, latin1Text } = await pageReader().project(await file.read());
          if (latin1Text) host.loadText({ text: await prepareLatin1Text(latin1Text) });
          else if (workspace.text !== undefined) host.loadText({ text: workspace.text });
        }
      } catch {
        // the project file is gone or damaged: the workspace as recorded stands
      }
    }
    baseline = project.savedHash !== undefined && project.savedHash === (await sha256Hex(await projectBytes(projectFields(), host.text()))) ? captureBaseline() : null;
    updateTitle();
  }

  // Share links.
  const shareDialog = byId<HTMLDialogElement>('share-dialog');
  const shareText = byId<HTMLInputElement>('share-text');
  const shareTests = byId<HTMLInputElement>('share-tests');
  const shareLink = byId<HTMLInputElement>('share-link');
  const shareNote = byId('share-note');
  const shareOpen = byId<HTMLInputElement>('share-open');
  const shareOpenNote = byId('share-open-note');
  let linkBuild = 0;
  // The link built whole (Copy link copies it, not what its field shows), and a link pasted
  // whole into the Open field, whose field shows only its start; one longer than links open is not
  // kept at all, only that it was too long.
  let builtLink = '';
  let pastedLink: string | null = null;
  let pastedOverLength = false;

  function linkSnapshot(withText: boolean, withTests: boolean): SharedWorkspace {
    const snapshot: SharedWorkspace = host.snapshotWorkspace({ withText });
    if (!withTests) delete snapshot.tests;
    if (host.flavor() === 'javascript' && host.engine !== undefined) snapshot.engine = host.engine;
    return snapshot;
  }

  async function buildShareLink(): Promise<void> {
    const build = ++linkBuild;
    const base = host.files.appBaseUrl;
    const withText = shareText.checked;
    // Made by the reading worker: compressing a link of a megabyte or more holds a thread for a second.
    const link = `${base}#${await pageReader().shareLink(linkSnapshot(withText, shareTests.checked))}`;
    const without = withText && link.length > shareLongLink
      ? `${base}#${await pageReader().shareLink(linkSnapshot(false, shareTests.checked))}`
      : null;
    if (build !== linkBuild) return;
    builtLink = link;
    shareLink.value = shownLink(link);
    const notes = [`${grouped(link.length)} characters.`];
    if (link.length > shareFieldLength) notes.push('Too long to show here whole; Copy link copies all of it.');
    if (host.text().length > shareTextLimit) notes.push('The test text is too large for a link.');
    if (link.length > shareLongLink) {
      notes.push('Some chat apps and email clients cut links this long.');
      if (without !== null) notes.push(`Without the test text, it’s ${grouped(without.length)} characters.`);
    }
    shareNote.textContent = notes.join(' ');
  }

  function openShareDialog(): void {
    const length = host.text().length;
    shareText.disabled = length > shareTextLimit;
    shareText.checked = !shareText.disabled && length > 0;
    const tests = host.tests();
    const count = (tests.match?.length ?? 0) + (tests.noMatch?.length ?? 0);
    shareTests.disabled = count === 0;
    shareTests.checked = count > 0;
    shareLink.value = '';
    builtLink = '';
    shareNote.textContent = '';
    if (!shareDialog.open) shareDialog.showModal();
    void buildShareLink().then(() => shareLink.select());
  }

  function applyShareLink(link: SharedWorkspace): void {
    const { engine, ...snapshot } = link;
    const flavor = snapshot.flavor ?? 'javascript';
    const differs = flavor === 'javascript' && engine !== undefined && host.engine !== undefined && engine !== host.engine;
    host.applyWorkspace(
      { ...snapshot, flavor },
      differs ? { notes: { title: `This link was made with ${engine}; here JavaScript runs in ${host.engine}.`, notes: [engineNote] } } : {},
    );
    if (snapshot.text !== undefined) {
      host.setFile(null);
      showFileLabel();
    }
  }

  // Two quick changes of the address may decode in either order: only the newest is applied.
  let addressRead = 0;
  async function openLinkFromAddress(): Promise<void> {
    // An address without a link leaves a link still being read to finish.
    const fragment = location.hash;
    if (fragment === '' || fragment === '#') return;
    const read = ++addressRead;
    if (linkOverLength(fragment)) {
      // Refused on its length before any copy of it is made, and let go of by the address too.
      history.replaceState(history.state, '', location.pathname + location.search);
      showFileLabel(`Couldn’t open the link in the address: ${overLengthFault}.`);
      return;
    }
    let reading: ShareLinkReading;
    try {
      reading = await pageReader().link(fragment);
    } catch (error) {
      if (read === addressRead) showFileLabel(`Couldn’t open the link in the address. ${messageOf(error)}`);
      return;
    }
    if (read !== addressRead) return;
    if ('fault' in reading) {
      showFileLabel(`Couldn’t open the link in the address: ${reading.fault}.`);
      return;
    }
    history.replaceState(history.state, '', location.pathname + location.search);
    applyShareLink(reading.link);
  }

  async function openShareLinkText(): Promise<void> {
    const given = pastedLink ?? shareOpen.value;
    if (pastedOverLength || linkOverLength(given)) {
      shareOpenNote.textContent = `That link can’t be opened: ${overLengthFault}.`;
      return;
    }
    const typed = given.trim();
    const at = typed.indexOf('#');
    let reading: ShareLinkReading;
    try {
      reading = await pageReader().link(at >= 0 ? typed.slice(at) : typed);
    } catch (error) {
      // The reading worker failed or ran out of time: said here, so that Open never looks idle.
      shareOpenNote.textContent = `Couldn’t read that link. ${messageOf(error)}`;
      return;
    }
    if ('fault' in reading) {
      // A link that can't be opened (damaged, past a cap, newer) says why; other text is no link.
      shareOpenNote.textContent = reading.fault === notALink ? 'That isn’t a Glimmet link.' : `That link can’t be opened: ${reading.fault}.`;
      return;
    }
    shareOpen.value = '';
    pastedLink = null;
    pastedOverLength = false;
    shareOpenNote.textContent = '';
    shareDialog.close();
    applyShareLink(reading.link);
  }

  shareText.addEventListener('change', () => void buildShareLink());
  shareTests.addEventListener('change', () => void buildShareLink());
  bindCopyButton(byId('share-copy'), () => builtLink);
  // A long link pasted or dropped is kept whole here, never cut by the field (nor making it slow),
  // unless it is longer than links open: then only its start is shown, and nothing else kept.
  function takeLongLink(text: string): void {
    pastedOverLength = linkOverLength(text);
    pastedLink = pastedOverLength ? null : text;
    shareOpen.value = shownLink(text);
    shareOpenNote.textContent = '';
  }
  // Taken from the paste or the drop itself: the field would cut a text past its own limit.
  function takeLongText(event: Event, data: DataTransfer | null | undefined): void {
    const text = data?.getData('text/plain') ?? '';
    if (text.length <= shareFieldLength) return;
    event.preventDefault();
    takeLongLink(text);
  }
  shareOpen.addEventListener('paste', (event) => takeLongText(event, event.clipboardData));
  shareOpen.addEventListener('drop', (event) => takeLongText(event, event.dataTransfer));
  shareOpen.addEventListener('input', () => {
    pastedLink = null;
    pastedOverLength = false;
    // A link dropped into the field arrives in it whole: it is taken out as a pasted one is.
    if (shareOpen.value.length > shareFieldLength) takeLongLink(shareOpen.value);
  });
  byId('share-open-go').addEventListener('click', () => void openShareLinkText());
  shareOpen.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void openShareLinkText();
    }
  });
  byId('share').addEventListener('click', openShareDialog);
  byId('open-file').addEventListener('click', () => void openFileDialog());
  window.addEventListener('hashchange', () => void openLinkFromAddress());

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
      return baseline;
    },
    set baseline(kept: unknown) {
      baseline = (kept as Baseline | null) ?? null;
    },
    openTextFile,
    openDroppedFile: (file) => void openTextFile(fileRecordFromBrowserFile(file)),
    openFileDialog,
    openProjectDialog,
    openPath,
    openProject,
    saveProject,
    restoreProject,
    isProjectEdited,
    updateTitle,
    showFileLabel,
    recordWritten() {
      updateTitle();
      if (!host.file() && !errorShown) showFileLabel();
    },
    openShareDialog,
    openLinkFromAddress,
    applyShareLink,
    closeProject() {
      host.setProject(null);
      baseline = null;
      updateTitle();
    },
  };
}
