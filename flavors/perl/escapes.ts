// Backslash escapes and bracket classes of the Perl-family parser, for each
// of its flavors, and what Rust refuses in its ASCII mode. A flavor's own
// rules come first, then PCRE2's (for every PCRE-style flavor), then
// JavaScript's, which are everyone's last resort.

import {
  charLabel,
  controlEscapes,
  posixClassNames,
  trailingBackslashMessage,
  type AnchorKind,
  type CharNode,
  type ClassItem,
  type ClassNode,
  type ErrorNode,
  type PatternNode,
  type SetOperator,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';
import { javaScriptGroupName } from './javascript-names';

/** The Perl-family parser as escapes and classes read through it: its place, switches and helpers. */
export interface PerlFamilyReader {
  readonly src: string;
  pos: number;
  // The dialect switches and scoped modes the escapes depend on.
  readonly pcre: boolean;
  readonly go: boolean;
  readonly re2: boolean;
  readonly rust: boolean;
  readonly python: boolean;
  readonly dotnet: boolean;
  readonly java: boolean;
  readonly icu: boolean;
  readonly ruby: boolean;
  readonly perl: boolean;
  readonly swift: boolean;
  readonly unicode: boolean;
  readonly legacyOctal: boolean;
  readonly sets: boolean;
  readonly extended: boolean;
  readonly ascii: boolean;
  quoting: boolean;
  spacedClasses: boolean;
  nesting: number;
  readonly groupCount: number;
  capturingGroupTotal(): number;
  readonly openedNames: ReadonlySet<string>;
  fail(start: number, end: number, message: string): ErrorNode;
  error(start: number, message: string, end?: number): ErrorNode;
  match(re: RegExp, at?: number): RegExpExecArray | null;
  startsWith(text: string, at?: number): boolean;
  nextIndex(ch: string, from: number): number;
  closesWithin(close: string, from: number, limit: number): boolean;
  groupNumber(text: string, allowZero: boolean): number | null;
  readChar(): PatternNode;
  readCodePoint(): string;
  pendingBase(): number;
  pushPending(node: PatternNode): void;
  takePending(base: number): PatternNode[];
}

const pcreEscapeLetters = new Set('aAbBcCdDeEfgGhHkKnNopPQrRsStvVwWxXzZ');
const pcreShorthandLetters = 'dDwWsShHvVRXNC';
const perlEscapeLetters = new Set('aAbBcCdDefgGhHkKnNopPrRsStvVwWxXzZ');
const swiftEscapeLetters = new Set('aAbBdDeEfgGhHkLnNopPQrRsStuUvVwWxXyYzZ');
const rubyEscapeLetters = new Set('aAbBcdDefgGhHkKnpPrRsStuvwWxXzZ');
const dotnetEscapeLetters = new Set('aAbBcdDefGknpPrsStuvwWxzZ');
const javaEscapeLetters = new Set('aAbBcdDeEfGhHknpPQrRsStvVwWxXzZ');
const icuEscapeLetters = new Set('aAbBcdDefGhHknNpPQrRsStuUvVwWxXzZ');

/** A brace that reads as a repetition count, as after `\N`. */
const countBraceRe = /\{[ \t]*(?:\d+[ \t]*(?:,[ \t]*\d*[ \t]*)?|,[ \t]*\d+[ \t]*)\}/y;
const countBodyRe = /^[ \t]*(?:\d+[ \t]*(?:,[ \t]*\d*[ \t]*)?|,[ \t]*\d+[ \t]*)$/;
const nameRe = /^[\p{L}_][\p{L}\p{N}_]*$/u;

function isAsciiLetter(c: string | undefined): boolean {
  return c !== undefined && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

function isDigit(c: string | undefined): boolean {
  return c !== undefined && c >= '0' && c <= '9';
}

function isOctal(c: string | undefined): boolean {
  return c !== undefined && c >= '0' && c <= '7';
}

function hex(code: number, width: number): string {
  return code.toString(16).toUpperCase().padStart(width, '0');
}

function unicodeNote(code: number): string {
  return `Unicode character ${charLabel(String.fromCodePoint(code))}U+${hex(code, 4)}`;
}

function withCode(code: number, digits: string): string {
  return `character ${charLabel(String.fromCodePoint(code))}with code 0x${digits}`;
}

function octalNote(code: number, digits: string): string {
  return `character ${charLabel(String.fromCodePoint(code))}with octal code ${digits}`;
}

function ctrlNote(letter: string): string {
  return `control character Ctrl+${letter.toUpperCase()}`;
}

/** The character that closes a `<`, `'` or `{` opener, or '' for any other. */
export function closerOf(open: string | undefined): string {
  return open === '<' ? '>' : open === "'" ? "'" : open === '{' ? '}' : '';
}

/** Moves to `end` and answers a char of `code` (with a note when given). */
function char(p: PerlFamilyReader, start: number, end: number, code: number, note?: string): CharNode {
  p.pos = end;
  const value = String.fromCodePoint(code);
  return note === undefined ? { type: 'char', start, end, value } : { type: 'char', start, end, value, note };
}

function named(p: PerlFamilyReader, start: number, end: number, name: string): CharNode {
  p.pos = end;
  return { type: 'char', start, end, value: '', note: `Unicode character named ${name}` };
}

/** The escaped character itself, without a note (an identity escape). */
function identity(p: PerlFamilyReader, start: number): CharNode {
  p.pos = start + 1;
  const value = p.readCodePoint();
  return { type: 'char', start, end: p.pos, value };
}

function shorthand(p: PerlFamilyReader, start: number, letter: string): PatternNode {
  p.pos = start + 2;
  return { type: 'shorthand', start, end: start + 2, letter };
}

function anchor(p: PerlFamilyReader, start: number, end: number, kind: AnchorKind): PatternNode {
  p.pos = end;
  return { type: 'anchor', start, end, kind };
}

function backref(p: PerlFamilyReader, start: number, end: number, ref: number | string): PatternNode {
  p.pos = end;
  return typeof ref === 'number' ? { type: 'backref', start, end, number: ref } : { type: 'backref', start, end, name: ref };
}

function recursion(p: PerlFamilyReader, start: number, end: number, ref: number | string): PatternNode {
  p.pos = end;
  return typeof ref === 'number' ? { type: 'recursion', start, end, number: ref } : { type: 'recursion', start, end, name: ref };
}

/** Reads a backslash escape, outside or inside a class. */
export function parseEscape(p: PerlFamilyReader, inClass: boolean): PatternNode {
  const start = p.pos;
  if (start + 1 >= p.src.length) return p.fail(start, p.src.length, trailingBackslashMessage);
  if (p.pcre) {
    if (p.python) return pythonEscape(p, start, inClass);
    let node: PatternNode | undefined;
    if (p.rust) node = rustEscape(p, start, inClass);
    if (!node && p.go) node = goEscape(p, start, inClass);
    if (!node && p.ruby) node = rubyEscape(p, start, inClass);
    if (!node && p.perl) node = perlEscape(p, start, inClass);
    if (!node && p.swift) node = swiftEscape(p, start, inClass);
    if (!node && p.dotnet) node = dotnetEscape(p, start, inClass);
    if (!node && p.icu) node = icuEscape(p, start, inClass);
    if (!node && p.java) node = javaEscape(p, start, inClass);
    if (!node) node = pcre2Escape(p, start, inClass);
    if (node) return node;
  }
  return baseEscape(p, start, inClass);
}

/** JavaScript's escapes, the last resort of every flavor. */
function baseEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  switch (c) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
      return shorthand(p, start, c);
    case 'b':
      return inClass ? char(p, start, start + 2, 8, 'backspace character') : anchor(p, start, start + 2, 'boundary');
    case 'B':
      return inClass ? identity(p, start) : anchor(p, start, start + 2, 'nonBoundary');
    case 'p':
    case 'P':
      if (src[start + 2] === '{' && p.closesWithin('}', start + 3, 256) && (m = p.match(/\\[pP]\{([^}]{0,256})\}/y, start))) {
        p.pos = start + m[0].length;
        return p.unicode
          ? { type: 'property', start, end: p.pos, negated: c === 'P', body: m[1] }
          : { type: 'property', start, end: p.pos, negated: c === 'P', body: m[1], literal: true };
      }
      return p.unicode ? p.fail(start, start + 2, 'Invalid Unicode property escape') : identity(p, start);
    case 'k':
      // Without u or v, and in a pattern with no named group, JavaScript reads \k as the letter k.
      if (!p.pcre && !p.unicode && !/\(\?<(?![=!])/.test(p.src)) return identity(p, start);
      // JavaScript reads the name's escapes, as in the group's own name.
      if (!inClass && (m = p.match(/\\k<([^>]{0,256})>/y, start))) return backref(p, start, start + m[0].length, (!p.pcre && javaScriptGroupName(m[1])) || m[1]);
      return identity(p, start);
    case '0': {
      if (!isDigit(src[start + 2])) return char(p, start, start + 2, 0, 'null character');
      if (p.unicode) return identity(p, start);
      // Web browsers read \0 and up to two more octal digits as an octal escape, and \0 before 8 or 9 as NUL.
      const octal = /\\0([0-7]{0,2})/y;
      octal.lastIndex = start;
      const digits = octal.exec(src)![1];
      const code = digits === '' ? 0 : parseInt(digits, 8);
      return char(p, start, start + 2 + digits.length, code, code === 0 ? 'null character' : withCode(code, code.toString(16).toUpperCase()));
    }
    case 't':
    case 'n':
    case 'r':
    case 'f':
    case 'v': {
      const control = controlEscapes[c];
      return char(p, start, start + 2, control.value.charCodeAt(0), control.note);
    }
    case 'x':
      if ((m = p.match(/\\x([0-9a-fA-F]{2})/y, start))) {
        const code = parseInt(m[1], 16);
        return char(p, start, start + 4, code, withCode(code, m[1].toUpperCase()));
      }
      return identity(p, start);
    case 'u':
      return javascriptUnicodeEscape(p, start) ?? identity(p, start);
    case 'c':
      if (isAsciiLetter(src[start + 2])) {
        return char(p, start, start + 3, src.charCodeAt(start + 2) % 32, ctrlNote(src[start + 2]));
      }
      // Inside a class a digit or "_" after \c is a control character too; anywhere else the
      // backslash stands for itself and the "c" is read on its own (web browsers' rules).
      if (inClass && (isDigit(src[start + 2]) || src[start + 2] === '_')) {
        return char(p, start, start + 3, src.charCodeAt(start + 2) % 32, ctrlNote(src[start + 2]));
      }
      return char(p, start, start + 1, 0x5c);
  }
  if (c >= '1' && c <= '9') {
    if (p.legacyOctal) return legacyDigitEscape(p, start, inClass);
    if (inClass) return identity(p, start);
    m = p.match(/\\(\d+)/y, start)!;
    return backref(p, start, start + m[0].length, Number(m[1]));
  }
  return identity(p, start);
}

/**
 * Web browsers' \1 to \9 without u or v: outside a class a reference when the pattern has that
 * many groups (before or after it); otherwise an octal escape of up to three digits, no more than
 * \377, and \8 or \9 the digit itself.
 */
function legacyDigitEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode {
  if (!inClass) {
    const reference = p.match(/\\(\d+)/y, start)!;
    if (Number(reference[1]) <= p.capturingGroupTotal()) return backref(p, start, start + reference[0].length, Number(reference[1]));
  }
  const octal = p.match(/\\([0-3][0-7]{0,2}|[4-7][0-7]?)/y, start);
  if (octal === null) return identity(p, start);
  const code = parseInt(octal[1], 8);
  return char(p, start, start + octal[0].length, code, octalNote(code, octal[1]));
}

function javascriptUnicodeEscape(p: PerlFamilyReader, start: number): PatternNode | undefined {
  let m = p.match(/\\u([0-9a-fA-F]{4})/y, start);
  if (m) {
    let code = parseInt(m[1], 16);
    let end = start + 6;
    // In unicode mode a pair of escaped surrogates is one character.
    if (p.unicode && code >= 0xd800 && code <= 0xdbff) {
      const low = p.match(/\\u(d[c-f][0-9a-f]{2})/iy, end);
      if (low) {
        code = 0x10000 + ((code - 0xd800) << 10) + (parseInt(low[1], 16) - 0xdc00);
        end += 6;
      }
    }
    return char(p, start, end, code, unicodeNote(code));
  }
  if (p.unicode && (m = p.match(/\\u\{([0-9a-fA-F]+)\}/y, start))) {
    const code = parseInt(m[1], 16);
    if (code > 0x10ffff) return p.fail(start, start + m[0].length, 'Code point is above U+10FFFF');
    return char(p, start, start + m[0].length, code, unicodeNote(code));
  }
  return undefined;
}

/** PCRE2's escapes, read by every PCRE-style flavor after its own. */
function pcre2Escape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (pcreShorthandLetters.includes(c)) {
    if (inClass && (c === 'R' || c === 'X' || c === 'N')) return p.fail(start, start + 2, `\\${c} can’t be used inside a class`);
    if (c === 'N') {
      if ((m = p.match(/\\N\{U\+([0-9a-fA-F]+)\}/y, start))) {
        const code = parseInt(m[1], 16);
        if (code > 0x10ffff) return p.fail(start, start + m[0].length, 'Character code is above U+10FFFF');
        return char(p, start, start + m[0].length, code, `Unicode character ${charLabel(String.fromCodePoint(code))}with code 0x${hex(code, 2)}`);
      }
      if (src[start + 2] === '{' && !p.match(countBraceRe, start + 2)) {
        return p.fail(start, start + 3, 'PCRE2 doesn’t know characters by name; use \\N{U+hhhh} or \\x{hhhh}');
      }
    }
    return shorthand(p, start, c);
  }
  if (!inClass) {
    const kind = ({ A: 'textStart', Z: 'textEndNewline', z: 'textEnd', G: 'searchStart', K: 'keep' } as const)[c as 'A'];
    if (kind) return anchor(p, start, start + 2, kind);
  }
  if (c === 'a') return char(p, start, start + 2, 7, 'bell character');
  if (c === 'e') return char(p, start, start + 2, 0x1b, 'escape character');
  if (c === 'x') {
    m = p.match(/\\x\{([0-9a-fA-F]*)\}/y, start) ?? p.match(/\\x([0-9a-fA-F]{0,2})/y, start)!;
    const code = m[1] === '' ? 0 : parseInt(m[1], 16);
    if (code > 0x10ffff) return p.fail(start, start + m[0].length, 'Character code is above U+10FFFF');
    return char(p, start, start + m[0].length, code, withCode(code, hex(code, 2)));
  }
  if (c === 'o' && (m = p.match(/\\o\{([0-7]+)\}/y, start))) {
    const code = parseInt(m[1], 8);
    if (code > 0x10ffff) return p.fail(start, start + m[0].length, 'Character code is above U+10FFFF');
    return char(p, start, start + m[0].length, code, code === 0 ? 'null character' : octalNote(code, m[1]));
  }
  if (c === '0') {
    m = p.match(/\\(0[0-7]{0,2})/y, start)!;
    const code = parseInt(m[1], 8);
    return char(p, start, start + m[0].length, code, code === 0 ? 'null character' : octalNote(code, m[1]));
  }
  if (c >= '1' && c <= '9') {
    m = p.match(/\\(\d+)/y, start)!;
    const number = Number(m[1]);
    if (!inClass && (number < 10 || c === '8' || c === '9' || number <= p.groupCount)) {
      return backref(p, start, start + m[0].length, number);
    }
    if (c === '8' || c === '9') return identity(p, start);
    const digits = p.match(/\\([0-7]{1,3})/y, start)![1];
    const code = parseInt(digits, 8);
    return char(p, start, start + 1 + digits.length, code, octalNote(code, digits));
  }
  if (c === 'p' || c === 'P') {
    if (src[start + 2] === '{' && p.closesWithin('}', start + 3, 257) && (m = p.match(/\\[pP]\{(\^?)([^}]{0,256})\}/y, start))) {
      p.pos = start + m[0].length;
      return { type: 'property', start, end: p.pos, negated: (c === 'P') !== (m[1] === '^'), body: m[2] };
    }
    if ((m = p.match(/\\[pP]([A-Za-z&])/y, start))) {
      p.pos = start + 3;
      return { type: 'property', start, end: p.pos, negated: c === 'P', body: m[1] };
    }
    return p.fail(start, start + 2, 'Malformed \\p: use \\p{L} or \\pL');
  }
  if (c === 'g' && !inClass) {
    if ((m = p.match(/\\g(?:<([^>]{0,256})>|'([^']{0,256})')/y, start))) {
      const text = m[1] ?? m[2];
      const end = start + m[0].length;
      if (!/^[+-]?\d+$/.test(text)) return recursion(p, start, end, text);
      const number = p.groupNumber(text, true);
      if (number === null) return p.fail(start, end, 'Reference to a group before the first one');
      return recursion(p, start, end, number);
    }
    if ((m = p.match(/\\g(?:\{([+-]?\d+)\}|([+-]?\d+))/y, start))) {
      const end = start + m[0].length;
      const number = p.groupNumber(m[1] ?? m[2], false);
      if (number === null) return p.fail(start, end, 'Reference to a group before the first one');
      return backref(p, start, end, number);
    }
    if ((m = p.match(/\\g\{([^}]{1,256})\}/y, start))) return backref(p, start, start + m[0].length, m[1]);
    return p.fail(start, start + 2, 'Malformed \\g: use \\g{1}, \\g{-1} or \\g{name}');
  }
  if (c === 'k' && !inClass) {
    const close = closerOf(src[start + 2]);
    if (close !== '' && p.closesWithin(close, start + 3, 256) && (m = p.match(/\\k(?:<([^>]{1,256})>|'([^']{1,256})'|\{([^}]{1,256})\})/y, start))) {
      return backref(p, start, start + m[0].length, m[1] ?? m[2] ?? m[3]);
    }
    return p.fail(start, start + 2, 'Malformed \\k: use \\k<name>');
  }
  if (c === 'c') {
    const next = src[start + 2];
    if (next !== undefined && next >= ' ' && next <= '~') {
      const upper = next.toUpperCase();
      // Java flips bit 6 of the letter as written: \ca is "!", not Ctrl+A.
      if (p.java && next !== upper) return char(p, start, start + 3, next.charCodeAt(0) ^ 0x40);
      return char(p, start, start + 3, upper.charCodeAt(0) ^ 0x40, ctrlNote(upper));
    }
    return p.fail(start, start + 2, '\\c must be followed by a printable ASCII character');
  }
  if (isAsciiLetter(c) && !pcreEscapeLetters.has(c)) {
    const name = p.rust ? 'Rust' : p.re2 ? 'RE2' : p.go ? 'Go' : 'PCRE2';
    if (c === 'L' || c === 'l' || c === 'u' || c === 'U') {
      return p.fail(start, start + 2, `${name} doesn’t support \\${c}${c === 'u' ? '; use \\x{hhhh}' : ''}`);
    }
    return p.fail(start, start + 2, `\\${c} isn’t an escape ${name} knows`);
  }
  return undefined;
}

/** Go, RE2 and Rust, before PCRE2's rules. */
function goEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  const name = p.rust ? 'Rust' : p.re2 ? 'RE2' : 'Go';
  if (c === 'v') return char(p, start, start + 2, 0x0b, 'vertical tab character');
  if (inClass && (c === 'b' || c === 'B')) return p.fail(start, start + 2, `${name} doesn’t take \\${c} in a class; a backspace is \\x08`);
  if (isDigit(c)) {
    const digits = p.match(/\\(\d+)/y, start)![1];
    if ((c >= '1' && c <= '7' && !isOctal(src[start + 2])) || c === '8' || c === '9') {
      return p.fail(start, start + 1 + digits.length, `${name} doesn’t support backreferences like \\1`);
    }
    const octal = p.match(/\\([0-7]{1,3})/y, start)![1];
    const code = parseInt(octal, 8);
    return char(p, start, start + 1 + octal.length, code, code === 0 ? 'null character' : octalNote(code, octal));
  }
  if (c === 'x' && src[start + 2] !== '{' && !p.match(/[0-9a-fA-F]{2}/y, start + 2)) {
    return p.fail(start, start + 2, '\\x needs two hex digits, like \\x41, or braces: \\x{41}');
  }
  if ((c === 'g' || c === 'k') && !inClass) return p.fail(start, start + 2, `${name} doesn’t support backreferences`);
  if (c === 'Z') return p.fail(start, start + 2, `${name} doesn’t support \\Z; \\z is the end of the text`);
  if (c === 'E') return p.fail(start, start + 2, `A stray \\E: ${name} expects it only to end \\Q…`);
  if ('GKhHVRXNCeco'.includes(c)) return p.fail(start, start + 2, `${name} doesn’t support \\${c}`);
  return undefined;
}

/** Rust, before Go's rules. */
function rustEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (c === 'u' || c === 'U') {
    m = p.match(c === 'u' ? /\\u([0-9a-fA-F]{4})/y : /\\U([0-9a-fA-F]{8})/y, start) ?? p.match(/\\[uU]\{([0-9a-fA-F]{1,8})\}/y, start);
    if (!m) {
      const count = c === 'u' ? 4 : 8;
      return p.fail(start, start + 2, `Rust wants ${count} hex digits after \\${c}, or braces: \\u{e9}`);
    }
    const code = parseInt(m[1], 16);
    const end = start + m[0].length;
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return p.fail(start, end, 'That isn’t a Unicode scalar value (above U+10FFFF, or a surrogate)');
    }
    return char(p, start, end, code, unicodeNote(code));
  }
  if (!inClass && c === '<') return anchor(p, start, start + 2, 'wordStart');
  if (!inClass && c === '>') return anchor(p, start, start + 2, 'wordEnd');
  if (!inClass && c === 'b' && (m = p.match(/\\b\{(start|end|start-half|end-half)\}/y, start))) {
    const kinds = { start: 'wordStart', end: 'wordEnd', 'start-half': 'wordStartHalf', 'end-half': 'wordEndHalf' } as const;
    return anchor(p, start, start + m[0].length, kinds[m[1] as keyof typeof kinds]);
  }
  if (isDigit(c)) {
    const digits = p.match(/\\(\d+)/y, start)![1];
    return p.fail(
      start,
      start + 1 + digits.length,
      c === '0' ? 'Rust doesn’t read octal escapes; use \\x{…}' : 'Rust doesn’t support backreferences like \\1: it never backtracks',
    );
  }
  if (c === 'Q' || c === 'E') return p.fail(start, start + 2, `Rust doesn’t support \\${c}: escape each character instead`);
  return undefined;
}

/** Python: its rules answer every escape. */
function pythonEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if ('dDwWsS'.includes(c)) return shorthand(p, start, c);
  if (!inClass) {
    const kind = ({ A: 'textStart', Z: 'textEnd', z: 'textEnd', b: 'boundary', B: 'nonBoundary' } as const)[c as 'A'];
    if (kind) return anchor(p, start, start + 2, kind);
  } else if (c === 'b') return char(p, start, start + 2, 8, 'backspace character');
  const simple = ({ a: [7, 'bell character'], f: [12, 'form feed character'], n: [10, 'line feed character'], r: [13, 'carriage return character'], t: [9, 'tab character'], v: [11, 'vertical tab character'] } as const)[c as 'a'];
  if (simple) return char(p, start, start + 2, simple[0], simple[1]);
  if (c === 'x') {
    if ((m = p.match(/\\x([0-9a-fA-F]{2})/y, start))) {
      const code = parseInt(m[1], 16);
      return char(p, start, start + 4, code, `character ${charLabel(String.fromCodePoint(code))}U+${hex(code, 4)}`);
    }
    return p.fail(start, start + 2, 'Incomplete escape \\x: Python wants two hex digits, like \\x41');
  }
  if (c === 'u') {
    if ((m = p.match(/\\u([0-9a-fA-F]{4})/y, start))) {
      const code = parseInt(m[1], 16);
      return char(p, start, start + 6, code, unicodeNote(code));
    }
    return p.fail(start, start + 2, 'Incomplete escape \\u: Python wants four hex digits');
  }
  if (c === 'U') {
    if ((m = p.match(/\\U([0-9a-fA-F]{8})/y, start))) {
      const code = parseInt(m[1], 16);
      if (code > 0x10ffff) return p.fail(start, start + 10, 'Bad escape: above U+10FFFF');
      return char(p, start, start + 10, code, unicodeNote(code));
    }
    return p.fail(start, start + 2, 'Incomplete escape \\U: Python wants eight hex digits');
  }
  if (c === 'N') {
    if ((m = p.match(/\\N\{([A-Za-z0-9 -]+)\}/y, start))) return named(p, start, start + m[0].length, m[1]);
    return p.fail(start, start + 2, 'Python wants a character name: \\N{EM DASH}');
  }
  if (isDigit(c)) {
    // Python reads \0 and up to two octal digits, or three octal digits, as an octal escape, and
    // refuses one above \377 (it is not a group reference). In a class every octal digit starts one.
    m = c === '0' ? p.match(/\\(0[0-7]{0,2})/y, start) : inClass ? p.match(/\\([0-7]{1,3})/y, start) : p.match(/\\([0-7]{3})/y, start);
    if (m) {
      const code = parseInt(m[1], 8);
      const end = start + m[0].length;
      if (code > 0o377) return p.fail(start, end, `octal escape value \\${m[1]} outside of range 0-0o377`);
      return char(p, start, end, code, m[1] === '0' ? 'null character' : octalNote(code, m[1]));
    }
    if (inClass) return p.fail(start, start + 2, `Bad escape \\${c} in a class`);
    m = p.match(/\\(\d\d?)/y, start)!;
    return backref(p, start, start + m[0].length, Number(m[1]));
  }
  if (isAsciiLetter(c)) return p.fail(start, start + 2, `Bad escape \\${c}: Python doesn’t know it`);
  return identity(p, start);
}

/** Ruby (Onigmo), before PCRE2's rules. */
function rubyEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (c === 'h' || c === 'H') return shorthand(p, start, c);
  if (c === 'v') return char(p, start, start + 2, 0x0b, 'vertical tab character');
  if (c === 'u') {
    m = p.match(/\\u\{([0-9a-fA-F]{1,6})\}/y, start) ?? p.match(/\\u([0-9a-fA-F]{4})/y, start);
    if (!m) return p.fail(start, start + 2, 'invalid Unicode escape');
    const code = parseInt(m[1], 16);
    if (code > 0x10ffff) return p.fail(start, start + m[0].length, 'invalid Unicode range');
    return char(p, start, start + m[0].length, code, unicodeNote(code));
  }
  if (c === 'x') {
    if (!(m = p.match(/\\x([0-9a-fA-F]{1,2})/y, start))) return p.fail(start, start + 2, 'invalid hex escape');
    const code = parseInt(m[1], 16);
    if (code > 0x7f) return p.fail(start, start + m[0].length, 'too short escaped multibyte character');
    return char(p, start, start + m[0].length, code, withCode(code, m[1].toUpperCase()));
  }
  if ((m = p.match(/\\(?:c|C-)([\x20-\x7e])/y, start))) {
    return char(p, start, start + m[0].length, m[1].charCodeAt(0) & 0x9f, ctrlNote(m[1]));
  }
  if (c === 'k' && !inClass && (m = p.match(/\\k(?:<([^>]{0,256})>|'([^']{0,256})')/y, start))) {
    const end = start + m[0].length;
    const text = m[1] ?? m[2];
    if (/^-?\d+$/.test(text)) {
      const number = p.groupNumber(text, false);
      if (number === null) return p.fail(start, end, 'invalid backref number/name');
      return backref(p, start, end, number);
    }
    // A level suffix (k<name+1>) names the same group.
    return backref(p, start, end, text.replace(/(?<=[^+-])[+-]\d+$/, ''));
  }
  if (c === 'g' && !inClass && (m = p.match(/\\g(?:<([+-]?\d+)>|'([+-]?\d+)')/y, start))) {
    const end = start + m[0].length;
    const text = m[1] ?? m[2];
    const signed = /^[+-]/.test(text);
    const number = signed ? p.groupNumber(text, true) : Number(text);
    if (number === null || (signed && number < 1)) return p.fail(start, end, 'invalid backref number/name');
    return recursion(p, start, end, number);
  }
  if ((m = p.match(/\\M-[\s\S]?/y, start))) return p.fail(start, start + m[0].length, 'too short escaped multibyte character');
  if ((m = p.match(/\\([0-3][0-7]{2})/y, start)) && parseInt(m[1], 8) > 0x7f && (c === '0' || p.groupCount === 0)) {
    return p.fail(start, start + 4, 'too short escaped multibyte character');
  }
  const next = src[start + 2];
  if ((c === 'p' || c === 'P') && next !== '{') return identity(p, start);
  if ((c === 'k' || c === 'g') && next !== '<' && next !== "'") return identity(p, start);
  if (isAsciiLetter(c) && !rubyEscapeLetters.has(c)) return identity(p, start);
  return undefined;
}

/** Perl, before PCRE2's rules. */
function perlEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  const next = src[start + 2];
  let m: RegExpExecArray | null;
  if (isAsciiLetter(c) && (!perlEscapeLetters.has(c) || (inClass && 'RXKBAZzGgkC'.includes(c)))) return identity(p, start);
  if (c === 'C') return p.fail(start, start + 2, '\\C no longer supported');
  if (c === 'N') {
    if (inClass && next !== '{') return p.fail(start, start + 2, '\\N in a character class must be a named character: \\N{...}');
    if ((m = p.match(/\\N\{([^}]{0,256})\}/y, start)) && !m[1].startsWith('U+') && !countBodyRe.test(m[1])) {
      return p.fail(start, start + m[0].length, 'Glimmet’s Perl can’t look up characters by name: write \\N{U+hhhh}');
    }
    // \N{U+…} is read by PCRE2's rules; a brace that is neither that nor a count is missing its pair.
    const hex = p.match(/\\N\{U\+[^}]{0,256}\}/y, start);
    if (!hex && (m = p.match(/\\N(?:\(\?#[^)]{0,256}\))*(?=\{)/y, start)) && !p.match(countBraceRe, start + m[0].length)) {
      return p.fail(start, start + 2, 'Missing braces on \\N{}');
    }
  }
  if ((c === 'b' || c === 'B') && !inClass && next === '{') {
    const close = p.nextIndex('}', start + 3);
    if (close < 0) return p.fail(start, start + 3, `Missing right brace on \\${c}{}`);
    const content = src.slice(start + 3, close).trim();
    const bounds = { wb: 'wb', gcb: 'gcb', g: 'gcb', sb: 'sb', lb: 'lb' } as const;
    const bound = Object.hasOwn(bounds, content) ? bounds[content as keyof typeof bounds] : undefined;
    if (!bound) return p.fail(start, close + 1, `'${content}' is an unknown bound type`);
    p.pos = close + 1;
    return { type: 'anchor', start, end: p.pos, kind: c === 'b' ? 'boundary' : 'nonBoundary', bound };
  }
  if (c === 'x' && next === '{') {
    const close = p.nextIndex('}', start + 3);
    if (close < 0) return p.fail(start, start + 3, 'Missing right brace on \\x{}');
    const digits = /^[ \t]*([0-9a-fA-F_]*)/.exec(src.slice(start + 3, close))![1];
    const code = parseInt(digits.replace(/_/g, '') || '0', 16);
    if (code > 0x10ffff) return char(p, start, close + 1, 0xfffd, `character beyond Unicode, code 0x${digits}`);
    return char(p, start, close + 1, code, code === 0 ? 'null character' : withCode(code, digits));
  }
  if (c === 'o') {
    if (next !== '{') return p.fail(start, start + 2, 'Missing braces on \\o{}');
    const close = p.nextIndex('}', start + 3);
    if (close < 0) return p.fail(start, start + 3, 'Missing right brace on \\o{');
    if (close === start + 3) return p.fail(start, close + 1, 'Empty \\o{}');
    const digits = /^[ \t]*([0-7]*)/.exec(src.slice(start + 3, close))![1];
    const code = parseInt(digits || '0', 8);
    if (code > 0x10ffff) return char(p, start, close + 1, 0xfffd, `character beyond Unicode, octal code ${digits}`);
    return char(p, start, close + 1, code, octalNote(code, digits));
  }
  if (c === 'p' || c === 'P') {
    if (next === undefined) return p.fail(start, start + 2, `Empty \\${c}`);
    if (next === '{') {
      const close = p.nextIndex('}', start + 3);
      if (close < 0) return p.fail(start, start + 3, `Missing right brace on \\${c}{}`);
      let body = src.slice(start + 3, close).trim();
      let negated = c === 'P';
      if (body.startsWith('^')) {
        negated = !negated;
        body = body.slice(1);
      }
      p.pos = close + 1;
      return { type: 'property', start, end: p.pos, negated, body };
    }
    return undefined;
  }
  if (c === 'c' && next === '{') return p.fail(start, start + 3, 'Use ";" instead of "\\c{"');
  if (c === 'g' && !inClass) {
    if ((m = p.match(/\\g(?:\{[ \t]*([+-]?\d+)[ \t]*\}|([+-]?\d+))/y, start))) {
      const text = m[1] ?? m[2];
      const end = start + m[0].length;
      if (Number(text) === 0) return p.fail(start, end, 'Reference to invalid group 0');
      // A relative reference is resolved by Perl's pass, which counts groups in the finished tree.
      if (text.startsWith('-')) return backref(p, start, end, 0);
      const number = p.groupNumber(text, false);
      if (number === null) return p.fail(start, end, 'Reference to a group before the first one');
      return backref(p, start, end, number);
    }
    if (!p.match(/\\g\{[^}]{0,256}\}/y, start)) return p.fail(start, start + 2, 'Unterminated \\g... pattern');
    return undefined;
  }
  if (c === 'k' && !inClass) {
    if ((m = p.match(/\\k(?:<([^>]{0,256})>|'([^']{0,256})'|\{([^}]{0,256})\})/y, start))) {
      const name = (m[1] ?? m[2] ?? m[3]).trim();
      const end = start + m[0].length;
      if (!/^[\p{L}_][\p{L}\p{N}_]*$/u.test(name)) return p.fail(start, end, 'Group name must start with a non-digit word character');
      return backref(p, start, end, name);
    }
    return p.fail(start, start + 2, 'Sequence \\k... not terminated');
  }
  return undefined;
}

/** Swift's \u{…}: hex runs with whitespace around them (the space, tab and line breaks, U+200E, U+200F). */
const swiftScalarSequence = /\\u\{([\t-\r \u0085\u200e\u200f\u2028\u2029]*[0-9a-fA-F]+(?:[\t-\r \u0085\u200e\u200f\u2028\u2029]+[0-9a-fA-F]+)*[\t-\r \u0085\u200e\u200f\u2028\u2029]*)\}/y;
const swiftSequenceSpace = /[\t-\r \u0085\u200e\u200f\u2028\u2029]+/;

/** A POSIX class name as Swift compares it (case, spaces, - and _ ignored, an "is" in front too), or undefined. */
export function swiftPosixName(name: string): string | undefined {
  const key = name.toLowerCase().replace(/[\s_-]/g, '');
  return [key, key.startsWith('is') ? key.slice(2) : key].find((k) => posixClassNames.includes(k));
}

/** Swift, before PCRE2's rules. */
function swiftEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  const next = src[start + 2];
  let m: RegExpExecArray | null;
  const closeOr = (fallback: number) => {
    const close = p.nextIndex('}', start + 3);
    return close < 0 ? fallback : close + 1;
  };
  const invalid = (code: number) => code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff);
  const scalar = (length: number, digits: string): PatternNode => {
    const code = parseInt(digits, 16);
    if (invalid(code)) return p.fail(start, start + length, `Invalid scalar value U+${digits.toUpperCase()}`);
    return char(p, start, start + length, code, unicodeNote(code));
  };
  if (!inClass && (c === 'K' || c === 'O')) return p.fail(start, start + 2, `'\\${c}' is not currently supported`);
  if (c === 'E') return p.fail(start, start + 2, "Invalid escape sequence '\\E'");
  if (!inClass && (c === 'y' || c === 'Y')) {
    p.pos = start + 2;
    return { type: 'anchor', start, end: p.pos, kind: c === 'y' ? 'boundary' : 'nonBoundary', bound: 'gcb' };
  }
  if (c === 'p' || c === 'P') {
    if (next !== '{') return p.fail(start, start + 2, `Invalid escape sequence '\\${c}'`);
    if (p.closesWithin('}', start + 3, 256) && (m = p.match(/\\[pP]\{([^}]{0,256})\}/y, start))) {
      if (m[1].startsWith('^')) return p.fail(start, start + m[0].length, `Unknown character property '${m[1]}'`);
      p.pos = start + m[0].length;
      return { type: 'property', start, end: p.pos, negated: c === 'P', body: m[1] };
    }
    return undefined;
  }
  if (c === 'o' && !p.match(/\\o\{[0-7]+\}/y, start)) {
    if (next === '{') return p.fail(start, closeOr(start + 3), 'Expected octal number');
    return p.fail(start, start + 2, "Invalid escape sequence '\\o'");
  }
  if (((c === 'x' && !p.match(/\\x\{[0-9a-fA-F]+\}/y, start)) || (c === 'u' && !p.match(swiftScalarSequence, start))) && next === '{') {
    return p.fail(start, closeOr(start + 3), 'Expected hexadecimal number');
  }
  if (c === 'u' && next !== '{' && !p.match(/\\u[0-9a-fA-F]{4}/y, start)) {
    return p.fail(start, Math.min(start + 6, src.length), 'Expected 4 digits');
  }
  if (c === 'U' && !p.match(/\\U[0-9a-fA-F]{8}/y, start)) return p.fail(start, Math.min(start + 10, src.length), 'Expected 8 digits');
  if (!inClass && c >= '1' && c <= '9') {
    m = p.match(/\\(\d+)/y, start)!;
    return backref(p, start, start + m[0].length, Number(m[1]));
  }
  const referenceClose = c === 'k' || (c === 'g' && next === '{') ? closerOf(next) : '';
  if (
    !inClass &&
    referenceClose !== '' &&
    p.closesWithin(referenceClose, start + 3, 256) &&
    (m = p.match(/\\(?:g\{([^}]{0,256})\}|k(?:\{([^}]{0,256})\}|<([^>]{0,256})>|'([^']{0,256})'))/y, start))
  ) {
    const content = m[1] ?? m[2] ?? m[3] ?? m[4];
    if (!/^[+-]?\d+$/.test(content) && !/^\w+$/.test(content)) {
      return p.fail(start, start + m[0].length, 'Group name must only contain alphanumeric characters');
    }
  }
  if (c === 'c') return p.fail(start, start + 2, 'Control sequence is not currently supported');
  // \u{61 62}: several scalars, whitespace between; one atom standing for all of them.
  if ((m = p.match(swiftScalarSequence, start))) {
    const digits = m[1].split(swiftSequenceSpace).filter((d) => d !== '');
    if (digits.length === 1) return scalar(m[0].length, digits[0]);
    const bad = digits.find((d) => invalid(parseInt(d, 16)));
    if (bad !== undefined) return p.fail(start, start + m[0].length, `Invalid scalar value U+${bad.toUpperCase()}`);
    if (inClass) return p.fail(start, start + m[0].length, 'Scalar sequence in custom character class is not currently supported');
    p.pos = start + m[0].length;
    return { type: 'literal', start, end: p.pos, value: String.fromCodePoint(...digits.map((d) => parseInt(d, 16))) };
  }
  if (c === '0') {
    // \0 and up to three octal digits.
    m = p.match(/\\0([0-7]{0,3})/y, start)!;
    const code = parseInt(m[1] || '0', 8);
    return char(p, start, start + m[0].length, code, code === 0 ? 'null character' : octalNote(code, m[1]));
  }
  if ((m = p.match(/\\(?:u\{([0-9a-fA-F]+)\}|u([0-9a-fA-F]{4})|U([0-9a-fA-F]{8})|N\{U\+([0-9a-fA-F]+)\})/y, start))) {
    return scalar(m[0].length, m[1] ?? m[2] ?? m[3] ?? m[4]);
  }
  if (c === 'N') {
    if ((m = p.match(/\\N\{([^}]{0,256})\}/y, start))) {
      p.pos = start + m[0].length;
      return { type: 'property', start, end: p.pos, negated: false, body: `name=${m[1]}` };
    }
    return p.fail(start, start + 2, "'\\N' is not currently supported");
  }
  if (!inClass && (m = p.match(/\\g(?:<[^>]{0,256}>|'[^']{0,256}')/y, start))) {
    return p.fail(start, start + m[0].length, 'Subpattern is not currently supported');
  }
  if (!inClass && (m = p.match(/\\(?:g\{-\d+\}|g-\d+|k<[+-]\d+>|k'[+-]\d+')/y, start))) {
    return p.fail(start, start + m[0].length, 'Relative capture reference is not currently supported');
  }
  if (isAsciiLetter(c) && !swiftEscapeLetters.has(c)) return p.fail(start, start + 2, `Invalid escape sequence '\\${c}'`);
  return undefined;
}

/** .NET's refusal of each letter escape, worded once per letter and shared by every error that gives it. */
const dotnetLetterMessages = new Map<string, string>();

function dotnetLetterMessage(c: string): string {
  let message = dotnetLetterMessages.get(c);
  if (message === undefined) {
    message = 'hHRXNCKQE'.includes(c) ? `.NET doesn’t support \\${c}` : `\\${c} isn’t an escape .NET knows`;
    dotnetLetterMessages.set(c, message);
  }
  return message;
}

/** .NET, before PCRE2's rules. */
function dotnetEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (c === 'v') return char(p, start, start + 2, 0x0b, 'vertical tab character');
  if (c === 'x') {
    if (!(m = p.match(/\\x([0-9a-fA-F]{2})/y, start))) {
      return p.fail(start, start + 2, '.NET wants two hex digits after \\x, like \\x41, and no braces');
    }
    const code = parseInt(m[1], 16);
    return char(p, start, start + 4, code, withCode(code, m[1].toUpperCase()));
  }
  if (c === 'u') {
    if (!(m = p.match(/\\u([0-9a-fA-F]{4})/y, start))) return p.fail(start, start + 2, '.NET wants four hex digits after \\u, like \\u00e9');
    const code = parseInt(m[1], 16);
    return char(p, start, start + 6, code, `Unicode character ${charLabel(String.fromCodePoint(code))}U+${m[1].toUpperCase()}`);
  }
  if ((c === 'p' || c === 'P') && src[start + 2] !== '{') return p.fail(start, start + 2, `.NET wants braces: \\${c}{L}`);
  if (c === 'k' && !inClass) {
    if (!(m = p.match(/\\k(?:<([^>]{0,256})>|'([^']{0,256})')/y, start))) {
      return p.fail(start, start + 2, "Malformed \\k: use \\k<name> or \\k'name'");
    }
    const text = m[1] ?? m[2];
    return backref(p, start, start + m[0].length, /^\d+$/.test(text) ? Number(text) : text);
  }
  if (c === 'c' && !isAsciiLetter(src[start + 2])) return p.fail(start, start + 2, '\\c must be followed by a letter');
  if (isAsciiLetter(c) && !dotnetEscapeLetters.has(c)) return p.fail(start, start + 2, dotnetLetterMessage(c));
  return undefined;
}

/** Java's group-number reading: the first digit, then each further digit while a group of that number exists. */
function javaBackref(p: PerlFamilyReader, start: number): PatternNode {
  const src = p.src;
  let number = Number(src[start + 1]);
  let end = start + 2;
  while (isDigit(src[end]) && number * 10 + Number(src[end]) <= p.groupCount) {
    number = number * 10 + Number(src[end]);
    end++;
  }
  return backref(p, start, end, number);
}

/** Java (and ICU after its own), before PCRE2's rules. */
function javaEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (c === 'u') {
    if (!(m = p.match(/\\u([0-9a-fA-F]{4})/y, start))) return p.fail(start, start + 2, 'Java wants four hex digits after \\u, like \\u00e9');
    const code = parseInt(m[1], 16);
    return char(p, start, start + 6, code, `Unicode character ${charLabel(String.fromCodePoint(code))}U+${m[1].toUpperCase()}`);
  }
  if (c === 'N') {
    if ((m = p.match(/\\N\{([A-Za-z0-9 -]+)\}/y, start))) return named(p, start, start + m[0].length, m[1]);
    return p.fail(start, start + 2, 'Java wants a character name: \\N{EM DASH}');
  }
  if (c === '0') {
    if (!(m = p.match(/\\0([0-3][0-7]{2}|[0-7]{1,2})/y, start))) {
      return p.fail(start, start + 2, 'Java writes octal as \\0 and digits, like \\0101');
    }
    const code = parseInt(m[1], 8);
    return char(p, start, start + m[0].length, code, octalNote(code, m[1]));
  }
  if (c === 'k' && !inClass) {
    if (!(m = p.match(/\\k<([^>]{0,256})>/y, start))) return p.fail(start, start + 2, 'Malformed \\k: use \\k<name>');
    const end = start + m[0].length;
    if (!p.openedNames.has(m[1])) {
      return p.fail(start, end, `There is no group named “${m[1]}” before this: Java needs it defined first`);
    }
    return backref(p, start, end, m[1]);
  }
  if (c === 'E') return p.fail(start, start + 2, 'A stray \\E: Java expects it only to end \\Q…');
  if (!inClass && c >= '1' && c <= '9') return javaBackref(p, start);
  // In a class Java takes no \1 to \9 ("Illegal/unsupported escape sequence").
  if (inClass && !p.icu && c >= '1' && c <= '9') return p.fail(start, start + 2, 'Java writes octal as \\0 and digits, like \\0101');
  if (!inClass && p.match(/\\b\{g\}/y, start)) return anchor(p, start, start + 5, 'graphemeBoundary');
  if (c === 'x' && !p.match(/\\x(?:[0-9a-fA-F]{2}|\{[0-9a-fA-F]+\})/y, start)) {
    return p.fail(start, start + 2, 'Java wants two hex digits after \\x, like \\x41, or \\x{…}');
  }
  if (isAsciiLetter(c) && !javaEscapeLetters.has(c)) {
    if ('CKgo'.includes(c)) return p.fail(start, start + 2, `Java doesn’t support \\${c}`);
    return p.fail(start, start + 2, `\\${c} isn’t an escape Java knows`);
  }
  return undefined;
}

/** ICU, before Java's rules. */
function icuEscape(p: PerlFamilyReader, start: number, inClass: boolean): PatternNode | undefined {
  const src = p.src;
  const c = src[start + 1];
  let m: RegExpExecArray | null;
  if (c === 'U') {
    m = p.match(/\\U([0-9a-fA-F]{8})/y, start);
    if (!m || parseInt(m[1], 16) > 0x10ffff) return p.fail(start, start + 2, 'ICU wants eight hex digits after \\U, like \\U0001F600');
    const code = parseInt(m[1], 16);
    return char(p, start, start + 10, code, `Unicode character ${charLabel(String.fromCodePoint(code))}U+${m[1].slice(-6).toUpperCase()}`);
  }
  if (c === 'x' && (m = p.match(/\\x([0-9a-fA-F])(?![0-9a-fA-F])/y, start))) {
    const code = parseInt(m[1], 16);
    return char(p, start, start + 3, code, `character ${charLabel(String.fromCodePoint(code))}with hex code ${m[1]}`);
  }
  if ((c === 'p' || c === 'P') && src[start + 2] !== '{') return p.fail(start, start + 2, `ICU wants the property in braces, as \\${c}{L}`);
  if (!inClass && c === 'b' && src[start + 2] === '{') {
    return p.fail(start, start + 2, 'ICU has no \\b{…}: for Unicode’s word boundaries, turn on w');
  }
  if (!inClass && c >= '1' && c <= '9') {
    if (Number(c) > p.groupCount) return p.fail(start, start + 2, `There is no group ${c} before this: ICU needs it defined first`);
    return javaBackref(p, start);
  }
  if (isAsciiLetter(c) && !icuEscapeLetters.has(c)) {
    p.pos = start + 2;
    return { type: 'char', start, end: start + 2, value: c, note: `“${c}”: ICU takes \\${c}, which isn’t an escape, as the letter` };
  }
  return undefined;
}

// ---- classes

function readClassAtom(p: PerlFamilyReader): PatternNode {
  if (!p.quoting && p.src[p.pos] === '\\') return parseEscape(p, true);
  return p.readChar();
}

function codePoint(node: CharNode): number {
  return node.value.codePointAt(0) ?? -1;
}

function rangeNode(from: CharNode, to: CharNode): ClassItem {
  return { type: 'range', start: from.start, end: to.end, from, to };
}

/** Reads a bracket class at its `[`. */
export function parseClass(p: PerlFamilyReader): ClassNode | ErrorNode {
  const src = p.src;
  const start = p.pos;
  if (p.nesting >= maxNesting) return p.fail(start, src.length, nestingMessage);
  p.pos++;
  let negated = false;
  if (src[p.pos] === '^') {
    negated = true;
    p.pos++;
  }
  if (p.swift && src[p.pos] === ']') {
    p.pos++;
    const items: ClassItem[] = [p.error(start, 'Expected custom character class members')];
    return { type: 'class', start, end: p.pos, negated, items, unterminated: false };
  }
  // The items are pending nodes of the parser until the class closes.
  const base = p.pendingBase();
  if (p.pcre && src[p.pos] === ']') p.pushPending(p.readChar());
  const quotes = p.pcre && !p.python && !p.dotnet;
  let closed = false;
  p.nesting++;
  while (p.pos < src.length) {
    const c = src[p.pos];
    if (c === ']' && !p.quoting) {
      p.pos++;
      closed = true;
      break;
    }
    if (quotes) {
      const backslash = c === '\\';
      if (backslash && src[p.pos + 1] === 'E' && (p.quoting || !p.java)) {
        p.quoting = false;
        p.pos += 2;
        continue;
      }
      if (backslash && !p.quoting && src[p.pos + 1] === 'Q') {
        p.quoting = true;
        p.pos += 2;
        continue;
      }
      if (!p.quoting && (!p.java || p.icu) && c === '[') {
        // Swift's [:…:] holds any property, its POSIX names compared loosely ([:isALNUM:]); so does ICU's.
        const m = p.swift || p.icu ? p.match(/\[:(\^?)([^:\]]{1,256}):\]/y) : p.match(/\[:(\^?)([a-z]+):\]/y);
        if (m) {
          const at = p.pos;
          p.pos += m[0].length;
          const name = p.icu ? undefined : p.swift ? swiftPosixName(m[2]) : posixClassNames.includes(m[2]) ? m[2] : undefined;
          let item: ClassItem =
            name !== undefined
              ? { type: 'posix', start: at, end: p.pos, name, negated: m[1] === '^' }
              : p.swift || p.icu
                ? { type: 'property', start: at, end: p.pos, negated: m[1] === '^', body: m[2] }
                : p.error(at, `Unknown POSIX class [:${m[2]}:]`);
          const after = src[p.pos + 1];
          if (p.swift && src[p.pos] === '-' && after !== undefined && after !== ']' && after !== '-') {
            p.pos++;
            readClassAtom(p);
            item = p.error(at, 'Invalid bound for character class range');
          }
          p.pushPending(item);
          continue;
        }
      }
    }
    if (((p.swift && p.extended) || p.spacedClasses) && !p.quoting && ' \t\n\r\f\v'.includes(c)) {
      p.pos++;
      continue;
    }
    if (p.dotnet && p.pendingBase() > base && p.startsWith('-[')) {
      p.pushPending({ type: 'setop', start: p.pos, end: p.pos + 1, op: '--' });
      p.pos++;
      p.pushPending(parseClass(p));
      continue;
    }
    if (p.sets && !p.quoting) {
      if (c === '[') {
        p.pushPending(parseClass(p));
        continue;
      }
      const second = src[p.pos + 1];
      if ((c === '&' && second === '&') || (c === '-' && second === '-' && (!p.java || p.icu)) || (c === '~' && second === '~' && p.rust)) {
        p.pushPending({ type: 'setop', start: p.pos, end: p.pos + 2, op: c === '&' ? '&&' : c === '-' ? '--' : '~~' });
        p.pos += 2;
        continue;
      }
    }
    const atom = readClassAtom(p) as ClassItem;
    p.pushPending(readRange(p, atom));
  }
  p.nesting--;
  const items = p.takePending(base) as ClassItem[];
  if (p.rust && p.ascii) {
    for (let i = 0; i < items.length; i++) {
      const problem = asciiProblem(p, items[i], true);
      if (problem) items[i] = p.error(items[i].start, problem, items[i].end);
    }
  }
  return { type: 'class', start, end: p.pos, negated, items, unterminated: !closed };
}

const extendedOperators: Readonly<Record<string, SetOperator | undefined>> = { '+': undefined, '|': undefined, '&': '&&', '-': '--', '^': '~~' };

/**
 * Reads Perl's extended bracketed class `(?[ … ])` at its `(`: bracketed classes, escapes and
 * POSIX classes joined by `+` or `|` (union), `&` (intersection), `-` (difference) and `^`
 * (symmetric difference), with `!` to complement and parentheses to group; `&` binds tighter than
 * the rest, which go from left to right, and blanks are ignored throughout. The whole is one class:
 * operands joined by union stand side by side in it, the other operations as set operators between
 * them, each nested in a class of its own where the order of operations asks for it. A fault makes
 * the whole construct one error, with Perl's message.
 */
export function parseExtendedClass(p: PerlFamilyReader): ClassNode | ErrorNode {
  const src = p.src;
  const start = p.pos;
  // The classes built here from operations, which a further operation of the same kind may extend.
  const built = new WeakSet<ClassNode>();
  let fault: { at: number; message: string } | undefined;
  const failed = (at: number, message: string): null => {
    fault ??= { at, message };
    return null;
  };
  const skip = () => {
    while (p.pos < src.length && ' \t\n\r\f\v'.includes(src[p.pos])) p.pos++;
  };
  const combine = (left: ClassItem, op: string, at: number, right: ClassItem): ClassNode => {
    const setop = extendedOperators[op];
    const joint: ClassItem[] = setop === undefined ? [right] : [{ type: 'setop', start: at, end: at + 1, op: setop }, right];
    if (left.type === 'class' && built.has(left)) {
      const ops = left.items.filter((item) => item.type === 'setop');
      if (setop === undefined ? ops.length === 0 : ops.every((item) => item.op === setop)) {
        left.items.push(...joint);
        left.end = right.end;
        return left;
      }
    }
    const node: ClassNode = { type: 'class', start: left.start, end: right.end, negated: false, items: [left, ...joint], unterminated: false };
    built.add(node);
    return node;
  };
  const operand = (): ClassItem | null => {
    skip();
    const at = p.pos;
    const c = src[at];
    if (p.nesting >= maxNesting) return failed(at, nestingMessage);
    if (c === '!') {
      p.pos++;
      const inner = operand();
      if (inner === null) return null;
      return { type: 'class', start: at, end: inner.end, negated: true, items: [inner], unterminated: false };
    }
    if (c === '(') {
      p.pos++;
      p.nesting++;
      const inner = expression();
      p.nesting--;
      if (inner === null) return null;
      skip();
      if (src[p.pos] !== ')') return failed(at, 'Unmatched (');
      p.pos++;
      return inner;
    }
    if (c === '[') {
      const m = p.match(/\[:(\^?)([a-z]+):\]/y);
      if (m) {
        p.pos += m[0].length;
        if (!posixClassNames.includes(m[2])) return failed(at, `POSIX class [:${m[2]}:] unknown`);
        return { type: 'posix', start: at, end: p.pos, name: m[2], negated: m[1] === '^' };
      }
      const set = parseClass(p);
      if (set.type === 'error') return failed(set.start, set.message);
      if (set.unterminated) return failed(at, 'Unmatched [');
      return set;
    }
    if (c === '\\') {
      const escape = parseEscape(p, true);
      if (escape.type === 'error') return failed(escape.start, escape.message);
      return escape as ClassItem;
    }
    if (c === undefined || c === ']' || c === ')' || c in extendedOperators) return failed(at, "Incomplete expression within '(?[ ])'");
    return failed(at, 'Unexpected character');
  };
  const term = (): ClassItem | null => {
    let left = operand();
    for (;;) {
      if (left === null) return null;
      skip();
      if (src[p.pos] !== '&') return left;
      const at = p.pos++;
      const right = operand();
      if (right === null) return null;
      left = combine(left, '&', at, right);
    }
  };
  const expression = (): ClassItem | null => {
    let left = term();
    for (;;) {
      if (left === null) return null;
      skip();
      const op = src[p.pos];
      if (op === undefined || !(op in extendedOperators) || op === '&') return left;
      const at = p.pos++;
      const right = term();
      if (right === null) return null;
      left = combine(left, op, at, right);
    }
  };

  p.pos = start + 3;
  const spaced = p.spacedClasses;
  p.spacedClasses = true;
  p.nesting++;
  const whole = expression();
  p.nesting--;
  p.spacedClasses = spaced;
  if (whole !== null) {
    skip();
    if (p.startsWith('])')) {
      p.pos += 2;
      if (whole.type === 'class' && built.has(whole)) return { ...whole, start, end: p.pos };
      return { type: 'class', start, end: p.pos, negated: false, items: [whole], unterminated: false };
    }
    const c = src[p.pos];
    if (c === ']') failed(p.pos, "Unexpected ']' with no following ')' in (?[...");
    else if (c === ')') failed(p.pos, "Unexpected ')'");
    else if (c === '[' || c === '\\' || c === '(' || c === '!') failed(p.pos, 'Operand with no preceding operator');
    else if (c === undefined) failed(p.pos, "Syntax error in (?[...])");
    else failed(p.pos, 'Unexpected character');
  }
  // The construct ends at the first "])" after the fault, or with the pattern.
  const close = src.indexOf('])', Math.max(fault!.at, start + 3));
  return p.fail(start, close < 0 ? src.length : close + 2, fault!.message);
}

/** After a class atom: a `-` and a second atom may make a range, as the flavor reads it. */
function readRange(p: PerlFamilyReader, atom: ClassItem): ClassItem {
  const src = p.src;
  const dash = p.pos;
  const next = src[dash + 1];
  if (src[dash] !== '-' || next === undefined || next === ']') return atom;
  if (p.swift) {
    if (atom.type === 'error' || next === '-') return atom;
    p.pos = dash + 1;
    const second = readClassAtom(p) as ClassItem;
    if (second.type === 'error') return second;
    if (atom.type !== 'char' || second.type !== 'char') return p.error(atom.start, 'Invalid bound for character class range');
    if (codePoint(second) < codePoint(atom)) {
      return p.error(atom.start, `Character '${atom.value}' must compare less than or equal to '${second.value}'`);
    }
    return rangeNode(atom, second);
  }
  if (p.ruby) {
    if (atom.type !== 'char' && atom.type !== 'error') return p.fail(atom.start, dash + 1, 'unmatched range specifier in char-class');
    if (atom.type !== 'char' || next === '[' || p.startsWith('&&', dash + 1)) return atom;
    p.pos = dash + 1;
    const second = readClassAtom(p) as ClassItem;
    if (second.type === 'char') {
      if (codePoint(second) < codePoint(atom)) return p.error(atom.start, 'empty range in char class');
      return rangeNode(atom, second);
    }
    if (second.type !== 'error') return p.error(atom.start, 'char-class value at end of range');
    p.pos = dash;
    return atom;
  }
  if (atom.type !== 'char' || next === '-' || (p.dotnet && next === '[')) return atom;
  p.pos = dash + 1;
  const second = readClassAtom(p) as ClassItem;
  if (second.type === 'char') {
    if (p.perl && codePoint(second) < codePoint(atom)) return p.error(atom.start, `Invalid [] range "${src.slice(atom.start, p.pos)}"`);
    return rangeNode(atom, second);
  }
  p.pos = dash;
  return atom;
}

const byteMode = 'In (?-u:…) Rust refuses what could match a byte that isn’t UTF-8';

/** What Rust refuses inside (?-u), where a pattern may match bytes that aren't UTF-8; undefined when allowed. */
export function asciiProblem(p: PerlFamilyReader, node: PatternNode, inClass: boolean): string | undefined {
  switch (node.type) {
    case 'dot':
      return `${byteMode}: . there means any byte`;
    case 'shorthand':
      return 'DWS'.includes(node.letter) ? `${byteMode}: \\${node.letter} there takes any other byte` : undefined;
    case 'class':
      return node.negated ? `${byteMode}: a negated class there takes any other byte` : undefined;
    case 'posix':
      return node.negated ? `${byteMode}: [:^${node.name}:] takes any other byte` : undefined;
    case 'property':
      return 'Rust allows no Unicode classes like \\p{…} in (?-u:…)';
    case 'char': {
      if (codePoint(node) <= 0x7f) return undefined;
      const byte = /^\\x([0-9a-fA-F]{2})$/.exec(p.src.slice(node.start, node.end));
      if (byte) return `${byteMode}: \\x${byte[1]} there is a byte`;
      return inClass ? 'Rust allows no letters beyond ASCII in a class in (?-u:…)' : undefined;
    }
    case 'range':
      return asciiProblem(p, node.from, true) ?? asciiProblem(p, node.to, true);
    default:
      return undefined;
  }
}
