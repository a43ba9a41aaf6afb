// Debian's perl running the engine's package Glimmet.pm through harness.pl: the native side of the
// Perl differential tests. Offsets in characters are mapped to UTF-16 units, and Perl's raw
// messages are cleaned as the adapter cleans them.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { utf16FromCodePoints } from '../../../engines/contract';
import { cleanPerlMessage } from '../../../engines/perl/perl';
import type { DifferentialCase, Outcome } from '../cases';
import { folderOf, top } from '../runner';

export type NativeOutcome = Outcome & { hang?: boolean };

/** Runs the cases through perl and answers one outcome per case, offsets in UTF-16 units. */
export function runPerl(cases: readonly DifferentialCase[]): NativeOutcome[] {
  const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
  const harness = join(folderOf(import.meta.url), 'harness.pl');
  const ran = spawnSync('perl', [harness, join(top, 'engines/perl/Glimmet.pm')], {
    input,
    encoding: 'utf8',
    maxBuffer: 1 << 30,
    env: { PATH: process.env.PATH, LC_ALL: 'C' },
  });
  if (ran.status !== 0) throw new Error(`perl ended with ${ran.status ?? ran.signal}:\n${ran.stderr}`);
  const outcomes = ran.stdout
    .split('\n')
    .filter((line) => line.length > 0)
    .map((line) => JSON.parse(line) as NativeOutcome);
  return outcomes.map((outcome, k) => {
    if (outcome.error !== undefined) return { ...outcome, error: cleanPerlMessage(outcome.error) };
    if (!outcome.matches) return outcome;
    const toUtf16 = utf16FromCodePoints(cases[k].text);
    return { ...outcome, matches: outcome.matches.map((row) => row.map((at) => (at < 0 ? at : toUtf16(at)))) };
  });
}

