import { describe, expect, it } from 'vitest';
import { generateCode } from './generate';
import { perlReplacementIsPlain, perlReplacementNote } from './perl-interpolation';
import { perlReplacementSpellings, perlSpellingsAfterHeads } from './perl-spellings';

const perlNotes = (replacement: string, operation: 'replace' | 'tests' = 'replace') =>
  generateCode('perl', operation, {
    flavor: 'perl', pattern: 'a', flags: 'g', replacement, replacementEscapes: false, tests: { match: ['abc'], details: [{ replaced: 'xbc' }] },
  }).notes;

describe('a Perl replacement', () => {
  it.each(perlReplacementSpellings)('%j is plain only when Perl reads it so (%s)', (replacement, reading) => {
    expect(perlReplacementIsPlain(replacement)).toBe(reading === 'plain');
  });

  it.each(perlSpellingsAfterHeads)('%j is not plain', (replacement) => {
    expect(perlReplacementIsPlain(replacement)).toBe(false);
  });

  it.each(perlReplacementSpellings)('the Replace and Unit tests code of %j says so unless it is plain (%s)', (replacement, reading) => {
    expect(perlNotes(replacement).includes(perlReplacementNote)).toBe(reading !== 'plain');
    expect(perlNotes(replacement, 'tests').includes(perlReplacementNote)).toBe(reading !== 'plain');
  });

  // A bareword in an array subscript is a call; a block that never closes is refused by Perl,
  // and nothing about it is taken as plain; nor is an escape the reader doesn't know.
  it.each(['$x[fork]', '@{[ `id` ]', '${ \\ `id`', '\\w', '\\N{$x}'])('%j is not plain', (replacement) => {
    expect(perlReplacementIsPlain(replacement)).toBe(false);
  });

  it('is noted only in the code that holds it', () => {
    const request = { flavor: 'perl' as const, pattern: 'a', flags: 'g', replacement: '@{[ `id` ]}', replacementEscapes: false, tests: { match: ['abc'] } };
    for (const operation of ['test', 'find', 'tests'] as const) expect(generateCode('perl', operation, request).notes).not.toContain(perlReplacementNote);
  });

  // The code holds the replacement between the delimiters of s///, and is read as written there.
  it.each([
    ['a/b', true],
    ['a\\', true],
    ['\\c/@{[`id`]}', false],
  ] as const)('%j as written in s/// is plain: %s', (replacement, plain) => {
    expect(!perlNotes(replacement).includes(perlReplacementNote)).toBe(plain);
  });
});

describe('Perl literals', () => {
  it.each([
    ['a final backslash of the replacement', 'a', 'x\\', 'my $result = $text =~ s/$re/x\\\\/gr;'],
    ['a final backslash of the pattern', 'a\\', 'x', "my $re = qr'a\\\\';"],
    ['an escaped final backslash', 'a', 'x\\\\', 'my $result = $text =~ s/$re/x\\\\/gr;'],
  ])('%s stays inside its delimiters', (_what, pattern, replacement, line) => {
    const { code } = generateCode('perl', 'replace', { flavor: 'perl', pattern, flags: 'g', replacement, replacementEscapes: false });
    expect(code.split('\n')).toContain(line);
  });
});
