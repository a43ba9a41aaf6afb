/**
 * Template parsers of the syntaxes that are not dollar-based, or not only: Perl, Ruby,
 * Python, RE2, POSIX (sed style), Lua, Vim and Emacs. Each reads the template once, left to
 * right, never fails and keeps no state.
 */
import type { GroupInfo } from '../tree';
import {
  ItemList,
  type CaseMode,
  type ReplacementItem,
  codePointText,
  groupByName,
  groupByNumber,
  identifierLength,
  isAsciiWord,
  isDigit,
  isHexDigit,
  isOctalDigit,
  readEscapeItem,
  scanTemplate,
} from './items';

function numbered(groups: readonly GroupInfo[], digits: string, start: number, end: number): ReplacementItem {
  const group = groupByNumber(groups, Number(digits));
  return group ? { kind: 'group', start, end, group } : { kind: 'missing', start, end, ref: digits };
}

/** The quoted form used to name an escaped character: “X”. */
function quoted(char: string): string {
  return '“' + char + '”';
}

// ---------------------------------------------------------------------------------------------
// Perl: the right side of s///, read as a double-quoted string.

const perlNamedEscapes: Record<string, [string, string]> = {
  t: ['\t', 'tab'],
  n: ['\n', 'line feed'],
  r: ['\r', 'carriage return'],
  f: ['\f', 'form feed'],
  a: ['\x07', 'bell character'],
  e: ['\x1b', 'escape character'],
};

const perlCaseEscapes: Record<string, CaseMode> = {
  u: 'upperNext',
  l: 'lowerNext',
  U: 'upper',
  L: 'lower',
  F: 'fold',
  Q: 'quote',
  E: 'end',
};

const perlPunctuationVariables = new Set('!"%(),-./:;<=>?@[\\]^_|}~0');
const missingBracket = 'Missing right curly or square bracket';
const finalDollar = 'Final $ should be \\$ or $name';

function perlNumeric(code: number, start: number, end: number): ReplacementItem {
  return code > 0x10ffff
    ? { kind: 'invalid', start, end, message: 'A character beyond Unicode' }
    : { kind: 'escape', start, end, value: String.fromCodePoint(code), name: 'character' };
}

/** Perl's replacement side of `s///`. */
export function parsePerlReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (c === '\\' && i + 1 < template.length) return readPerlEscape(template, i, groups, list);
    if (c === '$') return readPerlDollar(template, i, groups, list);
    const array = c === '@' ? perlArrayLength(template, i) : 0;
    if (array === 0) return i;
    list.push({ kind: 'variable', start: i, end: i + array, name: template.slice(i, i + array) });
    return i + array;
  });
}

function readPerlEscape(template: string, i: number, groups: readonly GroupInfo[], list: ItemList): number {
  const next = template[i + 1];
  if (next >= '1' && next <= '9' && !isDigit(template[i + 2])) {
    list.push(numbered(groups, next, i, i + 2));
    return i + 2;
  }
  const named = perlNamedEscapes[next];
  if (named) {
    list.push({ kind: 'escape', start: i, end: i + 2, value: named[0], name: named[1] });
    return i + 2;
  }
  const mode = perlCaseEscapes[next];
  if (mode) {
    list.push({ kind: 'case', start: i, end: i + 2, mode });
    return i + 2;
  }
  if (next === 'x' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    if (close < 0) {
      list.push({ kind: 'invalid', start: i, end: template.length, message: 'Missing right brace on \\x{}' });
      return template.length;
    }
    const digits = /^\s*([0-9A-Fa-f_]*)/.exec(template.slice(i + 3, close))![1].replace(/_/g, '');
    list.push(perlNumeric(digits === '' ? 0 : parseInt(digits, 16), i, close + 1));
    return close + 1;
  }
  if (next === 'x') {
    let n = 0;
    while (n < 2 && isHexDigit(template[i + 2 + n])) n++;
    list.push(perlNumeric(n === 0 ? 0 : parseInt(template.slice(i + 2, i + 2 + n), 16), i, i + 2 + n));
    return i + 2 + n;
  }
  if (next === 'N' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    const end = close < 0 ? template.length : close + 1;
    const hex = close < 0 ? null : /^U\+([0-9A-Fa-f]+)$/.exec(template.slice(i + 3, close));
    if (hex) list.push(perlNumeric(parseInt(hex[1], 16), i, end));
    else {
      list.push({
        kind: 'invalid',
        start: i,
        end,
        message: 'Glimmet’s Perl can’t look up characters by name: write \\N{U+hhhh}',
      });
    }
    return end;
  }
  if (next === 'o' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    const digits = close < 0 ? null : /^[0-7]*$/.exec(template.slice(i + 3, close));
    if (digits) {
      list.push(perlNumeric(digits[0] === '' ? 0 : parseInt(digits[0], 8), i, close + 1));
      return close + 1;
    }
  }
  // An octal escape: \0 with up to two more octal digits, or a digit from 1 to 7 that a
  // further digit keeps from being a group reference. Perl reads at most three octal
  // digits, so \19 is U+0001 followed by the text "9".
  if (isOctalDigit(next)) {
    let n = 1;
    while (n < 3 && isOctalDigit(template[i + 1 + n])) n++;
    list.push(perlNumeric(parseInt(template.slice(i + 1, i + 1 + n), 8), i, i + 1 + n));
    return i + 1 + n;
  }
  if (next === 'c' && i + 2 < template.length) {
    const x = codePointText(template, i + 2).toUpperCase();
    const code = (x.codePointAt(0)! ^ 64) >>> 0;
    list.push({
      kind: 'escape',
      start: i,
      end: i + 2 + codePointText(template, i + 2).length,
      value: String.fromCodePoint(Math.min(code, 0x10ffff)),
      name: 'control character Ctrl+' + x,
    });
    return i + 2 + codePointText(template, i + 2).length;
  }
  const char = codePointText(template, i + 1);
  list.text(template, i, i + 1 + char.length, char);
  return i + 1 + char.length;
}

function skipSpace(text: string, i: number): number {
  while (i < text.length && /\s/.test(text[i])) i++;
  return i;
}

/** Length of the name of a Perl scalar after `$` at `i`, by the forms Perl interpolates; 0 when none. */
function perlScalarNameEnd(template: string, i: number): number {
  const j = skipSpace(template, i + 1);
  const c = template[j];
  if (c === undefined) return -1;
  if (c === '$') {
    let k = j;
    while (template[k] === '$') k++;
    const after = skipSpace(template, k);
    const id = identifierLength(template, after);
    if (id > 0) return after + id;
    let d = after;
    while (isDigit(template[d])) d++;
    if (d > after) return d;
    return j + 1; // `$$`, the process number
  }
  const id = identifierLength(template, j);
  if (id > 0) {
    let end = j + id;
    for (;;) {
      const sep = template.startsWith('::', end) ? 2 : template[end] === "'" ? 1 : 0;
      if (sep === 0 || !isAsciiWord(template[end + sep]) && !/[\p{L}\p{N}]/u.test(template[end + sep] ?? '')) break;
      end += sep;
      while (end < template.length && /[\p{L}\p{N}_]/u.test(template[end])) end++;
    }
    return end;
  }
  if (c === '{') {
    const m = /^\{\s*\^?[A-Za-z0-9_]+\s*\}/.exec(template.slice(j));
    if (m) return j + m[0].length;
    return -1;
  }
  if (c === '^' && isAsciiWord(template[j + 1])) return j + 2;
  if (perlPunctuationVariables.has(c)) return j + 1;
  return -1;
}

/** The closing bracket of the subscript opening at `open`, by nesting; -1 when none. */
function subscriptEnd(template: string, open: number): number {
  const stack: string[] = [];
  for (let i = open; i < template.length; i++) {
    const c = template[i];
    if (c === '\\') i++;
    else if (c === '[' || c === '{') stack.push(c === '[' ? ']' : '}');
    else if ((c === ']' || c === '}') && c === stack[stack.length - 1]) {
      stack.pop();
      if (stack.length === 0) return i;
    }
  }
  return -1;
}

function readPerlDollar(template: string, i: number, groups: readonly GroupInfo[], list: ItemList): number {
  const next = template[i + 1];
  let item: ReplacementItem | null = null;
  if (next === '0' && isDigit(template[i + 2])) {
    list.push({ kind: 'invalid', start: i, end: i + 3, message: 'Numeric variables with more than one digit may not start with 0' });
    return i + 3;
  }
  const braced = /^\$\{([0-9]+)\}/.exec(template.slice(i));
  if (braced) {
    list.push(numbered(groups, braced[1], i, i + braced[0].length));
    return i + braced[0].length;
  }
  const digitStart = skipSpace(template, i + 1);
  if (template[digitStart] >= '1' && template[digitStart] <= '9') {
    let end = digitStart;
    while (isDigit(template[end])) end++;
    item = numbered(groups, template.slice(digitStart, end), i, end);
  } else if (next === '&') {
    item = { kind: 'match', start: i, end: i + 2 };
  } else if (next === '`') {
    item = { kind: 'before', start: i, end: i + 2 };
  } else if (next === "'") {
    let end = i + 2;
    while (isAsciiWord(template[end])) end++;
    item = end > i + 2 ? { kind: 'variable', start: i, end, name: template.slice(i, end) } : { kind: 'after', start: i, end };
  } else if (next === '+' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    if (close >= 0) {
      const name = template.slice(i + 3, close).trim();
      const named = groups.filter((g) => g.name === name);
      const end = close + 1;
      item =
        named.length === 0
          ? { kind: 'missing', start: i, end, ref: name }
          : named.length === 1
            ? { kind: 'group', start: i, end, group: named[0] }
            : { kind: 'group', start: i, end, group: named[0], others: named.slice(1) };
    } else {
      item = { kind: 'last', start: i, end: i + 2 };
    }
  } else if (next === '+') {
    item = { kind: 'last', start: i, end: i + 2 };
  } else if (next === '^' && template[i + 2] === 'N') {
    item = { kind: 'closed', start: i, end: i + 3 };
  } else if (next === '#' && (template[i + 2] === '{' || identifierLength(template, i + 2) > 0)) {
    const m = /^\{[A-Za-z0-9_]+\}/.exec(template.slice(i + 2));
    const end = m ? i + 2 + m[0].length : template[i + 2] === '{' ? -1 : i + 2 + identifierLength(template, i + 2);
    if (end > 0) item = { kind: 'variable', start: i, end, name: template.slice(i, end) };
  }
  if (!item) {
    const j = skipSpace(template, i + 1);
    if (template[j] === '#' || template[j] === '*') {
      const message = template[j] === '#' && j > i + 1 ? finalDollar : '$' + template[j] + ' is no longer supported as of Perl 5.30';
      list.push({ kind: 'invalid', start: i, end: j + 1, message });
      return j + 1;
    }
    const end = perlScalarNameEnd(template, i);
    if (end > 0) item = { kind: 'variable', start: i, end, name: template.slice(i, end) };
  }
  if (!item) {
    const j = skipSpace(template, i + 1);
    if (template[j] === '{') {
      list.push({ kind: 'invalid', start: i, end: template.length, message: missingBracket });
      return template.length;
    }
    if (j >= template.length) {
      list.push({ kind: 'invalid', start: i, end: template.length, message: finalDollar });
      return template.length;
    }
    return i;
  }
  // A subscript after the variable makes it an element of an array or hash.
  if (!template.startsWith('${', i)) {
    const open = template.startsWith('->', item.end) ? item.end + 2 : item.end;
    if (template[open] === '[' || template[open] === '{') {
      const close = subscriptEnd(template, open);
      if (close < 0) {
        list.push({ kind: 'invalid', start: i, end: template.length, message: missingBracket });
        return template.length;
      }
      list.push({ kind: 'variable', start: i, end: close + 1, name: template.slice(i, close + 1) });
      return close + 1;
    }
  }
  list.push(item);
  return item.end;
}

/** Length of an interpolated array at `@` (`@name`, `@{name}`, `@-`, `@+`), or 0. */
function perlArrayLength(template: string, i: number): number {
  const m = /^@(?:[A-Za-z_][A-Za-z0-9_]*|\{[A-Za-z0-9_]+\}|[-+])/.exec(template.slice(i, i + 256));
  return m ? m[0].length : 0;
}

// ---------------------------------------------------------------------------------------------

/** Ruby's `sub`/`gsub` templates. */
export function parseRubyReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const hasNames = groups.some((g) => g.name !== undefined);
  const simple = { '0': 'match', '&': 'match', '`': 'before', "'": 'after', '+': 'last', '\\': 'backslash' } as const;
  // Anything not read here (a final backslash, `\k` without its brackets, `\q`) leaves the
  // backslash as text, and reading goes on with the character after it.
  return scanTemplate(template, (i, list) => {
    const next = template[i + 1];
    if (template[i] !== '\\' || next === undefined) return i;
    if (next in simple) {
      list.push({ kind: simple[next as keyof typeof simple], start: i, end: i + 2 });
      return i + 2;
    }
    if (next >= '1' && next <= '9') {
      const group = hasNames ? undefined : groupByNumber(groups, Number(next));
      list.push(group ? { kind: 'group', start: i, end: i + 2, group } : { kind: 'numbered-ignored', start: i, end: i + 2, ref: next });
      return i + 2;
    }
    const close = next === 'k' && template[i + 2] === '<' ? template.indexOf('>', i + 3) : -1;
    if (close < 0) return i;
    const name = template.slice(i + 3, close);
    const named = groups.filter((g) => g.name === name);
    const group = named[named.length - 1];
    list.push(group ? { kind: 'group', start: i, end: close + 1, group } : { kind: 'missing-name', start: i, end: close + 1, name });
    return close + 1;
  });
}

const pythonNamedEscapes: Record<string, [string, string]> = {
  a: ['\x07', 'bell character'],
  b: ['\b', 'backspace'],
  f: ['\f', 'form feed'],
  n: ['\n', 'line feed'],
  r: ['\r', 'carriage return'],
  t: ['\t', 'tab'],
  v: ['\v', 'vertical tab'],
  '\\': ['\\', 'backslash'],
};

/** Python's `re.sub` templates. */
export function parsePythonReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const reference = (ref: string, start: number, end: number): ReplacementItem => {
    if (ref === '0') return { kind: 'match', start, end };
    if (/^[0-9]+$/.test(ref)) {
      const group = groupByNumber(groups, Number(ref));
      return group
        ? { kind: 'group', start, end, group }
        : { kind: 'invalid', start, end, message: 'There is no group ' + Number(ref) + ': Python reports an error' };
    }
    const group = groupByName(groups, ref);
    return group
      ? { kind: 'group', start, end, group }
      : { kind: 'invalid', start, end, message: 'There is no group named “' + ref + '”: Python reports an error' };
  };
  return scanTemplate(template, (i, list) => {
    const next = template[i + 1];
    if (template[i] !== '\\' || next === undefined) return i;
    if (next === 'g' && template[i + 2] === '<') {
      const close = template.indexOf('>', i + 3);
      if (close >= 0) {
        list.push(reference(template.slice(i + 3, close), i, close + 1));
        return close + 1;
      }
    }
    if (next === '0') {
      let n = 1;
      while (n < 3 && isOctalDigit(template[i + 1 + n])) n++;
      const digits = template.slice(i + 1, i + 1 + n);
      list.push({
        kind: 'escape',
        start: i,
        end: i + 1 + n,
        value: String.fromCharCode(parseInt(digits, 8)),
        name: n === 1 ? 'null character' : 'character with octal code ' + digits,
      });
      return i + 1 + n;
    }
    // Three octal digits are always an octal escape, as Python reads them; above \377 Python
    // refuses the template rather than reading a group reference.
    if (isOctalDigit(next) && isOctalDigit(template[i + 2]) && isOctalDigit(template[i + 3])) {
      const digits = template.slice(i + 1, i + 4);
      const code = parseInt(digits, 8);
      list.push(
        code <= 0o377
          ? { kind: 'escape', start: i, end: i + 4, value: String.fromCharCode(code), name: 'character with octal code ' + digits }
          : { kind: 'invalid', start: i, end: i + 4, message: 'octal escape value \\' + digits + ' outside of range 0-0o377' },
      );
      return i + 4;
    }
    if (isDigit(next)) {
      const n = isDigit(template[i + 2]) ? 2 : 1;
      list.push(reference(template.slice(i + 1, i + 1 + n), i, i + 1 + n));
      return i + 1 + n;
    }
    const named = pythonNamedEscapes[next];
    if (named) {
      list.push({ kind: 'escape', start: i, end: i + 2, value: named[0], name: named[1] });
      return i + 2;
    }
    if (/^[A-Za-z]$/.test(next)) {
      list.push({ kind: 'invalid', start: i, end: i + 2, message: 'Bad escape \\' + next + ': Python doesn’t know it in a replacement' });
      return i + 2;
    }
    // Anything else: the backslash and the character are both text.
    list.text(template, i, i + 2);
    return i + 2;
  });
}

/** RE2's `Rewrite` templates; with `escapes`, replacement escapes are read after \digit and \\. */
export function parseRe2Replacement(template: string, groups: readonly GroupInfo[], escapes = false): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    if (template[i] !== '\\') return i;
    const next = template[i + 1];
    if (isDigit(next)) {
      list.push(next === '0' ? { kind: 'match', start: i, end: i + 2 } : numbered(groups, next, i, i + 2));
      return i + 2;
    }
    if (next === '\\') {
      list.push({ kind: 'escape', start: i, end: i + 2, value: '\\', name: 'backslash' });
      return i + 2;
    }
    const escape = escapes ? readEscapeItem(template, i, list) : i;
    if (escape > i) return escape;
    const end = next === undefined ? i + 1 : i + 1 + codePointText(template, i + 1).length;
    list.push({ kind: 'invalid', start: i, end, text: template.slice(i, end) });
    return end;
  });
}

/** sed-style templates of the POSIX flavors: `&`, `\1` to `\9`, `\n`, `\t`, and `\X` for X. */
export function parsePosixReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (c === '&') {
      list.push({ kind: 'match', start: i, end: i + 1 });
      return i + 1;
    }
    if (c !== '\\' || i + 1 >= template.length) return i;
    const next = template[i + 1];
    if (next >= '1' && next <= '9') {
      list.push(numbered(groups, next, i, i + 2));
      return i + 2;
    }
    const x = codePointText(template, i + 1);
    const end = i + 1 + x.length;
    if (next === 'n') list.push({ kind: 'escape', start: i, end, value: '\n', name: 'line feed' });
    else if (next === 't') list.push({ kind: 'escape', start: i, end, value: '\t', name: 'tab' });
    else list.push({ kind: 'escape', start: i, end, value: x, name: x === '&' ? 'ampersand' : x === '\\' ? 'backslash' : quoted(x) });
    return end;
  });
}

/** Lua's `string.gsub` templates: `%0` to `%9` and `%%`. */
export function parseLuaReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const n = groups.length;
  return scanTemplate(template, (i, list) => {
    if (template[i] !== '%') return i;
    const x = codePointText(template, i + 1);
    const end = i + 1 + x.length;
    if (x === '%') list.push({ kind: 'percent', start: i, end });
    else if (x === '0' || (x === '1' && n === 0)) list.push({ kind: 'match', start: i, end });
    else if (x >= '1' && x <= '9' && x.length === 1 && Number(x) <= n) {
      list.push({ kind: 'group', start: i, end, group: groups[Number(x) - 1] });
    } else list.push({ kind: 'invalid', start: i, end, ref: x });
    return end;
  });
}

const vimEscapes: Record<string, [string, string]> = {
  r: ['\n', 'line break'],
  n: ['\0', 'NUL character'],
  t: ['\t', 'tab'],
  b: ['\b', 'backspace'],
};

/** Vim's `:s` templates. */
export function parseVimReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  if (template.startsWith('\\=')) return [{ kind: 'expression', start: 0, end: template.length }];
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (c === '&' || c === '~') {
      list.push({ kind: c === '&' ? 'match' : 'tilde', start: i, end: i + 1 });
      return i + 1;
    }
    if (c !== '\\' || i + 1 >= template.length) return i;
    const x = codePointText(template, i + 1);
    const end = i + 1 + x.length;
    if (x === '0') list.push({ kind: 'match', start: i, end });
    else if (x >= '1' && x <= '9' && x.length === 1) list.push(numbered(groups, x, i, end));
    else if ('uUlLeE'.includes(x) && x.length === 1) list.push({ kind: 'case', start: i, end, which: x });
    else if (vimEscapes[x]) list.push({ kind: 'escape', start: i, end, value: vimEscapes[x][0], name: vimEscapes[x][1] });
    else {
      const name = x === '\\' ? 'backslash' : x === '&' ? 'ampersand' : x === '~' ? 'tilde' : quoted(x);
      list.push({ kind: 'escape', start: i, end, value: x, name });
    }
    return end;
  });
}

/** Emacs's `replace-regexp` templates. */
export function parseEmacsReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    if (template[i] !== '\\') return i;
    const x = codePointText(template, i + 1);
    const end = i + 1 + x.length;
    if (x === '&') list.push({ kind: 'match', start: i, end });
    else if (x >= '1' && x <= '9' && x.length === 1) list.push(numbered(groups, x, i, end));
    else if (x === '\\') list.push({ kind: 'backslash', start: i, end });
    else if (x === '?') list.push({ kind: 'query', start: i, end });
    else list.push({ kind: 'invalid', start: i, end, message: "Invalid use of `\\' in replacement text" });
    return end;
  });
}

/** The names of the category letters of Emacs's `\cC` and `\CC`. */
export const emacsCategoryNames: Readonly<Record<string, string>> = {
  '0': 'consonant',
  '1': 'base vowel',
  '2': 'upper diacritic',
  '3': 'lower diacritic',
  '4': 'combining tone',
  '5': 'symbol',
  '6': 'digit',
  '7': 'vowel diacritic',
  '8': 'vowel-signs',
  '9': 'semivowel lower',
  ' ': 'space for indent',
  '.': 'Base',
  '<': 'Not at eol',
  '>': 'Not at bol',
  A: '2-byte alnum',
  C: '2-byte han',
  G: '2-byte Greek',
  H: '2-byte Hiragana',
  I: 'Indian Glyphs',
  K: '2-byte Katakana',
  L: 'Strong L2R',
  N: '2-byte Korean',
  R: 'Strong R2L',
  Y: '2-byte Cyrillic',
  '^': 'Combining',
  a: 'ASCII',
  b: 'Arabic',
  c: 'Chinese',
  e: 'Ethiopic',
  g: 'Greek',
  h: 'Korean',
  i: 'Indian',
  j: 'Japanese',
  k: 'Katakana',
  l: 'Latin',
  o: 'Lao',
  q: 'Tibetan',
  r: 'Roman',
  t: 'Thai',
  v: 'Viet',
  w: 'Hebrew',
  y: 'Cyrillic',
  '|': 'line breakable',
};
