// Go's own support code for programs built with GOOS=js GOARCH=wasm (misc/wasm/wasm_exec.js of
// the Go release the engine is built with, copied beside the module by the engine build). Loading
// it installs the class `Go` and, where they are missing, stand-ins `fs` and `process` on the
// global object, which other code reads too: the code colourer takes a global `process` for Node's
// and fails. So the page's globals are put back as soon as it has run, and the program sees the
// stand-ins only while it starts, which is when the Go runtime reads them; the global its program
// publishes is taken away at the same time.
import { globalsBefore, supportGlobals } from './support-before';
import '../../build/engines/wasm_exec.js';

/** The part of the support code's `Go` class the adapter uses. */
export interface GoProgram {
  importObject: WebAssembly.Imports;
  /** Starts the program; it runs until it first waits, then answers calls until it exits. */
  run(instance: WebAssembly.Instance): Promise<void>;
  /** Whether the program has exited (after which every call into it throws). */
  exited: boolean;
}

type Globals = Record<string, unknown>;

/** What the support code set, by name. */
const installed = new Map(supportGlobals.map((name) => [name, (globalThis as Globals)[name]]));

function putBack(name: string, descriptor: PropertyDescriptor | undefined): void {
  if (descriptor) Object.defineProperty(globalThis, name, descriptor);
  else delete (globalThis as Globals)[name];
}

for (const [name, descriptor] of globalsBefore) putBack(name, descriptor);

/** A new, unstarted program object of the support code. */
export function newGoProgram(): GoProgram {
  const Go = installed.get('Go') as (new () => GoProgram) | undefined;
  if (typeof Go !== 'function') throw new Error('Go’s support code isn’t loaded');
  return new Go();
}

/**
 * Starts `program` on `instance` until it first waits, with the support code's globals in place
 * for the time its runtime starts, and answers the global `published` it set meanwhile. Everything
 * here runs without a pause, so no other code sees the globals come and go.
 */
export function startGoProgram(program: GoProgram, instance: WebAssembly.Instance, published: string): unknown {
  const names = [...supportGlobals.filter((name) => name !== 'Go'), published];
  const before = new Map(names.map((name) => [name, Object.getOwnPropertyDescriptor(globalThis, name)]));
  const scope = globalThis as Globals;
  for (const name of names) {
    if (name === published) delete scope[name];
    else if (!before.get(name)) scope[name] = installed.get(name as (typeof supportGlobals)[number]);
  }
  try {
    // `run` goes on until the program waits for calls; its promise settles only when the program
    // exits, which a healthy one never does.
    program.run(instance).catch(() => {});
    return scope[published];
  } finally {
    for (const [name, descriptor] of before) putBack(name, descriptor);
  }
}
