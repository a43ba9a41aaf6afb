// Native ICU 72 through harness.cc: the native side of the ICU differential tests.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { icuMessages, replacingFailure } from '../../../engines/icu/icu';
import type { Outcome } from '../cases';
import { buildHarness, folderOf } from '../runner';

/**
 * The harness's raw error ("compile NAME OFFSET", "match NAME", "replace NAME") in the adapter's
 * words: the position only for a regex error within the pattern, the two backtracking limits
 * without position or name, and a failure of a run that replaces as the adapter words it.
 */
export function worded(outcome: Outcome, patternLength: number): Outcome {
  if (outcome.ok || outcome.error === undefined) return outcome;
  const [context, name, offset] = outcome.error.split(' ');
  const words = icuMessages[name] ?? name;
  if (context !== 'compile' && (name === 'U_REGEX_TIME_OUT' || name === 'U_REGEX_STACK_OVERFLOW')) return { ...outcome, error: words };
  if (context === 'replace') return { ...outcome, error: replacingFailure(name) };
  const at = Number(offset);
  const position = context === 'compile' && name.startsWith('U_REGEX_') && at >= 0 && at <= patternLength ? ` at position ${at}` : '';
  return { ...outcome, error: `${words}${position} (ICU: ${name})` };
}

/** Builds the native ICU harness; it takes ICU's time limit as its argument. */
export function icuHarness(): string {
  const libraries = execFileSync('pkg-config', ['--cflags', '--libs', 'icu-i18n', 'icu-uc'], { encoding: 'utf8' }).trim().split(/\s+/);
  return buildHarness({ name: 'icu', compiler: 'g++', args: ['-O1', '-std=c++17', join(folderOf(import.meta.url), 'harness.cc'), ...libraries] });
}
