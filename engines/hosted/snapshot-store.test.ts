import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { hostSnapshotStore, packZeros, unpackZeros, ZeroUnpacker, type CommandResponse, type SnapshotStore } from './snapshot-store';

interface Sent {
  url: string;
  headers: Record<string, string>;
  body: unknown;
}

function response(status: number, type: string, body: Uint8Array | string): CommandResponse {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  return {
    status,
    headers: { get: (name) => (name.toLowerCase() === 'content-type' ? type : null) },
    arrayBuffer: async () => bytes.slice().buffer,
  };
}

/** A snapshot as the host answers it: its zeros packed by the page, then packed in the zlib format. */
const kept = (bytes: Uint8Array) => new Uint8Array(deflateSync(packZeros(bytes)));

/**
 * A snapshot's answer whose body arrives as `pieces`, each only once `release` lets one more go;
 * `whenCancelled` resolves once the reader gives up on it.
 */
function arriving(pieces: Uint8Array[]) {
  const waiting: (() => void)[] = [];
  let released = 0;
  let onCancel = () => {};
  const whenCancelled = new Promise<void>((resolve) => (onCancel = resolve));
  let given = 0;
  const answer: CommandResponse = {
    ...response(200, 'application/zlib', new Uint8Array()),
    arrayBuffer: () => Promise.reject(new Error('read as a stream')),
    body: {
      getReader: () => ({
        read: async () => {
          if (given >= released) await new Promise<void>((resolve) => waiting.push(resolve));
          return given < pieces.length ? { done: false, value: pieces[given++] } : { done: true };
        },
        cancel: async () => onCancel(),
      }),
    },
  };
  const release = (count = 1) => {
    released += count;
    waiting.splice(0).forEach((go) => go());
  };
  return { answer, release, whenCancelled };
}

/** The store's snapshot once all of it has arrived, or null. */
async function readWhole(store: SnapshotStore, version = '314.0.7; re imported'): Promise<Uint8Array | null> {
  const kept = await store.read('pyodide', version);
  if (kept === null) return null;
  await kept.whole;
  return kept.bytes;
}

/** A store over a fake host that answers `answer` and records what was sent. */
function storeAnswering(answer: () => Promise<CommandResponse>, base = 'glimmet://localhost/matching-worker.js') {
  const sent: Sent[] = [];
  const store = hostSnapshotStore(base, async (url, init) => {
    sent.push({ url, headers: init.headers, body: init.body });
    return answer();
  });
  return { store, sent };
}

describe('the host’s snapshot store', () => {
  it.each([
    ['the snapshot’s bytes, unpacked', async () => response(200, 'application/zlib', kept(new Uint8Array([1, 0, 0, 3]))), new Uint8Array([1, 0, 0, 3])],
    ['null when the host keeps none', async () => response(200, 'application/json', 'null'), null],
    ['null for bytes that are not a packed snapshot’s', async () => response(200, 'application/zlib', new Uint8Array(deflateSync(new Uint8Array([1, 2, 3])))), null],
    ['null for bytes not in the zlib format', async () => response(200, 'application/zlib', packZeros(new Uint8Array([1, 0, 0, 3]))), null],
    ['null for an empty answer', async () => response(200, 'application/zlib', new Uint8Array()), null],
    ['null for bytes not packed at all', async () => response(200, 'application/octet-stream', packZeros(new Uint8Array([1, 0, 0, 3]))), null],
    ['null when the host refuses', async () => response(400, 'text/plain; charset=utf-8', 'There is no engine pack of that name.'), null],
  ])('reads %s', async (_name, answer, expected) => {
    const { store, sent } = storeAnswering(answer);
    expect(await readWhole(store!)).toEqual(expected);
    expect(sent).toEqual([
      {
        url: 'glimmet://localhost/__ipc/engine_snapshot',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ pack: 'pyodide', version: '314.0.7; re imported; zero runs packed' }),
      },
    ]);
  });

  it('reads null and writes nothing harmful when the host can’t be reached', async () => {
    const { store } = storeAnswering(() => Promise.reject(new TypeError('Load failed')));
    expect(await store!.read('pyodide', 'v')).toBeNull();
    await expect(store!.write('pyodide', 'v', new Uint8Array([1]))).resolves.toBeUndefined();
  });

  it.each([1, 3, 7, 1 << 20])('puts a streamed snapshot back together from pieces of %i bytes', async (size) => {
    const bytes = new Uint8Array(5_000);
    for (let k = 0; k < bytes.length; k += 301) bytes.fill((k % 250) + 1, k, k + (k % 90));
    const packed = kept(bytes);
    const pieces: Uint8Array[] = [];
    for (let at = 0; at < packed.length; at += size) pieces.push(packed.subarray(at, at + size));
    const { answer, release } = arriving(pieces);
    release(pieces.length + 1);
    const { store } = storeAnswering(async () => answer);
    expect(await readWhole(store!)).toEqual(bytes);
  });

  // Packed without compression, the zlib format holds the bytes as they are after a 7-byte lead
  // (its own header and the block's), so a piece cut there holds the zero packing's header.
  const stored = (packed: Uint8Array) => new Uint8Array(deflateSync(packed, { level: 0 }));
  const lead = 2 + 5 + 8;

  it('answers the snapshot at its full length once its header is in, and is whole only when the rest is', async () => {
    const bytes = new Uint8Array([9, ...new Array<number>(100).fill(0), 8]);
    const packed = stored(packZeros(bytes));
    const { answer, release } = arriving([packed.subarray(0, lead), packed.subarray(lead)]);
    const { store } = storeAnswering(async () => answer);
    release();
    const kept = (await store!.read('pyodide', 'v'))!;
    expect(kept.bytes.length).toBe(bytes.length);
    let whole = false;
    void kept.whole.then(() => (whole = true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(whole).toBe(false);
    release(2);
    await kept.whole;
    expect(kept.bytes).toEqual(bytes);
  });

  it.each([
    ['stops short', (packed: Uint8Array) => packed.subarray(0, lead + 2)],
    ['has a byte changed on its way', (packed: Uint8Array) => packed.map((byte, k) => (k === lead + 20 ? byte ^ 1 : byte))],
  ])('fails a streamed snapshot that %s as damaged', async (_name, damage) => {
    const bytes = new Uint8Array(200).map((_, k) => k % 7);
    const packed = damage(stored(packZeros(bytes)));
    const { answer, release } = arriving([packed.subarray(0, lead), packed.subarray(lead)]);
    release(3);
    const kept = await storeAnswering(async () => answer).store!.read('pyodide', 'v');
    expect(kept!.bytes.length).toBe(bytes.length);
    await expect(kept!.whole).rejects.toThrow(/^The kept snapshot arrived damaged/);
  });

  it('stops reading a snapshot whose zero packing goes wrong', async () => {
    const wrong = packZeros(new Uint8Array([1, 2, 3, 4]));
    wrong[8] = 200;
    const packed = stored(new Uint8Array([...wrong, ...new Uint8Array(10)]));
    // The last piece is held back: the reader must give up on it rather than wait.
    const bad = arriving([packed.subarray(0, lead), packed.subarray(lead, lead + 12), packed.subarray(lead + 12)]);
    bad.release(2);
    const badKept = await storeAnswering(async () => bad.answer).store!.read('pyodide', 'v');
    await expect(badKept!.whole).rejects.toThrow(/longer than it says/);
    await bad.whenCancelled;
  });

  it('sends the snapshot packed as the call’s bytes, its pack and version in the arguments header', async () => {
    const { store, sent } = storeAnswering(async () => response(200, 'application/json', 'null'), 'http://glimmet.localhost/page/x.js');
    const bytes = new Uint8Array(100_000);
    bytes[5] = 255;
    await store!.write('pyodide', '314.0.7; re imported', bytes);
    expect(sent).toEqual([
      {
        url: 'http://glimmet.localhost/__ipc/keep_engine_snapshot',
        headers: {
          'content-type': 'application/octet-stream',
          'x-glimmet-args': encodeURIComponent(JSON.stringify({ pack: 'pyodide', version: '314.0.7; re imported; zero runs packed' })),
        },
        body: expect.any(Uint8Array),
      },
    ]);
    const body = sent[0].body as Uint8Array;
    expect(body.length).toBeLessThan(1_000);
    expect(Buffer.from(unpackZeros(body)).equals(bytes)).toBe(true);
  });

  it.each(['http://localhost:5173/matching-worker.js', 'file:///work/build/page/x.js'])('is none for code served from %s', (base) => {
    expect(hostSnapshotStore(base, () => Promise.reject(new Error('never called')))).toBeUndefined();
  });
});

describe('packing a snapshot’s runs of zeros', () => {
  const zeros = (n: number) => new Array<number>(n).fill(0);
  it.each([
    ['nothing', [], 8],
    ['no zeros', [1, 2, 3], 8 + 4 + 3 + 4],
    ['all zeros', zeros(1000), 8 + 4 + 4],
    ['a run of 63 zeros stays among the bytes', [1, ...zeros(63), 2], 8 + 4 + 65 + 4],
    ['a run of 64 zeros is left out', [1, ...zeros(64), 2], 8 + 4 + 1 + 4 + 4 + 1 + 4],
    ['leading zeros', [...zeros(100), 5], 8 + 4 + 4 + 4 + 1 + 4],
    ['a short run at the end is left out too', [5, 0, 0], 8 + 4 + 1 + 4],
    ['short runs between long ones', [...zeros(70), 1, 0, 2, ...zeros(70), 3, 0], 8 + (4 + 4) + (4 + 3 + 4) + (4 + 1 + 4)],
  ])('%s', (_name, values, packedLength) => {
    const bytes = new Uint8Array(values);
    const packed = packZeros(bytes);
    expect(packed.length).toBe(packedLength);
    expect(unpackZeros(packed)).toEqual(bytes);
  });

  it('gives back a large mixed text byte for byte, whole or a byte at a time', () => {
    const bytes = new Uint8Array(1 << 20);
    for (let k = 0; k < bytes.length; k += 997) bytes.fill((k % 255) + 1, k, k + (k % 300));
    const packed = packZeros(bytes);
    expect(Buffer.from(unpackZeros(packed)).equals(bytes)).toBe(true);
    const unpacker = new ZeroUnpacker();
    for (let k = 0; k < packed.length; k++) unpacker.push(packed.subarray(k, k + 1));
    expect(Buffer.from(unpacker.end()).equals(bytes)).toBe(true);
  });

  it.each([
    ['too short for its header', new Uint8Array([0x31, 0x4c])],
    ['another magic', (() => { const p = packZeros(new Uint8Array([1, 2])); p[0] ^= 1; return p; })()],
    ['cut inside a record', packZeros(new Uint8Array([1, 2, 3])).subarray(0, 12)],
    ['a length past the end', (() => { const p = packZeros(new Uint8Array([1, 2, 3])); p[8] = 200; return p; })()],
    ['more zeros than it says', (() => { const p = packZeros(new Uint8Array([1, ...zeros(100)])); p[p.length - 4] = 200; return p; })()],
    ['fewer bytes than it says', (() => { const p = packZeros(new Uint8Array([1, 2, 3])); p[4] = 9; return p; })()],
  ])('refuses a packed snapshot %s', (_name, packed) => {
    expect(() => unpackZeros(packed)).toThrow();
  });
});
