/**
 * The open project's file: a project opened into the workspace, the workspace saved back as one
 * (each save after the one before), and after a restart the project's text taken again from its
 * file and its baseline found again when the state is still what was saved.
 */
import { baseName, type FileRecord } from '../../files/file-bridge';
import { projectExtension, projectFileLimit, projectTextLimit } from '../../files/project';
import { projectBytes, writeProjectBytes } from '../../files/project-bytes';
import { sha256Hex } from '../../files/digest';
import { pageReader } from '../../files/reader';
import type { WorkspaceSnapshot } from '../../files/records';
import { grouped } from '../../files/grouped';
import { messageOf } from '../../engines/contract';
import { prepareLatin1Text, prepareText } from '../editors/editors';
import { engineNotes, type DocumentsHost } from './documents-host';
import { formatSize, type FileLabel } from './file-label';
import type { ProjectBaseline } from './project-baseline';

/** The dialog filter of project files. */
export const projectFilter = { name: 'Glimmet project', extensions: [projectExtension] };

export interface ProjectFiles {
  open(file: FileRecord): Promise<void>;
  save(saveAs: boolean): Promise<void>;
  restore(recordKeptText: boolean): Promise<void>;
}

export function createProjectFiles(host: DocumentsHost, label: FileLabel, baseline: ProjectBaseline): ProjectFiles {
  /** The project's state as it is now, but for its test text. */
  function projectFields(): { workspace: WorkspaceSnapshot; engine?: string } {
    const flavor = host.flavor();
    return { workspace: host.snapshotWorkspace(), engine: flavor === 'javascript' ? host.engine : undefined };
  }

  async function open(file: FileRecord): Promise<void> {
    if (file.size > projectFileLimit) {
      label.show(`${file.name} is ${formatSize(file.size)}; projects up to ${formatSize(projectFileLimit)} can be opened.`);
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
      const notes = engineNotes('project was saved', workspace.flavor, engine, host.engine);
      // A large text read as bytes goes into the editor as the document made from them.
      const prepared = read.latin1Text ? await prepareLatin1Text(read.latin1Text) : undefined;
      if (!prepared) await prepareText(workspace.text ?? '');
      performance.mark('glimmet: project text made into lines');
      host.applyWorkspace({ ...workspace, text: prepared?.text ?? workspace.text ?? '' }, { ...(notes ? { notes } : {}), ...(prepared ? { prepared } : {}) });
    } catch (error) {
      label.show(`Couldn’t open ${file.name}: ${messageOf(error)}`);
      return;
    }
    host.setFile(null);
    host.setProject(file.path !== undefined ? { name: file.name, path: file.path, savedHash } : { name: file.name, savedHash });
    baseline.kept = baseline.capture();
    if (file.path !== undefined) host.recent.add({ kind: 'file', path: file.path, name: file.name });
    label.show(lossy ? `${file.name} isn’t all UTF-8 text: what isn’t shows as “\uFFFD”, and saving the project writes it that way.` : undefined);
    baseline.updateTitle();
    host.scheduleSave();
    performance.mark('glimmet: project applied');
  }

  // Saves go one after another: the bytes are made over several tasks, and an earlier state must
  // never land on the disk after a later one.
  let saving: Promise<void> = Promise.resolve();

  function save(saveAs: boolean): Promise<void> {
    const next = saving.then(() => saveNow(saveAs));
    saving = next.catch(() => {});
    return next;
  }

  async function saveNow(saveAs: boolean): Promise<void> {
    const candidate = baseline.capture();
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
      label.show(`Couldn’t save the project: ${messageOf(error)}`);
      return;
    }
    host.setProject(path !== undefined ? { name, path, savedHash } : { name, savedHash });
    baseline.kept = candidate;
    host.toast(host.isDesktop ? `Saved “${name}”.` : `Downloaded “${name}”.`);
    if (path !== undefined) host.recent.add({ kind: 'file', path, name });
    baseline.updateTitle();
    host.scheduleSave();
    performance.mark('glimmet: save done');
  }

  async function restore(recordKeptText: boolean): Promise<void> {
    const project = host.project();
    if (!project) {
      baseline.updateTitle();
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
    const same = project.savedHash !== undefined && project.savedHash === (await sha256Hex(await projectBytes(projectFields(), host.text())));
    baseline.kept = same ? baseline.capture() : null;
    baseline.updateTitle();
  }

  return { open, save, restore };
}
