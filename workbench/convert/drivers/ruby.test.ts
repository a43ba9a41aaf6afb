// The Ruby driver: Onigmo's syntax to PCRE2 and back by edits on the text, its notes, its
// template, and chains through PCRE2.
import { describe, expect, it } from 'vitest';
import { NoteList } from '../records';
import { checkRow, type ConversionRow } from '../test-table';
import { convertPattern } from '../index';
import { noteRubyMatching } from './ruby';

describe('Ruby to PCRE2', () => {
  it.each<ConversionRow>([
    ['ruby', 'pcre2', '\\h\\d', 'g', '[0-9a-fA-F][0-9]', 'gu'],
    ['ruby', 'pcre2', '\\H\\W', 'g', '[^0-9a-fA-F][^0-9A-Za-z_]', 'gu'],
    ['ruby', 'pcre2', '(?u)\\d', 'g', '\\d', 'gu', ['differs:Ruby’s (?a), (?d) and (?u)']],
    ['ruby', 'pcre2', '[\\d\\D]', 'g', '[0-9\\D]', 'gu', ['differs:PCRE2 can’t put Ruby’s ASCII \\D inside a class']],
    ['ruby', 'pcre2', '[a-z&&[^aeiou]]', 'g', '(?:(?=[^aeiou])[a-z])', 'gu'],
    ['ruby', 'pcre2', '[^a-c&&b]', 'g', '(?:(?!(?=[b])[a-c])[\\s\\S])', 'gu'],
    ['ruby', 'pcre2', '^a', 'm', '^a', 'mus'],
    ['ruby', 'pcre2', 'a**', 'g', '(?:a*)*', 'gu'],
    ['ruby', 'pcre2', '\\u00e9\\C-a\\j', 'g', '\\x{e9}\\x{1}j', 'gu'],
    ['ruby', 'pcre2', 'a\\jb', 'g', 'ajb', 'gu'],
    ['ruby', 'pcre2', '(?m-i:a)(?a)b', 'g', '(?s-i:a)b', 'gu'],
    ['ruby', 'pcre2', '(?~abc)', 'g', '(?~abc)', 'gu', ['lost:absent operator']],
    ['ruby', 'pcre2', '\\1(a)', 'g', '\\1(a)', 'gu', ['lost:\\1 refers to a group that isn’t closed']],
    ['ruby', 'pcre2', '(a)\\k<1>\\k<-1>', 'g', '(a)\\g{1}\\g{1}', 'gu'],
    ['ruby', 'pcre2', '(?<n>a)(?<n>b)', 'g', '(?<n>a)(?<n>b)', 'gunJ'],
    ['ruby', 'pcre2', 'straße', 'gi', 'straße', 'gui', ['differs:Ignoring case, Ruby lets ß match ss']],
    // Notes on the target's side.
    ['ruby', 'java', '^a', 'gm', '^a', 'gms', ['differs:Java’s ^ (with MULTILINE)']],
    ['ruby', 'go', 'a\\d', 'g', 'a[0-9]', 'g'],
    ['ruby', 'pcre2', '(?-)a(?-i-m:b)(?--)c', 'g', 'a(?-is:b)c', 'gu'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});

describe('PCRE2 to Ruby', () => {
  it.each<ConversionRow>([
    ['pcre2', 'ruby', '^a$', 'g', '\\Aa\\Z', 'g'],
    ['pcre2', 'ruby', '^a$', 'gm', '^a$', 'g'],
    ['pcre2', 'ruby', '(?m)^a(?-m)$', 'g', '^a\\Z', 'g'],
    ['pcre2', 'ruby', '(?)a(?-)b(?-:c)', 'g', 'ab(?:c)', 'g'],
    ['pcre2', 'ruby', '(?<y>a)(b)\\2', 'g', '(?<y>a)(?<_2>b)\\k<_2>', 'g', ['lost:Ruby doesn’t capture unnamed groups']],
    ['pcre2', 'ruby', '\\h+', 'g', '[\\t \\u00A0\\u1680\\u180E\\u2000-\\u200A\\u202F\\u205F\\u3000]+', 'g'],
    ['pcre2', 'ruby', '[\\v]', 'g', '[\\n\\v\\f\\r\\u0085\\u2028\\u2029]', 'g'],
    ['pcre2', 'ruby', 'a', 'gsx', 'a', 'gmx'],
    ['pcre2', 'ruby', 'a', 'gn', 'a', 'g', ['lost:Ruby has no n option']],
    ['pcre2', 'ruby', '\\Qa.b\\E', 'g', '\\Qa.b\\E', 'g', ['lost:Ruby has no \\Q…\\E']],
    ['pcre2', 'ruby', '[[:alpha:]]\\b', 'g', '(?a:[[:alpha:]])(?a:\\b)', 'g'],
    ['pcre2', 'ruby', '\\x{e9}\\N', 'g', '\\u{e9}[^\\n]', 'g'],
    ['pcre2', 'ruby', '(?s-m:a)(?iJ)', 'g', '(?m:a)(?i)', 'g', ['lost:Ruby has no inline J flag']],
    ['pcre2', 'ruby', '\\w+', 'gu', '(?u)\\w+', 'g'],
    ['pcre2', 'ruby', 'a)', 'g', 'a)', 'g', ['lost:Not converted: ']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it('names the unnamed groups in a template too', () => {
    const result = convertPattern({ pattern: '(?<y>a)(b)', flags: 'g', replacement: '$2-$0-$1' }, 'pcre2', 'ruby');
    expect(result.replacement).toBe('\\k<_2>-\\0-\\k<y>');
  });
});

describe('the notes on Onigmo’s matching', () => {
  it.each([
    ['a$(?<=a)', '', 'lookbehind right after the end'],
    ['\\R+', '', 'A repeated \\R'],
    ['\\b.*', 'm', '.* or .+ right after \\b'],
    ['\\B(?=x).+', 'm', '.* or .+ right after \\b'],
    ['(\\b(?=x)).*', 'm', '.* or .+ right after \\b'],
    ['[eé]', 'i', 'like [eé]'],
    ['(?i)[eé]', '', 'like [eé]'],
    ['a\\K', 'g', 'can match an empty string'],
  ])('%j /%s notes %j', (pattern, flags, piece) => {
    const list = new NoteList();
    noteRubyMatching(pattern, flags, list.note);
    expect(list.notes.map((n) => n.message).join('\n')).toContain(piece);
  });
  it.each([
    ['\\bx.*', 'm'],
    ['\\b.*', ''],
    ['[eé]', ''],
    ['[e][é]', 'i'],
    ['a$', ''],
  ])('%j /%s notes nothing', (pattern, flags) => {
    const list = new NoteList();
    noteRubyMatching(pattern, flags, list.note);
    expect(list.notes).toEqual([]);
  });
});

describe('chains through PCRE2', () => {
  it.each<ConversionRow>([
    ['go', 'ruby', '(?P<x>\\d)(a)', 'g', '(?<x>\\d)(?<_2>a)', 'g'],
    ['ruby', 'lua', '^\\h', 'g', '^[0-9a-fA-F]', 'g', ['lost:Lua has no multiline mode']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
