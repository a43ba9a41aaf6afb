// The installed-JDK adapter with the real companion on this machine's JDK, in the host's frames:
// the pack contract's run rules as java.util.regex answers them.
import { afterAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunSuccess } from '../contract';
import { encodeJavaRequest, InstalledJava, readJavaStatus, type JavaHost } from './installed';
import { javaAvailable, nodeJavaHost } from './node-host';

describe('the request bytes', () => {
  it('carry every string as its UTF-16 units, lone surrogates too, with little-endian lengths', () => {
    const bytes = new DataView(
      encodeJavaRequest({ pattern: 'a', flags: 'g', text: 'x\ud800', replacement: null, maxMatches: 7, tests: ['t'], maxLength: 9 }),
    );
    const ints = (at: number) => bytes.getInt32(at, true);
    expect(ints(0)).toBe(1);
    expect(bytes.getUint16(4, true)).toBe(0x61);
    expect(ints(6)).toBe(1);
    expect(ints(12)).toBe(2);
    expect([bytes.getUint16(16, true), bytes.getUint16(18, true)]).toEqual([0x78, 0xd800]);
    expect([ints(20), ints(24), ints(28), ints(32), ints(36), bytes.getUint16(40, true)]).toEqual([0, 7, 9, 1, 1, 0x74]);
    expect(bytes.byteLength).toBe(42);
  });

  it('reads what the host says of the JDK, and a failure as a sentence', () => {
    expect(readJavaStatus({ usable: true, version: '17.0.15' })).toEqual({ usable: true, version: '17.0.15' });
    expect(readJavaStatus({ usable: false, version: '', error: 'No Java found.' })).toEqual({ usable: false, version: '', error: 'No Java found.' });
    expect(readJavaStatus(null).usable).toBe(false);
  });

  it('fails the load with the host’s sentence when no JDK can run', async () => {
    const host: JavaHost = { start: async () => ({ usable: false, version: '', error: 'No Java found: install a JDK.' }), run: () => '' };
    await expect(InstalledJava.load(host)).rejects.toThrow('No Java found: install a JDK.');
  });
});

describe.skipIf(!javaAvailable())('java.util.regex through the companion', () => {
  const host = javaAvailable() ? nodeJavaHost() : null;
  afterAll(() => host?.end());
  let engine: InstalledJava;
  const run = async (source: string, flags: string, text: string, extra: Partial<RunRequest> = {}, limit = 20_000) => {
    engine ??= await InstalledJava.load(host!);
    return engine.run({ flavor: 'java', source, flags, text, ...extra }, limit);
  };
  const spans = (result: Awaited<ReturnType<typeof run>>) => {
    if (!result.ok) throw new Error(result.error);
    return result.matches.map((m) => [m.start, m.end]);
  };

  it('names the JDK’s version', async () => {
    await run('a', '', 'a');
    expect(engine.version).toMatch(/^\d+/);
  });

  it.each([
    ['empty pattern steps one unit at a time', '', 'g', 'abc', [[0, 0], [1, 1], [2, 2], [3, 3]]],
    ['empty matches around a run', 'a*', 'g', 'baaa', [[0, 0], [1, 4], [4, 4]]],
    ['first match only without g', 'a', '', 'aa', [[0, 1]]],
    ['UTF-16 offsets after an astral character', 'b', 'g', '😀b', [[2, 3]]],
    ['a lone surrogate is a character of its own', '.', 'g', 'a\udc00', [[0, 1], [1, 2]]],
    ['ASCII-only case folding without u', 'é', 'i', 'É', []],
    ['Unicode case folding with iu', 'é', 'iu', 'É', [[0, 1]]],
    ['\\w is ASCII without U', '\\w+', '', 'été', [[1, 2]]],
    ['\\w knows every script with U', '\\w+', 'U', 'été', [[0, 3]]],
    ['. stops only at \\n with d', '.+', 'd', 'a\rb\nc', [[0, 3]]],
    ['COMMENTS with x', 'a b # c', 'x', 'ab', [[0, 2]]],
    ['MULTILINE with m', '^b', 'm', 'a\nb', [[2, 3]]],
    ['DOTALL with s', 'a.b', 's', 'a\nb', [[0, 3]]],
  ])('%s', async (_what, source, flags, text, expected) => {
    expect(spans(await run(source, flags, text))).toEqual(expected);
  });

  it('gives groups their numbers and names, skipping those that took no part', async () => {
    const result = (await run('(?<first>a)|(b)', 'g', 'ab')) as RunSuccess;
    expect(result.matches.map((m) => m.groups)).toEqual([[{ index: 1, name: 'first', start: 0, end: 1 }], [{ index: 2, start: 1, end: 2 }]]);
  });

  it('replaces through Matcher in Java’s own syntax, with spans and the count', async () => {
    const result = (await run('(?<w>a)(b)?', 'g', 'xaab', { replacement: '[${w}$2\\$]' })) as RunSuccess;
    expect(result.replaced).toEqual({ text: 'x[a$][ab$]', spans: [{ start: 1, end: 5 }, { start: 5, end: 10 }], count: 2 });
    const once = (await run('a', '', 'aa', { replacement: '-' })) as RunSuccess;
    expect(once.replaced?.text).toBe('-a');
  });

  it('keeps maxMatches matches and says it truncated; a replacement still replaces every match', async () => {
    const found = (await run('a', 'g', 'aaaa', {}, 2)) as RunSuccess;
    expect([found.matches.length, found.truncated]).toEqual([2, true]);
    const replaced = (await run('a', 'g', 'aaaa', { replacement: 'b' }, 2)) as RunSuccess;
    expect([replaced.replaced?.text, replaced.replaced?.count, replaced.replaced?.spans.length, replaced.truncated]).toEqual(['bbbb', 4, 2, true]);
  });

  it('matches each test string once from its start', async () => {
    const result = (await run('b+', 'g', '', { tests: ['abb', 'c', ''] })) as RunSuccess;
    expect(result.tests).toEqual([{ start: 1, end: 3 }, null, null]);
  });

  it.each([
    ['a refused pattern', '(', '', undefined, 'Unclosed group near index 1'],
    ['a missing group in the replacement', '(a)', '', '$2', 'Replacement: No group 2'],
    ['a missing name in the replacement', 'a', '', '${x}', 'Replacement: No group with name {x}'],
  ])('fails with one sentence for %s', async (_what, source, flags, replacement, error) => {
    const result = await run(source, flags, 'aa', replacement === undefined ? {} : { replacement });
    expect(result).toEqual({ ok: false, error });
  });

  it('refuses a replaced text over the cap as it passes it', async () => {
    const result = await run('', 'g', 'a'.repeat(1_000), { replacement: 'x'.repeat(70_000) });
    expect(result).toEqual({ ok: false, error: replacedTooLongMessage });
  });

  it('answers a stack overflow with one sentence, and the next run works', async () => {
    const result = await run('(a|b)*c', '', 'ab'.repeat(100_000));
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(/^Java ran out of stack \(StackOverflowError\)/);
    expect(spans(await run('c', '', 'abc'))).toEqual([[2, 3]]);
  });
}, 120_000);
