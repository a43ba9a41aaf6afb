import { beforeAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/module-file';
import { countCaptures, LuaRegex } from './lua';

let engine: LuaRegex;
beforeAll(async () => {
  engine = await LuaRegex.load(builtModule('lua'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'lua', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end, ...m.groups.flatMap((g) => [g.start, g.end])]);

describe('the gsub walk', () => {
  it.each([
    ['no empty match where the last match ended', 'a*', 'g', 'baaa', [[0, 0], [1, 4]]],
    ['an anchored pattern makes one attempt', '^a', 'g', 'aaa', [[0, 1]]],
    ['classes test single bytes', '%a+', 'g', 'héllo', [[0, 1], [2, 5]]],
    ['. takes each byte, mapped to the character’s start', '.', 'g', 'é', [[0, 0], [0, 1]]],
    ['a position capture is an empty span', '()a', '', 'xa', [[1, 2, 1, 1]]],
    ['without g the first match only', 'a', '', 'aa', [[0, 1]]],
    ['balanced match', '%b()', 'g', 'x(a(b))y()', [[1, 7], [8, 10]]],
    ['frontier', '%f[%w]%w+', 'g', 'hi, yo', [[0, 2], [4, 6]]],
    ['lazy -', 'a.-b', 'g', 'axbxb', [[0, 3]]],
    ['back-reference to a capture', '(%a)%1', 'g', 'aabcc', [[0, 2, 0, 1], [3, 5, 3, 4]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });
});

describe('pieces by gsub’s rules', () => {
  it.each([
    ['%1 without captures is the whole match', 'b', 'abc', '<%1>', 'a<b>c'],
    ['%% is a percent sign', 'b', 'abc', '%%a', 'a%ac'],
    ['%0 is the whole match', '(b)', 'abc', '[%0%1]', 'a[bb]c'],
    ['a position capture inserts its position from 1', '()b', 'abc', '%1', 'a2c'],
    ['multibyte text is copied whole', 'é', 'aéb', '[%0]', 'a[é]b'],
  ])('%s', (_name, source, text, template, expected) => {
    expect(ok(run(source, 'g', text, { replacement: template })).replaced?.text).toBe(expected);
  });

  it('stops as soon as the replaced text would pass the limit, counted in UTF-16 units', async () => {
    const limited = await LuaRegex.load(builtModule('lua'), 8);
    const run = (text: string) => limited.run({ flavor: 'lua', source: 'a', flags: 'g', text, replacement: 'éé' }, 20_000);
    expect(run('aaaa')).toMatchObject({ ok: true, replaced: { text: 'éééééééé' } });
    expect(run('aaaab')).toEqual({ ok: false, error: replacedTooLongMessage });
  });
});

describe('a match that starts or ends inside a character', () => {
  // gsub works on bytes: `.` takes each byte of é. A boundary inside a character moves to the
  // character's start in the marks and in the replaced text's spans alike, and the replaced text
  // is made from the bytes as gsub makes it: the pieces and the text around them tell one story.
  const pairs = (list: readonly { start: number; end: number }[] | undefined) => list?.map((s) => [s.start, s.end]);
  it.each([
    ['. with g over é, each byte as it was', '.', 'g', 'é', '%0', 'é', [[0, 0], [0, 1]], [[0, 0], [0, 1]]],
    ['. without g over é: the first byte as it was', '.', '', 'é', '%0', 'é', [[0, 0]], [[0, 0]]],
    ['. with g over héllo', '.', 'g', 'héllo', '%0', 'héllo', [[0, 1], [1, 1], [1, 2], [2, 3], [3, 4], [4, 5]], [[0, 1], [1, 1], [1, 2], [2, 3], [3, 4], [4, 5]]],
    ['each byte of é bracketed is a byte on its own', '.', 'g', 'é', '<%0>', '<\ufffd><\ufffd>', [[0, 0], [0, 1]], [[0, 3], [3, 6]]],
    ['the first byte of é replaced leaves the second on its own', '%A', '', 'aéb', 'X', 'aX\ufffdb', [[1, 1]], [[1, 2]]],
    ['both bytes of é replaced one by one', '%A', 'g', 'aéb', 'X', 'aXXb', [[1, 1], [1, 2]], [[1, 2], [2, 3]]],
  ])('%s', (_name, source, flags, text, template, replaced, matches, replacedSpans) => {
    const result = ok(run(source, flags, text, { replacement: template }));
    expect(pairs(result.matches)).toEqual(matches);
    expect(result.replaced?.text).toBe(replaced);
    expect(pairs(result.replaced?.spans)).toEqual(replacedSpans);
  });
});

describe('errors', () => {
  it.each([
    ['a pattern ending in %', '%', 'a', undefined, 'Malformed pattern (ends with \'%\')'],
    ['a set without ]', '[a', 'a', undefined, 'Malformed pattern (missing \']\')'],
    ['an unfinished capture, once a search reaches it', 'a(', 'xa', undefined, 'Unfinished capture'],
    ['%x in a template', 'a', 'a', '%x', 'Invalid use of \'%\' in replacement string'],
    ['a capture the match does not have', 'a', 'a', '%2', 'Invalid capture index %2'],
    ['too many captures', '()'.repeat(33), 'a', undefined, 'Too many captures'],
    ['the matcher’s recursion cap', 'a?'.repeat(250), 'a'.repeat(250), undefined, 'Pattern too complex'],
  ])('%s', (_name, source, text, template, message) => {
    expect(run(source, 'g', text, template === undefined ? {} : { replacement: template })).toEqual({ ok: false, error: message });
    // The error trapped and the instance was replaced; the next run works at once.
    expect(spans(run('(b)', 'g', 'abc'))).toEqual([[1, 2, 1, 2]]);
  });

  it('finds an unfinished capture only where a search reaches it', () => {
    expect(engine.compile('a(').groups).toBe(1);
    expect(spans(run('a(', 'g', 'xyz'))).toEqual([]);
  });
});

describe('countCaptures', () => {
  it.each([
    ['(a)(b)', 2],
    ['()', 1],
    ['%(a%)', 0],
    ['[(]', 0],
    ['[]()]', 0],
    ['[^]()](x)', 1],
    ['[%]()](x)', 1],
    ['%b()', 0],
    ['%b()(a)', 1],
  ])('%j has %i', (pattern, count) => {
    expect(countCaptures(pattern)).toBe(count);
  });
});
