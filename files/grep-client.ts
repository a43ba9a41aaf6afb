/**
 * The page's side of the grep worker: it owns the worker, keeps the folder's file list, sends one
 * slice request after another for each run, and guards every request with a time limit. A
 * request that waits too long means a pattern is backtracking without end in some file: the
 * worker is terminated (the only way to stop it), every other waiting request is cancelled, and a
 * new worker starts with the same files. Of the runs of one kind only the newest goes on.
 */
import type { CollectSpec } from '../page/collect-entries';
import type { CollectedFile, FileMatches, GrepFile, GrepReply, ReplacedFile } from './grep';
import type { DiffLine } from './line-diff';
import { pageFile } from '../engines/page-files';

/** The part of a worker the client uses. */
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export type Progress = (done: number, total: number) => void;

export type GrepAnswer<T> = { ok: true; files: T[] } | { ok: false; error: string };

export interface GrepClient {
  load(files: readonly GrepFile[]): Promise<void>;
  search(
    flavor: string,
    source: string,
    flags: string,
    replace: { replacement: string; replacementEscapes: boolean } | undefined,
    progress?: Progress,
  ): Promise<GrepAnswer<FileMatches>>;
  replace(
    flavor: string,
    source: string,
    flags: string,
    replacement: string,
    replacementEscapes: boolean,
    progress?: Progress,
  ): Promise<GrepAnswer<ReplacedFile>>;
  collect(flavor: string, source: string, flags: string, spec: CollectSpec, progress?: Progress): Promise<GrepAnswer<CollectedFile>>;
  /** Puts new texts in place of the old ones, order kept, and loads the whole list again. */
  update(changed: readonly GrepFile[]): Promise<void>;
  /** The line diff of two texts, worked out in the worker. */
  diff(before: string, after: string): Promise<DiffLine[] | null>;
  /** Stops whatever the worker is doing: every waiting request fails with `cancelledMessage`, and
   * a new worker gets the same files. */
  stop(): void;
}

/** How long one request may wait for its answer. */
export const grepTimeLimit = 15_000;
/** The characters of file text a single load message carries at most. */
export const loadPieceSize = 8_000_000;
export const replacedTotalLimit = 200_000_000;
export const collectedTotalLimit = 50_000_000;

export const cancelledMessage = 'Cancelled';
export const stoppedMessage = `Stopped after ${grepTimeLimit / 1000} s. The pattern may be backtracking catastrophically on one of the files.`;
export const replacedTooLargeMessage =
  `The replaced files would together be over ${replacedTotalLimit / 1_000_000} million characters, so nothing was replaced. ` +
  'Replace in fewer files at a time.';
export const collectedTooLargeMessage =
  `What would be collected is over ${collectedTotalLimit / 1_000_000} million characters. ` +
  'Collect from fewer files, or a shorter template.';

export interface GrepClientOptions {
  makeWorker?: () => WorkerLike;
}

function makeGrepWorker(): WorkerLike {
  return new Worker(pageFile('grep-worker.js'), { type: 'module' }) as unknown as WorkerLike;
}

interface Waiting {
  resolve(reply: GrepReply): void;
  reject(error: Error): void;
  timer: ReturnType<typeof setTimeout>;
}

/** The list cut into pieces of about `loadPieceSize` characters, each at least one file. */
function pieces(files: readonly GrepFile[]): GrepFile[][] {
  const out: GrepFile[][] = [];
  let piece: GrepFile[] = [];
  let size = 0;
  for (const file of files) {
    if (piece.length > 0 && size + file.text.length > loadPieceSize) {
      out.push(piece);
      piece = [];
      size = 0;
    }
    piece.push(file);
    size += file.text.length;
  }
  if (piece.length > 0 || out.length === 0) out.push(piece);
  return out;
}

export function createGrepClient(options: GrepClientOptions = {}): GrepClient {
  const makeWorker = options.makeWorker ?? makeGrepWorker;
  let kept: GrepFile[] = [];
  let lastId = 0;
  const waiting = new Map<number, Waiting>();
  const generations = { search: 0, replace: 0, collect: 0 };
  // Started on first use: a page that never searches a folder never starts it.
  let worker: WorkerLike | null = null;

  function start(): WorkerLike {
    const made = makeWorker();
    made.onmessage = (event) => {
      const reply = event.data as GrepReply;
      const entry = waiting.get(reply?.id);
      if (!entry) return;
      waiting.delete(reply.id);
      clearTimeout(entry.timer);
      entry.resolve(reply);
    };
    return made;
  }

  /** Terminates the worker (the only way to stop an engine mid-run), cancels every waiting
   * request, and starts a new worker with the same files. */
  function restart(): void {
    worker?.terminate();
    for (const other of waiting.values()) {
      clearTimeout(other.timer);
      other.reject(new Error(cancelledMessage));
    }
    waiting.clear();
    worker = start();
    // Nobody waits for this reload: later requests find the same files.
    if (kept.length > 0) for (const message of loadMessages(kept)) void request(message).catch(() => {});
  }

  function hung(id: number): void {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    restart();
    entry.reject(new Error(stoppedMessage));
  }

  function request(message: Record<string, unknown>): Promise<GrepReply> {
    const id = ++lastId;
    return new Promise<GrepReply>((resolve, reject) => {
      const timer = setTimeout(() => hung(id), grepTimeLimit);
      waiting.set(id, { resolve, reject, timer });
      worker ??= start();
      worker.postMessage({ ...message, id });
    });
  }

  function loadMessages(files: readonly GrepFile[]): Record<string, unknown>[] {
    return pieces(files).map((piece, i) => ({ kind: 'load', files: piece, ...(i > 0 ? { append: true } : {}) }));
  }

  async function sendLoad(): Promise<void> {
    // Sent one after another, so no single message copies the whole folder at once.
    for (const message of loadMessages(kept)) await request(message);
  }

  /** One run: slice after slice until done, cancelled by a newer run of its kind, or failed. */
  async function run<T>(
    kind: 'search' | 'replace' | 'collect',
    fields: Record<string, unknown>,
    progress: Progress | undefined,
    overCap: (files: T[]) => string | null,
  ): Promise<GrepAnswer<T>> {
    const generation = ++generations[kind];
    const files: T[] = [];
    let from: number | null = 0;
    while (from !== null) {
      const reply = await request({ kind, ...fields, from });
      if (generations[kind] !== generation) throw new Error(cancelledMessage);
      if (!('ok' in reply) || !reply.ok) return { ok: false, error: 'error' in reply ? reply.error : 'The grep worker answered something unexpected.' };
      if (!('files' in reply)) return { ok: false, error: 'The grep worker answered something unexpected.' };
      files.push(...(reply.files as T[]));
      const refusal = overCap(files);
      if (refusal !== null) return { ok: false, error: refusal };
      from = reply.next;
      if (from !== null) progress?.(from, kept.length);
    }
    return { ok: true, files };
  }


  return {
    async load(files) {
      kept = [...files];
      await sendLoad();
    },

    search: (flavor, source, flags, replace, progress) =>
      run<FileMatches>('search', { flavor, source, flags, ...(replace ? { replace } : {}) }, progress, () => null),

    replace(flavor, source, flags, replacement, replacementEscapes, progress) {
      let total = 0;
      let seen = 0;
      return run<ReplacedFile>('replace', { flavor, source, flags, replacement, replacementEscapes }, progress, (files) => {
        for (; seen < files.length; seen++) total += files[seen].text.length;
        return total > replacedTotalLimit ? replacedTooLargeMessage : null;
      });
    },

    collect(flavor, source, flags, spec, progress) {
      let total = 0;
      let seen = 0;
      return run<CollectedFile>('collect', { flavor, source, flags, spec }, progress, (files) => {
        for (; seen < files.length; seen++) {
          for (const entry of files[seen].entries) total += entry.out.length + entry.key.length + files[seen].path.length;
        }
        return total > collectedTotalLimit ? collectedTooLargeMessage : null;
      });
    },

    async update(changed) {
      const byPath = new Map(changed.map((file) => [file.path, file.text]));
      kept = kept.map((file) => (byPath.has(file.path) ? { path: file.path, text: byPath.get(file.path)! } : file));
      await sendLoad();
    },

    stop() {
      if (worker) restart();
    },

    async diff(before, after) {
      const reply = await request({ kind: 'diff', before, after });
      if ('ok' in reply && reply.ok && 'lines' in reply) return reply.lines;
      throw new Error('error' in reply ? reply.error : 'The grep worker answered something unexpected.');
    },
  };
}
