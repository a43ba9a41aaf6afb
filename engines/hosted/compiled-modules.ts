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

/** The runtime modules the program's workers have compiled, to hand to each worker made later. */
export interface ProgramRuntimes {
  /** A worker told of a module it compiled. */
  keep(message: CompiledModuleMessage): void;
  /** Every module kept, one for each address, to post to a new worker. */
  all(): CompiledModuleMessage[];
}

export function createProgramRuntimes(): ProgramRuntimes {
  const kept = new Map<string, CompiledModuleMessage>();
  return {
    keep: (message) => void kept.set(message.compiledModule, message),
    all: () => [...kept.values()],
  };
}

let program: ProgramRuntimes | null = null;

/**
 * The program's one record of compiled runtime modules, made on first use: the run loop's workers
 * tell it theirs, and an engine client's private worker is handed them, so that the Code tab's
 * check or the convert bar's example search starts a runtime the workbench has run without
 * compiling its module again.
 */
export function programRuntimes(): ProgramRuntimes {
  return (program ??= createProgramRuntimes());
}
