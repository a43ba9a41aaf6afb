// The notes on what the engines on either side take for the same item: spaces, digits, Vim's
// combining marks and ICU's $, judged once for the whole pair whatever the chain of rewrites.
import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../../flavors/registry';
import { convertPattern } from '../index';

const spaces = (from: string, to: string) => `${from} and ${to} don’t count the same characters as spaces (the vertical tab, \\u00a0, \\u2028 and others beyond ASCII)`;
const digits = (from: string, to: string) => `${from} and ${to} don’t count the same characters as digits (٣ and the other digits beyond ASCII)`;
const ownNotes = / don’t count the same characters as |^Vim takes the combining marks|^ICU’s \$ also stands/;

describe('notes on what the engines take', () => {
  it.each([
    // [from, to, pattern, the step's notes]
    ['javascript', 'lua', '\\s+', [spaces('JavaScript', 'Lua')]],
    ['re2', 'perl', 'a\\sb', [spaces('RE2', 'Perl')]],
    ['pcre2', 'ruby', 'a\\sb\\d', []],
    ['rust', 'emacs', '\\d', [digits('Rust', 'Emacs*')]],
    ['posix-bre', 'ruby', '[[:digit:]]', [digits('POSIX BRE', 'Ruby')]],
    ['perl', 'posix-ere', '[\\d_]', [digits('Perl', 'POSIX ERE')]],
    // Vim's \s is space and tab, written out as such; its combining marks get their note.
    ['vim', 'pcre2', 'a\\sb', ['Vim takes the combining marks after a character along with it (e and U+0301 as one character, é), PCRE2 takes them one by one']],
    ['icu', 'perl', 'a$', ['ICU’s $ also stands before \\r\\n and Unicode’s other line ends, Perl’s before \\n only']],
    ['ruby', 'icu', 'a$', ['ICU’s $ also stands before \\r\\n and Unicode’s other line ends, Ruby’s before \\n only']],
    ['icu', 'perl', 'a\\z', []],
    // A chain of three rewrites names the pair's own flavors, once.
    ['emacs', 'lua', '\\s-', [spaces('Emacs*', 'Lua')]],
  ] as const)('%s → %s %j', (from, to, pattern, expected) => {
    const { notes } = convertPattern({ pattern, flags: 'g' }, from as FlavorId, to as FlavorId);
    expect(notes.filter((n) => ownNotes.test(n.message)).map((n) => n.message)).toEqual(expected);
    expect(notes.filter((n) => ownNotes.test(n.message)).every((n) => n.severity === 'differs')).toBe(true);
  });
});
