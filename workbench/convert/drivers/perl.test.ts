// The Perl driver: Perl's syntax to PCRE2 and back by edits on the text, its notes, its
// template, and chains through PCRE2.
import { describe, expect, it } from 'vitest';
import { convertPattern } from '../index';
import { checkRow, type ConversionRow } from '../test-table';

describe('Perl to PCRE2', () => {
  it.each<ConversionRow>([
    ['perl', 'pcre2', 'a{3,2}', 'g', '(?!)(?:a)', 'gu'],
    ['perl', 'pcre2', '(?=x)*', 'g', '(?:(?=x))?', 'gu'],
    ['perl', 'pcre2', '(?=x)*?a', 'g', '(?:(?=x))??a', 'gu'],
    ['perl', 'pcre2', '\\b+', 'g', '(?:\\b)', 'gu'],
    ['perl', 'pcre2', '\\b{wb}x', 'g', '\\bx', 'gu', ['differs:PCRE2 has no \\b{wb}']],
    ['perl', 'pcre2', 'x\\b{gcb}', 'g', 'x\\b{gcb}', 'gu', ['lost:PCRE2 has no \\b{gcb} (Unicode’s grapheme cluster boundaries)']],
    ['perl', 'pcre2', 'a', 'gimsxn', 'a', 'guimsxn'],
    ['perl', 'pcre2', '\\p{ L }[\\p{ Lu }]', 'g', '\\p{L}[\\p{Lu}]', 'gu'],
    ['perl', 'pcre2', '\\x{41}\\o{101}\\N{U+41}{', 'g', '\\x{41}\\x{41}\\x{41}\\{', 'gu'],
    ['perl', 'pcre2', 'a\\jb{c', 'g', 'ajb\\{c', 'gu'],
    ['perl', 'pcre2', '(?aai-x:a)(?l)', 'g', '(?ai-x:a)', 'gu', ['differs:Perl’s (?aa)', 'differs:Perl’s (?l)']],
    ['perl', 'pcre2', '\\x{110000}', 'g', '\\x{110000}', 'gu', ['lost:PCRE2 has no characters beyond Unicode, like \\x{110000}']],
    ['perl', 'pcre2', '(?<n>a)|(?<n>b)', 'g', '(?<n>a)|(?<n>b)', 'guJ'],
    ['perl', 'pcre2', 'straße', 'gi', 'straße', 'gui', ['differs:Ignoring case, Perl lets ß match ss']],
    // Notes on Perl's own matching.
    ['perl', 'pcre2', '(?=a?)b', 'g', '(?=a?)b', 'gu', ['differs:Perl misses matches here']],
    ['perl', 'pcre2', '(a)+', 'g', '(a)+', 'gu', ['differs:What a group inside a repeated group captured']],
    ['perl', 'pcre2', '(?!(a))', 'g', '(?!(a))', 'gu', ['differs:Perl keeps what a group in a negative lookahead captured']],
    ['perl', 'pcre2', '\\1(a)', 'g', '\\1(a)', 'gu', ['lost:A backreference comes before its group closes']],
    ['perl', 'posix-ere', '[^a]', 'gm', '[^a]', 'gm', ['differs:Perl’s [^…] and \\W take line breaks']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});

describe('PCRE2 to Perl', () => {
  it.each<ConversionRow>([
    ['pcre2', 'perl', '\\Qa.b\\E', 'g', 'a\\.b', 'g'],
    ['pcre2', 'perl', '\\Qa\\b', 'g', 'a\\\\b', 'g'],
    ['pcre2', 'perl', '\\w+', 'g', '(?a)\\w+', 'g'],
    ['pcre2', 'perl', '\\w+', 'gu', '\\w+', 'g'],
    ['pcre2', 'perl', '(*UCP)abc', 'g', 'abc', 'g', ['lost:Perl has no (*UCP)']],
    ['pcre2', 'perl', '(?U)a(?J:b)', 'g', 'a(?:b)', 'g', ['lost:Perl has no inline U']],
    ['pcre2', 'perl', '(?<n>a)(?(n)b)', 'g', '(?<n>a)(?(<n>)b)', 'g'],
    ['pcre2', 'perl', '(a)(?(-1)b)', 'g', '(a)(?(1)b)', 'g'],
    ['pcre2', 'perl', '\\g<1>(a)\\g<n>(?<n>b)', 'g', '(?1)(a)(?&n)(?<n>b)', 'g'],
    ['pcre2', 'perl', 'a(?C1)b', 'g', 'ab', 'g', ['lost:Perl has no callouts']],
    ['pcre2', 'perl', '{x', 'g', '\\{x', 'g'],
    ['pcre2', 'perl', 'a', 'gimsxnUJ', 'a', 'gimsxn', ['lost:Perl has no U option']],
    ['pcre2', 'perl', '\\p{Xan}', 'gu', '\\p{Xan}', 'g', ['lost:Perl has no \\p{Xan}, PCRE2’s own']],
  ])('%s → %s %j /%s', (...row) => checkRow(row));

  it.each([
    ['javascript', '(a)', '$1.00@', '${1}.00\\@'],
    ['pcre2', '(?<n>a)', '${n}$0\t', '$+{n}$&\\t'],
    ['pcre2', '(a)', "$`x$'", "$`x$'"],
  ] as const)('writes a %s template %j for Perl', (from, pattern, replacement, expected) => {
    expect(convertPattern({ pattern, flags: 'g', replacement }, from, 'perl').replacement).toBe(expected);
  });
});

describe('chains through PCRE2', () => {
  it.each<ConversionRow>([
    ['perl', 'javascript', '\\x{41}\\d', 'g', 'A\\d', 'g'],
    ['javascript', 'perl', '\\d', 'g', '(?a)\\d', 'g'],
  ])('%s → %s %j /%s', (...row) => checkRow(row));
});
