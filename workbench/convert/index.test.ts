import { describe, expect, it, vi } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { flavorIds, isPomsky, type FlavorId } from '../../flavors/registry';
import * as general from './general';
import {
  applyEdits, conversionChanged, convertPattern, firstParseError, renameLabel, routeOf, stripAsciiOptions, type ConversionResult,
} from './index';
import { checkRow, type ConversionRow } from './test-table';

describe('front door', () => {
  const rows: ConversionRow[] = [
    // ICU's w and Swift's w
    ['icu', 'java', '\\Bx', 'w', '\\Bx', null, ['differs:\\b in ICU follows Unicode’s word boundaries, where “don’t” is one word; in Java it’s simply between a word character and another']],
    ['icu', 'java', '\\Bx', '', '\\Bx', null, ['!Unicode’s word boundaries']],
    ['icu', 'pcre2', 'x', 'w', 'x', '', ['!word boundaries']],
  ];
  it.each(rows)('%s → %s %s /%s', (...row) => checkRow(row));

  it.each([
    ['icu', 'swift', 'a', 'w', false],
    ['icu', 'swift', 'a', '', true],
    ['swift', 'icu', '\\bword', '', true],
    ['swift', 'icu', '\\bword', 'w', false],
  ] as const)('%s → %s %s /%s ends in w: %s', (from, to, pattern, flags, endsInW) => {
    expect(convertPattern({ pattern, flags }, from, to).flags.endsWith('w')).toBe(endsInW);
  });

  it('returns the input untouched for the same flavor, even when it does not parse', () => {
    const input = { pattern: '(a[', flags: 'gz', replacement: '$9', replacementEscapes: false };
    expect(convertPattern(input, 'pcre2', 'pcre2')).toEqual({ ...input, notes: [], changed: false });
    expect(convertPattern({ pattern: 'a', flags: '' }, 'go', 'go')).toEqual({ pattern: 'a', flags: '', notes: [], changed: false });
  });

  it('never raises: a fault of the converter gives the input back with a note', () => {
    const spy = vi.spyOn(general, 'convertGeneral').mockImplementation(() => {
      throw new Error('broken');
    });
    try {
      const result = convertPattern({ pattern: 'a+', flags: 'g', replacement: 'x' }, 'pcre2', 'go');
      expect(result).toEqual({ pattern: 'a+', flags: 'g', replacement: 'x', notes: [{ message: 'Not converted: broken', severity: 'lost' }], changed: false });
    } finally {
      spy.mockRestore();
    }
  });

  it.each([
    ['only in a class', '[a\\p{', 'pcre2'],
    ['only in a condition', '(?(?=a\\p{)b|c)', 'pcre2'],
    ['in a repeated group of the second alternative', 'x|(?:a(b\\p{)+)', 'pcre2'],
    ['after a fine one', 'a\\', 'pcre2'],
  ])('firstParseError finds an error %s', (_, pattern, flavor) => {
    const root = parsePattern(pattern, '', flavor).root;
    expect(firstParseError(root)).toEqual(expect.any(String));
  });
  it('firstParseError of a sound tree is null', () => {
    expect(firstParseError(parsePattern('(?(1)a|[b-c])(x)', '', 'pcre2').root)).toBeNull();
  });

  const base: ConversionResult = { pattern: 'a', flags: '', notes: [], changed: false };
  it.each([
    [{ pattern: 'a', flags: '' }, { ...base, replacement: '' }, true],
    [{ pattern: 'a', flags: '' }, { ...base, replacementEscapes: false }, false],
    [{ pattern: 'a', flags: '', replacementEscapes: true }, base, true],
    [{ pattern: 'a', flags: 'i' }, base, true],
  ])('conversionChanged %#', (input, result, changed) => expect(conversionChanged(input, result)).toBe(changed));

  it.each([
    ['(?aDaSaW)\\w+', 'gu', 'ruby', '\\w+', 'g'],
    ['(?aDaSaW)[[:alpha:]]', 'gu', 'ruby', '(?aDaSaW)[[:alpha:]]', 'gu'],
    ['(?aDaSaWaP)[[:alpha:]]', 'gu', 'ruby', '[[:alpha:]]', 'g'],
    ['(?aDaSaW)\\w+', 'gu', 'pcre2', '(?aDaSaW)\\w+', 'gu'],
    ['(?aDaS)\\w+', 'gu', 'ruby', '(?aDaS)\\w+', 'gu'],
  ] as const)('stripAsciiOptions %s /%s to %s', (pattern, flags, to, expected, expectedFlags) => {
    const out = stripAsciiOptions({ ...base, pattern, flags }, to);
    expect([out.pattern, out.flags]).toEqual([expected, expectedFlags]);
  });

  it('applies edits in one pass whatever their order', () => {
    expect(applyEdits('abcdef', [{ start: 4, end: 5, text: 'E' }, { start: 0, end: 1, text: '' }, { start: 2, end: 2, text: '+' }])).toBe('b+cdEf');
  });
  it('renames a label only as a whole word', () => {
    const notes = renameLabel([{ message: 'PCRE2 has no \\G; PCRE23 is no flavor', severity: 'lost' }], 'PCRE2', 'Vim');
    expect(notes[0].message).toBe('Vim has no \\G; PCRE23 is no flavor');
  });
});

describe('routes over every pair', () => {
  const ids = flavorIds.filter((id) => !isPomsky(id));
  const drivers: FlavorId[] = ['vim', 'ruby', 'perl', 'swift', 'emacs', 'vbscript', 'lua'];
  it('takes each of the 576 pairs to the row the table gives', () => {
    expect(ids).toHaveLength(24);
    const table: string[] = [];
    for (const from of ids) {
      for (const to of ids) {
        const expected =
          from === to
            ? 'same'
            : drivers.find((d) => d === from || d === to) ?? (from.startsWith('cpp-') || to.startsWith('cpp-') ? 'cpp' : 'general');
        if (routeOf(from, to) !== expected) table.push(`${from}→${to}: ${routeOf(from, to)}, not ${expected}`);
      }
    }
    expect(table).toEqual([]);
  });
  it.each([
    ['vim', 'ruby', 'vim'],
    ['ruby', 'vim', 'vim'],
    ['cpp-grep', 'python', 'cpp'],
    ['python', 'posix-bre', 'general'],
    ['emacs', 'lua', 'emacs'],
    ['lua', 'cpp-basic', 'lua'],
  ] as const)('%s → %s goes to %s', (from, to, route) => expect(routeOf(from, to)).toBe(route));
});
