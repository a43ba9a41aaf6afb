import { describe, expect, it } from 'vitest';
import { isPatternComplete, parseCpp, parsePattern } from './parse';
import { childNodes, type PatternNode } from './tree';
import { printTree } from './tree-print';

const r = String.raw;
const read = (flavor: string, pattern: string, flags = '') => printTree(parsePattern(pattern, flags, flavor));

function depthOf(root: PatternNode): number {
  let deepest = 0;
  const stack: [PatternNode, number][] = [[root, 1]];
  while (stack.length) {
    const [node, depth] = stack.pop()!;
    deepest = Math.max(deepest, depth);
    for (const child of childNodes(node)) stack.push([child, depth + 1]);
    if (node.type === 'class') for (const item of node.items) stack.push([item, depth + 1]);
  }
  return deepest;
}

describe('front door', () => {
  it('reads JavaScript when no flavor is given, and for Pomsky and unknown ids', () => {
    expect(printTree(parsePattern(r`\p{L}`))).toBe('seq(prop(L literal))');
    expect(read('pomsky-java', r`\p{L}`)).toBe('seq(prop(L literal))');
    expect(read('pomsky-java', r`\p{L}`, 'u')).toBe('seq(prop(L))');
    expect(read('no-such-flavor', '(?i)a')).toBe('seq(error("JavaScript sets flags only around a part, as in (?i:…), not from here on") char("a"))');
  });

  it('hands the other families to their own parsers', () => {
    expect(parsePattern('%d+', '', 'lua').root.type).toBe('sequence');
    expect(read('lua', '%d')).toBe('seq(sh(d))');
    expect(read('posix-bre', r`\(a\)`)).toContain('group(capture #1');
    expect(read('posix-ere', '(a)')).toContain('group(capture #1');
  });

  it('sorts the group list by number', () => {
    expect(parsePattern('(?|(a)|(b)(?<x>c))(d)', '', 'pcre2').groups.map((g) => g.number)).toEqual([1, 2, 3]);
  });
});

describe('.NET numbering', () => {
  it('numbers unnamed groups first, then names', () => {
    const result = parsePattern('(?<a>x)(y)(?<a>z)(w)', '', 'dotnet');
    expect(result.groups).toEqual([{ number: 1 }, { number: 2 }, { number: 3, name: 'a' }]);
    expect(printTree(result)).toBe(
      'seq(group(named #3 <a>: seq(char("x"))) group(capture #1: seq(char("y"))) group(named #3 <a>: seq(char("z"))) group(capture #2: seq(char("w"))))',
    );
  });
});

describe('Ruby references', () => {
  it.each([
    [r`(?<a>x)(y)\1`, '', 'seq(group(named #1 <a>: seq(char("x"))) group(noncapture: seq(char("y"))) error("numbered backref/call is not allowed. (use name)"))'],
    ['(?<=ab|c)', '', 'seq(group(lookbehind: alt(seq(lit("ab")) | seq(char("c")))))'],
    ['(?<=a+)', '', 'seq(error("invalid pattern in look-behind"))'],
    [r`(?<=\p{L}x)`, '', r`seq(group(lookbehind: seq(prop(L) char("x"))))`],
    [r`(?<=\p{L}x)`, 'i', 'seq(error("invalid pattern in look-behind"))'],
    [r`(?i)(?<=\p{L}x)`, '', 'seq(flags(i) error("invalid pattern in look-behind"))'],
    ['(?<!(a))', '', 'seq(error("invalid pattern in look-behind"))'],
    ['(?<=(?:a|bc))', '', 'seq(group(lookbehind: seq(group(noncapture: alt(seq(char("a")) | seq(lit("bc")))))))'],
    ['(?<=(?:a|bc)d)', '', 'seq(error("invalid pattern in look-behind"))'],
    [r`\k<b>(?<b>x)\g<c>`, '', 'seq(error("undefined name <b> reference") group(named #1 <b>: seq(char("x"))) error("undefined name <c> reference"))'],
    [r`(?<a>x)(?<a>y)\g<a>`, '', 'seq(group(named #1 <a>: seq(char("x"))) group(named #2 <a>: seq(char("y"))) error("multiplex definition name <a> call"))'],
    [r`(x)\2\g<0>`, '', 'seq(group(capture #1: seq(char("x"))) error("invalid backref number/name") recursion(0))'],
    ['(?<a>x)(?(<a>)y)(?(1)z)', '', 'seq(group(named #1 <a>: seq(char("x"))) group(conditional if(group <a>): seq(char("y"))) error("numbered backref/call is not allowed. (use name)"))'],
  ])('ruby %s /%s', (pattern, flags, expected) => {
    expect(read('ruby', pattern, flags)).toBe(expected);
  });

  it('keeps only the named groups in named mode', () => {
    expect(parsePattern(r`(?<a>x)(y)\1`, '', 'ruby').groups).toEqual([{ number: 1, name: 'a' }]);
  });
});

describe('Perl references and lookbehind', () => {
  it.each([
    [r`(a)(b)\g{-1}`, 'seq(group(capture #1: seq(char("a"))) group(capture #2: seq(char("b"))) backref(2))'],
    [r`(a)(b)\g{ -2 }(?-1)(?+1)(c)`, 'seq(group(capture #1: seq(char("a"))) group(capture #2: seq(char("b"))) backref(1) recursion(2) recursion(3) group(capture #3: seq(char("c"))))'],
    ['(?-1)', 'seq(error("Reference to nonexistent group"))'],
    [r`\g{-1}`, 'seq(error("Reference to nonexistent or unclosed group"))'],
    [r`(a)\2\k<x>(?&y)`, 'seq(group(capture #1: seq(char("a"))) error("Reference to nonexistent group") error("Reference to nonexistent named group") error("Reference to nonexistent named group"))'],
    ['(?(<x>)a)', 'seq(error("Reference to nonexistent named group"))'],
    ['(?<=a{1,300})', 'seq(error("Lookbehind longer than 255 not implemented"))'],
    ['(?<=a{1,255})', 'seq(group(lookbehind: seq(quant(char("a") 1..255))))'],
    ['(?<=a|b*)', 'seq(error("Lookbehind longer than 255 not implemented"))'],
    ['(?(?<=a{300})x)', 'seq(group(conditional if(assert group(lookbehind: error("Lookbehind longer than 255 not implemented"))): seq(char("x"))))'],
    [r`(?=a\K)`, 'seq(group(lookahead: seq(char("a") error("\\\\K not permitted in lookahead/lookbehind"))))'],
    [r`(*atomic:a\K)`, 'seq(group(atomic: seq(char("a") error("\\\\K not permitted in lookahead/lookbehind"))))'],
    [r`(?>a\K)`, 'seq(group(atomic: seq(char("a") anchor(keep))))'],
    ['(?<n>ab)(?<=(?&n))', 'seq(group(named #1 <n>: seq(lit("ab"))) group(lookbehind: seq(recursion(<n>))))'],
    ['(?<n>a(?&n)?)(?<=(?&n))', 'seq(group(named #1 <n>: seq(char("a") quant(recursion(<n>) 0..1))) error("Lookbehind longer than 255 not implemented"))'],
  ])('perl %s', (pattern, expected) => {
    expect(read('perl', pattern)).toBe(expected);
  });

  it('measures each called group once, however often it is called', () => {
    // Each group calls the one before it twice: measured naively that is 2^40 calls.
    let pattern = '(a)';
    for (let i = 2; i <= 40; i++) pattern += `((?${i - 1})(?${i - 1}))`;
    pattern += '(?<=(?40))';
    const result = parsePattern(pattern, '', 'perl');
    expect(printTree(result)).toContain('error("Lookbehind longer than 255 not implemented")');
  });
});

describe('Perl lookbehind through long call chains', () => {
  it('follows 20,000 calls back to earlier groups without running out of stack', () => {
    let pattern = '(a)';
    for (let i = 2; i <= 20_000; i++) pattern += `((?${i - 1}))`;
    const tree = printTree(parsePattern(pattern + '(?<=(?20000))', '', 'perl'));
    expect(tree.endsWith('group(lookbehind: seq(recursion(20000))))')).toBe(true);
  });

  it('counts a long chain of forward calls as unbounded', () => {
    let pattern = '(?<=(?1))';
    for (let i = 1; i < 20_000; i++) pattern += `((?${i + 1}))`;
    pattern += '(a)';
    expect(printTree(parsePattern(pattern, '', 'perl'))).toContain('error("Lookbehind longer than 255 not implemented")');
  });
});

describe('Swift references and ICU wording', () => {
  it.each([
    ['swift', r`(a)\k<1>`, 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['swift', r`\k<x>`, `seq(error("No capture named 'x'"))`],
    ['swift', r`(a)\2\k<3>`, 'seq(group(capture #1: seq(char("a"))) error("No capture numbered 2") error("No capture numbered 3"))'],
    ['icu', 'a{', 'seq(char("a") error("ICU reads “{” as the start of a quantifier like {2,3}: write \\\\{ for the brace itself"))'],
    ['icu', '(?z)', 'seq(error("ICU has no inline z flag; its inline flags are d i m s u w x"))'],
    ['icu', '\\u12', 'seq(error("ICU wants four hex digits after \\\\u, like \\\\u00e9") lit("12"))'],
  ])('%s %s', (flavor, pattern, expected) => {
    expect(read(flavor, pattern)).toBe(expected);
  });
});

describe('C++ std::regex', () => {
  it.each([
    ['(?<=a)b', 'seq(error("std::regex’s ECMAScript has no lookbehind") char("b"))'],
    [r`\_`, 'seq(error("std::regex’s ECMAScript has no \\\\_: only punctuation may be escaped"))'],
    [r`\1(a)`, 'seq(error("\\\\1 refers to a group that hasn’t begun yet: std::regex needs it opened first") group(capture #1: seq(char("a"))))'],
    [r`(a)\2`, 'seq(group(capture #1: seq(char("a"))) error("\\\\2 refers to a group the pattern doesn’t have"))'],
    ['a{3,2}', 'seq(error("The repetition’s range is backwards: the smaller number comes first"))'],
    ['(?<n>a)', 'seq(error("std::regex has no named groups: (?<name>…) is a plain group, numbered"))'],
    ['(?i:a)', 'seq(error("std::regex has no modes for a part, as (?i:…)"))'],
    [r`\k<n>`, 'seq(error("std::regex has no named backreferences like \\\\k<name>"))'],
    ['^*', 'seq(error("std::regex repeats no anchor or lookahead"))'],
    ['a}b', 'seq(error("std::regex’s ECMAScript wants a lone } escaped: \\\\}"))'],
    ['ab{', 'seq(error("std::regex reads { as the start of a repetition like {2,3}: write \\\\{ for the brace itself"))'],
    [r`a\.\x41\cJ`, 'seq(lit("a.") char("A" "character “A” with code 0x41") char("\\n" "control character Ctrl+J"))'],
  ])('cpp-ecmascript %s', (pattern, expected) => {
    expect(printTree(parseCpp(pattern, '', 'cpp-ecmascript'))).toBe(expected);
  });

  it('reads \\p{…} as plain text even with u, since the flags u, v, s, d and y are dropped', () => {
    expect(read('cpp-ecmascript', r`\p{L}`, 'u')).toBe('seq(error("std::regex has no \\\\p{…}"))');
  });
});

describe('isPatternComplete', () => {
  const flavors = ['javascript', 'pcre2', 'python', 'dotnet', 'java', 'ruby', 'perl', 'swift', 'go', 'rust', 'cpp-ecmascript', 'lua', 'posix-ere'];
  it.each(flavors)('%s: a|b is complete, an open group or class is not', (flavor) => {
    expect(isPatternComplete('a|b', '', flavor)).toBe(true);
    if (flavor !== 'lua') expect(isPatternComplete('a(b', '', flavor)).toBe(false);
    expect(isPatternComplete('[a', '', flavor)).toBe(false);
  });
  it('looks into class items and condition assertions', () => {
    expect(isPatternComplete('[[:foo:]]', '', 'pcre2')).toBe(false);
    expect(isPatternComplete('[a[b]', '', 'ruby')).toBe(false);
    expect(isPatternComplete('(?(?=a)b)', '', 'pcre2')).toBe(true);
    expect(isPatternComplete('(?(?=[a)b)', '', 'pcre2')).toBe(false);
  });
});

describe('deep and long patterns', () => {
  it.each([
    ['pcre2', '('.repeat(200_000)],
    ['javascript', '('.repeat(200_000) + ')'.repeat(200_000)],
    ['java', '['.repeat(100_000)],
    ['javascript', '['.repeat(100_000)],
    ['ruby', 'a' + '{2}'.repeat(100_000)],
    ['rust', 'a' + '*'.repeat(100_000)],
    ['pcre2', '(?(?='.repeat(50_000)],
  ])('%s returns a tree of bounded depth for a deep pattern', (flavor, pattern) => {
    const result = parsePattern(pattern, 'v', flavor);
    expect(depthOf(result.root)).toBeLessThan(2000);
    expect(printTree(result)).toContain('This pattern nests more than 250 levels deep, deeper than Glimmet reads');
  });

  it('reads nesting below the cap in full', () => {
    const pattern = '('.repeat(200) + 'a' + ')'.repeat(200);
    const result = parsePattern(pattern, '', 'pcre2');
    expect(result.groups).toHaveLength(200);
    expect(printTree(result)).not.toContain('error');
  });

  it('reads a 200,000-character pattern in every Perl-family flavor', () => {
    const chunk = r`(?:ab|c\d)+[x-z]\w*?`;
    const pattern = chunk.repeat(Math.ceil(200_000 / chunk.length)).slice(0, 200_000);
    for (const flavor of ['javascript', 'pcre2', 'python', 'ruby', 'perl', 'java', 'dotnet', 'swift', 'rust']) {
      const result = parsePattern(pattern, '', flavor);
      expect(result.root.end).toBe(200_000);
    }
  });
});
