/**
 * The page's shells, its doors to the host (their shape is `Shell`). Inside the desktop program,
 * commands travel as same-origin POSTs to `glimmet://localhost/__ipc/<command>`, and events arrive
 * through the global function `window.__glimmetEvent(name, payload)` that the host evaluates.
 * Outside it the browser shell stands in and refuses every command.
 */
import { createEventHub, type SentBody, type Shell } from '../../files/shell';
import { nextTask } from '../../engines/next-task';
import { pageFile } from '../../engines/page-files';
import { bodyRoad, bodyRoadFrom, bodyTicketHeader, bytesCallHeaders, commandsPath, sendBodyAhead, type BodyRoad } from '../../engines/host-door';
import { createUnpacker, unpackZlib, type UnpackWorker } from './unpack';

/** The origin the desktop program serves the page and its commands from. */
export const hostOrigin = 'glimmet://localhost';

/** What the browser shell answers for every command. */
export const browserCommandMessage = 'This needs the desktop app.';

declare global {
  // Set by the web process's extension: a request body written into a memory file piece by piece
  // and handed to the host, which keeps it under a ticket (see `bodyRoad`).
  interface Window extends BodyRoad {
    __glimmetEvent?: (name: string, payload: unknown) => void;
    __glimmetClosing?: (markers: number) => Promise<boolean>;
    /** Set by the web process's extension: large raw answers may come as a mapped memory file. */
    __glimmetBytesRoad?: boolean;
    /** Where that extension hands each such answer, by the number the command's answer names. */
    __glimmetBytes?: (id: number, bytes: ArrayBuffer) => void;
  }
}

export { bodyRoadFrom };

/** The content type of an answer whose bytes come as a memory file: its body is the delivery's number. */
const deliveredType = 'application/x-glimmet-bytes';

/** The answers that come by the extension's road: each one's bytes by number, whichever of the
 * delivery and the command's answer arrives first. */
function createDeliveries() {
  const arrived = new Map<number, ArrayBuffer>();
  const waiting = new Map<number, (bytes: ArrayBuffer) => void>();
  return {
    receive(id: number, bytes: ArrayBuffer): void {
      const wait = waiting.get(id);
      if (wait) {
        waiting.delete(id);
        wait(bytes);
      } else {
        arrived.set(id, bytes);
      }
    },
    take(id: number): Promise<ArrayBuffer> {
      const bytes = arrived.get(id);
      if (bytes) {
        arrived.delete(id);
        return Promise.resolve(bytes);
      }
      return new Promise((resolve) => waiting.set(id, resolve));
    },
  };
}

type Deliveries = ReturnType<typeof createDeliveries>;

/**
 * The key the host sends through the web view's queue of key events when the window closes. Keys
 * typed before the close travel ahead of it, so once it has arrived they all have. Pause is in every
 * keyboard map and has no use in the workbench, so the page swallows it.
 */
export const closingMarkerKey = 'Pause';

/** True when this page was served by the desktop program's own scheme. */
export function runsInDesktopShell(location: { protocol: string } | undefined = globalThis.location): boolean {
  return location?.protocol === 'glimmet:';
}

/** Unpacks a packed answer's bytes. */
type Unpack = (packed: ArrayBuffer) => Promise<Uint8Array>;

/** Packed answers are unpacked by this many workers at most, one for each read in flight. */
const unpackWorkers = 4;

function workerUnpacker(): Unpack | null {
  if (typeof Worker !== 'function') return null;
  return createUnpacker(() => new Worker(pageFile('unpack-worker.js'), { type: 'module' }) as unknown as UnpackWorker, unpackWorkers);
}

/** A packed raw answer's bytes: unpacked by `unpack` once they have all arrived, else here as they
 * arrive. The zlib format's checksum and end mark make a damaged or cut-short answer fail rather
 * than give wrong bytes. */
async function unpacked(command: string, response: Response, unpack: Unpack | null): Promise<Uint8Array> {
  try {
    if (unpack) return await unpack(await response.arrayBuffer());
    return new Uint8Array(await unpackZlib(response.body ?? new Uint8Array()));
  } catch {
    throw new Error(`The host’s answer to “${command}” arrived damaged.`);
  }
}

async function answerOf<T>(command: string, response: Response, unpack: Unpack | null, deliveries: Deliveries): Promise<T> {
  if (response.status === 200) {
    // A raw answer (a batch of files' bytes) comes as it is, never through a string; a large one
    // comes as a mapped memory file where the extension is there, else packed, since the scheme
    // carries it from the host in small pieces.
    const type = response.headers.get('content-type');
    if (type?.startsWith(deliveredType)) return new Uint8Array(await deliveries.take(Number(await response.text()))) as T;
    if (type?.startsWith('application/octet-stream')) return new Uint8Array(await response.arrayBuffer()) as T;
    if (type?.startsWith('application/zlib')) return (await unpacked(command, response, unpack)) as T;
    const body = await response.text();
    return (body === '' ? null : JSON.parse(body)) as T;
  }
  if (response.status === 400) {
    const sentence = (await response.text()).trim();
    throw new Error(sentence || `The command “${command}” failed.`);
  }
  throw new Error(`The command “${command}” failed (status ${response.status}).`);
}

/**
 * The page's side of closing the window: `closing` runs at once, so what the page holds is kept
 * even if no marker ever comes, and again once `markers` closing markers have arrived, with every
 * key typed before the close; the answer tells the host it may go.
 */
function closingHandshake(keys: Partial<Pick<EventTarget, 'addEventListener'>>, closing: () => void): (markers: number) => Promise<boolean> {
  let seen = 0;
  const waiting: { markers: number; arrived: () => void }[] = [];
  const swallow = (event: Event) => {
    if ((event as KeyboardEvent).key !== closingMarkerKey) return false;
    event.preventDefault();
    event.stopImmediatePropagation();
    return true;
  };
  keys.addEventListener?.('keydown', (event) => {
    if (!swallow(event)) return;
    seen++;
    for (const wait of waiting.filter((w) => w.markers <= seen)) {
      waiting.splice(waiting.indexOf(wait), 1);
      wait.arrived();
    }
  }, true);
  keys.addEventListener?.('keyup', swallow, true);
  return async (markers) => {
    closing();
    if (seen < markers) {
      await new Promise<void>((arrived) => waiting.push({ markers, arrived }));
      closing();
    }
    return true;
  };
}

function commandUrl(origin: string, command: string): string {
  return `${origin}${commandsPath}${encodeURIComponent(command)}`;
}

/**
 * The shell inside the desktop program. Installs `window.__glimmetEvent`, so
 * create it once; `fetchImpl`, `target` and `unpack` exist for tests (without workers, packed
 * answers are unpacked on the calling thread).
 */
export function createHostShell(
  options: {
    origin?: string;
    fetchImpl?: typeof fetch;
    target?: Pick<Window, '__glimmetEvent' | '__glimmetClosing' | '__glimmetBytesRoad' | '__glimmetBytes'> &
      BodyRoad &
      Partial<Pick<EventTarget, 'addEventListener'>>;
    unpack?: Unpack | null;
  } = {},
): Shell {
  const origin = options.origin ?? hostOrigin;
  const send = options.fetchImpl ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const target = options.target ?? (globalThis as unknown as Window);
  const hub = createEventHub();
  const unpack = options.unpack === undefined ? workerUnpacker() : options.unpack;
  target.__glimmetEvent = (name, payload) => hub.emit(String(name), payload);
  target.__glimmetClosing = closingHandshake(target, () => hub.emit('closing', null));
  const deliveries = createDeliveries();
  target.__glimmetBytes = deliveries.receive;
  // Asked for only where the extension said it is there, so that every delivery has its taker.
  const road: Record<string, string> = target.__glimmetBytesRoad === true ? { 'x-glimmet-bytes': 'fd' } : {};
  const openBody = bodyRoad(target);

  async function post<T>(command: string, init: RequestInit): Promise<T> {
    let response: Response;
    try {
      response = await send(commandUrl(origin, command), { method: 'POST', ...init });
    } catch {
      throw new Error(`Glimmet couldn’t reach its host for “${command}”.`);
    }
    return answerOf<T>(command, response, unpack, deliveries);
  }

  return {
    isDesktop: true,
    invoke<T>(command: string, args: object = {}): Promise<T> {
      return post<T>(command, {
        headers: { 'content-type': 'application/json', ...road },
        body: JSON.stringify(args),
      });
    },
    async invokeBytes<T>(command: string, bytes: Uint8Array | SentBody, args: object = {}): Promise<T> {
      const headers = { ...bytesCallHeaders(args), ...road };
      if (!(bytes instanceof Uint8Array)) return post<T>(command, { headers: { ...headers, [bodyTicketHeader]: String(bytes.ticket) } });
      // A large body crosses as a memory file where the extension offers it: as the request's own
      // body it is copied several times on its way, and making the request holds the page.
      const ticket = openBody && bytes.length >= bodyRoadFrom ? await sendBodyAhead(openBody, bytes, nextTask) : 0;
      if (ticket > 0) return post<T>(command, { headers: { ...headers, [bodyTicketHeader]: String(ticket) } });
      return post<T>(command, { headers, body: bytes as unknown as BodyInit });
    },
    ...(openBody ? { openBody } : {}),
    listen: hub.listen,
  };
}

/** The shell of a plain browser: no host, so every command is refused and no event comes. */
export function createBrowserShell(): Shell {
  return {
    isDesktop: false,
    invoke: () => Promise.reject(new Error(browserCommandMessage)),
    invokeBytes: () => Promise.reject(new Error(browserCommandMessage)),
    listen: () => () => {},
  };
}

let current: Shell | undefined;

/** The page's shell: the host's inside the desktop program, else the browser's. Made on first use. */
export function getShell(): Shell {
  current ??= runsInDesktopShell() ? createHostShell() : createBrowserShell();
  return current;
}
