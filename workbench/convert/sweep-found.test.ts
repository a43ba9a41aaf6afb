// What the conversion sweep over every pair of flavors found on the real engines (the target
// refused the conversion, or matched otherwise without a note saying so), one row each.
import { describe, it } from 'vitest';
import { checkRow, type ConversionRow } from './test-table';

describe('what the sweep over every pair found', () => {
  it.each<ConversionRow>([
    // .NET writes a character beyond U+FFFF as two halves: a repeat takes both.
    ['pcre2', 'dotnet', '\\x{1F600}?+\\x{1F600}*', 'u', '(?>(?:\\uD83D\\uDE00)?)(?:\\uD83D\\uDE00)*', '', []],
    // .NET's ., classes and properties see halves of such a character; the others see it whole.
    ['dotnet', 'pcre2', '\\p{Lu}', '', '\\p{Lu}', '', ['differs:.NET reads a character beyond U+FFFF as two halves']],
    ['rust', 'dotnet', '\\w', '', '\\w', '', ['differs:.NET reads a character beyond U+FFFF as two halves']],
    ['javascript', 'dotnet', '.', '', '.', '', ['!two halves']],
    // {,n} is up to n times in Ruby, Perl and Swift, and text in PCRE2 before 10.43.
    ['ruby', 'pcre2', '\\W{,2}', '', '[^0-9A-Za-z_]{0,2}', null, []],
    ['perl', 'pcre2', 'x{,3}?', '', 'x{0,3}?', null, []],
    ['swift', 'pcre2', 'x{ ,3}y{,2}', '', 'x{0,3}y{0,2}', null, []],
    // Vim reads \{-} as any number of times: an exact 0 keeps its digit.
    ['rust', 'vim', 'x{0}b{0,2}', 'gU', 'x\\{-0}b\\{-,2}', 'g', []],
    // .NET has no \X.
    ['icu', 'dotnet', '\\X', '', '\\X', '', ['lost:.NET has no \\X']],
    // ICU's sets take [:alpha:] (a Unicode property) and -- (a difference).
    ['icu', 'rust', '[[:alpha:]]', '', '[\\p{Alphabetic}]', '', []],
    ['icu', 'javascript', '[a-z--[b]]', '', '[[a-z]--[b]]', 'v', []],
    // Swift compares whole characters: any character of the pattern can meet é written with a combining accent, or \r\n.
    ['pcre2', 'swift', '\\n', '', '\\n', '', ['differs:Swift matches whole characters']],
    ['swift', 'javascript', 'a', '', 'a', null, ['differs:Swift matches whole characters']],
    // With m, Java's ^ doesn't match in an empty text.
    ['rust', 'java', '(?m:^)', '', '(?m:^)', null, ['differs:With m, ^ in Java doesn’t match in an empty text; in Rust it does']],
    // With m, what POSIX writes as [^…] (from \P{…}, \W, \S or \D too) doesn't match a line break.
    ['rust', 'posix-ere', 'a\\PL*', 'm', 'a[^[:alpha:]]*', 'm', ['differs:With m, [^…] in POSIX ERE doesn’t match line breaks either']],
    // The build's Rust regex crate (1.7.1) has no \< and \>.
    ['posix-ere', 'rust', '\\<a', '', '\\ba', '', ['differs:Rust has no word starts and ends like \\< and \\>']],
    // Emacs's \W goes by its syntax table as its \w does; the note names the pattern's flavor, not the hub.
    ['vbscript', 'emacs', '\\r\\W', '', '\r\\W', '', ['differs:VBScript’s \\w is ASCII’s; Emacs’s goes by its syntax table', '!PCRE2', '!JavaScript']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
