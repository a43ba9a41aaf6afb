import { describe, expect, it } from 'vitest';
import { printTree } from '../tree-print';
import { parseLua } from './parse';

const lua = (pattern: string, spans = false) => printTree(parseLua(pattern), { spans });

describe('Lua patterns', () => {
  it.each([
    ['^a$', 'seq(anchor(start) char("a") anchor(end))'],
    ['a^b', 'seq(lit("a^b"))'],
    ['a$b', 'seq(lit("a$b"))'],
    ['(^a)', 'seq(group(capture #1: seq(lit("^a"))))'],
    ['^^', 'seq(anchor(start) char("^"))'],
    ['$$', 'seq(char("$") anchor(end))'],
    ['*a', 'seq(lit("*a"))'],
    ['a*', 'seq(quant(char("a") 0..inf))'],
    ['a+', 'seq(quant(char("a") 1..inf))'],
    ['a-', 'seq(quant(char("a") 0..inf?))'],
    ['a?', 'seq(quant(char("a") 0..1))'],
    ['a**', 'seq(quant(char("a") 0..inf) char("*"))'],
    ['(a)*', 'seq(group(capture #1: seq(char("a"))) char("*"))'],
    ['%bxy*', 'seq(balanced(xy) char("*"))'],
    ['%a*', 'seq(quant(sh(a) 0..inf))'],
    ['.-', 'seq(quant(dot 0..inf?))'],
    ['[ab]+', 'seq(quant(class(char("a") char("b")) 1..inf))'],
    ['%b()', 'seq(balanced(()))'],
    ['%f[%w]', 'seq(frontier(class(sh(w))))'],
    ['%f[^a]x', 'seq(frontier(class^(char("a"))) char("x"))'],
    ['(a)%1', 'seq(group(capture #1: seq(char("a"))) backref(1))'],
    ['()', 'seq(group(capture #1: seq()))'],
    ['(a()b)', 'seq(group(capture #1: seq(char("a") group(capture #2: seq()) char("b"))))'],
    ['%.', 'seq(char("."))'],
    ['%%', 'seq(char("%"))'],
    ['%]', 'seq(char("]"))'],
    ['%a%S', 'seq(sh(a) sh(S))'],
    ['é+', 'seq(quant(char("é") 1..inf))'],
    ['😀-', 'seq(quant(char("😀") 0..inf?))'],
  ])('%s', (pattern, expected) => {
    expect(lua(pattern)).toBe(expected);
  });

  it.each([
    ['(a$', 'seq(error("unfinished capture: a ( with no ) after it")@0-3)@0-3'],
    ['%b(', 'seq(error("missing arguments to \'%b\': it takes two characters, as %b()")@0-3)@0-3'],
    ['%bx', 'seq(error("missing arguments to \'%b\': it takes two characters, as %b()")@0-3)@0-3'],
    ['%fx', 'seq(error("missing \'[\' after \'%f\' in pattern")@0-2 char("x")@2-3)@0-3'],
    ['%f[a', 'seq(error("malformed pattern (missing \']\')")@2-4)@0-4'],
    ['(a%1)', 'seq(group(capture #1: seq(char("a")@1-2 error("invalid capture index %1: there is no capture 1 closed before it")@2-4)@1-4)@0-5)@0-5'],
    ['%1(a)', 'seq(error("invalid capture index %1: there is no capture 1 closed before it")@0-2 group(capture #1: seq(char("a")@3-4)@3-4)@2-5)@0-5'],
    ['%0', 'seq(error("invalid capture index %0: captures count from 1 (%0 is the whole match only in a replacement)")@0-2)@0-2'],
    ['(a)%2', 'seq(group(capture #1: seq(char("a")@1-2)@1-2)@0-3 error("invalid capture index %2: there is no capture 2 closed before it")@3-5)@0-5'],
    // Lua 5.4 still reads %z (NUL) and %Z, though its manual no longer names them.
    ['%z%Z', 'seq(sh(z)@0-2 sh(Z)@2-4)@0-4'],
    ['%q', 'seq(error("%q isn’t a class Lua knows (only %a %c %d %g %l %p %s %u %w %x and their capitals)")@0-2)@0-2'],
    ['%B*', 'seq(quant(error("%B isn’t a class Lua knows (only %a %c %d %g %l %p %s %u %w %x and their capitals)")@0-2 0..inf)@0-3)@0-3'],
    ['%', 'seq(error("malformed pattern (ends with \'%\')")@0-1)@0-1'],
    ['a)b', 'seq(char("a")@0-1 error("invalid pattern capture: a ) with no ( before it")@1-2 char("b")@2-3)@0-3'],
    ['(a(b)', 'seq(error("unfinished capture: a ( with no ) after it")@0-5)@0-5'],
    ['%b😀x', 'seq(balanced(😀)@0-4 char("x")@4-5)@0-5'],
  ])('faults and spans: %s', (pattern, expected) => {
    expect(lua(pattern, true)).toBe(expected);
  });

  it.each([
    ['[]]', 'seq(class(char("]")@1-2)@0-3)@0-3'],
    ['[^]]', 'seq(class^(char("]")@2-3)@0-4)@0-4'],
    ['[%a-z]', 'seq(class(sh(a)@1-3 char("-")@3-4 char("z")@4-5)@0-6)@0-6'],
    ['[a-%]]', 'seq(class(range(char("a")@1-2-char("%")@3-4)@1-4 char("]")@4-5)@0-6)@0-6'],
    ['[a-%%]', 'seq(class(range(char("a")@1-2-char("%")@3-4)@1-4 char("]")@4-6)@0-6)@0-6'],
    ['[z-a]', 'seq(class(range(char("z")@1-2-char("a")@3-4)@1-4)@0-5)@0-5'],
    ['[%z%q]', 'seq(class(sh(z)@1-3 char("q")@3-5)@0-6)@0-6'],
    ['[--a]', 'seq(class(range(char("-")@1-2-char("a")@3-4)@1-4)@0-5)@0-5'],
    ['[a-]', 'seq(class(char("a")@1-2 char("-")@2-3)@0-4)@0-4'],
    ['[a-c-e]', 'seq(class(range(char("a")@1-2-char("c")@3-4)@1-4 char("-")@4-5 char("e")@5-6)@0-7)@0-7'],
    ['[a-%]', 'seq(error("malformed pattern (missing \']\')")@0-5)@0-5'],
    ['[a', 'seq(error("malformed pattern (missing \']\')")@0-2)@0-2'],
    ['[a%', 'seq(error("malformed pattern (missing \']\')")@0-3)@0-3'],
    ['[', 'seq(error("malformed pattern (missing \']\')")@0-1)@0-1'],
    ['[^', 'seq(error("malformed pattern (missing \']\')")@0-2)@0-2'],
    ['[%]', 'seq(error("malformed pattern (missing \']\')")@0-3)@0-3'],
    ['[😀-😂]', 'seq(class(range(char("😀")@1-3-char("😂")@4-6)@1-6)@0-7)@0-7'],
  ])('sets end where Lua finds their end: %s', (pattern, expected) => {
    expect(lua(pattern, true)).toBe(expected);
  });

  it('numbers captures in the order of their ( and takes 32 at most', () => {
    expect(parseLua('(a(b))()').groups).toEqual([{ number: 1 }, { number: 2 }, { number: 3 }]);
    const thirtyTwo = '()'.repeat(32);
    expect(parseLua(thirtyTwo).groups).toHaveLength(32);
    expect(lua(thirtyTwo)).not.toContain('error');
    const tooMany = parseLua(thirtyTwo + '(a)');
    expect(tooMany.groups).toHaveLength(32);
    expect(printTree(tooMany, { spans: true })).toContain(
      'error("too many captures: Lua takes 32")@64-65 char("a")@65-66 error("invalid pattern capture: a ) with no ( before it")@66-67',
    );
  });

  it('reads a very deep nesting of captures as a flat run of faults', () => {
    const result = parseLua('('.repeat(200_000));
    expect(result.groups).toHaveLength(32);
    expect(result.root.type).toBe('sequence');
  });
});
