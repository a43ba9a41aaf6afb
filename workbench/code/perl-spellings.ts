// Spellings of Perl replacements, each with what Perl does when it interpolates it: the unit tests
// hold the reader to them, and the generated-code tests run them in Perl, where a command
// (`touch PWN`) leaves a file behind when it runs. A spelling that runs must be noted; a plain one
// must not; one the reader can't prove plain is noted though nothing of it runs.

/** What Perl does with a replacement: runs code in it, runs none but isn't provably plain, or reads it as plain. */
export type PerlReading = 'runs' | 'unproven' | 'plain';

export const perlReplacementSpellings: readonly (readonly [string, PerlReading])[] = [
  // Blocks after @ and $, in any spacing
  ['@{[ `touch PWN` ]}', 'runs'],
  ['@{ [ `touch PWN` ] }', 'runs'],
  ['${\\ `touch PWN`}', 'runs'],
  ['${ \\ `touch PWN` }', 'runs'],
  ['@{sub{ `touch PWN` }->()}', 'runs'],
  ['@{\n[ `touch PWN` ]}', 'runs'],
  ['$ {\\ `touch PWN`}', 'runs'],
  ['$${\\ `touch PWN`}', 'runs'],
  ['$#{[ `touch PWN` ]}', 'runs'],
  ['x\\\\@{[ `touch PWN` ]}', 'runs'],
  // An escape that takes the backslash, or the character, that seemed to hide the sigil
  ['\\c\\@{[`touch PWN`]}', 'runs'],
  ['\\c\\${\\`touch PWN`}', 'runs'],
  ['\\c@{[`touch PWN`]}', 'unproven'],
  // Subscripts of an interpolated variable
  ['$x[ `touch PWN` ]', 'runs'],
  ['$1[ `touch PWN` ]', 'runs'],
  ['\\1[`touch PWN`]', 'runs'],
  ['$h{ `touch PWN` }', 'runs'],
  ['$+{ `touch PWN` }', 'runs'],
  ['$-[ `touch PWN` ]', 'runs'],
  ['$x->[ `touch PWN` ]', 'runs'],
  ['$x[0]{ `touch PWN` }', 'runs'],
  ['$$x[ `touch PWN` ]', 'runs'],
  ['@x[ `touch PWN` ]', 'runs'],
  ['${name[ `touch PWN` ]}', 'runs'],
  ['$-[0][`touch PWN`]', 'runs'],
  // Names that begin or end with ::, and Perl's old package separator
  ['$main::{`touch PWN`}', 'runs'],
  ['$::x[`touch PWN`]', 'runs'],
  ['$::{`touch PWN`}', 'runs'],
  ['$x::[`touch PWN`]', 'runs'],
  ['@::x[`touch PWN`]', 'runs'],
  ["$'x[`touch PWN`]", 'runs'],
  ["$x'y[`touch PWN`]", 'runs'],
  // Marks and connectors go on with a name under `use utf8`; a joiner doesn't
  ['$x\u0301[`touch PWN`]', 'runs'],
  ['$x\u203f[`touch PWN`]', 'runs'],
  ['$x\u0903[`touch PWN`]', 'runs'],
  ['$é[`touch PWN`]', 'runs'],
  ['$x\u200d[`touch PWN`]', 'unproven'],
  // Caret and punctuation variables, and blanks after the sigil
  ['$^W[`touch PWN`]', 'runs'],
  ['${^W}[`touch PWN`]', 'unproven'],
  ['$$[`touch PWN`]', 'runs'],
  ['$&[`touch PWN`]', 'runs'],
  ['@-[`touch PWN`]', 'runs'],
  ['$ x[`touch PWN`]', 'runs'],
  ['$\nx[`touch PWN`]', 'runs'],
  // After escapes
  ['\\N{U+41}@{[`touch PWN`]}', 'runs'],
  ['\\Q@{[`touch PWN`]}\\E', 'runs'],
  ['\\u${\\`touch PWN`}', 'runs'],
  ['\\0@{[`touch PWN`]}', 'runs'],
  // Variables the reader can't prove plain, though nothing of them runs
  ['$x[-1] $x[$i] $h{$k} $h{\'a key\'}', 'unproven'],
  ['$name\'s $pkg::name', 'unproven'],
  ['@$ref and ${$ref}', 'unproven'],
  ['${name}[ `touch PWN` ]', 'unproven'],
  ['${1}[`touch PWN`]', 'unproven'],
  ['$1::{`touch PWN`}', 'unproven'],
  ['100% {braces} [brackets] $ at the end', 'unproven'],
  // Plain references and text
  ['$1', 'plain'],
  ['${1}', 'plain'],
  ['${ 1 }', 'plain'],
  ['$+{name}', 'plain'],
  ['$+{ name }', 'plain'],
  ['$-[0] and $+[1]', 'plain'],
  ['$&$`$\'', 'plain'],
  ['${^MATCH}', 'plain'],
  ['@{^CAPTURE}', 'plain'],
  ['$1-$2 $1:$2 $1\'s ${1}é $1é', 'plain'],
  ['$name and @array and @{array}', 'plain'],
  ['$x [`touch PWN`]', 'plain'],
  ['mail user@example.com', 'plain'],
  ['\\t\\x{41}\\N{U+263A}\\Uup\\E a/b', 'plain'],
  ['\\@{[ `touch PWN` ]} \\${\\ `touch PWN` }', 'plain'],
  ['@ {[ `touch PWN` ]}', 'plain'],
  ['100% {braces} [brackets] and a final $', 'plain'],
];

/** Variables and escapes that a subscript or an arrow may follow. */
const heads = [
  '$x', '$1', '$&', '$`', "$'", '$+', '$-', '$$', '$$x', '$::x', '$main::x', '$main::', '$x::', "$'x", "$x'y", '$^W', '${^W}',
  '${^CAPTURE}', '$x\u0301', '$x\u203f', '$x\u0903', '$x\u200d', '$é', '$ x', '$\nx', '$#x', '${x}', '${ x }', '${1}', '$+{n}',
  '$-[0]', '@x', '@::x', '@x::y', '@{x}', '@{^CAPTURE}', '@-', '@+', '@$x', '\\1', '\\c\\$x', '\\c\\@x',
];
const tails = ['[`touch PWN`]', '{`touch PWN`}', '->[`touch PWN`]', '->{`touch PWN`}'];
/** Escapes that a block may follow. */
const escapes = [
  '', '\\c\\', '\\\\', 'x\\\\', '\\N{U+41}', '\\N{LATIN CAPITAL LETTER A}', '\\x41', '\\x{41}', '\\o{101}', '\\0', '\\1', '\\Q',
  '\\U', '\\u', '\\t', '\\c?', '\\cA', '\\/',
];
const blocks = ['@{[`touch PWN`]}', '${\\`touch PWN`}', '@{ [ `touch PWN` ] }', '$#{[`touch PWN`]}', '@{sub{`touch PWN`}->()}'];

/** Every variable above with every subscript, and every escape with every block: none is plain. */
export const perlSpellingsAfterHeads: readonly string[] = [
  ...heads.flatMap((head) => tails.map((tail) => head + tail)),
  ...escapes.flatMap((escape) => blocks.map((block) => escape + block)),
];
