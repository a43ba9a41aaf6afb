import { describe, expect, it } from 'vitest';
import { parsePattern } from '../parse';
import { printTree } from '../tree-print';
import { read, table } from './test-table';

const r = String.raw;

describe('JavaScript escapes', () => {
  table('javascript', [
    [r`\p{L}`, '', 'seq(prop(L literal))'],
    [r`\p{L}`, 'u', 'seq(prop(L))'],
    [r`\P{L}`, 'v', 'seq(prop(^L))'],
    [r`\pL`, 'u', 'seq(error("Invalid Unicode property escape") char("L"))'],
    [r`\pL`, '', 'seq(lit("pL"))'],
    [r`\u{1F600}`, 'u', 'seq(char("😀" "Unicode character “😀” U+1F600"))'],
    [r`\u{1F600}`, '', 'seq(lit("u{1F600}"))'],
    [r`\u{110000}`, 'u', 'seq(error("Code point is above U+10FFFF"))'],
    [r`\uD83D\uDE00`, 'u', 'seq(char("😀" "Unicode character “😀” U+1F600"))'],
    [r`\uD83D`, '', 'seq(char("\\ud83d" "Unicode character U+D83D"))'],
    [r`\x41\cJ\0`, '', 'seq(char("A" "character “A” with code 0x41") char("\\n" "control character Ctrl+J") char("\\u0000" "null character"))'],
    [r`[\b\B\1]\b\B`, '', 'seq(class(char("\\b" "backspace character") char("B") char("\\u0001" "character with octal code 1")) anchor(boundary) anchor(nonBoundary))'],
    // \k is the letter k where the pattern has no named group (and no u), a reference where it has.
    [r`(a)\1\k<n>`, '', 'seq(group(capture #1: seq(char("a"))) backref(1) lit("k<n>"))'],
    [r`(?<n>a)\k<n>`, '', 'seq(group(named #1 <n>: seq(char("a"))) backref(<n>))'],
    ['a\\', '', 'seq(char("a") error("Pattern ends with a backslash"))'],
    // web browsers' legacy rules without u: \c before a non-letter is a backslash, \0 may be octal
    [r`\c%`, '', 'seq(lit("\\\\c%"))'],
    [r`[\c1\c%]`, '', 'seq(class(char("\\u0011" "control character Ctrl+1") char("\\\\") char("c") char("%")))'],
    [r`\012\08`, '', 'seq(char("\\n" "character with code 0xA") char("\\u0000" "null character") char("8"))'],
    // \1 to \7 in a class, and a \N outside one that no group answers (the groups after it count),
    // are octal escapes of at most \377; \8 and \9 are the digits
    [r`[\101\8\400]\8(a)\10\18\1\2`, '', 'seq(class(char("A" "character “A” with octal code 101") char("8") char(" " "character with octal code 40") char("0")) char("8") group(capture #1: seq(char("a"))) char("\\b" "character with octal code 10") char("\\u0001" "character with octal code 1") char("8") backref(1) char("\\u0002" "character with octal code 2"))'],
    [r`\1[(](?<n>a)(?:b)(?=c)`, '', 'seq(backref(1) class(char("(")) group(named #1 <n>: seq(char("a"))) group(noncapture: seq(char("b"))) group(lookahead: seq(char("c"))))'],
    // with u they are not, nor in std::regex's ECMAScript
    [r`\1(a)[\1]`, 'u', 'seq(backref(1) group(capture #1: seq(char("a"))) class(char("1")))'],
  ]);
  it('reads no octal escape in std::regex’s ECMAScript', () => {
    expect(read('cpp-ecmascript', r`(a)\10[\1]`, '')).toBe('seq(group(capture #1: seq(char("a"))) error("\\\\10 refers to a group the pattern doesn’t have") class(char("1")))');
  });
  it('spans an escape from the backslash', () => {
    expect(read('javascript', r`a\u{1F600}b`, 'u', true)).toBe('seq(char("a")@0-1 char("😀" "Unicode character “😀” U+1F600")@1-10 char("b")@10-11)@0-11');
  });
});

describe('PCRE2 escapes', () => {
  table('pcre2', [
    [r`\x`, '', 'seq(char("\\u0000" "character with code 0x00"))'],
    [r`\x{110000}`, '', 'seq(error("Character code is above U+10FFFF"))'],
    [r`\x{e9}\xe`, '', 'seq(char("é" "character “é” with code 0xE9") char("\\u000e" "character with code 0x0E"))'],
    [r`\N{U+E9}`, '', 'seq(char("é" "Unicode character “é” with code 0xE9"))'],
    [r`\N{LATIN}`, '', 'seq(error("PCRE2 doesn’t know characters by name; use \\\\N{U+hhhh} or \\\\x{hhhh}") lit("LATIN}"))'],
    [r`\N{3}`, '', 'seq(quant(sh(N) 3..3))'],
    [r`\12`, '', 'seq(char("\\n" "character with octal code 12"))'],
    [r`\8`, '', 'seq(backref(8))'],
    [r`\o{101}\0\012`, '', 'seq(char("A" "character “A” with octal code 101") char("\\u0000" "null character") char("\\n" "character with octal code 012"))'],
    [r`[\R]`, '', 'seq(class(error("\\\\R can’t be used inside a class")))'],
    [r`[\8\12]`, '', 'seq(class(char("8") char("\\n" "character with octal code 12")))'],
    [r`\i`, '', 'seq(error("\\\\i isn’t an escape PCRE2 knows"))'],
    [r`\u`, '', 'seq(error("PCRE2 doesn’t support \\\\u; use \\\\x{hhhh}"))'],
    [r`\L`, '', 'seq(error("PCRE2 doesn’t support \\\\L"))'],
    [r`\g{-1}`, '', 'seq(error("Reference to a group before the first one"))'],
    [r`(a)\g{-1}\g1\g{a}`, '', 'seq(group(capture #1: seq(char("a"))) backref(1) backref(1) backref(<a>))'],
    [r`\g<+1>(a)\g'b'`, '', 'seq(recursion(1) group(capture #1: seq(char("a"))) recursion(<b>))'],
    [r`\g`, '', 'seq(error("Malformed \\\\g: use \\\\g{1}, \\\\g{-1} or \\\\g{name}"))'],
    [r`\k<n>\k{m}\k`, '', 'seq(backref(<n>) backref(<m>) error("Malformed \\\\k: use \\\\k<name>"))'],
    [r`\p{^L}\PL\p{`, '', 'seq(prop(^L) prop(^L) error("Malformed \\\\p: use \\\\p{L} or \\\\pL") char("{"))'],
    [r`\c?\c`, '', 'seq(char("\x7f" "control character Ctrl+?") error("\\\\c must be followed by a printable ASCII character"))'],
    [r`\A\Z\z\G\K\h\R\a\e`, '', 'seq(anchor(textStart) anchor(textEndNewline) anchor(textEnd) anchor(searchStart) anchor(keep) sh(h) sh(R) char("\\u0007" "bell character") char("\\u001b" "escape character"))'],
  ]);
  it('reads \\12 as a back reference once twelve groups are open', () => {
    expect(read('pcre2', '(a)'.repeat(12) + r`\12`, '')).toContain('backref(12)');
  });
});

describe('Go, RE2 and Rust escapes', () => {
  table('go', [
    [r`\1`, '', 'seq(error("Go doesn’t support backreferences like \\\\1"))'],
    [r`\12`, '', 'seq(char("\\n" "character with octal code 12"))'],
    [r`\x4`, '', 'seq(error("\\\\x needs two hex digits, like \\\\x41, or braces: \\\\x{41}") char("4"))'],
    [r`\i`, '', 'seq(error("\\\\i isn’t an escape Go knows"))'],
    [r`\Z\k\G`, '', 'seq(error("Go doesn’t support \\\\Z; \\\\z is the end of the text") error("Go doesn’t support backreferences") error("Go doesn’t support \\\\G"))'],
    [r`\v\x{41}`, '', 'seq(char("\\u000b" "vertical tab character") char("A" "character “A” with code 0x41"))'],
  ]);
  table('re2', [
    [r`\E`, '', 'seq(error("A stray \\\\E: RE2 expects it only to end \\\\Q…"))'],
    [r`[\b]`, '', 'seq(class(error("RE2 doesn’t take \\\\b in a class; a backspace is \\\\x08")))'],
  ]);
  table('rust', [
    [r`\u{D800}`, '', 'seq(error("That isn’t a Unicode scalar value (above U+10FFFF, or a surrogate)"))'],
    [r`\u00e9\U0001F600\u{e9}`, '', 'seq(char("é" "Unicode character “é” U+00E9") char("😀" "Unicode character “😀” U+1F600") char("é" "Unicode character “é” U+00E9"))'],
    [r`\u`, '', 'seq(error("Rust wants 4 hex digits after \\\\u, or braces: \\\\u{e9}"))'],
    [r`\b{start-half}\b{end}\<\>`, '', 'seq(anchor(wordStartHalf) anchor(wordEnd) anchor(wordStart) anchor(wordEnd))'],
    [r`\1\01`, '', 'seq(error("Rust doesn’t support backreferences like \\\\1: it never backtracks") error("Rust doesn’t read octal escapes; use \\\\x{…}"))'],
    [r`\Q`, '', 'seq(error("Rust doesn’t support \\\\Q: escape each character instead"))'],
    ['(?-u:[é])', '', 'seq(group(modifiers (?-u): seq(class(error("Rust allows no letters beyond ASCII in a class in (?-u:…)")))))'],
    [r`(?-u:\xE9\w\W[^a]\p{L})`, '', 'seq(group(modifiers (?-u): seq(error("In (?-u:…) Rust refuses what could match a byte that isn’t UTF-8: \\\\xE9 there is a byte") sh(w) error("In (?-u:…) Rust refuses what could match a byte that isn’t UTF-8: \\\\W there takes any other byte") error("In (?-u:…) Rust refuses what could match a byte that isn’t UTF-8: a negated class there takes any other byte") error("Rust allows no Unicode classes like \\\\p{…} in (?-u:…)"))))'],
  ]);
});

describe('Python escapes', () => {
  table('python', [
    [r`\x41`, '', 'seq(char("A" "character “A” U+0041"))'],
    [r`\x4`, '', 'seq(error("Incomplete escape \\\\x: Python wants two hex digits, like \\\\x41") char("4"))'],
    [r`\U0001F600\U00110000`, '', 'seq(char("😀" "Unicode character “😀” U+1F600") error("Bad escape: above U+10FFFF"))'],
    [r`\N{EM DASH}\N`, '', 'seq(char("" "Unicode character named EM DASH") error("Python wants a character name: \\\\N{EM DASH}"))'],
    [r`\0\07\177`, '', 'seq(char("\\u0000" "null character") char("\\u0007" "character with octal code 07") char("\x7f" "character with octal code 177"))'],
    [r`\400`, '', 'seq(error("octal escape value \\\\400 outside of range 0-0o377"))'],
    [r`\40`, '', 'seq(backref(40))'],
    [r`\1a\18`, '', 'seq(backref(1) char("a") backref(18))'],
    [r`[\1][\8]`, '', 'seq(class(char("\\u0001" "character with octal code 1")) class(error("Bad escape \\\\8 in a class")))'],
    [r`\q\Z\z\A`, '', 'seq(error("Bad escape \\\\q: Python doesn’t know it") anchor(textEnd) anchor(textEnd) anchor(textStart))'],
    [r`[\b\B]`, '', 'seq(class(char("\\b" "backspace character") error("Bad escape \\\\B: Python doesn’t know it")))'],
    [r`\p{L}`, '', 'seq(error("Bad escape \\\\p: Python doesn’t know it") lit("{L}"))'],
  ]);
});

describe('Ruby escapes', () => {
  table('ruby', [
    [r`\h\H`, '', 'seq(sh(h) sh(H))'],
    [r`\x80`, '', 'seq(error("too short escaped multibyte character"))'],
    [r`\x7F\x`, '', 'seq(char("\x7f" "character with code 0x7F") error("invalid hex escape"))'],
    [r`\u{110000}\u12`, '', 'seq(error("invalid Unicode range") error("invalid Unicode escape") lit("12"))'],
    [r`\cA\C-a`, '', 'seq(char("\\u0001" "control character Ctrl+A") char("\\u0001" "control character Ctrl+A"))'],
    [r`\M-a\200`, '', 'seq(error("too short escaped multibyte character") error("too short escaped multibyte character"))'],
    [r`\q\k\pL`, '', 'seq(lit("qkpL"))'],
    [r`(?<a>x)\k<a+1>\g<-1>`, '', 'seq(group(named #1 <a>: seq(char("x"))) backref(<a>) error("numbered backref/call is not allowed. (use name)"))'],
    [r`(x)\k<-1>\g<1>\k<2>`, '', 'seq(group(capture #1: seq(char("x"))) backref(1) recursion(1) error("invalid backref number/name"))'],
    ['[a-\\d]', '', 'seq(class(error("char-class value at end of range")))'],
    ['[z-a]', '', 'seq(class(error("empty range in char class")))'],
    [r`[\d-a]`, '', 'seq(class(error("unmatched range specifier in char-class") char("a")))'],
    ['[a-[b]]', '', 'seq(class(char("a") char("-") class(char("b"))))'],
    ['[a&&b]', '', 'seq(class(char("a") setop(&&) char("b")))'],
  ]);
});

describe('Perl escapes', () => {
  table('perl', [
    [r`\b{wb}\B{g}`, '', 'seq(anchor(boundary wb) anchor(nonBoundary gcb))'],
    [r`\b{xx}`, '', `seq(error("'xx' is an unknown bound type"))`],
    [r`\b{wb`, '', 'seq(error("Missing right brace on \\\\b{}") lit("wb"))'],
    [r`\x{4_1}\x{110000}\x{ 0}`, '', 'seq(char("A" "character “A” with code 0x4_1") char("�" "character beyond Unicode, code 0x110000") char("\\u0000" "null character"))'],
    [r`\o{}\o{101}\o`, '', 'seq(error("Empty \\\\o{}") char("A" "character “A” with octal code 101") error("Missing braces on \\\\o{}"))'],
    [r`\N{SPACE}`, '', 'seq(error("Glimmet’s Perl can’t look up characters by name: write \\\\N{U+hhhh}"))'],
    [r`\N{U+41}\N{2}`, '', 'seq(char("A" "Unicode character “A” with code 0x41") quant(sh(N) 2..2))'],
    [r`[\N]`, '', 'seq(class(error("\\\\N in a character class must be a named character: \\\\N{...}")))'],
    [r`\y\E\Q`, '', 'seq(lit("yEQ"))'],
    [r`\C`, '', 'seq(error("\\\\C no longer supported"))'],
    ['[z-a]', '', 'seq(class(error("Invalid [] range \\"z-a\\"")))'],
    [r`[\K\g]`, '', 'seq(class(char("K") char("g")))'],
    [r`\p{ ^Lu }\P`, '', 'seq(prop(^Lu) error("Empty \\\\P"))'],
    [r`\p{L`, '', 'seq(error("Missing right brace on \\\\p{}") char("L"))'],
    [r`\c{`, '', 'seq(error("Use \\";\\" instead of \\"\\\\c{\\""))'],
    [r`\g0\g<a>\k<1a>\k`, '', 'seq(error("Reference to invalid group 0") error("Unterminated \\\\g... pattern") lit("<a>") error("Group name must start with a non-digit word character") error("Sequence \\\\k... not terminated"))'],
  ]);
});

describe('Swift escapes', () => {
  table('swift', [
    ['[]', '', 'seq(class(error("Expected custom character class members")))'],
    ['[[:alpha:]-z]', '', 'seq(class(error("Invalid bound for character class range")))'],
    ['[z-a]', '', `seq(class(error("Character 'z' must compare less than or equal to 'a'")))`],
    [r`[\d-a]`, '', 'seq(class(error("Invalid bound for character class range")))'],
    [r`\N{LATIN SMALL LETTER A}`, '', 'seq(prop(name=LATIN SMALL LETTER A))'],
    [r`\K\O\E\y\Y`, '', `seq(error("'\\\\K' is not currently supported") error("'\\\\O' is not currently supported") error("Invalid escape sequence '\\\\E'") anchor(boundary gcb) anchor(nonBoundary gcb))`],
    [r`\p{^L}\pL`, '', `seq(error("Unknown character property '^L'") error("Invalid escape sequence '\\\\p'") char("L"))`],
    [r`\o{8}\o`, '', `seq(error("Expected octal number") error("Invalid escape sequence '\\\\o'"))`],
    [r`\x{zz}\u12`, '', 'seq(error("Expected hexadecimal number") error("Expected 4 digits"))'],
    [r`\U{1`, '', 'seq(error("Expected 8 digits"))'],
    [r`\u{110000}\u00e9`, '', 'seq(error("Invalid scalar value U+110000") char("é" "Unicode character “é” U+00E9"))'],
    [r`\k<a-b>\g<1>\g{-1}\c`, '', 'seq(error("Group name must only contain alphanumeric characters") error("Subpattern is not currently supported") error("Relative capture reference is not currently supported") error("Control sequence is not currently supported"))'],
    [r`\i\N`, '', `seq(error("Invalid escape sequence '\\\\i'") error("'\\\\N' is not currently supported"))`],
    // \u{…} lists scalars, one atom for all of them; \x{…} and \0 take long runs of digits
    [r`\u{61 62}+\u{ 63 }`, '', 'seq(quant(lit("ab") 1..inf) char("c" "Unicode character “c” U+0063"))'],
    [r`[\u{61 62}]\x{ 61 }\u{D800}`, '', 'seq(class(error("Scalar sequence in custom character class is not currently supported")) error("Expected hexadecimal number") error("Invalid scalar value U+D800"))'],
    [r`\x{0000000061}\0101`, '', 'seq(char("a" "character “a” with code 0x61") char("A" "character “A” with octal code 101"))'],
    // [:…:] holds any property; its POSIX names compare loosely
    ['[[:isALNUM:]][[:script=Greek:]][:AL_NUM:]', '', 'seq(class(posix(alnum)) class(prop(script=Greek)) class(posix(alnum)))'],
  ]);
});

describe('.NET escapes', () => {
  table('dotnet', [
    ['[a-z-[aeiou]]', '', 'seq(class(range(char("a")-char("z")) setop(--) class(char("a") char("e") char("i") char("o") char("u"))))'],
    ['[abc-[b]]', '', 'seq(class(char("a") char("b") char("c") setop(--) class(char("b"))))'],
    [r`\x{41}`, '', 'seq(quant(error(".NET wants two hex digits after \\\\x, like \\\\x41, and no braces") 41..41))'],
    [r`\u00e9\u12`, '', 'seq(char("é" "Unicode character “é” U+00E9") error(".NET wants four hex digits after \\\\u, like \\\\u00e9") lit("12"))'],
    [r`\pL`, '', 'seq(error(".NET wants braces: \\\\p{L}") char("L"))'],
    [r`(a)\k<1>\k'n'\k`, '', `seq(group(capture #1: seq(char("a"))) backref(1) backref(<n>) error("Malformed \\\\k: use \\\\k<name> or \\\\k'name'"))`],
    [r`\c1\h\i`, '', 'seq(error("\\\\c must be followed by a letter") char("1") error(".NET doesn’t support \\\\h") error("\\\\i isn’t an escape .NET knows"))'],
    // .NET's Regex refuses \X ("Unrecognized escape sequence").
    [r`\X`, '', 'seq(error(".NET doesn’t support \\\\X"))'],
  ]);
  it('gives a class its items, never merged into literals', () => {
    const root = parsePattern('[abc]', '', 'dotnet').root;
    expect(printTree(root)).toBe('seq(class(char("a") char("b") char("c")))');
  });
});

describe('Java and ICU escapes', () => {
  table('java', [
    [r`\k<n>(?<n>a)`, '', 'seq(error("There is no group named “n” before this: Java needs it defined first") group(named #1 <n>: seq(char("a"))))'],
    [r`(a)\11`, '', 'seq(group(capture #1: seq(char("a"))) backref(1) char("1"))'],
    [r`\0101\09\N{EM DASH}`, '', 'seq(char("A" "character “A” with octal code 101") error("Java writes octal as \\\\0 and digits, like \\\\0101") char("9") char("" "Unicode character named EM DASH"))'],
    [r`\b{g}\x4\C\i`, '', 'seq(anchor(graphemeBoundary) error("Java wants two hex digits after \\\\x, like \\\\x41, or \\\\x{…}") char("4") error("Java doesn’t support \\\\C") error("\\\\i isn’t an escape Java knows"))'],
    [r`[a&&[b]]`, '', 'seq(class(char("a") setop(&&) class(char("b"))))'],
    [r`[a--b]`, '', 'seq(class(char("a") range(char("-")-char("b"))))'],
    // Java takes no \1 to \9 in a class ("Illegal/unsupported escape sequence").
    [r`[\101]`, '', 'seq(class(error("Java writes octal as \\\\0 and digits, like \\\\0101") char("0") char("1")))'],
  ]);
  table('icu', [
    [r`(a)(b)\3`, '', 'seq(group(capture #1: seq(char("a"))) group(capture #2: seq(char("b"))) error("There is no group 3 before this: ICU needs it defined first"))'],
    [r`\q`, '', 'seq(char("q" "“q”: ICU takes \\\\q, which isn’t an escape, as the letter"))'],
    [r`\x4\U0001F600\U1`, '', 'seq(char("\\u0004" "character with hex code 4") char("😀" "Unicode character “😀” U+01F600") error("ICU wants eight hex digits after \\\\U, like \\\\U0001F600") char("1"))'],
    [r`\b{w}\pL`, '', 'seq(error("ICU has no \\\\b{…}: for Unicode’s word boundaries, turn on w") error("ICU reads “{” as the start of a quantifier like {2,3}: write \\\\{ for the brace itself") char("w") error("ICU takes “}” only to close a {2,3}: write \\\\} for the brace itself") error("ICU wants the property in braces, as \\\\p{L}") char("L"))'],
    [r`\k<n>`, '', 'seq(error("There is no group named “n” before this: ICU needs it defined first"))'],
    // ICU's sets take a property written [:name:] and a difference written --, as Java's don't.
    [r`[a-z--[b]][[:alpha:]][[:^Letter:]x]`, '', 'seq(class(range(char("a")-char("z")) setop(--) class(char("b"))) class(prop(alpha)) class(prop(^Letter) char("x")))'],
  ]);
});

describe('classes', () => {
  table('javascript', [
    [r`[\w&&[a-z]]`, 'v', 'seq(class(sh(w) setop(&&) class(range(char("a")-char("z")))))'],
    ['[[a]', '', 'seq(class(char("[") char("a")))'],
    ['[]a]', '', 'seq(class() lit("a]"))'],
    ['[^]', '', 'seq(class^())'],
    ['[z-a]', '', 'seq(class(range(char("z")-char("a"))))'],
    ['[a-]', '', 'seq(class(char("a") char("-")))'],
    ['[a', '', 'seq(class(char("a") unterminated))'],
  ]);
  table('pcre2', [
    ['[]a]', '', 'seq(class(char("]") char("a")))'],
    ['[[:alpha:][:^digit:][:foo:]]', '', 'seq(class(posix(alpha) posix(^digit) error("Unknown POSIX class [:foo:]")))'],
    [r`[\Q]\E]`, '', 'seq(class(char("]")))'],
    [r`[a\Eb]`, '', 'seq(class(char("a") char("b")))'],
  ]);
  table('rust', [['[a~~b--c]', '', 'seq(class(char("a") setop(~~) char("b") setop(--) char("c")))']]);
  // Perl's extended bracketed class: one class whose items are its operands (those before a set
  // operator being its left side); & binds first, the rest go from left to right.
  table('perl', [
    ['(?[ [a] ])+', '', 'seq(quant(class(class(char("a"))) 1..inf))'],
    ['(?[ [a b] + [:digit:] | \\x{41} ])', '', 'seq(class(class(char("a") char("b")) posix(digit) char("A" "character “A” with code 0x41")))'],
    ['(?[ \\w - [a] & \\p{Latin} ])', '', 'seq(class(sh(w) setop(--) class(class(char("a")) setop(&&) prop(Latin))))'],
    ['(?[ [a] - [b] + [c] ^ ![d] ])', '', 'seq(class(class(class(char("a")) setop(--) class(char("b"))) class(char("c")) setop(~~) class^(class(char("d")))))'],
    ['(?[ ( [a] + [b] ) & [b] ])', '', 'seq(class(class(char("a")) class(char("b")) setop(&&) class(char("b"))))'],
    ['(?[ a ])b', '', 'seq(error("Unexpected character") char("b"))'],
    ['(?[ [a] + ])', '', `seq(error("Incomplete expression within '(?[ ])'"))`],
    ['(?[ [a] [b] ])', '', 'seq(error("Operand with no preceding operator"))'],
    ['(?[ ( [a] ])', '', 'seq(error("Unmatched ("))'],
    ['(?[ [a] ]', '', `seq(error("Unexpected ']' with no following ')' in (?[..."))`],
  ]);
  it('spans an extended bracketed class from (?[ through ])', () => {
    expect(read('perl', '(?[ [a] ])b', '', true)).toBe('seq(class(class(char("a")@5-6)@4-7)@0-10 char("b")@10-11)@0-11');
  });
  it('spans a class from [ through ] and a range from its first to its last char', () => {
    expect(read('javascript', '[a-c]', '', true)).toBe('seq(class(range(char("a")@1-2-char("c")@3-4)@1-4)@0-5)@0-5');
  });
});
