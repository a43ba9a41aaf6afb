/**
 * The page's one door to the host. Every call into the desktop program goes
 * through a `Shell`: commands travel as same-origin POSTs to
 * `glimmet://localhost/__ipc/<command>`, events arrive through the global
 * function `window.__glimmetEvent(name, payload)` that the host evaluates.
 * Outside the desktop program the browser shell stands in and refuses every
 * command; tests use the fake.
 */

import { messageOf } from '../../engines/contract';

export interface Shell {
  /** True when the page runs inside the desktop program. */
  readonly isDesktop: boolean;
  /** Runs a host command with JSON arguments; rejects with the host's sentence. A command that
   * answers raw bytes answers a `Uint8Array`. */
  invoke<T>(command: string, args?: object): Promise<T>;
  /** Runs a host command whose body is raw bytes; the arguments travel in a header. */
  invokeBytes<T>(command: string, bytes: Uint8Array, args?: object): Promise<T>;
  /** Calls `handler` for every event of that name; answers a function that stops it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

/** The origin the desktop program serves the page and its commands from. */
export const hostOrigin = 'glimmet://localhost';

/** What the browser shell answers for every command. */
export const browserCommandMessage = 'This needs the desktop app.';

type EventHandler = (payload: unknown) => void;

declare global {
  interface Window {
    __glimmetEvent?: (name: string, payload: unknown) => void;
    __glimmetClosing?: (markers: number) => Promise<boolean>;
  }
}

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

/** A registry of event handlers by name; one handler's failure does not stop the rest. */
function createEventHub() {
  const handlers = new Map<string, Set<EventHandler>>();
  return {
    listen(event: string, handler: EventHandler): () => void {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      // Wrap so that the same function listening twice is two listeners.
      const entry: EventHandler = (payload) => handler(payload);
      set.add(entry);
      return () => {
        set!.delete(entry);
      };
    },
    emit(event: string, payload: unknown): void {
      for (const handler of [...(handlers.get(event) ?? [])]) {
        try {
          handler(payload);
        } catch (error) {
          reportError(error);
        }
      }
    },
  };
}

function reportError(error: unknown): void {
  const report = (globalThis as { reportError?: (e: unknown) => void }).reportError;
  if (report) report(error);
  else console.error(error);
}

async function answerOf<T>(command: string, response: Response): Promise<T> {
  if (response.status === 200) {
    // A raw answer (a batch of files' bytes) comes as it is, never through a string.
    if (response.headers.get('content-type')?.startsWith('application/octet-stream')) {
      return new Uint8Array(await response.arrayBuffer()) as T;
    }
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
  return `${origin}/__ipc/${encodeURIComponent(command)}`;
}

/**
 * The shell inside the desktop program. Installs `window.__glimmetEvent`, so
 * create it once; `fetchImpl` and `target` exist for tests.
 */
export function createHostShell(
  options: {
    origin?: string;
    fetchImpl?: typeof fetch;
    target?: Pick<Window, '__glimmetEvent' | '__glimmetClosing'> & Partial<Pick<EventTarget, 'addEventListener'>>;
  } = {},
): Shell {
  const origin = options.origin ?? hostOrigin;
  const send = options.fetchImpl ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const target = options.target ?? (globalThis as unknown as Window);
  const hub = createEventHub();
  target.__glimmetEvent = (name, payload) => hub.emit(String(name), payload);
  target.__glimmetClosing = closingHandshake(target, () => hub.emit('closing', null));

  async function post<T>(command: string, init: RequestInit): Promise<T> {
    let response: Response;
    try {
      response = await send(commandUrl(origin, command), { method: 'POST', ...init });
    } catch {
      throw new Error(`Glimmet couldn’t reach its host for “${command}”.`);
    }
    return answerOf<T>(command, response);
  }

  return {
    isDesktop: true,
    invoke<T>(command: string, args: object = {}): Promise<T> {
      return post<T>(command, {
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(args),
      });
    },
    invokeBytes<T>(command: string, bytes: Uint8Array, args: object = {}): Promise<T> {
      return post<T>(command, {
        headers: {
          'content-type': 'application/octet-stream',
          'x-glimmet-args': encodeURIComponent(JSON.stringify(args)),
        },
        body: bytes as unknown as BodyInit,
      });
    },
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

/** One call a fake shell received. */
export interface FakeCall {
  command: string;
  args: object;
  bytes?: Uint8Array;
}

/** A command's stand-in: answers a value (or a promise of one), or throws to fail with its message. */
export type FakeHandler = (args: object, bytes?: Uint8Array) => unknown;

export interface FakeShell extends Shell {
  /** Every command invoked, in order. */
  readonly calls: FakeCall[];
  /** Sets or replaces the handler of a command. */
  handle(command: string, handler: FakeHandler): void;
  /** Delivers an event to the listeners, as the host would. */
  emit(event: string, payload?: unknown): void;
}

/** A shell for tests: commands answer from `handlers`, unknown ones fail. */
export function createFakeShell(
  handlers: Record<string, FakeHandler> = {},
  options: { isDesktop?: boolean } = {},
): FakeShell {
  const table = new Map(Object.entries(handlers));
  const hub = createEventHub();
  const calls: FakeCall[] = [];

  async function run<T>(call: FakeCall): Promise<T> {
    calls.push(call);
    const handler = table.get(call.command);
    if (!handler) throw new Error(`Unknown command: ${call.command}`);
    try {
      // Round-trip through JSON, as the real host would see and answer it.
      const answer = await handler(JSON.parse(JSON.stringify(call.args)), call.bytes);
      if (answer instanceof Uint8Array) return answer.slice() as T;
      return (answer === undefined ? null : JSON.parse(JSON.stringify(answer))) as T;
    } catch (error) {
      throw new Error(messageOf(error));
    }
  }

  return {
    isDesktop: options.isDesktop ?? true,
    calls,
    invoke: (command, args = {}) => run({ command, args }),
    invokeBytes: (command, bytes, args = {}) => run({ command, args, bytes }),
    listen: hub.listen,
    handle: (command, handler) => void table.set(command, handler),
    emit: (event, payload = null) => hub.emit(event, payload),
  };
}

let current: Shell | undefined;

/** The page's shell: the host's inside the desktop program, else the browser's. Made on first use. */
export function getShell(): Shell {
  current ??= runsInDesktopShell() ? createHostShell() : createBrowserShell();
  return current;
}

/** Replaces the page's shell (tests, or a page that wants a fake). */
export function setShell(shell: Shell): void {
  current = shell;
}
