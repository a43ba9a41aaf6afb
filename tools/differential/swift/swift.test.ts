// Swift* at the level of Unicode scalars (u) against the ICU engine, over generated cases built of
// constructs the two give the same meaning. No build of Swift's own engine runs here, so this
// checks consistency, not agreement with Swift: every difference must have a documented reason.
import { expect, it } from 'vitest';
import { IcuRegex } from '../../../engines/icu/icu';
import { SwiftRegex } from '../../../engines/swift/swift';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { compareOutcomes } from '../compare';
import { moduleOutcome } from '../runner';
import { swiftAtoms } from './atoms';
import { explain, icuFlags } from './reasons';

it('Swift* with u agrees with the ICU engine on constructs both give the same meaning', async () => {
  const [swift, icu] = await Promise.all([SwiftRegex.load(builtModule('swift.wasm')), IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'))]);
  const { seed, count } = sweepSize();
  const cases = generateCases(swiftAtoms, seed, count).map((item) => ({ ...item, flags: `${item.flags}u` }));
  const swiftOutcomes = cases.map((item) => moduleOutcome(swift, item));
  const icuOutcomes = cases.map((item) => moduleOutcome(icu, { ...item, flavor: 'icu', flags: icuFlags(item.flags) }));
  const comparison = compareOutcomes(cases, icuOutcomes, swiftOutcomes, (item, left, right) => explain(item, left, right, icu));
  expect(comparison.rows).toEqual([]);
  // Most cases must run and agree, or the comparison says little.
  expect(comparison.agreed).toBeGreaterThan(count / 2);
}, 300_000);
