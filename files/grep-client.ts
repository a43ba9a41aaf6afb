/**
 * The page's side of the grep workers: it owns them, keeps the folder's file list, sends one slice
 * request after another for each run, and guards every request with a time limit. A large folder
 * is split into shares of consecutive files, one per worker, searched at once; the answers are put
 * together in the list's order. A slice that takes too long means a pattern is backtracking
 * without end in some file: the workers are terminated (the only way to stop them), every other
 * waiting request ends with the same sentence, and new workers start with the same files. A
 * slice's time counts from when its worker says it began running the pattern, so a busy machine,
 * or a worker still loading files or its engine, makes a search slower but never stops it. Only a
 * stop the user asked for, or a newer run of the same kind, ends a run as cancelled.
 */
import type { CollectSpec } from './collect-entries';
import {
  handedLength,
  listedLinesPerRun,
  type ChangedFile,
  type CollectedFile,
  type FileMatches,
  type GrepBegan,
  type GrepFile,
  type GrepReply,
  type HandedFile,
  type LoadedBatch,
  type LoadedFile,
  type ReplacedFile,
} from './grep';
import { textOfSource } from './text-source';
import type { DiffLine } from './line-diff';
import { pageFile } from '../engines/page-files';
import { answerModuleWanted, isModuleWanted, programModules } from '../engines/shared-modules';
import { takeBodies } from '../engines/host-bodies';
import { withSession } from '../engines/worker-sessions';

/** The part of a worker the client uses. */
export interface WorkerLike {
  /** Posts a message, handing over the buffers in `transfer` (they are gone from this thread). */
  postMessage(message: unknown, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export type Progress = (done: number, total: number) => void;

export type GrepAnswer<T> = { ok: true; files: T[] } | { ok: false; error: string };

/** A file list handed over piece by piece while a folder is still being read. */
export interface GrowingLoad {
  /** Appends the next files of the list, in the list's order. A file with a `source` goes to the
   * worker its batch's bytes went to, as its place in those bytes: the first such file hands the
   * worker the whole batch, and the worker decodes the texts itself instead of being sent them. A
   * batch of files given with their texts is handed over (its buffer is then gone from this
   * thread); one of files given by their bytes alone stays here, and the worker gets a copy. The
   * batches come in the list's order. */
  add(files: readonly HandedFile[]): void;
  /** No more files come; resolves once every worker holds its files. */
  end(): Promise<void>;
}

export interface GrepClient {
  load(files: readonly GrepFile[]): Promise<void>;
  /** Starts a new list that grows with `add` until `end`, expected to hold about `characters` of
   * text. A run begun meanwhile searches each piece as it arrives, and answers once the list has
   * ended and all of it is done, in the list's order. */
  loadGrowing(characters: number): GrowingLoad;
  /** Starts loading the flavor's engine in each worker that `characters` of text will be shared
   * out to, so that it loads while the files are still being read; nothing waits for it. */
  prepare(flavor: string, characters: number): void;
  /** Starts every worker a large folder is searched with, loads the flavor's engine in each and
   * has it practise on a small text, so that a folder opened later finds them ready, their code
   * compiled; nothing waits for it. */
  warm(flavor: string): void;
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
  /** Puts new texts in place of the old ones, order kept; only the changed files are sent.
   * `before` holds the old texts, by path, of files kept by their bytes that the page has decoded:
   * an update that puts those very texts back knows them without decoding the bytes again. */
  update(changed: readonly GrepFile[], before?: ReadonlyMap<string, string>): Promise<void>;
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
/** A folder is split across workers only in shares of at least this many characters: a smaller
 * one is searched sooner than another worker would have loaded its engine. */
export const shareSize = 16_000_000;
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
  /** The most workers a folder is searched with at once; by default half the processors, up to 4. */
  workers?: number;
  /** The engine module at an address, compiled once for every worker that asks for it. */
  compiledModule?: (url: string) => Promise<WebAssembly.Module>;
}

/** Whether a text taken out earlier (or the file of bytes it was) is `text`. */
function sameText(held: string | HandedFile | undefined, text: string): boolean {
  if (held === undefined || typeof held === 'string') return held === text;
  if (held.text !== undefined) return held.text === text;
  return held.length === text.length && textOfSource(held.source) === text;
}

function defaultWorkers(): number {
  const processors = (globalThis as { navigator?: { hardwareConcurrency?: number } }).navigator?.hardwareConcurrency ?? 1;
  return Math.max(1, Math.min(4, Math.floor(processors / 2)));
}

/** A grep worker named with a session of its own: ending it ends any run it left with the host. */
function makeGrepWorker(): WorkerLike {
  return withSession((name) => new Worker(pageFile('grep-worker.js'), { type: 'module', name })) as unknown as WorkerLike;
}

interface Waiting {
  resolve(reply: GrepReply): void;
  reject(error: Error): void;
  /** The time limit, armed once the worker says it began running the request's pattern: loads,
   * and the wait for a worker busy with other messages or loading its engine, are not timed. */
  timer?: ReturnType<typeof setTimeout>;
  /** The worker asked. */
  part: number;
}

/** A file's size in a load: its characters, or its bytes for one that comes as bytes. */
const loadedSize = (file: HandedFile | ChangedFile | LoadedFile): number =>
  'text' in file && file.text !== undefined ? file.text.length : 'end' in file ? file.end - file.start : 'length' in file ? file.length : 0;

/** The list cut into runs of consecutive files of about `size` characters, each at least one file. */
function pieces<F extends HandedFile | ChangedFile | LoadedFile>(files: readonly F[], size: number = loadPieceSize): F[][] {
  const out: F[][] = [];
  let piece: F[] = [];
  let filled = 0;
  for (const file of files) {
    const length = loadedSize(file);
    if (piece.length > 0 && filled + length > size) {
      out.push(piece);
      piece = [];
      filled = 0;
    }
    piece.push(file);
    filled += length;
  }
  if (piece.length > 0 || out.length === 0) out.push(piece);
  return out;
}

/** How many shares `total` characters are cut into, at most `most`. */
function shareCount(total: number, most: number): number {
  return Math.max(1, Math.min(most, Math.floor(total / shareSize)));
}

/** The list cut into at most `most` shares of consecutive files, about even in characters, none
 * under `shareSize` characters (but the only one): each file goes to the share its middle falls in. */
export function shares<F extends HandedFile>(files: readonly F[], most: number): F[][] {
  const total = files.reduce((sum, file) => sum + handedLength(file), 0);
  const count = shareCount(total, most);
  const out: F[][] = Array.from({ length: count }, () => []);
  let before = 0;
  for (const file of files) {
    const middle = before + handedLength(file) / 2;
    out[count === 1 ? 0 : Math.min(count - 1, Math.floor((middle * count) / total))].push(file);
    before += handedLength(file);
  }
  const filled = out.filter((share) => share.length > 0);
  return filled.length > 0 ? filled : [[]];
}

export function createGrepClient(options: GrepClientOptions = {}): GrepClient {
  const makeWorker = options.makeWorker ?? makeGrepWorker;
  const most = options.workers ?? defaultWorkers();
  const compiledModule = options.compiledModule ?? programModules();
  let kept: HandedFile[] = [];
  /** The new texts of the last replace run that succeeded, by path, and the run's generation. */
  let made: { generation: number; byPath: Map<string, string> } | null = null;
  /** The texts the last update took out, by path: each a text, or the file given by its bytes. */
  let taken = new Map<string, string | HandedFile>();
  /** The files of each worker, in the list's order. */
  let parts: HandedFile[][] = [[]];
  /** Numbers the batches handed to the workers, ever upwards: a worker lets go of a batch once a
   * later one is named. */
  let batchId = 0;
  /** Each file's place in the whole list, by path: the order runs answer in. */
  let places = new Map<string, number>();
  /** The list being handed over while a folder is read, and the runs waiting for more of it. */
  let growing: { open: boolean; waiting: (() => void)[] } | null = null;
  /** Counts restarts: a run waiting for files ends when the workers it counted on are gone, with
   * the reason of the last one. */
  let restarts = 0;
  let restartReason = cancelledMessage;
  let lastId = 0;
  const waiting = new Map<number, Waiting>();
  const generations = { search: 0, replace: 0, collect: 0 };
  // Each started on first use: a page that never searches a folder never starts one.
  let workers: (WorkerLike | null)[] = [null];

  function start(): WorkerLike {
    const made = makeWorker();
    const bodies = takeBodies(made, () => workers.includes(made));
    made.onmessage = (event) => {
      if (isModuleWanted(event.data)) {
        answerModuleWanted(made, event.data, compiledModule);
        return;
      }
      if (bodies?.(event.data)) return;
      const told = event.data as GrepReply | GrepBegan;
      const entry = waiting.get(told?.id);
      if (!entry) return;
      if (told.kind === 'began') {
        entry.timer ??= setTimeout(() => hung(told.id), grepTimeLimit);
        return;
      }
      const reply = told as GrepReply;
      waiting.delete(reply.id);
      clearTimeout(entry.timer);
      entry.resolve(reply);
      // A worker whose engine's runtime ended can't start it again: a new one takes its files.
      if ('ended' in reply && reply.ended === true && workers[entry.part] === made) restart(reply.error, entry.part);
    };
    return made;
  }

  /** Terminates the workers (the only way to stop an engine mid-run), or only worker `only`, ends
   * every request waiting on them with `reason`, and starts new workers with the same files. */
  function restart(reason: string, only?: number): void {
    const ending = only === undefined ? parts.map((_, n) => n) : [only];
    if (only === undefined) for (const worker of workers) worker?.terminate();
    else workers[only]?.terminate();
    for (const [id, other] of waiting) {
      if (only !== undefined && other.part !== only) continue;
      waiting.delete(id);
      clearTimeout(other.timer);
      other.reject(new Error(reason));
    }
    restarts++;
    restartReason = reason;
    wakeRuns();
    made = null;
    taken = new Map();
    if (only === undefined) workers = parts.map(() => start());
    else workers[only] = start();
    // Nobody waits for this reload: later requests find the same files.
    for (const n of ending) {
      if (kept.length > 0) for (const message of loadMessages(parts[n])) void request(n, message).catch(() => {});
    }
  }

  /** A slice ran past the limit: its run, and whatever else waited on the workers it stops, end
   * with the time limit's sentence, the hung request's first. */
  function hung(id: number): void {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    entry.reject(new Error(stoppedMessage));
    restart(stoppedMessage);
  }

  function request(n: number, message: Record<string, unknown>, transfer: Transferable[] = []): Promise<GrepReply> {
    const id = ++lastId;
    return new Promise<GrepReply>((resolve, reject) => {
      waiting.set(id, { resolve, reject, part: n });
      const worker = (workers[n] ??= start());
      try {
        worker.postMessage({ ...message, id }, transfer);
      } catch (error) {
        // The web view won't hand over a buffer its own code filled through the engine's C API, as
        // it fills those of the host's large answers: such buffers cross as copies instead.
        if (transfer.length === 0) throw error;
        worker.postMessage({ ...message, id });
      }
    });
  }

  /** Loads the flavor's engine in the first `count` workers, started where they are not. No time
   * limit and no answer waited for: loading an engine, or its practice, is no run that can hang. */
  function prepareWorkers(flavor: string, count: number, practise: boolean): void {
    for (let n = 0; n < count; n++) {
      const worker = (workers[n] ??= start());
      worker.postMessage({ kind: 'prepare', flavor, id: ++lastId, ...(practise ? { practise } : {}) });
    }
  }

  /** Wakes the runs waiting for more of the growing list. */
  function wakeRuns(): void {
    if (!growing) return;
    const woken = growing.waiting;
    growing.waiting = [];
    for (const wake of woken) wake();
  }

  /** Ends the growing list, if any: what it holds is all a run waiting on it gets. */
  function closeGrowing(): void {
    if (!growing) return;
    growing.open = false;
    wakeRuns();
    growing = null;
  }

  /** Keeps `count` workers for new shares: the others go, with their engines and texts, and what
   * was asked of them is cancelled. */
  function keepWorkers(count: number): void {
    for (const worker of workers.slice(count)) worker?.terminate();
    for (const [id, other] of waiting) {
      if (other.part < count) continue;
      waiting.delete(id);
      clearTimeout(other.timer);
      other.reject(new Error(cancelledMessage));
    }
    workers = Array.from({ length: count }, (_, n) => workers[n] ?? null);
  }

  /** The loads of `files` in pieces: each file with its text, or by its place in a copy of its
   * batch's bytes, sent with the first piece that names it. A worker lets go of a batch once a
   * later one is named, so a file whose batch came before the last one named goes with its text. */
  function loadMessages(files: readonly HandedFile[]): Record<string, unknown>[] {
    const ids = new Map<ArrayBuffer, number>();
    let named = 0;
    return pieces(files).map((piece, i) => {
      const batches: LoadedBatch[] = [];
      const loaded = piece.map((file): LoadedFile => {
        if (file.text !== undefined) return { path: file.path, text: file.text };
        let id = ids.get(file.source.buffer);
        if (id !== undefined && id < named) return { path: file.path, text: textOfSource(file.source) };
        if (id === undefined) {
          id = ++batchId;
          ids.set(file.source.buffer, id);
          batches.push({ id, buffer: file.source.buffer });
        }
        named = id;
        return { path: file.path, batch: id, start: file.source.start, end: file.source.end };
      });
      return { kind: 'load', files: loaded, ...(i > 0 ? { append: true } : {}), ...(batches.length > 0 ? { batches } : {}) };
    });
  }

  async function sendLoad(): Promise<void> {
    closeGrowing();
    parts = shares(kept, most);
    places = new Map(kept.map((file, i) => [file.path, i]));
    made = null;
    taken = new Map();
    keepWorkers(parts.length);
    // Each worker's pieces one after another, so no single message copies the whole folder at once.
    await Promise.all(
      parts.map(async (part, n) => {
        for (const message of loadMessages(part)) await request(n, message);
      }),
    );
  }

  /** One run: slice after slice in each worker until done, cancelled by a newer run of its kind,
   * or failed. */
  async function run<T>(
    kind: 'search' | 'replace' | 'collect',
    fields: Record<string, unknown>,
    progress: Progress | undefined,
    overCap: (files: T[]) => string | null,
  ): Promise<GrepAnswer<T>> {
    const generation = ++generations[kind];
    // A load meanwhile may share the files out anew; this run counts by the shares it began with
    // (which a growing list lengthens) and ends with the list it began with.
    const began = parts;
    const list = growing;
    const restarted = restarts;
    const found = began.map((): T[] => []);
    const reached = began.map(() => 0);
    // Every file found so far, in the order the slices came: what the cap is checked on.
    const arrived: T[] = [];
    let failed: string | null = null;
    // A search lists no more lines in all than the bound of one search, shared out evenly.
    const budgets = began.map(() => Math.ceil(listedLinesPerRun / began.length));
    const runPart = async (n: number): Promise<void> => {
      let from: number | null = 0;
      for (;;) {
        // Of a growing list, only files that have arrived are asked for.
        if (list && from !== null && from >= began[n].length) from = null;
        if (from === null) {
          // All this worker was asked is done: a growing list may have brought it more meanwhile,
          // or may bring more.
          from = reached[n];
          while (list?.open && began[n].length === from) {
            await new Promise<void>((wake) => list.waiting.push(wake));
            if (restarts !== restarted) throw new Error(restartReason);
            if (generations[kind] !== generation) throw new Error(cancelledMessage);
          }
          if (began[n].length === from) return;
        }
        if (failed !== null) return;
        const extra = kind === 'search' ? { lineBudget: budgets[n] } : kind === 'replace' ? { run: generation } : {};
        const upTo = began[n].length;
        const reply = await request(n, { kind, ...fields, from, ...(list ? { to: upTo } : {}), ...extra });
        if (generations[kind] !== generation) throw new Error(cancelledMessage);
        if (failed !== null) return;
        if (!('ok' in reply) || !reply.ok) {
          failed = 'error' in reply ? reply.error : 'The grep worker answered something unexpected.';
          return;
        }
        if (!('files' in reply)) {
          failed = 'The grep worker answered something unexpected.';
          return;
        }
        if (kind === 'search') for (const file of reply.files as FileMatches[]) budgets[n] -= file.lines.length;
        found[n].push(...(reply.files as T[]));
        arrived.push(...(reply.files as T[]));
        failed = overCap(arrived);
        from = reply.next;
        reached[n] = from ?? upTo;
        if (from !== null) progress?.(reached.reduce((sum, at) => sum + at, 0), kept.length);
      }
    };
    await Promise.all(began.map((_, n) => runPart(n)));
    if (failed !== null) return { ok: false, error: failed };
    // The shares of a list that grew interleave: the answers are put back in the list's order.
    const all = found.flat();
    if (began.length > 1) all.sort((a, b) => (places.get((a as { path: string }).path) ?? 0) - (places.get((b as { path: string }).path) ?? 0));
    return { ok: true, files: all };
  }

  return {
    async load(files) {
      kept = [...files];
      await sendLoad();
    },

    loadGrowing(characters) {
      closeGrowing();
      const count = shareCount(characters, most);
      kept = [];
      places = new Map();
      parts = Array.from({ length: count }, () => []);
      made = null;
      taken = new Map();
      keepWorkers(count);
      const state = { open: true, waiting: [] as (() => void)[] };
      growing = state;
      const filled = parts.map(() => 0);
      const sent: Promise<unknown>[] = [];
      const began = restarts;
      // A restart sends the workers every file added before it, so a load it cancelled is no failure.
      const send = (n: number, message: Record<string, unknown>, transfer: Transferable[] = []) => {
        const answer = request(n, message, transfer).catch((error) => {
          if (restarts === began) throw error;
        });
        answer.catch(() => {});
        sent.push(answer);
      };
      parts.forEach((_, n) => send(n, { kind: 'load', files: [] }));
      const share = parts;
      // Each batch's bytes, once handed to a worker: its number there, the worker's, and the
      // restarts before it (a restart ends the worker that holds it).
      const handed = new Map<ArrayBuffer, { id: number; n: number; restarts: number }>();
      // The last batch each worker was named, of those handed here: a worker lets go of a batch
      // once a later one is named.
      const named = parts.map(() => 0);
      return {
        add(files) {
          if (growing !== state || files.length === 0) return;
          // What has no batch in a worker goes whole to the worker with the least text so far, so
          // that every worker has work while the rest of the folder is still read; so does each
          // new batch, the text before it in this piece counted (several reads often end at once:
          // all their batches in one worker left it searching long after the others).
          const leastFilled = () => filled.indexOf(Math.min(...filled));
          const least = leastFilled();
          const loads = new Map<number, { files: LoadedFile[]; batches: LoadedBatch[]; transfer: ArrayBuffer[] }>();
          for (const file of files) {
            const source = file.source;
            let to = least;
            let entry: LoadedFile | null = file.text !== undefined ? { path: file.path, text: file.text } : null;
            if (source) {
              let batch = handed.get(source.buffer);
              // A buffer handed to a worker that a restart ended is no longer here to send: the
              // text goes instead. Bytes kept here in place of the texts go again.
              const gone = batch !== undefined && batch.restarts !== restarts;
              if (gone) batch = undefined;
              if (!batch && (entry === null || (!gone && source.buffer.byteLength > 0))) {
                const n = leastFilled();
                batch = { id: ++batchId, n, restarts };
                handed.set(source.buffer, batch);
                const load = loads.get(n) ?? { files: [], batches: [], transfer: [] };
                // Bytes kept here go as a copy (the message's own), not handed over.
                load.batches.push({ id: batch.id, buffer: source.buffer });
                if (entry !== null) load.transfer.push(source.buffer);
                loads.set(n, load);
              }
              if (batch && batch.id < named[batch.n]) {
                // Files kept from an earlier read between those of a new one (a folder read again in
                // part) name their batch after a later one: the worker has let it go, so the text goes.
                entry ??= { path: file.path, text: textOfSource(source) };
              } else if (batch) {
                to = batch.n;
                named[to] = batch.id;
                entry = { path: file.path, batch: batch.id, start: source.start, end: source.end };
              }
            }
            const load = loads.get(to) ?? { files: [], batches: [], transfer: [] };
            load.files.push(entry!);
            loads.set(to, load);
            places.set(file.path, kept.length);
            const held: HandedFile = file.text !== undefined ? { path: file.path, text: file.text } : { path: file.path, length: file.length, source: source! };
            kept.push(held);
            share[to].push(held);
            filled[to] += handedLength(held);
          }
          for (const [n, load] of loads) {
            // In pieces, so no single message copies a whole folder of texts at once; the batches
            // go with the first.
            pieces(load.files).forEach((piece, i) =>
              send(n, { kind: 'load', append: true, files: piece, ...(i === 0 ? { batches: load.batches } : {}) }, i === 0 ? load.transfer : []),
            );
          }
          wakeRuns();
        },
        async end() {
          if (growing === state) closeGrowing();
          await Promise.all(sent);
        },
      };
    },

    prepare(flavor, characters) {
      prepareWorkers(flavor, shareCount(characters, most), false);
    },

    warm(flavor) {
      prepareWorkers(flavor, most, true);
    },

    search: (flavor, source, flags, replace, progress) =>
      run<FileMatches>('search', { flavor, source, flags, ...(replace ? { replace } : {}) }, progress, () => null),

    async replace(flavor, source, flags, replacement, replacementEscapes, progress) {
      let total = 0;
      let seen = 0;
      const answer = run<ReplacedFile>('replace', { flavor, source, flags, replacement, replacementEscapes }, progress, (files) => {
        for (; seen < files.length; seen++) total += files[seen].text.length;
        return total > replacedTotalLimit ? replacedTooLargeMessage : null;
      });
      const generation = generations.replace;
      const done = await answer;
      if (done.ok) made = { generation, byPath: new Map(done.files.map((file) => [file.path, file.text])) };
      return done;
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

    async update(changed, before) {
      const byPath = new Map(changed.map((file) => [file.path, file.text]));
      kept = kept.map((file) => (byPath.has(file.path) ? { path: file.path, text: byPath.get(file.path)! } : file));
      // A text the workers still hold is named, not sent: the new texts of the last replace run
      // (while no other has begun), and the texts the last update took out (an undo's).
      const madeNow = made?.generation === generations.replace ? made.byPath : null;
      const takenBefore = taken;
      taken = new Map();
      // Each worker keeps its share and is sent only its changed files, by their place in it.
      await Promise.all(
        parts.map(async (part, n) => {
          const news: ChangedFile[] = [];
          parts[n] = part.map((file, index) => {
            const text = byPath.get(file.path);
            if (text === undefined) return file;
            taken.set(file.path, file.text ?? before?.get(file.path) ?? file);
            const held = madeNow?.get(file.path) === text ? 'made' : sameText(takenBefore.get(file.path), text) ? 'taken' : undefined;
            news.push(held ? { index, path: file.path, held } : { index, path: file.path, text });
            return { path: file.path, text };
          });
          if (news.length === 0) return;
          if (workers[n] === null) {
            for (const message of loadMessages(parts[n])) await request(n, message);
            return;
          }
          for (const [i, piece] of pieces(news).entries()) {
            const first = i === 0;
            const reply = await request(n, { kind: 'update', files: piece, first });
            // A worker that no longer holds a text named gets them all.
            if (reply.kind !== 'loaded') {
              const files = piece.map(({ index, path }) => ({ index, path, text: byPath.get(path)! }));
              await request(n, { kind: 'update', files, first });
            }
          }
        }),
      );
    },

    stop() {
      if (workers.some((worker) => worker !== null)) restart(cancelledMessage);
    },

    async diff(before, after) {
      const reply = await request(0, { kind: 'diff', before, after });
      if ('ok' in reply && reply.ok && 'lines' in reply) return reply.lines;
      throw new Error('error' in reply ? reply.error : 'The grep worker answered something unexpected.');
    },
  };
}
