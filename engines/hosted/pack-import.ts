// Importing a hosted pack's entry module from its address (under the host's `engine` scheme, or
// a folder path in Node). The address is only known at run time, so the bundler leaves it alone.
//
// A module that failed to import stays failed for the life of the thread that asked (the web
// platform keeps the failure in its module map), so a pack put in place after a failed load would
// never be seen by that worker. After a failure the next import of the same address asks for it
// again under a query the host ignores.
//
// The web view words every failed import alike ("Importing a module script failed."), whether the
// pack is missing or broken. When the host answers that the entry file isn't there, the user is
// told instead that the engine isn't in this build and where its pack would go.

const failures = new Map<string, number>();

/** What the user reads when a pack's entry file isn't in the folder `engines` next to the program. */
export function packMissingMessage(engine: string, folder: string): string {
  return `The ${engine} engine isn’t part of this build. To use it, put its pack in the folder engines/${folder} next to the Glimmet program.`;
}

/** The failure of a pack whose entry file isn't there: the user's message, and the file's address to ask again. */
export class PackMissing extends Error {
  constructor(
    message: string,
    readonly entry: string,
  ) {
    super(message);
  }
}

/** Whether the file at `url` is there: false when it is answered 404, undefined when that can't be told. */
export type PackPresence = (url: string) => Promise<boolean | undefined>;

/** Asks the web view for the file itself, never for an answer it kept. */
export const fetchPresence: PackPresence = async (url) => {
  try {
    // Asked afresh: an answer the web view kept from before the pack was put in place would say it is missing still.
    return (await fetch(url, { cache: 'no-store' })).status !== 404;
  } catch {
    return undefined;
  }
};

/**
 * The module at `url`. When it cannot be imported, fails with a `PackMissing` saying `missing` if
 * one is given and the file is answered 404 (asked through `presence`), else with the web view's
 * own message.
 */
export async function importPack(url: string, missing?: string, presence: PackPresence = fetchPresence): Promise<unknown> {
  const failed = failures.get(url) ?? 0;
  const address = failed === 0 ? url : `${url}?retry=${failed}`;
  try {
    return await import(/* @vite-ignore */ address);
  } catch (failure) {
    failures.set(url, failed + 1);
    if (missing !== undefined && (await presence(address)) === false) throw new PackMissing(missing, url);
    throw failure;
  }
}
