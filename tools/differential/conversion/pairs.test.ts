// The conversion sweep over every pair of flavors the program converts between, on generated
// patterns of each flavor: a fixed slice in make test, DIFFERENTIAL_COUNT patterns per flavor in
// make differential. Every difference between the source's engine and the target's that no note
// of the conversion names, and no known reason explains, is a fault.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { sweepSize } from '../cases';
import { conversionEngines, type ConversionEngines } from './engines';
import { convertibleFlavors, generatedItems } from './generated';
import { knownReasons } from './known';
import { emptyFigures, leaveFigures, summary, sweepPairs } from './pairs';

let engines: ConversionEngines;
beforeAll(async () => {
  engines = await conversionEngines(convertibleFlavors);
}, 300_000);
afterAll(() => engines?.end());

it('converts generated patterns between every pair of flavors, and each difference is named by a note', async () => {
  // make test: 8 patterns of each flavor; make differential: one for every 200 cases of its count.
  const { seed, count } = sweepSize();
  const perFlavor = Math.max(8, Math.round(count / 200));
  const figures = emptyFigures();
  // Flavor by flavor, with a turn of the event loop between them, so that the test runner hears
  // from the worker during a long sweep.
  for (const flavor of engines.flavors) {
    sweepPairs(generatedItems(seed, perFlavor, [flavor]), engines.flavors, engines, knownReasons, figures);
    await new Promise((resolve) => setImmediate(resolve));
  }
  const { lines, pairs, silent, explained } = summary(figures);
  for (const [flavor, why] of engines.missing) console.log(`conversion sweep: ${flavor} left out: ${why}`);
  console.log(`conversion sweep, seed ${seed}, ${perFlavor} generated patterns per flavor: ${pairs} pairs of flavors run on their engines`);
  console.log(lines.join('\n'));
  for (const [reason, n] of explained) console.log(`${n} differences explained: ${reason}`);
  if (figures.misread.length > 0) {
    console.log(`${figures.misread.length} patterns their engine takes that the program reads as faulty, not converted:\n${figures.misread.join('\n')}`);
  }
  console.log(`${silent.length} silent differences${silent.length > 0 ? ':\n' + silent.join('\n') : ''}`);
  leaveFigures('generated', `generated patterns, seed ${seed}, ${perFlavor} per flavor`, figures);
  expect(silent).toEqual([]);
  expect(pairs).toBe(engines.flavors.length * (engines.flavors.length - 1));
}, 1_800_000);
