// The real-pattern conversion sweep (sweep.ts) over what the machine has installed, each pattern
// converted to every other flavor and run on both engines: 12 of each source's patterns in make
// test, 400 (spread over all of them) in make differential. Every difference no note names, and no
// known reason explains, is a fault.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { allRows } from '../tables/table';
import { conversionEngines, type ConversionEngines } from './engines';
import { realPatterns, type SourceFlavor } from './extract';
import { convertibleFlavors } from './generated';
import { knownReasons } from './known';
import { emptyFigures, leaveFigures, summary, sweepPairs } from './pairs';
import { realItems } from './sweep';

let engines: ConversionEngines;
beforeAll(async () => {
  engines = await conversionEngines(convertibleFlavors);
}, 300_000);
afterAll(() => engines?.end());

it.each<SourceFlavor>(['python', 'javascript', 'perl', 'emacs'])('%s patterns converted to every other flavor match alike there or say why not', async (source) => {
  const all = realPatterns(source, allRows());
  const size = Math.min(all.length, allRows() ? 400 : 12);
  const patterns = Array.from({ length: size }, (_, k) => all[Math.floor((k * all.length) / size)]);
  const figures = emptyFigures();
  // In pieces, with a turn of the event loop between them, so that the test runner hears from the
  // worker during a long sweep.
  for (let first = 0; first < patterns.length; first += 50) {
    sweepPairs(realItems(source, patterns.slice(first, first + 50)), engines.flavors, engines, knownReasons, figures);
    await new Promise((resolve) => setImmediate(resolve));
  }
  const { lines, pairs, silent, explained } = summary(figures);
  console.log(`real ${source} patterns, ${patterns.length} of them: ${pairs} pairs of flavors run on their engines\n${lines.join('\n')}`);
  for (const [reason, n] of explained) console.log(`${n} differences explained: ${reason}`);
  if (figures.misread.length > 0) console.log(`${figures.misread.length} patterns their engine takes that the program reads as faulty:\n${figures.misread.join('\n')}`);
  console.log(`${silent.length} silent differences${silent.length > 0 ? ':\n' + silent.join('\n') : ''}`);
  leaveFigures(`real-${source}`, `${patterns.length} real ${source} patterns`, figures);
  expect(silent).toEqual([]);
  expect(pairs).toBe(engines.flavors.length - 1);
}, 3_600_000);
