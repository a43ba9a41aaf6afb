import { describe, expect, it } from 'vitest';
import type { GroupInfo } from '../tree';
import {
  type ReplacementItem,
  emacsCategoryNames,
  parseDotnetReplacement,
  parseEmacsReplacement,
  parseGoReplacement,
  parseJavaReplacement,
  parseJavaScriptReplacement,
  parseLuaReplacement,
  parsePcre2Replacement,
  parsePerlReplacement,
  parsePosixReplacement,
  parsePythonReplacement,
  parseRe2Replacement,
  parseRubyReplacement,
  parseVBScriptReplacement,
  parseVimReplacement,
  renderReplacement,
  replacementParserFor,
  replacementPlaceholder,
  replacementSyntax,
} from './index';
import { flavorIds, type FlavorId } from '../registry';

/** Renders items in one line: `kind start-end detail`, items separated by " | ". */
function show(items: readonly ReplacementItem[]): string {
  return items
    .map((item) => {
      const span = `${item.kind} ${item.start}-${item.end}`;
      switch (item.kind) {
        case 'text':
        case 'escaped':
          return `${span} ${JSON.stringify(item.value)}`;
        case 'escape':
          return `${span} ${JSON.stringify(item.value)} ${item.name}`;
        case 'group':
          return `${span} #${item.group.number}${item.byName ? ' byName' : ''}${item.others ? ' +' + item.others.length : ''}`;
        case 'missing':
        case 'unknown':
        case 'numbered-ignored':
          return `${span} ${item.ref}`;
        case 'missing-name':
          return `${span} ${item.name}`;
        case 'literal-ref':
          return `${span} ${item.value} ${item.reason}`;
        case 'invalid':
          return `${span} ${item.message ?? item.ref ?? item.text}`;
        case 'variable':
          return `${span} ${item.name}`;
        case 'case':
          return `${span} ${item.mode ?? item.which}`;
        case 'conditional':
          return `${span} #${item.group.number} ${JSON.stringify(item.set)} ${JSON.stringify(item.unset)}`;
        default:
          return span;
      }
    })
    .join(' | ');
}

const g = (...specs: (number | [number, string])[]): GroupInfo[] =>
  specs.map((s) => (typeof s === 'number' ? { number: s } : { number: s[0], name: s[1] }));
const one = g(1);
const none: GroupInfo[] = [];
const named = g([1, 'a']);

type Row = [template: string, groups: GroupInfo[], expected: string, escapes?: boolean];

function table(parse: (t: string, gr: GroupInfo[], e?: boolean) => ReplacementItem[], rows: Row[]) {
  for (const [template, groups, expected, escapes] of rows) it(`${JSON.stringify(template)}${escapes ? ' with escapes' : ''}`, () => {
    const items = parse(template, groups, escapes);
    expect(show(items)).toBe(expected);
    // Items cover the template in order, and no two text items touch.
    let at = 0;
    for (const [index, item] of items.entries()) {
      expect(item.start).toBe(at);
      at = item.end;
      if (index > 0) expect(item.kind === 'text' && items[index - 1].kind === 'text').toBe(false);
    }
    if (!(items.length && items[items.length - 1].kind === 'invalid' && items[items.length - 1].end === template.length)) {
      expect(at).toBe(template.length);
    }
  });
}

describe('JavaScript syntax', () => {
  table(parseJavaScriptReplacement, [
    ['', one, ''],
    ['$0', one, 'literal-ref 0-2 $0 no-group'],
    ['$01', one, 'group 0-3 #1'],
    ['$10', one, 'group 0-2 #1 | text 2-3 "0"'],
    ['$10', g(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 'group 0-3 #10'],
    ['a$', one, 'text 0-2 "a$"'],
    ['$$$&$`$\'', one, "dollar 0-2 | match 2-4 | before 4-6 | after 6-8"],
    ['$<a>', one, 'literal-ref 0-4 $<a> no-names'],
    ['$<a', one, 'text 0-3 "$<a"'],
    ['$<a', named, 'literal-ref 0-2 $< unclosed | text 2-3 "a"'],
    ['$<a>!', named, 'group 0-4 #1 byName | text 4-5 "!"'],
    ['$<b>', named, 'missing-name 0-4 b'],
    ['$x', one, 'text 0-2 "$x"'],
    ['a\\tb', one, 'text 0-4 "a\\\\tb"'],
    ['a\\tb', one, 'text 0-1 "a" | escape 1-3 "\\t" tab | text 3-4 "b"', true],
  ]);
});

describe('PCRE2 syntax', () => {
  table(parsePcre2Replacement, [
    ['${1', one, 'invalid 0-3 No closing “}”'],
    ['x${1}y${2', one, 'text 0-1 "x" | group 1-5 #1 | text 5-6 "y" | invalid 6-9 No closing “}”'],
    ['${1:-x}', one, 'conditional 0-7 #1 null "x"', true],
    ['${1:-x}', one, 'invalid 0-7 “${1:-x}” isn’t a group reference'],
    ['${1:+a:b}', one, 'conditional 0-9 #1 "a" "b"', true],
    ['${1:+a}', one, 'conditional 0-7 #1 "a" ""', true],
    ['${2:+a}', one, 'unknown 0-7 2', true],
    ['$0${0}', one, 'match 0-2 | match 2-6'],
    ['$12$<a>${a}$a', named, 'unknown 0-3 12 | group 3-7 #1 byName | group 7-11 #1 byName | group 11-13 #1 byName'],
    ['$_$+$*MARK${*MARK}', one, 'input 0-2 | highest 2-4 | mark 4-10 | mark 10-18'],
    ['a$ b', one, 'text 0-1 "a" | invalid 1-2 A lone “$”: write $$ for a dollar sign | text 2-4 " b"'],
    ['\\8\\0', one, 'invalid 0-2 “\\8” isn’t an escape PCRE2 knows in a replacement | escape 2-4 "\\u0000" character U+0000', true],
    ['\\8\\0', one, 'text 0-4 "\\\\8\\\\0"'],
    ['\\Qa$b\\E$1', one, 'text 0-7 "a$b" | group 7-9 #1', true],
    ['\\U$1\\E', one, 'case 0-2 upper | group 2-4 #1 | case 4-6 end', true],
    ['\\x41\\x{263a}\\o{101}\\101', one,
      'escape 0-4 "A" character U+0041 | escape 4-12 "☺" character U+263A | escape 12-19 "A" character U+0041 | escape 19-23 "A" character U+0041', true],
    ['\\x{110000}', one, 'invalid 0-10 “\\x” isn’t an escape PCRE2 knows in a replacement', true],
    ['\\g<1>\\\\\\$\\.', one, 'group 0-5 #1 | escape 5-7 "\\\\" backslash | escape 7-9 "$" dollar sign | escape 9-11 "." quoted character', true],
  ]);
});

describe('Go syntax', () => {
  table(parseGoReplacement, [
    ['$1x', one, 'missing 0-3 1x'],
    ['${1}x', one, 'group 0-4 #1 | text 4-5 "x"'],
    ['$0$$$a$', named, 'match 0-2 | dollar 2-4 | group 4-6 #1 | text 6-7 "$"'],
    ['${1', one, 'text 0-3 "${1"'],
  ]);
});

describe('.NET syntax', () => {
  table(parseDotnetReplacement, [
    ['$12', one, 'missing 0-3 $12'],
    ['$00${0}', one, 'match 0-3 | match 3-7'],
    ['${x}', one, 'missing 0-4 ${x}'],
    ['$3', one, 'missing 0-2 $3'],
    ['$+$_${a}', named, 'last 0-2 | input 2-4 | group 4-8 #1'],
  ]);
});

describe('VBScript syntax', () => {
  table(parseVBScriptReplacement, [
    ['$0', one, 'text 0-2 "$0"'],
    ['$10', one, 'group 0-2 #1 | text 2-3 "0"'],
    ['$9', one, 'text 0-2 "$9"'],
    ['$01', one, 'group 0-3 #1'],
    ['$&$+', none, 'match 0-2 | last 2-4'],
  ]);
});

const eleven = g(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
describe('Java syntax', () => {
  table(parseJavaReplacement, [
    ['$12', eleven, 'group 0-2 #1 | text 2-3 "2"'],
    ['$12', [...eleven, { number: 12 }], 'group 0-3 #12'],
    ['a\\', one, 'text 0-1 "a" | invalid 1-2 A backslash at the end escapes nothing: Java refuses it'],
    ['\\😀', one, 'escaped 0-3 "😀"'],
    ['$0${a}${b}', named, 'match 0-2 | group 2-6 #1 | invalid 6-10 There is no group named “b”: Java refuses the replacement'],
    ['$2', one, 'invalid 0-2 There is no group 2: Java refuses the replacement'],
    ['$x${', one, 'invalid 0-1 A $ must start a group reference ($1, ${name}); write \\$ for a dollar sign | text 1-2 "x" | invalid 2-3 A $ must start a group reference ($1, ${name}); write \\$ for a dollar sign | text 3-4 "{"'],
  ]);
});

describe('Perl syntax', () => {
  table(parsePerlReplacement, [
    ['\\1', one, 'group 0-2 #1'],
    ['\\10', one, 'escape 0-3 "\\b" character'],
    // Perl reads up to three octal digits: \19 is U+0001 followed by "9".
    ['\\19', one, 'escape 0-2 "\\u0001" character | text 2-3 "9"'],
    ['\\89', one, 'text 0-3 "89"'],
    ['\\1234', one, 'escape 0-4 "S" character | text 4-5 "4"'],
    ['$01', one, 'invalid 0-3 Numeric variables with more than one digit may not start with 0'],
    ['$ 1', one, 'group 0-3 #1'],
    ['${1}$2', one, 'group 0-4 #1 | missing 4-6 2'],
    ['$1[0]', one, 'variable 0-5 $1[0]'],
    ['$x{', one, 'invalid 0-3 Missing right curly or square bracket'],
    ['$x->{a}[1]!', one, 'variable 0-7 $x->{a} | text 7-11 "[1]!"'],
    ['$+{ n }', g([1, 'n']), 'group 0-7 #1'],
    ['$+{n}', g([1, 'n'], [2, 'n']), 'group 0-5 #1 +1'],
    ['$+{m}', g([1, 'n']), 'missing 0-5 m'],
    ['\\N{LATIN SMALL LETTER A}', one, 'invalid 0-24 Glimmet’s Perl can’t look up characters by name: write \\N{U+hhhh}'],
    ['\\N{U+61}', one, 'escape 0-8 "a" character'],
    ['\\x{110000}', one, 'invalid 0-10 A character beyond Unicode'],
    ['\\x{ 4_1zz}\\x4', one, 'escape 0-10 "A" character | escape 10-13 "\\u0004" character'],
    ['@foo @{foo} @', one, 'variable 0-4 @foo | text 4-5 " " | variable 5-11 @{foo} | text 11-13 " @"'],
    ['$&$`$\'$+$^N', one, 'match 0-2 | before 2-4 | after 4-6 | last 6-8 | closed 8-11'],
    ["$'foo", one, "variable 0-5 $'foo"],
    ['$foo::bar $$x $$ ${^MATCH} $^W $/', one,
      'variable 0-9 $foo::bar | text 9-10 " " | variable 10-13 $$x | text 13-14 " " | variable 14-16 $$ | text 16-17 " " | variable 17-26 ${^MATCH} | text 26-27 " " | variable 27-30 $^W | text 30-31 " " | variable 31-33 $/'],
    ['$#', one, 'invalid 0-2 $# is no longer supported as of Perl 5.30'],
    ['$ #', one, 'invalid 0-3 Final $ should be \\$ or $name'],
    ['$*', one, 'invalid 0-2 $* is no longer supported as of Perl 5.30'],
    ['$#{a} $#a', one, 'variable 0-5 $#{a} | text 5-6 " " | variable 6-9 $#a'],
    ['a$  ', one, 'text 0-1 "a" | invalid 1-4 Final $ should be \\$ or $name'],
    ['${ x', one, 'invalid 0-4 Missing right curly or square bracket'],
    ['\\$\\@\\u$1\\E', one, 'text 0-4 "$@" | case 4-6 upperNext | group 6-8 #1 | case 8-10 end'],
    ['\\cA\\t', one, 'escape 0-3 "\\u0001" control character Ctrl+A | escape 3-5 "\\t" tab'],
  ]);
});

describe('Ruby syntax', () => {
  table(parseRubyReplacement, [
    ['\\1', g([1, 'a'], 2), 'numbered-ignored 0-2 1'],
    ['\\1\\2', one, 'group 0-2 #1 | numbered-ignored 2-4 2'],
    ['\\k<n>', g([1, 'n'], [2, 'n']), 'group 0-5 #2'],
    ['\\k<m>', g([1, 'n']), 'missing-name 0-5 m'],
    ['\\q', one, 'text 0-2 "\\\\q"'],
    ['\\0\\&\\`\\\'\\+\\\\', one, 'match 0-2 | match 2-4 | before 4-6 | after 6-8 | last 8-10 | backslash 10-12'],
    ['\\k', one, 'text 0-2 "\\\\k"'],
  ]);
});

describe('Python syntax', () => {
  table(parsePythonReplacement, [
    ['\\0', one, 'escape 0-2 "\\u0000" null character'],
    ['\\012', one, 'escape 0-4 "\\n" character with octal code 012'],
    ['\\101', one, 'escape 0-4 "A" character with octal code 101'],
    // Three octal digits above \377: Python refuses the template.
    ['\\777', one, 'invalid 0-4 octal escape value \\777 outside of range 0-0o377'],
    ['\\1\\12', one, 'group 0-2 #1 | invalid 2-5 There is no group 12: Python reports an error'],
    ['\\899', one, 'invalid 0-3 There is no group 89: Python reports an error | text 3-4 "9"'],
    ['\\g<0>\\g<a>\\g<b>', named, 'match 0-5 | group 5-10 #1 | invalid 10-15 There is no group named “b”: Python reports an error'],
    ['\\q', one, 'invalid 0-2 Bad escape \\q: Python doesn’t know it in a replacement'],
    ['\\-', one, 'text 0-2 "\\\\-"'],
    ['\\n\\\\', one, 'escape 0-2 "\\n" line feed | escape 2-4 "\\\\" backslash'],
  ]);
});

describe('RE2 syntax', () => {
  table(parseRe2Replacement, [
    ['\\t', one, 'invalid 0-2 \\t'],
    ['\\t', one, 'escape 0-2 "\\t" tab', true],
    ['\\a', one, 'invalid 0-2 \\a', true],
    ['\\0\\1\\2\\\\', one, 'match 0-2 | group 2-4 #1 | missing 4-6 2 | escape 6-8 "\\\\" backslash', true],
    ['x\\', one, 'text 0-1 "x" | invalid 1-2 \\'],
  ]);
});

describe('POSIX syntax', () => {
  table(parsePosixReplacement, [
    ['\\0', one, 'escape 0-2 "0" “0”'],
    ['\\&&\\1\\2\\n\\\\x\\', one, 'escape 0-2 "&" ampersand | match 2-3 | group 3-5 #1 | missing 5-7 2 | escape 7-9 "\\n" line feed | escape 9-11 "\\\\" backslash | text 11-13 "x\\\\"'],
  ]);
});

describe('Lua syntax', () => {
  table(parseLuaReplacement, [
    ['%1%2', none, 'match 0-2 | invalid 2-4 2'],
    ['a%', none, 'text 0-1 "a" | invalid 1-2 '],
    ['%0%1%%%x', one, 'match 0-2 | group 2-4 #1 | percent 4-6 | invalid 6-8 x'],
  ]);
});

describe('Vim syntax', () => {
  table(parseVimReplacement, [
    ['\\=x', one, 'expression 0-3'],
    ['a\\=', one, 'text 0-1 "a" | escape 1-3 "=" “=”'],
    ['&~\\0\\1\\2\\u\\E', one, 'match 0-1 | tilde 1-2 | match 2-4 | group 4-6 #1 | missing 6-8 2 | case 8-10 u | case 10-12 E'],
    ['\\r\\n\\&\\\\', one, 'escape 0-2 "\\n" line break | escape 2-4 "\\u0000" NUL character | escape 4-6 "&" ampersand | escape 6-8 "\\\\" backslash'],
  ]);
});

describe('Emacs syntax', () => {
  table(parseEmacsReplacement, [
    ['\\0', one, "invalid 0-2 Invalid use of `\\' in replacement text"],
    ['a\\', one, "text 0-1 \"a\" | invalid 1-2 Invalid use of `\\' in replacement text"],
    ['\\&\\1\\2\\\\\\?', one, 'match 0-2 | group 2-4 #1 | missing 4-6 2 | backslash 6-8 | query 8-10'],
  ]);
});

describe('shared model', () => {
  it('group items are the very GroupInfo records of the parse', () => {
    const groups = g(1, [2, 'x']);
    const items = parseJavaScriptReplacement('$1$<x>', groups);
    expect(items.map((i) => (i.kind === 'group' ? i.group : null))).toEqual([groups[0], groups[1]]);
    expect(items[0].kind === 'group' && items[0].group).toBe(groups[0]);
  });

  // The subject "xxMone!" with its match "Mone" at 2 to 6 and group 1, "one", at 3 to 6; group 2 took no part.
  const subject = 'xxMone!';
  const matchSpans = { start: 2, end: 6, groups: [{ index: 1, start: 3, end: 6 }] };
  it.each([
    ['PCRE2: groups, the match and escapes; $_ and a group that took no part give nothing', parsePcre2Replacement('<$1|$2|$&|$_|\\t>', g(1, 2, 3), true), '<one||Mone||\t>'],
    ['JavaScript: $$, the text before and after the match', parseJavaScriptReplacement("$$|$`|$'", g(1, 2)), "$|xx|!"],
    ['JavaScript: a reference to no group is read as written', parseJavaScriptReplacement('$9|$<x>', g(1, 2)), '$9|$<x>'],
  ])('renderReplacement over a match: %s', (_, items, expected) => expect(renderReplacement(items, subject, matchSpans)).toBe(expected));

  it('picks the parser of each flavor, the target for Pomsky, none for Swift', () => {
    expect(replacementParserFor('swift')).toBeNull();
    expect(show(replacementParserFor('cpp-basic')!('$1', one))).toBe('group 0-2 #1');
    expect(show(replacementParserFor('rust')!('$1x', one))).toBe('missing 0-3 1x');
    expect(show(replacementParserFor('pomsky-java')!('$0', one))).toBe('match 0-2');
    expect(show(replacementParserFor('pcre2')!('\\t', one, true))).toBe('escape 0-2 "\\t" tab');
    expect(show(replacementParserFor('python')!('\\t', one, true))).toBe('escape 0-2 "\\t" tab');
  });

  it('names the 43 Emacs categories', () => {
    expect(Object.keys(emacsCategoryNames)).toHaveLength(43);
    expect(emacsCategoryNames['|']).toBe('line breakable');
    expect(emacsCategoryNames['L']).toBe('Strong L2R');
  });
});

describe('the placeholder’s syntax', () => {
  // Numbered and named apart: Ruby reads no number where the pattern names a group.
  const numbered: GroupInfo[] = [{ number: 1 }];
  const named: GroupInfo[] = [{ number: 1, name: 'name' }];
  /** What one piece of a template reads as in the flavor: the item it is, with nothing beside it. */
  const read = (flavor: FlavorId, piece: string, groups = numbered) => {
    const items = replacementParserFor(flavor)!(piece, groups);
    if (items.length !== 1 || items[0].start !== 0 || items[0].end !== piece.length) return `not one item: ${JSON.stringify(items)}`;
    const item = items[0];
    if (item.kind === 'group') return `group ${item.group.name ?? item.group.number}`;
    return item.kind;
  };
  it.each(flavorIds.map((flavor) => [flavor]))('%s: each reference the placeholder shows is read as one', (flavor) => {
    const syntax = replacementSyntax(flavor);
    expect(syntax === null, 'no syntax exactly where the template is text as it is').toBe(replacementParserFor(flavor) === null);
    if (syntax === null) return;
    expect(read(flavor, syntax.group)).toBe('group 1');
    if (syntax.named !== undefined) expect(read(flavor, syntax.named, named)).toBe('group name');
    expect(['match', 'group 0']).toContain(read(flavor, syntax.whole));
  });

  it.each([
    ['javascript', 'replacement: $1, $<name>, or $& for the whole match'],
    ['python', 'replacement: \\1, \\g<name>, or \\g<0> for the whole match'],
    ['lua', 'replacement: %1, or %0 for the whole match'],
    ['swift', 'replacement: the text as it is'],
  ] as const)('%s reads “%s”', (flavor, text) => {
    expect(replacementPlaceholder(flavor)).toBe(text);
  });
});
