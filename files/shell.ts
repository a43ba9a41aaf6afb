/**
 * The page's one door to the host, as every caller sees it: commands that answer or fail with the
 * host's sentence, and events by name. The real doors (the desktop program's, and the browser's
 * stand-in that refuses every command) are the page's; here is the shape they share, the event
 * registry behind them, and the fake that tests use.
 */

import { messageOf } from '../engines/contract';
import type { BodyOut, SentBody } from '../engines/host-door';

export interface Shell {
  /** True when the page runs inside the desktop program. */
  readonly isDesktop: boolean;
  /** Runs a host command with JSON arguments; rejects with the host's sentence. A command that
   * answers raw bytes answers a `Uint8Array`. */
  invoke<T>(command: string, args?: object): Promise<T>;
  /** Runs a host command whose body is raw bytes, or a body already sent (`openBody`); the
   * arguments travel in a header. */
  invokeBytes<T>(command: string, bytes: Uint8Array | SentBody, args?: object): Promise<T>;
  /** A request body written to the host piece by piece, where the desktop program offers that
   * road; null (or absent) where it doesn't. */
  openBody?(): BodyOut | null;
  /** Calls `handler` for every event of that name; answers a function that stops it. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

export type { SentBody } from '../engines/host-door';

type EventHandler = (payload: unknown) => void;

/** A registry of event handlers by name; one handler's failure does not stop the rest. */
export function createEventHub() {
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
    invokeBytes: (command, bytes, args = {}) =>
      bytes instanceof Uint8Array ? run({ command, args, bytes }) : Promise.reject(new Error('This shell takes no body sent ahead.')),
    listen: hub.listen,
    handle: (command, handler) => void table.set(command, handler),
    emit: (event, payload = null) => hub.emit(event, payload),
  };
}
