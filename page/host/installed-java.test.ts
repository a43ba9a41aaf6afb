// The page's start of the Java companion: only where the host found a JDK that can run it.
import { describe, expect, it } from 'vitest';
import { startInstalledJava } from './installed-java';

describe('startInstalledJava', () => {
  it.each([
    ['a usable JDK', { usable: true, version: '17.0.15' }, ['start_java']],
    ['no JDK', { usable: false, version: '', error: 'No Java found.' }, []],
    ['no answer from the host', null, []],
  ])('with %s asks the host for %j', async (_what, status, expected) => {
    const asked: string[] = [];
    await startInstalledJava({ invoke: async <T>(command: string) => (asked.push(command), undefined as T) }, status);
    expect(asked).toEqual(expected);
  });

  it('never fails when the host refuses', async () => {
    await expect(startInstalledJava({ invoke: async () => Promise.reject(new Error('no')) }, { usable: true, version: '17' })).resolves.toBeUndefined();
  });
});
