// What the host says of Java, and where that makes it run.
import { describe, expect, it } from 'vitest';
import { askInstalledJava, readJavaStatus } from './status';

describe('what the host says of Java', () => {
  it('reads what the host says of the JDK, and a failure as a sentence', () => {
    expect(readJavaStatus({ usable: true, version: '17.0.15' })).toEqual({ usable: true, version: '17.0.15' });
    expect(readJavaStatus({ usable: false, version: '', error: 'No Java found.' })).toEqual({ usable: false, version: '', error: 'No Java found.' });
    expect(readJavaStatus({ usable: true, version: '', pack: true })).toEqual({ usable: true, version: '', pack: true });
    expect(readJavaStatus(null).usable).toBe(false);
  });

  it.each([
    ['null outside the desktop program, without asking', false, { usable: false, version: '' }, null, []],
    ['null where the host serves a Java pack', true, { usable: true, version: '', pack: true }, null, ['installed_java']],
    ['the installed JDK’s status otherwise', true, { usable: false, version: '', error: 'Install a JDK.' }, { usable: false, version: '', error: 'Install a JDK.' }, ['installed_java']],
  ])('asks the host of the installed JDK: %s', async (_name, desktop, answer, expected, commands) => {
    const asked: string[] = [];
    expect(await askInstalledJava(desktop, async (command) => (asked.push(command), answer))).toEqual(expected);
    expect(asked).toEqual(commands);
  });
});
