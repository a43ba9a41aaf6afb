// The figures the conversion sweeps leave and the summary `make differential` prints from them.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FlavorId } from '../../../flavors/registry';
import { emptyFigures, leaveFigures, type SweepFigures } from './pairs';

const script = new URL('./report.mjs', import.meta.url).pathname;

/** Figures with one row per pair: [from, to, conversions, silent differences]. */
function figuresOf(rows: [FlavorId, FlavorId, number, number][]): SweepFigures {
  const figures = emptyFigures();
  for (const [from, to, conversions, silent] of rows) {
    figures.pairs.set(`${from}→${to}`, { from, to, conversions, noted: 0, agreed: conversions - silent, explained: new Map(), silent: Array.from({ length: silent }, (_, k) => `row ${k}`) });
  }
  return figures;
}

describe('the conversion figures at the end of make differential', () => {
  let folder: string;
  let saved: string | undefined;
  beforeEach(() => {
    folder = mkdtempSync(join(tmpdir(), 'conversion-figures-'));
    saved = process.env.DIFFERENTIAL_FIGURES;
    process.env.DIFFERENTIAL_FIGURES = folder;
  });
  afterEach(() => {
    if (saved === undefined) delete process.env.DIFFERENTIAL_FIGURES;
    else process.env.DIFFERENTIAL_FIGURES = saved;
    rmSync(folder, { recursive: true, force: true });
  });
  const report = () => spawnSync(process.execPath, [script, folder], { encoding: 'utf8' });

  it('counts each pair once over the sweeps, sums their silent differences, and passes only with none', () => {
    leaveFigures('generated', 'generated patterns', figuresOf([['pcre2', 'java', 5, 0], ['java', 'pcre2', 4, 0]]));
    leaveFigures('real-perl', 'real perl patterns', figuresOf([['perl', 'java', 3, 0], ['pcre2', 'java', 2, 0]]));
    const clean = report();
    expect(clean.stdout).toContain('conversion: 3 pairs of flavors run on their real engines, 0 silent differences');
    expect(clean.stdout).toContain('real perl patterns: 2 pairs of flavors, 5 conversions, 0 silent differences');
    expect(clean.status).toBe(0);

    leaveFigures('real-perl', 'real perl patterns', figuresOf([['perl', 'java', 3, 2], ['pcre2', 'java', 2, 1]]));
    const faulty = report();
    expect(faulty.stdout).toContain('conversion: 3 pairs of flavors run on their real engines, 3 silent differences');
    expect(faulty.status).toBe(1);
  });

  it('fails when no sweep left its figures', () => {
    const none = report();
    expect(none.stdout).toContain('no sweep finished');
    expect(none.status).toBe(1);
  });

  it('leaves nothing outside make differential', () => {
    delete process.env.DIFFERENTIAL_FIGURES;
    leaveFigures('generated', 'generated patterns', figuresOf([['pcre2', 'java', 1, 1]]));
    expect(report().status).toBe(1);
    expect(report().stdout).toContain('no sweep finished');
  });
});
