// Java runs belong to the worker that asked for them: the worker's name is its session with the
// host. An owner that ends a worker (its run took too long, or it is no longer needed) tells the
// host, which kills the companion still running one of that worker's runs; without this a runaway
// pattern would keep a JVM busy long after its worker was gone.

const sessionPrefix = 'glimmet-session-';

/** A fresh worker name that is also a session. */
export function newSessionName(): string {
  return `${sessionPrefix}${crypto.randomUUID()}`;
}

/** The session of the worker running this code: its name when an owner gave it one, else a fresh one. */
export function ownSession(scope: { name?: unknown } = globalThis as { name?: unknown }): string {
  return typeof scope.name === 'string' && scope.name.startsWith(sessionPrefix) ? scope.name : newSessionName();
}

/** The address of the host's commands for code served from `base`, ending in "/"; undefined outside the desktop program. */
export function hostCommandsUrl(base: string): string | undefined {
  const url = new URL(base);
  if (url.protocol !== 'glimmet:' && url.hostname !== 'glimmet.localhost') return undefined;
  return `${url.protocol}//${url.host}/__ipc/`;
}

/** Tells the host that the worker of `session` has ended. Never fails. */
export function endSession(session: string, base: string = globalThis.location?.href ?? ''): void {
  let commands: string | undefined;
  try {
    commands = hostCommandsUrl(base);
  } catch {
    return;
  }
  if (commands === undefined) return;
  fetch(`${commands}stop_java`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ session }) }).catch(() => {});
}

/** The part of a worker this module touches. */
interface Terminable {
  terminate(): void;
}

/**
 * A worker made by `make` under a session name, whose `terminate` also ends its session with the
 * host.
 */
export function withSession<W extends Terminable>(make: (name: string) => W): W {
  const name = newSessionName();
  const worker = make(name);
  const terminate = worker.terminate.bind(worker);
  worker.terminate = () => {
    terminate();
    endSession(name);
  };
  return worker;
}
