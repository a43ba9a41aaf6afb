// Where a hosted engine keeps a snapshot of its runtime's memory between starts: in the desktop
// program, the host's commands `engine_snapshot` and `keep_engine_snapshot`, which keep one file
// per pack version in the program's data folder and hand it back only when it is the served
// pack's, made for the same version text, and whole. Elsewhere (a browser, Node) nothing is kept.
//
// A runtime's memory is mostly zeros (seven tenths of Pyodide's 31.5 MB), and handing bytes from
// the host to a worker takes time by the megabyte. The snapshot travels and is kept with its long
// runs of zeros left out (`packZeros`): a third of its size, put back together with a few
// thousand copies. (gzip makes it smaller still, but the web view's DecompressionStream takes
// longer over it than the transfer it saves.)

/** A place for snapshots. Neither operation fails: a snapshot that can't be had is simply made again. */
export interface SnapshotStore {
  /** The kept snapshot of `pack` made for `version`, or null when there is none to use. */
  read(pack: string, version: string): Promise<Uint8Array | null>;
  /** Keeps `bytes` as the snapshot of `pack` for `version`; resolves once the host answered. */
  write(pack: string, version: string, bytes: Uint8Array): Promise<void>;
}

/** The part of a fetch response the store reads. */
export interface CommandResponse {
  status: number;
  headers: { get(name: string): string | null };
  arrayBuffer(): Promise<ArrayBuffer>;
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

/** The bytes `packZeros` packed; fails on anything it did not write. */
export function unpackZeros(packed: Uint8Array): Uint8Array {
  const view = new DataView(packed.buffer, packed.byteOffset, packed.byteLength);
  if (packed.length < 8 || view.getUint32(0, true) !== packedMagic) throw new Error('not a packed snapshot');
  const out = new Uint8Array(view.getUint32(4, true));
  let at = 8;
  let to = 0;
  while (at < packed.length) {
    if (at + 4 > packed.length) throw new Error('a packed snapshot cut short');
    const copied = view.getUint32(at, true);
    if (at + 4 + copied + 4 > packed.length || to + copied > out.length) throw new Error('a packed snapshot cut short');
    out.set(packed.subarray(at + 4, at + 4 + copied), to);
    at += 4 + copied;
    to += copied + view.getUint32(at, true);
    at += 4;
    if (to > out.length) throw new Error('a packed snapshot longer than it says');
  }
  if (to !== out.length) throw new Error('a packed snapshot shorter than it says');
  return out;
}

type Send = (url: string, init: { method: 'POST'; headers: Record<string, string>; body: BodyInit }) => Promise<CommandResponse>;

/**
 * The host's snapshot store, for code served from `base` by the desktop program (its page scheme
 * `glimmet:`, or a host name `glimmet.localhost`); undefined anywhere else.
 */
export function hostSnapshotStore(base: string, send: Send = (url, init) => fetch(url, init)): SnapshotStore | undefined {
  const url = new URL(base);
  if (url.protocol !== 'glimmet:' && url.hostname !== 'glimmet.localhost') return undefined;
  const command = (name: string) => `${url.protocol}//${url.host}/__ipc/${name}`;
  return {
    async read(pack, version) {
      try {
        const response = await send(command('engine_snapshot'), {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ pack, version: keptVersion(version) }),
        });
        // The snapshot comes as bytes; "null" (JSON) when there is none.
        if (response.status !== 200 || response.headers.get('content-type') !== 'application/octet-stream') return null;
        const bytes = unpackZeros(new Uint8Array(await response.arrayBuffer()));
        return bytes.length > 0 ? bytes : null;
      } catch {
        return null;
      }
    },
    async write(pack, version, bytes) {
      try {
        await send(command('keep_engine_snapshot'), {
          method: 'POST',
          headers: { 'content-type': 'application/octet-stream', 'x-glimmet-args': encodeURIComponent(JSON.stringify({ pack, version: keptVersion(version) })) },
          body: packZeros(bytes) as unknown as BodyInit,
        });
      } catch {
        // Not kept: the next start makes it again.
      }
    },
  };
}
