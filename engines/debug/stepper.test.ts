// The JavaScript stepper: its steps on small cases, its refusals and bounds, and its final match
// against the real engines (JavaScriptCore in Debian's `jsc`, and V8 where the two agree).
import { beforeAll, describe, expect, it } from 'vitest';
import { sweepSize } from '../../tools/differential/cases';
import { jscPath } from '../../tools/jsc';
import { agreementInJsc } from '../../tools/jsc-sweep';
import { compareWithEngine, engineNeverEnds, generateStepperCases, type Agreement } from './stepper-cases';
import { stepperSweep } from './stepper-sweep';
import { run } from './stepper';
import type { DebugStep } from './steps';

function brief(source: string, steps: readonly DebugStep[]): string[] {
  return steps.map(
    (s) => `${s.kind}@${s.pos}${s.node ? ` ${source.slice(s.node.start, s.node.end)}` : ''}${s.end !== undefined ? `→${s.end}` : ''}${s.note ? ` (${s.note})` : ''}`,
  );
}

describe('steps', () => {
  it.each([
    ['a|b', '', 'b', ['attempt@0', 'fail@0 a', 'backtrack@0 b (alternative 2)', 'match@0 b→1', 'success@1']],
    ['a*b', '', 'aab', ['attempt@0', 'match@0 a→1', 'match@1 a→2', 'fail@2 a', 'backtrack@2 a* (greedy, so try the rest after 2 repetitions)', 'match@2 b→3', 'success@3']],
    ['a*?b', '', 'aab', ['attempt@0', 'fail@0 b', 'backtrack@0 a*? (lazy, so now try 1 repetition)', 'match@0 a→1', 'fail@1 b', 'backtrack@1 a*? (lazy, so now try 2 repetitions)', 'match@1 a→2', 'match@2 b→3', 'success@3']],
    ['(?<=a)b', '', 'ab', ['attempt@0', 'fail@0 a', 'fail@0 (?<=a)', 'attempt@1', 'match@1 a→0', 'match@1 (?<=a)→1', 'match@1 b→2', 'success@2']],
    ['(?!a)', '', 'a', ['attempt@0', 'match@0 a→1', 'fail@0 (?!a)', 'attempt@1', 'fail@1 a', 'match@1 (?!a)→1', 'success@1']],
    ['(a*)*', '', 'b', ['attempt@0', 'fail@0 a', 'success@0']],
    ['\\1(a)', '', 'aa', ['attempt@0', 'match@0 \\1→0', 'match@0 a→1', 'success@1']],
    ['a', 'y', 'ba', ['attempt@0', 'fail@0 a', 'nomatch@2']],
    // JavaScriptCore tries a pattern that begins with ^ at the first position only.
    ['^b', '', 'ab', ['attempt@0', 'match@0 ^→0', 'fail@0 b', 'nomatch@2']],
  ])('/%s/%s over %j', (source, flags, text, steps) => {
    expect(brief(source, run(source, flags, text).steps)).toEqual(steps);
  });
});

describe('matches', () => {
  it.each([
    // [pattern, flags, text, [start, end, groups…] or null]
    ['(a)|b', '', 'b', [0, 1, null]],
    ['(?:(a)|b)+', '', 'ab', [0, 2, null]],
    ['(a*)+', '', 'b', [0, 0, [0, 0]]],
    ['(a|ab)(c|bcd)(d*)', '', 'abcd', [0, 4, [0, 1], [1, 4], [4, 4]]],
    // The engine's own case folding: with u, σ matches ς and ſ matches s; \w and \b take ſ and K (U+212A).
    ['σ', 'iu', 'ς', [0, 1]],
    ['ſ', 'iu', 's', [0, 1]],
    ['ſ', 'i', 's', null],
    ['\\bſ\\b', 'iu', 'x ſ y', [2, 3]],
    ['^\\w$', 'iu', '\u212a', [0, 1]],
    ['(a)\\1', 'i', 'aA', [0, 2, [0, 1]]],
    // Outside unicode mode a quantifier after an astral character repeats its second unit only.
    ['😀+', '', '😀\ude00', [0, 3]],
    ['\\8\\12', '', '8\n', [0, 2]],
    // JavaScriptCore tries an alternative that begins with ^ at the first position only.
    ['x(?:^b)?', '', '-x', null],
    ['x(?:^b|c)?', '', '-x', [1, 2]],
    // …in a copy of the pattern, which keeps a lookbehind's alternatives but drops from them a
    // lookahead left with none, and which its interpreter runs after the pattern's alternatives
    // but the first.
    ['(?<=(?=^x)|c)', '', 'abc', [0, 0]],
    ['a(?<=)|a(?:^b)?c?', '', '-ac', [1, 3]],
    ['x(?:^b)?(?<!y)|c', '', '-x', null],
    // The engine's own answer is asked for with indices, whatever the flags already hold.
    ['.{2}', 'du', '😀ab', [0, 3]],
  ] as const)('/%s/%s over %j', (source, flags, text, expected) => {
    const { match, error } = run(source, flags, text);
    expect(error).toBeUndefined();
    expect(match && [match.start, match.end, ...match.groups.map((g) => g && [g.start, g.end])]).toEqual(expected);
  });
});

describe('refusals and limits', () => {
  it.each([
    ['a++', '', 'Invalid regular expression'],
    ['(?>a)', '', 'Invalid regular expression'],
    ['\\p{L}', '', 'The debugger doesn’t support \\p{…} without the u flag yet.'],
    ['[a]', 'v', 'The debugger doesn’t support the v flag yet.'],
  ])('/%s/%s', (source, flags, words) => {
    const result = run(source, flags, 'a😀');
    expect(result).toMatchObject({ steps: [], match: null, stopped: false });
    expect(result.error).toContain(words);
  });

  it.each([
    ['(a+)+b', 'a'.repeat(40)],
    ['(?:(a)|(a)|(a)|(a)|(a)|(a))*b', 'a'.repeat(40)],
  ])('stops %s at the step limit with no final step', (source, text) => {
    const result = run(source, '', text);
    expect(result.stopped).toBe(true);
    expect(result.steps.length).toBe(300_000);
    expect(result.steps.some((s) => s.kind === 'nomatch' || s.kind === 'success')).toBe(false);
  });

  it('counts choice points and capture changes against their own bounds', () => {
    // A wide alternation inside a repetition pushes a choice point for nearly every step.
    const wide = `(?:${Array.from({ length: 400 }, (_, k) => `(${String.fromCharCode(0x4e00 + k)})`).join('|')}|(a))*$`;
    expect(run(wide, '', 'a'.repeat(2000), 300_000, { choices: 1000 }).stopped).toBe(true);
    expect(run(wide, '', 'a'.repeat(2000), 300_000, { trail: 1000 }).stopped).toBe(true);
    expect(run(wide, '', 'a'.repeat(20)).match).toMatchObject({ start: 0, end: 20 });
  });

  it('repeats and nests without the call stack', () => {
    const nested = '(?:'.repeat(120) + '(?=a)' + '(a)'.repeat(100) + ')'.repeat(120);
    expect(run(`(?:${nested})*`, '', 'a'.repeat(1000)).match).toMatchObject({ start: 0, end: 1000 });
    expect(run('(?:a|b)*c', '', `${'ab'.repeat(50_000)}c`).match).toMatchObject({ start: 0, end: 100_001 });
  });
});

function agreementRows(agreement: Agreement): string[] {
  return agreement.differences.map((d) => `${JSON.stringify(d.case)}: engine ${JSON.stringify(d.engine)}, stepper ${JSON.stringify(d.stepper)}`);
}

// The seeded run's size: the test command's by default, DIFFERENTIAL_SEED and DIFFERENTIAL_COUNT
// for longer sweeps.
const sweep = sweepSize(stepperSweep.count, stepperSweep.seed);

describe.skipIf(!jscPath)('the final match against JavaScriptCore (jsc)', () => {
  let departures: Agreement;
  let agreement: Agreement;
  beforeAll(async () => {
    [departures, agreement] = await Promise.all([agreementInJsc('departures'), agreementInJsc(sweep)]);
  }, 30 * 60_000);

  it('equals exec where JavaScriptCore departs from the language’s rules', () => {
    expect(departures.refused).toBe(0);
    expect(departures.endless).toEqual([]);
    expect(agreementRows(departures)).toEqual([]);
  });

  it('equals exec on every seeded case', () => {
    console.log(
      `seed ${sweep.seed}: ${agreement.agreed} of ${agreement.cases} agree, ${agreement.refused} refused, ${agreement.endless.length} the engine never finished`,
      agreement.refusals,
      agreement.endless,
    );
    expect(agreementRows(agreement), `seed ${sweep.seed}`).toEqual([]);
  });

  it('names a case the engine itself never finishes, and goes on after it', async () => {
    const bounded = await agreementInJsc('neverEnds', 3_000);
    expect(bounded.endless).toEqual([engineNeverEnds[0]]);
    expect(bounded).toMatchObject({ agreed: 1, differences: [] });
  }, 60_000);

  it('equals V8 in Node where V8 and JavaScriptCore agree', () => {
    const cases = generateStepperCases(sweep.seed, sweep.count);
    const inNode = compareWithEngine(cases);
    const same = new Set(cases.filter((_, k) => JSON.stringify(inNode.answers[k]) === JSON.stringify(agreement.answers[k])));
    expect(same.size).toBeGreaterThan(cases.length * 0.8);
    const rows = agreementRows({ ...inNode, differences: inNode.differences.filter((d) => same.has(d.case)) });
    expect(rows, `seed ${sweep.seed}`).toEqual([]);
  });
});
