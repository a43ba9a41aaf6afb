// A replacement the engine refuses, as each consumer of a replacement meets it: the matching
// worker answers the matches with the engine's words beside them (`replacementError`) and no
// replaced text, and the Chain's step and the Tests' replacement check must show those words,
// never take the missing text for "no match". Run on the real engines: PCRE2's module, Python's
// Pyodide and Java's companion on this machine's JDK (skipped without one).
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunRequest, RunResult } from '../../engines/contract';
import { PythonRe } from '../../engines/python/python';
import { InstalledJava } from '../../engines/java/installed';
import { javaAvailable, nodeJavaHost } from '../../engines/java/node-host';
import { withoutBadReplacement } from '../../engines/matching';
import { Pcre2Regex } from '../../engines/pcre2/pcre2';
import { builtModule } from '../../engines/wasm/module-file';
import type { FlavorId } from '../../flavors/registry';
import { failureReasons } from '../panels/tests-panel';
import { createTestDetails, type DetailRun } from '../../workbench/run/run-loop';
import { stepResult } from '../../workbench/compare/chain';

type Runner = (request: RunRequest) => RunResult;
const runners = new Map<FlavorId, Runner>();
const javaHost = javaAvailable() ? nodeJavaHost() : null;

beforeAll(async () => {
  const pcre2 = await Pcre2Regex.load(builtModule('pcre2'));
  runners.set('pcre2', (request) => pcre2.run(request, 20_000));
  const python = await PythonRe.load(fileURLToPath(new URL('../../node_modules/pyodide/', import.meta.url)));
  runners.set('python', (request) => python.run(request, 20_000));
  if (javaHost) {
    const java = await InstalledJava.load(javaHost);
    runners.set('java', (request) => java.run(request, 20_000));
  }
}, 180_000);
afterAll(() => javaHost?.end());

/** What the matching worker answers for the request: the matches, and the replacement's error beside them. */
function workerAnswer(flavor: FlavorId, source: string, text: string, replacement: string): RunResult {
  const run = runners.get(flavor)!;
  const request: RunRequest = { flavor, source, flags: 'g', text, replacement };
  return withoutBadReplacement(request, run(request), run) as RunResult;
}

describe.each<[FlavorId, string, string, RegExp]>([
  ['java', '(a)', '$2', /^Replacement: No group 2/],
  ['python', '(a)', '\\2', /^Replacement: Invalid group reference 2/],
  ['pcre2', '(a)', '${9}', /^Replacement: /],
])('%s refuses %s replaced by %s', (flavor, pattern, replacement, words) => {
  const skip = flavor === 'java' && !javaHost;

  it.skipIf(skip)('and the worker answers the matches with its words beside them', () => {
    const answer = workerAnswer(flavor, pattern, 'a b a', replacement);
    expect(answer).toMatchObject({ ok: true, replacementError: expect.stringMatching(words) });
    expect(answer.ok && answer.matches).toHaveLength(2);
    expect(answer.ok && answer.replaced).toBeUndefined();
  });

  it.skipIf(skip)('a Chain step shows the refusal and passes nothing on', () => {
    const answer = workerAnswer(flavor, pattern, 'a b a', replacement);
    const result = stepResult(flavor, { kind: 'replace', pattern, flags: 'g', replacement }, 'a b a', answer);
    expect(result).toEqual({ ok: false, error: expect.stringMatching(words) });
  });

  it.skipIf(skip)('a test that checks the replacement fails with the refusal', async () => {
    let run: DetailRun | undefined;
    const details = createTestDetails({
      client: () => ({ run: async (query, text, extras) => workerAnswer(query.flavor, query.source, text, extras!.replacement!) }),
      query: () => ({ ok: true, flavor, source: pattern, flags: 'g' }),
      replacing: () => true,
      replacement: () => replacement,
      replacementEscapes: () => false,
      detailRuns: () => [{ index: 0, text: 'a' }],
      setRun: (_index, made) => (run = made),
    });
    await details.run();
    const reasons = failureReasons('a', { start: 0, end: 1 }, { replaced: '' }, run);
    expect(reasons).toEqual([expect.stringMatching(/^the engine refuses the replacement \(Replacement: /)]);
    expect(reasons[0]).toMatch(new RegExp(words.source.replace('^', '')));
  });
});
