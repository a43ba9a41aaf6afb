// The harness's own waits, without a program.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { waitFor } from './harness';

describe('waitFor', () => {
  afterEach(() => vi.restoreAllMocks());

  it('goes on waiting when the wall clock steps forward under it', async () => {
    // A machine paused and resumed: its wall clock jumps an hour while no time passed for the page.
    const start = Date.now();
    let polls = 0;
    vi.spyOn(Date, 'now').mockImplementation(() => start + (polls > 0 ? 3_600_000 : 0));
    const value = await waitFor(async () => (++polls >= 3 ? 'ready' : ''), 10_000, 'the third poll');
    expect(value).toBe('ready');
  });

  it('names what it waited for when the condition never comes', async () => {
    vi.spyOn(performance, 'now').mockReturnValueOnce(0).mockReturnValue(Number.MAX_SAFE_INTEGER);
    await expect(waitFor(async () => false, 10, 'the sign')).rejects.toThrow('timed out waiting for the sign');
  });
});
