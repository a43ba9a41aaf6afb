import { describe, expect, it } from 'vitest';
import { hostSnapshotStore, packZeros, unpackZeros, type CommandResponse } from './snapshot-store';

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
    ['the snapshot’s bytes, unpacked', async () => response(200, 'application/octet-stream', packZeros(new Uint8Array([1, 0, 0, 3]))), new Uint8Array([1, 0, 0, 3])],
    ['null when the host keeps none', async () => response(200, 'application/json', 'null'), null],
    ['null for bytes that are not a packed snapshot’s', async () => response(200, 'application/octet-stream', new Uint8Array([1, 2, 3])), null],
    ['null for an empty answer', async () => response(200, 'application/octet-stream', new Uint8Array()), null],
    ['null when the host refuses', async () => response(400, 'text/plain; charset=utf-8', 'There is no engine pack of that name.'), null],
  ])('reads %s', async (_name, answer, expected) => {
    const { store, sent } = storeAnswering(answer);
    expect(await store!.read('pyodide', '314.0.7; re imported')).toEqual(expected);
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

  it('gives back a large mixed text byte for byte', () => {
    const bytes = new Uint8Array(1 << 20);
    for (let k = 0; k < bytes.length; k += 997) bytes.fill((k % 255) + 1, k, k + (k % 300));
    expect(Buffer.from(unpackZeros(packZeros(bytes))).equals(bytes)).toBe(true);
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
