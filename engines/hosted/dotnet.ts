// The `dotnet` flavor: .NET's System.Text.RegularExpressions in a .NET WebAssembly pack that the
// host serves from its `engine` scheme (folder `dotnet`). The pack's companion assembly
// `GlimmetRegex` carries out a whole run in `Engine.Run` and answers JSON; offsets are UTF-16
// units, .NET's own.

import type { CompileInfo, RegexEngine, RunRequest, RunResult } from '../contract';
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
    const pack = (await importPack(`${base}dotnet.js`, packMissingMessage('.NET', 'dotnet'))) as DotnetPack;
    const runtime = await pack.dotnet.create();
    const exports = await runtime.getAssemblyExports('GlimmetRegex');
    const engineRun = exports.Engine?.Run;
    if (typeof engineRun !== 'function') throw new Error('.NET started but didn’t offer its regex engine');
    return new DotnetRegex(engineRun);
  }

  compile(source: string, flags: string): CompileInfo {
    return compileOnPack('.NET', this.call, source, flags);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runOnPack('.NET', this.call, request, maxMatches);
  }
}
