// The GNU Emacs installed on the computer as the engine of the `emacs` flavor, in place of Emacs*:
// while the host has found one and can run it, each run of the flavor is one host command.

import type { InstalledEngine, RunResult, WorkerRunRequest } from '../engines/contract';

/**
 * How long the page waits for a run handed to the installed Emacs. The host gives Emacs 10 s to
 * start and then 5 s to run; this backstop only matters when the host command itself never answers.
 */
export const emacsBackstopLimit = 15_000;

export function emacsNoAnswerMessage(): string {
  return `The installed Emacs didn’t answer within ${emacsBackstopLimit / 1000} s.`;
}

/** A run in the installed Emacs of the given version, through the host. */
export type InstalledEmacsRun = (request: Omit<WorkerRunRequest, 'id'> & { text: string }, maxMatches: number, version: string) => Promise<RunResult>;

/**
 * The engine that runs a flavor outside the workers: the installed Emacs for `emacs` while
 * `version` names one and `run` is given; null otherwise, and for every other flavor.
 */
export function installedEmacsEngine(version: () => string | null, run: InstalledEmacsRun | undefined): (flavor: string) => InstalledEngine | null {
  return (flavor) => {
    const installed = flavor === 'emacs' ? version() : null;
    if (installed === null || !run) return null;
    return {
      run: (request, maxMatches) => run(request, maxMatches, installed),
      backstop: emacsBackstopLimit,
      noAnswer: emacsNoAnswerMessage(),
    };
  };
}
