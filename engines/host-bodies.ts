/**
 * Large request bodies that a worker sends to the host ahead of its command, through its owner.
 * The road for bodies sent ahead (`bodyRoad` in host-door.ts) is the page's alone: a worker can't
 * reach the extension's functions, and a body it sends with its own request crosses the web
 * view's way for request bodies, which copies it several times and holds the web process, and with
 * it every command of the page, for seconds on tens of megabytes. So the worker hands the bytes
 * to its owner (the buffer moves, nothing is copied), the owner writes them into the road a piece
 * a task and answers the ticket, and the worker's command names that ticket. An owner tells a
 * worker first that it takes bodies; until told, or where the owner answers ticket 0, the worker
 * sends its bodies with its requests. DOM-free.
 */
import { bodyRoad, bodyRoadFrom, sendBodyAhead, type BodyOut, type BodyRoad } from './host-door';
import { nextTask } from './next-task';

/** What an owner that takes bodies tells a worker first. */
export const bodiesTakenMessage = { kind: 'bodies-taken' } as const;

export function isBodiesTakenMessage(data: unknown): boolean {
  return typeof data === 'object' && data !== null && (data as { kind?: unknown }).kind === bodiesTakenMessage.kind;
}

/** A worker's body for its owner to send ahead, by the worker's own number `asked`. */
export interface BodyWanted {
  kind: 'body';
  asked: number;
  bytes: ArrayBuffer;
}

/** The owner's answer: the ticket the host keeps the body under, 0 when it couldn't be sent. */
export interface BodyTicket {
  kind: 'body';
  asked: number;
  ticket: number;
}

export function isBodyWanted(data: unknown): data is BodyWanted {
  return typeof data === 'object' && data !== null && (data as BodyWanted).kind === 'body' && (data as BodyWanted).bytes instanceof ArrayBuffer;
}

export function isBodyTicket(data: unknown): data is BodyTicket {
  return typeof data === 'object' && data !== null && (data as BodyTicket).kind === 'body' && typeof (data as BodyTicket).ticket === 'number';
}

/** A worker's way to send bodies ahead. */
export interface SendAhead {
  /** Whether a body of `size` bytes goes ahead: not where the owner takes none, nor a small one. */
  takes(size: number): boolean;
  /** Sends a body ahead, its buffer moving, answering its ticket; 0, the buffer kept, where it doesn't go. */
  send(bytes: ArrayBuffer): Promise<number>;
}

/**
 * The worker's side: `send` hands a body of `bodyRoadFrom` bytes or more to the owner (its buffer
 * moves) and waits for the ticket; a smaller one, or any before the owner said it takes bodies,
 * answers 0 at once and keeps its buffer. `taken` and `answered` hand in the owner's messages.
 */
export function createBodyAsker(post: (message: BodyWanted, transfer: ArrayBuffer[]) => void): SendAhead & {
  taken(): void;
  answered(answer: BodyTicket): void;
} {
  let taken = false;
  let last = 0;
  const waiting = new Map<number, (ticket: number) => void>();
  const takes = (size: number) => taken && size >= bodyRoadFrom;
  return {
    takes,
    send(bytes) {
      if (!takes(bytes.byteLength)) return Promise.resolve(0);
      const asked = ++last;
      return new Promise((resolve) => {
        waiting.set(asked, resolve);
        try {
          post({ kind: 'body', asked, bytes }, [bytes]);
        } catch {
          waiting.delete(asked);
          resolve(0);
        }
      });
    },
    taken() {
      taken = true;
    },
    answered({ asked, ticket }) {
      const resolve = waiting.get(asked);
      waiting.delete(asked);
      resolve?.(Number.isSafeInteger(ticket) && ticket > 0 ? ticket : 0);
    },
  };
}

/**
 * The owner's side for a worker just made: where `target` (the page's global object) offers the
 * road, tells the worker it takes bodies and answers each body it is handed with its ticket;
 * answers the handler of the worker's messages, which is true for a message it took, or null
 * where there is no road (nothing is told). A body whose worker has ended (`alive` answers false)
 * before it is sent is let go.
 */
export function takeBodies(
  worker: { postMessage(message: unknown): void },
  alive: () => boolean = () => true,
  target: BodyRoad = globalThis as BodyRoad,
): ((data: unknown) => boolean) | null {
  const open: (() => BodyOut | null) | null = bodyRoad(target);
  if (!open) return null;
  worker.postMessage(bodiesTakenMessage);
  return (data) => {
    if (!isBodyWanted(data)) return false;
    const { asked, bytes } = data;
    void sendBodyAhead(open, new Uint8Array(bytes), nextTask, alive).then(
      (ticket) => worker.postMessage({ kind: 'body', asked, ticket } satisfies BodyTicket),
      () => worker.postMessage({ kind: 'body', asked, ticket: 0 } satisfies BodyTicket),
    );
    return true;
  };
}
