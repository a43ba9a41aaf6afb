// JavaScript's group names as JavaScriptCore, the engine of the program's web view, reads them: its
// first character a letter, `$` or `_`, each other one also a digit, a combining or spacing mark, a
// connector or one of the two joiners. Any character may be written as a `\u` escape (`\u0061`,
// `\u{61}`, a surrogate pair as two escapes), and the name is the text those spell.

const first = /^[$_\p{L}]$/u;
const other = /^[$_\u200c\u200d\p{L}\p{Mn}\p{Mc}\p{Nd}\p{Pc}]$/u;
const escape = /\\u(?:\{([0-9A-Fa-f]+)\}|([0-9A-Fa-f]{4}))/y;

/** The code point an escape at `at` spells and where it ends; undefined where none does. */
function escaped(spelled: string, at: number): { code: number; end: number } | undefined {
  escape.lastIndex = at;
  const m = escape.exec(spelled);
  if (!m) return undefined;
  return { code: parseInt(m[1] ?? m[2], 16), end: at + m[0].length };
}

/**
 * The name that `spelled` (the text between `(?<` and `>`, or `\k<` and `>`) stands for, its
 * escapes read; undefined when JavaScriptCore refuses it as a group name.
 */
export function javaScriptGroupName(spelled: string): string | undefined {
  let name = '';
  for (let i = 0; i < spelled.length; ) {
    let code = spelled.codePointAt(i)!;
    let end = i + (code > 0xffff ? 2 : 1);
    if (spelled[i] === '\\') {
      const read = escaped(spelled, i);
      if (!read) return undefined;
      ({ code, end } = read);
      // A high surrogate followed by an escaped low one is the pair's character.
      const low = code >= 0xd800 && code <= 0xdbff && spelled[end] === '\\' ? escaped(spelled, end) : undefined;
      if (low && low.code >= 0xdc00 && low.code <= 0xdfff) {
        code = 0x10000 + ((code - 0xd800) << 10) + (low.code - 0xdc00);
        end = low.end;
      }
      if (code > 0x10ffff) return undefined;
    }
    const c = String.fromCodePoint(code);
    if (!(name === '' ? first : other).test(c)) return undefined;
    name += c;
    i = end;
  }
  return name === '' ? undefined : name;
}
