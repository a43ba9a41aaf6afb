/**
 * Template parsers of the syntaxes whose references begin with a dollar sign: JavaScript
 * (and the C++ grammars), PCRE2, Go and Rust, .NET, VBScript, and Java and ICU.
 * Each reads the template once, left to right, never fails and keeps no state.
 */
import type { GroupInfo } from '../tree';
import {
  ItemList,
  type ReplacementItem,
  codeName,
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

function digitsFrom(text: string, index: number): number {
  let i = index;
  while (isDigit(text[i])) i++;
  return i - index;
}

/** JavaScript's `String.prototype.replace` templates; with `escapes`, replacement escapes are read first. */
export function parseJavaScriptReplacement(
  template: string,
  groups: readonly GroupInfo[],
  escapes = false,
): ReplacementItem[] {
  const hasNames = groups.some((g) => g.name !== undefined);
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (escapes && c === '\\') return readEscapeItem(template, i, list);
    if (c !== '$' || i + 1 >= template.length) return i;
    const next = template[i + 1];
    const simple = ({ $: 'dollar', '&': 'match', '`': 'before', "'": 'after' } as const)[next as '$'];
    if (simple) {
      list.push({ kind: simple, start: i, end: i + 2 });
      return i + 2;
    }
    if (isDigit(next)) {
      const two = isDigit(template[i + 2]) ? groupByNumber(groups, Number(template.slice(i + 1, i + 3))) : undefined;
      if (two) {
        list.push({ kind: 'group', start: i, end: i + 3, group: two, byName: false });
        return i + 3;
      }
      const one = groupByNumber(groups, Number(next));
      if (one) list.push({ kind: 'group', start: i, end: i + 2, group: one, byName: false });
      else list.push({ kind: 'literal-ref', start: i, end: i + 2, value: '$' + next, reason: 'no-group' });
      return i + 2;
    }
    if (next !== '<') return i;
    const close = template.indexOf('>', i + 2);
    if (!hasNames) {
      if (close < 0) return i;
      list.push({ kind: 'literal-ref', start: i, end: close + 1, value: template.slice(i, close + 1), reason: 'no-names' });
      return close + 1;
    }
    if (close < 0) {
      list.push({ kind: 'literal-ref', start: i, end: i + 2, value: '$<', reason: 'unclosed' });
      return i + 2;
    }
    const name = template.slice(i + 2, close);
    const group = groupByName(groups, name);
    if (group) list.push({ kind: 'group', start: i, end: close + 1, group, byName: true });
    else list.push({ kind: 'missing-name', start: i, end: close + 1, name });
    return close + 1;
  });
}

/** PCRE2's substitution templates; `extended` stands for PCRE2's extended replacement syntax. */
export function parsePcre2Replacement(
  template: string,
  groups: readonly GroupInfo[],
  extended = false,
): ReplacementItem[] {
  const reference = (ref: string, start: number, end: number, byName: boolean): ReplacementItem => {
    if (ref === '0') return { kind: 'match', start, end };
    const group = /^[0-9]+$/.test(ref) ? groupByNumber(groups, Number(ref)) : groupByName(groups, ref);
    return group ? { kind: 'group', start, end, group, byName } : { kind: 'unknown', start, end, ref };
  };
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (c === '\\') return extended && i + 1 < template.length ? readPcre2Escape(template, i, list, reference) : i;
    if (c !== '$') return i;
    const next = template[i + 1];
    const simple = ({ $: 'dollar', '&': 'match', '`': 'before', "'": 'after', _: 'input', '+': 'highest' } as const)[
      next as '$'
    ];
    if (simple) {
      list.push({ kind: simple, start: i, end: i + 2 });
      return i + 2;
    }
    for (const mark of ['*MARK', '{*MARK}']) {
      if (template.startsWith(mark, i + 1)) {
        list.push({ kind: 'mark', start: i, end: i + 1 + mark.length });
        return i + 1 + mark.length;
      }
    }
    if (isDigit(next)) {
      const end = i + 1 + digitsFrom(template, i + 1);
      list.push(reference(template.slice(i + 1, end), i, end, false));
      return end;
    }
    if (next === '<') {
      const close = template.indexOf('>', i + 2);
      if (close > i + 2) {
        list.push(reference(template.slice(i + 2, close), i, close + 1, true));
        return close + 1;
      }
    }
    if (next === '{') return readPcre2Braces(template, i, groups, list, reference, extended);
    const id = identifierLength(template, i + 1);
    if (id > 0) {
      list.push(reference(template.slice(i + 1, i + 1 + id), i, i + 1 + id, true));
      return i + 1 + id;
    }
    list.push({ kind: 'invalid', start: i, end: i + 1, message: 'A lone “$”: write $$ for a dollar sign' });
    return i + 1;
  });
}

type Pcre2Reference = (ref: string, start: number, end: number, byName: boolean) => ReplacementItem;

/** Reads `${…}` at `i`; an unclosed one is one `invalid` item to the end of the template, where reading stops. */
function readPcre2Braces(
  template: string,
  i: number,
  groups: readonly GroupInfo[],
  list: ItemList,
  reference: Pcre2Reference,
  extended: boolean,
): number {
  const close = matchingBrace(template, i + 1);
  if (close < 0) {
    list.push({ kind: 'invalid', start: i, end: template.length, message: 'No closing “}”' });
    return template.length;
  }
  const content = template.slice(i + 2, close);
  const end = close + 1;
  const conditional = extended ? /^([^:}]+):([-+])/.exec(content) : null;
  if (conditional) {
    const name = conditional[1];
    const rest = content.slice(conditional[0].length);
    const group = /^[0-9]+$/.test(name) ? groupByNumber(groups, Number(name)) : groupByName(groups, name);
    if (!group) list.push({ kind: 'unknown', start: i, end, ref: name });
    else if (conditional[2] === '-') list.push({ kind: 'conditional', start: i, end, group, set: null, unset: rest });
    else {
      const colon = outerColon(rest);
      list.push({
        kind: 'conditional',
        start: i,
        end,
        group,
        set: colon < 0 ? rest : rest.slice(0, colon),
        unset: colon < 0 ? '' : rest.slice(colon + 1),
      });
    }
  } else if (/^[0-9]+$/.test(content)) {
    list.push(reference(content, i, end, false));
  } else if (content.length > 0 && identifierLength(content, 0) === content.length) {
    list.push(reference(content, i, end, true));
  } else {
    list.push({ kind: 'invalid', start: i, end, message: '“${' + content + '}” isn’t a group reference' });
  }
  return end;
}

/** Index of the `}` closing the `{` at `open`, counting nested braces and skipping escaped characters; -1 if none. */
function matchingBrace(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '\\') i++;
    else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) return i;
  }
  return -1;
}

/** Index of the first `:` outside braces (a backslash skips the next character); -1 if none. */
function outerColon(text: string): number {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '\\') i++;
    else if (c === '{') depth++;
    else if (c === '}') depth--;
    else if (c === ':' && depth <= 0) return i;
  }
  return -1;
}

const pcre2NamedEscapes: Record<string, [string, string]> = {
  n: ['\n', 'line feed'],
  r: ['\r', 'carriage return'],
  t: ['\t', 'tab'],
  f: ['\f', 'form feed'],
  v: ['\v', 'vertical tab'],
  b: ['\b', 'backspace'],
  a: ['\x07', 'bell character'],
  e: ['\x1b', 'escape character'],
};

const pcre2CaseEscapes: Record<string, 'upper' | 'lower' | 'upperNext' | 'lowerNext' | 'end'> = {
  U: 'upper',
  L: 'lower',
  u: 'upperNext',
  l: 'lowerNext',
  E: 'end',
};

/** Reads one backslash escape of PCRE2's extended syntax at `i` (not the last character); returns the next index. */
function readPcre2Escape(
  template: string,
  i: number,
  list: ItemList,
  reference: Pcre2Reference,
): number {
  const next = template[i + 1];
  if (next === 'Q') {
    const close = template.indexOf('\\E', i + 2);
    const end = close < 0 ? template.length : close + 2;
    list.text(template, i, end, template.slice(i + 2, close < 0 ? template.length : close));
    return end;
  }
  const mode = pcre2CaseEscapes[next];
  if (mode) {
    list.push({ kind: 'case', start: i, end: i + 2, mode });
    return i + 2;
  }
  if (next === 'g' && template[i + 2] === '<') {
    const close = template.indexOf('>', i + 3);
    if (close > i + 3) {
      const ref = template.slice(i + 3, close);
      list.push(reference(ref, i, close + 1, !/^[0-9]+$/.test(ref)));
      return close + 1;
    }
  }
  const named = pcre2NamedEscapes[next];
  if (named) {
    list.push({ kind: 'escape', start: i, end: i + 2, value: named[0], name: named[1] });
    return i + 2;
  }
  let code = -1;
  let end = i;
  if (next === 'x' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    const digits = close < 0 ? '' : template.slice(i + 3, close);
    if (close > i + 3 && /^[0-9A-Fa-f]+$/.test(digits)) {
      code = parseInt(digits, 16);
      end = close + 1;
    }
  } else if (next === 'x') {
    let n = 0;
    while (n < 2 && isHexDigit(template[i + 2 + n])) n++;
    code = n === 0 ? 0 : parseInt(template.slice(i + 2, i + 2 + n), 16);
    end = i + 2 + n;
  } else if (next === 'o' && template[i + 2] === '{') {
    const close = template.indexOf('}', i + 3);
    const digits = close < 0 ? '' : template.slice(i + 3, close);
    if (close > i + 3 && /^[0-7]+$/.test(digits)) {
      code = parseInt(digits, 8);
      end = close + 1;
    }
  } else if (isOctalDigit(next)) {
    let n = 1;
    while (n < 3 && isOctalDigit(template[i + 1 + n])) n++;
    code = parseInt(template.slice(i + 1, i + 1 + n), 8);
    end = i + 1 + n;
  }
  if (code >= 0) {
    if (code > 0x10ffff) {
      list.push({ kind: 'invalid', start: i, end, message: '“\\' + next + '” isn’t an escape PCRE2 knows in a replacement' });
    } else {
      list.push({ kind: 'escape', start: i, end, value: String.fromCodePoint(code), name: codeName(code) });
    }
    return end;
  }
  const char = codePointText(template, i + 1);
  if (/^[\p{L}\p{N}]$/u.test(char)) {
    list.push({
      kind: 'invalid',
      start: i,
      end: i + 1 + char.length,
      message: '“\\' + char + '” isn’t an escape PCRE2 knows in a replacement',
    });
    return i + 1 + char.length;
  }
  const name = char === '\\' ? 'backslash' : char === '$' ? 'dollar sign' : 'quoted character';
  list.push({ kind: 'escape', start: i, end: i + 1 + char.length, value: char, name });
  return i + 1 + char.length;
}

/** Go's `Expand` templates (also Rust's); with `escapes`, replacement escapes are read first. */
export function parseGoReplacement(template: string, groups: readonly GroupInfo[], escapes = false): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (escapes && c === '\\') return readEscapeItem(template, i, list);
    if (c !== '$') return i;
    if (template[i + 1] === '$') {
      list.push({ kind: 'dollar', start: i, end: i + 2 });
      return i + 2;
    }
    let ref = '';
    let end = -1;
    if (template[i + 1] === '{') {
      let j = i + 2;
      while (isAsciiWord(template[j])) j++;
      if (j > i + 2 && template[j] === '}') {
        ref = template.slice(i + 2, j);
        end = j + 1;
      }
    }
    if (end < 0) {
      let j = i + 1;
      while (isAsciiWord(template[j])) j++;
      if (j === i + 1) return i;
      ref = template.slice(i + 1, j);
      end = j;
    }
    if (ref === '0') list.push({ kind: 'match', start: i, end });
    else {
      const group = /^[0-9]+$/.test(ref) ? groupByNumber(groups, Number(ref)) : groupByName(groups, ref);
      list.push(group ? { kind: 'group', start: i, end, group } : { kind: 'missing', start: i, end, ref });
    }
    return end;
  });
}

const dotnetSimple = { $: 'dollar', '&': 'match', '`': 'before', "'": 'after', '+': 'last', _: 'input' } as const;

/** Adds `$$`, `$&`, "$`", `$'`, `$+` or `$_` at `i` (.NET and VBScript); answers the position after it, or `i`. */
function readDotnetSimple(template: string, i: number, list: ItemList): number {
  const next = template[i + 1];
  if (template[i] !== '$' || next === undefined || !(next in dotnetSimple)) return i;
  list.push({ kind: dotnetSimple[next as keyof typeof dotnetSimple], start: i, end: i + 2 });
  return i + 2;
}

/** .NET's `Regex.Replace` templates. */
export function parseDotnetReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const simple = readDotnetSimple(template, i, list);
    if (simple > i || template[i] !== '$') return simple;
    const next = template[i + 1];
    if (next === '{') {
      const close = template.indexOf('}', i + 2);
      if (close < 0) return i;
      const content = template.slice(i + 2, close);
      const end = close + 1;
      if (/^0+$/.test(content)) list.push({ kind: 'match', start: i, end });
      else {
        const group = /^[0-9]+$/.test(content) ? groupByNumber(groups, Number(content)) : groupByName(groups, content);
        list.push(group ? { kind: 'group', start: i, end, group } : { kind: 'missing', start: i, end, ref: template.slice(i, end) });
      }
      return end;
    }
    if (!isDigit(next)) return i;
    // .NET reads every digit: `$43` is group 43 or, without one, stays as written.
    const end = i + 1 + digitsFrom(template, i + 1);
    const digits = template.slice(i + 1, end);
    const group = groupByNumber(groups, Number(digits));
    if (Number(digits) === 0) list.push({ kind: 'match', start: i, end });
    else if (group) list.push({ kind: 'group', start: i, end, group });
    else list.push({ kind: 'missing', start: i, end, ref: '$' + digits });
    return end;
  });
}

/** VBScript's `RegExp.Replace` templates (also what the VBScript* engine replaces with). */
export function parseVBScriptReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const simple = readDotnetSimple(template, i, list);
    if (simple > i || template[i] !== '$' || !isDigit(template[i + 1])) return simple;
    if (isDigit(template[i + 2])) {
      const value = Number(template.slice(i + 1, i + 3));
      const group = value > 0 ? groupByNumber(groups, value) : undefined;
      if (group) {
        list.push({ kind: 'group', start: i, end: i + 3, group });
        return i + 3;
      }
    }
    const group = groupByNumber(groups, Number(template[i + 1]));
    if (!group) return i;
    list.push({ kind: 'group', start: i, end: i + 2, group });
    return i + 2;
  });
}

/** Java's `Matcher.replaceAll` templates (also ICU's). */
export function parseJavaReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  return scanTemplate(template, (i, list) => {
    const c = template[i];
    if (c === '\\') {
      if (i + 1 >= template.length) {
        list.push({ kind: 'invalid', start: i, end: i + 1, message: 'A backslash at the end escapes nothing: Java refuses it' });
        return i + 1;
      }
      const char = codePointText(template, i + 1);
      list.push({ kind: 'escaped', start: i, end: i + 1 + char.length, value: char });
      return i + 1 + char.length;
    }
    if (c !== '$') return i;
    const next = template[i + 1];
    const close = next === '{' ? template.indexOf('}', i + 2) : -1;
    if (close >= 0) {
      const name = template.slice(i + 2, close);
      const group = groupByName(groups, name);
      const end = close + 1;
      list.push(
        group
          ? { kind: 'group', start: i, end, group }
          : { kind: 'invalid', start: i, end, message: 'There is no group named “' + name + '”: Java refuses the replacement' },
      );
      return end;
    }
    if (isDigit(next)) {
      // The first digit is always taken; each further one while the number still names a group.
      let end = i + 2;
      while (isDigit(template[end]) && groupByNumber(groups, Number(template.slice(i + 1, end + 1)))) end++;
      const digits = template.slice(i + 1, end);
      const group = groupByNumber(groups, Number(digits));
      if (Number(digits) === 0) list.push({ kind: 'match', start: i, end });
      else if (group) list.push({ kind: 'group', start: i, end, group });
      else list.push({ kind: 'invalid', start: i, end, message: 'There is no group ' + digits + ': Java refuses the replacement' });
      return end;
    }
    list.push({
      kind: 'invalid',
      start: i,
      end: i + 1,
      message: 'A $ must start a group reference ($1, ${name}); write \\$ for a dollar sign',
    });
    return i + 1;
  });
}
