// The real-pattern conversion sweep (sweep.ts) over what the machine has installed: a fixed slice
// of each source's patterns in make test, every pattern in make differential.
import { beforeAll, expect, it } from 'vitest';
import { allRows, tableSlice } from '../tables/table';
import { realPatterns, type SourceFlavor } from './extract';
import { sweep, sweepRunners } from './sweep';

let runners: Awaited<ReturnType<typeof sweepRunners>>;
beforeAll(async () => {
  runners = await sweepRunners();
});

it.each<SourceFlavor>(['python', 'javascript', 'perl', 'emacs'])('%s patterns converted to three flavors match alike there or say why not', (source) => {
  const patterns = tableSlice(realPatterns(source, allRows()), 150);
  const figures = sweep(source, patterns, runners);
  console.log(
    `sweep ${source}: ${figures.patterns} patterns taken by the source, ${figures.pairs} conversions, ` +
      `${figures.noted} with a lost or differs note, ${figures.agreed} agreed, ${figures.silent.length} silent differences`,
  );
  if (figures.silent.length > 0) console.log(figures.silent.join('\n'));
  expect(figures.silent).toEqual([]);
  expect(figures.patterns).toBeGreaterThan(patterns.length / 2);
}, 900_000);
