// Whether a Perl replacement is provably plain. The right side of s/// is read as a double-quoted
// string, where `$` always begins a variable and `@` one whenever a name, `{`, `$`, `:`, `'`, `+`
// or `-` follows, and where blocks (`@{[ … ]}`, `${\ … }`) and subscripts run code. Perl's
// interpolation is too large to list what runs, so this reads the other way round: the replacement
// is plain only when it holds literal text, escapes known to be harmless, and references known to
// interpolate no code (`$1`, `${1}`, `$&`, `$+{name}`, `$name`, `@name`, …) each followed by a
// character that can't carry the reference on. Every other `$` and `@`, and every other escape,
// counts as possibly code.

/**
 * References that interpolate no code, each as Perl reads it from its sigil to its end, and
 * whether it ends in a name, which a letter, a mark or `'` would carry on.
 */
const plainReferences: readonly (readonly [RegExp, boolean])[] = [
  [/\$[0-9]+/y, false],
  [/\$\{[ \t]*[0-9]+[ \t]*\}/y, false],
  [/\$\{\^(?:PRE|POST)?MATCH\}/y, false],
  [/\$\+\{[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\}/y, false],
  [/\$[-+]\[[ \t]*-?[0-9]+[ \t]*\]/y, false],
  [/\$[&`+]/y, false],
  // `$'s` is `$main::s`: a name may follow `$'` as it follows `$main`.
  [/\$'/y, true],
  [/[$@][A-Za-z_][A-Za-z0-9_]*/y, true],
  [/[$@]\{[A-Za-z_][A-Za-z0-9_]*\}/y, false],
  [/@\{\^CAPTURE\}/y, false],
];

/** Escapes that stand for a character or a case change and nothing else. */
const plainEscapes: readonly RegExp[] = [
  // A backslash before an ASCII character that is no letter or digit stands for that character.
  /\\[ -/:-@[-`{-~]/y,
  /\\[ntrfeaULulQEF]/y,
  /\\x(?:\{[0-9A-Fa-f]*\}|[0-9A-Fa-f]{0,2})/y,
  /\\o\{[0-7]+\}/y,
  /\\c[A-Za-z?]/y,
  /\\N\{(?:U\+[0-9A-Fa-f]+(?:\.[0-9A-Fa-f]+)*|[A-Za-z][A-Za-z0-9 -]*)\}/y,
];
/** `\1` to `\9`, which the right side of s/// reads as `$1` to `$9`, and octal escapes (`\0`, `\012`). */
const digitEscape = /\\[0-9]+/y;

/** Where `pattern` matches at `at`, its end; -1 where it doesn't. */
function endOf(pattern: RegExp, text: string, at: number): number {
  pattern.lastIndex = at;
  return pattern.test(text) ? pattern.lastIndex : -1;
}

/**
 * Whether a reference that ends at `end` ends there for Perl: no subscript (`[`, `{`, `->`) or
 * package separator (`::`) follows, nor, after a name, anything that might go on with it (a
 * letter, digit, mark or connector, or `'`, Perl's old package separator).
 */
function endsThere(text: string, end: number, named: boolean): boolean {
  if (end >= text.length) return true;
  const c = text[end];
  if (c === '[' || c === '{' || text.startsWith('->', end) || text.startsWith('::', end)) return false;
  return !named || (c < '\x80' && !/[A-Za-z0-9_']/.test(c));
}

/** Where the plain reference at `at` ends; -1 where what begins there may run code. */
function plainReferenceEnd(text: string, at: number): number {
  for (const [reference, named] of plainReferences) {
    const end = endOf(reference, text, at);
    if (end < 0) continue;
    // Perl reads the longest reference it can: the first that matches is the one it reads.
    return endsThere(text, end, named) ? end : -1;
  }
  // An `@` that begins no variable is the character itself.
  if (text[at] === '@' && (at + 1 === text.length || (text[at + 1] < '\x80' && !/[A-Za-z0-9_:'{$+-]/.test(text[at + 1])))) return at + 1;
  // A `$` at the very end makes Perl refuse the program; nothing of it runs.
  if (text[at] === '$' && at + 1 === text.length) return at + 1;
  return -1;
}

/** Where the harmless escape at `at` ends; -1 where it may be more. */
function plainEscapeEnd(text: string, at: number): number {
  for (const escape of plainEscapes) {
    const end = endOf(escape, text, at);
    if (end >= 0) return end;
  }
  // `\1` followed by a subscript is an element of @1, as `$1[…]` is.
  const end = endOf(digitEscape, text, at);
  return end >= 0 && endsThere(text, end, false) ? end : -1;
}

/**
 * Whether Perl interpolates this replacement, as written between the delimiters of `s///`, without
 * running any code: true only for literal text and plain references; false for anything else,
 * which may run code or not.
 */
export function perlReplacementIsPlain(written: string): boolean {
  for (let i = 0; i < written.length; ) {
    const c = written[i];
    if (c === '\\') i = plainEscapeEnd(written, i);
    else if (c === '$' || c === '@') i = plainReferenceEnd(written, i);
    else i++;
    if (i < 0) return false;
  }
  return true;
}

/** The note of the Perl code whose replacement isn't provably plain. */
export const perlReplacementNote = 'The replacement may run Perl code (@{[…]}, ${\\…}, a subscript): read it before you use it';
