// A runtime's module compiled in one worker and handed to another. The second worker then fetches
// and compiles nothing: it shares the first one's machine code, including what the web view has
// optimised since. Compiling the same module again beside a runtime that is running would take the
// web view's compiler threads from that runtime's own code for a second or more.

/** Modules compiled elsewhere and handed in, and where a module compiled here is told of. */
export interface CompiledModules {
  /** The module compiled from `url`, if one was handed in. */
  get(url: string): WebAssembly.Module | undefined;
  /** Called with each module compiled here, with the address it was compiled from. */
  compiled(url: string, module: WebAssembly.Module): void;
}

/**
 * A module a matching worker compiled, told to its owner; posted to another matching worker, the
 * same message hands the module in.
 */
export interface CompiledModuleMessage {
  /** The address the module was compiled from. */
  compiledModule: string;
  module: WebAssembly.Module;
}

export function isCompiledModuleMessage(data: unknown): data is CompiledModuleMessage {
  return typeof data === 'object' && data !== null && typeof (data as CompiledModuleMessage).compiledModule === 'string';
}
