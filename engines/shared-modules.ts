/**
 * Engine modules compiled once for a whole set of workers. Each worker compiling its own copy of
 * an engine's module also optimises it on its own, again in every worker (while a folder is being
 * read, or when a stopped run's worker is replaced); a compiled module handed to several workers is
 * optimised once for all of them. A worker
 * asks its owner for the module at an address; the owner compiles each address once and answers
 * every worker that asks with the same module, or with why it could not. DOM-free.
 */
import { messageOf } from './contract';

/**
 * What an owner that answers module requests tells a matching worker first: until told, the worker
 * compiles its modules itself, so an owner that never answers is never waited on.
 */
export const shareModulesMessage = { kind: 'share-modules' } as const;

export function isShareModulesMessage(data: unknown): boolean {
  return typeof data === 'object' && data !== null && (data as { kind?: unknown }).kind === shareModulesMessage.kind;
}

/** A worker's request for the module at `url`. */
export interface ModuleWanted {
  kind: 'module';
  url: string;
}

/** The owner's answer: the compiled module, or the sentence saying why there is none. */
export interface ModuleAnswer {
  kind: 'module';
  url: string;
  module?: WebAssembly.Module;
  error?: string;
}

/** True for a worker's request for a module (every other message a worker sends has an `id`). */
export function isModuleWanted(data: unknown): data is ModuleWanted {
  return typeof data === 'object' && data !== null && (data as ModuleWanted).kind === 'module' && typeof (data as ModuleWanted).url === 'string';
}

interface Asked {
  promise: Promise<WebAssembly.Module>;
  resolve(module: WebAssembly.Module): void;
  reject(error: Error): void;
}

/** The worker's side: `ask` posts one request per address and waits for its answer; `answered`
 * hands each answer in. A failed answer is forgotten, so a later ask tries again. */
export function createModuleAsker(post: (message: ModuleWanted) => void): {
  ask(url: string): Promise<WebAssembly.Module>;
  answered(answer: ModuleAnswer): void;
} {
  const asked = new Map<string, Asked>();
  return {
    ask(url) {
      const known = asked.get(url);
      if (known) return known.promise;
      const entry = {} as Asked;
      entry.promise = new Promise<WebAssembly.Module>((resolve, reject) => Object.assign(entry, { resolve, reject }));
      asked.set(url, entry);
      post({ kind: 'module', url });
      return entry.promise;
    },
    answered(answer) {
      const waiting = asked.get(answer.url);
      if (!waiting) return;
      if (answer.module) {
        waiting.resolve(answer.module);
        return;
      }
      asked.delete(answer.url);
      waiting.reject(new Error(answer.error ?? 'No module came.'));
    },
  };
}

/** The part of a response the owner reads. */
interface ModuleResponse {
  ok: boolean;
  status: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** The owner's side: the module at each address, fetched and compiled once; a failure is
 * forgotten, so the next request tries again. */
export function createModuleCompiler(
  fetchFile: (url: string) => Promise<ModuleResponse> = (url) => fetch(url),
  compile: (bytes: ArrayBuffer) => Promise<WebAssembly.Module> = (bytes) => WebAssembly.compile(bytes),
): (url: string) => Promise<WebAssembly.Module> {
  const compiled = new Map<string, Promise<WebAssembly.Module>>();
  return (url) => {
    const known = compiled.get(url);
    if (known) return known;
    const made = fetchFile(url)
      .then((response) => {
        if (!response.ok) throw new Error(`${url} answered ${response.status}`);
        return response.arrayBuffer();
      })
      .then(compile);
    made.catch(() => {
      if (compiled.get(url) === made) compiled.delete(url);
    });
    compiled.set(url, made);
    return made;
  };
}

let pageCompiler: ((url: string) => Promise<WebAssembly.Module>) | null = null;

/**
 * The program's one compiler of engine modules, made on first use, for every worker it owns: the
 * matching workers of the run loop and of each engine client, and the grep workers. A worker that
 * replaces a stopped one then loads its engine without compiling it again.
 */
export function programModules(): (url: string) => Promise<WebAssembly.Module> {
  return (pageCompiler ??= createModuleCompiler());
}

/** Answers a worker's request with the module from `compiled`. */
export function answerModuleWanted(
  worker: { postMessage(message: unknown): void },
  wanted: ModuleWanted,
  compiled: (url: string) => Promise<WebAssembly.Module>,
): void {
  const { url } = wanted;
  compiled(url).then(
    (module) => {
      try {
        worker.postMessage({ kind: 'module', url, module } satisfies ModuleAnswer);
      } catch (error) {
        // A web view that cannot hand a module to a worker: the worker compiles its own.
        worker.postMessage({ kind: 'module', url, error: messageOf(error) } satisfies ModuleAnswer);
      }
    },
    (error: unknown) => worker.postMessage({ kind: 'module', url, error: messageOf(error) } satisfies ModuleAnswer),
  );
}
