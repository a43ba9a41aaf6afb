// The one door to the desktop program's host, for the page and its workers: the address of the
// host's commands as seen from code served by the program, and the way a command's arguments
// travel. A call with JSON
// arguments posts them as its body; a call that carries bytes posts the bytes as its body and its
// arguments, as JSON, in the header `x-glimmet-args`. Outside the desktop program there is no host
// and no door.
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

/**
 * A command that carries bytes, answered synchronously as bytes: only a worker may make it. Answers
 * the status and the answer's bytes (the host's sentence, for a status other than 200).
 */
export function callWithBytesNow(commands: string, command: string, args: object, body: ArrayBuffer): { status: number; bytes: ArrayBuffer } {
  const xhr = new XMLHttpRequest();
  xhr.open('POST', `${commands}${command}`, false);
  // A worker's synchronous request may take its answer as bytes.
  xhr.responseType = 'arraybuffer';
  for (const [name, value] of Object.entries(bytesCallHeaders(args))) xhr.setRequestHeader(name, value);
  xhr.send(body);
  return { status: xhr.status, bytes: xhr.response as ArrayBuffer };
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
