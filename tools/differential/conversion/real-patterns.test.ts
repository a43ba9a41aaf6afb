// The real-pattern conversion sweep (sweep.ts) over what the machine has installed: a fixed slice
// of each source's patterns in make test, every pattern in make differential.
import { beforeAll, expect, it } from 'vitest';
import { allRows, tableSlice } from '../tables/table';
import { realPatterns, type SourceFlavor } from './extract';
import { sweep, sweepRunners, type SweepFigures } from './sweep';

let runners: Awaited<ReturnType<typeof sweepRunners>>;
beforeAll(async () => {
  runners = await sweepRunners();
});

it.each<SourceFlavor>(['python', 'javascript', 'perl', 'emacs'])('%s patterns converted to three flavors match alike there or say why not', async (source) => {
  const patterns = tableSlice(realPatterns(source, allRows()), 150);
  const figures: SweepFigures = { patterns: 0, pairs: 0, noted: 0, agreed: 0, silent: [] };
  // In pieces, with a turn of the event loop between them, so that the test runner hears from the
  // worker during a long sweep.
  for (let first = 0; first < patterns.length; first += 300) {
    const part = sweep(source, patterns.slice(first, first + 300), runners);
    figures.patterns += part.patterns;
    figures.pairs += part.pairs;
    figures.noted += part.noted;
    figures.agreed += part.agreed;
    figures.silent.push(...part.silent);
    await new Promise((resolve) => setImmediate(resolve));
  }
  console.log(
    `sweep ${source}: ${figures.patterns} patterns taken by the source, ${figures.pairs} conversions, ` +
      `${figures.noted} with a lost or differs note, ${figures.agreed} agreed, ${figures.silent.length} silent differences`,
  );
  if (figures.silent.length > 0) console.log(figures.silent.join('\n'));
  expect(figures.silent).toEqual([]);
  expect(figures.patterns).toBeGreaterThan(patterns.length / 2);
}, 900_000);
