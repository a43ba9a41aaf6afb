// The `java` flavor on a pack: java.util.regex in a GraalVM Web Image pack that the host serves
// from its `engine` scheme (folder `java`). The pack's program offers `glimmetJava`, which carries
// out a whole run and answers JSON; offsets are UTF-16 units, Java's own. The pack needs
// WebAssembly's exception handling with exception references, so the web view is asked first with
// a probe.

import type { CompileInfo, RegexEngine, RunRequest, RunResult } from '../contract';
import { importPack, packMissingMessage } from '../hosted/pack-import';
import { compileOnPack, runOnPack, type PackCall } from '../hosted/pack-run';

/**
 * A 35-byte module with one function whose body is a block typed to give an exception reference,
 * holding a try_table with a catch_all_ref clause, then `unreachable`. A web view that validates
 * it has the exception-handling instructions the Java pack needs.
 */
export const exceptionProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00, 0x0a, 0x0f, 0x01,
  0x0d, 0x00, 0x02, 0x69, 0x1f, 0x40, 0x01, 0x03, 0x00, 0x0b, 0x00, 0x0b, 0x1a, 0x0b,
]);

export const javaNeedsNewerEngineMessage =
  'Java needs a newer web engine than this one, with WebAssembly’s exception references: a newer WebKitGTK brings it.';
export const javaOffersNoEngineMessage = 'Java started but didn’t offer its regex engine';

/** Whether this web view validates the probe (a failure to validate counts as no). */
export function hasExceptionReferences(validate: (bytes: Uint8Array<ArrayBuffer>) => boolean = (bytes) => WebAssembly.validate(bytes)): boolean {
  try {
    return validate(exceptionProbe) === true;
  } catch {
    return false;
  }
}

interface JavaPack {
  GraalVM: { Config: new () => { wasm_path?: string }; run(args: string[], config: unknown): Promise<unknown> };
}

type GlimmetJava = (call: PackCall) => unknown;

/** The Java adapter: calls the pack's `glimmetJava` with one record per request. */
export class JavaRegex implements RegexEngine {
  constructor(private readonly glimmetJava: GlimmetJava) {}

  /**
   * Checks the web view with the probe (before anything is fetched), imports the pack's `java.mjs`
   * from `base` (ending in "/"), starts the program with `java.wasm` beside it and takes the
   * `glimmetJava` it defines.
   */
  static async load(base: string, validate?: (bytes: Uint8Array<ArrayBuffer>) => boolean): Promise<JavaRegex> {
    if (!hasExceptionReferences(validate)) throw new Error(javaNeedsNewerEngineMessage);
    const { GraalVM } = (await importPack(`${base}java.mjs`, packMissingMessage('Java', 'java'))) as JavaPack;
    const config = new GraalVM.Config();
    config.wasm_path = `${base}java.wasm`;
    await GraalVM.run([], config);
    const glimmetJava = (globalThis as { glimmetJava?: unknown }).glimmetJava;
    if (typeof glimmetJava !== 'function') throw new Error(javaOffersNoEngineMessage);
    return new JavaRegex(glimmetJava as GlimmetJava);
  }

  compile(source: string, flags: string): CompileInfo {
    return compileOnPack('Java', this.glimmetJava, source, flags);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runOnPack('Java', this.glimmetJava, request, maxMatches);
  }
}
