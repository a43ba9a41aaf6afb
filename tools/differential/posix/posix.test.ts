// The POSIX module against native musl 1.2.3 (musl-gcc), over generated ERE and BRE cases. The
// module hands regexec the character before a resumed search (previous-character.patch); native
// musl has no way to take it, so its resumed searches see none. Cases that differ only there are
// listed by that reason instead of failing.
import { expect, it } from 'vitest';
import { PosixRegex } from '../../../engines/posix/posix';
import { builtModule } from '../../../engines/wasm/module-file';
import { sweepSize, type DifferentialCase, type Outcome } from '../cases';
import { runDifferential } from '../runner';
import { generatePosixCases } from './atoms';
import { posixHarness } from './native';

const previousCharacterReason =
  'a resumed search in the module sees the character before it (word starts and ends, and ^ after a line feed with m), where native musl sees none';

/**
 * Whether a disagreement can come from the previous character alone: the pattern holds an
 * assertion that reads it, and both sides agree up to a match that follows an earlier one.
 */
function explain(item: DifferentialCase, native: Outcome, module: Outcome): string | undefined {
  const readsPrevious = /\\[<>bB]/.test(item.pattern) || (item.flags.includes('m') && item.pattern.includes('^'));
  if (!readsPrevious || !native.ok || !module.ok || !item.flags.includes('g')) return undefined;
  const left = native.matches ?? [];
  const right = module.matches ?? [];
  // The first match comes from a search at 0, where both see no previous character.
  return left.length > 0 && right.length > 0 && left[0].join() === right[0].join() ? previousCharacterReason : undefined;
}

it('the POSIX module agrees with native musl on every generated case', async () => {
  const harness = posixHarness();
  const engine = await PosixRegex.load(builtModule('posix'));
  const { seed, count } = sweepSize();
  const comparison = runDifferential({
    cases: generatePosixCases(seed, count),
    harness,
    engine,
    dialectFor: (flavor) => flavor === 'posix-ere',
    explain,
  });
  expect(comparison.rows).toEqual([]);
  expect(comparison.agreed + (comparison.explained.get(previousCharacterReason) ?? 0)).toBe(count);
}, 180_000);
