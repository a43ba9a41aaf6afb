/**
 * Generated string literals of Python and JavaScript, for checking the pasted-code readers against
 * the languages' own interpreters. A fixed seed gives the same literals every run.
 */
import { readJsString, readPythonString } from './paste';

function generator(seed: number): () => number {
  let state = seed;
  return () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
}

/** Pieces of a string body: plain characters and the escapes both readers know. */
const commonPieces = [
  'a', 'Z', '5', ' ', 'é', '😀', '$', '{', '}', '\\\\', '\\n', '\\t', '\\r', '\\f', '\\v', '\\b', '\\x41', '\\x7e', '\\u00e9', '\\u0041',
  '\\0', '\\7', '\\12', '\\101', '\\377', '\\d', '\\w', '\\.', '\\q',
];

function body(random: () => number, pieces: readonly string[]): string {
  const length = Math.floor(random() * 8);
  return Array.from({ length }, () => pieces[Math.floor(random() * pieces.length)]).join('');
}

/** Python literals: raw and not, each quote style, with Python's own escapes (\U…). */
export function pythonLiterals(count: number, seed: number): string[] {
  const random = generator(seed);
  const pieces = [...commonPieces, '\\U0001F600', '\\U00000041', "\\'", '\\"'];
  const out: string[] = [];
  while (out.length < count) {
    const quote = ["'", '"', "'''", '"""'][Math.floor(random() * 4)];
    const prefix = ['', 'r', 'R', 'u', 'b'][Math.floor(random() * 5)];
    let text = body(random, prefix === 'b' ? pieces.filter((p) => !/[^\x00-\x7f]|\\u|\\U/.test(p)) : pieces);
    // A raw string cannot end in an odd backslash, and no body may hold its own closing quote.
    if (prefix.toLowerCase() === 'r' && /(^|[^\\])(\\\\)*\\$/.test(text)) continue;
    if (text.includes(quote[0]) && !text.includes(`\\${quote[0]}`)) continue;
    if (quote.length === 3 && text.endsWith('\\')) text += 'a';
    if (prefix === 'b') continue;
    out.push(`${prefix}${quote}${text}${quote}`);
  }
  return out;
}

/** JavaScript literals in each quote, with JavaScript's own escapes (\u{…}). */
export function jsLiterals(count: number, seed: number): string[] {
  const random = generator(seed);
  const pieces = commonPieces.filter((p) => !/^\\[1-7]|^\\0[0-7]|^\\12|^\\101|^\\377/.test(p)).concat(['\\u{1F600}', '\\u{41}', "\\'", '\\"', '\\`']);
  return Array.from({ length: count }, () => {
    const quote = ["'", '"', '`'][Math.floor(random() * 3)];
    const text = body(random, quote === '`' ? pieces.filter((p) => p !== '$' && p !== '{') : pieces);
    return `${quote}${text.split(quote).join(`\\${quote}`).replace(/\\\\\\/g, '\\\\')}${quote}`;
  });
}

export const readPythonLiteral = (literal: string): string | undefined => readPythonString(literal, 0)?.value;
export const readJsLiteral = (literal: string): string | undefined => readJsString(literal, 0)?.value;
