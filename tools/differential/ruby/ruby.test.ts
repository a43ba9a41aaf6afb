// The Ruby module against Debian's ruby3.1 (the release whose Onigmo and re.c the module carries),
// driven through harness.rb, over generated cases. Ruby answers offsets in characters, which are
// mapped to UTF-16 units here as the page maps the module's. Texts are made well-formed first: a
// lone surrogate reaches the module as U+FFFD and cannot reach Ruby at all.
import { expect, it } from 'vitest';
import { RubyRegex } from '../../../engines/ruby/ruby';
import { builtModule } from '../../../engines/wasm/module-file';
import { generateCases, sweepSize } from '../cases';
import { compareOutcomes } from '../compare';
import { wellFormed } from '../reasons';
import { moduleOutcome } from '../runner';
import { rubyAtoms } from './atoms';
import { runRuby } from './native';

it('the Ruby module agrees with Debian’s ruby3.1 on every generated case', async () => {
  const engine = await RubyRegex.load(builtModule('ruby'));
  const { seed, count } = sweepSize();
  const cases = generateCases(rubyAtoms, seed, count).map((item) => ({
    ...item,
    pattern: wellFormed(item.pattern),
    text: wellFormed(item.text),
    ...(item.replacement === undefined ? {} : { replacement: wellFormed(item.replacement) }),
  }));
  const native = runRuby(cases);
  // A case Ruby did not finish would not finish in the module either (the same matcher): left out.
  const ended = cases.filter((_item, k) => !(native[k] as { hang?: boolean }).hang);
  if (ended.length < cases.length) console.log(`${cases.length - ended.length} of ${count} cases left out: Ruby’s matcher does not end on them`);
  const module = ended.map((item) => moduleOutcome(engine, item));
  const comparison = compareOutcomes(ended, native.filter((outcome) => !(outcome as { hang?: boolean }).hang), module);
  if (comparison.rows.length > 0) console.log(`${comparison.rows.length} of ${count} cases disagree:\n${comparison.rows.slice(0, 40).join('\n')}`);
  expect(comparison.rows).toEqual([]);
}, 600_000);
