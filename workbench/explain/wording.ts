/**
 * The wording tables of the pattern explanation: shorthands, properties, anchors, verbs, mode
 * letters, POSIX classes, Vim switches and positions, and Emacs's syntax classes. Plain data,
 * read by `explainPattern`; a name a table lacks falls back to generic words there.
 */

/** n in words from zero to ten, in plain digits beyond. */
export function count(n: number): string {
  const words = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten'];
  return n >= 0 && n <= 10 ? words[n] : String(n);
}

/** One character quoted: "a space" for a space, else the character in typographic double quotes. */
export function quoted(ch: string): string {
  return ch === ' ' ? 'a space' : `“${ch}”`;
}

/** The text with its first character in upper case. */
export function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export const basicShorthands: Readonly<Record<string, string>> = {
  d: 'a digit (0–9)',
  D: 'a character that is not a digit (0–9)',
  w: 'a word character (a–z, A–Z, 0–9 or underscore)',
  W: 'a character that is not a word character',
  s: 'a whitespace character (space, tab, line break or other Unicode space)',
  S: 'a character that is not whitespace',
};

export const perlShorthands: Readonly<Record<string, string>> = {
  ...basicShorthands,
  s: 'a whitespace character (space, tab, line feed, carriage return, form feed or vertical tab)',
  h: 'a horizontal whitespace character (space, tab, no-break space and other Unicode spaces)',
  H: 'a character that is not horizontal whitespace',
  v: 'a vertical whitespace character (line feed, carriage return, form feed, vertical tab, U+0085, U+2028, U+2029)',
  V: 'a character that is not vertical whitespace',
  R: 'a line break: \\r\\n, or one \\n, \\r or other vertical whitespace character',
  X: 'one user-perceived character (an extended grapheme cluster, such as é written as e plus an accent, or an emoji with modifiers)',
  N: 'any character except a line feed, whatever the s flag says',
  C: 'a single UTF-16 code unit (half an emoji, for one; rarely what you want)',
};

export const everyScriptShorthands: Readonly<Record<string, string>> = {
  d: 'a decimal digit in any script',
  D: 'a character that is not a decimal digit in any script',
  w: 'a letter, digit or underscore in any script',
  W: 'a character that is not a letter, digit or underscore in any script',
  s: 'a whitespace character, including Unicode spaces',
  S: 'a character that is not whitespace',
};

export const vbscriptShorthands: Readonly<Record<string, string>> = {
  w: 'a word character (a–z, A–Z, 0–9, underscore, or İ)',
  s: 'a whitespace character (space, tab, line feed, vertical tab, form feed or carriage return: ASCII’s only)',
  S: 'a character that is not ASCII whitespace',
};

export const posixShorthands: Readonly<Record<string, string>> = {
  d: 'a digit, 0 to 9',
  D: 'a character that is not a digit 0 to 9',
  w: 'a letter or digit in any script, or an underscore',
  W: 'a character that is not a letter, digit or underscore',
  s: 'a whitespace character',
  S: 'a character that is not whitespace',
};

export const rubyShorthands: Readonly<Record<string, string>> = {
  d: 'a digit (0–9; (?u) for every script’s)',
  D: 'a character that is not a digit (0–9)',
  w: 'a word character (a–z, A–Z, 0–9 or underscore; (?u) for every script’s)',
  W: 'a character that is not a word character',
  s: 'a whitespace character (space, tab, line feed, vertical tab, form feed or carriage return)',
  S: 'a character that is not whitespace',
  h: 'a hexadecimal digit (0–9, a–f, A–F)',
  H: 'a character that is not a hexadecimal digit',
};

export const luaClasses: Readonly<Record<string, string>> = {
  a: 'an ASCII letter (a byte: a–z, A–Z)',
  c: 'a control character (a byte: 0–31 or 127)',
  d: 'a digit (0–9)',
  g: 'a printable character other than space (a byte: ASCII’s ! to ~)',
  l: 'a lowercase ASCII letter (a–z)',
  p: 'an ASCII punctuation character',
  s: 'a whitespace character (space, tab, line feed, vertical tab, form feed or carriage return)',
  u: 'an uppercase ASCII letter (A–Z)',
  w: 'an ASCII letter or digit (a–z, A–Z, 0–9; no underscore)',
  x: 'a hexadecimal digit (0–9, a–f, A–F)',
  z: 'the NUL byte (0; an old spelling of \\0 that Lua 5.4 still reads)',
};

export const vimShorthands: Readonly<Record<string, string>> = {
  s: 'a space or a tab',
  S: 'a character that is not a space or a tab',
  d: 'a digit (0–9)',
  D: 'a character that is not a digit',
  w: 'a word character (a–z, A–Z, 0–9 or underscore; ASCII only)',
  W: 'a character that is not a word character',
  a: 'a letter (a–z, A–Z; ASCII only)',
  A: 'a character that is not a letter',
  l: 'a lowercase letter (a–z)',
  L: 'a character that is not a lowercase letter',
  u: 'an uppercase letter (A–Z)',
  U: 'a character that is not an uppercase letter',
  x: 'a hexadecimal digit (0–9, a–f, A–F)',
  X: 'a character that is not a hexadecimal digit',
  o: 'an octal digit (0–7)',
  O: 'a character that is not an octal digit',
  h: 'a character that can start a word (a–z, A–Z or underscore)',
  H: 'a character that cannot start a word',
  i: 'an identifier character (\'isident\': letters, digits, underscore, and é and the other Latin-1 letters)',
  I: 'an identifier character, but not a digit',
  k: 'a keyword character (\'iskeyword\': letters, digits and underscore, é and its kind, and every script’s letters)',
  K: 'a keyword character, but not a digit',
  f: 'a file name character (\'isfname\')',
  F: 'a file name character, but not a digit',
  p: 'a printable character (\'isprint\')',
  P: 'a printable character, but not a digit',
};

export const propertyWords: Readonly<Record<string, string>> = {
  L: 'letter',
  Letter: 'letter',
  Lu: 'uppercase letter',
  Uppercase_Letter: 'uppercase letter',
  Ll: 'lowercase letter',
  Lowercase_Letter: 'lowercase letter',
  Lt: 'titlecase letter',
  Lm: 'modifier letter',
  Lo: 'letter without case',
  M: 'combining mark',
  Mark: 'combining mark',
  N: 'number',
  Number: 'number',
  Nd: 'decimal digit',
  P: 'punctuation character',
  Punctuation: 'punctuation character',
  S: 'symbol',
  Symbol: 'symbol',
  Sc: 'currency symbol',
  Z: 'separator',
  Separator: 'separator',
  Zs: 'space separator',
  C: 'control or unassigned character',
  Emoji: 'emoji',
  Emoji_Presentation: 'emoji shown as emoji by default',
  Extended_Pictographic: 'pictographic symbol',
  White_Space: 'whitespace character',
  Alphabetic: 'alphabetic character',
  ASCII: 'ASCII character',
  Any: 'character',
  'L&': 'letter with case (Lu, Ll or Lt)',
  Xan: 'letter or number',
  Xps: 'POSIX space',
  Xsp: 'Perl space',
  Xwd: 'word character (letter, number or underscore)',
  Xuc: 'character that can be written as a universal character name',
};

/** Glyph and label of each anchor kind, before the flavor's adjustments. */
export const anchors: Readonly<Record<string, readonly [string, string]>> = {
  start: ['^', ''],
  end: ['$', ''],
  boundary: ['\\b', 'Assert position at a word boundary'],
  nonBoundary: ['\\B', 'Assert position not at a word boundary'],
  textStart: ['\\A', 'Assert position at the very start of the text (whatever the m flag says)'],
  textEndNewline: ['\\Z', 'Assert position at the end of the text, or before a line break at its very end'],
  textEnd: ['\\z', 'Assert position at the very end of the text'],
  searchStart: ['\\G', 'Assert position where this search started (where the previous match ended)'],
  graphemeBoundary: ['\\b{g}', 'Assert position between two grapheme clusters (what a reader sees as one character each)'],
  wordStart: ['\\<', 'Assert position at the start of a word: a word character follows, and none comes before'],
  wordEnd: ['\\>', 'Assert position at the end of a word: a word character comes before, and none follows'],
  wordStartHalf: ['\\b{start-half}', 'Assert that no word character comes before (whatever follows)'],
  wordEndHalf: ['\\b{end-half}', 'Assert that no word character follows (whatever comes before)'],
  keep: ['\\K', 'Start the match here: what was matched so far must still match, but isn’t part of the match'],
  matchEnd: ['\\ze', 'End the match here: what follows must still match, but isn’t part of the match'],
  symbolStart: ['\\_<', 'Assert position at the start of a symbol: a word or symbol character follows, and none comes before'],
  symbolEnd: ['\\_>', 'Assert position at the end of a symbol: a word or symbol character comes before, and none follows'],
};

export const emacsAnchors: Readonly<Record<string, string>> = {
  searchStart: 'Assert position at point: where this search started (where the last match ended, or a character after it)',
  boundary:
    'Assert position at a word boundary: between a word character and another, between words of two scripts, or at the very start or end of the text',
  nonBoundary: 'Assert position not at a word boundary (and not at the very start or end of the text)',
  textStart: 'Assert position at the very start of the text (the buffer)',
  textEnd: 'Assert position at the very end of the text (the buffer)',
};

export const boundPhrases: Readonly<Record<string, string>> = {
  wb: 'a word boundary as Unicode has them (which keeps words like don’t and 3.14 whole)',
  sb: 'a sentence boundary',
  lb: 'a place a line may break',
  gcb: 'a boundary between grapheme clusters (what a reader sees as one character each)',
};

export const verbs: Readonly<Record<string, string>> = {
  ACCEPT: 'End the match successfully right here',
  FAIL: 'Fail here and backtrack (never matches)',
  COMMIT: 'If what follows fails, the whole search fails: no later start positions are tried',
  PRUNE: 'If what follows fails, don’t backtrack past here; try the next start position',
  SKIP: 'If what follows fails, start the next try here instead of one character on',
  THEN: 'If what follows fails, backtrack to the next alternative of the enclosing group',
  MARK: 'Set a mark, for (*SKIP:name) and to report which way the match went',
  UTF: 'Setting: UTF mode (always on in Glimmet)',
  UCP: 'Setting: \\d, \\w, \\s and POSIX classes know every script (like the u flag)',
  CR: 'Setting: a line break is \\r',
  LF: 'Setting: a line break is \\n',
  CRLF: 'Setting: a line break is \\r\\n',
  ANYCRLF: 'Setting: a line break is \\r, \\n or \\r\\n',
  ANY: 'Setting: a line break is any Unicode line break',
  NUL: 'Setting: a line break is the NUL character',
  BSR_ANYCRLF: 'Setting: \\R matches only \\r, \\n or \\r\\n',
  BSR_UNICODE: 'Setting: \\R matches any Unicode line break',
  NOTEMPTY: 'Setting: an empty match doesn’t count',
  NOTEMPTY_ATSTART: 'Setting: an empty match at the start position doesn’t count',
  NO_AUTO_POSSESS: 'Setting: don’t make quantifiers possessive behind the scenes (an optimization)',
  NO_DOTSTAR_ANCHOR: 'Setting: don’t treat .* at the start as anchored (an optimization)',
  NO_JIT: 'Setting: don’t use the JIT compiler (Glimmet never does)',
  NO_START_OPT: 'Setting: turn off start-of-match optimizations',
  CASELESS_RESTRICT: 'Setting: caseless matching doesn’t mix ASCII and non-ASCII letters',
  TURKISH_CASING: 'Setting: Turkish rules for i and I in caseless matching',
};

export const generalModes: Readonly<Record<string, string>> = {
  i: 'case insensitive',
  m: '^ and $ match at line breaks',
  s: 'dot matches line breaks',
  x: 'whitespace and # comments ignored',
  n: 'plain groups don’t capture',
  J: 'groups may share a name',
  U: 'quantifiers lazy unless followed by ?',
  a: 'ASCII-only \\d, \\s, \\w and POSIX classes',
  D: 'ASCII-only \\d',
  S: 'ASCII-only \\s',
  W: 'ASCII-only \\w and \\b',
  P: 'ASCII-only POSIX classes like [[:alpha:]]',
  T: 'ASCII-only [[:digit:]] and [[:xdigit:]]',
};

export const modeTables: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  java: { ...generalModes, U: '\\d, \\w, \\s and \\b know every script', u: 'ignoring case knows every script', d: 'only \\n ends a line' },
  icu: {
    ...generalModes,
    w: '\\b follows Unicode’s word boundaries (UAX #29)',
    u: 'ignoring case knows every script (as ICU does anyway)',
    d: 'only \\n ends a line',
  },
  rust: { ...generalModes, u: '\\d, \\w, \\s and \\b know every script', R: '\\r\\n counts as one line break' },
  perl: {
    ...generalModes,
    u: '\\d, \\w, \\s and \\b know every script',
    d: '\\d, \\w, \\s and \\b by Perl’s default rules (every script’s, for Unicode text)',
    l: '\\w, \\s and case by the locale’s rules',
    p: '${^MATCH}, ${^PREMATCH} and ${^POSTMATCH} kept',
  },
  swift: { ...generalModes, x: 'whitespace (also in classes) and # comments ignored' },
  ruby: { ...generalModes, m: 'dot matches line breaks' },
};

export const vimSwitches: Readonly<Record<string, string>> = {
  c: 'Ignore case in the whole pattern (\\c, wherever it is, wins over the i flag)',
  C: 'Match case in the whole pattern (\\C, wherever it is, wins over the i flag)',
  v: 'Very magic from here on: every ASCII character but 0–9, a–z, A–Z and _ is special, so ( ) | + = { are written without a backslash',
  m: 'Magic from here on (the default): ^ $ . * [ ~ are special, the rest takes a backslash',
  M: 'Nomagic from here on: only ^ and $ are special; \\. \\* \\[ \\~ for the others',
  V: 'Very nomagic from here on: only \\ is special (and ^ first, $ last), so everything else is itself',
  Z: 'Ignore combining characters: a letter matches with or without an accent mark after it',
};

export const generalPosixClasses: Readonly<Record<string, string>> = {
  alnum: 'a letter or digit',
  alpha: 'a letter',
  ascii: 'an ASCII character',
  blank: 'a space or tab',
  cntrl: 'a control character',
  digit: 'a digit (0–9)',
  graph: 'a visible character (not a space)',
  lower: 'a lowercase letter',
  print: 'a printable character, including space',
  punct: 'a punctuation character',
  space: 'a whitespace character',
  upper: 'an uppercase letter',
  word: 'a word character (letter, digit or underscore)',
  xdigit: 'a hexadecimal digit (0–9, a–f, A–F)',
};

export const vimPosixClasses: Readonly<Record<string, string>> = {
  alnum: 'an ASCII letter or digit',
  alpha: 'an ASCII letter',
  blank: 'a space or tab',
  cntrl: 'an ASCII control character',
  digit: 'a digit (0–9)',
  graph: 'a visible ASCII character (not a space)',
  lower: 'a lowercase letter, in any script',
  print: 'a printable character, including space (\'isprint\')',
  punct: 'an ASCII punctuation character',
  space: 'a whitespace character (space, tab, line feed, vertical tab, form feed or carriage return)',
  upper: 'an uppercase letter, in any script',
  xdigit: 'a hexadecimal digit (0–9, a–f, A–F)',
  return: 'a carriage return',
  tab: 'a tab',
  escape: 'an escape character',
  backspace: 'a backspace character',
  ident: 'an identifier character (\'isident\')',
  keyword: 'a keyword character (\'iskeyword\')',
  fname: 'a file name character (\'isfname\')',
};

export const emacsPosixClasses: Readonly<Record<string, string>> = {
  alnum: 'a letter or digit (of any script)',
  alpha: 'a letter (of any script)',
  ascii: 'an ASCII character',
  blank: 'a horizontal whitespace character (space, tab and their kind)',
  cntrl: 'an ASCII control character',
  digit: 'a digit (0–9)',
  graph: 'a visible character (not a space or control character)',
  lower: 'a lowercase letter (any cased letter when case is ignored)',
  print: 'a printable character, a space too',
  punct: 'a punctuation character (ASCII’s, and beyond ASCII anything not of word syntax)',
  space: 'a character of whitespace syntax',
  upper: 'an uppercase letter (any cased letter when case is ignored)',
  word: 'a character of word syntax',
  xdigit: 'a hexadecimal digit (0–9, a–f, A–F)',
  multibyte: 'a character beyond ASCII',
  nonascii: 'a character beyond ASCII',
  unibyte: 'an ASCII character',
};

export const emacsSyntaxClasses: Readonly<Record<string, string>> = {
  '-': 'whitespace',
  ' ': 'whitespace',
  w: 'word',
  _: 'symbol (word characters and _ - + * / and the like, as the syntax table has them)',
  '.': 'punctuation',
  '(': 'open parenthesis',
  ')': 'close parenthesis',
  '"': 'string quote',
  '\\': 'escape',
  '/': 'character quote',
  $: 'paired delimiter',
  "'": 'expression prefix',
  '<': 'comment start',
  '>': 'comment end',
  '!': 'generic comment',
  '|': 'generic string',
  '@': 'inherit',
};

/** The 15 badge kinds with the glyph each shows when a row has none of its own (or one over 6 characters). */
export const badgeGlyphs = {
  literal: 'abc',
  char: '\\x',
  shorthand: '\\d',
  property: '\\p',
  class: '[ ]',
  dot: '.',
  quantifier: '*',
  anchor: '^',
  alternation: '|',
  group: '( )',
  lookaround: '?=',
  backref: '\\1',
  verb: '(*)',
  comment: '#',
  error: '!',
} as const;
