// Conversion between Lua patterns and every other flavor, through JavaScript. Lua patterns have
// no alternation, no counted repetition, no groups under quantifiers and no word boundary: the
// conversion to Lua writes what can be written and says what is lost. Both directions write the
// target text afresh from the parsed tree.

import { recordLimits } from '../../../files/records';
import { parsePattern } from '../../../flavors/parse';
import { decodeReplacementEscapes } from '../../../flavors/replacement-escapes';
import type { FlavorId } from '../../../flavors/registry';
import { childNodes, type BackrefNode, type ClassItem, type ClassNode, type PatternNode, type QuantifiedNode } from '../../../flavors/tree';
import { canMatchEmpty } from '../measures';
import { conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import { beginsWithWord, endsWithWord, groupNumbers, label, onward, renamed, renamingNote, resultOf, templateToHub, toHub } from './common';

/** Lua's class letters as JavaScript class contents; a capital is the complement. */
const luaClasses: Readonly<Record<string, string>> = {
  a: 'A-Za-z', c: '\\x00-\\x1f\\x7f', d: '0-9', g: '!-~', l: 'a-z', p: '!-\\/:-@\\[-`{-~', s: '\\t-\\r ', u: 'A-Z', w: '0-9A-Za-z', x: '0-9A-Fa-f',
  z: '\\x00',
};

const byteNote = 'Lua reads the text a byte at a time (é is two in UTF-8), so ., sets and classes can match part of a character there';
const unrollHead = 'Lua has no counted repetition, and ';

const jsChar = (ch: string) => {
  if ('\\^$.*+?()[]{}/|'.includes(ch)) return '\\' + ch;
  if (ch === '\n') return '\\n';
  if (ch === '\r') return '\\r';
  if (ch === '\t') return '\\t';
  return ch;
};
const jsSetChar = (ch: string) => {
  if ('\\]^-['.includes(ch)) return '\\' + ch;
  if (ch === '\n') return '\\n';
  if (ch === '\r') return '\\r';
  if (ch === '\t') return '\\t';
  return ch;
};
const isBeyond = (s: string) => /[^\0-\x7f]/.test(s);

/** Whether a JavaScript set matches NUL; a set JavaScript refuses holds nothing. */
function setHoldsNul(set: string): boolean {
  try {
    return new RegExp(set).test('\0');
  } catch {
    return false;
  }
}

/** A Lua pattern written afresh as JavaScript. */
export function luaToJavaScript(pattern: string, note: NoteFn): string {
  const root = parsePattern(pattern, '', 'lua').root;
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  // Lua compares a reference with its capture's text, and a position capture has none: %N to a
  // () never matches.
  const positions = new Set<number>();
  const findPositions = (n: PatternNode): void => {
    if (n.type === 'group' && n.kind === 'capture' && n.number !== undefined && src(n) === '()') positions.add(n.number);
    childNodes(n).forEach(findPositions);
  };
  findPositions(root);
  let byteSensitive = false;

  const setItems = (c: ClassNode): string =>
    c.items
      .map((i: ClassItem) => {
        if (i.type === 'char') {
          if (isBeyond(i.value)) byteSensitive = true;
          return jsSetChar(i.value);
        }
        if (i.type === 'range') {
          // Lua takes a range whose ends are the wrong way round, as in [a-%s], and it holds nothing.
          if (i.from.value.codePointAt(0)! > i.to.value.codePointAt(0)!) return '';
          return jsSetChar(i.from.value) + '-' + jsSetChar(i.to.value);
        }
        if (i.type === 'shorthand') {
          const lower = i.letter.toLowerCase();
          if (i.letter === lower) return luaClasses[lower] ?? '';
          byteSensitive = true;
          if (i.letter === 'D' || i.letter === 'S') return '\\' + i.letter;
          if (i.letter === 'Z') return '\\x01-\\uffff';
          note(`JavaScript can’t put %${i.letter} (the complement of %${lower}) inside a set`);
        }
        return '';
      })
      .join('');
  const set = (c: ClassNode): string => {
    if (c.negated) byteSensitive = true;
    return '[' + (c.negated ? '^' : '') + setItems(c) + ']';
  };

  const write = (n: PatternNode): string => {
    switch (n.type) {
      case 'char':
        if (isBeyond(n.value)) byteSensitive = true;
        return jsChar(n.value);
      case 'literal':
        if (isBeyond(n.value)) byteSensitive = true;
        return [...n.value].map(jsChar).join('');
      case 'dot':
        byteSensitive = true;
        return '[\\s\\S]';
      case 'shorthand': {
        if (n.letter === 'd' || n.letter === 'D') return '\\' + n.letter;
        const lower = n.letter.toLowerCase();
        if (n.letter !== lower) byteSensitive = true;
        return '[' + (n.letter === lower ? '' : '^') + (luaClasses[lower] ?? '') + ']';
      }
      case 'class':
        return set(n);
      case 'anchor':
        return n.kind === 'start' ? '^' : n.kind === 'end' ? '$' : src(n);
      case 'quantified': {
        if (n.target.type === 'char' && isBeyond(n.target.value)) {
          note('Lua repeats only the last byte of a character beyond ASCII: 日? is 日’s first bytes and maybe its last', 'differs');
        }
        let text = write(n.target);
        text += n.min === 1 ? '+' : n.max === 1 ? '?' : '*';
        return n.lazy ? text + '?' : text;
      }
      case 'group':
        if (n.kind === 'capture' && src(n) === '()') {
          note('Lua’s () captures a position (a number); here it captures an empty string', 'differs');
          return '()';
        }
        return '(' + write(n.body) + ')';
      case 'sequence':
        return n.items.map(write).join('');
      case 'backref':
        if (n.number !== undefined && positions.has(n.number)) return '(?!)';
        return '\\' + (n.number ?? '') + (/^\d/.test(pattern[n.end] ?? '') ? '(?:)' : '');
      case 'balanced': {
        note(`%b${n.open}${n.close} matches nested pairs; regular expressions can’t, so this matches only an unnested one`, 'differs');
        const inner = n.open === n.close ? jsSetChar(n.close) : jsSetChar(n.open) + jsSetChar(n.close);
        return jsChar(n.open) + '[^' + inner + ']*' + jsChar(n.close);
      }
      case 'frontier': {
        // Lua sees the places before the text and after it as NUL: a set that holds NUL
        // matches there, one that doesn't never does.
        const text = set(n.set);
        const complement = '[' + (n.set.negated ? '' : '^') + setItems(n.set) + ']';
        const holdsNul = setHoldsNul(text);
        return '(?<=' + complement + (holdsNul ? '' : '|^') + ')(?=' + text + (holdsNul ? '|$' : '') + ')';
      }
      case 'error':
        note('Not converted: ' + n.message);
        return src(n);
      default:
        return src(n);
    }
  };
  const out = write(root);
  if (byteSensitive) note(byteNote, 'differs');
  return out;
}

/** A JavaScript pattern written afresh as Lua. */
export function javaScriptToLua(pattern: string, flags: string, note: NoteFn): string {
  const parse = parsePattern(pattern, flags, 'javascript');
  const root = parse.root;
  const caseless = flags.includes('i');
  const dotAll = flags.includes('s');
  const names = groupNumbers(parse);
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  // A reference to a group not yet closed matches empty in JavaScript; Lua refuses it.
  const closed = new Set<number>();
  const refNumber = (n: BackrefNode) => n.number ?? (n.name !== undefined ? names.get(n.name) : undefined);
  const emptyRef = (n: PatternNode) => n.type === 'backref' && !closed.has(refNumber(n) ?? 0) && parse.groups.some((g) => g.number === refNumber(n));
  let byteSensitive = false;
  // Characters added by writing repeats out: bounded so that no pattern grows past what a
  // pattern may hold, however its counts nest.
  let unrolled = 0;
  const unroll = (text: string, times: number, noted = true): string | null => {
    if (times <= 0) return '';
    const extra = text.length * Math.max(0, times - 1);
    if (unrolled + extra > recordLimits.pattern) {
      if (noted) note(unrollHead + 'this one written out would make the pattern too long: it is written once');
      return null;
    }
    unrolled += extra;
    return text.repeat(times);
  };

  if (flags.includes('m')) note('Lua has no multiline mode: ^ and $ are the text’s start and end only');
  if (flags.includes('y')) note('Lua has no sticky flag (y)');

  const outsideChar = (ch: string): string => {
    if (isBeyond(ch) || ch.length > 1) byteSensitive = true;
    if (caseless && /^[A-Za-z]$/.test(ch)) return '[' + ch.toLowerCase() + ch.toUpperCase() + ']';
    return '^$()%.[]*+-?'.includes(ch) ? '%' + ch : ch;
  };
  const luaSetChar = (ch: string) => ('%]^-['.includes(ch) ? '%' + ch : ch);
  const setItem = (i: ClassItem): string => {
    switch (i.type) {
      case 'char': {
        if (isBeyond(i.value)) byteSensitive = true;
        let out = luaSetChar(i.value);
        if (caseless && /^[A-Za-z]$/.test(i.value)) {
          const other = i.value === i.value.toLowerCase() ? i.value.toUpperCase() : i.value.toLowerCase();
          out += other;
        }
        return out;
      }
      case 'range': {
        const a = i.from.value;
        const b = i.to.value;
        if (isBeyond(a) || isBeyond(b)) {
          note('Lua’s ranges are of bytes: one beyond ASCII can’t be written');
          return '';
        }
        const odd = [a, b].find((c) => c === '%' || c === ']');
        if (odd !== undefined) note('Lua can’t start or end a range with ' + odd, 'differs');
        let out = a + '-' + b;
        if (caseless && /^[a-z]$/.test(a) && /^[a-z]$/.test(b)) out += a.toUpperCase() + '-' + b.toUpperCase();
        else if (caseless && /^[A-Z]$/.test(a) && /^[A-Z]$/.test(b)) out += a.toLowerCase() + '-' + b.toLowerCase();
        return out;
      }
      case 'shorthand': {
        const table: Record<string, string> = { d: '%d', s: '%s', w: '%w_', D: '%D', S: '%S' };
        if (table[i.letter] !== undefined) return table[i.letter];
        if (i.letter === 'W') note('Lua can’t put \\W inside a set');
        else note('Lua’s sets have no ' + src(i));
        return '';
      }
      default:
        note('Lua’s sets have no ' + src(i));
        return '';
    }
  };
  const set = (c: ClassNode): string => {
    if (c.negated) byteSensitive = true;
    const items = c.items.map(setItem).join('');
    if (items === '' && c.negated) return '.';
    if (items === '' && !c.negated) {
      note('Lua has no set that matches nothing');
      return '[]';
    }
    return '[' + (c.negated ? '^' : '') + items + ']';
  };
  /** The unit Lua can repeat, written; null when the node is none. */
  const single = (n: PatternNode): string | null => {
    switch (n.type) {
      case 'char':
        return isBeyond(n.value) || n.value.length > 1 ? null : outsideChar(n.value);
      case 'dot':
        byteSensitive = true;
        return dotAll ? '.' : '[^\n\r]';
      case 'shorthand': {
        const table: Record<string, string> = { d: '%d', D: '%D', s: '%s', S: '%S', w: '[%w_]', W: '[^%w_]' };
        if (table[n.letter] === undefined) return null;
        if (/[DSW]/.test(n.letter)) byteSensitive = true;
        return table[n.letter];
      }
      case 'class':
        return set(n);
      default:
        return null;
    }
  };

  const repeat = (x: string, n: QuantifiedNode): string => {
    const { min, max, lazy } = n;
    if (min === 0 && max === null) return x + (lazy ? '-' : '*');
    if (min === 1 && max === null) return lazy ? x + x + '-' : x + '+';
    if (lazy && max !== min) note('Lua has a lazy * (written -), and no lazy ? or {n,m}, so this one is greedy', 'differs');
    if (min === 0 && max === 1) return x + '?';
    // Too long to write out: what comes closest, its least count written out and then x*, or x+.
    const tooLong = `${unrollHead}${src(n)} written out would make the pattern too long: `;
    const head = unroll(x, max === null ? min - 1 : min, false);
    if (head === null) {
      const count = max === null ? `${min} or more` : max === min ? `exactly ${min}` : `${min} to ${max}`;
      note(`${tooLong}it is written ${x}+, one or more times rather than ${count}`);
      return x + '+';
    }
    if (max === null) return head + x + '+';
    const tail = unroll(x + '?', max - min, false);
    if (tail === null) {
      note(`${tooLong}it is written ${min === 0 ? '' : `out ${min} times, then `}${x}*, with no upper bound`);
      return head + x + '*';
    }
    if (max - min > 20) note('A long {n,m} is written out in full: Lua has no counted repetition');
    return head + tail;
  };

  const write = (n: PatternNode, top: boolean, prev?: PatternNode, next?: PatternNode): string => {
    switch (n.type) {
      case 'sequence':
        return n.items.map((item, i) => write(item, top, n.items[i - 1], n.items[i + 1])).join('');
      case 'char':
        return [...n.value].map(outsideChar).join('');
      case 'literal':
        return [...n.value].map(outsideChar).join('');
      case 'dot':
      case 'shorthand':
      case 'class': {
        const text = single(n);
        if (text === null) {
          note('Lua has no ' + src(n));
          return '';
        }
        return text;
      }
      case 'property':
        note('Lua has no Unicode properties like ' + src(n));
        return '';
      case 'anchor':
        switch (n.kind) {
          case 'start': {
            const placed = top && n.start === 0;
            if (!placed) note('Lua’s ^ is an anchor only at the very start of the pattern');
            return placed ? '^' : '';
          }
          case 'end': {
            const placed = top && n.end === pattern.length;
            if (!placed) note('Lua’s $ is an anchor only at the very end of the pattern');
            return placed ? '$' : '';
          }
          case 'boundary':
            if (beginsWithWord(next)) return '%f[%w_]';
            if (endsWithWord(prev)) return '%f[^%w_]';
            note('Lua has no \\b; only one next to a word character can be written, as a frontier (%f[%w_])');
            return '';
          default:
            note('Lua has no ' + src(n));
            return '';
        }
      case 'quantified': {
        if (emptyRef(n.target)) return '';
        if (n.possessive) note('Lua has no possessive quantifiers', 'differs');
        const unit = single(n.target);
        if (unit !== null) return repeat(unit, n);
        const text = write(n.target, false);
        const capture = n.target.type === 'group' && (n.target.kind === 'capture' || n.target.kind === 'named');
        if (n.min === n.max && n.min <= 20 && !capture) return unroll(text, n.min) ?? text;
        if (n.target.type === 'char' && isBeyond(n.target.value)) {
          note(`Lua repeats a byte, not a character: ${n.target.value} is several, and only the last would repeat`);
        } else {
          note('Lua repeats only a single character or class, not a group');
        }
        return text;
      }
      case 'alternation': {
        const alternatives = n.alternatives.map((a) => (a.type === 'sequence' && a.items.length === 1 ? a.items[0] : a));
        if (alternatives.every((a) => a.type === 'char' && !isBeyond(a.value) && a.value.length === 1)) {
          return '[' + alternatives.map((a) => setItem(a as ClassItem)).join('') + ']';
        }
        note('Lua has no alternation (|): only the first alternative is kept');
        return write(alternatives[0], false);
      }
      case 'group':
        switch (n.kind) {
          case 'capture':
          case 'named': {
            if (n.kind === 'named') note('Lua has no named captures: this one is numbered', 'differs');
            const body = write(n.body, false);
            if (n.number !== undefined) closed.add(n.number);
            return '(' + body + ')';
          }
          case 'noncapture':
            return write(n.body, false);
          case 'lookahead':
          case 'negLookahead':
          case 'lookbehind':
          case 'negLookbehind':
            note('Lua has no lookarounds');
            return '';
          default:
            note('Lua has no groups like this');
            return '';
        }
      case 'backref': {
        if (emptyRef(n)) return '';
        const number = refNumber(n);
        if (number === undefined || number > 9) {
          note('Lua’s backreferences go up to %9');
          return '';
        }
        return '%' + number;
      }
      case 'error':
        note('Not converted: ' + n.message);
        return src(n);
      default:
        note('Lua has no ' + src(n));
        return '';
    }
  };
  const out = write(root, true);
  if (parse.groups.length > 32) note('Lua takes no more than 32 captures');
  if (byteSensitive || isBeyond(pattern)) note(byteNote, 'differs');
  return out;
}

/** Parts of a template written in Lua's gsub syntax. */
export function writeLuaReplacement(parts: readonly ReplacementPart[], note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    switch (part.kind) {
      case 'text':
        out += part.value.replace(/%/g, '%%');
        break;
      case 'group':
        if (part.group.number > 9) note('Lua’s replacements refer to captures %1 to %9 only');
        out += '%' + part.group.number;
        break;
      case 'match':
        out += '%0';
        break;
      case 'before':
        note('Lua’s replacements can’t insert the text before the match');
        break;
      case 'after':
        note('Lua’s replacements can’t insert the text after the match');
        break;
      default:
        note('Lua’s replacements have no ' + part.what);
        out += part.text;
    }
  }
  return out;
}

function emptyMatchCheck(input: ConversionInput, jsPattern: string, jsFlags: string, other: FlavorId, note: NoteFn): void {
  if (input.flags.includes('g') && canMatchEmpty(parsePattern(jsPattern, jsFlags, 'javascript').root)) {
    note(`This pattern can match an empty string, and Lua steps past empty matches differently from ${label(other)} (and also between the bytes of a character), so the list of matches may differ`, 'differs');
  }
}

/** The dispatch entry for every pair with Lua on one side (and none of the earlier drivers' flavors). */
export function convertLua(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  if (from === 'lua') {
    const pattern = luaToJavaScript(input.pattern, note);
    const decoded = input.replacement !== undefined && input.replacementEscapes === true ? decodeReplacementEscapes(input.replacement) : input.replacement;
    const template = templateToHub(decoded, parsePattern(input.pattern, '', 'lua').groups, false, 'lua', 'javascript', renamingNote(note, 'JavaScript', label(to)));
    const flags = input.flags.includes('g') ? 'g' : '';
    emptyMatchCheck(input, pattern, flags, to, note);
    const result = onward(resultOf(pattern, flags, [], template.replacement, template.escapes), 'javascript', to, notes, convert);
    return { ...result, changed: conversionChanged(input, result) };
  }
  const hub = toHub(input, from, 'javascript', convert);
  // Lua reads bytes, not JavaScript's halves of a character beyond U+FFFF: its own note says so.
  notes.addAll(renamed(hub.notes.filter((n) => !/reads a character beyond U\+FFFF as two halves/.test(n.message)), 'JavaScript', 'Lua'));
  const pattern = javaScriptToLua(hub.pattern, hub.flags, note);
  emptyMatchCheck(input, hub.pattern, hub.flags, from, note);
  let replacement: string | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'javascript').groups;
    replacement = writeLuaReplacement(readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'javascript'), note);
  }
  const result = resultOf(pattern, hub.flags.includes('g') ? 'g' : '', notes.notes, replacement);
  return { ...result, changed: conversionChanged(input, result) };
}
