import { beforeAll, describe, expect, it } from 'vitest';
import { Pcre2Regex } from '../pcre2/pcre2';
import { Re2Regex } from '../re2/re2';
import { RubyRegex } from '../ruby/ruby';
import { RustRegex } from '../rust/rust';
import { builtModule } from '../wasm/built-module';
import type { RegexEngine } from '../contract';
import type { FlavorId } from '../../flavors/registry';
import { PomskyCompiler, type PomskyResult } from './pomsky';

let compiler: PomskyCompiler;
let pcre2: Pcre2Regex;
const engines = new Map<FlavorId, RegexEngine>();
beforeAll(async () => {
  compiler = await PomskyCompiler.load(builtModule('pomsky.wasm'));
  pcre2 = await Pcre2Regex.load(builtModule('pcre2.wasm'));
  engines.set('ruby', await RubyRegex.load(builtModule('ruby.wasm')));
  engines.set('rust', await RustRegex.load(builtModule('rust.wasm')));
  engines.set('re2', await Re2Regex.load(builtModule('re2.wasm')));
});

/** The spans of the matches of the expression compiled for a target and run on its engine. */
function spansOn(target: FlavorId, expression: string, text: string): number[][] {
  const source = regexOf(expression, target);
  if (target === 'javascript') return [...text.matchAll(new RegExp(source, 'gu'))].map((m) => [m.index, m.index + m[0].length]);
  const result = engines.get(target)!.run({ flavor: target, source, flags: 'g', text }, 100);
  if (!result.ok) throw new Error(`${target} refused ${source}: ${result.error}`);
  return result.matches.map((m) => [m.start, m.end]);
}

/** The errors of a compile, with ’ for ' as the page shows them. */
const errorRows = (expression: string, target: FlavorId) => {
  const result = compiler.compile(expression, target);
  const curly = (text: string | null) => text?.replace(/'/g, '’') ?? null;
  return [result.regex, ...result.diagnostics.filter((d) => d.error).map((d) => [curly(d.message), d.start, d.end, curly(d.help)])];
};

function regexOf(expression: string, target: FlavorId = 'pcre2'): string {
  const result = compiler.compile(expression, target);
  if (result.regex === null) throw new Error(`${expression}: ${result.diagnostics.map((d) => d.message).join('; ')}`);
  return result.regex;
}

/** The matches of the expression compiled for PCRE2 and run there, as the matched texts and groups. */
function matchesOn(expression: string, text: string, flags = 'gu'): string[][] {
  const result = pcre2.run({ flavor: 'pcre2', source: regexOf(expression), flags, text }, 100);
  if (!result.ok) throw new Error(result.error);
  return result.matches.map((m) => [text.slice(m.start, m.end), ...m.groups.map((g) => `${g.index}:${text.slice(g.start, g.end)}`)]);
}

const errorsOf = (result: PomskyResult) => result.diagnostics.filter((d) => d.error);

describe('the reference’s examples mean what the reference says, on PCRE2', () => {
  it.each([
    ['strings in a row', "'hello' 'world' '!'", 'say helloworld!', [['helloworld!']]],
    ['a double-quoted string with escapes', '"\\"C:\\\\windows\\""', 'x"C:\\windows"', [['"C:\\windows"']]],
    ['alternatives with a leading bar', "| 'one' | 'two' | 'three'", 'two one', [['two'], ['one']]],
    ['a group repeated nine times', "('r' | 'w' | 'x' | '-'){9}", 'rwxr-xr--', [['rwxr-xr--']]],
    ['a lazy repetition stops at the first way to go on', "('r' | 'w' | 'x' | '-'){3,9} lazy '--'", 'rwxr--r--', [['rwxr--']]],
    ['enable lazy makes every repetition lazy', "enable lazy; 'la'+", 'lalala', [['la'], ['la'], ['la']]],
    ['greedy undoes enable lazy for one repetition', "enable lazy; 'la'+ greedy", 'lalala', [['lalala']]],
    ['a negated set repeated', "'{' !['{}']* '}'", '{foo} bar {baz}', [['{foo}'], ['{baz}']]],
    ['ranges in a set', "['a'-'z' 'A'-'Z']+", 'Hi, you', [['Hi'], ['you']]],
    ['numbered groups skip plain groups', ":('Max' | 'Laura') (' is ' | ' was ') :('asleep' | 'awake')", 'Laura was awake', [['Laura was awake', '1:Laura', '2:awake']]],
    ['named groups', ":name('Max' | 'Laura') (' is ' | ' was ') :adverb('asleep' | 'awake')", 'Max is asleep', [['Max is asleep', '1:Max', '2:asleep']]],
    ['a named reference: Rust’s raw strings', "'r' :hashes('#'*) '\"' C* lazy '\"' ::hashes", 'r##"a"#b"## r#"c"#', [['r##"a"#b"##', '1:##'], ['r#"c"#', '1:#']]],
    ['a numbered reference: the same quote at both ends', ":(['\"' \"'\"]) !['\"' \"'\"]* ::1", `'ab' "cd'`, [["'ab'", "1:'"]]],
    ['a reference in an XML tag', "'<' :([word]+) '>' !['<']* '</' ::1 '>'", '<span>Hello world</span>', [['<span>Hello world</span>', '1:span']]],
    ['a forward reference in a repetition', "(::forward | :forward('test') '!')*", 'test!test', [['test!test', '1:test'], ['']]],
    ['an IPv4 address of octets', "let octet = range '0'-'255'; ^ octet ('.' octet){3} $", '192.168.0.255', [['192.168.0.255']]],
    ['no octet above 255', "let octet = range '0'-'255'; ^ octet ('.' octet){3} $", '192.168.0.256', []],
    ['a range takes the longest number that stays in range', "range '0'-'255'", '2555 256', [['255'], ['5'], ['25'], ['6']]],
    ['a range with leading zeros has a fixed width', "^ range '0000'-'1024' $", '0026', [['0026']]],
    ['… and refuses a shorter number', "^ range '0000'-'1024' $", '26', []],
    ['a range in base 16 takes both cases', "range '10F'-'FFFF' base 16", '10e 10f fFfF', [['10f'], ['fFfF']]],
    ['a word boundary between a word character and another', 'Codepoint % Codepoint', 'A; ;A AA', [['A;'], [';A'], [' A']]],
    ['not a word boundary', 'Codepoint !% Codepoint', 'aa :: a:', [['aa'], [' :'], [': ']]],
    ['a keyword is not a word', "% (!>> ('_' | 'for' | 'while' | 'if') %) [w]+ %", 'for fort if _x', [['fort'], ['_x']]],
    ['lookbehind', "(<< 'a') 'b'", 'ab cb', [['b']]],
    ['negated lookbehind', "(!<< 'a') 'b'", 'ab cb', [['b']]],
    ['a start and end of a word', "< 'foo' >", 'foo food afoo', [['foo']]],
    ['Start and End are ^ and $', "Start 'x' End", 'x', [['x']]],
    ['a dot takes anything but a line feed', "'a' . 'b'", 'a\nb a-b', [['a-b']]],
    ['Codepoint takes a line feed too', "'a' C 'b'", 'a\nb', [['a\nb']]],
    ['a code point', 'U+1F600+', 'x😀😀', [['😀😀']]],
    ['a negated single-character string', "!'a'+", 'aabca', [['bc']]],
    ['a double negation', "!!['a']", 'ba', [['a']]],
    ['a variable is its content, wherever it is used', "let x = 'foo' | 'bar'; x '-' x", 'foo-bar bar-foo', [['foo-bar'], ['bar-foo']]],
    ['a variable may use another', "let a = 'x'; let b = a a; b b", 'xxxx', [['xxxx']]],
    ['an atomic group gives nothing back', "atomic('a'+) 'a'", 'aaa', []],
    ['recursion matches nested brackets', "'(' ([!s '()'] | recursion)* ')'", 'x (a(b)c) )', [['(a(b)c)']]],
    ['a Unicode category and a script', '[Letter]+ [Greek]', 'abγ 12', [['abγ']]],
    ['ASCII shorthands', '[ascii_digit]+ [ascii_xdigit]', 'x12f', [['12f']]],
    ['horizontal and vertical space', '[h] [v]', 'a \n \u00a0\u2028', [[' \n'], ['\u00a0\u2028']]],
    ['negated sets intersected are one negated set', "![w] & !['.']", 'a.-', [['-']]],
    ['a comment is ignored', "'a' # the letter a\n'b'", 'ab', [['ab']]],
  ])('%s', (_name, expression, text, expected) => {
    expect(matchesOn(expression, text)).toEqual(expected);
  });

  it('every number from 0 to 999 is in range exactly when it lies between the bounds', () => {
    for (const [low, high] of [[0, 255], [7, 120], [10, 99], [99, 100], [0, 9], [123, 987], [5, 5], [0, 999]] as const) {
      const regex = new RegExp(`^(?:${regexOf(`range '${low}'-'${high}'`, 'javascript')})$`, 'u');
      const wrong = [];
      for (let n = 0; n <= 1000; n++) if (regex.test(String(n)) !== (n >= low && n <= high)) wrong.push(n);
      expect([low, high, wrong]).toEqual([low, high, []]);
    }
  });

  it.each([
    ["regex 'hello|world?'", 'hello|world?'],
    ["regex 'test.'?", '(?:test.)?'],
    ["regex 'a|b'+", '(?:a|b)+'],
    ["regex 'a|b' 'c'", 'a|bc'],
    ["(regex 'a|b') 'c'", '(?:a|b)c'],
    ["'a' (regex 'a|b')", 'a(?:a|b)'],
  ])('an inline regex is written as it is: %s', (expression, regex) => {
    expect(regexOf(expression)).toBe(regex);
  });
});

describe('what a target lacks is an error with its span', () => {
  it.each([
    ["(<< 'a') 'b'", 'rust', 'The Rust flavor doesn’t support lookbehind', 1, 7],
    ["(>> 'a')", 're2', 'The RE2 flavor doesn’t support lookahead', 1, 7],
    [":('a') ::1", 're2', 'The RE2 flavor doesn’t support backreferences', 7, 10],
    ["atomic('a')", 'javascript', 'The JavaScript flavor doesn’t support atomic groups', 0, 11],
    ["atomic('a')", 'python', 'The Python flavor doesn’t support atomic groups', 0, 11],
    ["'x' %", 'javascript', 'In the JavaScript flavor, word boundaries can only be used while Unicode is disabled', 4, 5],
    ['[Greek]', 'python', 'The Python flavor doesn’t support Unicode properties', 1, 6],
    ['[Greek]', 'dotnet', 'The .NET flavor doesn’t support the Unicode script `Greek`', 1, 6],
    ['[InBasic_Latin]', 'pcre2', 'The PCRE flavor doesn’t support Unicode blocks, as in `Basic_Latin`', 1, 14],
    ['G', 'rust', 'The Rust flavor doesn’t support `Grapheme` (a whole grapheme cluster)', 0, 1],
    ['recursion', 'java', 'The Java flavor doesn’t support recursion', 0, 9],
    ["::1 :('a')", 'javascript', 'The JavaScript flavor doesn’t support references to a group that comes later', 0, 3],
    [":('a') :b('c')", 'ruby', 'In the Ruby flavor, named and numbered capturing groups can’t be mixed', 0, 6],
  ])('%s for %s', (expression, target, message, start, end) => {
    const result = compiler.compile(expression, target as FlavorId);
    expect(result.regex).toBeNull();
    expect(errorsOf(result).map((d) => [d.message.replace(/'/g, '’'), d.start, d.end])).toEqual([[message, start, end]]);
  });

  it('says how to use word boundaries in JavaScript, and compiles them once Unicode is disabled', () => {
    expect(compiler.compile("'x' %", 'javascript').diagnostics[0].help).toContain('disable unicode;');
    expect(regexOf("disable unicode; % 'x' %", 'javascript')).toBe('\\bx\\b');
  });

  it('writes what each target reads the same way', () => {
    const write = (expression: string) =>
      (['pcre2', 'python', 'java', 'javascript', 'dotnet', 'ruby', 'rust', 're2'] as const).map((t) => compiler.compile(expression, t).regex);
    expect(write(":name('a') ::name")).toEqual([
      '(?<name>a)\\1', '(?P<name>a)\\1', '(?<name>a)\\1', '(?<name>a)\\1', '(?<name>a)\\k<name>', '(?<name>a)\\k<name>', null, null,
    ]);
    expect(write('^ [Greek]')).toEqual(['^\\p{Greek}', null, '^\\p{sc=Greek}', '^\\p{Script=Greek}', null, '\\A\\p{Greek}', '^\\p{Greek}', '^\\p{Greek}']);
    // .NET numbers the unnamed groups before the named ones.
    expect(compiler.compile(":n('a') :('b') ::2", 'dotnet').regex).toBe('(?<n>a)(b)\\1');
  });
});

describe('the language’s rules are enforced', () => {
  const once = 'Add parentheses around the first repetition';
  const terminates = 'A recursive expression must have a branch that doesn’t reach the `recursion`, or can repeat 0 times';
  it.each([
    ["'test'{3,4} lazy {7}", 'Only one repetition allowed', 17, 20, once],
    ["'hello'+lazy +", 'Only one repetition allowed', 13, 14, once],
    ["'a'* greedy ?", 'Only one repetition allowed', 12, 13, once],
    ["'a'{2}{3}", 'Only one repetition allowed', 6, 9, once],
    ["'hello'*{0,1}", 'Only one repetition allowed', 8, 13, once],
    ["'a'*{2}", 'Only one repetition allowed', 4, 7, once],
    ["'a'+*", 'Only one repetition allowed', 4, 5, once],
    ["let foo = :foo('foo');\nfoo", 'Capturing groups within `let` statements are currently not supported', 10, 21, null],
    ["let foo = :foo('foo');\n'bar'", 'Capturing groups within `let` statements are currently not supported', 10, 21, null],
    ['let x = ::1;', 'References within `let` statements are currently not supported', 8, 11, null],
    ['("foo" recursion)+', 'This recursion never terminates', 7, 16, terminates],
    ["'(' recursion ')'", 'This recursion never terminates', 4, 13, terminates],
    [":let('furious' | 'angry')", 'Unexpected keyword `let`', 1, 4, 'A keyword can’t name a group'],
    [":test('x')", 'Unexpected keyword `test`', 1, 5, 'A keyword can’t name a group'],
    ['[foo:Greek]', '`foo:` isn’t a prefix of Unicode properties', 1, 10, 'The prefixes are `gc:`, `sc:`, `scx:` and `blk:`'],
    ["test {\n  match 'hello world' as { foo: '' bar: '' };\n}", 'Expected `}`', 42, 45, null],
    ["test {\n  match 'hello' 'world'\n     in 'hello world';\n}", 'Expected `;`', 23, 30, null],
    ["test {\n  match 'hello', 'world';\n}", 'Test cases can’t have multiple strings', 15, 31, 'Use `in "some string"` to match substrings in a haystack'],
    ["test {\n  reject 'hello' in 'hello world';\n}", 'Expected `;`', 24, 26, null],
    ['(\n  test {}\n  "hello world"\n)', 'Unit tests may only appear at the top level of the expression', 4, 11, null],
    ['>> test {}\n   "hello world"', 'Unit tests may only appear at the top level of the expression', 3, 10, null],
  ])('%s', (expression, message, start, end, help) => {
    expect(errorRows(expression, 'pcre2')).toEqual([null, [message, start, end, help]]);
  });

  it.each([
    ["('a'+ lazy){2}", '(?:a+?){2}'],
    ["('a'*){2}", '(?:a*){2}'],
    ["let x = ('a' | 'b'); :(x) x", '(a|b)(?:a|b)'],
    ["'(' recursion ')' | 'x'", '\\((?R)\\)|x'],
    ["'x' recursion?", 'x(?R)?'],
    ["test {\n  match 'hello world' as {\n    1: 'hello',\n    foo: 'world',\n  };\n  reject in 'x';\n}\n:('hello') ' ' :foo('world')", '(hello) (?<foo>world)'],
    ["test {\n  match 'a' as {},\n        'b',\n        'c' as { 0: 'c' }\n     in 'abc';\n  match in 'x';\n}\n['abc']", '[abc]'],
    ['test {\n  match "hello\\"world",\n        \'foo\' as { 0: "bar" }\n     in "hello\\"world foo bar";\n}', ''],
  ])('%s is allowed', (expression, regex) => {
    expect(regexOf(expression)).toBe(regex);
  });
});

describe('each target’s engine takes what the target is given', () => {
  it.each([
    ["<< 'foo' >> 'bar'", 'ruby', 'In the Ruby flavor, lookahead is not allowed within lookbehind', 9, 17],
    ["let la = >> 'bar';\n<< 'foo' la", 'ruby', 'In the Ruby flavor, lookahead is not allowed within lookbehind', 9, 17],
    ["<< 'a' (!>> 'b')", 'ruby', 'In the Ruby flavor, lookahead is not allowed within lookbehind', 8, 15],
    ['<< <', 'ruby', 'In the Ruby flavor, `<` and `>` word boundaries are not allowed within lookbehind', 3, 4],
    ['U+2{,1010}', 're2', 'The RE2 flavor doesn’t support repetitions above 1,000', 0, 10],
    ["'a'{1001,}", 're2', 'The RE2 flavor doesn’t support repetitions above 1,000', 0, 10],
  ])('%s is refused for %s', (expression, target, message, start, end) => {
    expect(errorRows(expression, target as FlavorId)).toEqual([null, [message, start, end, null]]);
  });

  it.each([
    ['ruby', "(<< 'foo') (>> 'bar')", 'foobar', [[3, 3]]],
    ['ruby', "(>> <) 'a'", 'a ba', [[0, 1]]],
    ['ruby', "<< 'a' % 'b'", 'ab', []],
    ['ruby', 'U+98 [U+80-U+9F]', 'x\u0098\u0085', [[1, 3]]],
    // Ruby's \b knows "ä" as a word character, its \w does not: `<` follows \w on both sides.
    ['ruby', "< 'a'", 'äa a', [[1, 2], [3, 4]]],
    ['ruby', "'a' >", 'aä a', [[0, 1], [3, 4]]],
    ['re2', "'a'{1000}", 'a'.repeat(1001), [[0, 1000]]],
    // Pomsky's [w] in JavaScript: Alphabetic, Mark, Nd and Pc, without the joiners U+200C and U+200D.
    ['javascript', '[w]+', 'a\u200cb\u200d', [[0, 1], [2, 3]]],
    ['javascript', '![w]+', 'a\u200cb\u200d', [[1, 2], [3, 4]]],
    // Pomsky's [s] in RE2: JavaScript's \s, with U+FEFF and without U+0085.
    ['re2', '[s]+', 'a\ufeff\u0085 b', [[1, 2], [3, 4]]],
    ['re2', '![s]', '\ufeff\u0085', [[1, 2]]],
  ])('%s: %s on %j', (target, expression, text, spans) => {
    expect(spansOn(target as FlavorId, expression, text)).toEqual(spans);
  });
});

describe('what the reference refuses is refused, not written leniently', () => {
  it.each([
    ['%+', 'ruby', 'The Ruby flavor doesn’t support repeating an assertion alone', 0, 2],
    ['^?', 'ruby', 'The Ruby flavor doesn’t support repeating an assertion alone', 0, 2],
    ["('' %)+", 'ruby', 'The Ruby flavor doesn’t support repeating an assertion alone', 0, 7],
    ["(>> 'test')* 'x'", 'ruby', 'The Ruby flavor doesn’t support repeating a lookaround', 0, 12],
    ['[w] & [d]', 'python', 'The Python flavor doesn’t support intersections of character sets', 0, 9],
    ['[w] & [d]', 'pcre2', 'The PCRE flavor doesn’t support intersections of character sets', 0, 9],
    ["[w] & !'a'", 'dotnet', 'The .NET flavor doesn’t support intersections of character sets', 0, 10],
    ['[w] & [d]', 're2', 'The RE2 flavor doesn’t support intersections of character sets', 0, 9],
  ])('%s for %s', (expression, target, message, start, end) => {
    expect(errorRows(expression, target as FlavorId)).toEqual([null, [message, start, end, null]]);
  });

  const overlap = 'Intersect sets that share characters, as in [Latin] & [Lu]';
  it.each([
    ["'a' & 'b'", 'rust', 0, 9],
    ["'a' & 'b'", 'pcre2', 0, 9],
    ["['a'-'f'] & ['x'-'z' '0'-'9']", 'javascript', 0, 29],
    ["['a'-'f'] & ['a'-'c'] & ['d'-'f']", 'ruby', 0, 33],
  ])('%s for %s: an intersection with no character in common', (expression, target, start, end) => {
    expect(errorRows(expression, target as FlavorId)).toEqual([null, ['This intersection is empty: no character is in all of these sets', start, end, overlap]]);
  });

  it.each([
    ['ruby', "[w] & !['d']", 'd1x', [[1, 2], [2, 3]]],
    ['rust', "[w] & !['d']", 'd1x', [[1, 2], [2, 3]]],
    ['ruby', "'a' & [w]", 'ba', [[1, 2]]],
    ['javascript', "[w] & !['d']", 'd1x', [[1, 2], [2, 3]]],
    ['re2', "![w] & ![s]", 'a -', [[2, 3]]],
    ['rust', "['a'-'z'] & ['x'-'~']", 'wxz{', [[1, 2], [2, 3]]],
  ])('%s writes %s as its engine reads it', (target, expression, text, spans) => {
    expect(spansOn(target as FlavorId, expression, text)).toEqual(spans);
  });

  it('merges negated sets, which every target takes', () => {
    expect(regexOf('![w] & ![d]', 'python')).toBe('[^\\w\\d]');
  });
});

describe('syntax errors and warnings', () => {
  it.each([
    ["'abc", 'This string has no closing quote', 0, 4, null],
    ['\\w+', 'Backslash escapes aren’t supported', 0, 2, 'Replace `\\w` with `[word]`'],
    ["'a'*?", 'Only one `?` can follow a repetition', 4, 5, 'To make the repetition lazy, write `lazy` after it; to repeat it again, put it in parentheses'],
    ["'a' |", 'Expected an expression in this alternative', 5, 5, null],
    ['(?:a)', 'This syntax of regular expressions isn’t supported', 0, 2, 'Groups are written `(...)`, capturing groups `:(...)` or `:name(...)`, lookaround `(>> ...)` or `(<< ...)`'],
    ['[]', 'A character set can’t be empty', 0, 2, null],
    ["['z'-'a']", 'This range’s first character comes after its last', 1, 8, null],
    ['foo', 'There is no variable named `foo`', 0, 3, null],
    ['let a = a; a', 'Variables can’t be used recursively', 8, 9, null],
    ["range '256'-'0'", 'The first number of this range is greater than the second', 0, 15, null],
    ["range '0'-'1000000'", 'This range is too big: its numbers may have at most 6 digits', 0, 19, null],
    ['![w !w]', 'This negated character set matches nothing', 1, 7, null],
    ["!('a' 'b')", 'This expression can’t be negated', 0, 10, 'Character sets, strings of one character, word boundaries and lookarounds can be negated'],
    [":a_b('x')", 'This group name isn’t allowed', 1, 4, 'A group name has at most 32 ASCII letters and digits, and starts with a letter'],
    ["::2 :('x')", 'There is no capturing group number 2', 0, 3, null],
    ["'x' )", 'There is a `)` without a matching `(`', 4, 5, null],
  ])('%s', (expression, message, start, end, help) => {
    const result = compiler.compile(expression, 'pcre2');
    expect(result.regex).toBeNull();
    expect(errorsOf(result).map((d) => [d.message.replace(/'/g, '’'), d.start, d.end, d.help])).toEqual([[message, start, end, help]]);
  });

  it('counts spans in UTF-16 units: an é before an error moves it one unit left of its bytes', () => {
    const [found] = compiler.compile("'é' foo", 'pcre2').diagnostics;
    expect([found.start, found.end]).toEqual([4, 7]);
    const [astral] = compiler.compile("'😀' foo", 'pcre2').diagnostics;
    expect([astral.start, astral.end]).toEqual([5, 8]);
  });

  it('writes a warning beside the regex', () => {
    const result = compiler.compile("(<< 'a') 'b'", 'javascript');
    expect(result.regex).toBe('(?<=a)b');
    expect(result.diagnostics).toEqual([
      { error: false, message: 'Lookbehind isn\'t supported in every browser: Safari before 16.4 refuses it', help: null, start: 1, end: 7 },
    ]);
  });

  it('compiles the empty expression, and one of only comments, to the empty regex', () => {
    expect(compiler.compile('', 'pcre2')).toEqual({ regex: '', diagnostics: [] });
    expect(compiler.compile('# nothing', 're2')).toEqual({ regex: '', diagnostics: [] });
  });

  it('reads bytes that are not UTF-8 as U+FFFD', () => {
    expect(regexOf("'a\udc00b'")).toBe('a\ufffdb');
  });

  it('answers errors, not traps, for expressions nested or negated past its limits', () => {
    for (const expression of ['('.repeat(5000), '!'.repeat(100_000) + "'a'", "'a'" + '+ lazy'.repeat(5000)]) {
      const result = compiler.compile(expression, 'pcre2');
      expect(result.regex).toBeNull();
      expect(errorsOf(result).length).toBeGreaterThan(0);
    }
  });
});

describe('the adapter', () => {
  it('refuses a target outside the eight', () => {
    expect(() => compiler.compile("'a'", 'go')).toThrow('Pomsky doesn’t compile to go');
  });

  it('treats a RangeError out of the module as a trap: it fails that compile and starts afresh', async () => {
    const fresh = await PomskyCompiler.load(builtModule('pomsky.wasm'));
    const live = fresh as unknown as { reactor: { exports: object } };
    const trapped = live.reactor;
    live.reactor = {
      ...trapped,
      exports: { ...fresh.api, compile: () => { throw new RangeError('Maximum call stack size exceeded'); } },
    };
    expect(() => fresh.compile("'a'", 'pcre2')).toThrow('Maximum call stack size exceeded');
    expect(live.reactor).not.toBe(trapped);
    expect(fresh.compile("'a'+", 'pcre2').regex).toBe('a+');
  });
});
