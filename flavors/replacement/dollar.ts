/**
 * Template parsers of the syntaxes whose references begin with a dollar sign: JavaScript
 * (and the C++ grammars), PCRE2, Go and Rust, .NET, VBScript, and Java and ICU.
 * Each reads the template once, left to right, never fails and keeps no state.
 */
import type { GroupInfo } from '../tree';
import { readReplacementEscape } from '../replacement-escapes';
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
  const list = new ItemList();
  const hasNames = groups.some((g) => g.name !== undefined);
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    if (escapes && c === '\\') {
      const escape = readReplacementEscape(template, i);
      if (escape) {
        list.push({ kind: 'escape', start: i, end: i + escape.length, value: escape.value, name: escape.name });
        i += escape.length;
        continue;
      }
    }
    if (c !== '$' || i + 1 >= template.length) {
      list.text(template, i, i + 1);
      i++;
      continue;
    }
    const next = template[i + 1];
    const simple = ({ $: 'dollar', '&': 'match', '`': 'before', "'": 'after' } as const)[next as '$'];
    if (simple) {
      list.push({ kind: simple, start: i, end: i + 2 });
      i += 2;
      continue;
    }
    if (isDigit(next)) {
      const two = isDigit(template[i + 2]) ? groupByNumber(groups, Number(template.slice(i + 1, i + 3))) : undefined;
      if (two) {
        list.push({ kind: 'group', start: i, end: i + 3, group: two, byName: false });
        i += 3;
        continue;
      }
      const one = groupByNumber(groups, Number(next));
      if (one) list.push({ kind: 'group', start: i, end: i + 2, group: one, byName: false });
      else list.push({ kind: 'literal-ref', start: i, end: i + 2, value: '$' + next, reason: 'no-group' });
      i += 2;
      continue;
    }
    if (next === '<') {
      const close = template.indexOf('>', i + 2);
      if (!hasNames) {
        if (close < 0) {
          list.text(template, i, i + 1);
          i++;
        } else {
          list.push({ kind: 'literal-ref', start: i, end: close + 1, value: template.slice(i, close + 1), reason: 'no-names' });
          i = close + 1;
        }
        continue;
      }
      if (close < 0) {
        list.push({ kind: 'literal-ref', start: i, end: i + 2, value: '$<', reason: 'unclosed' });
        i += 2;
        continue;
      }
      const name = template.slice(i + 2, close);
      const group = groupByName(groups, name);
      if (group) list.push({ kind: 'group', start: i, end: close + 1, group, byName: true });
      else list.push({ kind: 'missing-name', start: i, end: close + 1, name });
      i = close + 1;
      continue;
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
}

/** PCRE2's substitution templates; `extended` stands for PCRE2's extended replacement syntax. */
export function parsePcre2Replacement(
  template: string,
  groups: readonly GroupInfo[],
  extended = false,
): ReplacementItem[] {
  const list = new ItemList();
  const reference = (ref: string, start: number, end: number, byName: boolean): ReplacementItem => {
    if (ref === '0') return { kind: 'match', start, end };
    const group = /^[0-9]+$/.test(ref) ? groupByNumber(groups, Number(ref)) : groupByName(groups, ref);
    return group ? { kind: 'group', start, end, group, byName } : { kind: 'unknown', start, end, ref };
  };
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    if (c === '$') {
      const next = template[i + 1];
      const simple = ({ $: 'dollar', '&': 'match', '`': 'before', "'": 'after', _: 'input', '+': 'highest' } as const)[
        next as '$'
      ];
      if (simple) {
        list.push({ kind: simple, start: i, end: i + 2 });
        i += 2;
        continue;
      }
      if (template.startsWith('*MARK', i + 1)) {
        list.push({ kind: 'mark', start: i, end: i + 6 });
        i += 6;
        continue;
      }
      if (template.startsWith('{*MARK}', i + 1)) {
        list.push({ kind: 'mark', start: i, end: i + 8 });
        i += 8;
        continue;
      }
      if (isDigit(next)) {
        const n = digitsFrom(template, i + 1);
        list.push(reference(template.slice(i + 1, i + 1 + n), i, i + 1 + n, false));
        i += 1 + n;
        continue;
      }
      if (next === '<') {
        const close = template.indexOf('>', i + 2);
        if (close > i + 2) {
          list.push(reference(template.slice(i + 2, close), i, close + 1, true));
          i = close + 1;
          continue;
        }
      }
      if (next === '{') {
        const close = matchingBrace(template, i + 1);
        if (close < 0) {
          list.push({ kind: 'invalid', start: i, end: template.length, message: 'No closing “}”' });
          return list.finish();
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
        i = end;
        continue;
      }
      const id = identifierLength(template, i + 1);
      if (id > 0) {
        list.push(reference(template.slice(i + 1, i + 1 + id), i, i + 1 + id, true));
        i += 1 + id;
        continue;
      }
      list.push({ kind: 'invalid', start: i, end: i + 1, message: 'A lone “$”: write $$ for a dollar sign' });
      i++;
      continue;
    }
    if (c === '\\' && extended && i + 1 < template.length) {
      i = readPcre2Escape(template, i, list, reference);
      continue;
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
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
  reference: (ref: string, start: number, end: number, byName: boolean) => ReplacementItem,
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
  const list = new ItemList();
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    if (escapes && c === '\\') {
      const escape = readReplacementEscape(template, i);
      if (escape) {
        list.push({ kind: 'escape', start: i, end: i + escape.length, value: escape.value, name: escape.name });
        i += escape.length;
        continue;
      }
    }
    if (c === '$' && template[i + 1] === '$') {
      list.push({ kind: 'dollar', start: i, end: i + 2 });
      i += 2;
      continue;
    }
    if (c === '$') {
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
        if (j > i + 1) {
          ref = template.slice(i + 1, j);
          end = j;
        }
      }
      if (end >= 0) {
        if (ref === '0') list.push({ kind: 'match', start: i, end });
        else {
          const group = /^[0-9]+$/.test(ref) ? groupByNumber(groups, Number(ref)) : groupByName(groups, ref);
          list.push(group ? { kind: 'group', start: i, end, group } : { kind: 'missing', start: i, end, ref });
        }
        i = end;
        continue;
      }
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
}

const dotnetSimple = { $: 'dollar', '&': 'match', '`': 'before', "'": 'after', '+': 'last', _: 'input' } as const;

/** .NET's `Regex.Replace` templates. */
export function parseDotnetReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const list = new ItemList();
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    const next = template[i + 1];
    if (c === '$' && next !== undefined && next in dotnetSimple) {
      list.push({ kind: dotnetSimple[next as keyof typeof dotnetSimple], start: i, end: i + 2 });
      i += 2;
      continue;
    }
    if (c === '$' && next === '{') {
      const close = template.indexOf('}', i + 2);
      if (close >= 0) {
        const content = template.slice(i + 2, close);
        const end = close + 1;
        if (/^0+$/.test(content)) list.push({ kind: 'match', start: i, end });
        else {
          const group = /^[0-9]+$/.test(content) ? groupByNumber(groups, Number(content)) : groupByName(groups, content);
          list.push(
            group ? { kind: 'group', start: i, end, group } : { kind: 'missing', start: i, end, ref: template.slice(i, end) },
          );
        }
        i = end;
        continue;
      }
    }
    if (c === '$' && isDigit(next)) {
      let n = digitsFrom(template, i + 1);
      // Number 0 always exists: it is the whole match.
      const exists = (digits: string) => Number(digits) === 0 || groupByNumber(groups, Number(digits)) !== undefined;
      while (n > 1 && !exists(template.slice(i + 1, i + 1 + n))) n--;
      const digits = template.slice(i + 1, i + 1 + n);
      const end = i + 1 + n;
      const value = Number(digits);
      const group = groupByNumber(groups, value);
      if (value === 0) list.push({ kind: 'match', start: i, end });
      else if (group) list.push({ kind: 'group', start: i, end, group });
      else list.push({ kind: 'missing', start: i, end, ref: '$' + digits });
      i = end;
      continue;
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
}

/** VBScript's `RegExp.Replace` templates (also what the VBScript* engine replaces with). */
export function parseVBScriptReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const list = new ItemList();
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    const next = template[i + 1];
    if (c === '$' && next !== undefined && next in dotnetSimple) {
      list.push({ kind: dotnetSimple[next as keyof typeof dotnetSimple], start: i, end: i + 2 });
      i += 2;
      continue;
    }
    if (c === '$' && isDigit(next)) {
      if (isDigit(template[i + 2])) {
        const value = Number(template.slice(i + 1, i + 3));
        const group = value > 0 ? groupByNumber(groups, value) : undefined;
        if (group) {
          list.push({ kind: 'group', start: i, end: i + 3, group });
          i += 3;
          continue;
        }
      }
      const group = groupByNumber(groups, Number(next));
      if (group) {
        list.push({ kind: 'group', start: i, end: i + 2, group });
        i += 2;
        continue;
      }
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
}

/** Java's `Matcher.replaceAll` templates (also ICU's). */
export function parseJavaReplacement(template: string, groups: readonly GroupInfo[]): ReplacementItem[] {
  const list = new ItemList();
  let i = 0;
  while (i < template.length) {
    const c = template[i];
    if (c === '\\') {
      if (i + 1 >= template.length) {
        list.push({ kind: 'invalid', start: i, end: i + 1, message: 'A backslash at the end escapes nothing: Java refuses it' });
        i++;
        continue;
      }
      const char = codePointText(template, i + 1);
      list.push({ kind: 'escaped', start: i, end: i + 1 + char.length, value: char });
      i += 1 + char.length;
      continue;
    }
    if (c === '$') {
      const next = template[i + 1];
      if (next === '{') {
        const close = template.indexOf('}', i + 2);
        if (close >= 0) {
          const name = template.slice(i + 2, close);
          const group = groupByName(groups, name);
          const end = close + 1;
          list.push(
            group
              ? { kind: 'group', start: i, end, group }
              : { kind: 'invalid', start: i, end, message: 'There is no group named “' + name + '”: Java refuses the replacement' },
          );
          i = end;
          continue;
        }
      } else if (isDigit(next)) {
        let end = i + 2;
        while (isDigit(template[end]) && groupByNumber(groups, Number(template.slice(i + 1, end + 1)))) end++;
        const digits = template.slice(i + 1, end);
        const value = Number(digits);
        const group = groupByNumber(groups, value);
        if (value === 0) list.push({ kind: 'match', start: i, end });
        else if (group) list.push({ kind: 'group', start: i, end, group });
        else list.push({ kind: 'invalid', start: i, end, message: 'There is no group ' + digits + ': Java refuses the replacement' });
        i = end;
        continue;
      }
      list.push({
        kind: 'invalid',
        start: i,
        end: i + 1,
        message: 'A $ must start a group reference ($1, ${name}); write \\$ for a dollar sign',
      });
      i++;
      continue;
    }
    list.text(template, i, i + 1);
    i++;
  }
  return list.finish();
}
