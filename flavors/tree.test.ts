import { describe, expect, it } from 'vitest';
import { parsePattern } from './parse';
import { charLabel, mergeLiterals, nodePathAt, type PatternNode } from './tree';
import { printTree } from './tree-print';

const ch = (value: string, start: number, note?: string): PatternNode =>
  note === undefined ? { type: 'char', start, end: start + 1, value } : { type: 'char', start, end: start + 1, value, note };

describe('pattern tree', () => {
  it('reads the empty pattern as an empty sequence without groups', () => {
    expect(parsePattern('', '', 'pcre2')).toEqual({ root: { type: 'sequence', start: 0, end: 0, items: [] }, groups: [] });
  });

  it.each([
    [String.raw`a\.b`, 'seq(lit("a.b")@0-4)@0-4'],
    [String.raw`a\tb`, 'seq(char("a")@0-1 char("\\t" "tab character")@1-3 char("b")@3-4)@0-4'],
    ['\u{1F600}a', 'seq(lit("\u{1F600}a")@0-3)@0-3'],
  ])('keeps exact UTF-16 spans in %s', (pattern, expected) => {
    expect(printTree(parsePattern(pattern, '', 'pcre2'), { spans: true })).toBe(expected);
  });

  it('counts an astral character as two units', () => {
    const root = parsePattern('\u{1F600}+a', '', 'javascript').root;
    expect(printTree(root, { spans: true })).toBe('seq(quant(char("\u{1F600}")@0-2 1..inf)@0-3 char("a")@3-4)@0-4');
  });

  it('merges runs of plain chars and keeps noted chars apart', () => {
    const merged = mergeLiterals([ch('a', 0), ch('b', 1, 'note'), ch('c', 2), ch('d', 3)]);
    expect(merged).toEqual([ch('a', 0), ch('b', 1, 'note'), { type: 'literal', start: 2, end: 4, value: 'cd' }]);
  });

  it('finds the path to a position, entering a node at its end and stopping at a class', () => {
    const root = parsePattern('x(ab)[cd]', '', 'javascript').root;
    expect(nodePathAt(root, 4).map((n) => n.type)).toEqual(['sequence', 'group', 'sequence', 'literal']);
    expect(nodePathAt(root, 7).map((n) => n.type)).toEqual(['sequence', 'class']);
  });

  it.each([
    ['é', '“é” '],
    ['A', '“A” '],
    ['\t', ''],
    [' ', ''],
    ['ab', ''],
  ])('labels %j as %j', (ch, label) => {
    expect(charLabel(ch)).toBe(label);
  });
});
