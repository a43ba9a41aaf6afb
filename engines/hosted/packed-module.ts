// Pyodide fetches its module (9.6 MB) itself, with the web platform's fetch, and the web view takes
// an answer of the host's `engine` scheme 8 KB at a time. The build puts a gzip copy beside the
// module, a third of its size; while Pyodide starts, its fetch of the module is answered from that
// copy, unpacked as it arrives, so the module crosses in a third of the pieces. A pack without the
// copy (one put in place by hand) is fetched as it is.

type Fetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/** What Pyodide's fetch of its module is answered with while it starts. */
export interface PackedModuleFetch {
  /** Answers the module's address from its packed copy; any other address as `fetch` would. */
  fetch: Fetch;
  /** Rejects once the packed copy has arrived damaged (its module can then never be made); otherwise never settles. */
  damaged: Promise<never>;
}

/** What a load fails with when the packed copy of a pack's module arrived damaged. */
export const damagedModuleMessage = 'The Python engine’s module arrived damaged. Put its pack in place again.';

function addressOf(input: RequestInfo | URL): string {
  return typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
}

/** Answers fetches of `moduleUrl` from `moduleUrl` + ".gz" where that is there, through `fetchNow`. */
export function fetchingPackedModule(moduleUrl: string, fetchNow: Fetch): PackedModuleFetch {
  let fail!: (failure: Error) => void;
  const damaged = new Promise<never>((_, reject) => (fail = reject));
  damaged.catch(() => {});
  return {
    damaged,
    fetch: async (input, init) => {
      if (addressOf(input) !== moduleUrl) return fetchNow(input, init);
      const packed = await fetchNow(`${moduleUrl}.gz`);
      if (!packed.ok || !packed.body) return fetchNow(input, init);
      const reader = packed.body.pipeThrough(new DecompressionStream('gzip')).getReader();
      // Pyodide words a failure to make its module only on the console, and then waits for ever:
      // a damaged copy is also told through `damaged`.
      const body = new ReadableStream<Uint8Array>({
        async pull(controller) {
          try {
            const { done, value } = await reader.read();
            if (done) controller.close();
            else controller.enqueue(value);
          } catch (failure) {
            fail(new Error(damagedModuleMessage, { cause: failure }));
            controller.error(failure);
          }
        },
        cancel: (reason) => reader.cancel(reason),
      });
      return new Response(body, { status: 200, headers: { 'Content-Type': 'application/wasm' } });
    },
  };
}
