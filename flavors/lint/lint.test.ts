import { describe, expect, it } from 'vitest';
import { parsePattern } from '../parse';
import type { FlavorId } from '../registry';
import { findBacktrackingRisks, shorten } from './backtracking';
import { lintPattern } from './lint';
import { singleCharacterCases } from './single-character-cases';
import { jscPath, runInJsc } from '../../tools/jsc';

const lint = (pattern: string, flags = '', flavor: FlavorId = 'pcre2') =>
  lintPattern(parsePattern(pattern, flags, flavor), flavor).map(
    (d) => `${d.severity} ${d.start}-${d.end} ${d.message}${d.unfinished ? ' (unfinished)' : ''}`,
  );

const risks = (pattern: string, flavor: FlavorId = 'pcre2') =>
  findBacktrackingRisks(parsePattern(pattern, '', flavor), pattern, flavor);

describe('lintPattern', () => {
  it.each([
    ['(a', 'pcre2', '', ['error 0-1 Missing “)” to close this group (unfinished)']],
    ['[^a', 'pcre2', '', ['error 0-2 Missing “]” to close this class (unfinished)']],
    ['a\\', 'pcre2', '', ['error 1-2 Pattern ends with a backslash (unfinished)']],
    ['\\1', 'pcre2', '', ['warning 0-2 There is no group 1']],
    ['(a)\\1', 'pcre2', '', []],
    ['\\k<x>', 'pcre2', '', ['warning 0-5 There is no group named “x”']],
    ['(?R)', 'pcre2', '', []],
    ['(?2)(a)', 'pcre2', '', ['warning 0-4 There is no group 2']],
    ['\\p{L}', 'javascript', '', ['warning 0-5 \\p{…} needs the u flag; without it this is plain text']],
    ['[\\P{L}]', 'javascript', '', ['warning 1-6 \\P{…} needs the u flag; without it this is plain text']],
    ['\\p{L}', 'javascript', 'u', []],
    ['(?(2)a|b)(c)', 'pcre2', '', ['warning 2-5 There is no group 2']],
    ['(?<a-b>x)', 'dotnet', '', ['error 0-7 There is no group named “b” to balance against']],
    ['a{3,2}', 'javascript', '', ['error 1-6 The repetition’s range is backwards: the smaller number comes first']],
    ['a{3,2}?', 'python', '', ['error 1-7 The repetition’s range is backwards: the smaller number comes first']],
    ['a{2,3}a{3}a{3,}', 'javascript', '', []],
    ['[z-a]', 'javascript', '', ['error 1-4 The range is backwards: the smaller character comes first']],
    ['[a-zz-a]', 'pcre2', '', ['error 4-7 The range is backwards: the smaller character comes first']],
    ['[😀-a]', 'javascript', 'u', ['error 1-5 The range is backwards: the smaller character comes first']],
    // Emacs and Lua take a backwards range as an empty set.
    ['[z-a]', 'emacs', '', []],
    ['[z-a]', 'lua', '', []],
  ] as [string, FlavorId, string, string[]][])('%s in %s', (pattern, flavor, flags, expected) => {
    expect(lint(pattern, flags, flavor)).toEqual(expected);
  });

  it('sorts by start, keeping the walk order for equal starts', () => {
    const found = lint('(\\2[b');
    expect(found.map((d) => d.split(' ')[1])).toEqual(['0-1', '1-3', '3-4']);
  });

  // Past the cap the closers are never read: the one depth message is the whole report.
  it.each([
    ['pcre2', '(?:'.repeat(251) + 'a' + ')'.repeat(251)],
    ['python', '('.repeat(300) + 'a' + ')'.repeat(300)],
    ['javascript', '['.repeat(251) + 'a' + ']'.repeat(251)],
    ['emacs', '\\('.repeat(251) + 'a' + '\\)'.repeat(251)],
    ['posix-ere', '('.repeat(251) + 'a' + ')'.repeat(251)],
    ['vim', '\\%('.repeat(251) + 'a' + '\\)'.repeat(251)],
  ] as [FlavorId, string][])('%s: a balanced pattern past the nesting cap gets only the depth message', (flavor, pattern) => {
    const found = lintPattern(parsePattern(pattern, 'v', flavor)).filter((d) => d.severity === 'error');
    expect(found.map((d) => d.message)).toEqual(['This pattern nests more than 250 levels deep, deeper than Glimmet reads']);
  });

  it('survives very deep nesting', () => {
    expect(() => lintPattern(parsePattern('('.repeat(200_000), '', 'pcre2'))).not.toThrow();
    expect(() => lintPattern(parsePattern('[['.repeat(50_000), '', 'pcre2'))).not.toThrow();
  });
});

describe('findBacktrackingRisks', () => {
  it.each([
    ['(a+)+', '(a+)'],
    ['(?:a+)*', 'a*'],
    ['(?:a+)+', 'a+'],
    ['(?:a*?b+)*', undefined],
  ])('%s gives a warning, safer %s', (pattern, safer) => {
    const found = risks(pattern);
    expect(found).toHaveLength(1);
    expect(found[0].safer).toBe(safer);
    expect(found[0].advice === undefined).toBe(safer !== undefined);
    expect(found[0].start).toBe(0);
    expect(found[0].end).toBe(pattern.length);
  });

  it('words the nested-repetition warning and its advice by flavor', () => {
    const [pcre2] = risks('(\\d+\\s*)*');
    expect(pcre2.message).toBe(
      '(\\d+\\s*)* repeats \\d+, which repeats too, so a run of text can be shared between them in very many ways. When what follows fails, the engine tries them all: on a long enough text it seems to hang.',
    );
    expect(pcre2.safer).toBeUndefined();
    expect(pcre2.advice).toBe('Make the inner part match one way only: atomic, as (?>\\d+\\s*), or possessive, as \\d++.');
    const [js] = risks('(\\d+\\s*)*', 'javascript');
    expect(js.advice).toBe('Write it so each character can only be matched one way, as (?:\\w+\\s)*\\w+ for words with spaces between.');
    const [nested] = risks('(?:(?:a+)?)+');
    expect(nested.safer).toBeUndefined();
    expect(nested.advice).toContain('atomic, as (?>(?:a+)?)');
  });

  it('warns of a repeated choice whose alternatives share a character', () => {
    const [found] = risks('(a|a)*');
    expect(found.message).toBe(
      '(a|a)* repeats a choice where more than one alternative can match the same character, so a text can be matched in very many ways. When what follows fails, the engine tries them all: on a long enough text it seems to hang.',
    );
    expect(found.advice).toBe('Make the alternatives exclusive, or merge them into one class, as [\\w\\s] instead of (\\w|\\s).');
    expect(risks('(?:[a-z]|\\w)+x')).toHaveLength(1);
  });

  it.each(['(\\w|\\s)*', '(a|ab)*', '(a++)*', '(?>a+)*', '(a+){2,5}', '(?:(?<=,)\\d+)*', '(?=a+)*', 'a+b+', '(ab)*'])(
    '%s gives none',
    (pattern) => {
      expect(risks(pattern)).toEqual([]);
    },
  );

  it.each(['go', 're2', 'rust', 'posix-ere', 'posix-bre'] as FlavorId[])('%s gives none', (flavor) => {
    expect(risks('(a+)+', flavor)).toEqual([]);
    expect(risks('(a|a)*', flavor)).toEqual([]);
  });

  it('does not look below a warned repetition, and finds one inside a group', () => {
    expect(risks('((a+)+)+')).toHaveLength(1);
    expect(risks('x(?:y(a+)+)?').map((w) => [w.start, w.end])).toEqual([[5, 10]]);
  });

  it('shortens long sources to 18 units, an ellipsis and 12 units', () => {
    const long = '((?:' + 'ab'.repeat(20) + ')+)+';
    const [found] = risks(long);
    expect(found.text).toBe(shorten(long));
    expect(found.text).toHaveLength(31);
    expect(shorten('x'.repeat(40))).toHaveLength(40);
  });

  it('survives very deep nesting', () => {
    const deep = '(?:'.repeat(100_000) + 'a+' + ')*'.repeat(100_000);
    expect(() => risks(deep)).not.toThrow();
  });
});

describe('single-character tests', () => {
  it.each(singleCharacterCases)('%s gives %i warnings here', (pattern, count) => {
    expect(risks(pattern)).toHaveLength(count);
  });

  // The tests run on the web view's own engine in the program; jsc is that engine.
  it.skipIf(!jscPath)('give the same answers on JavaScriptCore', () => {
    const counts = runInJsc<number[]>(new URL('./jsc-check.ts', import.meta.url).pathname);
    expect(counts).toEqual(singleCharacterCases.map(([, count]) => count));
  });
});
