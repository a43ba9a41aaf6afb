// What the conversion sweep over every pair of flavors found on the real engines (the target
// refused the conversion, or matched otherwise without a note saying so), one row each.
import { describe, expect, it } from 'vitest';
import { convertPattern } from './index';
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
    // Letters beyond ASCII that one side matches with an ASCII letter when ignoring case, the other not.
    ['dotnet', 'python', 'ı', 'i', 'ı', 'i', ['differs:With i, .NET and Python don’t match the same letters beyond ASCII with a–z']],
    ['re2', 'pcre2', '[[:alpha:]]+', 'i', '[[:alpha:]]+', 'i', ['differs:With i, RE2 and PCRE2 don’t match the same letters beyond ASCII']],
    ['re2', 'go', 's', 'i', 's', 'i', ['!letters beyond ASCII']],
    // What [:alpha:] and [:space:] take, engine by engine.
    ['ruby', 'posix-ere', '[[:alpha:]]', '', '[[:alpha:]]', '', ['differs:Ruby and POSIX ERE don’t count the same characters as letters']],
    ['java', 'posix-ere', '\\p{L}', '', '[[:alpha:]]', '', ['differs:Java and POSIX ERE don’t count the same characters as letters']],
    ['icu', 'posix-ere', '\\s+', '', '[[:space:]]+', '', ['differs:ICU and POSIX ERE don’t count the same characters as spaces']],
    ['posix-ere', 'pcre2', '[[:space:]]', '', '[[:space:]]', 'u', ['differs:POSIX ERE and PCRE2 don’t count the same characters as spaces']],
    // RE2's \s is ASCII's: in Python, where the pattern's ASCII meaning goes construct by construct, so is it.
    ['re2', 'python', '[[:alpha:]]+(\\s)', 'i', '[a-zA-Z]+((?a:\\s))', 'i', []],
    // Java's $ (without d) and ICU's also stand before \r\n; Python's only before \n.
    ['python', 'java', 'a$', '', 'a$', '', ['differs:Java’s $ also stands before \\r\\n and Unicode’s other line ends, Python’s before \\n only']],
    ['python', 'icu', 'a$', '', 'a$', '', ['differs:ICU’s $ also stands before \\r\\n']],
    ['java', 'pcre2', 'a$', 'd', 'a$', '', ['!also stands before']],
    // The target refused these, with no note.
    ['javascript', 'java', '[\\101]', '', '[A]', '', []],
    ['cpp-awk', 'rust', '\\/\\"a\\.', '', '/"a\\.', '', []],
    ['javascript', 'rust', 'a[]', '', 'a(?:\\z[\\s\\S])', '', []],
    ['javascript', 'rust', '\\B', '', '\\B', '', ['differs:\\B in Rust knows every script’s letters, in JavaScript only ASCII']],
    ['icu', 'java', '\\p{Emoji}\\p{Greek}', '', '\\p{Emoji}\\p{IsGreek}', '', ['lost:Java doesn’t know the property Emoji']],
    ['dotnet', 'pcre2', '(?(a)ab|c)', '', '(?(?=a)ab|c)', '', []],
    ['java', 'python', '(?<n>\\k<n>)a', '', '(?P<n>(?P=n))a', '', ['lost:Python refuses \\k<n> there']],
    ['ruby', 'pcre2', '\\z+|$+?a\\A?+(?=b)++', '', '(?:\\z)|(?:$)a(?:\\A)?+(?:(?=b))', null, []],
    ['perl', 'posix-ere', '[[:^digit:]][x[:^alpha:]]', '', '[^[:digit:]][x]', '', ['lost:POSIX ERE has no negated class names like [:^alpha:]']],
    ['perl', 'swift', '\\cA*?\\x', '', '\\x{1}*?\\x{0}', null, []],
    // libc++'s std::regex looks at the very end of the text only when a search starts there.
    ['icu', 'cpp-ecmascript', '\\z', 'g', '$', 'g', ['differs:std::regex looks at the very end of the text only when a search starts there']],
    ['cpp-basic', 'javascript', '$', 'w', '$', '', ['differs:std::regex looks at the very end of the text']],
    ['lua', 'cpp-basic', 'a-$', 'g', 'a*$', 'g', ['differs:std::regex looks at the very end of the text']],
    ['pcre2', 'cpp-extended', '^a*|b', 'g', '^a*|b', 'g', ['!very end of the text']],
    ['javascript', 'cpp-ecmascript', '^x?', 'gm', '^x?', 'gm', ['differs:std::regex looks at the very end of the text']],
    // std::regex takes a range whose ends are the wrong way round, and it matches nothing.
    ['cpp-awk', 'javascript', '([^a]+b[b-a]?)', 'g', '([^a]+b[]?)', 'g', []],
    ['cpp-basic', 'pcre2', '[b-ac]', '', '[c]', '', []],
    ['cpp-grep', 'java', '[b-a]x', '', '[^\\s\\S]x', '', []],
    ['cpp-basic', 'posix-ere', '[b-a]', '', '[b-a]', '', ['lost:POSIX ERE has no class that matches nothing']],
    // POSIX reads the text as a C string: a NUL ends it.
    ['javascript', 'posix-ere', '\\0{2}', '', '\\x00{2}', '', ['lost:POSIX ERE reads the text as a C string, which ends at a NUL character']],
    ['javascript', 'cpp-extended', 'a\\0', '', 'a\0', '', ['!C string']],
    // Where . stops: JavaScript's at \r too, POSIX's with m only at \n, ICU's and Java's at U+0085 too.
    ['javascript', 'posix-ere', '(.?\\/){2}', 'g', '(.?/){2}', 'gm', ['differs:In JavaScript . also stops at \\r and the Unicode line separators; in POSIX ERE only at \\n']],
    ['posix-bre', 'javascript', 'x.\\?', 'm', 'x.?', 'm', ['differs:In JavaScript . also stops at \\r and the Unicode line separators; in POSIX BRE only at \\n']],
    ['cpp-ecmascript', 'icu', '(.).', 'w', '(.).', '', ['differs:In ICU . also stops at U+0085 (next line); in C++ ECMAScript it doesn’t']],
    ['java', 'pcre2', 'a.b', 'd', 'a.b', '', ['!stops at']],
    // ICU's and Java's \Z (without d) stand before a final \r\n, \r and Unicode's other line ends too.
    ['pcre2', 'icu', '\\Z\\r', '', '(?=\\n?\\z)\\r', '', []],
    ['ruby', 'java', '\\n\\Z', '', '\\n(?=\\n?\\z)', '', []],
    ['java', 'icu', 'a\\Z', 'd', 'a(?=\\n?\\z)', '', []],
    ['icu', 'pcre2', 'a\\Z', '', 'a\\Z', '', ['differs:ICU’s \\Z also stands before \\r\\n and Unicode’s other line ends, PCRE2’s before \\n only']],
    ['java', 'icu', 'a\\Z', '', 'a\\Z', '', ['!stands before']],
    // std::regex ignores case for ASCII letters alone.
    ['cpp-ecmascript', 'javascript', 'é{1,2}ab', 'iw', 'é{1,2}ab', 'i', ['differs:With i, std::regex matches a letter beyond ASCII only in the case written']],
    ['javascript', 'cpp-basic', '[à-ÿ]', 'i', '[à-ÿ]', 'i', ['differs:With i, std::regex matches a letter beyond ASCII only in the case written']],
    ['javascript', 'cpp-basic', '[à-ÿ]', '', '[à-ÿ]', '', ['!only in the case written']],
    ['javascript', 'cpp-basic', 'k', 'i', 'k', 'i', ['!only in the case written']],
    // ICU's . with s takes \r\n as one character; its ^ and Java's with m follow \r and Unicode's other line ends.
    ['ruby', 'icu', 'a.', 'm', 'a[\\s\\S]', 's', []],
    ['icu', 'pcre2', 'a.', 's', 'a.', 's', ['differs:ICU’s . with s takes \\r\\n as one character']],
    ['pcre2', 'java', '^a', 'm', '^a', 'm', ['differs:With m, ^ in Java also follows \\r and Unicode’s other line ends; in PCRE2 only \\n']],
    ['java', 'icu', '^a', 'm', '^a', 'm', ['!also follows \\r']],
    // RE2's l takes the longest match.
    ['re2', 'pcre2', '[[:alpha:]]??', 'l', '[[:alpha:]]??', '', ['differs:RE2 with l takes the longest match, as POSIX does; PCRE2 takes the first']],
    ['re2', 'javascript', 'a|ab', 'l', 'a|ab', '', ['differs:RE2 with l takes the longest match, as POSIX does; JavaScript takes the first']],
    ['re2', 'pcre2', 'a{2}b', 'l', 'a{2}b', '', ['!longest match']],
    ['re2', 'posix-ere', 'a|ab', 'l', 'a|ab', '', ['!RE2 with l']],
    // JavaScript without u reads \k as the letter k where the pattern has no named group.
    ['javascript', 'lua', 'a\\k<n>', '', 'ak<n>', '', ['!%9']],
    ['javascript', 'python', 'a\\k<n>', '', 'ak<n>', '', []],
    ['javascript', 'python', '(?<n>a)\\k<n>', '', '(?P<n>a)(?P=n)', '', []],
    // std::wregex reads a character beyond U+FFFF whole, JavaScript without u and .NET as two halves.
    ['cpp-ecmascript', 'javascript', '(.).', 'w', '(.).', '', ['differs:JavaScript without u reads a character beyond U+FFFF as two halves, so . and [^…] can match half of one; C++ ECMAScript reads it whole']],
    ['cpp-ecmascript', 'dotnet', '\\D', 'w', '\\D', '', ['differs:.NET reads a character beyond U+FFFF as two halves']],
    ['cpp-ecmascript', 'javascript', '(.).', '', '(.).', '', ['!two halves']],
    // A POSIX source's . is ICU's with s, which takes \r\n as one: a class there.
    ['posix-bre', 'icu', 'x.', '', 'x[\\s\\S]', 's', []],
    // With m, POSIX's [^…] leaves out \n, [[:^digit:]] written so too; its ^ and $ stand at \n alone.
    ['re2', 'posix-ere', '[[:^digit:]]', 'm', '[^[:digit:]]', 'm', ['differs:With m, [^…] in POSIX ERE doesn’t match line breaks either']],
    ['icu', 'posix-ere', '^a$', 'm', '^a$', 'm', ['differs:ICU’s $ also stands before \\r\\n', 'differs:With m, ^ in ICU also follows \\r']],
    ['javascript', 'posix-bre', '^a$', 'm', '^a$', 'm', ['differs:With m, $ in JavaScript also stops at \\r', 'differs:With m, ^ in JavaScript also follows \\r']],
    ['pcre2', 'posix-ere', '^a$', 'm', '^a$', 'm', ['!also stops at', '!also follows']],
    // Ruby's {,n} on a lookaround: the group's ? replaces the whole quantifier.
    ['ruby', 'pcre2', 'a(?=a){,2}', '', 'a(?:(?=a))?', null, []],
    ['ruby', 'perl', '\\b{,2}a', '', '(?:\\b)?a', null, []],
    // .NET's (?<7>…) is group 7 there; elsewhere a group is numbered by its place.
    ['dotnet', 'pcre2', "(?<7>a)(?'8'b)", '', '(a)(b)', '', ['differs:PCRE2 has no groups numbered by hand like .NET’s (?<7>…), so they are numbered here by their place']],
    ['dotnet', 'pcre2', '(a)(?<n>b)', '', '(a)(?<n>b)', '', ['!numbered by hand']],
    // JavaScript's octal escapes in a class are characters.
    ['javascript', 'icu', '[\\101]', '', '[A]', '', []],
    ['javascript', 'pcre2', '[\\1-\\37]', '', '[\\x{1}-\\x{1F}]', null, []],
    ['python', 'icu', '[\\041-\\071]', '', '[!-9]', '', []],
    // An inline (?m) carries JavaScript's ^ at \r too.
    ['python', 'javascript', '(?m)^a', '', '^a', 'm', ['differs:With m, ^ in JavaScript also follows \\r']],
    // Lua repeats the last byte of a character beyond ASCII.
    ['lua', 'pcre2', '日?a', '', '日?a', '', ['differs:Lua repeats only the last byte of a character beyond ASCII']],
    // PCRE2 before 10.43 refuses a lookbehind of varying length, written from Vim as from the others.
    ['vim', 'pcre2', 'a\\%(b\\?\\)\\@<=', '', 'a(?<=(?:b?))', null, ['lost:PCRE2 before 10.43 needs each alternative of a lookbehind to have a fixed length']],
    ['vim', 'pcre2', 'a\\%(bc\\)\\@<=', '', 'a(?<=(?:bc))', null, ['!fixed length']],
    // A position capture has no text: Lua's reference to one never matches.
    ['lua', 'pcre2', '(()%l)+%2', 'g', '(()[a-z])\\+(?!)', 'g', []],
    ['lua', 'pcre2', '(a)()%1', '', '(a)()\\1', null, []],
    ['lua', 'pcre2', 'a?日', '', 'a?日', '', ['!last byte']],
    // Lua reads bytes: its . too, under s.
    ['ruby', 'lua', '.', 'm', '.', '', ['differs:Lua reads the text a byte at a time', '!two halves']],
    // Vim's \k past U+00FF goes by Unicode's classes.
    ['vim', 'javascript', '\\k', '', '[0-9A-Za-z_\\xaa\\xb5\\xba\\xc0-\\xffĀ-\\u{10FFFF}]', null, ['differs:Vim’s \\k past U+00FF leaves out punctuation and spaces', '!PCRE2']],
    // Perl panics on a repeated class that matches nothing; (?!) fails alike and repeats.
    ['javascript', 'perl', 'a[]*b|[]?', 'g', 'a(?!)*b|(?!)?', 'g', []],
    ['pcre2', 'perl', '[^\\d\\D]{0,2}[^\\s\\S]', '', '(?a)(?!){0,2}[^\\s\\S]', '', []],
    // Onigmo's a{2}? is a{2} made optional, and its a{1,2}+ a{1,2} repeated.
    ['rust', 'ruby', '[^ab]ba{2}?', 'g', '[^ab]ba{2}', 'g', []],
    ['ruby', 'pcre2', 'ba{2}?', '', 'b(?:a{2})?', null, []],
    ['ruby', 'pcre2', 'ba{,2}?', '', 'ba{0,2}?', null, []],
    ['pcre2', 'ruby', 'b{1,2}+bb', '', '(?>b{1,2})bb', '', []],
    ['pcre2', 'ruby', 'b++', '', 'b++', '', []],
    // Lua takes a range whose ends are the wrong way round (a-% here), and it holds nothing.
    ['lua', 'javascript', '[a-%s[%]]+', 'g', '[s\\[\\]]+', 'g', []],
    // JavaScript's \s and Unicode's take different spaces (U+FEFF; U+0085, and Python's U+001C to U+001F).
    ['javascript', 'python', '\\S', 'giu', '\\S', 'gi', ['differs:JavaScript and Python don’t count the same characters as spaces']],
    ['javascript', 'icu', '\\s', '', '\\s', '', ['differs:JavaScript and ICU don’t count the same characters as spaces']],
    ['javascript', 'go', '\\s', '', '\\s', '', ['!count the same characters as spaces']],
    // With i, Go folds ſ and the Kelvin sign into \w, and so leaves them out of \W; JavaScript without u doesn't.
    ['javascript', 'go', '\\W', 'gi', '\\W', 'gi', ['differs:With i, JavaScript and Go don’t match the same letters beyond ASCII']],
    // Perl takes a character or class repeated {0} once where the text has a character beyond ASCII.
    ['go', 'perl', '(?P<n>a{0}[é-ü])', 'g', '(?<n>(?:)[é-ü])', 'g', []],
    ['go', 'perl', '\\D\\n{0}\\D', 'gm', '(?a)\\D(?:)\\D', 'gm', []],
    ['python', 'perl', '😀{0}\\d', 'g', '(?:)\\d', 'g', []],
    ['dotnet', 'perl', '\\0{2,}İ{0,0}?', '', '\\0{2,}(?:)', '', []],
    ['python', 'perl', 'a(😀){0}b\\1', '', 'a(?:(?!)(😀))?b\\1', '', []],
    // Rust lets ^ stand where a match with g ended when another alternative ends the next match.
    ['go', 'rust', '^[a-z][^ab]*|(?i:ß)', 'g', '^[a-z][^ab]*|(?i:ß)', 'g', ['differs:Rust can let ^ or \\A stand right where the last match ended']],
    ['rust', 'python', '\\A[a-z][^ab]*|c', 'g', '\\A[a-z][^ab]*|c', 'g', ['differs:Python doesn’t, so the list of matches may differ']],
    ['go', 'rust', '^a|^b', 'g', '^a|^b', 'g', ['!can let ^']],
    ['go', 'rust', '^a|b', '', '^a|b', '', ['!can let ^']],
    // Java's \\B can stand between the two halves of a character beyond U+FFFF.
    ['icu', 'java', '\\B.', 'g', '\\B.', 'gU', ['differs:Java’s \\B reads a character beyond U+FFFF as two halves']],
    ['java', 'pcre2', 'a\\b.', 'g', 'a\\b.', null, ['!as two halves']],
    ['icu', 'java', '\\b.', 'g', '\\b.', 'gU', ['!as two halves']],
    // musl reports a group repeated {0} as taken, empty, at the start of the text.
    ['rust', 'posix-ere', '[[:^digit:]]([abc]){0}', 's', '[^[:digit:]]([abc]){0}', '', ['differs:POSIX ERE (musl) reports a group repeated {0} as taken']],
    ['posix-bre', 'pcre2', 'x\\(a\\)\\{0\\}', '', 'x(a){0}', null, ['differs:POSIX BRE (musl) reports a group repeated {0} as taken, empty, at the start of the text; PCRE2 leaves it unset']],
    ['pcre2', 'posix-ere', 'x(a){0,1}b{0}', '', 'x(a)?b{0}', '', ['!repeated {0}']],
    ['go', 'perl', 'a{0,1}b{1}', '', 'a{0,1}b{1}', '', []],
    // Onigmo's {n}? on a lookaround too is the repeat made optional.
    ['ruby', 'pcre2', 'a{2}?b{2,3}?(?!b){2}?', '', '(?:a{2})?b{2,3}?(?:(?:(?!b)))?', null, []],
    // Onigmo refuses \c\ and reads \c before other punctuation its own way.
    ['pcre2', 'ruby', '\\c\\B[\\c?]\\cA', '', '\\u{1c}B[\\u{7f}]\\cA', '', []],
    // An inline U swaps greed up to the end of its group, where the target has no such mode.
    ['rust', 'javascript', '(?U)a+\\PL*', 'gix', 'a+?\\P{L}*?', 'giu', ['!Inline U']],
    ['rust', 'javascript', '(a+(?U)b+)c+(?U:d+?)e+(?U)f+(?-U)g+', 'g', '(a+b+?)c+(?:d+)e+f+?g+', 'g', []],
    ['rust', 'pcre2', '(?U)a+', 'g', '(?U)a+', 'g', []],
    // JavaScript's reference to a group that hasn't closed matches empty: it is left out.
    ['javascript', 'lua', '\\.{1,3}\\k<n>{2}(?<n>\\w*x)', 'g', '%.%.?%.?([%w_]*x)', 'g', []],
    ['javascript', 'pcre2', '\\1(a)(b\\2)(?:\\3|(c))', '', '(a)(b)(?:|(c))', null, ['!before its group closes']],
    ['javascript', 'pcre2', '(?<=\\1(a))', '', '(?<=\\1(a))', null, ['before its group closes']],
    // .NET folds (?>a+){2} into one atomic a{2,}, which gives back what the group took.
    ['perl', 'dotnet', '(?!b)(?>a+){2,}', 'gims', '(?!b)(?>a+(?<!(?!))){2,}', 'gims', []],
    ['pcre2', 'dotnet', '(?:[ab]++)*(?>a{2})+', '', '(?:(?>[ab]+(?<!(?!))))*(?>a{2})+', null, []],
    ['dotnet', 'pcre2', '(?>a+){2}', 'g', '(?>a+){2}', null, ['differs:.NET gives back part of what an atomic group of one repeated character took when the group is repeated, as in (?>a+){2}; PCRE2 doesn’t']],
    ['dotnet', 'pcre2', '(?>a{2}){2}(?>ab+)+', 'g', '(?>a{2}){2}(?>ab+)+', null, ['!gives back']],
    // Vim has no place after a line break that ends the text.
    ['go', 'vim', '\\B', 'g', '\\%(\\w\\@<=\\w\\@=\\|\\w\\@<!\\w\\@!\\)', 'g', ['differs:Vim finds no empty match after a line break that ends the text, where Go can']],
    ['vim', 'go', 'a*', '', 'a*', null, ['differs:Vim finds no empty match after a line break that ends the text']],
    ['vim', 'pcre2', '\\<', 'g', '\\b(?=\\w)', null, ['!no empty match after a line break']],
    // Perl's \G after something that takes characters lets a match start before the last one ended.
    ['ruby', 'perl', '\\n{1,3}((?m:\\X\\G\\z)+?)?+\\z', 'g', '\\n{1,3}((?s:\\X\\G\\z)+?)?+\\z', 'g', ['differs:Perl takes \\G fully only at the start of the pattern']],
    ['pcre2', 'perl', '(?:a\\G)+', 'g', '(?:a\\G)+', 'g', ['differs:Perl takes \\G fully only at the start']],
    ['perl', 'pcre2', '\\Ga|(?=b)\\G', 'g', '\\Ga|(?=b)\\G', null, ['!Perl takes \\G']],
    ['pcre2', 'perl', 'a\\G', '', 'a\\G', '', ['!Perl takes \\G']],
    // Rust's regex crate misses a match that begins with \b or \B where a search with g starts again.
    ['dotnet', 'rust', '\\b\\P{Ll}+?', 'g', '\\b\\P{Ll}+?', 'g', ['differs:Rust misses a match that begins with \\b or \\B right where the last match ended, and every match after it; .NET finds them']],
    ['rust', 'pcre2', 'x?\\Bc', 'g', 'x?\\Bc', null, ['differs:Rust misses a match that begins with \\b or \\B']],
    ['dotnet', 'rust', 'a\\b', 'g', 'a\\b', 'g', ['!Rust misses']],
    ['dotnet', 'rust', '\\ba', '', '\\ba', '', ['!Rust misses']],
    // ICU's . under an inline s takes \r\n as one character too.
    ['java', 'icu', '(?s:.)(?s).(?-s).', 'g', '(?s:[\\s\\S])(?s)[\\s\\S](?-s).', 'g', []],
    ['icu', 'pcre2', 'a(?s:.)', '', 'a(?s:.)', '', ['differs:ICU’s . with s takes \\r\\n as one character']],
    ['icu', 'pcre2', 'a(?s:b).', '', 'a(?s:b).', '', ['!takes \\r\\n as one']],
    // ICU's x mode takes the blanks out of a name in \N{…}.
    ['python', 'icu', '\\N{DIGIT ONE}+', 'x', '(?-x:\\N{DIGIT ONE})+', 'x', []],
    ['python', 'icu', '[\\N{DIGIT ONE}]', 'x', '[\\N{DIGIT ONE}]', 'x', ['lost:ICU reads \\N{DIGIT ONE} in a class without its blanks in x mode']],
    ['python', 'icu', '\\N{DIGIT ONE}', '', '\\N{DIGIT ONE}', '', []],
    // İ folds in full into i and a combining dot: one letter for two.
    ['dotnet', 'icu', 'İ+', 'i', 'İ+', 'i', ['differs:Ignoring case, ICU lets ß match ss and the like (one letter for two); .NET doesn’t']],
    // Onigmo's (?i) after an alternative's start takes the later alternatives into its scope.
    ['pcre2', 'ruby', 'a(?i)b|c', '', '(?:a(?i)b)|(?i)c', '', []],
    ['java', 'ruby', 'K{1,3}(?-i)|(?m:^)', '', '(?:K{1,3}(?-i))|(?-i)(?:^)', null, []],
    ['pcre2', 'ruby', '(?i)a|b', '', '(?i)a|b', '', []],
    ['ruby', 'pcre2', 'a(?i)b|c(?m)d|e', '', 'a(?i:b|c(?s:d|e))', null, []],
    ['ruby', 'pcre2', '(?i)a|b', '', '(?i)a|b', null, []],
    // .NET's hand-numbered groups are numbered by their place in POSIX too.
    ['dotnet', 'posix-ere', '(?<7>a)', '', '(a)', '', ['differs:POSIX ERE has no groups numbered by hand like .NET’s (?<7>…)']],
    ['dotnet', 'posix-bre', '(a)', '', '\\(a\\)', '', ['!numbered by hand']],
    // With u and i, JavaScript's \b takes ſ and the Kelvin sign as word characters; Go's doesn't.
    ['go', 'javascript', '\\Bb?', 'i', '\\Bb?', 'i', ['!word characters']],
    ['go', 'javascript', '\\Bb?\\PL', 'i', '\\Bb?\\P{L}', 'iu', ['differs:Go and JavaScript don’t count the same characters as word characters in \\w and \\b (ſ and the Kelvin sign, with i)']],
    ['javascript', 'go', '\\w', 'iu', '\\w', 'i', ['!word characters']],
    ['javascript', 'go', '\\b', 'u', '\\b', '', ['!word characters']],
    // ICU's and PCRE2's \R never give back the \n of \r\n; Java's does.
    ['icu', 'java', '\\R\\B', '', '(?>\\R)\\B', null, []],
    ['java', 'pcre2', '\\R\\n', '', '(?:\\r\\n|[\\n\\x{B}\\f\\r\\x{85}\\x{2028}\\x{2029}])\\n', '', []],
    ['icu', 'rust', '\\R', '', '(?:\\r\\n|[\\n\\x{B}\\f\\r\\x{85}\\x{2028}\\x{2029}])', '', ['differs:ICU’s \\R never gives back what it matched']],
    ['pcre2', 'icu', '\\R', '', '\\R', '', ['!gives back']],
    // ICU and Java know a group's name from its opening on; Vim takes a reference only after its group closes.
    ['pcre2', 'icu', '\\k<n>(?<n>a)', '', '\\k<n>(?<n>a)', '', ['lost:ICU refuses \\k<n> there']],
    ['pcre2', 'java', '\\k<n>x(?<n>a)', '', '\\k<n>x(?<n>a)', '', ['lost:Java refuses \\k<n> there']],
    ['pcre2', 'java', '(?<n>a\\k<n>)', '', '(?<n>a\\k<n>)', '', ['!refuses']],
    ['pcre2', 'icu', '\\1(a)', '', '\\1(a)', '', ['!refuses']],
    ['pcre2', 'vim', '(a\\1)', 'g', '\\(a\\1\\)', null, ['lost:Vim refuses \\1 there']],
    ['pcre2', 'vim', '(a)\\1', 'g', '\\(a\\)\\1', null, ['!refuses']],
    // Perl keeps what a group in a negative lookbehind captured too.
    ['vim', 'perl', 'A\\?\\(\\h\\)\\@<!', 'g', 'A?(?<!([A-Za-z_]))', null, ['differs:Perl keeps what a group in a negative lookbehind captured']],
    ['perl', 'pcre2', '(?<=(a))b', '', '(?<=(a))b', null, ['!Perl keeps what a group']],
    // Java's \ca flips bit 6 of the letter as written: "!", not Ctrl+A.
    ['perl', 'java', '[\\ca-\\cz]', '', '[\\x{1}-\\x{1A}]', '', []],
    ['java', 'pcre2', '\\ca\\cA', '', '!\\cA', '', []],
    // Lua's set for an alternation of letters takes both cases with i.
    ['perl', 'lua', '^(y|n)', 'i', '^([yYnN])', '', []],
    // Swift folds ſ and the Kelvin sign into a class and \W, not into a letter on its own.
    ['python', 'swift', 'script[^>]', 'i', 'script[^>]', 'i', ['differs:With i, Python and Swift* don’t match the same letters beyond ASCII']],
    ['javascript', 'swift', '\\W', 'i', '(?DSW)\\W', 'i', ['differs:With i, JavaScript and Swift* don’t match the same letters beyond ASCII']],
    ['python', 'swift', '[s]', 'i', '[s]', 'i', ['!letters beyond ASCII']],
    // With m, ICU's ^ also follows \v and \f, which Java's doesn't.
    ['emacs', 'icu', '^\u001f', '', '^\\x1f', 'm', ['differs:With m, ^ in ICU also follows \\r, \\v, \\f and Unicode’s other line ends; in Emacs only \\n']],
    ['java', 'icu', '^a', 'm', '^a', 'm', ['differs:With m, ^ in ICU also follows \\v and \\f; in Java it doesn’t']],
    ['java', 'pcre2', '^a', 'm', '^a', 'm', ['differs:With m, ^ in Java also follows \\r and Unicode’s other line ends', '!\\v']],
    // (?^…) turns off the modes it doesn't name.
    ['perl', 'icu', '(?i)a?[abc](?^:a)', 'g', '(?i)a?[abc](?-i:a)', 'g', []],
    ['perl', 'ruby', '(?i)a(?^:a)(?^s:.)', 'g', '(?u)(?i)a(?-imx:a)(?m-ix:.)', 'g', []],
    ['pcre2', 'java', 'a(?^:a)', '', 'a(?:a)', '', []],
    // Emacs's \(?2:…\) is the group its references name, wherever it stands; one to no group never matches.
    ['emacs', 'pcre2', '\\(?3:a\\)\\(b\\)\\3\\4\\1\\(?2:c\\)\\2', '', '(a)(b)\\1\\2(?!)(c)\\3', null, []],
    ['emacs', 'vim', '\\(?2:\\.\\1\\)', 'g', '\\(\\.\\%(\\)\\@!\\)', 'g', []],
    // Java tries a match between the halves of a character beyond U+FFFF where the pattern has none.
    ['icu', 'java', 'ß+|\\B', 'g', 'ß+|\\B', null, ['differs:Java’s \\B reads a character beyond U+FFFF as two halves', '!where the pattern has none']],
    ['java', 'ruby', 'x?', '', 'x?', null, ['differs:Java reads a character beyond U+FFFF as two halves where the pattern has none, so an empty match (as a* or x? finds) can fall between them; Ruby reads it whole']],
    ['java', 'pcre2', 'a+', 'g', 'a+', 'g', ['!two halves']],
    ['java', 'pcre2', '😀|a*', 'g', '😀|a*', 'g', ['!two halves']],
    ['java', 'dotnet', 'a*', 'g', 'a*', 'g', ['!two halves']],
    // A \ze before Vim's last \zs sets no end: the match ends where it starts.
    ['vim', 'pcre2', 'a\\zeb\\zs', 'g', 'ab\\K', null, []],
    ['vim', 'pcre2', 'a\\zsb\\zec', 'g', 'a\\Kb(?=c)', null, []],
    // Vim prefers a later alternative that can match empty but takes more over one of anchors alone.
    ['vim', 'pcre2', '\\%^\\|A\\?', 'gi', '\\A|A?', null, ['differs:Vim takes a later alternative that can match empty but takes more']],
    ['vim', 'pcre2', '\\%^\\|AB\\?', 'g', '\\A|AB?', null, ['!later alternative']],
    ['vim', 'pcre2', 'A\\?\\|\\%^', 'g', 'A?|\\A', null, ['!later alternative']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('gives the note on letters folded with i once, where a chain’s leg gave it too', () => {
    const result = convertPattern({ pattern: 'a(?i:b)', flags: '' }, 'ruby', 'java');
    expect(result.notes.filter((n) => n.message.startsWith('With i, Ruby and Java don’t match the same letters'))).toHaveLength(1);
  });
});

describe('what each side counts as a word character, a digit or the same letter with i', () => {
  const word = (a: string, b: string, kinds: string) => `differs:${a} and ${b} don’t count the same characters as word characters in \\w and \\b (${kinds})`;
  it.each<ConversionRow>([
    // Java's \b takes letters and digits of every script where its \w is ASCII's.
    ['java', 'javascript', '\\b', '', '\\b', '', [word('Java', 'JavaScript', 'letters, combining marks, digits like ٣ and letters beyond U+FFFF')]],
    ['vbscript', 'java', '\\w{2}\\b', '', '\\w{2}\\b', '', [word('VBScript*', 'Java', 'letters, combining marks, digits like ٣ and letters beyond U+FFFF')]],
    // Unicode's word characters (ICU, Rust) against letters and numbers (Python, PCRE2 with u), musl's and .NET's.
    ['icu', 'python', '\\W+', '', '\\W+', '', [word('ICU', 'Python', 'combining marks, numbers like ², connectors like ‿ and the joiners U+200C and U+200D')]],
    ['rust', 'pcre2', '\\B', '', '\\B', 'u', [word('Rust', 'PCRE2', 'combining marks, numbers like ², connectors like ‿ and the joiners U+200C and U+200D')]],
    ['posix-ere', 'pcre2', '\\w', '', '\\w', 'u', [word('POSIX ERE', 'PCRE2', 'numbers like ²')]],
    ['dotnet', 'java', '\\b', '', '\\b', 'U', [word('.NET', 'Java', 'numbers like Ⅻ and letters beyond U+FFFF')]],
    // Through a hub, the pair is judged as a whole.
    ['icu', 'ruby', '\\w', '', '(?u)\\w', '', [word('ICU', 'Ruby', 'numbers like ² and the joiners U+200C and U+200D')]],
    ['rust', 'perl', '\\w\\b', '', '\\w\\b', '', ['!word characters']],
    ['icu', 'rust', '\\w\\b', '', '\\w\\b', '', ['!word characters']],
    ['javascript', 'go', '\\w\\b', '', '\\w\\b', '', ['!word characters']],
    // Python's (?a:…) leaves \W, \D and \S Unicode's: they are written out as ASCII classes.
    ['go', 'python', '(?i:\\W\\D)\\S', '', '(?i:[^0-9A-Za-z_][^0-9])[^\\t\\n\\x0B\\f\\r ]', '', []],
    // musl's [:digit:] is 0-9 alone.
    ['python', 'posix-ere', '\\d', '', '[[:digit:]]', '', ['differs:Python and POSIX ERE don’t count the same characters as digits']],
    ['posix-bre', 'pcre2', '[[:digit:]]b', '', '[[:digit:]]b', 'u', ['differs:POSIX BRE and PCRE2 don’t count the same characters as digits']],
    // Python's a flag, given or written inline, makes its \d ASCII's as JavaScript's is.
    ['javascript', 'python', '(?<year>\\d{4})', 'g', '(?P<year>\\d{4})', 'ga', ['!digits']],
    ['python', 'javascript', '(?a)\\d', '', '\\d', '', ['!digits']],
    // Swift's (?D) does the same for its \d.
    ['pcre2', 'swift', '(\\d)', 'g', '(?DSW)(\\d)', 'g', ['!digits']],
    // A property written as a POSIX class keeps its note on letters.
    ['swift', 'posix-ere', '\\P{Lu}', '', '[^[:upper:]]', '', ['differs:Swift and POSIX ERE don’t count the same characters as letters']],
    // ICU, Ruby and Perl fold ß into ss; the rest don't.
    ['go', 'icu', 'ß{2}', 'i', 'ß{2}', 'i', ['differs:Ignoring case, ICU lets ß match ss and the like (one letter for two); Go doesn’t']],
    ['icu', 'ruby', 'ß', 'i', '(?u)ß', 'i', ['!lets ß match ss']],
    ['ruby', 'perl', 'ß', 'i', 'ß', 'i', ['!lets ß match ss']],
    // With i, RE2 and the others fold \p{Lu} into the other case; PCRE2 doesn't, Ruby only for ASCII letters.
    ['re2', 'pcre2', '(?i:\\p{Lu})', '', '(?i:\\p{Lu})', '', ['differs:With i, \\p{Lu} and \\p{Ll} take the other case of every letter too in RE2, only their own case in PCRE2']],
    ['re2', 'ruby', '\\p{Lu}', 'i', '\\p{Lu}', 'i', ['differs:the other case of ASCII letters alone in Ruby']],
    ['re2', 'rust', '\\p{Lu}', 'i', '\\p{Lu}', 'i', ['!\\p{Lu} and \\p{Ll} take']],
    // .NET reads 😀{2,} as the first half once and the second repeated.
    ['dotnet', 'pcre2', '😀{2,}', '', '\\x{1F600}{2,}', '', ['lost:.NET repeats only the second half of a character beyond U+FFFF']],
    ['dotnet', 'pcre2', '😀', '', '😀', '', ['!repeats only the second half']],
    // Onigmo reads \pL as a p and an L.
    ['pcre2', 'ruby', '\\pL[\\PN]', '', '\\p{L}[\\P{N}]', null, []],
    // [[:^digit:]] is written [^[:digit:]], which with m doesn't match a line break in POSIX.
    ['re2', 'posix-ere', '[[:^digit:]]', 'm', '[^[:digit:]]', 'm', ['differs:With m, [^…] in POSIX ERE doesn’t match line breaks either']],
    // Perl's and PCRE2's \h takes the wide spaces too; Vim and Emacs hold them in a class.
    ['perl', 'vim', '\\A\\h', '', '\\%^[ \\t\\u00a0\\u1680\\u180e\\u2000-\\u200a\\u202f\\u205f\\u3000]', null, []],
    ['perl', 'emacs', '[\\h]', '', '[ \t\u00a0\u1680\u180e\u202f\u205f\u3000\u2000-\u200a]', null, []],
    // Swift's (?DSW) makes \h and \v ASCII's too: they are written out there.
    ['pcre2', 'swift', '\\h\\w[\\V]', '', '(?DSW)[\\t \\x{A0}\\x{1680}\\x{180E}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}\\x{3000}]\\w[[^\\n\\x{B}\\f\\r\\x{85}\\x{2028}\\x{2029}]]', null, []],
    ['pcre2', 'swift', '\\h', '', '\\h', null, []],
    // JavaScript's \s knows Unicode's spaces where its \w is ASCII's.
    ['javascript', 'rust', '\\s\\w[\\S]', '', '\\s(?-u:\\w)[\\S]', '', ['differs:JavaScript and Rust don’t count the same characters as spaces']],
    // Vim's [:upper:] is the letters with a small form: not ℂ or 𝐀, which \p{Lu} takes.
    ['vim', 'pcre2', '[[:upper:]]', 'g', '[A-Z\\xc0-\\xd6\\xd8-\\xde\\p{Lu}]', null, ['differs:Vim’s [:upper:] and [:lower:] take only letters that change case']],
    ['vim', 'pcre2', '[[:digit:]]', 'g', '[0-9]', null, ['!take only letters that change case']],
    // Vim's \p leaves out the invisible format characters (U+200B to U+200F and the like).
    ['vim', 'pcre2', '\\p', 'g', '[ -~\\xa0-\\x{70e}\\x{710}-\\x{180a}\\x{180f}-\\x{200a}\\x{2010}-\\x{2029}\\x{202f}-\\x{205f}\\x{2070}-\\x{fefe}\\x{ff00}-\\x{fff8}\\x{fffc}-\\x{fffd}\\x{10000}-\\x{10ffff}]', null, []],
    // Vim's \h is [A-Za-z_]: with i PCRE2 also takes ſ and the Kelvin sign there.
    ['vim', 'pcre2', '\\h', 'gi', '[A-Za-z_]', null, ['differs:With i, Vim and PCRE2 don’t match the same letters beyond ASCII with a–z']],
    // Emacs's symbols go by its syntax table, where $ and < stand in them.
    ['emacs', 'pcre2', '\\_<a\\_>', 'g', '(?<![\\w_])(?=[\\w_])a(?<=[\\w_])(?![\\w_])', null, ['differs:Emacs’s \\_< and \\_> go by its syntax table']],
    // [:cntrl:] and [:print:] beyond ASCII, engine by engine: Unicode's, musl's (U+2028 a control), Emacs's, Vim's.
    ['perl', 'posix-ere', '[[:cntrl:]]', '', '[[:cntrl:]]', '', ['differs:Perl and POSIX ERE don’t count the same characters as controls or printable ones']],
    ['perl', 'vim', '[[:print:]]', 'g', '[[:print:]]', null, ['differs:Perl and Vim don’t count the same characters as controls or printable ones']],
    ['perl', 'ruby', '[[:cntrl:]]', '', '(?u)[[:cntrl:]]', null, ['!controls or printable ones']],
    // Swift folds ſ, the Kelvin sign, ı and İ into a class's ASCII letters with i, but not into a letter on its own; std::regex never.
    ['cpp-extended', 'swift', '([[:alpha:]])', 'gi', '([[A-Za-z]])', 'gi', ['differs:With i, C++ extended and Swift* don’t match the same letters beyond ASCII with a–z']],
    ['cpp-egrep', 'swift', '[a-z]', 'i', '[a-z]', 'i', ['differs:With i, C++ egrep and Swift* don’t match the same letters beyond ASCII with a–z']],
    ['swift', 'pcre2', '[a-z]', 'i', '[a-z]', null, ['differs:With i, Swift* and PCRE2 don’t match the same letters beyond ASCII with a–z']],
    ['pcre2', 'swift', '[k]', 'i', '[k]', 'i', ['!the same letters beyond ASCII']],
    ['pcre2', 'swift', 'k', 'i', 'k', 'i', ['differs:With i, PCRE2 and Swift* don’t match the same letters beyond ASCII with a–z']],
    ['cpp-extended', 'swift', 'k', 'i', 'k', 'i', ['!the same letters beyond ASCII']],
    // Ruby's ASCII \w takes no letter beyond ASCII with i; [A-Za-z] elsewhere takes ſ and the Kelvin sign then.
    ['ruby', 'perl', '\\W{2}', 'i', '(?-i:[^0-9A-Za-z_]){2}', 'i', ['!letters beyond ASCII']],
    ['ruby', 'pcre2', '\\w[^\\w.]', 'i', '(?-i:[0-9A-Za-z_])(?-i:[^0-9A-Za-z_.])', null, []],
    ['ruby', 'java', '[\\w\\d-]', 'i', '(?-i:[0-9A-Za-z_0-9-])', null, []],
    ['ruby', 'perl', '[\\wé]', 'i', '[0-9A-Za-z_é]', 'i', ['differs:Ignoring case, Perl’s [A-Za-z] takes ſ and the Kelvin sign, which Ruby’s ASCII \\w in a class doesn’t']],
    ['ruby', 'perl', '\\w', '', '[0-9A-Za-z_]', '', []],
    ['ruby', 'perl', '(?u)\\w', 'i', '\\w', 'i', []],
    ['ruby', 'posix-ere', '\\w', 'i', '[0-9A-Za-z_]', 'i', ['differs:With i, Ruby and POSIX ERE don’t match the same letters beyond ASCII']],
    // Java's U flag makes its \\d every script's.
    ['java', 'emacs', '\\d+?', 'gU', '[0-9]+?', 'g', ['differs:Java and Emacs* don’t count the same characters as digits']],
    ['java', 'emacs', '\\d+?', 'g', '[0-9]+?', 'g', ['!digits']],
    // In x mode Java, Rust and Swift read a blank in a class as layout: the space is escaped there.
    ['java', 'rust', '\\S', 'x', '[^\\t\\n\\x0B\\f\\r\\x20]', 'x', []],
    ['java', 'rust', '\\S', '', '[^\\t\\n\\x0B\\f\\r ]', '', []],
    ['pcre2', 'swift', '[ a]\\h\\w', 'x', '(?DSW)[\\x{20}a][\\t\\x{20}\\x{A0}\\x{1680}\\x{180E}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}\\x{3000}]\\w', 'x', []],
    // Python's (?a:…) makes the source's shorthands ASCII's inside it: nothing to say for an ASCII target.
    ['python', 'go', '(?a:\\d)x', '', '(?:\\d)x', '', ['!any script', '!inline a mode']],
    ['python', 'javascript', '(?a:\\w)\\w', '', '(?:\\w)\\w', '', ['differs:\\d, \\w and \\s match only ASCII in JavaScript, but any script in Python', '!inline a mode']],
    ['python', 'dotnet', '(?a:\\d)', '', '(?:\\d)', '', ['differs:\\d, \\w and \\s match only ASCII in Python, but any script in .NET']],
    // musl folds the pattern's ı into I.
    ['dotnet', 'posix-bre', 'ı', 'i', 'ı', 'i', ['differs:With i, .NET and POSIX BRE don’t match the same letters beyond ASCII with a–z']],
    ['dotnet', 'posix-bre', 'i', 'i', 'i', 'i', ['!letters beyond ASCII']],
    // [[:^digit:]] is written [^0-9], which JavaScript without u takes half a character beyond U+FFFF with.
    ['re2', 'javascript', '[[:^digit:]]', '', '[^0-9]', '', ['differs:JavaScript without u reads a character beyond U+FFFF as two halves']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});

describe('notes that name the flavors the user sees, once each', () => {
  it.each<ConversionRow>([
    // Not the hub's name, where the hub's construct is not what the target has.
    ['vim', 'javascript', '\\%$', 'g', '(?![\\s\\S])', null, ['differs:Vim’s \\%$ is the end of the last line, before a line break that ends the text; JavaScript’s end of the text is after it', '!PCRE2']],
    ['ruby', 'java', '^a', 'gm', '^a', null, ['differs:Java’s ^ (with MULTILINE) doesn’t match at the very end of the text', '!in an empty text', '!PCRE2']],
    // std::regex's basic grammar has its own note on ^ and $, in place of POSIX BRE's.
    ['pcre2', 'cpp-basic', 'a^b', '', 'a^b', '', ['lost:std::regex::basic reads ^ as an anchor only at the very start', '!a group or an alternative']],
    // The combining-marks note where the Vim pattern takes a character, which even foo\zebar does.
    ['vim', 'pcre2', '\\<', 'g', '\\b(?=\\w)', null, ['!combining marks']],
    ['vim', 'pcre2', 'foo\\zebar', 'g', 'foo(?=bar)', null, ['differs:Vim takes the combining marks after a character along with it']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('names the target in a template’s notes, not the hub', () => {
    const result = convertPattern({ pattern: '(a)', flags: 'g', replacement: '$+' }, 'perl', 'javascript');
    expect(result.notes.map((n) => n.message)).toContain('JavaScript replacements have no the last group that matched ($+)');
    expect(result.notes.some((n) => n.message.includes('PCRE2'))).toBe(false);
  });

  it.each([
    ['vim', 'javascript'],
    ['javascript', 'vim'],
  ] as const)('gives one note on empty matches from %s to %s', (from, to) => {
    const result = convertPattern({ pattern: from === 'vim' ? 'a*' : 'a*', flags: 'g' }, from, to);
    expect(result.notes.filter((n) => n.message.includes('empty matches'))).toHaveLength(1);
  });
});
