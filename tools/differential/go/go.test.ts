// The Go module against the same core.go built natively by the same Go release, over generated cases.
import { expect, it } from 'vitest';
import { GoRegex } from '../../../engines/go/go';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { utf8Reasons } from '../reasons';
import { runDifferential } from '../runner';
import { goAtoms } from './atoms';
import { goHarness } from './native';

it('the Go module agrees with native Go on every generated case', async () => {
  const harness = goHarness();
  const engine = await GoRegex.load(builtModule('go.wasm'));
  const { seed, count } = sweepSize();
  const comparison = runDifferential({ cases: generateCases(goAtoms, seed, count), harness, engine, explain: utf8Reasons });
  expect(comparison.rows).toEqual([]);
}, 180_000);
