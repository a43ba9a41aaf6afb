// The Rust module against the same core.rs built natively with the same regex release, over
// generated cases.
import { expect, it } from 'vitest';
import { RustRegex } from '../../../engines/rust/rust';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { utf8Reasons } from '../reasons';
import { runDifferential } from '../runner';
import { rustAtoms } from './atoms';
import { rustHarness } from './native';

it('the Rust module agrees with the native regex crate on every generated case', async () => {
  const harness = rustHarness();
  const engine = await RustRegex.load(builtModule('rust.wasm'));
  const { seed, count } = sweepSize();
  const comparison = runDifferential({ cases: generateCases(rustAtoms, seed, count), harness, engine, explain: utf8Reasons });
  expect(comparison.rows).toEqual([]);
}, 300_000);
