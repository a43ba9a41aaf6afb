// Conversion between Ruby's regular expressions (Onigmo) and every other flavor, through PCRE2.
// Both rewrites are edits on the source text: whatever the two syntaxes share passes untouched.

import { parsePattern } from '../../../flavors/parse';
import type { FlavorId } from '../../../flavors/registry';
import type { ClassItem, ClassNode, GroupNode, PatternNode } from '../../../flavors/tree';
import { canMatchEmpty, someThrough } from '../measures';
import { applyEdits, conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import {
  caseIgnored, eachClassItem, EditList, editedSlice, firstParseError, hexOf, label, lineBreakStrictTarget, mayFoldIntoTwo, onward, renamed, renamingNote,
  resultOf, sequenceModes, stripAsciiOptions, templateToHub, toHub, walkForEdits, type WalkStep, zeroLeastCount,
} from './common';

/** Ruby's ASCII shorthands as PCRE2 class contents. */
const rubyAscii: Readonly<Record<string, string>> = { d: '0-9', w: '0-9A-Za-z_', s: '\\t-\\r\\x20', h: '0-9a-fA-F' };

/** The flavors that switch a mode for a part of the pattern, as (?-i:…) does. */
const modesForPart: ReadonlySet<FlavorId> = new Set(['pcre2', 'perl', 'java', 'python', 'rust', 'go', 're2', 'dotnet', 'icu', 'swift', 'javascript']);

/** PCRE2's horizontal and vertical space as Ruby class contents. */
const pcre2Spaces: Readonly<Record<string, string>> = {
  h: '\\t \\u00A0\\u1680\\u180E\\u2000-\\u200A\\u202F\\u205F\\u3000',
  v: '\\n\\v\\f\\r\\u0085\\u2028\\u2029',
};

const emptyMatchNote = 'This pattern can match an empty string, and Ruby steps past empty matches differently, so the list of matches may differ';

const isLook = (n: PatternNode) => n.type === 'group' && ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind);

/** The letters of an inline option text rewritten letter by letter; null drops the letter. */
function rewriteOptions(text: string, map: (letter: string, on: boolean) => string | null): string {
  const dash = text.indexOf('-');
  const on = dash < 0 ? text : text.slice(0, dash);
  const off = dash < 0 ? '' : text.slice(dash + 1);
  const side = (s: string, isOn: boolean) => [...s].map((l) => map(l, isOn) ?? '').join('');
  const out = side(on, true) + (dash < 0 ? '' : '-' + side(off, false));
  return out === '-' ? '' : out;
}

/** The span of a modifiers group's opening "(?…:" . */
const openingEnd = (g: GroupNode) => g.start + 2 + (g.modifiers ?? '').length + 1;

/**
 * An edit walk in which each inline option group is rewritten by `options` and, through
 * `after`, changes the mode for the rest of its sequence; every other node goes to `visit`.
 */
function walkUnderOptions(
  root: PatternNode,
  mode: boolean,
  edits: EditList,
  options: (modifiers: string) => string,
  after: (modifiers: string, mode: boolean) => boolean,
  visit: (n: PatternNode, mode: boolean) => WalkStep<boolean> | void,
): void {
  walkForEdits(root, (n, current) => {
    if (n.type === 'sequence') return { modes: sequenceModes(n.items, current, after) };
    if (n.type !== 'flags') return visit(n, current);
    edits.replaceOptions(n, options);
  }, mode);
}

/** A Ruby pattern rewritten as PCRE2. */
export function rubyToPcre2(pattern: string, flags: string, note: NoteFn, to?: FlavorId): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, flags, 'ruby');
  // Where the target can keep a part of the pattern from ignoring case, Ruby's ASCII \w is kept so.
  const caseless = caseIgnored(pattern, flags) && (to === undefined || modesForPart.has(to));
  const edits = new EditList();
  const closed = new Set<number>();
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  let lookDepth = 0;

  const charEdit = (n: { start: number; end: number; value: string }) => {
    const text = src(n);
    if (/^\\(?:u|C-|c)/.test(text)) edits.replace(n.start, n.end, '\\x{' + hexOf(n.value) + '}');
    else if (/^\\[A-Za-z]$/.test(text) && text[1] === n.value) edits.replace(n.start, n.end, n.value);
  };

  const options = (text: string) => {
    const dash = text.indexOf('-');
    if (/[adu]/.test(dash < 0 ? text : text.slice(0, dash))) {
      note('Ruby’s (?a), (?d) and (?u) (ASCII or Unicode \\w, \\d, \\s) have no inline form in PCRE2', 'differs');
    }
    return rewriteOptions(text, (l) => (l === 'm' ? 's' : l === 'i' || l === 'x' ? l : null));
  };
  const unicodeAfter = (text: string, current: boolean) => {
    const on = text.split('-')[0];
    let mode = current;
    for (const l of on) {
      if (l === 'u') mode = true;
      else if (l === 'a' || l === 'd') mode = false;
    }
    return mode;
  };

  const classItems = (c: ClassNode, unicode: boolean) => {
    const since = edits.edits.length;
    for (const item of c.items) classItem(item, unicode);
    if (!c.items.some((i) => i.type === 'setop')) return;
    const operands: ClassItem[][] = [[]];
    for (const item of c.items) {
      if (item.type === 'setop') operands.push([]);
      else operands[operands.length - 1].push(item);
    }
    const inner = edits.dropWithin(c.start, c.end, since);
    const text = (items: ClassItem[]) =>
      items.length === 1 && items[0].type === 'class'
        ? editedSlice(pattern, items[0].start, items[0].end, inner)
        : '[' + items.map((i) => editedSlice(pattern, i.start, i.end, inner)).join('') + ']';
    const [first, ...rest] = operands.map(text);
    const body = rest.map((t) => '(?=' + t + ')').join('') + first;
    edits.replace(c.start, c.end, c.negated ? '(?:(?!' + body + ')[\\s\\S])' : '(?:' + body + ')');
  };

  // Ruby's ASCII \w takes no letter beyond ASCII even when ignoring case; PCRE2's [A-Za-z] takes ſ
  // and the Kelvin sign then. A class whose other items have no letters is kept from ignoring case.
  const caselessAsciiWord = (c: ClassNode) => {
    const caseFree = (ch: string) => ch.toLowerCase() === ch.toUpperCase();
    const caseFreeRange = (from: number, to: number) => {
      if (to - from > 0x100) return false;
      for (let c = from; c <= to; c++) if (!caseFree(String.fromCodePoint(c))) return false;
      return true;
    };
    const neutral = (i: ClassItem): boolean =>
      i.type === 'shorthand' ||
      (i.type === 'char' && caseFree(i.value)) ||
      (i.type === 'range' && caseFreeRange(i.from.value.codePointAt(0)!, i.to.value.codePointAt(0)!));
    if (c.items.every(neutral)) {
      edits.insert(c.start, '(?-i:');
      edits.insert(c.end, ')');
    } else note('Ignoring case, PCRE2’s [A-Za-z] takes ſ and the Kelvin sign, which Ruby’s ASCII \\w in a class doesn’t', 'differs');
  };

  const classItem = (item: ClassItem, unicode: boolean) => {
    switch (item.type) {
      case 'char':
        charEdit(item);
        break;
      case 'range':
        charEdit(item.from);
        charEdit(item.to);
        break;
      case 'class':
        classItems(item, unicode);
        break;
      case 'shorthand': {
        const lower = item.letter.toLowerCase();
        if (rubyAscii[lower] === undefined || (unicode && lower !== 'h')) break;
        if (item.letter === lower) edits.replace(item.start, item.end, rubyAscii[lower]);
        else note(`PCRE2 can’t put Ruby’s ASCII \\${item.letter} inside a class`, 'differs');
        break;
      }
    }
  };

  // Onigmo's (?i) after the start of an alternative holds to the end of its group, the later
  // alternatives within it (a(?i)b|c is a(?i:b|c)): such a switch opens a group to there.
  const opened: { node: PatternNode; end: number }[] = [];
  walkUnderOptions(parse.root, false, edits, options, unicodeAfter, (n, unicode) => {
    switch (n.type) {
      case 'alternation':
        n.alternatives.slice(0, -1).forEach((alt) => {
          const items = alt.type === 'sequence' ? alt.items : [];
          items.forEach((item, j) => {
            if (item.type === 'flags' && items.slice(0, j).some((before) => before.type !== 'flags')) opened.push({ node: item, end: n.end });
          });
        });
        return;
      case 'char':
        charEdit(n);
        return;
      case 'literal': {
        const text = src(n);
        if (/\\[A-Za-z]/.test(text)) edits.replace(n.start, n.end, text.replace(/\\([A-Za-z])|\\[^]/g, (pair, letter) => letter ?? pair));
        return;
      }
      case 'shorthand': {
        const lower = n.letter.toLowerCase();
        if (rubyAscii[lower] === undefined || (unicode && lower !== 'h')) return;
        const written = '[' + (n.letter === lower ? '' : '^') + rubyAscii[lower] + ']';
        edits.replace(n.start, n.end, lower === 'w' && caseless ? '(?-i:' + written + ')' : written);
        return;
      }
      case 'class':
        classItems(n, unicode);
        if (caseless && !unicode && n.items.some((i) => i.type === 'shorthand' && i.letter === 'w')) caselessAsciiWord(n);
        return;
      case 'anchor':
        if (n.kind === 'keep' && lookDepth > 0) note('PCRE2 has no \\K inside a lookaround');
        return;
      case 'quantified': {
        const t = n.target;
        if (t.type === 'anchor' && t.kind === 'keep') note('PCRE2 can’t repeat \\K');
        // PCRE2 repeats no anchor, nor a lookaround possessively: taken as a group, whose repeat
        // (? or none) replaces the whole quantifier.
        if (t.type === 'anchor' || isLook(t)) {
          edits.insert(t.start, '(?:');
          return { after: () => edits.replace(n.quantifier.start, n.quantifier.end, n.min > 0 ? ')' : ')?' + (n.lazy ? '?' : n.possessive ? '+' : '')) };
        }
        zeroLeastCount(n, pattern, edits);
        if (t.type === 'quantified') {
          edits.insert(t.start, '(?:');
          return { after: () => edits.insert(t.end, ')') };
        }
        return;
      }
      case 'group': {
        let mode = unicode;
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          const rewritten = options(n.modifiers);
          if (rewritten !== n.modifiers) edits.replace(n.start, openingEnd(n), '(?' + rewritten + ':');
          mode = unicodeAfter(n.modifiers, unicode);
        }
        if (n.kind === 'absent') note('The others have no absent operator like (?~abc)');
        const look = isLook(n);
        if (look) lookDepth++;
        return {
          mode,
          after: () => {
            if (look) lookDepth--;
            if (n.number !== undefined) closed.add(n.number);
          },
        };
      }
      case 'backref': {
        const text = src(n);
        if (n.number !== undefined && !closed.has(n.number)) {
          note(`\\${n.number} refers to a group that isn’t closed before it, which Ruby allows and the others don’t`);
        }
        if (/^\\k[<'][^>']*[+-]\d+[>']$/.test(text) && /[A-Za-z_]/.test(text.slice(3))) {
          note('PCRE2 has no backreference at a recursion level, like \\k<n+1>');
        } else if (/^\\k[<'][+-]?\d+[>']$/.test(text) && n.number !== undefined) {
          edits.replace(n.start, n.end, '\\g{' + n.number + '}');
        }
        return;
      }
    }
  });

  for (const { node, end } of opened) {
    const rewritten = edits.edits.find((e) => e.start === node.start && e.end === node.end);
    const group = (rewritten?.text ?? src(node)).replace(/\)$/, ':') || '(?:';
    if (rewritten) rewritten.text = group;
    else edits.replace(node.start, node.end, group);
    edits.insert(end, ')');
  }
  if (caseIgnored(pattern, flags) && mayFoldIntoTwo(pattern)) {
    note('Ignoring case, Ruby lets ß match ss and the like (one letter for two); PCRE2 doesn’t', 'differs');
  }
  const anchored = someThrough(parse.root, (x) => x.type === 'anchor' && (x.kind === 'start' || x.kind === 'end'));
  const names = parse.groups.filter((g) => g.name !== undefined).map((g) => g.name!);
  let out = flags.includes('g') ? 'g' : '';
  if (anchored) out += 'm';
  out += 'u';
  if (flags.includes('i')) out += 'i';
  if (flags.includes('m')) out += 's';
  if (flags.includes('x')) out += 'x';
  if (names.length > 0) out += 'n';
  if (new Set(names).size < names.length) out += 'J';
  return { pattern: applyEdits(pattern, edits.edits), flags: out };
}

/** A PCRE2 pattern rewritten as Ruby, with the group-name map of unnamed groups. */
export function pcre2ToRuby(
  pattern: string,
  flags: string,
  parsed: { root: PatternNode; groups: readonly { number: number; name?: string }[] },
  note: NoteFn,
): { pattern: string; names: Map<number, string> } {
  const edits = new EditList();
  const unicode = flags.includes('u');
  const names = new Map<number, string>();
  if (parsed.groups.some((g) => g.name !== undefined)) {
    for (const g of parsed.groups) if (g.name === undefined) names.set(g.number, '_' + g.number);
    if (names.size > 0) note('Ruby doesn’t capture unnamed groups in a pattern with named ones, so they are named _1, _2… here');
  }
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);

  const options = (text: string): string => {
    // PCRE2's (?^…) turns off the modes it doesn't name; Ruby has no ^.
    const reset = text.startsWith('^') ? [...'isx'].filter((l) => !text.includes(l)).join('') : '';
    const plain = text.replace(/^\^/, '');
    const letters = reset === '' ? plain : plain.includes('-') ? plain + reset : plain + '-' + reset;
    const rewritten = rewriteOptions(letters, (l) => {
      if (l === 'm') return null;
      if (l === 's') return 'm';
      if (l === 'i' || l === 'x') return l;
      note('Ruby has no inline ' + l + ' flag');
      return null;
    });
    return rewritten.endsWith('-') ? rewritten.slice(0, -1) : rewritten;
  };
  const multilineAfter = (text: string, current: boolean) => {
    let mode = text.startsWith('^') ? false : current;
    const dash = text.indexOf('-');
    const on = dash < 0 ? text : text.slice(0, dash);
    const off = dash < 0 ? '' : text.slice(dash + 1);
    if (on.includes('m')) mode = true;
    if (off.includes('m')) mode = false;
    return mode;
  };

  const charEdit = (n: { start: number; end: number; value: string }, inClass = false) => {
    const text = src(n);
    const cp = n.value.codePointAt(0)!;
    // A bare "[" inside a class opens a nested class in Onigmo.
    if (inClass && text === '[') edits.replace(n.start, n.end, '\\[');
    // Onigmo refuses \c before a backslash (\c\ is U+001C in PCRE2) and reads \c before other
    // punctuation its own way: what isn't a letter is written by its code.
    if (/^\\[xo]\{/.test(text) || (cp > 127 && /^\\(?:x|[0-7])/.test(text)) || /^\\c[^A-Za-z]/.test(text)) {
      edits.replace(n.start, n.end, '\\u{' + hexOf(n.value) + '}');
    }
  };

  // Onigmo reads \pL as a p and an L: the name goes in braces.
  const propertyEdit = (n: { start: number; end: number }) => {
    const bare = /^\\([pP])([A-Za-z])$/.exec(src(n));
    if (bare) edits.replace(n.start, n.end, `\\${bare[1]}{${bare[2]}}`);
  };
  const classItems = (items: readonly ClassItem[]) =>
    eachClassItem(items, (c) => charEdit(c, true), (item) => {
      if (item.type === 'shorthand' && (item.letter === 'h' || item.letter === 'v')) edits.replace(item.start, item.end, pcre2Spaces[item.letter]);
      if (item.type === 'property') propertyEdit(item);
    });
  const holdsPosix = (c: ClassNode): boolean => c.items.some((i) => i.type === 'posix' || (i.type === 'class' && holdsPosix(i)));

  walkUnderOptions(parsed.root, flags.includes('m'), edits, options, multilineAfter, (n, multiline) => {
    switch (n.type) {
      case 'char':
        charEdit(n);
        return;
      case 'property':
        propertyEdit(n);
        return;
      case 'anchor':
        if (!multiline && n.kind === 'start') edits.replace(n.start, n.end, '\\A');
        else if (!multiline && n.kind === 'end') edits.replace(n.start, n.end, '\\Z');
        else if (!unicode && (n.kind === 'boundary' || n.kind === 'nonBoundary')) edits.replace(n.start, n.end, '(?a:' + src(n) + ')');
        return;
      case 'shorthand':
        if (n.letter === 'N') edits.replace(n.start, n.end, '[^\\n]');
        else if ('hHvV'.includes(n.letter)) {
          const lower = n.letter.toLowerCase();
          edits.replace(n.start, n.end, '[' + (lower === n.letter ? '' : '^') + pcre2Spaces[lower] + ']');
        }
        return;
      case 'class': {
        classItems(n.items);
        if (!unicode && holdsPosix(n)) {
          edits.insert(n.start, '(?a:');
          edits.insert(n.end, ')');
        }
        return;
      }
      case 'group': {
        let mode = multiline;
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          const rewritten = options(n.modifiers);
          if (rewritten !== n.modifiers) edits.replace(n.start, openingEnd(n), '(?' + rewritten + ':');
          mode = multilineAfter(n.modifiers, multiline);
        }
        if (n.kind === 'capture' && n.number !== undefined && names.has(n.number)) {
          edits.replace(n.start, n.start + 1, '(?<' + names.get(n.number) + '>');
        }
        return { mode };
      }
      case 'alternation': {
        // Onigmo's (?i) after the start of an alternative takes the later alternatives into its
        // scope (a(?i)b|c is a(?i:b|c)); PCRE2's holds to the alternative's end and for the later
        // ones. Such an alternative is closed in a group, and the later ones open with its switches.
        let carried = '';
        n.alternatives.forEach((alt, k) => {
          if (carried) edits.insert(alt.start, carried);
          const items = alt.type === 'sequence' ? alt.items : [alt];
          const switches = items.flatMap((item) => (item.type === 'flags' && /[^-]/.test(options(item.modifiers)) ? [`(?${options(item.modifiers)})`] : []));
          const midway = items.some((item, j) => item.type === 'flags' && items.slice(0, j).some((before) => before.type !== 'flags'));
          if (!midway || k === n.alternatives.length - 1) return;
          carried += switches.join('');
          edits.insert(alt.start, '(?:');
          edits.insert(alt.end, ')');
        });
        return;
      }
      case 'quantified': {
        // Onigmo reads a{2}? as a{2} made optional and a{1,2}+ as a{1,2} repeated: a lazy exact
        // count is the count alone, a possessive brace an atomic group.
        const mark = /^\{[^}]*\}([?+])$/.exec(src(n.quantifier))?.[1];
        if (mark === '?' && n.min === n.max) edits.replace(n.quantifier.end - 1, n.quantifier.end, '');
        else if (mark === '+' && n.possessive) {
          edits.insert(n.start, '(?>');
          edits.replace(n.quantifier.end - 1, n.quantifier.end, ')');
        }
        return;
      }
      case 'backref':
        if (n.number !== undefined && n.name === undefined && names.has(n.number)) {
          edits.replace(n.start, n.end, '\\k<' + names.get(n.number) + '>');
        }
        return;
    }
  });
  if (pattern.includes('\\Q')) note('Ruby has no \\Q…\\E: escape the characters in between instead');
  const out = applyEdits(pattern, edits.edits);
  return { pattern: unicode ? '(?u)' + out : out, names };
}

/** The notes on Onigmo's behaviour, read from the Ruby side's text in one pass each. */
export function noteRubyMatching(pattern: string, flags: string, note: NoteFn, inputFlags: string = flags): void {
  if (/\\[zZ]|\$/.test(pattern) && /\(\?<[=!]/.test(pattern)) {
    note('Ruby (Onigmo) finds no match for a lookbehind right after the end of the text (\\z, $)', 'differs');
  }
  if (/\\R[*+?{]/.test(pattern)) note('A repeated \\R gives back what it matched otherwise in Ruby', 'differs');
  if (flags.includes('m') && boundaryThenDotStar(pattern)) {
    note('Ruby (Onigmo) finds .* or .+ right after \\b or \\B, with m, only at the start of the text', 'differs');
  }
  if (caseIgnored(pattern, inputFlags) && mixedBracket(pattern)) {
    note('Ignoring case, Ruby’s class of ASCII and other letters, like [eé], matches the others’ capitals only for ASCII', 'differs');
  }
  if (pattern.includes('\\K') && inputFlags.includes('g')) note(emptyMatchNote, 'differs');
}

/**
 * Whether "\b" or "\B" is followed (optionally by one lookahead with no ")" inside and then by
 * an optional ")") by ".*" or ".+". The next ")" after each position is found once, backwards,
 * so the scan stays linear however many \b the text holds.
 */
function boundaryThenDotStar(text: string): boolean {
  const nextClose = new Int32Array(text.length + 1).fill(-1);
  for (let i = text.length - 1; i >= 0; i--) nextClose[i] = text[i] === ')' ? i : nextClose[i + 1];
  const dotStar = (at: number) => text[at] === '.' && (text[at + 1] === '*' || text[at + 1] === '+');
  for (let i = text.indexOf('\\'); i >= 0 && i < text.length; i = text.indexOf('\\', i + 1)) {
    if (text[i + 1] !== 'b' && text[i + 1] !== 'B') continue;
    let at = i + 2;
    if (dotStar(at) || (text[at] === ')' && dotStar(at + 1))) return true;
    if (text[at] === '(' && text[at + 1] === '?' && (text[at + 2] === '=' || text[at + 2] === '!')) {
      const close = nextClose[at + 3];
      if (close < 0) continue;
      at = close + 1;
      if (dotStar(at) || (text[at] === ')' && dotStar(at + 1))) return true;
    }
  }
  return false;
}

/** Whether a bracket holds both a printable ASCII character other than space and one beyond ASCII. */
function mixedBracket(text: string): boolean {
  let depth = 0;
  let ascii = false;
  let beyond = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '\\') {
      if (depth > 0) ascii = true;
      i++;
      continue;
    }
    if (ch === '[') {
      if (depth === 0) ascii = beyond = false;
      depth++;
      continue;
    }
    if (ch === ']' && depth > 0) {
      depth--;
      if (depth === 0 && ascii && beyond) return true;
      continue;
    }
    if (depth === 0) continue;
    const code = ch.charCodeAt(0);
    if (code > 0x20 && code < 0x7f) ascii = true;
    else if (code > 0x7f) beyond = true;
  }
  return false;
}

/** Parts of a template written in Ruby's syntax. */
export function writeRubyReplacement(parts: readonly ReplacementPart[], names: ReadonlyMap<number, string>, note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    switch (part.kind) {
      case 'text':
        out += part.value.replace(/\\/g, '\\\\');
        break;
      case 'group': {
        const name = part.group.name ?? names.get(part.group.number);
        out += name !== undefined ? '\\k<' + name + '>' : '\\' + part.group.number;
        break;
      }
      case 'match':
        out += '\\0';
        break;
      case 'before':
        out += '\\`';
        break;
      case 'after':
        out += "\\'";
        break;
      default:
        note('Ruby’s replacements have no ' + part.what);
        out += part.text;
    }
  }
  return out;
}

/** The dispatch entry for every pair with Ruby on one side (and not Vim). */
export function convertRuby(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  return from === 'ruby' ? fromRuby(input, to, convert) : toRuby(input, from, convert);
}

function fromRuby(input: ConversionInput, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  const pcre2 = rubyToPcre2(input.pattern, input.flags, renamingNote(note, 'PCRE2', label(to)), to);
  noteRubyMatching(input.pattern, input.flags, note);
  const groups = parsePattern(input.pattern, input.flags, 'ruby').groups;
  const template = templateToHub(input.replacement, groups, input.replacementEscapes === true, 'ruby', 'pcre2', renamingNote(note, 'PCRE2', label(to)));
  if (to === 'java' && pcre2.flags.includes('m')) {
    note('Java’s ^ (with MULTILINE) doesn’t match at the very end of the text, so not in an empty one; Ruby’s does', 'differs');
  }
  if (input.flags.includes('g') && canMatchEmpty(parsePattern(pcre2.pattern, pcre2.flags, 'pcre2').root)) note(emptyMatchNote, 'differs');
  const result = onward(resultOf(pcre2.pattern, pcre2.flags, [], template.replacement, template.escapes), 'pcre2', to, notes, convert, ['PCRE2', 'Ruby']);
  if (lineBreakStrictTarget(to, result.flags) && /\[\^|\\[PWDSH]|\\p\{\^/.test(input.pattern)) {
    note('Ruby’s [^…] takes line breaks; there, with m, it doesn’t', 'differs');
  }
  // The note on Java's ^ above says what the onward one on an empty text says.
  const said = result.notes.filter((n) => !n.message.startsWith('With m, ^ in Java doesn’t match in an empty text'));
  return { ...result, notes: said, changed: conversionChanged(input, result) };
}

function toRuby(input: ConversionInput, from: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  const hub = stripAsciiOptions(toHub(input, from, 'pcre2', convert), 'ruby');
  notes.addAll(renamed(hub.notes, 'PCRE2', 'Ruby'));
  const parsed = parsePattern(hub.pattern, hub.flags, 'pcre2');
  const rewritten = pcre2ToRuby(hub.pattern, hub.flags, parsed, note);
  const flags = ['g', 'i', 'm', 'x'].filter((l) => hub.flags.includes(l === 'm' ? 's' : l)).join('');
  noteRubyMatching(rewritten.pattern, flags, note, input.flags);
  const fault = firstParseError(parsePattern(rewritten.pattern, flags, 'ruby').root);
  if (fault !== null) note('Not converted: ' + fault);
  if (hub.flags.includes('g') && canMatchEmpty(parsed.root)) note(emptyMatchNote, 'differs');
  for (const letter of hub.flags) if ('nUJ'.includes(letter)) note('Ruby has no ' + letter + ' option');
  let replacement: string | undefined;
  if (hub.replacement !== undefined) {
    const parts = readReplacementParts(hub.replacement, parsed.groups, hub.replacementEscapes === true, 'pcre2');
    replacement = writeRubyReplacement(parts, rewritten.names, note);
  }
  const result = resultOf(rewritten.pattern, flags, notes.notes, replacement);
  return { ...result, changed: conversionChanged(input, result) };
}
