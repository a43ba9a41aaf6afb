// The workbench's own answers in Node: the engine adapters the page runs, loaded from the built
// engine modules (Java's on the installed JDK), or undefined when a flavor's engine isn't part of
// this build.

import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { RegexEngine, RunRequest, RunResult } from '../../engines/contract';
import { runJavaScriptFlavor } from '../../engines/javascript/run';
import { engineFor, engineLoaders, provideEmulatedEngines, type EngineFiles } from '../../engines/loaders';
import { emulatedEngines } from '../../emulated/engines';
import type { FlavorId } from '../../flavors/registry';

provideEmulatedEngines(emulatedEngines);

const built = (path: string) => fileURLToPath(new URL(`../../build/engines/${path.replace(/^wasm\//, '')}`, import.meta.url));

const files: EngineFiles = {
  bytes: async (path) => {
    const bytes = readFileSync(built(path));
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  },
  json: async (path) => JSON.parse(readFileSync(built(path), 'utf8')),
  packUrl: (folder) => `file:///nonexistent/${folder}/`,
};

export type Runner = (request: Omit<RunRequest, 'flavor'>) => RunResult;

/** A runner for the flavor's engine, or undefined when its engine isn't built here. */
export async function workbenchRunner(flavor: FlavorId): Promise<Runner | undefined> {
  if (flavor === 'javascript') return (request) => runJavaScriptFlavor({ ...request, flavor }, 20_000, false);
  if (flavor === 'python') {
    // The same CPython build the program's pack carries, from the npm package in Node.
    const { PythonRe } = await import('../../engines/python/python');
    const engine = await PythonRe.load(fileURLToPath(new URL('../../node_modules/pyodide/', import.meta.url)));
    return (request) => engine.run({ ...request, flavor }, 20_000);
  }
  if (flavor === 'java') {
    // java.util.regex on the installed JDK, through the companion the program runs it with.
    const { javaAvailable, nodeJavaHost } = await import('../../engines/java/node-host');
    if (!javaAvailable()) return undefined;
    const { InstalledJava } = await import('../../engines/java/installed');
    const engine = await InstalledJava.load(nodeJavaHost());
    return (request) => engine.run({ ...request, flavor }, 20_000);
  }
  if (flavor === 'dotnet') {
    // The .NET pack the build made, where the .NET SDK was there to make it.
    const pack = fileURLToPath(new URL('../../build/engines/dotnet/', import.meta.url));
    if (!existsSync(join(pack, 'dotnet.js'))) return undefined;
    const { DotnetRegex } = await import('../../engines/dotnet/dotnet');
    const engine = await DotnetRegex.load(pack);
    return (request) => engine.run({ ...request, flavor }, 20_000);
  }
  const choice = engineFor(flavor);
  if (!choice) return undefined;
  const wasm = { pcre2: 'pcre2.wasm', go: 'go.wasm', rust: 'rust.wasm', posix: 'posix.wasm', cpp: 'cpp.wasm', lua: 'lua.wasm', emacs: 'emacs-tables.json' }[
    choice.key as string
  ];
  if (!wasm || !existsSync(built(wasm))) return undefined;
  let engine: RegexEngine;
  try {
    engine = await engineLoaders[choice.key].load(files);
  } catch {
    return undefined;
  }
  return (request) => engine.run({ ...request, flavor }, 20_000, choice.dialect);
}
