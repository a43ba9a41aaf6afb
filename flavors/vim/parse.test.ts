import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { nestingMessage } from '../nesting';
import { parseVim, vimMessage } from './parse';

const vim = (pattern: string, spans = false) => printTree(parseVim(pattern), { spans });

describe('Vim patterns', () => {
  it.each([
    ['*a', 'seq(lit("*a"))'],
    ['^*a', 'seq(anchor(start) lit("*a"))'],
    ['\\(*a\\)', 'seq(group(capture #1: seq(lit("*a"))))'],
    ['a\\|*b', 'alt(seq(char("a")) | seq(lit("*b")))'],
    ['a^b', 'seq(lit("a^b"))'],
    ['a$b', 'seq(lit("a$b"))'],
    ['^a$', 'seq(anchor(start) char("a") anchor(end))'],
    ['\\(^a$\\)', 'seq(group(capture #1: seq(anchor(start) char("a") anchor(end))))'],
    ['a\\|^b', 'alt(seq(char("a")) | seq(anchor(start) char("b")))'],
    ['a$\\|b', 'alt(seq(char("a") anchor(end)) | seq(char("b")))'],
    ['a$\\c', 'seq(char("a") anchor(end) flags(c))'],
    ['a$\\v|b', 'alt(seq(char("a") anchor(end) flags(v)) | seq(char("b")))'],
    ['\\v^a|b$', 'alt(seq(flags(v) anchor(start) char("a")) | seq(char("b") anchor(end)))'],
    ['\\V^a', 'seq(flags(V) lit("^a"))'],
    ['\\V\\^a', 'seq(flags(V) anchor(start) char("a"))'],
    ['\\V$a\\$', 'seq(flags(V) lit("$a") anchor(end))'],
    ['\\v(a)', 'seq(flags(v) group(capture #1: seq(char("a"))))'],
    ['\\v\\(a\\)', 'seq(flags(v) lit("(a)"))'],
    ['\\Ma.*', 'seq(flags(M) lit("a.*"))'],
    ['\\Ma\\.\\*', 'seq(flags(M) char("a") quant(dot 0..inf))'],
    ['\\(a\\)\\1', 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['\\1\\(a\\)\\@<=', 'seq(backref(1) group(lookbehind: seq(group(capture #1: seq(char("a"))))))'],
    ['a\\{2,5}', 'seq(quant(char("a") 2..5))'],
    ['a\\{2,5\\}', 'seq(quant(char("a") 2..5))'],
    ['a\\{-}', 'seq(quant(char("a") 0..inf?))'],
    ['a\\{5,2}', 'seq(quant(char("a") 2..5))'],
    ['a\\{3000000000}', 'seq(quant(char("a") 3000000000..inf))'],
    ['a\\{3000000000,}', 'seq(quant(char("a") 2147418112..inf))'],
    ['a\\{-2,5}', 'seq(quant(char("a") 2..5?))'],
    ['a\\{-3}', 'seq(quant(char("a") 3..3))'],
    ['a\\{}', 'seq(quant(char("a") 0..inf))'],
    ['a\\{,5}', 'seq(quant(char("a") 0..5))'],
    ['a*\\zsb', 'seq(quant(char("a") 0..inf) anchor(keep) char("b"))'],
    ['a\\+\\=', 'seq(error("E62: Nested \\\\="))'],
    ['a\\=', 'seq(quant(char("a") 0..1))'],
    ['a\\?', 'seq(quant(char("a") 0..1))'],
    ['\\v a+ b? c= d{2}', 'seq(flags(v) char(" ") quant(char("a") 1..inf) char(" ") quant(char("b") 0..1) char(" ") quant(char("c") 0..1) char(" ") quant(char("d") 2..2))'],
    ['\\(foo\\)\\@<=bar', 'seq(group(lookbehind: seq(group(capture #1: seq(lit("foo"))))) lit("bar"))'],
    ['foo\\@<=bar', 'seq(lit("fo") group(lookbehind: seq(char("o"))) lit("bar"))'],
    ['\\(foo\\)\\@123<=bar', 'seq(group(lookbehind limit 123: seq(group(capture #1: seq(lit("foo"))))) lit("bar"))'],
    ['a\\@=b\\@!c\\@>d\\@<!', 'seq(group(lookahead: seq(char("a"))) group(negLookahead: seq(char("b"))) group(atomic: seq(char("c"))) group(negLookbehind: seq(char("d"))))'],
    ['\\zsa*', 'seq(anchor(keep) quant(char("a") 0..inf))'],
    ['\\zea', 'seq(anchor(matchEnd) char("a"))'],
    ['\\%[abc]', 'seq(opt(char("a") char("b") char("c")))'],
    ['\\%[a[b]]', 'seq(opt(char("a") class(char("b"))))'],
    ['\\%d65', 'seq(char("A"))'],
    ['\\%x41', 'seq(char("A"))'],
    ['\\%u00e9', 'seq(char("é"))'],
    ['\\%d0', 'seq(char("\\n"))'],
    ['\\%U7FFFFFFF', 'seq(char("�" "beyond Unicode"))'],
    ['\\%o777', 'seq(lit("?7"))'],
    ['\\%23l', 'seq(pos(line 23))'],
    ['\\%<23l', 'seq(pos(line< 23))'],
    ['\\%>23c', 'seq(pos(column> 23))'],
    ['\\%5v', 'seq(pos(vcolumn 5))'],
    ['\\%.l', 'seq(pos(line cursor))'],
    ['\\%.0l', 'seq(pos(line cursor))'],
    ['\\%<.c', 'seq(pos(column< cursor))'],
    ['\\%\'a', 'seq(pos(marka))'],
    ['a\\%\'', 'seq(char("a") pos(mark))'],
    ['\\%>\'a', 'seq(pos(mark>a))'],
    ['\\%V\\%C\\%#', 'seq(pos(visual) pos(composing) pos(cursor))'],
    ['\\%^a\\%$', 'seq(anchor(textStart) char("a") anchor(textEnd))'],
    ['\\%(a\\)', 'seq(group(noncapture: seq(char("a"))))'],
    ['\\%#=1a', 'seq(char("a"))'],
    ['\\%#=2a\\|b', 'alt(seq(char("a")) | seq(char("b")))'],
    ['a\\&b', 'seq(and(seq(char("a")) & seq(char("b"))))'],
    ['\\(a\\&b\\)', 'seq(group(capture #1: seq(and(seq(char("a")) & seq(char("b"))))))'],
    ['\\<a\\>', 'seq(anchor(wordStart) char("a") anchor(wordEnd))'],
    ['\\v<a>', 'seq(flags(v) anchor(wordStart) char("a") anchor(wordEnd))'],
    ['\\_s', 'seq(sh(s newline))'],
    ['\\_.', 'seq(dot(newline))'],
    ['\\_[a]', 'seq(class(char("a")))'],
    ['\\_[ab', 'seq(lit("[ab"))'],
    ['\\_^a\\_$', 'seq(anchor(start) char("a") anchor(end))'],
    ['\\s\\S\\d\\w\\a\\l\\u\\x\\o\\h\\k\\i\\f\\p', 'seq(sh(s) sh(S) sh(d) sh(w) sh(a) sh(l) sh(u) sh(x) sh(o) sh(h) sh(k) sh(i) sh(f) sh(p))'],
    ['\\n', 'seq(char("\\n"))'],
    ['a\\tb', 'seq(lit("a\\tb"))'],
    ['\\t', 'seq(char("\\t" "tab character"))'],
    ['\\e\\r\\b', 'seq(lit("\\u001b\\r\\b"))'],
    ['a\\cb\\CZ\\Z', 'seq(char("a") flags(c) char("b") flags(C) char("Z") flags(Z))'],
    ['~\\~', 'seq(error("E33: No previous substitute regular expression"))'],
    ['\\m\\%(\\ma\\M\\)\\+', 'seq(flags(m) quant(group(noncapture: seq(flags(m) char("a") flags(M))) 1..inf))'],
  ])('%s', (pattern, expected) => {
    expect(vim(pattern)).toBe(expected);
  });

  it.each([
    ['a**', 'seq(error("E61: Nested *")@2-3)@0-3'],
    ['a*\\=', 'seq(error("E62: Nested \\\\=")@2-4)@0-4'],
    ['a\\=\\+', 'seq(error("E62: Nested \\\\+")@3-5)@0-5'],
    ['\\=a', 'seq(error("E64: \\\\= follows nothing")@0-3)@0-3'],
    ['\\M\\*a', 'seq(error("E64: \\\\* follows nothing")@2-5)@0-5'],
    ['\\v*a', 'seq(flags(v)@0-2 lit("*a")@2-4)@0-4'],
    ['\\1\\(a\\)', 'seq(error("E65: Illegal back reference")@0-7)@0-7'],
    ['\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)', 'seq(error("E51: Too many \\\\(")@18-41)@0-41'],
    ['\\v((((((((((a))))))))))', 'seq(error("E51: Too many (")@11-23)@0-23'],
    ['a\\{2', 'seq(error("E554: Syntax error in \\\\{...}")@4-4)@0-4'],
    ['a\\{2,5', 'seq(error("E554: Syntax error in \\\\{...}")@6-6)@0-6'],
    ['\\v a{2', 'seq(error("E554: Syntax error in {...}")@6-6)@0-6'],
    ['\\(a', 'seq(error("E54: Unmatched \\\\(")@0-3)@0-3'],
    ['\\v(a', 'seq(error("E54: Unmatched (")@2-4)@0-4'],
    ['a\\)', 'seq(error("E55: Unmatched \\\\)")@1-3)@0-3'],
    ['\\v a)', 'seq(error("E55: Unmatched )")@4-5)@0-5'],
    ['\\%(a', 'seq(error("E53: Unmatched \\\\%(")@0-4)@0-4'],
    ['\\v%(a', 'seq(error("E53: Unmatched %(")@2-5)@0-5'],
    ['a\\@x', 'seq(error("E59: Invalid character after \\\\@")@1-4)@0-4'],
    ['\\v a@x', 'seq(error("E59: Invalid character after @")@4-6)@0-6'],
    ['a\\zs*', 'seq(error("E888: (NFA regexp) cannot repeat \\\\zs")@4-5)@0-5'],
    ['a\\ze\\{2}', 'seq(error("E888: (NFA regexp) cannot repeat \\\\ze")@4-8)@0-8'],
    ['\\zx', 'seq(error("E68: Invalid character after \\\\z")@2-3)@0-3'],
    ['\\z(a\\)', 'seq(error("E66: \\\\z( not allowed here")@2-6)@0-6'],
    ['\\z1', 'seq(error("E67: \\\\z1 - \\\\z9 not allowed here")@2-3)@0-3'],
    ['\\%#=x', 'seq(error("E864: \\\\%#= can only be followed by 0, 1, or 2. The automatic engine will be used")@0-5)@0-5'],
    ['~', 'seq(error("E33: No previous substitute regular expression")@0-1)@0-1'],
    ['\\%[]', 'seq(error("E70: Empty \\\\%[]")@0-4)@0-4'],
    ['\\%[ab', 'seq(error("E69: Missing ] after \\\\%[")@0-5)@0-5'],
    ['\\%[\\(a\\)]', 'seq(error("E369: Invalid item in \\\\%[]")@3-9)@0-9'],
    ['\\%[\\%(a\\)]', 'seq(error("E369: Invalid item in \\\\%[]")@3-10)@0-10'],
    ['\\%[a\\|b]', 'seq(error("E369: Invalid item in \\\\%[]")@4-8)@0-8'],
    ['\\%x', 'seq(error("E678: Invalid character after \\\\%[dxouU]")@2-3)@0-3'],
    ['\\%UFFFFFFFF', 'seq(error("E678: Invalid character after \\\\%[dxouU]")@2-11)@0-11'],
    ['\\%q', 'seq(error("E71: Invalid character after \\\\%")@2-3)@0-3'],
    ['\\%.5l', 'seq(error("E1204: No Number allowed after .: \'\\\\%l\'")@4-5)@0-5'],
    ['\\%<l', 'seq(error("E71: Invalid character after \\\\%")@3-4)@0-4'],
    ['\\%>5\\l', 'seq(error("E71: Invalid character after \\\\%")@4-6)@0-6'],
    ['a\\%#=1', 'seq(error("E1281: Atom \'\\\\%#=1\' must be at the start of the pattern")@3-6)@0-6'],
    ['\\_q', 'seq(error("E63: Invalid use of \\\\_")@2-3)@0-3'],
    ['\\_', 'seq(error("E63: Invalid use of \\\\_")@2-2)@0-2'],
    ['\\M\\(a**\\m\\)\\{2}', 'seq(error("E61: Nested *")@6-15)@0-15'],
    ['\\(\\v(a\\)', 'seq(error("E54: Unmatched (")@4-8)@0-8'],
  ])('stops at the first fault: %s', (pattern, expected) => {
    expect(vim(pattern, true)).toBe(expected);
  });

  it.each([
    ['[abc', 'seq(lit("[abc")@0-4)@0-4'],
    ['x[y', 'seq(lit("x[y")@0-3)@0-3'],
    ['[]a]', 'seq(class(char("]")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[^]a]', 'seq(class^(char("]")@2-3 char("a")@3-4)@0-5)@0-5'],
    ['[-a]', 'seq(class(char("-")@1-2 char("a")@2-3)@0-4)@0-4'],
    ['[a-]', 'seq(class(char("a")@1-2 char("-")@2-3)@0-4)@0-4'],
    ['[a-z-0]', 'seq(class(range(char("a")@1-2-char("z")@3-4)@1-4 char("-")@4-5 char("0")@5-6)@0-7)@0-7'],
    ['[z-a]', 'seq(error("E944: Reverse range in character class")@1-5)@0-5'],
    ['[a-é]', 'seq(class(range(char("a")@1-2-char("é")@3-4)@1-4)@0-5)@0-5'],
    ['[a-ǿ]', 'seq(error("E945: Range too large in character class")@1-5)@0-5'],
    ['[\\d65]', 'seq(class(char("A")@1-5)@0-6)@0-6'],
    ['[\\d65-\\d70]', 'seq(class(range(char("A")@1-5-char("F")@6-10)@1-10)@0-11)@0-11'],
    ['[\\x]', 'seq(class(char("\\\\")@1-2 char("x")@2-3)@0-4)@0-4'],
    ['[\\n]', 'seq(class()@0-4)@0-4'],
    ['[^\\n]', 'seq(class^()@0-5)@0-5'],
    ['\\_[^a]', 'seq(class^(char("a")@4-5)@0-6)@0-6'],
    ['[a\\n-z]', 'seq(class(char("a")@1-2 char("-")@4-5 char("z")@5-6)@0-7)@0-7'],
    ['[[:alpha:][:fname:]]', 'seq(class(posix(alpha)@1-10 posix(fname)@10-19)@0-20)@0-20'],
    ['[[:word:]]', 'seq(class(char("[")@1-2 char(":")@2-3 char("w")@3-4 char("o")@4-5 char("r")@5-6 char("d")@6-7 char(":")@7-8)@0-9 char("]")@9-10)@0-10'],
    ['[[=e=]]', 'seq(class(equiv("e")@1-6)@0-7)@0-7'],
    ['[[.a.]-z]', 'seq(class(char("a")@1-6 char("-")@6-7 char("z")@7-8)@0-9)@0-9'],
    ['[a-[.z.]]', 'seq(class(range(char("a")@1-2-char("z")@3-8)@1-8)@0-9)@0-9'],
    ['[a-[.z.]]]', 'seq(class(range(char("a")@1-2-char("z")@3-8)@1-8)@0-9 char("]")@9-10)@0-10'],
    ['[!-[.].]', 'seq(error("E76: Too many [")@8-8)@0-8'],
    ['[\\]\\^\\-\\\\]', 'seq(class(char("]")@1-3 char("^")@3-5 char("-")@5-7 char("\\\\")@7-9)@0-10)@0-10'],
    ['[\\e\\t]', 'seq(class(char("\\u001b" "escape character")@1-3 char("\\t" "tab character")@3-5)@0-6)@0-6'],
    ['[\\d9999999999]', 'seq(error("E1541: Value too large, max Unicode codepoint is U+10FFFF")@1-14)@0-14'],
    ['[\\U10FFFF]', 'seq(class(char("􏿿")@1-9)@0-10)@0-10'],
    ['[--x]', 'seq(class(range(char("-")@1-2-char("x")@3-4)@1-4)@0-5)@0-5'],
    ['[😀-😂]', 'seq(class(range(char("😀")@1-3-char("😂")@4-6)@1-6)@0-7)@0-7'],
  ])('collections: %s', (pattern, expected) => {
    expect(vim(pattern, true)).toBe(expected);
  });

  it('fills message templates: %s, then the first %c, then %%', () => {
    expect(vimMessage('nestedChr', '\\', '=')).toBe('E62: Nested \\=');
    expect(vimMessage('numberAfterDot', '', 'c')).toBe("E1204: No Number allowed after .: '\\%c'");
    expect(vimMessage('missingBracket', '')).toBe('E69: Missing ] after %[');
  });

  it('lists the groups begun before a fault, at most nine', () => {
    expect(parseVim('\\(a\\)\\%(b\\)\\(c\\)').groups).toEqual([{ number: 1 }, { number: 2 }]);
    expect(parseVim('\\(a\\)\\(b').groups).toEqual([{ number: 1 }, { number: 2 }]);
    expect(parseVim('\\('.repeat(12)).groups).toHaveLength(9);
  });

  it('reads an atom again when its level changed, without growing exponentially', () => {
    const pattern = '\\m' + '\\%(\\m'.repeat(25) + 'a' + '\\M\\)\\+'.repeat(25);
    expect(pattern.length).toBeGreaterThan(270);
    const tree = vim(pattern);
    expect(tree).not.toContain('error');
    expect(tree.split('quant(').length - 1).toBe(25);
    // Twenty groups read at level 2, where a** is text, and again at level 3, where it is a fault.
    const faulty = '\\M' + '\\%('.repeat(20) + 'a**\\m' + '\\)\\{2}'.repeat(20);
    expect(vim(faulty.replace('\\m', ''))).not.toContain('error');
    expect(vim(faulty)).toBe('seq(error("E61: Nested *"))');
  });

  it('stops with one error past the nesting cap', () => {
    const result = parseVim('\\%('.repeat(100_000));
    expect(printTree(result)).toBe(`seq(error(${JSON.stringify(nestingMessage)}))`);
  });
});
