import { describe, expect, it } from 'vitest';
import type { FlavorId } from '../../flavors/registry';
import { convertPattern } from './index';
import { NoteList } from './records';
import { readReplacementParts, writeReplacement } from './replacement';

describe('replacement conversion', () => {
  // [from, to, pattern, template, escapes, expected template, expected escapes, note piece]
  const rows: [FlavorId, FlavorId, string, string, boolean, string, boolean | undefined, string?][] = [
    ['javascript', 'python', '(a)(b)', '$1-$2', false, '\\g<1>-\\g<2>', undefined],
    ['javascript', 'pcre2', '(a)', '$1x', false, '${1}x', undefined],
    ['pcre2', 'javascript', '(a)', '${1}0', false, '$010', undefined],
    ['pcre2', 'java', '(a)', '${1}0', false, '$10', undefined, 'In Java a digit right after $1 can be read as part of the group number'],
    ['pcre2', 'javascript', 'a', '$0', false, '$&', undefined],
    ['pcre2', 'python', 'a', '$0', false, '\\g<0>', undefined],
    ['pcre2', 'go', 'a', '$0', false, '${0}', undefined],
    ['pcre2', 're2', 'a', '$0', false, '\\0', undefined],
    ['javascript', 'python', 'a', 'a$$b', false, 'a$b', undefined],
    ['javascript', 'java', 'a', 'a$$b', false, 'a\\$b', undefined],
    ['javascript', 'pcre2', 'a', 'a$$b', false, 'a$$b', undefined],
    ['javascript', 'go', 'a', '[$`]', false, '[]', undefined, 'Go replacements can’t insert the text before the match'],
    ['javascript', 'posix-ere', 'a', "$'", false, '', undefined, 'POSIX ERE replacements can’t insert the text after the match'],
    ['javascript', 'go', 'a', 'x\ty', false, 'x\\ty', true],
    ['javascript', 'posix-ere', 'a', 'x\ty&', false, 'x\\ty\\&', undefined],
    ['javascript', 'python', 'a', 'x\\y', false, 'x\\\\y', undefined],
    ['javascript', 'go', 'a', 'x\\ny', true, 'x\\ny', true],
    ['javascript', 'rust', 'a', '\\\\', true, '\\', undefined],
    ['dotnet', 'javascript', '(a)(b)(c)', '$+', false, '$+', undefined, 'JavaScript replacements have no $+'],
    ['pcre2', 'javascript', '(a)', '\\U$1', true, '\\U$1', undefined, 'JavaScript replacements have no case changes like \\U'],
    ['pcre2', 'posix-ere', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)', '$12', false, '\\12', undefined, 'POSIX ERE replacements (sed’s) refer to groups \\1 to \\9 only'],
    ['pcre2', 're2', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)', '$12', false, '\\12', undefined, 'RE2 replacements refer to groups \\1 to \\9 only'],
    ['pcre2', 'javascript', '(?<n>a)', '${n}!', false, '$<n>!', undefined],
    ['pcre2', 'python', '(?<n>a)', '${n}', false, '\\g<n>', undefined],
    ['dotnet', 'pcre2', '(?<n>a)(b)', '$1$2', false, '$2${n}', undefined],
    ['pcre2', 'dotnet', '(?<n>a)(b)', '$1$2', false, '${n}$1', undefined],
    ['javascript', 'posix-ere', '(?:a)(b)', '$1', false, '\\2', undefined],
  ];
  it.each(rows)('%s → %s /%s/ %s', (from, to, pattern, template, escapes, expected, expectedEscapes, note) => {
    const result = convertPattern({ pattern, flags: '', replacement: template, replacementEscapes: escapes }, from, to);
    expect(result.replacement).toBe(expected);
    expect(result.replacementEscapes).toBe(expectedEscapes);
    if (note) expect(result.notes.map((n) => n.message)).toContain(note);
  });

  it('keeps an absent template absent and its escapes switch as it was', () => {
    const result = convertPattern({ pattern: 'a', flags: '', replacementEscapes: true }, 'pcre2', 'javascript');
    expect('replacement' in result).toBe(false);
    expect(result.replacementEscapes).toBe(true);
  });

  it.each([
    ['vbscript', '$+', [{ kind: 'group', group: { number: 3 } }]],
    ['vbscript', '$_', [{ kind: 'other', text: '$_', what: '$_ (the whole text)' }]],
    ['ruby', '\\\\\\+', [{ kind: 'text', value: '\\' }, { kind: 'other', text: '', what: 'the last group that matched (\\+)' }]],
    ['swift', 'a\\tb', [{ kind: 'text', value: 'a\tb' }]],
    ['lua', '%%%1', [{ kind: 'text', value: '%' }, { kind: 'group', group: { number: 1 } }]],
    ['perl', '$+', [{ kind: 'other', text: '', what: 'the last group that matched ($+)' }]],
  ] as const)('reads a %s template %s', (syntax, template, parts) => {
    const groups = [{ number: 1 }, { number: 2 }, { number: 3 }];
    expect(readReplacementParts(template, groups, true, syntax)).toEqual(parts);
  });

  it('notes each missing construct once, as lost', () => {
    const notes = new NoteList();
    writeReplacement([{ kind: 'before' }, { kind: 'before' }], 'java', notes.note);
    expect(notes.notes).toEqual([{ message: 'Java replacements can’t insert the text before the match', severity: 'lost' }]);
  });
});
