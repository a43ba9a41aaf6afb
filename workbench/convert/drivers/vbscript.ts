// Conversion between VBScript.RegExp and every other flavor, through JavaScript: VBScript's
// syntax is JavaScript's of about 1999, so the flags g, i and m pass through unchanged.

import { parsePattern } from '../../../flavors/parse';
import { decodeReplacementEscapes } from '../../../flavors/replacement-escapes';
import type { FlavorId } from '../../../flavors/registry';
import { parseVBScript } from '../../../flavors/vbscript/parse';
import type { BackrefNode, ClassItem, PatternNode } from '../../../flavors/tree';
import { applyEdits, conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts, writeReplacement } from '../replacement';
import { eachClassItem, EditList, firstParseError, groupNumbers, label, onward, pcre2Repeat, renamed, resultOf, toHub, walkForEdits, withoutNames } from './common';

const escapeNames: Readonly<Record<string, string>> = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\v': '\\v', '\f': '\\f' };

/** A control character's escape, or null for any other character. */
function controlEscape(ch: string): string | null {
  if (escapeNames[ch] !== undefined) return escapeNames[ch];
  if (/^[\0-\x1f\x7f]$/.test(ch)) return '\\x' + ch.charCodeAt(0).toString(16).padStart(2, '0');
  return null;
}

/** A character spelled by code for VBScript: \xhh below 256, else \uhhhh per code unit. */
export function spelledByCode(ch: string): string {
  let out = '';
  for (let i = 0; i < ch.length; i++) {
    const unit = ch.charCodeAt(i);
    out += unit < 256 ? '\\x' + unit.toString(16).padStart(2, '0') : '\\u' + unit.toString(16).padStart(4, '0');
  }
  return out;
}

const outsideChar = (ch: string) => controlEscape(ch) ?? ('\\^$.?*+()[]{}/|'.includes(ch) ? '\\' + ch : ch);
const insideChar = (ch: string) => controlEscape(ch) ?? ('\\]^-['.includes(ch) ? '\\' + ch : ch);

/** A VBScript pattern written afresh as JavaScript. */
export function vbscriptToJavaScript(pattern: string, note: NoteFn): string {
  const root = parseVBScript(pattern).root;
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  // The groups open around the node being written, each with whether a repeat encloses it.
  const open: { number: number; repeated: boolean }[] = [];

  const classItem = (i: ClassItem): string => {
    if (i.type === 'char') return insideChar(i.value);
    if (i.type === 'range') return insideChar(i.from.value) + '-' + insideChar(i.to.value);
    if (i.type === 'shorthand') return '\\' + i.letter;
    return '';
  };

  const write = (n: PatternNode, repeated: boolean): string => {
    switch (n.type) {
      case 'char':
        return outsideChar(n.value);
      case 'literal':
        return [...n.value].map(outsideChar).join('');
      case 'dot':
        return '.';
      case 'class':
        return '[' + (n.negated ? '^' : '') + n.items.map(classItem).join('') + ']';
      case 'sequence': {
        let out = '';
        n.items.forEach((item, i) => {
          const text = write(item, repeated);
          if (i > 0 && n.items[i - 1].type === 'backref' && /^\d/.test(text) && !out.endsWith('(?:)')) out += '(?:)';
          out += text;
        });
        return out;
      }
      case 'alternation':
        return n.alternatives.map((a) => write(a, repeated)).join('|');
      case 'shorthand':
      case 'anchor':
        return src(n);
      case 'group': {
        const opening = n.kind === 'noncapture' ? '(?:' : n.kind === 'lookahead' ? '(?=' : n.kind === 'negLookahead' ? '(?!' : '(';
        if (n.number !== undefined) open.push({ number: n.number, repeated });
        const body = write(n.body, repeated);
        if (n.number !== undefined) open.pop();
        return opening + body + (n.unterminated ? '' : ')');
      }
      case 'quantified': {
        const target = write(n.target, repeated || n.max !== 1);
        if (n.min === 1 && n.max === 1 && !n.lazy) return target;
        return pcre2Repeat(target, n);
      }
      case 'backref': {
        const around = open.find((g) => g.number === n.number);
        if (around === undefined) return src(n);
        if (!around.repeated) return '(?:)';
        note(`VBScript’s \\${n.number} inside group ${n.number}, which repeats, matches what the group took the time before; the others have no way to say that`);
        return src(n);
      }
      default:
        return src(n);
    }
  };
  return write(root, false);
}

/** A char's or literal's source rewritten escape by escape for VBScript; `inClass` spells \c and a non-letter by code. */
function rewriteEscapes(text: string, value: string, inClass: boolean): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch !== '\\') {
      out += ch;
      continue;
    }
    const rest = text.slice(i + 1);
    let m: RegExpExecArray | null;
    if ((m = /^u\{([0-9A-Fa-f]+)\}/.exec(rest))) {
      out += spelledByCode(String.fromCodePoint(parseInt(m[1], 16)));
      i += m[0].length;
    } else if ((m = /^(?:0[0-7]{1,2}|[1-3][0-7]{0,2}|[4-7][0-7]?)/.exec(rest))) {
      out += spelledByCode(String.fromCharCode(parseInt(m[0], 8)));
      i += m[0].length;
    } else if (rest[0] === 'c' && !/^[A-Za-z]/.test(rest.slice(1))) {
      if (inClass && rest.length > 1) {
        out += spelledByCode(value);
        i += 2;
      } else {
        out += '\\\\c';
        i += 1;
      }
    } else {
      out += ch + (rest[0] ?? '');
      i += 1;
    }
  }
  return out;
}

/** A JavaScript pattern rewritten as VBScript, by edits on its text. */
export function javaScriptToVBScript(pattern: string, flags: string, note: NoteFn): string {
  const parse = parsePattern(pattern, flags, 'javascript');
  const numbers = groupNumbers(parse);
  const edits = new EditList();
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  const dotAll = flags.includes('s');

  const charEdit = (n: { start: number; end: number; value: string }, inClass: boolean) => {
    const text = src(n);
    if (!text.includes('\\')) return;
    const rewritten = rewriteEscapes(text, n.value, inClass);
    if (rewritten !== text) edits.replace(n.start, n.end, rewritten);
  };
  const classItems = (items: readonly ClassItem[]) =>
    eachClassItem(items, (c) => charEdit(c, true), (item) => {
      if (item.type === 'property') note('VBScript has no \\p{…}');
    });

  const groupNotes = {
    lookbehind: () => note('VBScript has no lookbehind'),
    modifiers: () => note('VBScript has no modes for a part of the pattern, like (?i:…)'),
  };
  // A JavaScript reference to a group that opens after it or is still open around it always
  // matches empty there; VBScript reads the first as an octal escape and the second as what the
  // group took the time before, so it is written as the empty group it matches.
  const spans = new Map<number, { start: number; end: number }>();
  walkForEdits(parse.root, (n) => {
    if (n.type === 'group' && n.number !== undefined && !spans.has(n.number)) spans.set(n.number, n);
  });
  const alwaysEmpty = (n: BackrefNode): boolean => {
    const group = spans.get(n.number ?? (n.name !== undefined ? numbers.get(n.name) ?? 0 : 0));
    return group !== undefined && (group.start > n.start || group.end >= n.end);
  };
  walkForEdits(parse.root, (n) => {
    switch (n.type) {
      case 'char':
      case 'literal':
        charEdit(n, false);
        return;
      case 'dot':
        if (dotAll) edits.replace(n.start, n.end, '[\\s\\S]');
        return;
      case 'class':
        if (n.items.length === 0 && !n.unterminated) edits.replace(n.start, n.end, n.negated ? '[\\s\\S]' : '(?!)');
        else classItems(n.items);
        return;
      case 'property':
        note('VBScript has no \\p{…}');
        return;
      case 'quantified':
        if (n.min === 1 && n.max === 1 && !n.lazy) return { after: () => edits.replace(n.quantifier.start, n.quantifier.end, '') };
        return;
      case 'backref':
        if (alwaysEmpty(n)) edits.replace(n.start, n.end, '(?:)');
        else withoutNames(n, edits, numbers, groupNotes);
        return;
      case 'group':
        withoutNames(n, edits, numbers, groupNotes);
        return;
    }
  });
  if (parse.groups.some((g) => g.name !== undefined)) note('VBScript has no named groups, so they are numbered here', 'differs');
  if (/[uv]/.test(flags)) note('VBScript has no u or v flag: it reads the pattern as JavaScript without them, a character past U+FFFF as two', 'differs');
  if (flags.includes('y')) note('VBScript has no sticky (y) flag; matches may start anywhere');
  return applyEdits(pattern, edits.edits);
}

const canMatchNothing = (n: PatternNode): boolean => {
  switch (n.type) {
    case 'anchor':
    case 'backref':
    case 'flags':
    case 'comment':
      return true;
    case 'sequence':
      return n.items.every(canMatchNothing);
    case 'alternation':
      return n.alternatives.some(canMatchNothing);
    case 'quantified':
      return n.min === 0 || canMatchNothing(n.target);
    case 'group':
      return ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind) || canMatchNothing(n.body);
    default:
      return false;
  }
};

/** The notes on VBScript's own matching, read from the JavaScript form of the pattern. */
export function noteVBScriptBehaviour(pattern: string, flags: string, note: NoteFn): void {
  const root = parsePattern(pattern, flags, 'javascript').root;
  const caseless = flags.includes('i');
  const beyond = (s: string) => /[^\0-\x7f]/.test(s);
  const classItem = (i: ClassItem) => {
    if (i.type === 'shorthand' && (i.letter === 's' || i.letter === 'S')) spaceNote();
    if (caseless && ((i.type === 'char' && beyond(i.value)) || (i.type === 'range' && beyond(i.to.value)))) foldNote();
    if (i.type === 'class') i.items.forEach(classItem);
  };
  const spaceNote = () => note('VBScript’s \\s is only the ASCII spaces [\\t\\n\\v\\f\\r ], not U+00A0, U+FEFF and the other Unicode spaces', 'differs');
  const foldNote = () => note('VBScript ignores case by its own table, from about Unicode 2.0: some letters past ASCII fold differently', 'differs');
  walkForEdits(root, (n, { repeated, ahead }) => {
    switch (n.type) {
      case 'dot':
        if (!flags.includes('s')) note('VBScript’s . matches anything but \\n, a \\r (as in Windows’ line breaks) and U+2028 and U+2029 too', 'differs');
        return;
      case 'shorthand':
        if (n.letter === 's' || n.letter === 'S') spaceNote();
        return;
      case 'char':
      case 'literal':
        if (caseless && beyond(n.value)) foldNote();
        return;
      case 'class':
        n.items.forEach(classItem);
        return;
      case 'quantified':
        if ((n.max !== 1 || n.min === 0) && canMatchNothing(n.target)) {
          note('A repeated part that can match nothing: VBScript ends the repetition at the first round that matches nothing, where the others try for one that matches something, so the matches can differ', 'differs');
        }
        return { mode: { repeated: repeated || n.max !== 1, ahead } };
      case 'group':
        if (n.kind === 'capture' || n.kind === 'named') {
          if (repeated) note('A group inside a repeated part: VBScript keeps what it took in an earlier repetition when a later one leaves it out, so the groups can differ', 'differs');
          if (ahead) note('A group in a lookahead that ends after the match: VBScript reports it as taking no part', 'differs');
        }
        return { mode: { repeated, ahead: ahead || n.kind === 'lookahead' || n.kind === 'negLookahead' } };
    }
  }, { repeated: false, ahead: false });
}

/** " (here)" after the word that follows "VBScript’s " at the start of a message. */
const here = (message: string) => message.replace(/^(VBScript’s \S+)/, '$1 (here)');

/** The dispatch entry for every pair with VBScript on one side (and none of the earlier drivers' flavors). */
export function convertVBScript(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  if (from === 'vbscript') {
    const pattern = vbscriptToJavaScript(input.pattern, note);
    noteVBScriptBehaviour(pattern, input.flags, (message, severity) => note(here(message), severity));
    let replacement: string | undefined;
    let escapes = input.replacementEscapes;
    if (input.replacement !== undefined) {
      const groups = parseVBScript(input.pattern).groups;
      // VBScript* turns the template's escapes into their characters before reading it, so the
      // template is decoded first and then read as VBScript reads it, without escapes.
      const template = input.replacementEscapes === true ? decodeReplacementEscapes(input.replacement) : input.replacement;
      const parts = readReplacementParts(template, groups, false, 'vbscript');
      const written = writeReplacement(parts, 'javascript', (message, severity) => note(message.replace('JavaScript', label(to)), severity));
      replacement = written.replacement;
      escapes = written.escapes ? true : input.replacementEscapes === undefined ? undefined : false;
    }
    // The onward notes name the hub where they speak of the pattern's side: VBScript reads it as JavaScript without u.
    const onwardNotes = new NoteList();
    const result = onward(resultOf(pattern, input.flags, [], replacement, escapes), 'javascript', to, onwardNotes, convert);
    notes.addAll(renamed(onwardNotes.notes.map((n) => ({ ...n, message: n.message.replace(/JavaScript without u/g, 'VBScript') })), 'JavaScript', 'VBScript'));
    return { ...result, notes: notes.notes, changed: conversionChanged(input, result) };
  }
  const hub = toHub(input, from, 'javascript', convert);
  notes.addAll(renamed(hub.notes, 'JavaScript', 'VBScript'));
  const pattern = javaScriptToVBScript(hub.pattern, hub.flags, note);
  noteVBScriptBehaviour(hub.pattern, hub.flags, note);
  const fault = firstParseError(parseVBScript(pattern).root);
  if (fault !== null) note('Not converted: ' + fault);
  if (hub.flags.includes('s')) note('VBScript has no s flag: . is written [\\s\\S] there', 'differs');
  let replacement: string | undefined;
  let escapes: boolean | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'javascript').groups;
    const parts = readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'javascript').map((p) =>
      p.kind === 'group' ? ({ kind: 'group', group: { number: p.group.number } } as ReplacementPart) : p,
    );
    const written = writeReplacement(parts, 'javascript', (message, severity) => note(message.replace('JavaScript', 'VBScript'), severity));
    replacement = written.replacement;
    if (written.escapes) escapes = true;
  }
  const flags = [...hub.flags].filter((l) => !'suvyd'.includes(l)).join('');
  const result = resultOf(pattern, flags, notes.notes, replacement, escapes);
  return { ...result, changed: conversionChanged(input, result) };
}
