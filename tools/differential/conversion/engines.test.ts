import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { conversionEngines, type ConversionEngines } from './engines';

describe('the engines the conversion sweeps run', () => {
  let engines: ConversionEngines;
  beforeAll(async () => {
    engines = await conversionEngines(['python']);
  }, 120_000);
  afterAll(() => engines?.end());

  it('give up on a run that backtracks past the limit, and answer the next one', () => {
    // Found by a generated sweep: Python backtracks on this for hours.
    const runaway = engines.run('python', '(?:(ſ*?.){1,3})*?(?i:\\b\\N{DIGIT ONE})*\\x41', 'g', 'Straße ÉCOLE école Ωμέγα ٣² K K k ſ s');
    expect(runaway).toMatchObject({ ok: false, error: expect.stringMatching(/time limit/) });
    expect(engines.run('python', 'é', 'g', 'école')).toMatchObject({ ok: true, matches: [{ start: 0, end: 1 }] });
  }, 60_000);
});
