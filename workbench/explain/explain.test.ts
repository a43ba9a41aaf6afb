import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { explainPattern, type ExplainRow } from './explain';
import { groupDigits, modeWording } from './node-rows';
import { eachRow } from './rows';
import type { PatternNode } from '../../flavors/tree';

function explain(pattern: string, flags = '', flavor = 'javascript'): ExplainRow[] {
  return explainPattern(parsePattern(pattern, flags, flavor as never), flags, flavor, pattern);
}

/** Every row, depth first, as "label@start-end". */
function flat(rows: readonly ExplainRow[]): string[] {
  return [...eachRow(rows)].map(({ row }) => `${row.label}@${row.start}-${row.end}`);
}

/** The first row (depth first) whose label is exactly `label`. */
function find(rows: readonly ExplainRow[], label: string): ExplainRow | undefined {
  for (const { row } of eachRow(rows)) if (row.label === label) return row;
  return undefined;
}

describe('explainPattern: the shape of the rows', () => {
  it('gives no rows for an empty pattern and one for a literal run', () => {
    expect(explain('')).toEqual([]);
    expect(flat(explain('abc'))).toEqual(['Match the characters “abc” literally (case sensitive)@0-3']);
  });

  it('widens a repeated character to its quantifier and ends it with the quantifier row', () => {
    const [row] = explain('a+');
    expect(row).toMatchObject({ start: 0, end: 2, badge: 'literal', label: 'Match the character “a” literally (case sensitive)' });
    expect(row.children).toEqual([
      {
        start: 1, end: 2, children: [], badge: 'quantifier', glyph: '+',
        label: 'Between one and unlimited times, as many times as possible, giving back as needed (greedy)',
      },
    ]);
  });

  it('numbers alternatives and marks an empty one', () => {
    expect(flat(explain('a|b|c')).slice(0, 3)).toEqual([
      'Match one of these three alternatives@0-5', 'Alternative 1@0-1', 'Match the character “a” literally (case sensitive)@0-1',
    ]);
    const [either] = explain('a|');
    expect(either.label).toBe('Match either of these alternatives');
    expect(either.children[1]).toMatchObject({ label: 'Alternative 2 (empty, always matches)', children: [] });
  });

  it('ends an unclosed group or class with the unfinished row over the whole node', () => {
    const [group] = explain('(ab');
    expect(group.children.at(-1)).toEqual({
      start: 0, end: 3, children: [], badge: 'literal', glyph: '…', label: 'Not closed yet: add “)”', unfinished: true,
    });
    expect(explain('[ab')[0].children.at(-1)).toMatchObject({ label: 'Not closed yet: add “]”', start: 0, end: 3, unfinished: true });
    expect(explain('ab\\', '', 'pcre2').at(-1)).toMatchObject({
      badge: 'literal', glyph: '\\…', label: 'Unfinished escape: add a character after “\\”', unfinished: true,
    });
  });

  it('puts a conditional’s condition and branches under it', () => {
    expect(flat(explain('(?(1)a|b)(x)', '', 'pcre2')).slice(0, 4)).toEqual([
      'Conditional: if group 1 has matched@0-9', 'If group 1 has matched: match this@5-6',
      'Match the character “a” literally (case sensitive)@5-6', 'Otherwise: match this@7-8',
    ]);
    expect(flat(explain('(?(?=x)y)', '', 'pcre2')).slice(0, 3)).toEqual([
      'Conditional: if the condition holds@0-9',
      'Condition: assert that what follows matches (positive lookahead)@2-7',
      'Match the character “x” literally (case sensitive)@5-6',
    ]);
  });

  it('explains a stacked repetition with each quantifier, innermost first', () => {
    const x = { type: 'char', start: 0, end: 1, value: 'x' } as const;
    const inner = { type: 'quantified', start: 0, end: 4, min: 2, max: 2, lazy: false, quantifier: { start: 1, end: 4 }, target: x } as const;
    const outer = { ...inner, end: 7, min: 3, max: 3, quantifier: { start: 4, end: 7 }, target: inner } as const;
    const [row] = explainPattern({ root: outer, groups: [] }, '', 'ruby', 'x{2}{3}');
    expect(flat([row])).toEqual([
      'Match the character “x” literally (case sensitive)@0-7', 'Exactly two times@1-4', 'Exactly three times@4-7',
    ]);
  });

  it('explains trees far deeper than the call stack allows', () => {
    // A tree 200,000 groups deep, built by hand: the walk must not recurse.
    const depth = 200_000;
    let node: PatternNode = { type: 'char', start: depth, end: depth + 1, value: 'a' };
    for (let i = depth - 1; i >= 0; i--) {
      node = { type: 'group', kind: 'noncapture', start: i, end: 2 * depth + 1 - i, body: node, unterminated: false };
    }
    const source = '('.repeat(depth) + 'a' + ')'.repeat(depth);
    const rows = explainPattern({ root: node, groups: [] }, '', 'pcre2', source);
    const all = [...eachRow(rows)];
    expect(all.length).toBe(depth + 1);
    expect(all.at(-1)).toMatchObject({ depth, row: { label: 'Match the character “a” literally (case sensitive)' } });
  });

  it('groups LIMIT digits as text, however long', () => {
    expect(groupDigits('1000')).toBe('1,000');
    expect(groupDigits('12345678901234567890123')).toBe('12,345,678,901,234,567,890,123');
    expect(groupDigits('999')).toBe('999');
  });

  it('words an empty set of mode letters as none', () => {
    expect(modeWording('-', 'pcre2')).toBe('none');
    expect(modeWording('', 'pcre2')).toBe('none');
    expect(modeWording('--', 'ruby')).toBe('none');
  });

  it('words each letter after a further - of Ruby and ICU as turned off', () => {
    expect(modeWording('-i-x', 'icu')).toBe(modeWording('-ix', 'icu'));
  });
});

// One row per wording case: [flavor, flags, pattern, label of some row, fields of that row].
const wording: [string, string, string, string, Partial<ExplainRow>?][] = [
  // case notes
  ['javascript', 'i', 'abc', 'Match the characters “abc” literally (case insensitive)'],
  ['javascript', 'i', '123', 'Match the characters “123” literally'],
  ['javascript', '', '\\t', 'Match a tab character', { badge: 'char' }],
  ['javascript', '', ' ', 'Match the character a space literally'],
  ['vim', '', '\\n', 'Match the end of a line (the line break, in Glimmet’s text)', { glyph: '\\n' }],
  // dot
  ['javascript', '', '.', 'Match any single character except line breaks'],
  ['javascript', 's', '.', 'Match any single character'],
  ['pcre2', '', '.', 'Match any single character except a line feed (\\n)'],
  ['cpp-ecmascript', '', '.', 'Match any single character except a line feed or carriage return (a byte: a character beyond ASCII is two to four; the w flag reads whole characters)'],
  ['cpp-extended', 'w', '.', 'Match any single character'],
  ['lua', '', '.', 'Match any single character (a byte, line breaks too: a character beyond ASCII is two to four)'],
  ['swift', 'u', '.', 'Match any single character except a line break of any kind (a Unicode scalar: an accent written apart is one of its own)'],
  ['vim', '', '\\_.', 'Match any single character, or a line break', { glyph: '\\_.' }],
  // shorthand tables: basic, Perl family, every script, VBScript, POSIX, Ruby, Lua, Vim, Go, Rust, Python
  ['javascript', '', '\\d', 'Match a digit (0–9)', { badge: 'shorthand', glyph: '\\d' }],
  ['pcre2', '', '\\h', 'Match a horizontal whitespace character (space, tab, no-break space and other Unicode spaces)'],
  ['pcre2', 'u', '\\W', 'Match a character that is not a letter, digit or underscore in any script', { variant: 'negated' }],
  ['vbscript', '', '\\w', 'Match a word character (a–z, A–Z, 0–9, underscore, or İ)'],
  ['posix-ere', '', '\\w', 'Match a letter or digit in any script, or an underscore'],
  ['ruby', '', '\\h', 'Match a hexadecimal digit (0–9, a–f, A–F)'],
  ['ruby', '', '\\R', 'Match a line break: \\r\\n, or one \\n, \\r or other vertical whitespace character'],
  ['lua', '', '%A', 'Match a byte that is not an ASCII letter (a–z, A–Z)', { glyph: '%A', variant: 'negated' }],
  ['vim', '', '\\o', 'Match an octal digit (0–7)'],
  ['vim', '', '\\_s', 'Match a space or a tab, or a line break', { glyph: '\\_s' }],
  ['go', '', '\\s', 'Match a whitespace character (space, tab, line feed, carriage return or form feed)'],
  ['rust', '', '(?-u:\\w)', 'Match a word character (a–z, A–Z, 0–9 or underscore)'],
  ['rust', '', '(?u:\\w)', 'Match a letter, digit or underscore in any script'],
  ['python', 'a', '\\s', 'Match a whitespace character (space, tab, line feed, carriage return, form feed or vertical tab)'],
  ['emacs', '', '\\s-', 'Match a character of whitespace syntax', { glyph: '\\s-' }],
  ['emacs', '', '\\s%', 'There is no syntax class “%”, so this matches nothing', { badge: 'error', warn: true }],
  ['emacs', '', '\\C0', 'Match a character not in Emacs’s category “consonant”', { variant: 'negated' }],
  // properties and their word table
  ['pcre2', '', '\\p{Script=Old_Italic}', 'Match a character in the Old Italic script'],
  ['pcre2', '', '\\P{L}', 'Match a character that is not a Unicode letter', { variant: 'negated', glyph: '\\P' }],
  ['pcre2', '', '\\p{Foo}', 'Match a character with the Unicode property Foo'],
  ['javascript', '', '\\p{L}', 'Needs the u flag: without it this matches the text “p{L}”, not a Unicode property', { warn: true }],
  ['perl', '', '\\p{name=latin small letter a}', 'Match the character named LATIN SMALL LETTER A'],
  // anchors
  ['javascript', '', '^', 'Assert position at the start of the string'],
  ['javascript', 'm', '^', 'Assert position at the start of a line'],
  // Ruby's, Emacs's and Vim's ^ and $ are a line's with no flag.
  ['vim', '', '^a', 'Assert position at the start of a line'],
  ['vim', '', 'a$', 'Assert position at the end of a line'],
  ['ruby', '', '^', 'Assert position at the start of a line'],
  ['pcre2', '', '$', 'Assert position at the end of the string, or before a line break at its very end'],
  ['go', '', '$', 'Assert position at the very end of the string'],
  ['swift', '', '$', 'Assert position at the end of the string, or before a line break at its very end'],
  ['python', '', '\\Z', 'Assert position at the very end of the text', { glyph: '\\Z' }],
  ['pcre2', '', '\\B', 'Assert position not at a word boundary', { variant: 'negated' }],
  ['emacs', '', '\\`', 'Assert position at the very start of the text (the buffer)'],
  ['perl', '', '\\b{wb}', 'Assert position at a word boundary as Unicode has them (which keeps words like don’t and 3.14 whole)'],
  ['vim', '', '\\zs', 'Start the match here: what was matched so far must still match, but isn’t part of the match', { glyph: '\\zs' }],
  // classes and their items, POSIX class tables
  ['posix-ere', 'm', '[^a]', 'Match a single character NOT in the list below, nor a line feed'],
  ['javascript', '', '[]', 'Match nothing (an empty class never matches)'],
  ['javascript', '', '[a-z]', 'A character in the range “a” to “z” (case sensitive)'],
  ['pcre2', 'u', '[[:^upper:]]', 'A character that is not an uppercase letter in any script', { variant: 'negated' }],
  ['cpp-extended', '', '[[:w:]]', 'A word character (letter, digit or underscore)'],
  ['vim', '', '[[:return:]]', 'A carriage return'],
  ['emacs', '', '[[:multibyte:]]', 'A character beyond ASCII'],
  ['java', '', '[a&&b]', 'Intersected with'],
  // groups
  ['javascript', '', '(?<n>a)', 'Named capturing group “n” (group 1)', { glyph: '(?<>)' }],
  // Rust's regex crate takes ".", "[" and "]" in a name after its first character.
  ['rust', '', '(?P<a.b[0]>x)', 'Named capturing group “a.b[0]” (group 1)'],
  ['javascript', '', '(?<!a)', 'Assert that what precedes does not match (negative lookbehind)', { variant: 'negated' }],
  ['lua', '', '()', 'Position capture 1: captures where it is (a number, counting from 1), not text', { glyph: '()' }],
  ['vim', '', 'a\\@<=', 'Assert that this matches just before here (\\@<=)', { glyph: '\\@<=' }],
  ['emacs', '', '\\(?3:a\\)', 'Capturing group 3 (numbered so)'],
  ['dotnet', '', '(?<a-b>x)(?<b>y)', 'Balancing group: match, then take the last capture of group “b” off its stack (failing if it has none), and capture what lay between as group “a” (group 1)'],
  // mode letters, per table
  ['pcre2', '', '(?^i)', 'From here to the end of the group: i, m, n, s and x reset to off, case insensitive on'],
  ['pcre2', '', '(?aD)', 'From here to the end of the group: ASCII-only \\d on'],
  ['pcre2', '', '(?xx)', 'From here to the end of the group: whitespace and # comments ignored, also in classes, on'],
  ['java', '', '(?d)', 'From here to the end of the group: only \\n ends a line on'],
  ['perl', '', '(?l:a)', 'Group with modes: \\w, \\s and case by the locale’s rules on'],
  ['icu', '', '(?w)', 'From here to the end of the group: \\b follows Unicode’s word boundaries (UAX #29) on'],
  ['rust', '', '(?R)', 'From here to the end of the group: \\r\\n counts as one line break on'],
  ['swift', '', '(?x)', 'From here to the end of the group: whitespace (also in classes) and # comments ignored on'],
  ['pcre2', '', '(?-)', 'From here to the end of the group: none'],
  ['ruby', '', '(?i-m:a)', 'Group with modes: case insensitive on, dot matches line breaks off'],
  ['vim', '', '\\v', 'Very magic from here on: every ASCII character but 0–9, a–z, A–Z and _ is special, so ( ) | + = { are written without a backslash'],
  // quantifiers
  ['javascript', '', 'x{3}?', 'Exactly three times', { glyph: '{n}?', variant: 'lazy' }],
  ['javascript', '', 'x{1000}', 'Exactly 1000 times'],
  ['pcre2', 'U', 'a+', 'Between one and unlimited times, as few times as possible, expanding as needed (lazy)', { glyph: '+', variant: 'lazy' }],
  ['pcre2', 'U', 'a+?', 'Between one and unlimited times, as many times as possible, giving back as needed (greedy)', { glyph: '+?' }],
  ['swift', 'U', 'a+?', 'Between one and unlimited times, as many times as possible, giving back as needed (greedy)', { glyph: '+?' }],
  ['pcre2', '', 'a{2,}+', 'At least two times, as many times as possible, without giving back (possessive)', { glyph: '{n,}+' }],
  ['vim', '', 'a\\{-}', 'Between zero and unlimited times, as few times as possible, expanding as needed (lazy)', { glyph: '\\{-}' }],
  ['emacs', '', 'a\\{2,3\\}', 'Between two and three times, as many times as possible, giving back as needed (greedy)', { glyph: '\\{n,m\\}' }],
  ['javascript', '', 'a{3,2}', 'The repetition’s range is backwards: the smaller number comes first', { badge: 'error', warn: true }],
  ['pcre2', '', 'a{3,2}?', 'The repetition’s range is backwards: the smaller number comes first', { badge: 'error', warn: true }],
  // references, verbs, and the rest
  ['pcre2', '', '\\k<nope>', 'Backreference to group “nope”, which does not exist', { badge: 'error', warn: true }],
  ['pcre2', '', '(a)(?1)', 'Match group 1’s pattern again here (a subroutine call)', { glyph: '(?1)' }],
  ['pcre2', '', '(?R)', 'Recurse: match the whole pattern again here'],
  ['pcre2', '', '(*LIMIT_MATCH=1000)', 'Setting: limit the match to 1,000'],
  ['pcre2', '', '(*F)', 'Fail here and backtrack (never matches)', { glyph: '(*FAI)' }],
  ['pcre2', '', '(*:x)', 'Set the mark “x”, for (*SKIP:x) and to report which way the match went'],
  ['pcre2', '', '(*NO_DOTSTAR_ANCHOR)', 'Setting: don’t treat .* at the start as anchored (an optimization)'],
  ['pcre2', '', '(?#note)', 'Comment: note'],
  ['lua', '', '%bxy', 'Match a balanced run: “x”, then text in which every “x” is closed by a “y”, up to the “y” that closes the first'],
  ['vim', '', '\\%<23l', 'Assert position before line 23'],
  ['vim', '', "\\%'a", 'Assert position at mark “a” (Glimmet has no marks, so never)'],
];

describe('explainPattern: wording', () => {
  it.each(wording)('%s /%s/ %s → %s', (flavor, flags, pattern, label, fields) => {
    const row = find(explain(pattern, flags, flavor), label);
    expect(row, flat(explain(pattern, flags, flavor)).join('\n')).toBeDefined();
    if (fields) expect(row).toMatchObject(fields);
  });
});
