// The ICU module (with its reduced data) against Debian's native ICU 72, over generated cases.
import { expect, it } from 'vitest';
import { IcuRegex, icuTimeLimit } from '../../../engines/icu/icu';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { runDifferential } from '../runner';
import { icuAtoms } from './atoms';
import { icuHarness, worded } from './native';

it('the ICU module agrees with native ICU on every generated case', async () => {
  const harness = icuHarness();
  const engine = await IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'));
  const { seed, count } = sweepSize();
  const cases = generateCases(icuAtoms, seed, count);
  const comparison = runDifferential({
    cases,
    harness,
    harnessArgs: [String(icuTimeLimit)],
    engine,
    nativeOutcome: (outcome) => worded(outcome, cases[outcome.id].pattern.length),
  });
  expect(comparison.rows).toEqual([]);
}, 120_000);
