import { describe, expect, it } from 'vitest';
import { firstFault } from '../first-fault';
import { parsePattern } from '../parse';
import { read, table } from './test-table';

const nothing = 'error("Quantifier with nothing to repeat")';

describe('ignored text and comments', () => {
  table('pcre2', [
    ['a(?#c)*', '', 'seq(quant(char("a") 0..inf))'],
    ['(?#c)*', '', `seq(comment("c") ${nothing})`],
    ['a # note', 'x', 'seq(char("a") comment("note"))'],
    ['a b', 'x', 'seq(lit("ab"))'],
    [String.raw`a\E+`, '', 'seq(quant(char("a") 1..inf))'],
    ['(?#open', '', 'seq(error("Missing “)” to close this comment"))'],
  ]);
  it('spans a free-spacing quantified node across the skipped text', () => {
    expect(read('pcre2', 'a (?#c) +', 'x', true)).toBe('seq(quant(char("a")@0-1 1..inf)@0-9)@0-9');
  });
});

describe('\\Q…\\E quoting', () => {
  table('pcre2', [[String.raw`\Qa|b)\E+`, '', 'seq(lit("a|b") quant(char(")") 1..inf))']]);
  table('swift', [[String.raw`\Qa|b)\E+`, '', `seq(lit("a|b") error("Quantifier '+' must appear after expression"))`]]);
  table('java', [[String.raw`\Q.\E\E`, '', 'seq(char(".") error("A stray \\\\E: Java expects it only to end \\\\Q…"))']]);
});

describe('quantifiers', () => {
  table('pcre2', [
    ['a{,5}', '', 'seq(quant(char("a") 0..5))'],
    ['a{ 2 , 3 }', '', 'seq(quant(char("a") 2..3))'],
    ['a{,}', '', 'seq(lit("a{,}"))'],
    ['a{}', '', 'seq(lit("a{}"))'],
    ['a++', '', 'seq(quant(char("a") 1..inf+))'],
    ['a*?', '', 'seq(quant(char("a") 0..inf?))'],
    ['{2}', '', `seq(${nothing})`],
  ]);
  table('python', [
    ['a{,5}', '', 'seq(quant(char("a") 0..5))'],
    ['a{,}', '', 'seq(quant(char("a") 0..inf))'],
    ['a{}', '', 'seq(lit("a{}"))'],
    ['{,}', '', `seq(${nothing})`],
    ['a{ 2}', '', 'seq(lit("a{ 2}"))'],
  ]);
  table('javascript', [
    ['a{,5}', '', 'seq(lit("a{,5}"))'],
    // A quantifier on a quantifier is named as the two together, never as "nothing to repeat".
    ['a++', '', 'seq(error("“++” is a possessive quantifier, which this flavor doesn’t have: write “+”"))'],
    ['\\w*+', '', 'seq(error("“*+” is a possessive quantifier, which this flavor doesn’t have: write “*”"))'],
    ['a**', '', 'seq(error("“**”: a quantifier can’t follow another; to repeat a repetition, put it in a group, as (?:…*)*"))'],
    ['a{2}{3}', '', 'seq(error("“{2}{3}”: a quantifier can’t follow another; to repeat a repetition, put it in a group, as (?:…{2}){3}"))'],
    ['a*?+', '', 'seq(error("“*?+”: a quantifier can’t follow another; to repeat a repetition, put it in a group, as (?:…*?)+"))'],
    ['a+?', '', 'seq(quant(char("a") 1..inf?))'],
    ['{2}', '', `seq(${nothing})`],
    ['a{', 'u', 'seq(char("a") error("Unescaped “{” is not allowed in unicode mode"))'],
  ]);
  table('java', [
    ['a{,5}', '', 'seq(char("a") error("Java reads “{” as the start of a quantifier like {2,3}: write \\\\{ for the brace itself") lit(",5}"))'],
    ['a++', '', 'seq(quant(char("a") 1..inf+))'],
    ['(?i){2}', '', 'seq(flags(i))'],
  ]);
  it('keeps a Java mode switch and its braces as one node', () => {
    expect(read('java', '(?i){2}', '', true)).toBe('seq(flags(i)@0-7)@0-7');
  });
  table('dotnet', [['a++', '', 'seq(error(".NET has no possessive quantifiers like a++; use an atomic group: (?>a+)"))']]);
  table('rust', [
    ['a++', '', 'seq(quant(quant(char("a") 1..inf) 1..inf))'],
    ['a{ 2 }', '', 'seq(quant(char("a") 2..2))'],
    ['a{,2}', '', 'seq(char("a") error("Rust reads “{” as the start of a quantifier like {2,3}: write \\\\{ for the brace itself") lit(",2}"))'],
  ]);
  table('ruby', [
    ['a{2}+', '', 'seq(quant(quant(char("a") 2..2) 1..inf))'],
    // An exact count's ? makes it optional; a range's makes it lazy.
    ['a{2}?', '', 'seq(quant(quant(char("a") 2..2) 0..1))'],
    ['a{,2}?', '', 'seq(quant(char("a") 0..2?))'],
    ['a{1,2}?', '', 'seq(quant(char("a") 1..2?))'],
    ['a++', '', 'seq(quant(char("a") 1..inf+))'],
    ['a{100001}', '', 'seq(error("too big number for repeat range"))'],
  ]);
  table('perl', [
    ['a**', '', 'seq(error("Nested quantifiers"))'],
    ['a{3,2}?', '', 'seq(error("Quantifier follows nothing"))'],
    ['a{3,2}', '', 'seq(quant(char("a") 3..2))'],
    [String.raw`\d{`, '', 'seq(sh(d) error("Unescaped left brace in regex is illegal here"))'],
    ['a{', '', 'seq(lit("a{"))'],
  ]);
  table('icu', [
    ['a**', '', 'seq(error("ICU can’t repeat a repetition: put it in a group, as (?:a*)+"))'],
    [String.raw`\b*`, '', 'seq(error("ICU can’t repeat an anchor or boundary"))'],
    ['(?=a)+', '', 'seq(error("ICU can’t repeat a lookaround"))'],
    ['a{', '', 'seq(char("a") error("ICU reads “{” as the start of a quantifier like {2,3}: write \\\\{ for the brace itself"))'],
    ['a}', '', 'seq(char("a") error("ICU takes “}” only to close a {2,3}: write \\\\} for the brace itself"))'],
  ]);
  table('swift', [
    ['a{3,2}', '', `seq(error("Range lower bound '3' must be less than or equal to upper bound '2'"))`],
    ['^*', '', 'seq(error("Expression is not quantifiable"))'],
  ]);
  it('spans Perl’s reversed range with a following mark one beyond the quantifier', () => {
    expect(read('perl', 'a{3,2}*', '', true)).toBe('seq(error("Quantifier follows nothing")@0-7)@0-7');
  });
});

describe('groups and numbering', () => {
  it('numbers a branch reset group’s alternatives from the same place', () => {
    expect(parsePattern('(?|(a)|(b)(c))d(e)', '', 'pcre2').groups).toEqual([{ number: 1 }, { number: 2 }, { number: 3 }]);
    expect(read('pcre2', '(?|(a)|(b)(c))d(e)', '')).toBe(
      'seq(group(branchReset: alt(seq(group(capture #1: seq(char("a")))) | seq(group(capture #1: seq(char("b"))) group(capture #2: seq(char("c")))))) char("d") group(capture #3: seq(char("e"))))',
    );
    expect(parsePattern('(?|(?<x>a)|(b))', '', 'pcre2').groups).toEqual([{ number: 1, name: 'x' }]);
  });

  table('pcre2', [
    ['(a', '', 'seq(group(capture #1 unterminated: seq(char("a"))))'],
    ['a)', '', 'seq(char("a") error("Unmatched closing parenthesis"))'],
    ['(a)', 'n', 'seq(group(noncapture: seq(char("a"))))'],
    ['(?<1a>x)', '', 'seq(error("“1a” isn’t a valid group name: use letters, digits and _, not starting with a digit") char("x") error("Unmatched closing parenthesis"))'],
    ['(?<>x)', '', 'seq(error("Group name missing") char("x") error("Unmatched closing parenthesis"))'],
    ['(*pla:a)', '', 'seq(group(lookahead: seq(char("a"))))'],
    ['(*atomic:a)', '', 'seq(group(atomic: seq(char("a"))))'],
    ['(?P<a>x)(?P=a)(?&a)(?P>a)', '', 'seq(group(named #1 <a>: seq(char("x"))) backref(<a>) recursion(<a>) recursion(<a>))'],
    ['(?i-s:a)', '', 'seq(group(modifiers (?i-s): seq(char("a"))))'],
    ['(?P<a>x)(?P<a>y)', '', 'seq(group(named #1 <a>: seq(char("x"))) group(named #2 <a>: seq(char("y"))))'],
  ]);
  table('python', [
    ['(?P<a>x)(?P<a>y)', '', 'seq(group(named #1 <a>: seq(char("x"))) error("The name “a” is already used by another group"))'],
  ]);
  it('keeps a duplicate name’s number in the group list', () => {
    expect(parsePattern('(?P<a>x)(?P<a>y)', '', 'python').groups).toEqual([{ number: 1, name: 'a' }, { number: 2, name: 'a' }]);
  });
  table('dotnet', [
    ['(?<a>x)(?<a>y)', '', 'seq(group(named #1 <a>: seq(char("x"))) group(named #1 <a>: seq(char("y"))))'],
    ['(?<a-b>x)', '', 'seq(group(balancing #1 <a> -b: seq(char("x"))))'],
    ['(?<-1>x)', '', 'seq(group(balancing -1: seq(char("x"))))'],
    ['(?<a-%>x)', '', 'seq(error("“%” isn’t a group to balance against") char("x") error("Unmatched closing parenthesis"))'],
    ['(?<b>.)(?<a"{b}-b>x)', '', 'seq(group(named #1 <b>: seq(dot)) error("“a\\"{b}” isn’t a valid group name: use letters, digits and _, not starting with a digit") char("x") error("Unmatched closing parenthesis"))'],
  ]);
  table('ruby', [
    ['(?~ab)', '', 'seq(group(absent: seq(lit("ab"))))'],
    ['(?|a)', '', 'alt(seq(error("Unknown group type")) | seq(char("a") error("Unmatched closing parenthesis")))'],
  ]);
  table('javascript', [
    ['(?<n>a)', '', 'seq(group(named #1 <n>: seq(char("a"))))'],
    ['(?i:a)', '', 'seq(group(modifiers (?i): seq(char("a"))))'],
    ['(?i)a', '', 'seq(error("JavaScript sets flags only around a part, as in (?i:…), not from here on") char("a"))'],
    ['(?x)', '', 'seq(error("JavaScript has no inline x flag; its inline flags are i m s"))'],
    ['(?x:a)', '', 'seq(error("Unknown group type") lit("x:a") error("Unmatched closing parenthesis"))'],
  ]);
  it('spans an unknown group type over (? only', () => {
    expect(read('javascript', '(?x:a)', '', true)).toBe(
      'seq(error("Unknown group type")@0-2 lit("x:a")@2-5 error("Unmatched closing parenthesis")@5-6)@0-6',
    );
  });
});

describe('inline modes', () => {
  table('pcre2', [
    ['(?u)', '', 'seq(error("PCRE2 has no inline u flag: turn on u in the flag row instead (it’s PHP’s /u modifier)"))'],
    ['(?x) a b', '', 'seq(flags(x) lit("ab"))'],
    ['((?x) a) b', '', 'seq(group(capture #1: seq(flags(x) char("a"))) lit(" b"))'],
    ['(?aD)(?^i)', '', 'seq(flags(aD) flags(^i))'],
    ['(?z)', '', 'seq(error("PCRE2 has no inline z flag; its inline flags are i m n s x J U a"))'],
    ['(?zq)', '', 'seq(error("PCRE2 has no inline z, q flags; its inline flags are i m n s x J U a"))'],
  ]);
  table('python', [
    ['a(?i)b', '', 'seq(char("a") error("Global flags like (?i) must be at the start of the pattern; use (?i:…) for part of it") char("b"))'],
    ['(?i)a', '', 'seq(flags(i) char("a"))'],
    ['(?#c)(?x) (?i)a', '', 'seq(comment("c") flags(x) flags(i) char("a"))'],
    ['(?i:a)b(?s:c)', '', 'seq(group(modifiers (?i): seq(char("a"))) char("b") group(modifiers (?s): seq(char("c"))))'],
  ]);
  it('spans Python’s misplaced global flags over the group alone', () => {
    expect(read('python', 'a(?i)b', '', true)).toBe(
      'seq(char("a")@0-1 error("Global flags like (?i) must be at the start of the pattern; use (?i:…) for part of it")@1-5 char("b")@5-6)@0-6',
    );
  });
  table('rust', [
    ['(?-u:.)', '', 'seq(group(modifiers (?-u): seq(error("In (?-u:…) Rust refuses what could match a byte that isn’t UTF-8: . there means any byte"))))'],
    ['(?-u:a)(?-u)(?u).', '', 'seq(group(modifiers (?-u): seq(char("a"))) flags(-u) flags(u) dot)'],
    // A name as the regex crate takes it: an ASCII letter or _, then ASCII letters, digits, _, . or [ ].
    ['(?P<a.b[0]>x)(?P<_]>y)', '', 'seq(group(named #1 <a.b[0]>: seq(char("x"))) group(named #2 <_]>: seq(char("y"))))'],
    ['(?P<µ>x)', '', 'seq(error("“µ” isn’t a valid group name: Rust takes ASCII letters, digits, _, . and [ ], not starting with a digit") char("x") error("Unmatched closing parenthesis"))'],
    ['(?P<.a>x)', '', 'seq(error("“.a” isn’t a valid group name: Rust takes ASCII letters, digits, _, . and [ ], not starting with a digit") char("x") error("Unmatched closing parenthesis"))'],
  ]);
  table('perl', [
    ['(?au)', '', 'seq(error("Regexp modifiers \\"a\\" and \\"u\\" are mutually exclusive"))'],
    ['(?aaa)', '', 'seq(error("Regexp modifier \\"a\\" may appear a maximum of twice"))'],
    ['(?dd)', '', 'seq(error("Regexp modifier \\"d\\" may not appear twice"))'],
    ['(?i-a)', '', 'seq(error("Regexp modifier \\"a\\" may not appear after the \\"-\\""))'],
    ['(?^-i)', '', 'seq(error("Sequence (?^-...) not recognized"))'],
    ['(?i-)(?)(?^)', '', 'seq(flags(i-) flags() flags(^))'],
    ['(?J)', '', 'seq(error("Sequence (?J...) not recognized") error("Unmatched closing parenthesis"))'],
    ['(?<*a)', '', 'seq(error("Sequence (?<*...) not recognized") char("a") error("Unmatched closing parenthesis"))'],
  ]);
});

describe('the forms of a mode switch each engine takes', () => {
  // Each form beside the flavors whose own engine compiles it, as asked of PCRE2 10.42, Perl 5.36,
  // Ruby 3.1 (Onigmo), CPython, OpenJDK 17, ICU 72, Go 1.19, RE2 and the regex crate 1.7.1.
  const flavors = ['pcre2', 'perl', 'ruby', 'python', 'java', 'icu', 'go', 're2', 'rust'];
  const dashed = 'pcre2 perl ruby java icu';
  it.each([
    ['(?)', 'pcre2 perl java go re2'],
    ['(?-)', dashed],
    ['(?-:a)', dashed],
    ['(?-:)', dashed],
    ['(?i-)', dashed],
    ['(?i-:a)', dashed],
    ['(?-i)', `${dashed} go re2 rust`],
    ['(?-i:a)', `${dashed} python go re2 rust`],
    ['(?^)', 'pcre2 perl'],
    ['(?^i)', 'pcre2 perl'],
    ['(?^:a)', 'pcre2 perl'],
    ['(?^i:a)', 'pcre2 perl'],
    ['(?^-)', ''],
    ['(?^-i)', ''],
    ['(?^-i:a)', ''],
    ['(?--)', 'ruby icu'],
    ['(?-i-)', 'ruby icu'],
    ['(?-i-:a)', 'ruby icu'],
    ['(?^^)', ''],
    ['(?i^)', ''],
    ['(?-^)', ''],
  ])('%s: %s', (form, takers) => {
    const verdict = (flavor: string) => (firstFault(parsePattern(form, '', flavor).root).error === undefined ? 'takes' : 'refuses');
    const expected = (flavor: string) => (takers.split(' ').includes(flavor) ? 'takes' : 'refuses');
    expect(flavors.map((f) => `${f} ${verdict(f)}`)).toEqual(flavors.map((f) => `${f} ${expected(f)}`));
  });

  table('pcre2', [
    ['(?-)a(?)', '', 'seq(flags(-) char("a") flags())'],
    ['(?-:a)', '', 'seq(group(modifiers (?-): seq(char("a"))))'],
    ['(?^i:a)', '', 'seq(group(modifiers (?^i): seq(char("a"))))'],
    ['(?^-i:a(b))c', '', 'seq(error("PCRE2 turns no modes off after the ^, which has already reset them") char("c"))'],
    ['(?--)', '', 'seq(error("PCRE2 takes one - in a mode switch"))'],
    ['(?i^)', '', 'seq(error("The ^ that resets the modes must come first, as in (?^i)"))'],
  ]);
  table('ruby', [
    ['(?-)(?-i-m:a)', '', 'seq(flags(-) group(modifiers (?-i-m): seq(char("a"))))'],
    ['(?^i:a)b', '', 'seq(error("Ruby has no (?^…); turn modes off with -, as in (?-i)") char("b"))'],
    ['(?)', '', 'seq(error("Ruby has no empty mode switch (?)"))'],
    ['(?i-a)', '', 'seq(error("Ruby can’t turn a off"))'],
  ]);
  table('perl', [
    ['(?-i-:a)', '', 'seq(error("Sequence (?-i-...) not recognized") lit(":a") error("Unmatched closing parenthesis"))'],
    ['(?i^)', '', 'seq(error("Sequence (?i^...) not recognized") error("Unmatched closing parenthesis"))'],
  ]);
  table('java', [['(?)(?-)', '', 'seq(flags() flags(-))']]);
  table('icu', [['(?-i-)', '', 'seq(flags(-i-))']]);
});

describe('verbs, callouts and recursion', () => {
  table('pcre2', [
    ['(*UTF)(*UCP)a', '', 'seq(verb(UTF) verb(UCP) char("a"))'],
    ['(*LIMIT_MATCH=10)a', '', 'seq(verb(LIMIT_MATCH=10) char("a"))'],
    ['a(*UTF)', '', 'seq(char("a") error("(*UTF) works only at the very start of the pattern"))'],
    ['a(*SKIP)(*F)(*:m)(*MARK:n)', '', 'seq(char("a") verb(SKIP) verb(FAIL) verb(MARK:m) verb(MARK:n))'],
    ['(*FOO)', '', 'seq(error("Unknown verb (*FOO)"))'],
    ['(*foo:a)', '', 'seq(error("Unknown verb (*foo:…") char("a") error("Unmatched closing parenthesis"))'],
    ['(?C"a""b")(?C12)(?C)', '', 'seq(callout("a""b") callout(12) callout())'],
    ['(?-1)', '', 'seq(error("Reference to a group before the first one"))'],
    ['(?R)(?0)(a)(?-1)(?+1)(b)', '', 'seq(recursion(0) recursion(0) group(capture #1: seq(char("a"))) recursion(1) recursion(2) group(capture #2: seq(char("b"))))'],
  ]);
  table('perl', [
    ['(*UTF)', '', `seq(error("Unknown '(*...)' construct 'UTF'"))`],
    ['(*LIMIT_MATCH=5)', '', `seq(error("Unknown '(*...)' construct 'LIMIT_MATCH'"))`],
    ['(*MARK)', '', `seq(error("Verb pattern 'MARK' has a mandatory argument"))`],
    ['(*:)', '', `seq(error("Verb pattern '' has a mandatory argument"))`],
    ['(*)', '', `seq(error("Unknown verb pattern ''"))`],
    ['(?C1)', '', 'seq(error("Sequence (?C...) not recognized") char("1") error("Unmatched closing parenthesis"))'],
    ['a(*SKIP)+', '', 'seq(char("a") quant(verb(SKIP) 1..inf))'],
  ]);
  table('python', [['(*UTF)', '', `seq(group(capture #1: seq(${nothing} lit("UTF"))))`]]);
});

describe('conditions', () => {
  table('pcre2', [
    ['(?(1)a|b|c)', '', 'seq(group(conditional if(group 1): alt(seq(char("a")) | seq(char("b")) | error("A conditional group has at most two alternatives: yes|no"))))'],
    ['(?(VERSION>=10.4)a)', '', 'seq(group(conditional if(version >=10.4): seq(char("a"))))'],
    ['(?(?=x)a|b)', '', 'seq(group(conditional if(assert group(lookahead: seq(char("x")))): alt(seq(char("a")) | seq(char("b")))))'],
    ['(?(<n>)a)(?(R)b)(?(R2)c)(?(R&n)d)(?(DEFINE)e)(?(n)f)', '', 'seq(group(conditional if(group <n>): seq(char("a"))) group(conditional if(recursion): seq(char("b"))) group(conditional if(recursion 2): seq(char("c"))) group(conditional if(recursion <n>): seq(char("d"))) group(conditional if(define): seq(char("e"))) group(conditional if(group <n>): seq(char("f"))))'],
    ['(?(0)a)', '', 'seq(error("Reference to a group before the first one") char("a") error("Unmatched closing parenthesis"))'],
    ['(?(%)a)', '', 'seq(error("Unknown condition in (?(…)…)") char("a") error("Unmatched closing parenthesis"))'],
    ['(?<µ>x)(?(µ)y)', '', 'seq(group(named #1 <µ>: seq(char("x"))) group(conditional if(group <µ>): seq(char("y"))))'],
  ]);
  // A condition's bare name is read as the flavor reads a group's name: Python's as an identifier.
  table('python', [
    ['(?P<µ>x)(?(µ)y)', '', 'seq(group(named #1 <µ>: seq(char("x"))) group(conditional if(group <µ>): seq(char("y"))))'],
    ['(?P<a·>x)(?(a·)y)', '', 'seq(group(named #1 <a·>: seq(char("x"))) group(conditional if(group <a·>): seq(char("y"))))'],
    ['(?P<℘ⅰ>x)(?P=℘ⅰ)', '', 'seq(group(named #1 <℘ⅰ>: seq(char("x"))) backref(<℘ⅰ>))'],
    ['(?P<٣>x)', '', 'seq(error("“٣” isn’t a valid group name: use letters, digits and _, not starting with a digit") char("x") error("Unmatched closing parenthesis"))'],
  ]);
  table('ruby', [
    ['(?<a>x)(?(<a>)y)', '', 'seq(group(named #1 <a>: seq(char("x"))) group(conditional if(group <a>): seq(char("y"))))'],
    ['(x)(?(1)y)', '', 'seq(group(capture #1: seq(char("x"))) group(conditional if(group 1): seq(char("y"))))'],
    ['(?<a>x)(?(a)y)', '', 'seq(group(named #1 <a>: seq(char("x"))) error("invalid conditional pattern") char("y") error("Unmatched closing parenthesis"))'],
    ['(x)(?(-1)y)', '', 'seq(group(capture #1: seq(char("x"))) error("invalid conditional pattern") char("y") error("Unmatched closing parenthesis"))'],
    ['(?(R)a)', '', 'seq(error("invalid conditional pattern") char("a") error("Unmatched closing parenthesis"))'],
  ]);
  it('spans a condition from its parenthesis through the lookaround', () => {
    expect(read('pcre2', '(?(?=x)a)', '', true)).toBe(
      'seq(group(conditional if(assert group(lookahead: seq(char("x")@5-6)@5-6)@2-7)@2-7: seq(char("a")@7-8)@7-8)@0-9)@0-9',
    );
  });
  table('perl', [
    ['(?(DEFINE)a|b)', '', 'seq(group(conditional if(define): alt(seq(char("a")) | error("(?(DEFINE)....) does not allow branches"))))'],
    ['(?(foo)a)', '', 'seq(error("Unknown switch condition (?(...))") char("a") error("Unmatched closing parenthesis"))'],
    ['(?(+1)a)', '', 'seq(error("Unknown switch condition (?(...))") char("a") error("Unmatched closing parenthesis"))'],
    ['(?<µ>x)(?(µ)a)', '', 'seq(group(named #1 <µ>: seq(char("x"))) error("Unknown switch condition (?(...))") char("a") error("Unmatched closing parenthesis"))'],
    ['(?(1)(?x)|b) c', '', 'seq(group(conditional if(group 1): alt(seq(flags(x)) | seq(char("b")))) char("c"))'],
  ]);
});

describe('atoms that stand alone', () => {
  table('pcre2', [
    ['[:alpha:]', '', 'seq(error("POSIX classes like [:alpha:] work only inside a class: [[:alpha:]]"))'],
    ['*a', '', `seq(${nothing} char("a"))`],
  ]);
  table('swift', [
    ['[:alpha:]', '', 'seq(class(posix(alpha)))'],
    ['[:^Letter:]', '', 'seq(class(prop(^Letter)))'],
  ]);
});

describe('runs of plain characters', () => {
  // A run joins across identity escapes and quoted text, and ends at a noted escape, a group or a comment.
  table('pcre2', [
    [String.raw`ab\.c(d)e\tf\Qg+\E`, '', 'seq(lit("ab.c") group(capture #1: seq(char("d"))) char("e") char("\\t" "tab character") lit("fg+"))'],
    ['a b#c\nd e', 'x', 'seq(lit("ab") comment("c") lit("de"))'],
    ['ab|c|', '', 'alt(seq(lit("ab")) | seq(char("c")) | seq())'],
  ]);
  table('rust', [['[a[b-c]&&[^d]e]', '', 'seq(class(char("a") class(range(char("b")-char("c"))) setop(&&) class^(char("d")) char("e")))']]);
});

describe('Perl’s relative references', () => {
  // Groups inside a construct the pass refuses still count for the references after it.
  table('perl', [
    [String.raw`(?(<x>)(a))\g{-1}`, '', 'seq(error("Reference to nonexistent named group") backref(1))'],
    ['(?<=(a){300})(?-1)', '', 'seq(error("Lookbehind longer than 255 not implemented") recursion(1))'],
  ]);
});

describe('bounded names and properties', () => {
  // A group name or property body is read up to 256 characters long; a longer one is no such form.
  const body = (length: number) => 'a'.repeat(length);
  const shapes = (flavor: string, pattern: string, flags: string) => {
    const root = parsePattern(pattern, flags, flavor).root;
    return root.type === 'sequence' ? root.items.map((item) => item.type).join(' ') : root.type;
  };
  it.each([
    ['pcre2', (n: number) => `\\p{${body(n)}}`, '', 'property', 'error literal'],
    ['pcre2', (n: number) => `\\P{^${body(n)}}`, '', 'property', 'error char anchor literal'],
    ['javascript', (n: number) => `\\p{${body(n)}}`, 'u', 'property', 'error error literal error'],
    ['swift', (n: number) => `\\p{${body(n)}}`, '', 'property', 'error literal'],
    ['pcre2', (n: number) => `(?<${body(n)}>x)\\k<${body(n)}>`, '', 'group backref', 'error literal error error literal'],
    ['python', (n: number) => `(?P<${body(n)}>x)`, '', 'group', 'error literal error'],
  ])('%s: 256 characters read, 257 not', (flavor, pattern, flags, at256, at257) => {
    expect(shapes(flavor, pattern(256), flags)).toBe(at256);
    expect(shapes(flavor, pattern(257), flags)).toBe(at257);
  });
});
