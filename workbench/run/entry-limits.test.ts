import { describe, expect, it } from 'vitest';
import { cutTextMessage, cutToPatternLimit, limitTestCases, testsLeftOutMessage } from './entry-limits';

describe('limits where data enters', () => {
  it('cuts a pattern to 200,000 units without splitting a surrogate pair', () => {
    expect(cutToPatternLimit('a'.repeat(200_000))).toBeNull();
    expect(cutToPatternLimit('a'.repeat(200_001))).toHaveLength(200_000);
    expect(cutToPatternLimit('a'.repeat(199_999) + '😀')).toHaveLength(199_999);
    expect(cutTextMessage('pattern')).toBe('The pattern can be at most 200,000 characters, so the rest was cut off.');
  });

  it('leaves out only the test strings over the limits, with their details', () => {
    const { cases, leftOut } = limitTestCases({
      match: ['a', 'x'.repeat(10_001), 'c'],
      noMatch: Array.from({ length: 1_002 }, () => 'n'),
      details: [null, { whole: true }, { found: 'c' }],
    });
    expect(leftOut).toBe(3);
    expect(cases.match).toEqual(['a', 'c']);
    expect(cases.details).toEqual([null, { found: 'c' }]);
    expect(cases.noMatch).toHaveLength(1_000);
    const same = { match: ['a'], noMatch: [] };
    expect(limitTestCases(same)).toEqual({ cases: same, leftOut: 0 });
    expect(testsLeftOutMessage(1)).toContain('so 1 was left out.');
  });
});
