// The harness's own waits, without a program.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { takeStartTurn, waitFor } from './harness';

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

describe('the start turn', () => {
  const turnFile = () => join(mkdtempSync(join(tmpdir(), 'glimmet-turn-')), 'turn');

  it('is taken by one start at a time: the next has it once the first gives it back', async () => {
    const file = turnFile();
    const seen: string[] = [];
    const giveFirstBack = await takeStartTurn(file);
    const second = takeStartTurn(file).then((giveBack) => {
      seen.push('second taken');
      giveBack();
    });
    // A turn taken at once would be seen before this timer's callback.
    await new Promise((resolve) => setTimeout(resolve, 0));
    seen.push('first given back');
    giveFirstBack();
    await second;
    expect(seen).toEqual(['first given back', 'second taken']);
  });

  it('is free when the process that took it has ended', async () => {
    const file = turnFile();
    writeFileSync(file, String(spawnSync('true').pid));
    const giveBack = await takeStartTurn(file);
    giveBack();
  });
});
