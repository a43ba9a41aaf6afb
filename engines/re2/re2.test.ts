import { beforeAll, describe, expect, it } from 'vitest';
import { replacedTooLongMessage, type RunRequest, type RunResult, type RunSuccess } from '../contract';
import { builtModule } from '../wasm/built-module';
import { Re2Regex } from './re2';

let engine: Re2Regex;
beforeAll(async () => {
  engine = await Re2Regex.load(builtModule('re2.wasm'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 're2', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);
const failure = (result: RunResult) => (result.ok ? 'no failure' : result.error);

describe('the walk', () => {
  it.each([
    ['an empty match where the last one ended does not count', 'a*', 'g', 'aaa', [[0, 3]]],
    ['empty matches between characters', 'x*', 'g', 'ab', [[0, 0], [1, 1], [2, 2]]],
    ['an empty match after a refused one counts', 'a*', 'g', 'baaac', [[0, 0], [1, 4], [5, 5]]],
    ['without g only the first', 'a', '', 'aaa', [[0, 1]]],
    ['the search sees what lies before the position', '\\bb', 'g', 'ab b', [[3, 4]]],
    ['offsets in UTF-16 units', '.', 'g', 'é😀x', [[0, 1], [1, 3], [3, 4]]],
    ['a lone surrogate is one U+FFFD and maps back to itself', '\\x{FFFD}', 'g', 'a\ud800b', [[1, 2]]],
    ['i turns case sensitivity off', 'A', 'gi', 'a', [[0, 1]]],
    ['m puts (?m) before the pattern', '^b', 'gm', 'a\nb', [[2, 3]]],
    ['s lets the dot take a line feed', 'a.b', 's', 'a\nb', [[0, 3]]],
    ['U makes quantifiers lazy', 'a+', 'U', 'aaa', [[0, 1]]],
    ['l asks for the longest match', 'a|ab', 'l', 'ab', [[0, 2]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });

  it('reports groups that took part, with their names', () => {
    expect(ok(run('(?P<first>a)(b)?|(c)', 'g', 'ac')).matches).toEqual([
      { start: 0, end: 1, groups: [{ index: 1, name: 'first', start: 0, end: 1 }] },
      { start: 1, end: 2, groups: [{ index: 3, start: 1, end: 2 }] },
    ]);
  });
});

describe('literal prefixes', () => {
  // A prefix is found with the module's own memchr, sixteen bytes a step and then byte by byte:
  // every place around those steps, and texts that lack it, must answer as a plain scan does.
  it.each([
    ['one byte', 'x'],
    ['several bytes', 'xy'],
  ])('finds a prefix of %s at every offset of texts up to 40 characters', (_name, source) => {
    for (let length = source.length; length <= 40; length++) {
      for (let at = 0; at + source.length <= length; at++) {
        const text = 'a'.repeat(at) + source + 'é'.repeat(length - at - source.length);
        expect(spans(run(source, 'g', text)), `at ${at} of ${length}`).toEqual([[at, at + source.length]]);
      }
      expect(spans(run(source, 'g', 'a'.repeat(length))), `none in ${length}`).toEqual([]);
    }
  });
});

describe('refusals', () => {
  it.each([
    ['an unclosed group', '(abc', '', 'Missing ): (abc'],
    ['the (?m) prefix shows in the fault', '(', 'm', 'Missing ): (?m)('],
    ['a lookahead', 'a(?=b)', '', 'Invalid perl operator: (?='],
    ['a backreference', '(a)\\1', '', 'Invalid escape sequence: \\1'],
  ])('%s', (_name, source, flags, message) => {
    expect(failure(run(source, flags, 'abc'))).toBe(message);
  });

  it.each([
    ['a group the pattern lacks', 'a', '\\1', 'Replacement: Rewrite schema requests 1 matches, but the regexp only has 0 parenthesized subexpressions.'],
    ['a backslash at the end', 'a', 'x\\', "Replacement: Rewrite schema error: '\\' not allowed at end."],
    ['a backslash before a letter', 'a', '\\x', "Replacement: Rewrite schema error: '\\' must be followed by a digit or '\\'."],
  ])('a template with %s', (_name, source, replacement, message) => {
    expect(failure(run(source, 'g', 'abc', { replacement }))).toBe(message);
  });
});

describe('replacing', () => {
  it.each([
    ['groups and the whole match', '(a)(b)?', 'g', 'ab a', '<\\0|\\1|\\2>', false, '<ab|a|b> <a|a|>'],
    ['without g only the first match', 'a', '', 'aaa', '-', false, '-aa'],
    ['escapes on: \\n is a line feed, \\1 still a group', '(a)', 'g', 'a', '\\n\\1', true, '\na'],
    ['escapes on: \\\\ is still one backslash', 'a', 'g', 'a', '\\\\', true, '\\'],
    ['a lone surrogate between matches is kept', 'a', 'g', 'a\ud800a', '-', false, '-\ud800-'],
  ])('%s', (_name, source, flags, text, replacement, replacementEscapes, expected) => {
    expect(ok(run(source, flags, text, { replacement, replacementEscapes })).replaced?.text).toBe(expected);
  });

  it('counts the replaced-text limit in UTF-16 units, not UTF-8 bytes', async () => {
    // Four two-unit pieces (eight bytes each in UTF-8) fill a limit of eight units exactly.
    const capped = await Re2Regex.load(builtModule('re2.wasm'), 8);
    const request = { flavor: 're2', source: 'a', flags: 'g', replacement: 'éé' } as const;
    expect(ok(capped.run({ ...request, text: 'aaaa' }, 100)).replaced?.text).toBe('éééééééé');
    expect(failure(capped.run({ ...request, text: 'aaaab' }, 100))).toBe(replacedTooLongMessage);
  });
});

describe('recovery', () => {
  it('a trap fails that run with a plain message and the next run matches on a fresh instance', async () => {
    const trapping = await Re2Regex.load(builtModule('re2.wasm'));
    const reactor = (trapping as unknown as { reactor: { exports: Record<string, unknown> } }).reactor;
    reactor.exports = {
      ...reactor.exports,
      r2_find: () => {
        throw new WebAssembly.RuntimeError('unreachable');
      },
    };
    const first = trapping.run({ flavor: 're2', source: 'a', flags: 'g', text: 'aa' }, 100);
    expect(failure(first)).toBe('The RE2 engine stopped (unreachable). It starts afresh on the next run.');
    expect(spans(trapping.run({ flavor: 're2', source: 'a', flags: 'g', text: 'aa' }, 100))).toEqual([[0, 1], [1, 2]]);
  });
});
