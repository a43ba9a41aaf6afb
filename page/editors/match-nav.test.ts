import { describe, expect, it } from 'vitest';
import { tabCountText } from './match-nav';

describe('the Matches tab’s count', () => {
  it.each<[number, number | undefined, boolean, string]>([
    [3, undefined, false, '3'],
    [9_999, undefined, false, '9999'],
    [20_000, undefined, true, '20k+'],
    [20_000, 163_264, true, '163k'],
    [10_500, undefined, false, '10k'],
  ])('%i listed, %s counted, truncated %s: %s', (length, counted, truncated, text) => {
    expect(tabCountText({ length, counted }, truncated)).toBe(text);
  });
});
