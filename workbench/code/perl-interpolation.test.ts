import { describe, expect, it } from 'vitest';
import { generateCode } from './generate';
import { perlReplacementRunsCode } from './perl-interpolation';
import { perlReplacementSpellings } from './perl-spellings';

const note = 'The replacement runs Perl code (@{[…]} or ${\\…}): read that code before you use it';

describe('a Perl replacement that runs code', () => {
  it.each(perlReplacementSpellings)('%j runs code: %s', (replacement, runs) => {
    expect(perlReplacementRunsCode(replacement)).toBe(runs);
  });

  it.each(perlReplacementSpellings)('the Perl code for %j says so: %s', (replacement, runs) => {
    const { notes } = generateCode('perl', 'replace', { flavor: 'perl', pattern: 'a', flags: 'g', replacement, replacementEscapes: false });
    expect(notes.includes(note)).toBe(runs);
  });

  // A bareword in an array subscript is a call; a block that never closes is refused by Perl,
  // and nothing about it is taken as plain.
  it.each(['$x[fork]', '@{[ `id` ]', '${ \\ `id`'])('%j is taken as code', (replacement) => {
    expect(perlReplacementRunsCode(replacement)).toBe(true);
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
