// The engines the conversion sweeps run patterns on: for every flavor the program's own engine,
// loaded in Node as the program loads it (the WebAssembly modules and Emacs* and VBScript* through
// the loader table, Python's and .NET's packs, Java through the companion on the installed JDK),
// and JavaScript in Node. A flavor whose engine can't be had here (no JDK, no .NET pack) is left
// out of the sweep, and said so.

import { fileURLToPath } from 'node:url';
import type { RegexEngine, RunResult } from '../../../engines/contract';
import { DotnetRegex } from '../../../engines/dotnet/dotnet';
import { InstalledJava } from '../../../engines/java/installed';
import { javaAvailable, nodeJavaHost } from '../../../engines/java/node-host';
import { runJavaScriptFlavor } from '../../../engines/javascript/run';
import { PythonRe } from '../../../engines/python/python';
import { builtEngineLoading } from '../../../engines/wasm/built-loading';
import { keepFlavorFlags, type FlavorId } from '../../../flavors/registry';
import { messageOf } from '../../../engines/contract';
import { startRunClock, stopRunClock } from '../../../engines/run-deadline';
import { top } from '../runner';

/** One run on a flavor's engine: every match (with g) or the first, with its groups. */
export type FlavorRun = (pattern: string, flags: string, text: string) => RunResult;

export interface ConversionEngines {
  /** The flavors whose engine runs here. */
  readonly flavors: readonly FlavorId[];
  /** Why each flavor left out could not run. */
  readonly missing: ReadonlyMap<FlavorId, string>;
  run(flavor: FlavorId, pattern: string, flags: string, text: string): RunResult;
  end(): void;
}

/** The most matches a run keeps: enough for the short texts the sweeps try. */
const keep = 200;

const loading = builtEngineLoading();

/**
 * How long one run may take, in milliseconds. A generated pattern can backtrack for hours; past
 * this an engine that watches the run clock (Python's, and the modules that call out while they
 * match) gives up, as it does in the program, and the run decides nothing.
 */
const runLimit = 5_000;

/** An engine's runs, held to `runLimit`, which answer a failure for an engine that throws. */
function runsOf(engine: RegexEngine, flavor: FlavorId): FlavorRun {
  return (pattern, flags, text) => {
    startRunClock(runLimit);
    try {
      return engine.run({ flavor, source: pattern, flags: keepFlavorFlags(flavor, flags), text }, keep);
    } catch (error) {
      return { ok: false, error: `the engine threw: ${messageOf(error)}` };
    } finally {
      stopRunClock();
    }
  };
}

/** Loads the engines of `flavors`; those that can't be had are listed in `missing`. */
export async function conversionEngines(flavors: readonly FlavorId[]): Promise<ConversionEngines> {
  const runs = new Map<FlavorId, FlavorRun>();
  const missing = new Map<FlavorId, string>();
  let java: ReturnType<typeof nodeJavaHost> | null = null;
  for (const flavor of flavors) {
    try {
      if (flavor === 'javascript') {
        runs.set(flavor, (pattern, flags, text) => runJavaScriptFlavor({ flavor, source: pattern, flags: keepFlavorFlags(flavor, flags), text }, keep, false));
      } else if (flavor === 'python') {
        runs.set(flavor, runsOf(await PythonRe.load(fileURLToPath(new URL('../../../node_modules/pyodide/', import.meta.url))), flavor));
      } else if (flavor === 'dotnet') {
        runs.set(flavor, runsOf(await DotnetRegex.load(`${top}build/engines/dotnet/`), flavor));
      } else if (flavor === 'java') {
        if (!javaAvailable()) throw new Error('no JDK, or the companion’s jar is not built');
        java = nodeJavaHost();
        runs.set(flavor, runsOf(await InstalledJava.load(java), flavor));
      } else {
        const engine = await loading.loadEngine(flavor);
        if (!engine) throw new Error('no engine');
        runs.set(flavor, runsOf(engine, flavor));
      }
    } catch (error) {
      missing.set(flavor, messageOf(error));
    }
  }
  return {
    flavors: flavors.filter((f) => runs.has(f)),
    missing,
    run: (flavor, pattern, flags, text) => runs.get(flavor)!(pattern, flags, text),
    end: () => java?.end(),
  };
}
