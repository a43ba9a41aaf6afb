// Pyodide fetches its module (9.6 MB) itself, with the web platform's fetch, and the web view takes
// an answer of the host's `engine` scheme 8 KB at a time. The build puts a gzip copy beside the
// module, a third of its size; while Pyodide starts, its fetch of the module is answered from that
// copy, unpacked as it arrives, so the module crosses in a third of the pieces. A pack without the
// copy (one put in place by hand) is fetched as it is.
//
// Pyodide compiles its module only once it is ready to make the runtime, which on a start from a
// kept snapshot is once the snapshot's length is known. The module is compiled here instead, from
// the moment Pyodide first asks for it, and Pyodide's instantiation of the answer is handed the
// compiled module. A second start in the same load (a snapshot that failed to restore) gets the
// same compiled module, and the pack's other files are fetched once too.
//
// A module compiled in another worker may be handed in instead (compiled-modules.ts).

import type { CompiledModules } from './compiled-modules';

type Fetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;
type InstantiateStreaming = typeof WebAssembly.instantiateStreaming;

/** What Pyodide's fetches and its instantiation of its module are answered with while it starts. */
export interface PackedModuleFetch {
  /** Answers the module's address with a compiled module; any other address under the pack as `fetch` would, each fetched once. */
  fetch: Fetch;
  /** Instantiates the compiled module for an answer of `fetch`; anything else as WebAssembly's own would. */
  instantiateStreaming: InstantiateStreaming;
  /** Rejects once the module arrived damaged (its runtime can then never be made); otherwise never settles. */
  damaged: Promise<never>;
}

/** What a load fails with when the packed copy of a pack's module arrived damaged. */
export const damagedModuleMessage = 'The Python engine’s module arrived damaged. Put its pack in place again.';

function addressOf(input: RequestInfo | URL): string {
  return typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
}

/** A response's status, headers and whole body, to answer the same fetch again. */
interface HeldAnswer {
  status: number;
  headers: Headers;
  body: ArrayBuffer;
}

/**
 * Answers fetches of `moduleUrl` with a module compiled from `moduleUrl` + ".gz" where that is
 * there (else from `moduleUrl`), through `fetchNow`; other addresses beginning with the pack's
 * folder are fetched once and answered again from what came. A module `modules` holds for
 * `moduleUrl` is used as it is, and one compiled here is told to it. `instantiate` and `compile`
 * are WebAssembly's own by default.
 */
export function fetchingPackedModule(
  moduleUrl: string,
  fetchNow: Fetch,
  instantiate: InstantiateStreaming = WebAssembly.instantiateStreaming.bind(WebAssembly),
  compile: (source: Response) => Promise<WebAssembly.Module> = compileResponse,
  modules?: CompiledModules,
): PackedModuleFetch {
  let fail!: (failure: Error) => void;
  const damaged = new Promise<never>((_, reject) => (fail = reject));
  damaged.catch(() => {});
  const folder = moduleUrl.slice(0, moduleUrl.lastIndexOf('/') + 1);

  let compiled: Promise<WebAssembly.Module> | undefined;
  const compileModule = () =>
    (compiled ??= (async () => {
      const handed = modules?.get(moduleUrl);
      if (handed) return handed;
      let module: WebAssembly.Module;
      try {
        const packed = await fetchNow(`${moduleUrl}.gz`);
        let body: ReadableStream<Uint8Array> | null;
        if (packed.ok && packed.body) {
          body = packed.body.pipeThrough(new DecompressionStream('gzip'));
        } else {
          const plain = await fetchNow(moduleUrl);
          if (!plain.ok) throw new Error(`the module was not there (${plain.status})`);
          body = plain.body;
        }
        module = await compile(new Response(body, { status: 200, headers: { 'Content-Type': 'application/wasm' } }));
      } catch (failure) {
        // Pyodide words a failure to make its module only on the console, and then waits for ever:
        // a damaged module is also told through `damaged`.
        const error = new Error(damagedModuleMessage, { cause: failure });
        fail(error);
        throw error;
      }
      modules?.compiled(moduleUrl, module);
      return module;
    })());
  // Answers handed to Pyodide for the module, each standing for the module compiled here.
  const standIns = new WeakSet<Response>();

  const held = new Map<string, Promise<HeldAnswer>>();
  const fetchOnce = async (url: string): Promise<Response> => {
    let answer = held.get(url);
    if (!answer) {
      answer = fetchNow(url).then(async (response) => ({ status: response.status, headers: response.headers, body: await response.arrayBuffer() }));
      held.set(url, answer);
      // A failed fetch is not held: the next one tries again.
      answer.catch(() => held.delete(url));
    }
    const { status, headers, body } = await answer;
    return new Response(body.slice(0), { status, headers });
  };

  return {
    damaged,
    fetch: async (input, init) => {
      const url = addressOf(input);
      if (url === moduleUrl) {
        compileModule().catch(() => {});
        const standIn = new Response(null, { status: 200, headers: { 'Content-Type': 'application/wasm' } });
        standIns.add(standIn);
        return standIn;
      }
      if (url.startsWith(folder) && !(input instanceof Request) && (init?.method ?? 'GET') === 'GET') return fetchOnce(url);
      return fetchNow(input, init);
    },
    instantiateStreaming: async (source, imports) => {
      const response = await source;
      if (!standIns.has(response)) return instantiate(response, imports);
      const module = await compileModule();
      return { module, instance: await WebAssembly.instantiate(module, imports) };
    },
  };
}

/** Compiles a module from a response, as it arrives where the platform can. */
function compileResponse(source: Response): Promise<WebAssembly.Module> {
  if (typeof WebAssembly.compileStreaming === 'function') return WebAssembly.compileStreaming(source);
  return source.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
}
