// The page's side of an installed GNU Emacs: one run of the `emacs` flavor becomes one call of the
// host's `run_emacs` (a main case and one case per test string), and Emacs's answer becomes a run
// result with UTF-16 positions, as if Emacs* had answered.

import type { RunRequest, RunResult, RunSuccess } from '../../engines/contract';
import { messageOf, now } from '../../engines/contract';
import { codePointToUtf16 } from '../../emulated/emacs-star';
import { emacsCasesJson, emacsMatchToRecord, wellFormed, type EmacsCase, type EmacsCaseResult } from '../../emulated/emacs-runner';
import { stoppedMessage } from '../../workbench/run/run-loop';
import type { Shell } from '../../files/shell';

// The host's sentence for an Emacs it stopped at its time limit, which names the limit in seconds.
const hostTimeLimit = /^Stopped after (\d+) s\./;

/** The host's failure as the page shows it: a time-out over a large text says so. */
function emacsFailure(message: string, textLength: number): string {
  const limit = hostTimeLimit.exec(message);
  return limit ? stoppedMessage(textLength, Number(limit[1]), 'Emacs') : message;
}

/** Runs the request in the installed Emacs through the host; never fails. */
export async function runInInstalledEmacs(
  shell: Pick<Shell, 'invoke'>,
  request: Omit<RunRequest, 'id'> & { text: string },
  maxMatches: number,
  version: string,
): Promise<RunResult> {
  const started = now();
  const tests = request.tests ?? [];
  const pattern = wellFormed(request.source);
  const cases: EmacsCase[] = [
    {
      pattern,
      flags: request.flags,
      text: wellFormed(request.text),
      replacement: request.replacement === undefined ? '\\&' : wellFormed(request.replacement),
    },
    ...tests.map((test) => ({ pattern, flags: request.flags.replace('g', ''), text: wellFormed(test), replacement: '\\&' })),
  ];
  let results: EmacsCaseResult[];
  try {
    const answer = await shell.invoke<string>('run_emacs', { cases: emacsCasesJson(cases) });
    results = JSON.parse(answer) as EmacsCaseResult[];
    if (!Array.isArray(results) || results.length !== cases.length) throw new Error('Emacs answered with an unreadable result.');
  } catch (failure) {
    return { ok: false, error: emacsFailure(messageOf(failure), request.text.length) };
  }
  const main = results[0];
  if (!main.ok) return { ok: false, error: main.error };
  const map = codePointToUtf16(request.text);
  const result: RunSuccess = {
    ok: true,
    matches: main.matches.slice(0, maxMatches).map((match) => emacsMatchToRecord(match, map)),
    truncated: main.matches.length > maxMatches,
    elapsed: 0,
    engine: `Emacs ${version}`,
  };
  if (request.replacement !== undefined) {
    // Emacs says where each replacement went in the text it made, in characters.
    const made = codePointToUtf16(main.text);
    const at = (position: number) => made[Math.max(0, Math.min(position, made.length - 1))];
    const spans = (main.spans ?? []).slice(0, maxMatches).map(([start, end]) => ({ start: at(start), end: at(end) }));
    result.replaced = { text: main.text, spans, count: main.matches.length };
  }
  if (request.tests) {
    result.tests = tests.map((test, i) => {
      const outcome = results[i + 1];
      if (!outcome.ok || outcome.matches.length === 0) return null;
      const testMap = codePointToUtf16(test);
      return { start: testMap[outcome.matches[0][0]], end: testMap[outcome.matches[0][1]] };
    });
  }
  result.elapsed = now() - started;
  return result;
}
