// Spellings of Perl replacements, each with whether Perl runs it as code when it interpolates it:
// the unit tests hold the reader to them, and the generated-code tests run them in Perl, where
// a command (`touch PWN`) leaves a file behind exactly when the row says it runs.

/** Replacements Perl runs as code when it interpolates them, and what it reads as plain text and variables. */
export const perlReplacementSpellings: readonly (readonly [string, boolean])[] = [
  // Blocks after @ and $, in any spacing
  ['@{[ `touch PWN` ]}', true],
  ['@{ [ `touch PWN` ] }', true],
  ['${\\ `touch PWN`}', true],
  ['${ \\ `touch PWN` }', true],
  ['@{sub{ `touch PWN` }->()}', true],
  ['@{\n[ `touch PWN` ]}', true],
  ['$ {\\ `touch PWN`}', true],
  ['$${\\ `touch PWN`}', true],
  ['$#{[ `touch PWN` ]}', true],
  ['x\\\\@{[ `touch PWN` ]}', true],
  // Subscripts of an interpolated variable
  ['$x[ `touch PWN` ]', true],
  ['$1[ `touch PWN` ]', true],
  ['$h{ `touch PWN` }', true],
  ['$+{ `touch PWN` }', true],
  ['$-[ `touch PWN` ]', true],
  ['$x->[ `touch PWN` ]', true],
  ['$x[0]{ `touch PWN` }', true],
  ['$$x[ `touch PWN` ]', true],
  ['@x[ `touch PWN` ]', true],
  ['${name[ `touch PWN` ]}', true],
  // Plain variables, subscripts and text
  ['$1', false],
  ['${1}', false],
  ['${ 1 }', false],
  ['$+{name}', false],
  ['$+{ name }', false],
  ['$-[0] and $+[1]', false],
  ['$&$`$\'', false],
  ['${^MATCH}', false],
  ['@{^CAPTURE}', false],
  ['$x[-1] $x[$i] $h{$k} $h{\'a key\'}', false],
  ['$name\'s $pkg::name', false],
  ['mail user@example.com', false],
  ['@array and @{array} and @$ref and ${$ref}', false],
  ['\\@{[ `touch PWN` ]} \\${\\ `touch PWN` }', false],
  ['@ {[ `touch PWN` ]}', false],
  ['${name}[ `touch PWN` ]', false],
  ['100% {braces} [brackets] $ at the end $', false],
];
