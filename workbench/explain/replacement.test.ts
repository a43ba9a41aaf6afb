import { describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import type { FlavorId } from '../../flavors/registry';
import { badgeGlyph } from './badge';
import { explainReplacement } from './replacement';
import type { ExplainRow } from './rows';

function rows(template: string, pattern: string, flavor: FlavorId, escapes = false): ExplainRow[] {
  return explainReplacement(template, parsePattern(pattern, '', flavor).groups, escapes, flavor);
}

describe('explainReplacement', () => {
  it('gives one row for an empty template, whatever the flavor', () => {
    for (const flavor of ['javascript', 'swift', 'vim'] as const) {
      expect(rows('', '', flavor)).toEqual([
        { start: 0, end: 0, children: [], badge: 'literal', glyph: '∅', label: 'Insert nothing: each match is deleted' },
      ]);
    }
  });

  it('covers the template in order, one flat row per item, errors marked', () => {
    const out = rows('a$1$2', '(x)', 'javascript');
    expect(out.map((r) => [r.start, r.end, r.badge, r.glyph, r.warn ?? false, r.children.length])).toEqual([
      [0, 1, 'literal', undefined, false, 0],
      [1, 3, 'backref', '$1', false, 0],
      [3, 5, 'error', '$2', true, 0],
    ]);
    expect(out[2].label).toBe('There is no group 2, so this inserts “$2” literally');
  });

  it('maps rows read from a decoded template back onto the editor’s text', () => {
    // VBScript reads the decoded template; each row spans what it came from in the editor.
    const out = rows('\\t$1\\u0041$$', '(x)', 'vbscript', true);
    expect(out.map((r) => [r.start, r.end, r.label])).toEqual([
      [0, 2, 'Insert a space'],
      [2, 4, 'Insert the text captured by group 1'],
      [4, 10, 'Insert “A” literally'],
      [10, 12, 'Insert a dollar sign'],
    ]);
    expect(rows('a\\n', '', 'swift', true)).toMatchObject([{ start: 0, end: 3, label: 'Insert “a\n” literally: Swift reads nothing in it (no groups, nor the match)' }]);
  });
});

// One row per syntax and wording: [flavor, pattern, template, escapes, label of the row at `index`, glyph?].
const wording: [FlavorId, string, string, boolean, number, string, string?][] = [
  ['javascript', '', '   ', false, 0, 'Insert 3 spaces'],
  ['javascript', '', '\t', false, 0, 'Insert a space'],
  ['javascript', '(?<n>x)', '$<x', false, 0, 'No closing “>”, so “$<” is inserted literally', '$<'],
  ['javascript', '(x)', '$<n>', false, 0, 'The pattern has no named groups, so “$<n>” is inserted literally', '$<>'],
  ['javascript', '(?<n>x)', '$<m>', false, 0, 'There is no group named “m”, so this inserts nothing', '$<>'],
  ['javascript', '(?<n>x)', '$<n>', false, 0, 'Insert the text captured by group “n” (group 1)', '$<>'],
  ['javascript', '', '\\t', true, 0, 'Insert a tab', '\\t'],
  ['javascript', '', '\\x41', true, 0, 'Insert “A” (character U+0041)', '\\x41'],
  ['javascript', '', "$&$`$'$$", false, 1, 'Insert all text before the match', '$`'],
  ['cpp-ecmascript', '', '$&', false, 0, 'Insert the whole match', '$&'],
  ['pcre2', '(x)', '${1:+yes:no}', true, 0, 'If group 1 took part in the match insert “yes”, otherwise “no”', '${:}'],
  ['pcre2', '(x)', '${1:-}', true, 0, 'Insert the text captured by group 1, or nothing if it didn’t take part in the match'],
  ['pcre2', '', '$9', false, 0, 'There is no group 9: PCRE2 reports an error'],
  ['pcre2', '', '\\U', true, 0, 'Upper-case what is inserted from here on, until \\E', '\\U'],
  ['pcre2', '', '$*MARK', false, 0, 'Insert the name of the last (*MARK) or other named verb passed', '$*'],
  ['go', '(x)', '$1x', false, 0, 'There is no group “1x”, so this inserts nothing; write ${1}x for group 1 followed by “x”'],
  ['rust', '', '$$', false, 0, 'Insert a dollar sign', '$$'],
  ['re2', '', '\\q', false, 0, 'RE2 reads only \\0 to \\9 and \\\\ after a backslash: it refuses this replacement (turn on \\n for \\n and the like)'],
  ['re2', '', '\\3', false, 0, 'There is no group 3: RE2 refuses this replacement'],
  ['python', '(x)', '\\g<1>', false, 0, 'Insert the text captured by group 1'],
  ['posix-ere', '', '\\2', false, 0, 'There is no group 2: sed refuses this, and here it inserts nothing'],
  ['lua', '', '%1', false, 0, 'Insert the whole match (the pattern has no captures, so %1 is all of it)'],
  ['lua', '(x)', '%5', false, 0, 'There is no capture 5: Lua refuses this (invalid capture index)'],
  ['lua', '', '%%', false, 0, 'Insert a percent sign'],
  ['vim', '', '\\r', false, 0, 'Break the line here'],
  ['vim', '', '~', false, 0, 'Insert the previous replacement (in a fresh Vim there is none, so nothing)'],
  ['vim', '', '\\=x', false, 0, 'A Vim script expression: Glimmet doesn’t run Vim script, so this inserts nothing', '\\='],
  ['vim', '', '\\U', false, 0, 'Upper-case what is inserted from here on, until \\e'],
  ['ruby', '(?<n>x)', '\\1', false, 0, 'Inserts nothing: with named groups, Ruby’s plain groups don’t capture, so \\1 has nothing (use \\k<name>)'],
  ['ruby', '(?<n>x)', '\\k<n>', false, 0, 'Insert the text captured by group “n” (group 1)', '\\k<>'],
  ['ruby', '', '\\+', false, 0, 'Insert what the last group that matched captured'],
  ['perl', '(x)', '\\1', false, 0, 'Insert the text captured by group 1 (\\1 is $1 in s///; better written as $1)'],
  ['perl', '', '$x', false, 0, 'Perl’s variable $x, filled in here: its value has nothing to do with the match (write \\$ for a dollar sign, \\@ for an at sign)'],
  ['perl', '', '\\Q', false, 0, 'Put a backslash before every character from here on that isn’t a letter, digit or _, until \\E'],
  ['perl', '', '$^N', false, 0, 'Insert what the group that closed last captured'],
  ['emacs', '', '\\?', false, 0, 'M-x replace-regexp asks you to edit the replacement here, for each match; Emacs* can’t ask'],
  ['emacs', '', '\\q', false, 0, 'Invalid use of `\\\' in replacement text: only \\&, \\1 to \\9 and \\\\ take a backslash'],
  ['dotnet', '', '$_', false, 0, 'Insert the whole text searched'],
  ['dotnet', '', '${x}', false, 0, 'There is no such group, so .NET inserts “${x}” as it is'],
  ['vbscript', '', '$+', false, 0, 'Insert the whole match (the last group, with none)'],
  ['vbscript', '(x)', '$+', false, 0, 'Insert the text captured by the last group'],
  ['java', '', '\\$', false, 0, 'Insert “$” as it is'],
  ['icu', '(x)', '$1', false, 0, 'Insert the text captured by group 1'],
  ['swift', '', '$1', false, 0, 'Insert “$1” literally: Swift reads nothing in it (no groups, nor the match)'],
];

describe('explainReplacement: wording', () => {
  it.each(wording)('%s /%s/ %s (escapes %s) row %i', (flavor, pattern, template, escapes, index, label, glyph) => {
    const out = rows(template, pattern, flavor, escapes);
    expect(out[index]?.label, JSON.stringify(out)).toBe(label);
    if (glyph !== undefined) expect(out[index].glyph).toBe(glyph);
    if (out[index].badge === 'error') expect(out[index].warn).toBe(true);
  });
});

describe('explainReplacement: a named reference’s badge', () => {
  // [flavor, the template's references by name, what each badge shows]
  const cases: [FlavorId, string, string[]][] = [
    ['pcre2', '${year}-${month}-${d}', ['${}', '${}', '${d}']],
    ['dotnet', '${month}', ['${}']],
    ['go', '${month}', ['${}']],
    ['java', '${month}', ['${}']],
    ['icu', '${month}', ['${}']],
    ['rust', '${month}', ['${}']],
    ['python', '\\g<month>\\g<d>', ['\\g<>', '\\g<d>']],
    ['javascript', '$<month>', ['$<>']],
    ['ruby', '\\k<month>', ['\\k<>']],
    ['perl', '$+{month}', ['$+{}']],
  ];
  it.each(cases)('%s %s shows its own form, not the badge kind’s', (flavor, template, shown) => {
    const pattern = flavor === 'python' ? '(?P<year>1)(?P<month>2)(?P<d>3)' : '(?<year>1)(?<month>2)(?<d>3)';
    const badges = rows(template, pattern, flavor, false)
      .filter((row) => row.badge === 'backref')
      .map((row) => badgeGlyph(row.badge, row.glyph));
    expect(badges).toEqual(shown);
  });
});
