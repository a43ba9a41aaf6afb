import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { maxLength, replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { packAnswer, unpackAnswer } from '../packed-matches';
import { matchLimitMessage, Pcre2Regex } from './pcre2';

const modulePath = fileURLToPath(new URL('../../build/engines/pcre2.wasm', import.meta.url));

let engine: Pcre2Regex;
beforeAll(async () => {
  if (!existsSync(modulePath)) throw new Error(`${modulePath} is missing: build the engines first (tools/build-engines.sh, or make engines)`);
  engine = await Pcre2Regex.load(readFileSync(modulePath));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}, maxMatches = 20_000): RunResult {
  return engine.run({ flavor: 'pcre2', source, flags, text, ...more }, maxMatches);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);

describe('match iteration', () => {
  it.each([
    ['empty pattern steps over every position', '', 'g', 'abc', [[0, 0], [1, 1], [2, 2], [3, 3]]],
    ['a* takes the empty match before and after a run', 'a*', 'g', 'baaa', [[0, 0], [1, 4], [4, 4]]],
    ['without g only the first match', 'a', '', 'aaa', [[0, 1]]],
    ['an astral character counts two units', '.', 'g', '😀x', [[0, 2], [2, 3]]],
    ['\\K moves the reported start', 'a\\Kb', 'g', 'abab', [[1, 2], [3, 4]]],
    ['\\K at the end of a match leaves it empty', 'a\\K', 'g', 'aa', [[1, 1], [2, 2]]],
    ['CRLF newline: no empty match between CR and LF', '(*CRLF)', 'g', 'a\r\nb', [[0, 0], [1, 1], [3, 3], [4, 4]]],
    ['LF newline: CR and LF are two characters', '', 'g', 'a\r\nb', [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4]]],
    ['flags reach the compiler', 'A.B', 'gis', 'a\nb', [[0, 3]]],
    ['ungreedy flag', 'a+', 'U', 'aaa', [[0, 1]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });

  it.each([
    ['a plain search repeats, and says so', {}, 40],
    ['a replacing run searches once', { replacement: 'x' }, undefined],
    ['a run with tests searches once', { tests: ['a'] }, undefined],
  ])('timed searches: %s', (_name, more, repeat) => {
    const result = ok(run('a(b)?', 'g', 'ab a ab', { ...more, repeat: 40 }));
    expect(result.repeat).toBe(repeat);
    expect(spans(result)).toEqual([[0, 2], [3, 4], [5, 7]]);
  });

  it('reports groups that took part, with their names, and leaves the others out', () => {
    const result = ok(run('(?<year>\\d{4})-(\\d\\d)(x)?', '', 'on 2024-05!'));
    expect(result.matches).toEqual([
      { start: 3, end: 10, groups: [{ index: 1, name: 'year', start: 3, end: 7 }, { index: 2, start: 8, end: 10 }] },
    ]);
  });

  it('gives a duplicated name to its first group only in the names list', () => {
    expect(engine.compile('(?<n>a)|(?<n>b)', 'J')).toEqual({ groups: 2, names: [undefined, 'n', 'n'] });
    expect(engine.compile('(a)(?<second>b)', 'n').groups).toBe(1);
  });

  it('runs a subject with an unpaired surrogate', () => {
    expect(spans(run('b', 'g', 'a\ud800b'))).toEqual([[2, 3]]);
    expect(spans(run('.', 'g', '\udc00x'))).toEqual([[1, 2]]);
  });

  it('compiles a 200,000-character pattern', () => {
    const source = '(?:ab|cd)'.repeat(22_222) + 'xy';
    expect(source.length).toBeGreaterThanOrEqual(200_000);
    const text = 'ab'.repeat(22_222) + 'xy';
    expect(spans(run(source, '', text))).toEqual([[0, text.length]]);
  });
});

describe('next-match rule of the glue', () => {
  // Runs never allow \K in lookarounds (PCRE2's default); the extra option reaches the rule's last case.
  const all = (text: string) => [...engine.matches(text, true)].map((m) => [m.start, m.end]);
  const allowLookaroundK = 0x40;

  it.each([
    // A match reported to end where its attempt began moves on by one character: a CR LF pair
    // is one character under the CRLF convention, two otherwise.
    ['(?=\\n\\K|\\r\\n\\K)', '\r\nx', [[2, 0], [2, 1]]],
    ['(*CRLF)(?=\\n\\K|\\r\\n\\K)', '\r\nx', [[2, 0]]],
    ['(?=ab\\K)', 'abab', [[2, 0], [4, 2]]],
  ])('%s over %j', (source, text, expected) => {
    engine.compile(source, '', true, 0, allowLookaroundK);
    expect(all(text)).toEqual(expected);
  });
});

describe('batches', () => {
  // Every match of a global JavaScript regex, which steps past empty matches as PCRE2 does for these.
  const jsSpans = (source: string, text: string) => [...text.matchAll(new RegExp(source, 'g'))].map((m) => [m.index, m.index + m[0].length]);

  it.each([
    ['x*', 'xy'.repeat(300) + 'x'.repeat(5)],
    ['(x)|(y)(y)?', 'xyyy'.repeat(200)],
    ['', 'ab'.repeat(200)],
  ])('%s: the walk over hundreds of matches agrees with a match-by-match walk, across batch ends', (source, text) => {
    const expected = jsSpans(source, text);
    expect(expected.length).toBeGreaterThan(300);
    const viaRun = ok(run(source, 'g', text));
    expect(viaRun.matches.map((m) => [m.start, m.end])).toEqual(expected);
    const viaReplace = ok(run(source, 'g', text, { replacement: '' }));
    expect(viaReplace.matches).toEqual(viaRun.matches);
    expect([...engine.matches(text, true)]).toEqual(viaRun.matches);
  });

  it('a visit that stops ends the walk; without g one match is visited', () => {
    engine.compile('a', '', true);
    const subject = engine.copyIn('a'.repeat(1000));
    try {
      for (const [global, stopAt, expected] of [[true, 300, 300], [true, 5000, 1000], [false, 5000, 1]] as const) {
        let visited = 0;
        engine.eachMatch(subject, 1000, global, () => ++visited < stopAt);
        expect(visited, `global ${global}, stop at ${stopAt}`).toBe(expected);
      }
    } finally {
      engine.free(subject);
    }
  });

  it('a match error after some batches throws once the matches before it are visited', () => {
    // Each line's match needs a little backtracking; the last line's needs more than the limit allows.
    const text = 'ab\n'.repeat(600) + 'a'.repeat(40) + '!';
    engine.compile('^(a+)+(b|$)', 'm', true);
    const subject = engine.copyIn(text);
    try {
      let visited = 0;
      expect(() => engine.eachMatch(subject, text.length, true, () => (visited++, true))).toThrow(matchLimitMessage);
      expect(visited).toBe(600);
    } finally {
      engine.free(subject);
    }
  });
});

describe('failures', () => {
  it.each([
    ['(abc', 'Missing closing parenthesis at position 4'],
    ['\udc00', 'UTF-16 error: isolated low surrogate at position 0'],
    ['a{2,1}', 'Numbers out of order in {} quantifier at position 5'],
  ])('%s is refused with PCRE2’s message', (source, message) => {
    const result = run(source, 'g', 'abc', { tests: ['a'] });
    expect(result).toEqual({ ok: false, error: message });
  });

  it.each([
    ['((?2){73}(?2))((?1))', '', 'Nested recursion at the same subject position'],
    ['(*LIMIT_HEAP=0)xxx', 'xxx', 'Heap limit exceeded'],
  ])('%s fails while matching with PCRE2’s message as a sentence', (source, text, message) => {
    expect(run(source, '', text)).toEqual({ ok: false, error: message });
  });

  it('works again after a refused pattern', () => {
    expect(run('(', '', 'x').ok).toBe(false);
    expect(spans(run('x', '', 'x'))).toEqual([[0, 1]]);
  });

  it('stops at the match limit with its own message, then works again', () => {
    const result = run('(a+)+$', '', 'a'.repeat(40) + '!');
    expect(result).toEqual({ ok: false, error: matchLimitMessage });
    expect(spans(run('a+', '', 'aa'))).toEqual([[0, 2]]);
  });

  it('replaces a trapped instance and answers the next run', () => {
    const internals = engine as unknown as { reactor: { exports: Record<string, unknown> } };
    const trapped = internals.reactor;
    const trap = () => {
      throw new WebAssembly.RuntimeError('memory access out of bounds');
    };
    internals.reactor = { ...trapped, exports: { ...trapped.exports, gm_match: trap, gm_batch: trap } };
    expect(run('a', '', 'a')).toEqual({
      ok: false,
      error: 'The PCRE2 engine stopped (memory access out of bounds). It starts afresh on the next run.',
    });
    expect(internals.reactor).not.toBe(trapped);
    expect(spans(run('a', 'g', 'aa'))).toEqual([[0, 1], [1, 2]]);
  });
});

describe('the subject kept between runs', () => {
  const lines = (count: number, word: string) => Array.from({ length: count }, (_, i) => `${word} ${i}`).join('\n');
  const large = lines(40_000, 'item');
  const compiled = () => WebAssembly.compile(readFileSync(modulePath));

  it('answers each run of a sequence of subjects as an engine that never ran before', async () => {
    const module = await compiled();
    const steps: [string, string, Partial<RunRequest>][] = [
      ['item (\\d+)', large, {}],
      ['\\d+$', large, {}],
      ['item', 'short item text', {}],
      ['item', 'short ITEM text', { replacement: '<$0>' }],
      ['x?', '', {}],
      ['\\w+', lines(40_000, 'stem'), {}],
      ['item \\d', large, { tests: ['item 7', 'none'] }],
      ['item 39999', large, { replacement: 'last' }],
    ];
    for (const [source, text, more] of steps) {
      const request = { flavor: 'pcre2' as const, source, flags: 'gm', text, ...more };
      const fresh = await Pcre2Regex.load(module);
      expect(engine.run(request, 50_000)).toEqual({ ...fresh.run(request, 50_000), elapsed: expect.any(Number) });
    }
  });

  it('keeps one copy of a large subject however many runs search it', async () => {
    const kept = await Pcre2Regex.load(await compiled());
    const patterns = ['item \\d+', 'item \\d', 'item \\d+ l', 'item (\\d+)', '(?<n>\\d+)$'];
    kept.run({ flavor: 'pcre2', source: patterns[0], flags: 'gm', text: large }, 50_000);
    const grown = kept.memoryBytes;
    for (let k = 1; k < 15; k++) kept.run({ flavor: 'pcre2', source: patterns[k % patterns.length], flags: 'gm', text: large }, 50_000);
    kept.run({ flavor: 'pcre2', source: 'item', flags: 'g', text: large.replace('item 0', 'ITEM 0') }, 50_000);
    expect(kept.memoryBytes).toBe(grown);
  });

  it('gives a fresh instance after a trap the subject again', () => {
    const internals = engine as unknown as { reactor: { exports: Record<string, unknown> } };
    const trapped = internals.reactor;
    const trap = () => {
      throw new WebAssembly.RuntimeError('memory access out of bounds');
    };
    internals.reactor = { ...trapped, exports: { ...trapped.exports, gm_batch: trap } };
    expect(run('b', 'g', 'abab').ok).toBe(false);
    expect(spans(run('b', 'g', 'abab'))).toEqual([[1, 2], [3, 4]]);
  });
});

describe('matches packed as found', () => {
  /**
   * An answer as the page reads it once it has been sent packed, its time left out: a replacement's
   * module numbers named groups by their number, the writer by their order of first use.
   */
  const sentForm = (result: unknown) => ({ ...unpackAnswer(packAnswer(result as RunResult).message as Record<string, unknown>), elapsed: 0 });

  it.each<[string, string, string, string, Partial<RunRequest>?, number?]>([
    ['groups, some unset', '(a)|(b)(c)?', 'g', 'abcab'],
    ['named groups, one name twice', '(?<x>a)|(?<x>b)(?<y>c)?', 'gJ', 'abcb'],
    ['empty matches between characters', 'x*', 'g', 'axxb'],
    ['a group set to the empty string', '(a?)b', 'g', 'bab'],
    ['surrogate pairs and a lone surrogate', '(.)(\\x{1F600})?', 'g', 'a😀\ud800b😀'],
    ['without g', '(\\w)(\\w)', '', 'ab cd'],
    ['no match', 'z', 'g', 'abc'],
    ['the match cap reached', '(a)', 'g', 'aaaaa', {}, 3],
    ['the match cap reached while replacing', '(a)', 'g', 'aaaaa', { replacement: '<$1>' }, 3],
    ['a replacement with named groups', '(?<w>\\w)(\\d)?', 'g', 'a1 b', { replacement: '[${w}|$2]' }],
    ['a replacement without g', 'b', '', 'abcb', { replacement: 'X' }],
    ['tests', '(a)', 'g', 'xa', { tests: ['a', 'b'] }],
    ['a repeated search', '(\\d)', 'g', '1 2 3', { repeat: 5 }],
    ['the match limit', '(a+)+$', '', `${'a'.repeat(40)}!`],
    ['a refused pattern', '(', 'g', 'a'],
    ['a refused template', 'a', 'g', 'a', { replacement: '$9' }],
  ])('%s: the same answer as the records packed', (_name, source, flags, text, more = {}, maxMatches = 20_000) => {
    const request: RunRequest = { flavor: 'pcre2', source, flags, text, ...more };
    const records = engine.run(request, maxMatches);
    const packed = engine.runPacked(request, maxMatches);
    expect(sentForm(packed)).toEqual(sentForm(records));
    expect(Array.isArray((packed as { matches?: unknown }).matches)).toBe(false);
  });

  it('packs a large run, a small one after it and a large one again as the records are packed', () => {
    const text = Array.from({ length: 20_000 }, (_, i) => `w${i % 7 ? i : ''}`).join(' ');
    for (const [source, maxMatches] of [['w(\\d+)?', 20_000], ['w(?<n>1\\d)\\b', 20_000], ['(w)(\\d)(\\d)?', 15_000]] as const) {
      const request: RunRequest = { flavor: 'pcre2', source, flags: 'g', text };
      expect(sentForm(engine.runPacked(request, maxMatches))).toEqual(sentForm(engine.run(request, maxMatches)));
    }
  });
});

describe('limits', () => {
  it('keeps maxMatches matches and says there were more', () => {
    const text = 'a'.repeat(20_001);
    const result = ok(run('a', 'g', text));
    expect(result.matches).toHaveLength(20_000);
    expect(result.truncated).toBe(true);
    expect(ok(run('a', 'g', 'a'.repeat(20_000))).truncated).toBe(false);
  });

  it('replaces every match past maxMatches but keeps maxMatches spans', () => {
    const result = ok(run('a', 'g', 'a'.repeat(20_001), { replacement: 'bc' }));
    expect(result.matches).toHaveLength(20_000);
    expect(result.truncated).toBe(true);
    expect(result.replaced!.count).toBe(20_001);
    expect(result.replaced!.spans).toHaveLength(20_000);
    expect(result.replaced!.text).toBe('bc'.repeat(20_001));
    expect(result.replaced!.spans[19_999]).toEqual({ start: 39_998, end: 40_000 });
  });

  // Builds two texts of 64 million units: seconds alone, far longer on a busy machine.
  it('makes a replaced text of exactly maxLength units and refuses one unit more', { timeout: 180_000 }, () => {
    const text = 'a'.repeat(1024);
    const exact = ok(run('a', 'g', text, { replacement: 'b'.repeat(maxLength / 1024) }));
    expect(exact.replaced!.text.length).toBe(maxLength);
    expect(run('a', 'g', text + 'c', { replacement: 'b'.repeat(maxLength / 1024) })).toEqual({ ok: false, error: replacedTooLongMessage });
  });
});

describe('replacement', () => {
  it.each([
    ['unset group inserts nothing', '(a)|(b)', 'g', 'ab', '[$2]', false, '[][b]'],
    ['without g only the first match', 'o', '', 'foo', '0', false, 'f0o'],
    ['\\n is a line feed with escapes on', 'b', '', 'abc', '\\n', true, 'a\nc'],
    ['\\n is backslash and n with escapes off', 'b', '', 'abc', '\\n', false, 'a\\nc'],
    ['case changes in extended mode', '(\\w+)', '', 'hello', '\\U$1', true, 'HELLO'],
    ['conditional substitution', '(a)?b', 'g', 'ab b', '${1:+yes:no}', true, 'yes no'],
    ['named reference', '(?<w>x)', 'g', 'axa', '<${w}>', false, 'a<x>a'],
    ['empty replacement deletes', 'a', 'g', 'banana', '', false, 'bnn'],
    ['empty matches each get the piece', 'x*', 'g', 'ab', '-', false, '-a-b-'],
    ['\\K keeps the text before the reported start', 'a\\Kb', 'g', 'abab', 'X', false, 'aXaX'],
    ['empty matches between surrogate pairs', 'x*', 'g', '😀é😀', '-', false, '-😀-é-😀-'],
    ['a lone surrogate of the subject stays as it is', 'b', 'g', '\ud800b\udc00b', 'c', false, '\ud800c\udc00c'],
  ])('%s', (_name, source, flags, text, replacement, escapes, expected) => {
    const result = ok(run(source, flags, text, { replacement, replacementEscapes: escapes }));
    expect(result.replaced!.text).toBe(expected);
  });

  it('makes a large replaced text in one block of about its subject’s size, not grown by copies', async () => {
    // A module of its own, whose memory holds nothing of the other tests' texts.
    const fresh = await Pcre2Regex.load(readFileSync(modulePath));
    const text = 'lorem ipsum dolor sit amet engine '.repeat(120_000);
    const before = fresh.memoryBytes;
    const result = fresh.run({ flavor: 'pcre2', source: 'engine', flags: 'g', text, replacement: 'motor' }, 20_000);
    expect(ok(result).replaced!.text).toBe(text.replaceAll('engine', 'motor'));
    // The subject's units and the replaced text's, an eighth more room and the matches kept:
    // a text grown by doubling would hold its last two blocks at once.
    expect(fresh.memoryBytes - before).toBeLessThan(2.5 * 2 * text.length);
  });

  it('records where each piece lies and counts the replacements', () => {
    const result = ok(run('o', 'g', 'foo boo', { replacement: '00' }));
    expect(result.replaced).toEqual({
      text: 'f0000 b0000',
      spans: [{ start: 1, end: 3 }, { start: 3, end: 5 }, { start: 7, end: 9 }, { start: 9, end: 11 }],
      count: 4,
    });
    expect(ok(run('z', 'g', 'abc', { replacement: 'y' })).replaced).toEqual({ text: 'abc', spans: [], count: 0 });
  });

  it('records the spans of pieces around surrogate pairs in UTF-16 units', () => {
    expect(ok(run('😀|é', 'g', 'a😀é b', { replacement: '<$0😀>' })).replaced).toEqual({
      text: 'a<😀😀><é😀> b',
      spans: [{ start: 1, end: 7 }, { start: 7, end: 12 }],
      count: 2,
    });
  });

  it('fails on a reference to a missing group', () => {
    expect(run('(a)(b)', 'g', 'ab', { replacement: '$9' })).toEqual({ ok: false, error: 'Replacement: unknown substring' });
  });

  it('fails on a template that is not well-formed', () => {
    const result = run('a', '', 'a', { replacement: 'x\ud800' });
    expect(result.ok).toBe(false);
    expect((result as { error: string }).error).toMatch(/^Replacement: UTF-16 error/);
  });

  it('grows its output buffer for a long piece', () => {
    const long = 'y'.repeat(100_000);
    expect(ok(run('a', 'g', 'aa', { replacement: long })).replaced!.text).toBe(long + long);
  });
});

describe('copies of every size', () => {
  // The module's memory copy has separate paths by size (16-byte steps with a tail, 8 to 15, 4 to
  // 7, under 4 bytes). PCRE2 copies group names, the compiled code of a repeated group, offset
  // vectors and its backtracking frames with it: each size and alignment must come out whole.
  const piece = (n: number) => Array.from({ length: n }, (_, k) => String.fromCharCode(65 + ((k * 7) % 26))).join('');

  it('group names (up to their cap of 32), repeated groups, replacement pieces and inserted groups of 1 to 40 units', () => {
    for (let n = 1; n <= 40; n++) {
      if (n <= 32) expect(engine.compile(`(?<${piece(n)}>x)`, '')).toEqual({ groups: 1, names: [undefined, piece(n)] });
      expect(spans(run(`(?:${piece(n)}){2}`, 'g', `y${piece(n).repeat(3)}`))).toEqual([[1, 1 + 2 * n]]);
      for (let shift = 0; shift < 4; shift++) {
        const text = 'y'.repeat(shift) + piece(n) + 'z!';
        const replacement = `<${piece(n)}|$1>`;
        const expected = text.replace(new RegExp(`([A-Z]{${n}})z`, 'g'), replacement);
        expect(ok(run(`([A-Z]{${n}})z`, 'g', text, { replacement })).replaced!.text).toBe(expected);
      }
    }
  });

  it('groups of patterns with 0 to 24 captures, found after backtracking', () => {
    for (let k = 0; k <= 24; k++) {
      const source = `${'(a)'.repeat(k)}b|${'(a)'.repeat(k)}(c)`;
      const text = `x${'a'.repeat(k)}d${'a'.repeat(k)}c`;
      const native = new RegExp(source, 'd').exec(text)!;
      const groups = native.indices!.flatMap((span, index) => (index > 0 && span ? [{ index, start: span[0], end: span[1] }] : []));
      expect(ok(run(source, '', text)).matches).toEqual([{ start: native.index, end: native.index + native[0].length, groups }]);
    }
  });
});

describe('tests', () => {
  it('matches each test once from offset 0, without g and without replacing', () => {
    const result = ok(run('b+', 'g', 'abba', { replacement: 'x', tests: ['bbb', 'cab', 'none'] }));
    expect(result.tests).toEqual([{ start: 0, end: 3 }, { start: 2, end: 3 }, null]);
  });

  it('answers tests only when asked, and an empty list as an empty list', () => {
    expect(ok(run('a', '', 'a')).tests).toBeUndefined();
    expect(ok(run('a', '', 'a', { tests: [] })).tests).toEqual([]);
  });

  it('runs tests holding an unpaired surrogate', () => {
    expect(ok(run('b', '', 'b', { tests: ['\ud800b'] })).tests).toEqual([{ start: 1, end: 2 }]);
  });
});

describe('trace', () => {
  const records = (flat: Uint32Array) => Array.from({ length: flat.length / 5 }, (_, k) => Array.from(flat.slice(5 * k, 5 * k + 5)));

  it('records each callout: flags, attempt start, position, item and its length', () => {
    const trace = engine.trace('ab', 'g', 'ac', 1000);
    expect(trace.match).toBeNull();
    expect(trace.stopped).toBe(false);
    expect(trace.groups).toBe(0);
    // Attempts at 0, 1 and 2 (start optimisations are off), each starting with item `a`; the later
    // ones also carry the backtrack flag, since the previous attempt failed.
    expect(records(trace.records)).toEqual([
      [1, 0, 0, 0, 1], [0, 0, 1, 1, 1],
      [3, 1, 1, 0, 1],
      [3, 2, 2, 0, 1],
    ]);
  });

  it('answers the match with its groups', () => {
    const trace = engine.trace('(a)|(b)', '', 'xb', 1000);
    expect(trace.match).toEqual({ start: 1, end: 2, groups: [{ index: 2, start: 1, end: 2 }] });
    expect(trace.groups).toBe(2);
    expect(records(trace.records).some(([flags]) => (flags & 2) !== 0)).toBe(true);
  });

  it('stops at the record cap without a match', () => {
    const trace = engine.trace('a*b', '', 'aaaaaaaaaa', 5);
    expect(trace).toMatchObject({ match: null, stopped: true });
    expect(trace.records).toHaveLength(25);
  });

  it('fails with the match-limit message', () => {
    // A lowered limit keeps the trace short; the default one is reached in the run test above.
    expect(() => engine.trace('(*LIMIT_MATCH=1000)(a+)+$', '', 'a'.repeat(40) + '!', 1_000_000)).toThrow(matchLimitMessage);
  });

  it('keeps the optimisations when asked', () => {
    // With them on, PCRE2 sees that no "b" is in the subject and makes no attempt at all.
    expect(engine.trace('ab', '', 'ac', 1000, true).records.length).toBeLessThan(engine.trace('ab', '', 'ac', 1000).records.length);
  });
});
