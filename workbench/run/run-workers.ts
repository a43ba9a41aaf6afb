// The run loop's matching workers: the one that runs, and a spare that loads an engine beside it
// to take over when a run is stopped. Only the running worker's messages reach the loop. A worker
// is known to hold the engines it loaded for a run or was asked to load ahead; a run sent to a
// worker without its engine waits as a load, for a worker busy loading may tell of it only later.
// A runtime's module that one worker compiled is handed to every worker made after it, so the spare
// neither fetches nor compiles it again beside the running worker; every other engine module the
// workers ask for is compiled once by the program for all of them, so a worker that replaces a
// stopped one loads its engine again without compiling it.

import type { WorkerRunRequest } from '../../engines/contract';
import type { MatchingMessage } from '../../engines/matching';
import { engineFor } from '../../engines/loaders';
import { isCompiledModuleMessage, programRuntimes, type CompiledModuleMessage } from '../../engines/hosted/compiled-modules';
import type { PackedRequestField } from '../../engines/packed-matches';
import type { TextEdit } from '../../engines/text-edits';
import { answerModuleWanted, isModuleWanted, programModules, shareModulesMessage } from '../../engines/shared-modules';
import { takeBodies } from '../../engines/host-bodies';
import { programEngines } from '../../engines/loaded-engines';

/** The part of a `Worker` the loop uses. */
export interface WorkerLike {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: { message?: string; preventDefault(): void }) => void) | null;
}

/** The changes from a document the worker holds to the current one, and the current one's length. */
export interface TextEditsSince {
  edits: TextEdit[];
  length: number;
}

/** A text sent whole: the string, or its Latin-1 bytes (none from 0x80 to 0x9F), which the worker
 * decodes itself, so that the page doesn't copy a large string into the message. */
export type WholeText = string | Uint8Array;

/** What the running worker tells the loop. */
export interface WorkerEvents {
  /**
   * A run's progress or its answer. A result may carry its positions packed; they are read only
   * once the answer is known to be shown, so answers dropped while the user types cost nothing to
   * read, and records are made only when a reader asks for them.
   */
  reply(reply: MatchingMessage): void;
  /** It has loaded the engine it was asked to load ahead. */
  warmedUp(): void;
  /** It has compiled a runtime's module, which the workers made from now on are handed. */
  compiledModule(): void;
  /** Its code failed. */
  crashed(message: string | undefined): void;
}

export interface Workers {
  /**
   * Posts `request` to the running worker, with the text (read by `text`) when that worker does not
   * hold `document`; or, where `edits` can tell them, only the changes from the document it holds.
   * A text given as Latin-1 bytes is handed over with their buffer.
   * Answers the flavor whose engine the worker must load first: the one it is
   * loading ahead, or the request's own when the worker is not known to hold it; else undefined.
   */
  send(request: WorkerRunRequest, document: unknown, text: () => WholeText, edits?: (since: unknown) => TextEditsSince | null): string | undefined;
  /** The length of the text the running worker holds. */
  readonly sentLength: number;
  /** Whether the last request sent carried the whole text. */
  readonly sentWhole: boolean;
  /** The flavor whose engine the spare loads or holds, or null without a spare. */
  readonly spareFlavor: string | null;
  /** The running worker holds `flavor`'s engine: it answered a run of it. */
  markHeld(flavor: string): void;
  /** Whether the running worker is known to hold `flavor`'s engine. */
  holds(flavor: string): boolean;
  /** The running worker may have lost its text (its code failed): the next request carries it. */
  forgetText(): void;
  /**
   * Ends the running worker. The spare takes over when it holds `spareOf`'s engine (answering
   * true); otherwise a new worker starts and begins loading `loadAhead`'s engine, if given.
   */
  replace(spareOf: string | null, loadAhead: string | null): boolean;
  /** The flavor whose engine the running worker loads ahead, or null. */
  readonly warmingFlavor: string | null;
  /**
   * Stops using the running worker, which is loading an engine for a run no longer wanted, and
   * starts a new one. With `keepAs`, the old worker goes on loading that flavor's engine as the
   * spare (in place of any other); otherwise it ends.
   */
  setAside(keepAs: string | null): void;
  /**
   * When the spare holds or loads `flavor`'s engine and the running worker is not known to hold
   * it, the spare becomes the running worker and the old one ends; answers whether it did.
   */
  takeSpare(flavor: string): boolean;
  /** Starts a spare loading `flavor`'s engine, in place of any spare of another. */
  keepSpare(flavor: string): void;
  dropSpare(): void;
}

/** Makes the workers; the running one at once. */
export function createWorkers(makeWorker: () => WorkerLike, events: WorkerEvents): Workers {
  let running: WorkerLike;
  // The document last sent to the running worker; null when it holds none we know of.
  let sentDocument: unknown = null;
  let sentLength = 0;
  let sentWhole = false;
  let spare: WorkerLike | null = null;
  let spareFlavor: string | null = null;
  // The workers still loading an engine they were asked to load ahead, with its flavor.
  const warming = new Map<WorkerLike, string>();
  // The flavors whose engines each worker is known to hold.
  const holding = new WeakMap<WorkerLike, Set<string>>();
  // The runtime modules the workers compiled, by the address each was compiled from.
  const compiled = new Map<string, CompiledModuleMessage>();

  const holds = (target: WorkerLike, flavor: string) => holding.get(target)?.has(flavor) === true;
  function markHeld(target: WorkerLike, flavor: string) {
    programEngines().mark(flavor);
    const held = holding.get(target) ?? new Set<string>();
    held.add(flavor);
    holding.set(target, held);
  }

  /** A worker whose messages count only while it is the running one. */
  function newWorker(): WorkerLike {
    const own = makeWorker();
    own.postMessage(shareModulesMessage);
    const bodies = takeBodies(own, () => own === running || own === spare);
    for (const module of compiled.values()) own.postMessage(module);
    own.onmessage = (event) => {
      if (isModuleWanted(event.data)) return answerModuleWanted(own, event.data, programModules());
      if (bodies?.(event.data)) return;
      if (isCompiledModuleMessage(event.data)) {
        compiled.set(event.data.compiledModule, event.data);
        // The engine clients' workers are handed it too.
        programRuntimes().keep(event.data);
        if (own === running) events.compiledModule();
        return;
      }
      const reply = event.data as MatchingMessage;
      if (reply.id === 0 && !('loading' in reply) && !('loaded' in reply) && !('carrying' in reply) && !('carried' in reply)) {
        // The answer to a load ahead: an id no request has, so it is never shown.
        const flavor = warming.get(own);
        if (flavor !== undefined && !('unavailable' in reply)) markHeld(own, flavor);
        warming.delete(own);
        if (own === running) events.warmedUp();
      } else if (own === running) {
        events.reply(reply);
      }
    };
    own.onerror = (event) => {
      event.preventDefault();
      if (own === running) events.crashed(event.message);
    };
    return own;
  }

  function use(next: WorkerLike) {
    running = next;
    sentDocument = null;
  }

  function warmUp(target: WorkerLike, flavor: string) {
    target.postMessage({ id: 0, flavor, source: '', flags: '', text: '' });
    warming.set(target, flavor);
  }

  function dropSpare() {
    if (spare !== null) warming.delete(spare);
    spare?.terminate();
    spare = null;
    spareFlavor = null;
  }

  use(newWorker());

  return {
    send(request, document, text, edits) {
      // The page holds the text: a replaced text comes as its replacements where it can.
      const message: WorkerRunRequest & PackedRequestField = { ...request, packed: true, replacedAsInserts: true };
      const transfer: ArrayBuffer[] = [];
      sentWhole = false;
      if (document !== sentDocument) {
        const changed = sentDocument !== null ? edits?.(sentDocument) : null;
        if (changed) {
          message.edits = changed.edits;
          sentLength = changed.length;
        } else {
          const whole = text();
          if (typeof whole === 'string') message.text = whole;
          else {
            message.textLatin1 = whole;
            transfer.push(whole.buffer as ArrayBuffer);
          }
          sentLength = whole.length;
          sentWhole = true;
        }
        sentDocument = document;
      }
      running.postMessage(message, transfer);
      const mustLoad = engineFor(request.flavor) !== undefined && !holds(running, request.flavor);
      return warming.get(running) ?? (mustLoad ? request.flavor : undefined);
    },
    get sentLength() {
      return sentLength;
    },
    get sentWhole() {
      return sentWhole;
    },
    get spareFlavor() {
      return spareFlavor;
    },
    markHeld(flavor) {
      markHeld(running, flavor);
    },
    holds(flavor) {
      return holds(running, flavor);
    },
    forgetText() {
      sentDocument = null;
    },
    replace(spareOf, loadAhead) {
      warming.delete(running);
      running.terminate();
      if (spareOf !== null && spare !== null && spareFlavor === spareOf) {
        const next = spare;
        spare = null;
        spareFlavor = null;
        use(next);
        return true;
      }
      use(newWorker());
      if (loadAhead !== null) warmUp(running, loadAhead);
      return false;
    },
    get warmingFlavor() {
      return warming.get(running) ?? null;
    },
    setAside(keepAs) {
      const old = running;
      warming.delete(old);
      if (keepAs === null) {
        old.terminate();
      } else {
        dropSpare();
        spare = old;
        spareFlavor = keepAs;
        // Its answer to this tells when the load it began for the run has ended.
        warmUp(old, keepAs);
      }
      use(newWorker());
    },
    takeSpare(flavor) {
      if (spare === null || spareFlavor !== flavor || holds(running, flavor)) return false;
      warming.delete(running);
      running.terminate();
      const next = spare;
      spare = null;
      spareFlavor = null;
      use(next);
      return true;
    },
    keepSpare(flavor) {
      if (spare !== null && spareFlavor === flavor) return;
      dropSpare();
      spare = newWorker();
      spareFlavor = flavor;
      warmUp(spare, flavor);
    },
    dropSpare,
  };
}

/**
 * The worker made by `make`, its messages held while `waiting()` answers a promise (work that waits
 * for a frame, say) and then handed on in the order they came: showing a run's answer between a
 * key and its frame would hold that frame back.
 */
export function holdingMessages(make: () => WorkerLike, waiting: () => Promise<void> | null): WorkerLike {
  const worker = make();
  const held: { data: unknown }[] = [];
  const holding: WorkerLike = {
    postMessage: (message, transfer) => worker.postMessage(message, transfer),
    terminate: () => worker.terminate(),
    onmessage: null,
    onerror: null,
  };
  function handOn(): void {
    const wait = waiting();
    if (wait !== null) return void wait.then(handOn);
    while (held.length > 0) {
      const event = held.shift()!;
      try {
        holding.onmessage?.(event);
      } catch (error) {
        // The ones after it still go, once the error has been reported.
        if (held.length > 0) queueMicrotask(handOn);
        throw error;
      }
    }
  }
  worker.onmessage = (event) => {
    held.push(event);
    if (held.length === 1) handOn();
  };
  worker.onerror = (event) => holding.onerror?.(event);
  return holding;
}
