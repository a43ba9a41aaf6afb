// The runs of single test strings that ask for more than a match alone, each on its own after a
// successful run of the whole pattern.
import type { FlavorId } from '../../flavors/registry';
import type { MatchRecord, RunResult } from '../../engines/contract';
import type { RunQuery } from './run-state';

/** A test string's outcome when run alone: its first match and, in Replace mode, the replaced string. */
export interface DetailRun {
  match: MatchRecord | null;
  replaced: string | null;
  replacing: boolean;
  /** The engine's refusal of the replacement, when it matched but would not replace. */
  replacementError?: string;
}

/** The engine client the detail runs use (its own worker and time limit). */
export interface DetailClient {
  run(
    query: { flavor: FlavorId; source: string; flags: string },
    text: string,
    extras?: { replacement?: string; replacementEscapes?: boolean },
  ): Promise<RunResult | 'timeout'>;
}

export interface TestDetailsHost {
  client(): DetailClient;
  query(): RunQuery;
  replacing(): boolean;
  replacement(): string;
  replacementEscapes(): boolean;
  /** The should-match strings whose details need a run of their own and that matched. */
  detailRuns(): { index: number; text: string }[];
  /** The outcome of one string's run; `text` is the string that ran. */
  setRun(index: number, run: DetailRun, text: string): void;
}

/**
 * Runs each test string that asks for more than a match alone, one at a time, after every
 * successful run; a newer round abandons an older one after its current string.
 */
export function createTestDetails(host: TestDetailsHost): { run(): Promise<void> } {
  let generation = 0;
  return {
    async run() {
      const mine = ++generation;
      const runs = host.detailRuns();
      const query = host.query();
      if (runs.length === 0 || !query.ok || query.source === '') return;
      const replacing = host.replacing();
      const extras = replacing ? { replacement: host.replacement(), replacementEscapes: host.replacementEscapes() } : {};
      const client = host.client();
      for (const { index, text } of runs) {
        const answer = await client.run({ flavor: query.flavor, source: query.source, flags: query.flags }, text, extras);
        if (mine !== generation) return;
        const ok = answer !== 'timeout' && answer.ok ? answer : null;
        const run: DetailRun = {
          match: ok?.matches[0] ?? null,
          replaced: ok && replacing ? ok.replaced?.text ?? null : null,
          replacing,
        };
        if (replacing && ok?.replacementError !== undefined) run.replacementError = ok.replacementError;
        host.setRun(index, run, text);
      }
    },
  };
}
