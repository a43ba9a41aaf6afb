// A worker's large request bodies sent ahead through its owner, over a stand-in of the extension's
// road and a stand-in of the channel between the two threads.
import { describe, expect, it } from 'vitest';
import { createBodyAsker, isBodiesTakenMessage, isBodyTicket, takeBodies } from './host-bodies';
import { bodyRoadFrom, type BodyRoad } from './host-door';

/** The extension's road as the page sees it: each body's pieces kept, `ticket` answered. */
function fakeRoad(answer: { open?: number; write?: boolean; ticket?: number } = {}) {
  const bodies = new Map<number, Buffer[]>();
  const sent = new Map<number, Buffer>();
  const pieces: number[] = [];
  let last = 0;
  const target: BodyRoad = {
    __glimmetBodyOpen: () => {
      if (answer.open === 0) return 0;
      bodies.set(++last, []);
      return last;
    },
    __glimmetBodyWrite: (body, bytes) => {
      bodies.get(body)?.push(Buffer.from(bytes));
      pieces.push(bytes.length);
      return answer.write ?? true;
    },
    __glimmetBodySend: (body, done) => {
      const ticket = answer.ticket ?? 100 + body;
      if (done) sent.set(ticket, Buffer.concat(bodies.get(body) ?? []));
      bodies.delete(body);
      setTimeout(() => done?.(ticket, 'digest'), 0);
      return true;
    },
  };
  return { target, sent, pieces, open: () => bodies.size };
}

/** A worker's asker and its owner's side over `target`, joined as the two threads are. */
function joined(target: BodyRoad, alive?: () => boolean) {
  const asker = createBodyAsker((message, transfer) => {
    // The buffer moves to the owner, as a transfer moves it.
    const moved = structuredClone(message, { transfer });
    setTimeout(() => handler?.(moved), 0);
  });
  const told: unknown[] = [];
  const handler = takeBodies(
    {
      postMessage(message) {
        told.push(message);
        if (isBodiesTakenMessage(message)) asker.taken();
        else if (isBodyTicket(message)) setTimeout(() => asker.answered(message), 0);
      },
    },
    alive,
    target,
  );
  return { asker, told, handler };
}

const bytesOf = (length: number) => Uint8Array.from({ length }, (_, i) => i % 253).buffer;

describe('a worker’s bodies sent ahead', () => {
  it('go to the owner, buffer and all, and into the road a piece at a time, answering the ticket', async () => {
    const road = fakeRoad();
    const { asker, told } = joined(road.target);
    expect(told).toEqual([{ kind: 'bodies-taken' }]);
    const large = bytesOf(9 * 1024 * 1024 + 5);
    const copy = Buffer.from(large.slice(0));
    expect(asker.takes(large.byteLength)).toBe(true);
    const ticket = await asker.send(large);
    expect(large.byteLength).toBe(0);
    expect(ticket).toBe(101);
    expect(road.sent.get(ticket)!.equals(copy)).toBe(true);
    expect(road.pieces).toEqual([4 << 20, 4 << 20, (1 << 20) + 5]);
    expect(road.open()).toBe(0);
  });

  it.each([
    ['no road: nothing is told', null, bodyRoadFrom],
    ['a body too small', {}, bodyRoadFrom - 1],
  ])('stay with their request where %s, the buffer kept', async (_name, answer, size) => {
    const road = answer && fakeRoad(answer);
    const { asker, told, handler } = joined(road ? road.target : {});
    expect(handler === null).toBe(road === null);
    expect(told.length).toBe(road ? 1 : 0);
    const bytes = bytesOf(size);
    expect(asker.takes(size)).toBe(false);
    expect(await asker.send(bytes)).toBe(0);
    expect(bytes.byteLength).toBe(size);
  });

  it('are let go unsent once their worker has ended, answering ticket 0', async () => {
    const road = fakeRoad();
    // The worker ends once two of its three pieces are written.
    const { asker } = joined(road.target, () => road.pieces.length < 2);
    expect(await asker.send(bytesOf(9 * 1024 * 1024))).toBe(0);
    expect(road.pieces).toHaveLength(2);
    expect(road.sent.size).toBe(0);
    expect(road.open()).toBe(0);
  });

  it.each([
    ['no body opened', { open: 0 }],
    ['a write failed', { write: false }],
    ['lost on the way', { ticket: 0 }],
  ])('answer ticket 0 where the road fails (%s), the body let go', async (_name, answer) => {
    const road = fakeRoad(answer);
    const { asker } = joined(road.target);
    expect(await asker.send(bytesOf(bodyRoadFrom))).toBe(0);
    expect(road.open()).toBe(0);
  });
});
