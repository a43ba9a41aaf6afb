import { describe, expect, it } from 'vitest';
import { askings, patientCalls } from './vitest-runner';

const late = (name: string) => new Error(`[vitest-worker]: Timeout calling "${name}"`);

/** Calls that fail with `failures` in turn, then answer `answered`; counts how often each was made. */
function fakeCalls(failures: Error[]) {
  const made: Record<string, number> = {};
  const answer = (name: string) => async () => {
    const n = (made[name] = (made[name] ?? 0) + 1);
    if (n <= failures.length) throw failures[n - 1];
    return `${name} answered`;
  };
  const event = () => {};
  const calls = {
    fetch: Object.assign(answer('fetch'), { asEvent: event }),
    resolveId: answer('resolveId'),
    onTaskUpdate: answer('onTaskUpdate'),
    onTaskAnnotate: answer('onTaskAnnotate'),
  };
  return { calls, made };
}

describe('the worker’s calls to the main process', () => {
  it.each([
    // what happens, the call, its failures before the answer, what the call gives, how often it was made
    ['a question answered late is asked again', 'fetch', [late('fetch')], 'fetch answered', 2],
    ['a question is asked until its answer comes in time', 'resolveId', [late('resolveId'), late('resolveId'), late('resolveId')], 'resolveId answered', 4],
    ['a report acknowledged late is let go', 'onTaskUpdate', [late('onTaskUpdate')], undefined, 1],
    ['a question answered in time is asked once', 'fetch', [], 'fetch answered', 1],
  ] as const)('%s', async (_, name, failures, gives, times) => {
    const { calls, made } = fakeCalls([...failures]);
    await expect(patientCalls(calls)[name]()).resolves.toBe(gives);
    expect(made[name]).toBe(times);
  });

  it.each([
    ['a question answered late every time', 'fetch', Array.from({ length: askings }, () => late('fetch')), askings],
    ['another failure', 'fetch', [new Error('Failed to load url ./missing')], 1],
    ['a time-out of another call', 'fetch', [late('resolveId')], 1],
    ['a call neither a report nor a question', 'onTaskAnnotate', [late('onTaskAnnotate')], 1],
  ] as const)('fails on %s', async (_, name, failures, times) => {
    const { calls, made } = fakeCalls([...failures]);
    await expect(patientCalls(calls)[name]()).rejects.toBe(failures.at(-1));
    expect(made[name]).toBe(times);
  });

  it('keeps a call’s way of going out as an event', () => {
    const { calls } = fakeCalls([]);
    expect((patientCalls(calls).fetch as { asEvent?: unknown }).asEvent).toBe(calls.fetch.asEvent);
  });
});
