import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { answerUnpack, createUnpacker, unpackReady, type UnpackRequest, type UnpackWorker } from './unpack';

/** Workers that unpack in this thread, answering in their own time; `break` makes one fail, and
 * with `starting: false` each fails before it has started. */
function fakeWorkers({ starting = true } = {}) {
  const made: (UnpackWorker & { requests: number; break(): void })[] = [];
  const makeWorker = () => {
    const worker = {
      requests: 0,
      onmessage: null as UnpackWorker['onmessage'],
      onerror: null as UnpackWorker['onerror'],
      postMessage(message: unknown) {
        worker.requests++;
        void answerUnpack(message as UnpackRequest).then(({ reply }) => setTimeout(() => worker.onmessage?.({ data: reply }), 0));
      },
      break() {
        worker.onerror?.({});
      },
    };
    made.push(worker);
    setTimeout(() => (starting ? worker.onmessage?.({ data: unpackReady }) : worker.break()), 0);
    return worker;
  };
  return { made, makeWorker };
}

const packedOf = (text: string) => {
  const bytes = new TextEncoder().encode(text);
  const packed = deflateSync(bytes);
  return { bytes, packed: () => packed.buffer.slice(packed.byteOffset, packed.byteOffset + packed.byteLength) };
};

describe('unpacker', () => {
  it('gives each answer its own bytes with several in flight, making workers only while all are busy', async () => {
    const { made, makeWorker } = fakeWorkers();
    const unpack = createUnpacker(makeWorker, 2);
    const answers = ['one\n'.repeat(3000), 'two\n'.repeat(5000), 'three\n'.repeat(10), ''].map(packedOf);
    const unpacked = await Promise.all(answers.map((answer) => unpack(answer.packed())));
    unpacked.forEach((bytes, i) => expect(bytes).toEqual(answers[i].bytes));
    expect(made.map((worker) => worker.requests)).toEqual([2, 2]);
    // One at a time, the idle worker takes each.
    for (const answer of answers) await expect(unpack(answer.packed())).resolves.toEqual(answer.bytes);
    expect(made).toHaveLength(2);
  });

  it('rejects damaged or cut-short bytes, and goes on unpacking after them', async () => {
    const unpack = createUnpacker(fakeWorkers().makeWorker, 1);
    const answer = packedOf('line of a file\n'.repeat(2000));
    const flipped = new Uint8Array(answer.packed());
    flipped[flipped.length >> 1] ^= 0x20;
    const cut = answer.packed().slice(0, -5);
    for (const damaged of [flipped.buffer, cut, new ArrayBuffer(0)]) await expect(unpack(damaged)).rejects.toThrow('damaged');
    await expect(unpack(answer.packed())).resolves.toEqual(answer.bytes);
  });

  it('fails the requests of a worker that breaks, and sends later ones to a new worker', async () => {
    const { made, makeWorker } = fakeWorkers();
    const unpack = createUnpacker(makeWorker, 1);
    const answer = packedOf('text\n'.repeat(100));
    const lost = unpack(answer.packed());
    await new Promise((started) => setTimeout(started, 0));
    expect(made[0].requests).toBe(1);
    made[0].break();
    await expect(lost).rejects.toThrow('stopped');
    await expect(unpack(answer.packed())).resolves.toEqual(answer.bytes);
    expect(made).toHaveLength(2);
  });

  it('unpacks in this thread, what waited and what comes after, when a worker fails to start', async () => {
    const { made, makeWorker } = fakeWorkers({ starting: false });
    const unpack = createUnpacker(makeWorker, 2);
    const answers = ['first\n'.repeat(400), 'second\n'.repeat(900)].map(packedOf);
    const unpacked = await Promise.all(answers.map((answer) => unpack(answer.packed())));
    unpacked.forEach((bytes, i) => expect(bytes).toEqual(answers[i].bytes));
    await expect(unpack(answers[0].packed())).resolves.toEqual(answers[0].bytes);
    const cut = answers[1].packed().slice(0, -3);
    await expect(unpack(cut)).rejects.toThrow('damaged');
    expect(made.map((worker) => worker.requests)).toEqual([0, 0]);
  });
});
