// The one door to the desktop program's host, for the page and its workers: the address of the
// host's commands as seen from code served by the program, and the way a command's arguments
// travel. A call with JSON
// arguments posts them as its body; a call that carries bytes posts the bytes as its body and its
// arguments, as JSON, in the header `x-glimmet-args`. Outside the desktop program there is no host
// and no door.
//
// A large request body may go to the host ahead of its command, by the road the desktop program's
// web-process extension offers the page (`bodyRoad`): written piece by piece into a memory file
// that the host keeps under a ticket, which the command then names in the header `x-glimmet-body`
// in place of its body. Such a body doesn't cross the web view's own way for request bodies,
// which copies it several times and holds the web process meanwhile.
//
// A worker's name is its session with the host: the host ties the runs it carries out for a
// worker to that session, so that an owner that ends the worker can have them stopped.

/** The desktop program's own page protocol, and the host name under which a web view addresses custom schemes. */
export const pageProtocol = 'glimmet:';
export const shellHostName = 'glimmet.localhost';

/** Where the host's commands are, under the program's own origin. */
export const commandsPath = '/__ipc/';

/** The address of the host's commands for code served from `base`, ending in "/"; undefined outside the desktop program. */
export function hostCommandsUrl(base: string): string | undefined {
  const url = new URL(base);
  if (url.protocol !== pageProtocol && url.hostname !== shellHostName) return undefined;
  return `${url.protocol}//${url.host}${commandsPath}`;
}

/** The request of a command whose arguments go as a JSON body. */
export function jsonCall(args: object): { method: 'POST'; headers: Record<string, string>; body: string } {
  return { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) };
}

/** The headers of a command that carries bytes, its arguments in the header the host reads them from. */
export function bytesCallHeaders(args: object): Record<string, string> {
  return { 'content-type': 'application/octet-stream', 'x-glimmet-args': encodeURIComponent(JSON.stringify(args)) };
}

/** The header that names a body sent ahead by its ticket. */
export const bodyTicketHeader = 'x-glimmet-body';

/**
 * A command that carries bytes, answered synchronously as bytes: only a worker may make it. The
 * body is the bytes, or a body sent ahead, named by its ticket. Answers the status and the
 * answer's bytes (the host's sentence, for a status other than 200).
 */
export function callWithBytesNow(commands: string, command: string, args: object, body: ArrayBuffer | SentBody): { status: number; bytes: ArrayBuffer } {
  const xhr = new XMLHttpRequest();
  xhr.open('POST', `${commands}${command}`, false);
  // A worker's synchronous request may take its answer as bytes.
  xhr.responseType = 'arraybuffer';
  for (const [name, value] of Object.entries(bytesCallHeaders(args))) xhr.setRequestHeader(name, value);
  if (body instanceof ArrayBuffer) {
    xhr.send(body);
  } else {
    xhr.setRequestHeader(bodyTicketHeader, String(body.ticket));
    xhr.send();
  }
  return { status: xhr.status, bytes: xhr.response as ArrayBuffer };
}

/** A body the host holds for the next command that names it. */
export interface SentBody {
  ticket: number;
}

/** A request body on its way to the host, written piece by piece. */
export interface BodyOut {
  /** Appends a copy of the bytes; false once the body has failed (it then can't be sent). */
  write(bytes: Uint8Array): boolean;
  /** Hands the body to the host: the ticket it is kept under (0 when that failed) and the
   * SHA-256 of its bytes in lower-case hexadecimal. */
  send(): Promise<SentBody & { digest: string }>;
  /** Lets the body go unsent. */
  discard(): void;
}

/** What the desktop program's extension sets on the page's global object for bodies sent ahead. */
export interface BodyRoad {
  /** A new body's number; 0 when none can be made. */
  __glimmetBodyOpen?: () => number;
  /** Appends bytes (a view from the start of its buffer); false once the body has failed. */
  __glimmetBodyWrite?: (body: number, bytes: Uint8Array) => boolean;
  /** Sends the body; `done` gets its ticket (0 when that failed) and the SHA-256 of its bytes.
   * Without `done` the body is let go unsent. */
  __glimmetBodySend?: (body: number, done?: (ticket: number, digest: string) => void) => boolean;
}

/** A request body of this many bytes or more goes to the host ahead, where the road is there. */
export const bodyRoadFrom = 1_048_576;

/** The most bytes handed to the road in one task. */
const bodyPiece = 4 * 1024 * 1024;

/** The extension's road for request bodies on `target`, or null where it isn't there. */
export function bodyRoad(target: BodyRoad): (() => BodyOut | null) | null {
  const { __glimmetBodyOpen: open, __glimmetBodyWrite: write, __glimmetBodySend: send } = target;
  if (typeof open !== 'function' || typeof write !== 'function' || typeof send !== 'function') return null;
  return () => {
    const body = open();
    if (!(body > 0)) return null;
    // The road takes views from the start of their buffer, and pins the buffer for good: the bytes
    // go through this one, so that the caller's own buffer stays free to be handed on.
    let scratch: Uint8Array | null = null;
    return {
      write(bytes) {
        scratch = scratch && scratch.length >= bytes.length ? scratch : new Uint8Array(Math.max(bytes.length, 65_536));
        scratch.set(bytes);
        return write(body, scratch.subarray(0, bytes.length));
      },
      send: () =>
        new Promise((resolve) => {
          if (!send(body, (ticket, digest) => resolve({ ticket, digest }))) resolve({ ticket: 0, digest: '' });
        }),
      discard: () => void send(body),
    };
  };
}

/**
 * Sends `bytes` ahead by the road `open` opens, a piece a task (`between` waits for the next
 * task): answers the ticket, or 0 when the road failed or opened no body. A body no longer
 * `wanted` before a piece is let go unsent, answering 0: the host would keep it for nobody.
 */
export async function sendBodyAhead(
  open: () => BodyOut | null,
  bytes: Uint8Array,
  between: () => Promise<void>,
  wanted: () => boolean = () => true,
): Promise<number> {
  const body = open();
  if (!body) return 0;
  let written = true;
  for (let at = 0; written && at < bytes.length; at += bodyPiece) {
    if (at > 0) await between();
    if (!wanted()) {
      body.discard();
      return 0;
    }
    written = body.write(bytes.subarray(at, at + bodyPiece));
  }
  // Sent even after a failed write, which lets the extension close it.
  const sent = await body.send();
  return written ? sent.ticket : 0;
}

const sessionPrefix = 'glimmet-session-';

/** A fresh worker name that is also a session. */
export function newSessionName(): string {
  return `${sessionPrefix}${crypto.randomUUID()}`;
}

/** The session of the worker running this code: its name when an owner gave it one, else a fresh one. */
export function ownSession(scope: { name?: unknown } = globalThis as { name?: unknown }): string {
  return typeof scope.name === 'string' && scope.name.startsWith(sessionPrefix) ? scope.name : newSessionName();
}
