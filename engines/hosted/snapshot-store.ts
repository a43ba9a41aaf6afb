// Where a hosted engine keeps a snapshot of its runtime's memory between starts: in the desktop
// program, the host's commands `engine_snapshot` and `keep_engine_snapshot`, which keep one file
// per pack version in the program's data folder and hand it back only when it is the served
// pack's, made for the same version text, and whole. Elsewhere (a browser, Node) nothing is kept.
//
// A runtime's memory is mostly zeros (seven tenths of Pyodide's 31.5 MB), and handing bytes from
// the host to a worker takes time by the megabyte: the web view takes a scheme's answer 8 KB at a
// time. The page hands the snapshot over with its long runs of zeros left out (`packZeros`): a
// third of its size, put back together with a few thousand copies. The host keeps it packed once
// more in the zlib format (under half again) and answers it so; the page unpacks both as they
// arrive. Its full length is known from its first bytes, so the runtime can be made while the
// rest is on its way. The zlib format's checksum, and the zero packing's own lengths, make a body
// damaged or cut short on its way fail rather than give wrong memory.

import { bytesCallHeaders, hostCommandsUrl, jsonCall } from '../host-door';

/** A kept snapshot as it arrives. */
export interface KeptSnapshot {
  /** The snapshot at its full length from the start; zeros where its bytes have not arrived yet. */
  bytes: Uint8Array;
  /** Resolves once every byte is in `bytes`; rejects when they did not arrive whole. */
  whole: Promise<void>;
}

/** A place for snapshots. Neither operation fails: a snapshot that can't be had is simply made again. */
export interface SnapshotStore {
  /** The kept snapshot of `pack` made for `version`, or null when there is none to use. */
  read(pack: string, version: string): Promise<KeptSnapshot | null>;
  /** Keeps `bytes` as the snapshot of `pack` for `version`; resolves once the host answered. */
  write(pack: string, version: string, bytes: Uint8Array): Promise<void>;
}

/** The part of a fetch response the store reads. */
export interface CommandResponse {
  status: number;
  headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
  /** The body as it arrives, where the response offers it. */
  body?: { getReader(): { read(): Promise<{ done: boolean; value?: Uint8Array }>; cancel(): Promise<void> } } | null;
}

/** The version text the host keeps: the caller's, and how the bytes are kept. */
const keptVersion = (version: string) => `${version}; zero runs packed`;

/** Runs of zeros shorter than this stay among the bytes copied. */
const shortestRun = 64;
const packedMagic = 0x5a52_4c31; // "ZRL1"

/**
 * `bytes` with each run of at least 64 zeros left out: a header (the magic, the length), then
 * records of a length of bytes that follow as they are and a length of zeros, each length four
 * bytes, little-endian.
 */
export function packZeros(bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(bytes.length + 8 + 8 * Math.ceil(bytes.length / shortestRun) + 8);
  const view = new DataView(out.buffer);
  view.setUint32(0, packedMagic, true);
  view.setUint32(4, bytes.length, true);
  let at = 8;
  let from = 0;
  let k = 0;
  while (from < bytes.length) {
    // The next run of zeros long enough to leave out, or the end.
    let runStart = bytes.length;
    let runEnd = bytes.length;
    for (k = Math.max(k, from); k < bytes.length; k++) {
      if (bytes[k] !== 0) continue;
      let end = k;
      while (end < bytes.length && bytes[end] === 0) end++;
      if (end - k >= shortestRun || end === bytes.length) {
        runStart = k;
        runEnd = end;
        break;
      }
      k = end;
    }
    view.setUint32(at, runStart - from, true);
    out.set(bytes.subarray(from, runStart), at + 4);
    at += 4 + (runStart - from);
    view.setUint32(at, runEnd - runStart, true);
    at += 4;
    from = runEnd;
    k = runEnd;
  }
  return out.slice(0, at);
}

/**
 * Puts `packZeros`'s bytes back together as they arrive: `push` each piece in order, then `end`.
 * `bytes` is made at its full length as soon as the header is in. Anything `packZeros` did not
 * write fails, at the piece that shows it.
 */
export class ZeroUnpacker {
  /** The unpacked bytes, once the header is in; zeros where nothing has arrived yet. */
  bytes: Uint8Array | null = null;
  // The length field being read (the header's eight bytes, or a record's four), and how much of it is in.
  private readonly field = new Uint8Array(8);
  private fieldView = new DataView(this.field.buffer);
  private have = 0;
  private need = 8;
  private reading: 'header' | 'copied' | 'copy' | 'zeros' = 'header';
  private left = 0;
  private to = 0;

  push(piece: Uint8Array): void {
    let at = 0;
    while (at < piece.length) {
      if (this.reading === 'copy') {
        const n = Math.min(this.left, piece.length - at);
        this.bytes!.set(piece.subarray(at, at + n), this.to);
        this.to += n;
        this.left -= n;
        at += n;
        if (this.left === 0) this.expect('zeros');
        continue;
      }
      const n = Math.min(this.need - this.have, piece.length - at);
      this.field.set(piece.subarray(at, at + n), this.have);
      this.have += n;
      at += n;
      if (this.have === this.need) this.takeField();
    }
  }

  /** The whole unpacked bytes; fails when the packed bytes stopped short of them. */
  end(): Uint8Array {
    if (this.bytes === null || this.reading !== 'copied' || this.have !== 0) throw new Error('a packed snapshot cut short');
    if (this.to !== this.bytes.length) throw new Error('a packed snapshot shorter than it says');
    return this.bytes;
  }

  private expect(reading: 'copied' | 'zeros'): void {
    this.reading = reading;
    this.have = 0;
    this.need = 4;
  }

  private takeField(): void {
    const view = this.fieldView;
    if (this.reading === 'header') {
      if (view.getUint32(0, true) !== packedMagic) throw new Error('not a packed snapshot');
      this.bytes = new Uint8Array(view.getUint32(4, true));
      this.expect('copied');
    } else if (this.reading === 'copied') {
      this.left = view.getUint32(0, true);
      if (this.to + this.left > this.bytes!.length) throw new Error('a packed snapshot longer than it says');
      if (this.left > 0) this.reading = 'copy';
      else this.expect('zeros');
    } else {
      this.to += view.getUint32(0, true);
      if (this.to > this.bytes!.length) throw new Error('a packed snapshot longer than it says');
      this.expect('copied');
    }
  }
}

/** The bytes `packZeros` packed; fails on anything it did not write. */
export function unpackZeros(packed: Uint8Array): Uint8Array {
  const unpacker = new ZeroUnpacker();
  unpacker.push(packed);
  return unpacker.end();
}

interface PieceReader {
  read(): Promise<{ done: boolean; value?: Uint8Array }>;
  cancel(): void;
}

/** The response's body piece by piece as it arrives, or in one piece where it can only be had whole. */
function piecesOf(response: CommandResponse): PieceReader {
  const stream = response.body?.getReader();
  if (stream) return { read: () => stream.read(), cancel: () => void stream.cancel().catch(() => {}) };
  let given = false;
  return {
    read: async () => {
      if (given) return { done: true };
      given = true;
      return { done: false, value: new Uint8Array(await response.arrayBuffer()) };
    },
    cancel: () => {},
  };
}

/** `pieces` in the zlib format, unpacked piece by piece; a damaged or cut-short body fails a read. */
function inflated(pieces: PieceReader): PieceReader {
  const packed = new ReadableStream<Uint8Array<ArrayBuffer>>({
    async pull(controller) {
      const { done, value } = await pieces.read();
      if (done) controller.close();
      else if (value) controller.enqueue(value as Uint8Array<ArrayBuffer>);
    },
    cancel: () => pieces.cancel(),
  });
  const reader = packed.pipeThrough(new DecompressionStream('deflate')).getReader();
  return { read: () => reader.read(), cancel: () => void reader.cancel().catch(() => {}) };
}

/** What a snapshot that arrived damaged fails with. */
function damaged(failure: unknown): Error {
  const why = failure instanceof Error ? failure.message : String(failure);
  return new Error(`The kept snapshot arrived damaged (${why}).`, { cause: failure });
}

/**
 * Unpacks the snapshot from `pieces`: answers once its length is known, then goes on filling its
 * bytes; null for an empty one.
 */
async function unpackArriving(pieces: PieceReader): Promise<KeptSnapshot | null> {
  const unpacker = new ZeroUnpacker();
  while (unpacker.bytes === null) {
    const { done, value } = await pieces.read();
    if (done) unpacker.end();
    else if (value) unpacker.push(value);
  }
  if (unpacker.bytes.length === 0) {
    pieces.cancel();
    return null;
  }
  const whole = (async () => {
    try {
      for (let piece = await pieces.read(); !piece.done; piece = await pieces.read()) if (piece.value) unpacker.push(piece.value);
      unpacker.end();
    } catch (failure) {
      pieces.cancel();
      throw damaged(failure);
    }
  })();
  // Whoever uses the snapshot waits for `whole`; a failure nobody waited for is no fault.
  whole.catch(() => {});
  return { bytes: unpacker.bytes, whole };
}

type Send = (url: string, init: { method: 'POST'; headers: Record<string, string>; body: BodyInit }) => Promise<CommandResponse>;

/**
 * The host's snapshot store, for code served from `base` by the desktop program (its page scheme
 * `glimmet:`, or a host name `glimmet.localhost`); undefined anywhere else.
 */
export function hostSnapshotStore(base: string, send: Send = (url, init) => fetch(url, init)): SnapshotStore | undefined {
  const commands = hostCommandsUrl(base);
  if (commands === undefined) return undefined;
  const command = (name: string) => `${commands}${name}`;
  return {
    async read(pack, version) {
      try {
        const response = await send(command('engine_snapshot'), jsonCall({ pack, version: keptVersion(version) }));
        // The snapshot comes packed in the zlib format; "null" (JSON) when there is none.
        if (response.status !== 200 || response.headers.get('content-type') !== 'application/zlib') return null;
        return await unpackArriving(inflated(piecesOf(response)));
      } catch {
        return null;
      }
    },
    async write(pack, version, bytes) {
      try {
        await send(command('keep_engine_snapshot'), {
          method: 'POST',
          headers: bytesCallHeaders({ pack, version: keptVersion(version) }),
          body: packZeros(bytes) as unknown as BodyInit,
        });
      } catch {
        // Not kept: the next start makes it again.
      }
    },
  };
}
