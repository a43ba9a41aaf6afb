// Debian's ruby3.1 running harness.rb: the native side of the Ruby differential tests. Ruby
// answers offsets in characters, mapped here to UTF-16 units as the page maps the module's.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { utf16FromCodePoints } from '../../../engines/contract';
import type { DifferentialCase, Outcome } from '../cases';
import { folderOf } from '../runner';

/** Runs the cases through ruby3.1 and answers one outcome per case, offsets in UTF-16 units. */
export function runRuby(cases: readonly DifferentialCase[]): Outcome[] {
  const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
  const ran = spawnSync('ruby3.1', [join(folderOf(import.meta.url), 'harness.rb')], { input, encoding: 'utf8', maxBuffer: 1 << 30 });
  if (ran.status !== 0) throw new Error(`ruby3.1 ended with ${ran.status ?? ran.signal}:\n${ran.stderr}`);
  const outcomes = ran.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as Outcome);
  return outcomes.map((outcome, k) => {
    if (!outcome.matches) return outcome;
    const toUtf16 = utf16FromCodePoints(cases[k].text);
    return { ...outcome, matches: outcome.matches.map((row) => row.map((at) => (at < 0 ? at : toUtf16(at)))) };
  });
}

