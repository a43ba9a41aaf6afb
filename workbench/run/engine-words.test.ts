import { describe, expect, it } from 'vitest';
import { replacedTooLongMessage } from '../../engines/contract';
import { parsePattern } from '../../flavors/parse';
import { stepResult } from '../compare/chain';
import { canMatchEmpty } from '../convert/measures';
import { engineWords, fittedMessage } from './engine-words';
import { patternMessageOf } from './pattern-analysis';

describe('engineWords', () => {
  it.each([
    // Typography: the engine's words stay, its quotation marks and apostrophes become the page's.
    ['Go: Markdown backticks', 'Invalid or unsupported Perl syntax: `(?<`', '(?<n>a)', 'Invalid or unsupported Perl syntax: “(?<”', [0, 3]],
    ['Pomsky: backticks and an apostrophe', "There is no variable named `foo`, it doesn't exist", 'foo', 'There is no variable named “foo”, it doesn’t exist', undefined],
    ['double quotes', 'Invalid [] range "z-a" in regex', 'x', 'Invalid [] range “z-a” in regex', undefined],
    ['single quotes', "unknown group 'm' in replacement", 'x', 'unknown group ‘m’ in replacement', undefined],
    // Where the engine points.
    ['PCRE2’s offset', 'quantifier does not follow a repeatable item at offset 0', '*a', undefined, [0, 1]],
    ['Python’s position', 'Missing ), unterminated subpattern at position 0', '(ab', undefined, [0, 1]],
    ['an offset at the end: the last character', 'missing closing parenthesis at offset 3', '(ab', undefined, [2, 3]],
    ['Java’s index', 'Unclosed character class near index 2', '[ab', undefined, [2, 3]],
    ['Perl’s HERE', 'Invalid [] range "z-a" in regex; marked by <-- HERE in m/[z-a <-- HERE ]/', '[z-a]', 'Invalid [] range “z-a” in regex; marked by <-- HERE in m/[z-a <-- HERE ]/', [3, 4]],
    ['RE2’s piece', 'Invalid perl operator: (?<', 'x(?<n>a)', undefined, [1, 4]],
    ['a piece that stands twice says nothing', 'Invalid perl operator: (?<', '(?<a>)(?<b>)', undefined, undefined],
    ['Rust says no place', 'Unrecognized flag', '(?z)', undefined, undefined],
  ] as [string, string, string, string | undefined, [number, number] | undefined][])('%s', (_name, message, source, text, at) => {
    const words = engineWords(message, source);
    expect(words.text).toBe(text ?? message);
    expect(words.at && [words.at.start, words.at.end]).toEqual(at);
  });
});

describe('the error line of a replaced text past the limit', () => {
  const lineFor = (source: string) =>
    patternMessageOf({
      runs: { error: replacedTooLongMessage, typing: false },
      flavor: 'pcre2',
      pattern: source,
      source,
      lint: () => ({ risks: [], findings: [] }),
      canMatchEmpty: () => canMatchEmpty(parsePattern(source, 'g', 'pcre2').root),
    }).text;
  const empty = 'The replaced text would be over 64 million characters, so it isn’t made. Try a pattern that can’t match empty text, or a shorter replacement.';
  const nonEmpty = 'The replaced text would be over 64 million characters, so it isn’t made. Try a shorter replacement, or a pattern with fewer matches.';
  it.each([
    ['a', nonEmpty],
    ['[ab]+|c', nonEmpty],
    ['a*', empty],
    ['', empty],
    ['\\b', empty],
    ['x?|y', empty],
  ])('for %j suggests what fits', (source, said) => {
    expect(lineFor(source)).toBe(said);
  });

  it('in a Chain step as on the error line', () => {
    const refused = { ok: false as const, error: replacedTooLongMessage };
    expect(stepResult('pcre2', { kind: 'replace', pattern: 'a', flags: 'g', replacement: 'x' }, 'a', refused)).toEqual({ ok: false, error: nonEmpty });
    expect(stepResult('pcre2', { kind: 'replace', pattern: 'a?', flags: 'g', replacement: 'x' }, 'a', refused)).toEqual({ ok: false, error: empty });
  });

  it('leaves every other message as the engine gave it', () => {
    expect(fittedMessage('missing closing parenthesis', () => false)).toBe('missing closing parenthesis');
  });
});
