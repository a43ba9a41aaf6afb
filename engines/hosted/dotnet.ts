// The `dotnet` flavor: .NET's System.Text.RegularExpressions in a .NET WebAssembly pack that the
// host serves from its `engine` scheme (folder `dotnet`). The pack's companion assembly
// `GlimmetRegex` carries out a whole run in `Engine.Run` and answers JSON; offsets are UTF-16
// units, .NET's own.

import { maxLength, type CompileInfo, type RegexEngine, type RunRequest, type RunResult } from '../contract';
import { importPack, packMissingMessage } from './pack-import';
import { compileOnPack, runOnPack, type PackCall } from './pack-run';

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

interface DotnetPack {
  dotnet: { create(): Promise<{ getAssemblyExports(assembly: string): Promise<{ Engine?: { Run?: EngineRun } }> }> };
}

/** The .NET adapter: calls the pack's `Engine.Run` for each request. */
export class DotnetRegex implements RegexEngine {
  private readonly call: (args: PackCall) => unknown;

  constructor(engineRun: EngineRun) {
    this.call = (a) => engineRun(a.pattern, a.flags, a.text, a.replacement, a.maxMatches, a.tests, a.maxLength);
  }

  /** Imports the pack's `dotnet.js` from `base` (ending in "/"), starts the runtime and takes the assembly's exports. */
  static async load(base: string): Promise<DotnetRegex> {
    // In a worker, .NET's loader takes itself for one of the runtime's own threads, and waits for
    // its main thread to hand it the configuration, unless the worker had no message handler when
    // the loader ran or is marked as a worker that runs a whole runtime of its own (a "sidecar").
    // The matching and grep workers have their handlers by then, so they are marked.
    (globalThis as { dotnetSidecar?: boolean }).dotnetSidecar = true;
    const pack = (await importPack(`${base}dotnet.js`, packMissingMessage('.NET', 'dotnet'))) as DotnetPack;
    const runtime = await pack.dotnet.create();
    const exports = await runtime.getAssemblyExports('GlimmetRegex');
    const engineRun = exports.Engine?.Run;
    if (typeof engineRun !== 'function') throw new Error('.NET started but didn’t offer its regex engine');
    // The first call binds the export and runs Regex's own start-up in the interpreter, which
    // takes a second or more: done here, it is part of the load, and the user's first run is as
    // quick as the next.
    engineRun('(?<w>a)(b)?', 'gi', 'ab A', '$1${w}', 2, ['a'], maxLength);
    return new DotnetRegex(engineRun);
  }

  compile(source: string, flags: string): CompileInfo {
    return compileOnPack('.NET', this.call, source, flags);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runOnPack('.NET', this.call, request, maxMatches);
  }
}
