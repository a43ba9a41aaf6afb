import { beforeAll, describe, expect, it } from 'vitest';
import type { RunRequest, RunResult, RunSuccess } from '../contract';
import { unpackAnswer } from '../packed-matches';
import { builtModule } from '../wasm/built-module';
import { groupNamesIn, icuMessages, IcuRegex } from './icu';

let engine: IcuRegex;
beforeAll(async () => {
  engine = await IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'));
});

function run(source: string, flags: string, text: string, more: Partial<RunRequest> = {}): RunResult {
  return engine.run({ flavor: 'icu', source, flags, text, ...more }, 20_000);
}

function ok(result: RunResult): RunSuccess {
  if (!result.ok) throw new Error(`run failed: ${result.error}`);
  return result;
}

const spans = (result: RunResult) => ok(result).matches.map((m) => [m.start, m.end]);
const failure = (result: RunResult) => (result.ok ? 'no failure' : result.error);

describe('group names read from the pattern', () => {
  it.each([
    ['(?<first>a)(?<second>b)', ['first', 'second']],
    ['[(?<x>)]', []],
    ['[[a](?<x>)]', []],
    ['\\Q(?<x>)\\E(?<y>b)', ['y']],
    ['\\Q(?<x>)', []],
    ['\\(?<x>)', []],
    ['](?<x>a)', ['x']],
    ['(?<1x>a)(?<=b)', []],
  ])('%s', (source, names) => {
    expect(groupNamesIn(source)).toEqual(names);
  });

  it('names the groups of a match', () => {
    expect(ok(run('(?<first>a)(?<second>b)?', '', 'a')).matches).toEqual([
      { start: 0, end: 1, groups: [{ index: 1, name: 'first', start: 0, end: 1 }] },
    ]);
  });
});

describe('matching with the reduced data', () => {
  it.each([
    ['\\b with w: Unicode word boundaries keep don’t one word (word.brk)', '\\b\\w', 'gw', 'don’t go', [[0, 1], [6, 7]]],
    ['\\b without w: the apostrophe splits it', '\\b\\w', 'g', 'don’t go', [[0, 1], [4, 5], [6, 7]]],
    ['\\X takes a grapheme cluster (char.brk)', '\\X', 'g', 'e\u0301😀', [[0, 2], [2, 4]]],
    ['\\N{…} reads Unicode names (unames.icu)', '\\N{LATIN SMALL LETTER E WITH ACUTE}', 'g', 'aé', [[1, 2]]],
    ['\\p{Emoji} (uemoji.icu)', '\\p{Emoji}', 'g', 'a😀', [[1, 3]]],
    ['case-insensitive', 'É', 'gi', 'é', [[0, 1]]],
    ['d: only \\n ends a line', '^b', 'gmd', 'a\rb\nb', [[4, 5]]],
  ])('%s', (_name, source, flags, text, expected) => {
    expect(spans(run(source, flags, text))).toEqual(expected);
  });
});

describe('failures', () => {
  it.each([
    ['an unclosed group', '(ab', '', 'Parentheses that don’t pair up at position 3 (ICU: U_REGEX_MISMATCHED_PAREN)'],
    ['an unclosed set', '[abc', '', 'A [ with no ] to close it at position 4 (ICU: U_REGEX_MISSING_CLOSE_BRACKET)'],
    ['an error outside U_REGEX_ has no position', '\\N{NO SUCH NAME}', '', 'A character name Unicode doesn’t have in \\N{…} (ICU: U_ILLEGAL_CHAR_FOUND)'],
  ])('%s', (_name, source, flags, message) => {
    expect(failure(run(source, flags, 'abc'))).toBe(message);
  });

  it('a catastrophic pattern ends with the time-limit message alone', () => {
    expect(failure(run('(a+)+b', '', 'a'.repeat(40)))).toBe(icuMessages.U_REGEX_TIME_OUT);
  });

  it.each([
    ['a group number', '$5', 'Replacement: A group the pattern hasn’t (ICU: U_INDEX_OUTOFBOUNDS_ERROR)'],
    [
      'a group name',
      '${month}',
      'Replacement: A group name the pattern hasn’t, or a “$” followed by neither a digit nor “{” (ICU: U_REGEX_INVALID_CAPTURE_GROUP_NAME)',
    ],
  ])('%s the pattern lacks fails the replacement, without a position', (_name, replacement, message) => {
    expect(failure(run('(a)(b)', 'g', 'ab', { replacement }))).toBe(message);
  });

  it('data ICU cannot read fails the load', async () => {
    await expect(IcuRegex.load(builtModule('icu.wasm'), new Uint8Array(64))).rejects.toThrow(/^ICU couldn’t read its data \(U_/);
  });
});

describe('replacing', () => {
  it.each([
    ['groups by number and name', '(?<n>a)(b)?', 'g', 'ab a', '<$0|${n}|$2>', false, '<ab|a|b> <a|a|>'],
    ['without g only the first match', 'a', '', 'aaa', '-', false, '-aa'],
    ['escapes on: ICU still reads \\n itself', 'a', 'g', 'a', '\\n', true, 'n'],
    ['a backslash makes $ literal', 'a', 'g', 'a', '\\$1', false, '$1'],
  ])('%s', (_name, source, flags, text, replacement, replacementEscapes, expected) => {
    expect(ok(run(source, flags, text, { replacement, replacementEscapes })).replaced?.text).toBe(expected);
  });
});

describe('matches and replaced text packed straight from the glue', () => {
  /** An answer as the page reads it, its time left out. */
  const asRead = (result: object) => ({ ...unpackAnswer(result), elapsed: 0 });
  it.each<[string, string, string, string, Partial<RunRequest>?, number?]>([
    ['groups, some unset', '(a)|(b)(c)?', 'g', 'abcab'],
    ['named groups', '(?<x>a)|(?<y>b)(c)?', 'g', 'abcb'],
    ['empty matches between characters', 'x*', 'g', 'axxb'],
    ['surrogate pairs', '(.)(\\x{1F600})?', 'g', 'a😀b😀'],
    ['a lone surrogate in the subject, replaced', '(.)', 'g', 'a\ud800b', { replacement: '<$1>' }],
    ['without g', '(\\w)(\\w)', '', 'ab cd'],
    ['no match', 'z', 'g', 'abc', { replacement: '-' }],
    ['the match cap reached', '(a)', 'g', 'aaaaa', {}, 3],
    ['the match cap reached while replacing', '(a)', 'g', 'aaaaa', { replacement: '<$1>' }, 3],
    ['a replacement over astral text with named groups', '(?<w>\\w)(\\d)?', 'g', '😀a1 b😀', { replacement: '[${w}|$2]' }],
    ['pieces longer and shorter than their matches', '(\\d+)', 'g', 'x12y3456z', { replacement: '$1$1' }],
    ['an empty template', '\\s+', 'g', 'a  b\tc ', { replacement: '' }],
    ['a replacement without g', 'b', '', 'abcb', { replacement: 'X' }],
    ['tests', '(a)', 'g', 'xa', { tests: ['a', 'b'] }],
    ['a repeated search', '(\\d)', 'g', '1 2 3', { repeat: 5 }],
    ['a refused pattern', '(', 'g', 'a'],
    ['a refused template', '(a)', 'g', 'a', { replacement: '$9' }],
  ])('%s: the same answer as the records packed', (_name, source, flags, text, more = {}, maxMatches = 20_000) => {
    const request: RunRequest = { flavor: 'icu', source, flags, text, ...more };
    const records = engine.run(request, maxMatches);
    const packed = engine.runPacked(request, maxMatches);
    expect(asRead(packed)).toEqual(asRead(records));
  });

  it('answers a new subject after a longer one, and the same subject after a new pattern', () => {
    for (const [source, text] of [['\\w+', 'one two three four'], ['\\w+', 'five'], ['o', 'five'], ['\\w', 'one two three four']]) {
      const request: RunRequest = { flavor: 'icu', source, flags: 'g', text, replacement: '[$0]' };
      expect(asRead(engine.runPacked(request, 100))).toEqual(asRead(engine.run(request, 100)));
    }
  });
});

describe('recovery', () => {
  it('a trap fails that run and the next run matches on a fresh instance with its data', async () => {
    const trapping = await IcuRegex.load(builtModule('icu.wasm'), builtModule('icu.dat'));
    const reactor = (trapping as unknown as { reactor: { exports: Record<string, unknown> } }).reactor;
    reactor.exports = {
      ...reactor.exports,
      ic_find: () => {
        throw new RangeError('Maximum call stack size exceeded');
      },
    };
    const request = { flavor: 'icu', source: '\\X', flags: 'g', text: 'e\u0301a' } as const;
    expect(failure(trapping.run(request, 100))).toBe('The ICU engine stopped (Maximum call stack size exceeded). It starts afresh on the next run.');
    expect(spans(trapping.run(request, 100))).toEqual([[0, 2], [2, 3]]);
  });
});
