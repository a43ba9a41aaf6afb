// Java runs belong to the worker that asked for them: the host kills the companion still running
// one of an ended worker's runs, which is the only way to stop a pattern that backtracks
// catastrophically. The loader table calls this when an owner ends a worker.

import { hostCommandsUrl, jsonCall } from '../host-door';

/** Tells the host that the worker of `session` has ended, for code served from `base`. Never fails. */
export function endJavaSession(session: string, base: string = globalThis.location?.href ?? ''): void {
  let commands: string | undefined;
  try {
    commands = hostCommandsUrl(base);
  } catch {
    return;
  }
  if (commands === undefined) return;
  fetch(`${commands}stop_java`, jsonCall({ session })).catch(() => {});
}
