import { describe, expect, it } from 'vitest';
import { engineWords } from './engine-words';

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
