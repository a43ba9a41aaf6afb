// The PCRE2 module against Debian's native libpcre2-16 of the same release, over generated cases.
import { expect, it } from 'vitest';
import { maxMatches, type RunRequest } from '../../../engines/contract';
import { unpackAnswer } from '../../../engines/packed-matches';
import { Pcre2Regex } from '../../../engines/pcre2/pcre2';
import { isWellFormedUtf16 } from '../../../engines/wasm/reactor';
import { builtModule } from '../../../engines/wasm/built-module';
import { generateCases, sweepSize } from '../cases';
import { sameOutcome, type Explain } from '../compare';
import { runDifferential } from '../runner';
import { pcre2Atoms } from './atoms';
import { pcre2Harness } from './native';

/**
 * Over a subject with a lone surrogate, 10.42's global pcre2_substitute (PCRE2_MATCH_INVALID_UTF)
 * leaves out empty matches that its own match iteration finds before the surrogate; the module
 * replaces each match it finds.
 */
const explain: Explain = (item, native, module) =>
  !isWellFormedUtf16(item.text) && native.ok && module.ok && sameOutcome({ ...native, replaced: undefined }, { ...module, replaced: undefined })
    ? '10.42’s global substitution skips empty matches before a lone surrogate'
    : undefined;

it('the PCRE2 module agrees with native PCRE2 on every generated case', async () => {
  const harness = pcre2Harness();
  const engine = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  const { seed, count } = sweepSize();
  const comparison = runDifferential({ cases: generateCases(pcre2Atoms, seed, count), harness, engine, explain });
  expect(comparison.rows).toEqual([]);
}, 120_000);

it('the PCRE2 module answers every generated case packed as it answers it with records', async () => {
  const engine = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  const { seed, count } = sweepSize();
  const differing: number[] = [];
  for (const item of generateCases(pcre2Atoms, seed, count)) {
    const request: RunRequest = { flavor: 'pcre2', source: item.pattern, flags: item.flags, text: item.text };
    if (item.replacement !== undefined) request.replacement = item.replacement;
    const records = { ...engine.run(request, maxMatches), elapsed: 0 };
    const packed = { ...unpackAnswer(engine.runPacked(request, maxMatches)), elapsed: 0 };
    try {
      expect(packed).toEqual(records);
    } catch {
      differing.push(item.id);
    }
  }
  expect(differing).toEqual([]);
}, 120_000);
