/**
 * Reading what the user opens (a project's bytes, a library's text, a share link) away from the
 * page's main thread: parsing a file of tens of megabytes as JSON holds a thread for a second or
 * more. A module worker runs the same strict readers and answers what they read, or the sentence
 * of the first fault; the page then takes the answer in one message. The same worker makes share
 * links, whose compression holds the thread it runs on for about a second at 1.5 MB. Without workers (tests in
 * Node, a page whose worker file is missing) the readers run on the calling thread. DOM-free.
 */
import { nextTask } from '../engines/next-task';
import { pageFile } from '../engines/page-files';
import { sha256Hex } from './digest';
import { decodeLibraryFile, LibraryJsonError, type LibraryDecoding, type LibraryFileRead } from './library';
import { projectTextLimit, readProject, type ProjectContents } from './project';
import { findTextSpan, latin1Length, unescapeLatin1, withoutText } from './project-text';
import { encodeShareLink, readShareLink, type SharedWorkspace, type ShareLinkReading } from './share-link';

/** A project read from its bytes: its contents, whether some bytes weren't UTF-8 (and became
 * U+FFFD), and the SHA-256 of the bytes in hexadecimal. A large text of ASCII and Latin-1 letters
 * comes as `latin1Text` instead of in the workspace (see `project-text.ts`). */
export interface ProjectRead extends ProjectContents {
  lossy: boolean;
  savedHash: string;
  /** The test text, one byte a character, none from 0x80 to 0x9F; the workspace then has none. */
  latin1Text?: Uint8Array;
}

type ReadAsk =
  | { kind: 'project'; bytes: ArrayBuffer }
  | { kind: 'library'; file: string | ArrayBuffer; how: LibraryDecoding }
  | { kind: 'link'; text: string }
  | { kind: 'share'; snapshot: SharedWorkspace };
export type ReadRequest = ReadAsk & { id: number };

/** What a read answers: its value, or its fault's sentence. */
export type ReadAnswer = { id: number; value: unknown; pieced?: boolean } | { id: number; error: string; json?: boolean };
/** A message from the worker: an answer, or a piece of one that comes ahead of it. */
export type ReadReply = ReadAnswer | { id: number; piece: unknown[] };

/** The buffers a message from the worker hands over: a project's text read as bytes. */
export function transferOf(reply: ReadReply): ArrayBuffer[] {
  const text = 'value' in reply ? (reply.value as Partial<ProjectRead> | null)?.latin1Text : undefined;
  return text ? [text.buffer as ArrayBuffer] : [];
}

/** A library's entries cross from the worker this many to a message: the page takes each message
 * whole in one task, and tens of megabytes of entries in one would hold it for long. */
export const entriesPerPiece = 500;

/** The messages a worker sends for `reply`: a library's entries go ahead in pieces, and the answer
 * after them holds none (`pieced`). */
export function repliesOf(reply: ReadAnswer): ReadReply[] {
  const value = 'value' in reply ? (reply.value as { entries?: unknown }) : null;
  if (!value || !Array.isArray(value.entries) || value.entries.length <= entriesPerPiece) return [reply];
  const replies: ReadReply[] = [];
  for (let at = 0; at < value.entries.length; at += entriesPerPiece) {
    replies.push({ id: reply.id, piece: value.entries.slice(at, at + entriesPerPiece) });
  }
  replies.push({ id: reply.id, value: { ...value, entries: [] }, pieced: true });
  return replies;
}

/**
 * Where `bytes` hold only ASCII and UTF-8's two-byte forms of U+00A0 to U+00FF: the number of
 * bytes they take as Latin-1 and where the first byte that isn't ASCII is (their length if none);
 * null otherwise. Four bytes at a time while they are ASCII.
 */
function latin1Extent(bytes: Uint8Array): { length: number; first: number } | null {
  const end = bytes.length;
  const head = (4 - (bytes.byteOffset % 4)) % 4;
  const words = end - head >= 4 ? new Uint32Array(bytes.buffer, bytes.byteOffset + head, (end - head) >> 2) : new Uint32Array(0);
  let first = end;
  let length = 0;
  let i = 0;
  while (i < end) {
    const b = bytes[i];
    if (b < 0x80) {
      if (i >= head && ((i - head) & 3) === 0) {
        let w = (i - head) >> 2;
        while (w < words.length && (words[w] & 0x80808080) === 0) w++;
        const to = head + (w << 2);
        if (to > i) {
          length += to - i;
          i = to;
          continue;
        }
      }
      i++;
      length++;
      continue;
    }
    // C3 80–BF is U+00C0–U+00FF, C2 A0–BF U+00A0–U+00BF; U+0080–U+009F are left to the UTF-8
    // decoder, as the web's Latin-1 is Windows-1252, which reads those bytes as other characters.
    const next = bytes[i + 1];
    if (!((b === 0xc3 && next >= 0x80 && next <= 0xbf) || (b === 0xc2 && next >= 0xa0 && next <= 0xbf))) return null;
    if (first === end) first = i;
    i += 2;
    length++;
  }
  return { length, first };
}

/**
 * The text of `bytes` when they hold nothing but ASCII and the Latin-1 letters and signs
 * (U+00A0 to U+00FF) in UTF-8, as most large texts do; null otherwise. Such a text is packed down
 * to Latin-1 in `bytes` themselves (which it overwrites) and decoded from that: the web view keeps
 * a string of such characters at one byte each, where its UTF-8 decoder makes every character two
 * bytes as soon as one isn't ASCII, which doubles the memory of a large text and the time it takes.
 */
export function decodeLatin1Text(bytes: Uint8Array): string | null {
  const extent = latin1Extent(bytes);
  if (!extent) return null;
  const { length, first } = extent;
  for (let i = first, to = first; i < bytes.length; to++) {
    const b = bytes[i];
    if (b < 0x80) {
      bytes[to] = b;
      i++;
    } else {
      bytes[to] = ((b & 0x03) << 6) | (bytes[i + 1] & 0x3f);
      i += 2;
    }
  }
  return new TextDecoder('latin1').decode(bytes.subarray(0, length));
}

/** The bytes as UTF-8 text, a byte-order mark dropped; `lossy` when some were not UTF-8 and became
 * U+FFFD. The bytes may be overwritten (see `decodeLatin1Text`). */
export function decodeUtf8(bytes: Uint8Array): { text: string; lossy: boolean } {
  const latin1 = decodeLatin1Text(bytes);
  if (latin1 !== null) return { text: latin1, lossy: false };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), lossy: false };
  } catch {
    return { text: new TextDecoder().decode(bytes), lossy: true };
  }
}

/** A project of this many bytes or more has its text read out of its bytes where it can be. */
export const latin1ProjectSize = 4_000_000;

/**
 * The project in `bytes` with its text as Latin-1 bytes, unescaped in `bytes` themselves; null,
 * with the bytes as they were, where the text can't be read that way or the rest of the project
 * is faulty (the whole read then gives the fault).
 */
function readWithLatin1Text(bytes: Uint8Array): (ProjectContents & { lossy: boolean; latin1Text: Uint8Array }) | null {
  const span = findTextSpan(bytes);
  if (!span) return null;
  const length = latin1Length(bytes, span);
  if (length === -1 || length > projectTextLimit) return null;
  let contents: ProjectContents;
  const rest = decodeUtf8(withoutText(bytes, span));
  try {
    contents = readProject(rest.text);
  } catch {
    return null;
  }
  delete contents.workspace.text;
  return { ...contents, lossy: rest.lossy, latin1Text: unescapeLatin1(bytes, span) };
}

/**
 * Reads a project file's bytes strictly; throws `ProjectError` with the first fault. The bytes are
 * taken out of `held`: of a large project only one form is held at a time besides the one being
 * made from it, the bytes until they are hashed and decoded, the text until it is parsed. A
 * project of `latin1From` bytes or more has its text read out of its bytes where it can be.
 */
export async function readProjectBytes(held: { bytes: Uint8Array<ArrayBuffer> | null }, latin1From = latin1ProjectSize): Promise<ProjectRead> {
  // The file's own bytes: a project Glimmet wrote is exactly what saving the same state writes.
  // The digest copies them before it answers, so they may be unescaped meanwhile.
  const hashing = sha256Hex(held.bytes!);
  const latin1 = held.bytes!.length >= latin1From ? readWithLatin1Text(held.bytes!) : null;
  if (latin1) {
    held.bytes = null;
    return { ...latin1, savedHash: await hashing };
  }
  const savedHash = await hashing;
  let decoded: { text: string; lossy: boolean } | null = decodeUtf8(held.bytes!);
  held.bytes = null;
  const { text, lossy } = decoded;
  decoded = null;
  return { ...readProject(text), lossy, savedHash };
}

/** What a worker does with one request. */
export async function answerRead(request: ReadRequest): Promise<ReadAnswer> {
  try {
    switch (request.kind) {
      case 'project': {
        const held = { bytes: new Uint8Array(request.bytes) as Uint8Array<ArrayBuffer> | null };
        // The request keeps no hold on the bytes while the project is read.
        request.bytes = new ArrayBuffer(0);
        return { id: request.id, value: await readProjectBytes(held) };
      }
      case 'library':
        return { id: request.id, value: await decodeLibraryFile(typeof request.file === 'string' ? request.file : new Uint8Array(request.file), request.how) };
      case 'link':
        return { id: request.id, value: await readShareLink(request.text) };
      case 'share':
        return { id: request.id, value: await encodeShareLink(request.snapshot) };
    }
  } catch (error) {
    return { id: request.id, error: error instanceof Error ? error.message : String(error), json: error instanceof LibraryJsonError };
  }
}

/** The end of a worker that the reader talks to. */
export interface ReadWorker {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  terminate(): void;
}

export interface Reader {
  /** A project file's bytes, which go to the worker (the caller's buffer is then empty). */
  project(bytes: Uint8Array): Promise<ProjectRead>;
  /** A library or export file's text or bytes (which go to the worker), read as `how` says (see
   * `decodeLibraryFile`); throws with a sentence for the user (a `LibraryJsonError` for a syntax
   * error). */
  library(file: string | Uint8Array, how?: LibraryDecoding): Promise<LibraryFileRead | null>;
  link(text: string): Promise<ShareLinkReading>;
  /** The fragment of a share link to the snapshot (see `encodeShareLink`). */
  shareLink(snapshot: SharedWorkspace): Promise<string>;
}

/** A read that takes longer than this is given up, with its worker. */
export const readTimeLimit = 120_000;

/**
 * The readers, each request in one worker made when first needed (`makeWorker`, or none: on this
 * thread). A worker that fails, or passes the time limit, is ended; its requests fail with a
 * sentence, and the next request makes a new one. After a worker that can't start at all, every
 * request is read on this thread.
 */
export function createReader(makeWorker: (() => ReadWorker) | null): Reader {
  let worker: ReadWorker | null = null;
  let inThread = makeWorker === null;
  let lastId = 0;
  const waiting = new Map<number, { resolve(value: unknown): void; reject(error: Error): void; timer: ReturnType<typeof setTimeout> }>();

  // The pieces of each answer that come ahead of it.
  const pieces = new Map<number, unknown[]>();
  const answered = (reply: ReadReply) => {
    if ('piece' in reply) {
      if (!waiting.has(reply.id)) return;
      const taken = pieces.get(reply.id) ?? [];
      for (const item of reply.piece) taken.push(item);
      pieces.set(reply.id, taken);
      return;
    }
    if ('pieced' in reply && reply.pieced) {
      (reply.value as { entries: unknown[] }).entries = pieces.get(reply.id) ?? [];
    }
    pieces.delete(reply.id);
    const wait = waiting.get(reply.id);
    if (!wait) return;
    waiting.delete(reply.id);
    clearTimeout(wait.timer);
    if ('error' in reply) wait.reject(reply.json ? new LibraryJsonError(reply.error) : new Error(reply.error));
    else wait.resolve(reply.value);
  };
  const dropWorker = (why: string) => {
    worker?.terminate();
    worker = null;
    pieces.clear();
    for (const [id, wait] of waiting) {
      waiting.delete(id);
      clearTimeout(wait.timer);
      wait.reject(new Error(why));
    }
  };
  const ensureWorker = (): ReadWorker | null => {
    if (inThread) return null;
    if (worker) return worker;
    let made: ReadWorker;
    try {
      made = makeWorker!();
    } catch {
      inThread = true;
      return null;
    }
    let started = false;
    made.onmessage = ({ data }) => {
      started = true;
      answered(data as ReadReply);
    };
    made.onerror = () => {
      // A worker that never answered can't start (its file isn't there): later reads are made here.
      if (!started) inThread = true;
      dropWorker('The reading stopped unexpectedly.');
    };
    worker = made;
    return made;
  };

  function read<T>(request: ReadAsk, transfer: Transferable[] = []): Promise<T> {
    const full: ReadRequest = { ...request, id: ++lastId };
    const target = ensureWorker();
    if (!target) {
      return answerRead(full).then((reply) => {
        if ('error' in reply) throw reply.json ? new LibraryJsonError(reply.error) : new Error(reply.error);
        return reply.value as T;
      });
    }
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => dropWorker('Reading it took too long.'), readTimeLimit);
      waiting.set(full.id, { resolve: resolve as (value: unknown) => void, reject, timer });
      target.postMessage(full, transfer);
    });
  }

  return {
    project: async (bytes) => {
      const whole = await copiedInSlices(bytes);
      // The caller's bytes aren't held here while the worker reads the copy.
      bytes = new Uint8Array(0);
      return read<ProjectRead>({ kind: 'project', bytes: whole }, [whole]);
    },
    library: async (file, how = {}) => {
      if (typeof file === 'string') return read<LibraryFileRead | null>({ kind: 'library', file, how });
      const whole = await copiedInSlices(file);
      return read<LibraryFileRead | null>({ kind: 'library', file: whole, how }, [whole]);
    },
    link: (text) => read<ShareLinkReading>({ kind: 'link', text }),
    shareLink: (snapshot) => read<string>({ kind: 'share', snapshot }),
  };
}


/** The most bytes copied in one task by `copiedInSlices`. */
export const copySlice = 4 * 1024 * 1024;

/**
 * The bytes copied into a buffer of their own, `copySlice` bytes a task: the first touch of memory
 * the web view mapped from the host is slow (a 50 MB library held the page for a quarter of a
 * second in one copy), and between slices the page goes on drawing and answering.
 */
export async function copiedInSlices(bytes: Uint8Array): Promise<ArrayBuffer> {
  const copy = new Uint8Array(bytes.length);
  for (let at = 0; at < bytes.length; at += copySlice) {
    if (at > 0) await nextTask();
    copy.set(bytes.subarray(at, Math.min(at + copySlice, bytes.length)), at);
  }
  return copy.buffer;
}

let shared: Reader | null = null;

/** The page's reader: one reading worker where the platform has workers, else this thread. */
export function pageReader(): Reader {
  shared ??= createReader(
    typeof Worker === 'function' ? () => new Worker(pageFile('read-worker.js'), { type: 'module' }) as unknown as ReadWorker : null,
  );
  return shared;
}
