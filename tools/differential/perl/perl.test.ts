// The Perl module against Debian's perl (the release the module is built from), both running the
// engine's package Glimmet.pm, driven through harness.pl, over generated cases. Perl's replaced
// text comes from its own s///, so the package's pieces are checked against Perl's substitution.
// Offsets in characters are mapped to UTF-16 units here as the page maps the module's; Perl's raw
// messages are cleaned as the adapter cleans them. Texts are made well-formed first: a lone
// surrogate reaches the module as U+FFFD.
import { expect, it } from 'vitest';
import { PerlRegex } from '../../../engines/perl/perl';
import { builtModule } from '../../../engines/wasm/module-file';
import { generateCases, sweepSize } from '../cases';
import { compareOutcomes, sameOutcome, type Explain } from '../compare';
import { wellFormed } from '../reasons';
import { moduleOutcome } from '../runner';
import { perlAtoms } from './atoms';
import { runPerl } from './native';

/** `$$` in a replacement is the process id: perl's own, and a fixed number in the module. */
const processIdReason = 'the replacement reads $$, the process id, which is perl’s own on one side and fixed in the module';
const explain: Explain = (item, native, module) =>
  item.replacement?.includes('$$') && native.ok && module.ok && sameOutcome({ ...native, replaced: undefined }, { ...module, replaced: undefined })
    ? processIdReason
    : undefined;

it('the Perl module agrees with Debian’s perl on every generated case', async () => {
  const engine = await PerlRegex.load(builtModule('perl'));
  const { seed, count } = sweepSize();
  const cases = generateCases(perlAtoms, seed, count).map((item) => ({
    ...item,
    pattern: wellFormed(item.pattern),
    text: wellFormed(item.text),
    ...(item.replacement === undefined ? {} : { replacement: wellFormed(item.replacement) }),
  }));
  const native = runPerl(cases);
  // A case Perl did not finish would not finish in the module either (the same matcher): left out.
  const ended = cases.filter((_item, k) => !native[k].hang);
  if (ended.length < cases.length) console.log(`${cases.length - ended.length} of ${count} cases left out: Perl’s matcher does not end on them`);
  const module = ended.map((item) => moduleOutcome(engine, item));
  const comparison = compareOutcomes(ended, native.filter((outcome) => !outcome.hang), module, explain);
  for (const [reason, cases] of comparison.explained) console.log(`${cases} of ${count} cases differ because ${reason}`);
  if (comparison.rows.length > 0) console.log(`${comparison.rows.length} of ${count} cases disagree:\n${comparison.rows.slice(0, 40).join('\n')}`);
  expect(comparison.rows).toEqual([]);
}, 600_000);
