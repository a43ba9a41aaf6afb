// The `dotnet` flavor: .NET's System.Text.RegularExpressions in a .NET WebAssembly pack that the
// host serves from its `engine` scheme (folder `dotnet`). The pack's companion assembly
// `GlimmetRegex` carries out a whole run in `Engine.Run` and answers JSON; offsets are UTF-16
// units, .NET's own.
//
// The runtime's own module (dotnet.native.wasm, 3 MB) is compiled once for the program: a worker
// that compiled it tells its owner, which hands it to the workers it makes later, so a spare
// loading .NET beside a running one neither fetches nor compiles it again.

import { isTrap, maxLength, messageOf, RuntimeEnded, type CompileInfo, type RegexEngine, type RunRequest, type RunResult } from '../contract';
import type { CompiledModules } from '../hosted/compiled-modules';
import { importPack, packMissingMessage } from '../hosted/pack-import';
import { compileOnPack, runOnPack, type PackCall } from '../hosted/pack-run';

/** `Engine.Run` of the companion assembly: its arguments in order, a JSON text back. */
type EngineRun = (
  pattern: string,
  flags: string,
  text: string,
  replacement: string | null,
  maxMatches: number,
  tests: string[],
  maxLength: number,
) => unknown;

/** What .NET's loader asks of a resource loader: an address, a response, or nothing to fetch as it would. */
type ResourceLoader = (type: string, name: string, defaultUri: string, integrity: string, behavior: string) => string | Promise<Response> | null;

export interface DotnetRuntimeBuilder {
  create(): Promise<{ getAssemblyExports(assembly: string): Promise<{ Engine?: { Run?: EngineRun } }> }>;
  withResourceLoader?(loader: ResourceLoader): DotnetRuntimeBuilder;
}

interface DotnetPack {
  dotnet: DotnetRuntimeBuilder;
}

/**
 * Starts the runtime with its native module taken from `modules` where another worker compiled it
 * (the loader is then answered an empty body in place of the file, which is not fetched), and a
 * module compiled here told to `modules`. .NET compiles that one module while it starts, with
 * `WebAssembly.compileStreaming` of the answer for its address, which is answered here for as long
 * as the start lasts; any other compile goes on as it would. (Where the answer doesn't say it is
 * WebAssembly, as a file read in Node, .NET compiles it otherwise, and nothing is shared.)
 */
export async function createSharingModule<T>(builder: DotnetRuntimeBuilder, modules: CompiledModules | undefined, create: (builder: DotnetRuntimeBuilder) => Promise<T>): Promise<T> {
  const original = WebAssembly.compileStreaming;
  if (!modules || typeof builder.withResourceLoader !== 'function' || typeof original !== 'function') return create(builder);
  let nativeUrl: string | undefined;
  let stand: Response | undefined;
  const withLoader = builder.withResourceLoader((type, _name, defaultUri) => {
    if (type !== 'dotnetwasm') return null;
    nativeUrl = defaultUri;
    if (!modules.get(defaultUri)) return null;
    stand = new Response(new Uint8Array(0), { headers: { 'Content-Type': 'application/wasm' } });
    return Promise.resolve(stand);
  });
  const compileStreaming = async (source: Response | PromiseLike<Response>) => {
    const response = await source;
    const handed = nativeUrl === undefined ? undefined : modules.get(nativeUrl);
    if (response === stand && handed) return handed;
    const module = await original.call(WebAssembly, response);
    if (nativeUrl !== undefined && response.url === nativeUrl) modules.compiled(nativeUrl, module);
    return module;
  };
  WebAssembly.compileStreaming = compileStreaming;
  try {
    return await create(withLoader);
  } finally {
    if (WebAssembly.compileStreaming === compileStreaming) WebAssembly.compileStreaming = original;
  }
}

/**
 * Whether a failure thrown out of the runtime means the runtime is over: its exit (the message
 * "Program terminated with exit(1)" after its collector gave up), an abort or another trap, an
 * allocation the web view refused, or the runtime's own word that it has exited. A .NET exception
 * is no such failure: `Engine.Run` answers those.
 */
export function endsRuntime(failure: unknown): boolean {
  if (isTrap(failure)) return true;
  const name = typeof failure === 'object' && failure !== null ? (failure as { name?: unknown }).name : undefined;
  return name === 'ExitStatus' || /^Program terminated with exit\(|runtime already exited|^Aborted\(|out of memory/i.test(messageOf(failure));
}

/** The .NET adapter: calls the pack's `Engine.Run` for each request. */
export class DotnetRegex implements RegexEngine {
  private readonly call: (args: PackCall) => unknown;
  /** Why the runtime ended, once it has: it is never called again. */
  private ended: RuntimeEnded | null = null;

  constructor(engineRun: EngineRun) {
    this.call = (a) => {
      if (this.ended) throw this.ended;
      try {
        return engineRun(a.pattern, a.flags, a.text, a.replacement, a.maxMatches, a.tests, a.maxLength);
      } catch (failure) {
        if (!endsRuntime(failure)) throw failure;
        this.ended = new RuntimeEnded(failure);
        throw this.ended;
      }
    };
  }

  /**
   * Imports the pack's `dotnet.js` from `base` (ending in "/"), starts the runtime and takes the
   * assembly's exports. The runtime's module is taken from `modules` where it holds it, and told
   * to it once compiled here.
   */
  static async load(base: string, modules?: CompiledModules): Promise<DotnetRegex> {
    // In a worker, .NET's loader takes itself for one of the runtime's own threads, and waits for
    // its main thread to hand it the configuration, unless the worker had no message handler when
    // the loader ran or is marked as a worker that runs a whole runtime of its own (a "sidecar").
    // The matching and grep workers have their handlers by then, so they are marked.
    (globalThis as { dotnetSidecar?: boolean }).dotnetSidecar = true;
    const pack = (await importPack(`${base}dotnet.js`, packMissingMessage('.NET', 'dotnet'))) as DotnetPack;
    const runtime = await createSharingModule(pack.dotnet, modules, (builder) => builder.create());
    const exports = await runtime.getAssemblyExports('GlimmetRegex');
    const engineRun = exports.Engine?.Run;
    if (typeof engineRun !== 'function') throw new Error('.NET started but didn’t offer its regex engine');
    // The first call binds the export and runs Regex's own start-up in the interpreter, which
    // takes a second or more: done here, it is part of the load, and the user's first run is as
    // quick as the next.
    engineRun('(?<w>a)(b)?', 'gi', 'ab A', '$1${w}', 2, ['a'], maxLength);
    // Then a few thousand characters with many matches, found and replaced: the runtime makes its
    // quicker code for the methods a run spends its time in only once they have run often, which a
    // short text never brings about, and without it the first run on a long text is the slowest.
    const sample = 'ab 12 A-bc 2024-01-02 x\n'.repeat(200);
    engineRun('(?<w>[a-z]+)(\\d)?|(\\d{2,4})-(\\d+)', 'gm', sample, '$1${w}', 20_000, ['a'], maxLength);
    engineRun('(?<w>[a-z]+)(\\d)?|(\\d{2,4})-(\\d+)', 'gim', sample, null, 20_000, ['ab'], maxLength);
    return new DotnetRegex(engineRun);
  }

  compile(source: string, flags: string): CompileInfo {
    return compileOnPack('.NET', this.call, source, flags);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runOnPack('.NET', this.call, request, maxMatches);
  }
}
