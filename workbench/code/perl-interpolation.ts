// Whether a Perl replacement runs code. The right side of s/// is read as a double-quoted string,
// and Perl evaluates as code every block that follows `$` or `@` (`@{[ … ]}`, `${ \ … }`,
// `@{ sub { … }->() }`, in any spacing) and every subscript of an interpolated variable
// (`$x[ … ]`, `$h{ … }`, `$r->[ … ]`). This reads the template as Perl's interpolation does and
// answers true where any of these holds more than a plain name, number or variable.

const word = /[\p{L}\p{N}_]/u;
/** A braced name: `${name}`, `${^NAME}`, `${ 1 }`, `@{$ref}`. */
const plainBlock = /^\s*(?:\^\w+|\$*[\p{L}\p{N}_]+(?:(?:::|')[\p{L}\p{N}_]+)*)\s*$/u;
/** An array subscript that runs nothing: a number or a scalar. */
const plainIndex = /^\s*(?:[-+]?\d+|\$[\p{L}\p{N}_]+)\s*$/u;
/** A hash subscript that runs nothing: a bareword (quoted by Perl), a number, a scalar, a single-quoted key. */
const plainKey = /^\s*(?:-?[\p{L}\p{N}_]+|\$[\p{L}\p{N}_]+|'[^'\\]*')\s*$/u;

/** The index of the bracket that closes the one at `open`, by nesting; -1 when none does. */
function closing(text: string, open: number): number {
  const pairs: Readonly<Record<string, string>> = { '[': ']', '{': '}', '(': ')' };
  const stack: string[] = [];
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '\\') i++;
    else if (pairs[c]) stack.push(pairs[c]);
    else if (c === stack[stack.length - 1]) {
      stack.pop();
      if (stack.length === 0) return i;
    }
  }
  return -1;
}

/** The end of a name at `i`: letters, digits and `_`, with `::` or `'` between parts; `i` when none. */
function nameEnd(text: string, i: number): number {
  let end = i;
  while (end < text.length && word.test(text[end])) end++;
  if (end === i) return i;
  for (;;) {
    const sep = text.startsWith('::', end) ? 2 : text[end] === "'" ? 1 : 0;
    if (sep === 0 || !word.test(text[end + sep] ?? '')) return end;
    end += sep;
    while (end < text.length && word.test(text[end])) end++;
  }
}

/**
 * Reads the subscripts after a variable ending at `i`. Answers true when one runs code (or never
 * closes, which Perl refuses, so nothing is said to be safe), else false.
 */
function subscriptsRunCode(text: string, i: number): boolean {
  for (;;) {
    const open = text.startsWith('->', i) && (text[i + 2] === '[' || text[i + 2] === '{') ? i + 2 : i;
    if (text[open] !== '[' && text[open] !== '{') return false;
    const close = closing(text, open);
    if (close < 0) return true;
    const inside = text.slice(open + 1, close);
    if (!(text[open] === '[' ? plainIndex : plainKey).test(inside)) return true;
    i = close + 1;
  }
}

/** Whether the variable whose sigil is at `i` runs code; `next` is where reading goes on. */
function variableRunsCode(text: string, i: number): { code: boolean; next: number } {
  const sigil = text[i];
  let j = i + 1;
  if (sigil === '$') {
    if (text[j] === '#' && /[{$\p{L}\p{N}_]/u.test(text[j + 1] ?? '')) j++;
    // Perl reads `$ {…}` as `${…}`, but never `@ {…}`.
    while (/\s/.test(text[j] ?? '')) j++;
  } else if (!/[{$:'+\-\p{L}\p{N}_]/u.test(text[j] ?? '')) return { code: false, next: i + 1 };
  while (text[j] === '$' && /[{$\p{L}\p{N}_]/u.test(text[j + 1] ?? '')) j++;
  if (text[j] === '{') {
    const close = closing(text, j);
    if (close < 0) return { code: true, next: text.length };
    const inside = text.slice(j + 1, close);
    if (plainBlock.test(inside)) return { code: false, next: close + 1 };
    // `${name[…]}` and `${name{…}}` are elements, their subscripts code as anywhere.
    const name = /^\s*[\p{L}\p{N}_]+/u.exec(inside);
    if (name && /^\s*[[{]/.test(inside.slice(name[0].length))) {
      const rest = inside.slice(name[0].length).trimStart();
      const subscript = closing(rest, 0);
      if (subscript === rest.length - 1 || (subscript > 0 && rest.slice(subscript + 1).trim() === '')) {
        return { code: subscriptsRunCode(rest, 0), next: close + 1 };
      }
    }
    return { code: true, next: close + 1 };
  }
  const end = nameEnd(text, j);
  if (end > j) return { code: subscriptsRunCode(text, end), next: end };
  // A punctuation variable (`$&`, `$+`, `$-`, `@+`, `$$`): one character, its subscripts read too.
  if (j < text.length) return { code: subscriptsRunCode(text, j + 1), next: j + 1 };
  return { code: false, next: text.length };
}

/** Whether Perl runs code when it interpolates this replacement (the right side of `s///`). */
export function perlReplacementRunsCode(template: string): boolean {
  for (let i = 0; i < template.length; ) {
    const c = template[i];
    if (c === '\\') i += 2;
    else if (c === '$' || c === '@') {
      const read = variableRunsCode(template, i);
      if (read.code) return true;
      i = Math.max(read.next, i + 1);
    } else i++;
  }
  return false;
}
