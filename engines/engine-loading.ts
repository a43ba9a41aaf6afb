// Loading engines on first use, once per worker: every request that needs an engine shares one
// load and one adapter; a failed load is forgotten, so the next request tries again from the
// start, except that a pack found missing is first asked for alone (`stillMissing`). The matching
// worker and the grep worker each make one of these.

import type { CompileInfo, EngineDialect, RegexEngine, RunRequest, RunResult } from './contract';
import { engineFor, engineLoaders, freshEngines, type EngineFiles, type EngineKey, type EngineLoader } from './loaders';
import { hostSnapshotStore, type SnapshotStore } from './hosted/snapshot-store';
import type { CompiledModules } from './hosted/compiled-modules';
import { hostCommandsUrl, pageProtocol, shellHostName } from './host-door';
import { fetchPresence, PackMissing, type PackPresence } from './hosted/pack-import';
import type { SendAhead } from './host-bodies';

/** The part of a fetch response the loaders read. */
export interface FetchedFile {
  ok: boolean;
  status: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  json(): Promise<unknown>;
}

export interface EngineLoadingOptions {
  /** The address the page's files resolve against: the worker's own address. */
  base: string;
  /** Defaults to the web platform's fetch. */
  fetch?: (url: string) => Promise<FetchedFile>;
  loaders?: Readonly<Record<EngineKey, EngineLoader>>;
  fresh?: Readonly<Partial<Record<string, () => RegexEngine>>>;
  /** Where the program compiles each engine module once for all its workers: the module at an address. */
  sharedModule?: SharedModule;
  /** Runtime modules shared with other workers (see `EngineFiles.runtimeModules`). */
  runtimeModules?: CompiledModules;
  /** How a pack found missing is asked for again; by default its entry file is fetched afresh. */
  presence?: PackPresence;
  /** Where the worker's owner sends large request bodies to the host ahead (see `EngineFiles.sendAhead`). */
  sendAhead?: SendAhead;
}

/** The compiled module at an address, as the program that owns the worker shares it. */
export type SharedModule = (url: string) => Promise<WebAssembly.Module>;

export interface EngineLoading {
  /** Whether the flavor's engine must still be loaded (false for flavors that load nothing). */
  needsLoading(flavor: unknown): boolean;
  /**
   * The adapter that runs the flavor, with its dialect bound, or undefined for a flavor that runs
   * on the web view's own engine. Fails with the load's message.
   */
  loadEngine(flavor: unknown): Promise<RegexEngine | undefined>;
  /** The name of the engine a flavor loads ("PCRE2", "C++", …), or undefined for one that loads nothing. */
  engineName(flavor: unknown): string | undefined;
  /** Whether the flavor's engine may be run for practice (see `EngineLoader.practice`). */
  practises(flavor: unknown): boolean;
  /** Forgets the flavor's engine (after it failed beyond repair): the next request loads a fresh one. */
  drop(flavor: unknown): void;
  /**
   * For a flavor whose engine's pack a load found missing: its entry file alone is asked for
   * again, and while it is still missing this answers what the user was told (no load is tried);
   * once it may be there, undefined, and the next load tries the pack. Undefined at once for
   * every other flavor.
   */
  stillMissing(flavor: unknown): Promise<string | undefined> | undefined;
}

/** The address of a hosted engine's pack, ending in "/", as seen from a worker at `base`. */
export function engineBaseUrl(folder: string, base: string): string {
  const url = new URL(base);
  if (url.protocol === pageProtocol) return `engine://localhost/${folder}/`;
  if (url.hostname === shellHostName) return `${url.protocol}//engine.localhost/${folder}/`;
  return new URL(`/${folder}/`, url).href;
}

/**
 * How an engine named `name` reaches the page's files from `base`: a response whose status is
 * not OK fails with "Couldn’t load the <name> engine (<status>)"; a failure to fetch at all
 * passes on the web view's own message. Hosted engines keep their snapshots in `snapshots`: by
 * default the host's, when `base` is the desktop program's. With `shared`, engine modules come
 * compiled from it; one it fails to give is fetched and compiled here, as without it.
 * `runtimeModules` is handed on as it is.
 */
export function engineFiles(
  name: string,
  base: string,
  fetchFile: (url: string) => Promise<FetchedFile>,
  snapshots: SnapshotStore | undefined = hostSnapshotStore(base),
  shared?: SharedModule,
  runtimeModules?: CompiledModules,
): EngineFiles {
  const get = async (path: string): Promise<FetchedFile> => {
    const response = await fetchFile(new URL(path, base).href);
    if (!response.ok) throw new Error(`Couldn’t load the ${name} engine (${response.status})`);
    return response;
  };
  const bytes = async (path: string) => (await get(path)).arrayBuffer();
  const files: EngineFiles = {
    bytes,
    json: async (path) => (await get(path)).json(),
    packUrl: (folder) => engineBaseUrl(folder, base),
    snapshots,
    runtimeModules,
    hostCommands: hostCommandsUrl(base),
  };
  if (shared) files.module = (path) => shared(new URL(path, base).href).catch(async () => WebAssembly.compile(await bytes(path)));
  return files;
}

/** The engine with a flavor's dialect bound into its `compile`, `run` and `runPacked`. */
export function withDialect(engine: RegexEngine, dialect: EngineDialect): RegexEngine {
  const bound: RegexEngine = {
    compile: (source: string, flags: string): CompileInfo => engine.compile(source, flags, dialect),
    run: (request: RunRequest, maxMatches: number): RunResult => engine.run(request, maxMatches, dialect),
    everyLine: engine.everyLine,
    version: engine.version,
  };
  const runPacked = engine.runPacked;
  if (runPacked) bound.runPacked = (request, maxMatches) => runPacked.call(engine, request, maxMatches, dialect);
  const prepare = engine.prepare;
  if (prepare) bound.prepare = (request, maxMatches) => prepare.call(engine, request, maxMatches, dialect);
  return bound;
}

export function createEngineLoading(options: EngineLoadingOptions): EngineLoading {
  const loaders = options.loaders ?? engineLoaders;
  const fresh = options.fresh ?? freshEngines;
  const fetchFile = options.fetch ?? ((url: string) => fetch(url));
  const pending = new Map<EngineKey, Promise<RegexEngine>>();
  const loaded = new Set<EngineKey>();
  const presence = options.presence ?? fetchPresence;
  // The engines whose pack's entry file a load found missing, with the failure that said so.
  const missing = new Map<EngineKey, PackMissing>();

  function start(key: EngineKey): Promise<RegexEngine> {
    const loader = loaders[key];
    const load: Promise<RegexEngine> = Promise.resolve()
      .then(() => {
        const files = engineFiles(loader.name, options.base, fetchFile, undefined, options.sharedModule, options.runtimeModules);
        if (options.sendAhead && files.hostCommands !== undefined) files.sendAhead = options.sendAhead;
        return loader.load(files);
      })
      .then(
        (engine) => {
          loaded.add(key);
          return engine;
        },
        (failure: unknown) => {
          if (pending.get(key) === load) pending.delete(key);
          if (failure instanceof PackMissing) missing.set(key, failure);
          throw failure;
        },
      );
    pending.set(key, load);
    return load;
  }

  return {
    needsLoading(flavor) {
      const choice = engineFor(flavor);
      return choice !== undefined && !loaded.has(choice.key);
    },

    async loadEngine(flavor) {
      const make = typeof flavor === 'string' && Object.hasOwn(fresh, flavor) ? fresh[flavor] : undefined;
      if (make) return make();
      const choice = engineFor(flavor);
      if (!choice) return undefined;
      const engine = await (pending.get(choice.key) ?? start(choice.key));
      return choice.dialect === undefined ? engine : withDialect(engine, choice.dialect);
    },

    engineName(flavor) {
      const choice = engineFor(flavor);
      return choice && loaders[choice.key].name;
    },

    practises(flavor) {
      const choice = engineFor(flavor);
      return choice === undefined || loaders[choice.key].practice !== false;
    },

    drop(flavor) {
      const choice = engineFor(flavor);
      if (!choice) return;
      pending.delete(choice.key);
      loaded.delete(choice.key);
    },

    stillMissing(flavor) {
      const choice = engineFor(flavor);
      const known = choice && missing.get(choice.key);
      if (!choice || !known) return undefined;
      return presence(known.entry).then((there) => {
        if (there === false) return known.message;
        missing.delete(choice.key);
        return undefined;
      });
    },
  };
}
