/**
 * Unpacking the host's packed answers (the zlib format) away from the page's main thread. Unpacking
 * a batch of files' bytes on the main thread costs it more than anything else in reading a folder,
 * and holds back every answer and event queued behind it; a few workers unpack instead, each answer
 * travelling to one and back without a copy. DOM-free.
 */

/** The end of a worker that the unpacker talks to: messages go with the buffers they hand over. */
export interface UnpackWorker {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

/** A request to a worker, and its answer: the unpacked bytes, or none when they arrived damaged. */
export interface UnpackRequest {
  id: number;
  bytes: ArrayBuffer;
}
export interface UnpackReply {
  id: number;
  bytes: ArrayBuffer | null;
}

/** Unpacks `packed`; rejects when the bytes are damaged or cut short (the format's checksum and
 * end mark catch both). */
export async function unpackZlib(packed: BodyInit | ReadableStream<Uint8Array>): Promise<ArrayBuffer> {
  const stream = packed instanceof ReadableStream ? packed : new Response(packed).body ?? new Response(new Uint8Array()).body!;
  return new Response(stream.pipeThrough(new DecompressionStream('deflate'))).arrayBuffer();
}

/** What a worker does with each request. */
export async function answerUnpack(request: UnpackRequest): Promise<{ reply: UnpackReply; transfer: Transferable[] }> {
  try {
    const bytes = await unpackZlib(request.bytes);
    return { reply: { id: request.id, bytes }, transfer: [bytes] };
  } catch {
    return { reply: { id: request.id, bytes: null }, transfer: [] };
  }
}

/** What a worker says once it has started, before any answer. */
export const unpackReady = 'ready';

/** A worker of the unpacker: requests wait in `queued` until it has said it started. */
interface Helper {
  worker: UnpackWorker;
  started: boolean;
  queued: { id: number; packed: ArrayBuffer }[];
  busy: number;
}

/** Unpacks with up to `most` workers, made only while every one is busy. Answers reject when their
 * bytes are damaged, or when their worker breaks; a worker that fails to start (its file missing
 * from a page) leaves the unpacking to this thread, with what was waiting for it. */
export function createUnpacker(makeWorker: () => UnpackWorker, most: number): (packed: ArrayBuffer) => Promise<Uint8Array> {
  const helpers: Helper[] = [];
  const waiting = new Map<number, { helper: Helper; resolve(bytes: Uint8Array): void; reject(error: Error): void }>();
  let inThread = false;
  let lastId = 0;
  const settle = (id: number) => {
    const wait = waiting.get(id);
    if (!wait) return null;
    waiting.delete(id);
    wait.helper.busy--;
    return wait;
  };
  const unpackHere = (id: number, packed: ArrayBuffer) => {
    const wait = settle(id);
    unpackZlib(packed).then((bytes) => wait?.resolve(new Uint8Array(bytes)), () => wait?.reject(new Error('The bytes arrived damaged.')));
  };
  const send = (helper: Helper, id: number, packed: ArrayBuffer) => {
    const request: UnpackRequest = { id, bytes: packed };
    helper.worker.postMessage(request, [packed]);
  };
  const make = () => {
    const helper: Helper = { worker: makeWorker(), started: false, queued: [], busy: 0 };
    helper.worker.onmessage = ({ data }) => {
      if (data === unpackReady) {
        helper.started = true;
        for (const { id, packed } of helper.queued.splice(0)) send(helper, id, packed);
        return;
      }
      const { id, bytes } = data as UnpackReply;
      const wait = settle(id);
      if (!wait) return;
      if (bytes) wait.resolve(new Uint8Array(bytes));
      else wait.reject(new Error('The bytes arrived damaged.'));
    };
    helper.worker.onerror = () => {
      helpers.splice(helpers.indexOf(helper), 1);
      if (!helper.started) {
        // Its requests never left this thread: they are unpacked here, and so is every later one.
        inThread = true;
        for (const { id, packed } of helper.queued.splice(0)) unpackHere(id, packed);
        return;
      }
      // A worker that breaks takes its requests with it; later ones go to the others or a new one.
      for (const [id, wait] of waiting) {
        if (wait.helper === helper) settle(id)?.reject(new Error('The unpacking worker stopped.'));
      }
    };
    helpers.push(helper);
    return helper;
  };
  const pick = () => {
    const least = helpers.reduce<Helper | null>((best, helper) => (best === null || helper.busy < best.busy ? helper : best), null);
    return least !== null && (least.busy === 0 || helpers.length >= most) ? least : make();
  };
  return (packed) =>
    new Promise((resolve, reject) => {
      const id = ++lastId;
      if (inThread) {
        unpackZlib(packed).then((bytes) => resolve(new Uint8Array(bytes)), () => reject(new Error('The bytes arrived damaged.')));
        return;
      }
      const helper = pick();
      helper.busy++;
      waiting.set(id, { helper, resolve, reject });
      if (helper.started) send(helper, id, packed);
      else helper.queued.push({ id, packed });
    });
}
