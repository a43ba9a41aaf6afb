/**
 * A large project's test text taken straight out of the file's bytes, as Latin-1 bytes, without
 * making it a string: parsed as JSON, a 49 MB text is a second string of 49 MB, and handed on as
 * one it is copied at every crossing between threads, where bytes are handed over whole. The
 * top-level `"text"` member's string is found in the bytes, checked, and unescaped in place; the
 * rest of the file, with that string emptied, is read as any project. Only a text of ASCII and the
 * Latin-1 letters and signs (U+00A0 to U+00FF) goes this way, as most large texts are; any other
 * text, or bytes this scan doesn't follow, are left to the whole read, which gives the same
 * contents and the same faults. DOM-free.
 */

/** Where a project's text lies in its bytes: the offsets of its string's contents, between the quotes. */
export interface TextSpan {
  start: number;
  end: number;
}

const quote = 0x22;
const backslash = 0x5c;

/** The offset of the quote that ends the string whose opening quote is at `open`; -1 when none does. */
function stringEnd(bytes: Uint8Array, open: number): number {
  let at = open;
  for (;;) {
    at = bytes.indexOf(quote, at + 1);
    if (at === -1) return -1;
    // A quote after an odd number of backslashes is escaped.
    let slashes = 0;
    while (bytes[at - 1 - slashes] === backslash) slashes++;
    if (slashes % 2 === 0) return at;
  }
}

const isKeyText = (bytes: Uint8Array, from: number, to: number) =>
  to - from === 4 && bytes[from] === 0x74 && bytes[from + 1] === 0x65 && bytes[from + 2] === 0x78 && bytes[from + 3] === 0x74;

/**
 * The span of the string that the member `"text"` of the top-level object holds, when the bytes
 * are an object with one such member holding a string; null otherwise, and for a top-level key
 * written with an escape (which might spell `text`). The scan follows strings and nesting only:
 * it checks nothing else, which is left to the parse of the rest.
 */
export function findTextSpan(bytes: Uint8Array): TextSpan | null {
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  let depth = 0;
  // At the top level: a key comes next, or a value after the key named `text`.
  let keyNext = false;
  let textValueNext = false;
  let found: TextSpan | null = null;
  for (; at < bytes.length; at++) {
    const byte = bytes[at];
    if (byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09) continue;
    if (byte === quote) {
      const end = stringEnd(bytes, at);
      if (end === -1) return null;
      if (depth === 1 && keyNext) {
        if (bytes.subarray(at + 1, end).includes(backslash)) return null;
        if (isKeyText(bytes, at + 1, end)) {
          if (found) return null;
          textValueNext = true;
        }
        keyNext = false;
      } else if (textValueNext) {
        found = { start: at + 1, end };
        textValueNext = false;
      }
      at = end;
      continue;
    }
    if (textValueNext && byte !== 0x3a) return null;
    if (byte === 0x7b || byte === 0x5b) {
      if (depth === 0 && byte !== 0x7b) return null;
      depth++;
      keyNext = depth === 1;
    } else if (byte === 0x7d || byte === 0x5d) {
      depth--;
    } else if (byte === 0x2c && depth === 1) {
      keyNext = true;
    }
  }
  return found;
}

/** The byte each one-letter escape stands for (0 for none). */
const escaped = new Uint8Array(128);
for (const [letter, byte] of [['"', 0x22], ['\\', 0x5c], ['/', 0x2f], ['b', 0x08], ['f', 0x0c], ['n', 0x0a], ['r', 0x0d], ['t', 0x09]] as const) {
  escaped[letter.charCodeAt(0)] = byte;
}

function hexDigit(byte: number): number {
  if (byte >= 0x30 && byte <= 0x39) return byte - 0x30;
  const lower = byte | 0x20;
  return lower >= 0x61 && lower <= 0x66 ? lower - 0x57 : -1;
}

/**
 * The contents of the JSON string at `span` as Latin-1, one byte a character: their length, and,
 * with `write`, the bytes themselves written over the span's start (never past it: each character
 * takes at least as many bytes in JSON). -1, with nothing written, when the contents aren't a valid
 * JSON string of UTF-8 text, or hold a character Latin-1 can't (past U+00FF) or the web's Latin-1
 * decoder reads otherwise (U+0080 to U+009F, which it takes for Windows-1252's characters).
 */
function latin1Contents(bytes: Uint8Array, { start, end }: TextSpan, write: boolean): number {
  let to = start;
  for (let at = start; at < end; ) {
    const byte = bytes[at];
    let character: number;
    if (byte >= 0x20 && byte < 0x80 && byte !== backslash) {
      character = byte;
      at++;
    } else if (byte === backslash) {
      const letter = bytes[at + 1];
      if (letter === 0x75) {
        if (at + 6 > end) return -1;
        character = 0;
        for (let i = at + 2; i < at + 6; i++) {
          const digit = hexDigit(bytes[i]);
          if (digit === -1) return -1;
          character = (character << 4) | digit;
        }
        at += 6;
      } else {
        character = letter < 0x80 ? escaped[letter] : 0;
        if (character === 0) return -1;
        at += 2;
      }
      if (character > 0xff || (character >= 0x80 && character < 0xa0)) return -1;
    } else if (byte === 0xc3 && at + 1 < end && bytes[at + 1] >= 0x80 && bytes[at + 1] <= 0xbf) {
      character = 0xc0 | (bytes[at + 1] & 0x3f);
      at += 2;
    } else if (byte === 0xc2 && at + 1 < end && bytes[at + 1] >= 0xa0 && bytes[at + 1] <= 0xbf) {
      character = bytes[at + 1];
      at += 2;
    } else {
      // A control character, which JSON escapes, or UTF-8 past U+00FF or not UTF-8 at all.
      return -1;
    }
    if (write) bytes[to] = character;
    to++;
  }
  return to - start;
}

/** The length of the string at `span` in Latin-1 characters, or -1 when it can't be taken as Latin-1
 * (see `latin1Contents`). The bytes are only read. */
export function latin1Length(bytes: Uint8Array, span: TextSpan): number {
  return latin1Contents(bytes, span, false);
}

/** Unescapes the string at `span` in place to Latin-1 and answers those bytes, at the span's start;
 * only for a span that `latin1Length` took. */
export function unescapeLatin1(bytes: Uint8Array, span: TextSpan): Uint8Array {
  return bytes.subarray(span.start, span.start + latin1Contents(bytes, span, true));
}

/** The bytes with the string at `span` emptied: a copy, which leaves `bytes` as they are. */
export function withoutText(bytes: Uint8Array, { start, end }: TextSpan): Uint8Array {
  const rest = new Uint8Array(bytes.length - (end - start));
  rest.set(bytes.subarray(0, start));
  rest.set(bytes.subarray(end), start);
  return rest;
}
