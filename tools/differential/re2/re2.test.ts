// The RE2 module against Debian's native RE2 of the same release, over generated cases.
import { expect, it } from 'vitest';
import { Re2Regex } from '../../../engines/re2/re2';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { utf8Reasons } from '../reasons';
import { runDifferential } from '../runner';
import { re2Atoms } from './atoms';
import { re2Harness } from './native';

it('the RE2 module agrees with native RE2 on every generated case', async () => {
  const harness = re2Harness();
  const engine = await Re2Regex.load(builtModule('re2.wasm'));
  const { seed, count } = sweepSize();
  const comparison = runDifferential({ cases: generateCases(re2Atoms, seed, count), harness, engine, explain: utf8Reasons });
  expect(comparison.rows).toEqual([]);
}, 120_000);
