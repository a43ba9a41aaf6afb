// The installed-JDK adapter with the real companion on this machine's JDK, in the host's frames:
// the pack contract's run rules as java.util.regex answers them.
import { deflateRawSync } from 'node:zlib';
import { afterAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type PackedMatchesSuccess, type RunRequest, type RunSuccess } from '../contract';
import { unpackAnswer } from '../packed-matches';
import { hostJava, InstalledJava, type JavaHost } from './installed';
import { readJavaAnswer } from './answers';
import { encodeJavaRequest, inflated, type KeptTextRoute } from './wire';
import { javaAvailable, nodeJavaHost } from './node-host';
import { startRunClock, stopRunClock } from '../run-deadline';
import { createEngineLoading } from '../engine-loading';
import { engineLoaders } from '../loaders';
import { createMatcher } from '../matching';
import type { SendAhead } from '../host-bodies';

describe('the request bytes', () => {
  it('carry the text’s key and every string as its UTF-16 units, lone surrogates too, padded to 4 bytes', () => {
    const bytes = new DataView(
      encodeJavaRequest({ pattern: 'a', flags: 'g', text: 'x\ud800', replacement: null, maxMatches: 7, tests: ['t'], maxLength: 9 }, [5, -6]),
    );
    const ints = (at: number) => bytes.getInt32(at, true);
    expect([ints(0), ints(4), ints(8), ints(12)]).toEqual([5, -6, 1, 2]);
    expect([bytes.getUint16(16, true), bytes.getUint16(18, true)]).toEqual([0x78, 0xd800]);
    expect([ints(20), bytes.getUint16(24, true), ints(28), bytes.getUint16(32, true)]).toEqual([1, 0x61, 1, 0x67]);
    expect([ints(36), ints(40), ints(44), ints(48), ints(52), bytes.getUint16(56, true)]).toEqual([0, 7, 9, 1, 1, 0x74]);
    expect(bytes.byteLength).toBe(60);
    // Without its text, the request names it by its key alone.
    const long = { pattern: '', flags: '', text: 'long', replacement: null, maxMatches: 1, tests: [], maxLength: 9 };
    const named = new DataView(encodeJavaRequest(long, [5, 6], 'key'));
    expect([named.getInt32(8, true), named.getInt32(12, true), named.byteLength]).toEqual([0, 0, 36]);
    // Only to be kept, the request carries the text and says so.
    const kept = new DataView(encodeJavaRequest(long, [5, 6], 'keep'));
    expect([kept.getInt32(8, true), kept.getInt32(12, true), kept.getUint16(16, true), kept.byteLength]).toEqual([2, 4, 0x6c, 48]);
  });

  const call = { pattern: 'a', flags: 'g', text: 'abc', replacement: null, maxMatches: 2, tests: [], maxLength: 9 };
  /** An answer deflated as the companion sends a long one, saying it inflates to `length` bytes. */
  const deflated = (plain: ArrayBuffer, length = plain.byteLength) => {
    const packed = deflateRawSync(new Uint8Array(plain));
    const out = new Uint8Array(8 + packed.length);
    new DataView(out.buffer).setInt32(0, 4, true);
    new DataView(out.buffer).setInt32(4, length, true);
    out.set(packed, 8);
    return out.buffer;
  };

  it('reads a deflated answer as the answer it holds', () => {
    // One match 1–2 (its start 1 after 0, its length 1: the varints 2 and 2), and the text with a piece in place of it.
    // Last the run's own time: 1,500 µs.
    const plain = answer(0, 0, 0, 1, 2, 0x0202, 1, 1, 3, 0x010202, 1, 1, 0x78, 0, 1500);
    const request = { flavor: 'java' as const, source: 'b', flags: 'g', text: 'abc', replacement: 'x' };
    const expected = { ok: true, truncated: false, elapsed: 1.5, tick: 0.001, replaced: { text: 'axc', spans: { packed: 'spans', positions: Float64Array.from([1, 2]) }, count: 1 } };
    for (const bytes of [plain, deflated(plain)]) {
      const read = readJavaAnswer(bytes, { ...call, replacement: 'x' }, request) as PackedMatchesSuccess;
      expect(read).toMatchObject(expected);
      expect([...read.matches.positions]).toEqual([1, 2, 0]);
    }
  });

  /** An answer of little-endian integers. */
  const answer = (...ints: number[]) => new Int32Array(ints).buffer;
  // Each answer's varints as little-endian integers: 0x0404 holds the bytes 4 and 4.
  it.each([
    ['a kind it doesn’t know', answer(7), 'it is of no kind Glimmet knows'],
    ['an answer cut short', answer(0, 0, 0, 2, 1), 'a part runs past its end'],
    ['a match past the text', answer(0, 0, 0, 1, 2, 0x0404, -1, 0), 'a match isn’t a span inside its text'],
    ['matches out of order', answer(0, 0, 0, 2, 4, 0x02050204, -1, 0), 'its matches are out of order'],
    ['more matches than asked', answer(0, 0, 0, 3), 'it has more than 2 matches'],
    ['a group past the text', answer(0, 1, -1, 0, 1, 4, 0x12010200, -1, 0), 'a group isn’t a span inside its text'],
    ['a number over 32 bits', answer(0, 0, 0, 1, 5, -1, 0xff, -1, 0), 'a number is over 32 bits'],
    ['numbers left over', answer(0, 0, 0, 0, 1, 7, -1, 0), 'the matches don’t fill their block'],
    ['an ASCII text with a letter past ASCII', answer(0, 0, 0, 0, 0, 0, 0, 2, 1, 0xa9c3, 0, 0, 0), 'an ASCII text holds a byte above 127'],
    ['an ASCII text with a byte past ASCII', answer(0, 0, 0, 0, 0, 0, 0, 1, 1, 0x80, 0, 0, 0), 'an ASCII text holds a byte above 127'],
    ['tests it wasn’t asked', answer(0, 0, 0, 0, 0, -1, 1, 0, 1), 'the tests don’t answer one outcome per test string'],
    ['a deflated answer that doesn’t inflate', answer(4, 8, -1, -1), 'a deflated answer doesn’t inflate'],
    ['a deflated answer of another length', deflated(answer(0, 0, 0, 0, 0, -1, 0), 24), 'a deflated answer inflates to another length'],
  ])('refuses %s', (_what, bytes, message) => {
    expect(readJavaAnswer(bytes, call, { flavor: 'java', source: 'a', flags: 'g', text: 'abc' })).toEqual({
      ok: false,
      error: `Java gave an answer Glimmet can’t use: ${message}.`,
    });
  });

  it('fails the load with the host’s sentence when no JDK can run', async () => {
    const host: JavaHost = { start: async () => ({ usable: false, version: '', error: 'No Java found: install a JDK.' }), run: () => new ArrayBuffer(0) };
    await expect(InstalledJava.load(host)).rejects.toThrow('No Java found: install a JDK.');
  });

  it.each([
    ['names the kept text and whether the request carries it', { key: '5.1', carried: true }, { session: 's', text_key: '5.1', carries_text: true }],
    ['names none for a text not kept', undefined, { session: 's' }],
  ])('hands the host a run in its session and %s, in the arguments beside the bytes', (_name, text, args) => {
    const sent: { url?: string; headers: Record<string, string>; body?: unknown } = { headers: {} };
    class Recording {
      status = 200;
      response = new ArrayBuffer(4);
      responseType = '';
      open(_method: string, url: string) {
        sent.url = url;
      }
      setRequestHeader(name: string, value: string) {
        sent.headers[name] = value;
      }
      send(body: unknown) {
        sent.body = body;
      }
    }
    const real = globalThis.XMLHttpRequest;
    globalThis.XMLHttpRequest = Recording as unknown as typeof XMLHttpRequest;
    try {
      const request = new ArrayBuffer(8);
      expect(hostJava('glimmet://localhost/__ipc/', 's').run(request, text).byteLength).toBe(4);
      expect(sent.url).toBe('glimmet://localhost/__ipc/run_java');
      expect(JSON.parse(decodeURIComponent(sent.headers['x-glimmet-args']))).toEqual(args);
      expect(sent.body).toBe(request);
    } finally {
      globalThis.XMLHttpRequest = real;
    }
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

  it('reads answer after answer into memory kept between runs, none changed by the next', async () => {
    engine ??= await InstalledJava.load(host!);
    // 6,000 matches with a group each: answers large enough to be deflated, and room for the next
    // one's matches prepared once a run is over. Each text puts the other group first.
    const texts = ['ab', 'ba', 'ab', 'ba'].map((pair) => pair.repeat(3_000));
    const answers: PackedMatchesSuccess[] = [];
    const kept: number[][] = [];
    for (const text of texts) {
      const answer = engine.runPacked({ flavor: 'java', source: '(?<x>a)|(b)', flags: 'g', text }, 20_000) as PackedMatchesSuccess;
      answers.push(answer);
      kept.push(Array.from(answer.matches.positions));
      await new Promise((done) => setTimeout(done, 10));
    }
    const named = { index: 1, name: 'x' };
    const other = { index: 2 };
    answers.forEach((answer, k) => {
      expect(Array.from(answer.matches.positions)).toEqual(kept[k]);
      const matches = (unpackAnswer(answer) as unknown as RunSuccess).matches;
      expect(matches).toHaveLength(6_000);
      const [a, b] = k % 2 === 0 ? [named, other] : [other, named];
      expect(matches[0]).toEqual({ start: 0, end: 1, groups: [{ ...a, start: 0, end: 1 }] });
      expect(matches[5_999]).toEqual({ start: 5_999, end: 6_000, groups: [{ ...b, start: 5_999, end: 6_000 }] });
    });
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

  it('rebuilds a replaced text from the pieces alone, lone surrogates too, as a JavaScript replace makes it', async () => {
    const text = 'lorem ipsum dolor 12 sit q\ud800 amet 345 '.repeat(1000);
    for (const [source, replacement, expected] of [
      ['(\\d)(\\d)', '$2$1', text.replace(/(\d)(\d)/g, '$2$1')],
      ['q(.)', '<$1>', text.replace(/q(.)/g, '<$1>')],
    ]) {
      const result = (await run(source, 'g', text, { replacement }, 700)) as RunSuccess;
      expect(result.replaced!.text === expected).toBe(true);
      expect(result.replaced!.count).toBeGreaterThan(700);
      expect(result.replaced!.spans).toHaveLength(700);
      const pieces = result.replaced!.spans.map(({ start, end }) => result.replaced!.text.slice(start, end));
      expect(pieces.slice(0, 2)).toEqual(source === 'q(.)' ? ['<\ud800>', '<\ud800>'] : ['21', '43']);
    }
  });

  it.each([
    ['numbered and named groups, escapes', '(?<w>a)(b)?', 'xaab ab', '[${w}$2\\$\\\\]', true],
    ['digits past the last group', '(a)(b)', 'ab ab ab', '$10$21$0', true],
    ['the whole match and a group that took no part', '(x)?(\\w)', 'ab cd', '<$0|$1|$2>', true],
    ['an empty replacement of empty matches', 'b*', 'abba c', '', true],
    ['Latin-1 letters', '(é)', 'aéÿb\u00a0é', '«$1»', true],
    // The page's decoder reads 0x80 to 0x9F as Windows-1252's characters: such a text goes as a string.
    ['a C1 control in the text', '(é)', 'aé\u0085é', '«$1»', false],
    ['a literal past Latin-1', '(é)', 'aéé', '→$1', false],
    ['units past ASCII', '(é|\ud83d\ude00)', 'aé😀b\ud800é', '«$1»\ud800', false],
  ])('replaces %s alike whether every match is in the answer or only the first', async (_what, source, text, replacement, asBytes) => {
    // With one match kept, the answer carries each piece as Matcher made it; with all of them, it
    // may carry the replacement alone, to be applied to every match's groups, and the replaced text
    // goes to the page as bytes where each of its characters is read back from one.
    const few = (await run(source, 'g', text, { replacement }, 1)) as RunSuccess;
    const all = (await run(source, 'g', text, { replacement })) as RunSuccess;
    const packed = engine.runPacked({ flavor: 'java', source, flags: 'g', text, replacement }, 20_000) as PackedMatchesSuccess;
    expect('latin1' in packed.replaced!).toBe(asBytes);
    expect([few.truncated, all.truncated]).toEqual([true, false]);
    expect(all.replaced!.text).toBe(few.replaced!.text);
    expect(all.replaced!.count).toBe(few.replaced!.count);
    expect(all.replaced!.spans[0]).toEqual(few.replaced!.spans[0]);
    // Each span is its match's piece: the text between pieces is the subject's own.
    let subjectAt = 0;
    let replacedAt = 0;
    for (const [k, match] of all.matches.entries()) {
      const span = all.replaced!.spans[k];
      expect(all.replaced!.text.slice(replacedAt, span.start)).toBe(text.slice(subjectAt, match.start));
      [subjectAt, replacedAt] = [match.end, span.end];
    }
    expect(all.replaced!.text.slice(replacedAt)).toBe(text.slice(subjectAt));
  });

  it('sends a long text once, on its own, and again when the companion holds another', async () => {
    // Per request: 2 the text alone, to be kept; 0 a run on the text kept.
    const sent: number[] = [];
    const counting: JavaHost = {
      start: () => host!.start(),
      run(request) {
        sent.push(new DataView(request).getInt32(8, true));
        return host!.run(request);
      },
    };
    const [first, second] = [await InstalledJava.load(counting, 1), await InstalledJava.load(counting, 1)];
    const find = (engine: InstalledJava, source: string, text: string) => spans(engine.run({ flavor: 'java', source, flags: 'g', text }, 100));
    const text = 'one two three';
    expect(find(first, 'o', text)).toEqual([[0, 1], [6, 7]]);
    expect(find(first, 'e', text)).toEqual([[2, 3], [11, 12], [12, 13]]);
    expect(find(second, 'z', 'zz')).toEqual([[0, 1], [1, 2]]);
    // The companion now keeps the second text: the first adapter's text goes again.
    expect(find(first, 't', text)).toEqual([[4, 5], [8, 9]]);
    expect(find(first, 'n', text)).toEqual([[1, 2]]);
    // The third run found the text gone (3), so it went again.
    expect(sent).toEqual([2, 0, 0, 2, 0, 0, 2, 0, 0]);
  });

  it('tells the host which kept text each request names and whether it carries it, never reading a key out of the bytes', async () => {
    const routes: (KeptTextRoute | undefined)[] = [];
    const routing: JavaHost = {
      start: () => host!.start(),
      run(request, text) {
        routes.push(text);
        return host!.run(request);
      },
    };
    const [kept, whole] = [await InstalledJava.load(routing, 1), await InstalledJava.load(routing, 100)];
    kept.run({ flavor: 'java', source: 'o', flags: 'g', text: 'one two' }, 100);
    kept.run({ flavor: 'java', source: 't', flags: 'g', text: 'one two' }, 100);
    whole.run({ flavor: 'java', source: 'a', flags: 'g', text: 'abc' }, 100);
    // The text alone to be kept, then a run naming it; a short text goes whole and names none.
    expect(routes.map((route) => route?.carried)).toEqual([true, false, false, undefined]);
    expect(routes[0]!.key).toMatch(/^[0-9a-f]+\.[0-9a-f]+$/);
    expect(new Set(routes.slice(0, 3).map((route) => route!.key)).size).toBe(1);
  });

  it('carries a long text apart from the run while the run’s clock stands still, and gives the engine’s own time', async () => {
    const events: string[] = [];
    // The host's way there and back takes 50 ms more than the companion's work.
    const slow: JavaHost = {
      start: () => host!.start(),
      run(request) {
        const started = performance.now();
        const answer = host!.run(request);
        const answered = performance.now();
        while (performance.now() - answered < 50);
        events.push(`request ${new DataView(request).getInt32(8, true)}`);
        lastCall = performance.now() - started;
        return answer;
      },
    };
    let lastCall = 0;
    const engine = await InstalledJava.load(slow, 1);
    startRunClock(2_000, (carrying) => events.push(carrying ? 'carrying' : 'carried'));
    try {
      const result = engine.run({ flavor: 'java', source: 'o', flags: 'g', text: 'one two' }, 100);
      expect(spans(result)).toEqual([[0, 1], [6, 7]]);
      expect(events).toEqual(['carrying', 'request 2', 'carried', 'request 0']);
      // The companion timed its own work, within the host call and without its extra 50 ms.
      expect(result.ok && result.elapsed).toBeLessThanOrEqual(lastCall - 50);
      expect(result.ok && result.tick).toBe(0.001);
    } finally {
      stopRunClock();
    }
  });

  it.each([
    ['takes bodies, a long text goes ahead by its ticket and each run names it alone', true, ['ahead 2', 'run 0', 'run 0']],
    ['takes none, the run carries it', false, ['run 2', 'run 0', 'run 0']],
  ])('where the worker’s owner %s, the run’s clock standing still meanwhile', async (_name, taken, requests) => {
    // Per request, which way it went and its kind: 2 the text alone, to be kept; 0 a run on it.
    const seen: string[] = [];
    const kindOf = (request: ArrayBuffer) => new DataView(request).getInt32(8, true);
    const bodies = new Map<number, ArrayBuffer>();
    const ahead: SendAhead = {
      takes: () => taken,
      send: async (bytes) => (bodies.set(bodies.size + 1, bytes), bodies.size),
    };
    const aheadHost: JavaHost = {
      start: () => host!.start(),
      run(request, text) {
        seen.push(`run ${kindOf(request)}`);
        return host!.run(request, text);
      },
      ahead,
      runSent(ticket, text) {
        const request = bodies.get(ticket)!;
        seen.push(`ahead ${kindOf(request)}`);
        return host!.run(request, text);
      },
    };
    const loading = createEngineLoading({
      base: 'glimmet://localhost/w.js',
      loaders: { ...engineLoaders, java: { name: 'Java', load: () => InstalledJava.load(aheadHost, 1) } },
    });
    const messages: unknown[] = [];
    const matcher = createMatcher({ loading, post: (message) => messages.push(message) });
    const text = 'one two';
    await matcher.handle({ id: 1, flavor: 'java', source: 'o', flags: 'g', text, limit: 10_000 });
    await matcher.handle({ id: 2, flavor: 'java', source: 't', flags: 'g', limit: 10_000 });
    expect(seen).toEqual(requests);
    expect(messages.filter((message) => 'loading' in (message as object) || 'loaded' in (message as object))).toHaveLength(2);
    const told = messages.filter((message) => !('loading' in (message as object) || 'loaded' in (message as object)));
    expect(told.map((message) => Object.keys(message as object).find((key) => key !== 'id'))).toEqual(['carrying', 'carried', 'ok', 'ok']);
    expect(told.slice(2).map((message) => unpackAnswer(message as PackedMatchesSuccess))).toMatchObject([
      { ok: true, matches: [{ start: 0, end: 1 }, { start: 6, end: 7 }] },
      { ok: true, matches: [{ start: 4, end: 5 }] },
    ]);
  });

  it('answers a stack overflow with one sentence, and the next run works', async () => {
    const result = await run('(a|b)*c', '', 'ab'.repeat(100_000));
    expect(result.ok).toBe(false);
    expect(!result.ok && result.error).toMatch(/^Java ran out of stack \(StackOverflowError\)/);
    expect(spans(await run('c', '', 'abc'))).toEqual([[2, 3]]);
  });
}, 120_000);

describe.skipIf(!javaAvailable())('a long text’s search split among threads', () => {
  // One companion searching on one thread, one splitting every global search in four, and one
  // cutting it into stretches of 8 units, up to four a thread, which stop once enough are found.
  const whole = javaAvailable() ? nodeJavaHost() : null;
  const quarters = javaAvailable() ? nodeJavaHost(['-Dglimmet.parallelFrom=1', '-Dglimmet.threads=4']) : null;
  const stretches = javaAvailable() ? nodeJavaHost(['-Dglimmet.parallelFrom=1', '-Dglimmet.threads=4', '-Dglimmet.stretch=8']) : null;
  afterAll(() => {
    whole?.end();
    quarters?.end();
    stretches?.end();
  });
  // The answer, inflated, without a run's own time at its end, which differs from run to run.
  const bytes = (host: JavaHost, pattern: string, flags: string, text: string, replacement: string | null, maxMatches = 1000, maxLength = 1 << 20) => {
    const answer = host.run(encodeJavaRequest({ pattern, flags, text, replacement, maxMatches, tests: ['xab'], maxLength }));
    const plain = new DataView(answer).getInt32(0, true) === 4 ? inflated(answer).slice() : new Uint8Array(answer);
    return new DataView(plain.buffer).getInt32(0, true) === 0 ? plain.slice(0, -4) : plain;
  };

  const emoji = '😀a😀😀b\ud800😀';
  it.each([
    ['empty matches between runs', 'a*', 'g', 'baaab'.repeat(9), null],
    ['an empty pattern stepping through surrogate pairs', '', 'g', emoji.repeat(5), '-'],
    ['a pair or any unit', '😀|.', 'g', 'x' + emoji.repeat(7), '[$0]'],
    ['a lookbehind reaching across a cut', '(?<=a{3})b', 'g', 'aaab'.repeat(10), null],
    ['word boundaries', '\\b\\w', 'g', 'ab cd, ef'.repeat(8), '<$0>'],
    ['line starts with m, and the text’s start alone without', '^x', 'g', 'x\nx\n'.repeat(9), null],
    ['^x without m', '^x', 'g', 'x\nx\n'.repeat(9), null],
    ['the text’s end', '$|\\z', 'gm', 'ab\n'.repeat(9), null],
    ['matches longer than a quarter of the text', 'a.{0,30}b', 'gs', 'a' + 'xyz'.repeat(20) + 'b', null],
    ['matches overlapping as they might from another start', 'ab|b|bab', 'g', 'bab'.repeat(13), '$0$0'],
    ['one match over everything', '.+', 'gs', 'lorem\nipsum\n'.repeat(6), 'x'],
    ['\\G, which runs whole', '\\Ga', 'g', 'a'.repeat(40), null],
    // \b{g} looks from the end of the match before: a search from elsewhere finds other matches.
    ['\\b{g}, which runs whole', '(?:\\b{g}.)*', 'gs', 'bΩ\\n\u0303{B*日本$\\$Lu}'.repeat(3), null],
    // A greedy group loop remembers where it failed for the rest of a search.
    ['a group loop, which runs whole', '(?:ab|a){1,2}c', 'g', 'aababcab'.repeat(9), null],
    ['groups that take no part', '(a)|(b)(c)?', 'g', 'abcab'.repeat(9), '$2$1'],
    ['a text shorter than the threads', 'a?', 'g', 'ab', '.'],
    ['a first match only without g', 'b', '', 'ab'.repeat(20), 'x'],
    ['a replacement at fault', '(a)', 'g', 'ba'.repeat(20), '$2'],
  ])('%s: the same answer, byte for byte', (_what, pattern, flags, text, replacement) => {
    const expected = bytes(whole!, pattern, flags, text, replacement);
    expect(bytes(quarters!, pattern, flags, text, replacement)).toEqual(expected);
    expect(bytes(stretches!, pattern, flags, text, replacement)).toEqual(expected);
    // Stretches stopped at the cap: what the loop needs past them, it finds itself.
    for (const maxMatches of [1, 3, 10]) expect(bytes(stretches!, pattern, flags, text, null, maxMatches)).toEqual(bytes(whole!, pattern, flags, text, null, maxMatches));
  });

  it('answers a long text alike run after run, whichever thread takes which stretch', () => {
    const text = 'item 1 lorem (ipsum) dolor 23\n'.repeat(4000);
    for (const [pattern, replacement, maxMatches] of [['(\\w+) (\\d+)|\\(', null, 20000], ['o', null, 900], ['(\\d+)', '<$1>', 20000]] as const) {
      const expected = bytes(whole!, pattern, 'g', text, replacement, maxMatches, 1 << 24);
      for (let round = 0; round < 8; round++) {
        expect(bytes(quarters!, pattern, 'g', text, replacement, maxMatches, 1 << 24)).toEqual(expected);
        expect(bytes(stretches!, pattern, 'g', text, replacement, maxMatches, 1 << 24)).toEqual(expected);
      }
    }
  });

  it.each([
    ['in four', () => quarters!],
    ['in stretches', () => stretches!],
  ])('split %s, keeps maxMatches and stops a replacement at maxLength as the whole search does', (_how, host) => {
    const split = host();
    const text = 'abab'.repeat(50);
    for (const [replacement, maxMatches, maxLength] of [[null, 7, 1000], ['xy', 7, 1000], ['xyz', 1000, 250], ['xyz', 1000, 301]] as const) {
      expect(bytes(split, 'b', 'g', text, replacement, maxMatches, maxLength)).toEqual(bytes(whole!, 'b', 'g', text, replacement, maxMatches, maxLength));
    }
    // 100 replacements add 100 units: one unit less than the text with them is too long.
    expect(new DataView(bytes(split, 'b', 'g', text, 'xy', 5, 299).buffer).getInt32(0, true)).toBe(2);
    // The first quarter shrinks by 100 units and the rest grows by 151: a stretch from a later
    // place, counting only its own matches, would take the 453 units for too long.
    const shrinkThenGrow = 'b'.repeat(100) + 'a'.repeat(302);
    const answer = bytes(split, '(a).|b.', 'g', shrinkThenGrow, '$1$1$1', 1000, 453);
    expect(new DataView(answer.buffer).getInt32(0, true)).not.toBe(2);
    expect(answer).toEqual(bytes(whole!, '(a).|b.', 'g', shrinkThenGrow, '$1$1$1', 1000, 453));
  });
}, 120_000);
