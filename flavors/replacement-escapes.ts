// The replacement escapes: the one table of backslash escapes (\n, \t, \x41, \u{1F600}, …) that the
// workbench's escapes switch turns on in a replacement template, the same for every flavor.

/** One escape read from a template. */
export interface ReplacementEscape {
  /** The character it stands for: one or two UTF-16 units. */
  value: string;
  /** Its description, such as "tab" or "character U+00E9". */
  name: string;
  /** The UTF-16 units read, the backslash included. */
  length: number;
}

const simple: Readonly<Record<string, readonly [string, string]>> = {
  n: ['\n', 'line feed'],
  r: ['\r', 'carriage return'],
  t: ['\t', 'tab'],
  v: ['\v', 'vertical tab'],
  f: ['\f', 'form feed'],
  '0': ['\0', 'null character'],
  '\\': ['\\', 'backslash'],
};

const isHex = (unit: number): boolean =>
  (unit >= 0x30 && unit <= 0x39) || (unit >= 0x41 && unit <= 0x46) || (unit >= 0x61 && unit <= 0x66);

/** Whether the `count` units of `text` from `start` are all hex digits (and all present). */
function hexRun(text: string, start: number, count: number): boolean {
  if (start + count > text.length) return false;
  for (let i = start; i < start + count; i++) if (!isHex(text.charCodeAt(i))) return false;
  return true;
}

function coded(code: number, length: number): ReplacementEscape {
  return {
    value: String.fromCodePoint(code),
    name: `character U+${code.toString(16).toUpperCase().padStart(4, '0')}`,
    length,
  };
}

/**
 * Reads one replacement escape at `index`, or answers null when the unit there is not a backslash,
 * when what follows is none of the escapes, or when it names a code point above U+10FFFF.
 * `\0` never takes further digits: `\01` is a null character followed by "1".
 */
export function readReplacementEscape(text: string, index: number): ReplacementEscape | null {
  if (text.charCodeAt(index) !== 0x5c || index + 1 >= text.length) return null;
  const letter = text[index + 1];
  const plain = simple[letter];
  if (plain) return { value: plain[0], name: plain[1], length: 2 };
  if (letter === 'x') {
    return hexRun(text, index + 2, 2) ? coded(parseInt(text.slice(index + 2, index + 4), 16), 4) : null;
  }
  if (letter !== 'u') return null;
  if (text[index + 2] === '{') {
    let end = index + 3;
    while (end < text.length && end - (index + 3) < 7 && isHex(text.charCodeAt(end))) end++;
    const digits = end - (index + 3);
    if (digits < 1 || digits > 6 || text[end] !== '}') return null;
    const code = parseInt(text.slice(index + 3, end), 16);
    return code > 0x10ffff ? null : coded(code, end + 1 - index);
  }
  // \u and four digits names a code unit, so a lone surrogate is allowed here.
  if (!hexRun(text, index + 2, 4)) return null;
  return coded(parseInt(text.slice(index + 2, index + 6), 16), 6);
}

/**
 * The text with every replacement escape replaced by its character, read left to right; a
 * backslash that starts no escape stays, and reading goes on with the character after it.
 */
export function decodeReplacementEscapes(text: string): string {
  if (!text.includes('\\')) return text;
  let out = '';
  let i = 0;
  while (i < text.length) {
    const escape = text.charCodeAt(i) === 0x5c ? readReplacementEscape(text, i) : null;
    if (escape) {
      out += escape.value;
      i += escape.length;
    } else {
      out += text[i];
      i++;
    }
  }
  return out;
}
