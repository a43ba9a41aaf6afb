// Conversion between Swift's Regex syntax and every other flavor, through PCRE2. Both rewrites
// are edits on the source text.

import { parsePattern } from '../../../flavors/parse';
import { swiftPosixName } from '../../../flavors/perl/escapes';
import type { FlavorId } from '../../../flavors/registry';
import type { ClassItem, ClassNode, GroupNode, PatternNode, PropertyNode } from '../../../flavors/tree';
import { canMatchEmpty, someThrough } from '../measures';
import { applyEdits, conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import {
  caseIgnored, eachClassItem, EditList, firstParseError, hexOf, label, lineBreakStrictTarget, onward, renamed, renamingNote, resultOf, stripAsciiOptions,
  templateToHub, toHub, walkForEdits, zeroLeastCount,
} from './common';

const emptyMatchNote = 'This pattern can match an empty string, and after one Swift goes on from the next character (a?? never finds the a), so the list of matches may differ';
const caseCategoryNote = 'Ignoring case, PCRE2’s \\p{Lu} takes lowercase letters too (and \\p{Ll} uppercase); Swift’s doesn’t';
const wholeCharactersNote = 'Swift matches whole characters: é written as e and a combining accent is one character there, two in PCRE2; and \\r\\n is one';
const lineBreakNote = 'With m, Swift’s ^ and $ know every line break (\\r, \\u2028 too); PCRE2’s only \\n';
const dotNote = 'Swift’s . takes no line break of any kind (\\r, \\u2028 too); PCRE2’s . only not \\n';

/** The POSIX class names as ASCII Swift class contents. */
const asciiPosix: Readonly<Record<string, string>> = {
  alnum: '0-9A-Za-z', alpha: 'A-Za-z', ascii: '\\x{0}-\\x{7f}', blank: '\\t ', cntrl: '\\x{0}-\\x{1f}\\x{7f}', digit: '0-9',
  graph: '!-~', lower: 'a-z', print: ' -~', punct: '!-/:-@\\[-`{-~', space: '\\t\\n\\x{b}\\f\\r ', upper: 'A-Z',
  word: '0-9A-Za-z_', xdigit: '0-9A-Fa-f',
};

/** The whitespace between the scalars of Swift's \u{…}. */
const swiftSequenceSpace = /[\t-\r \u0085\u200e\u200f\u2028\u2029]+/;

const openingEnd = (g: GroupNode) => g.start + 2 + (g.modifiers ?? '').length + 1;
const isLook = (n: PatternNode) => n.type === 'group' && ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind);

function isCaseCategory(body: string): boolean {
  const b = body.toLowerCase();
  return ['lu', 'll', 'lt', 'lc', 'l&', 'uppercase_letter', 'lowercase_letter', 'titlecase_letter'].includes(b) || /^gc=l[ult]$/.test(b);
}

const holdsLazy = (n: PatternNode) => someThrough(n, (x) => x.type === 'quantified' && x.lazy);
const isCombining = (ch: string) => /^\p{M}$/u.test(ch);
/**
 * Whether an item takes a character: Swift compares whole characters, so any of them can meet
 * one written with a combining mark, or \r\n, which the others read as two.
 */
const takesCharacters = (n: PatternNode) => ['char', 'literal', 'dot', 'class', 'shorthand', 'property'].includes(n.type);

/** A Swift pattern rewritten as PCRE2. */
/** PCRE2's \\h and \\v as Swift writes the characters in a class. */
const swiftHorizontalSpaces = '\\t \\x{A0}\\x{1680}\\x{180E}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}\\x{3000}';
const swiftVerticalSpaces = '\\n\\x{B}\\f\\r\\x{85}\\x{2028}\\x{2029}';

export function swiftToPcre2(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, flags, 'swift');
  const edits = new EditList();
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  const caseless = caseIgnored(pattern, flags, true);
  const extended = flags.includes('x');
  const closed = new Set<number>();
  const closedNames = new Set<string>();
  let earlyBackref = false;
  let multilineMark = false;
  let graphemes = false;
  let dotOutside = false;

  const options = (text: string): string => {
    const caret = text.startsWith('^') ? '^' : '';
    const rest = caret ? text.slice(1) : text;
    const dash = rest.indexOf('-');
    const side = (s: string) => {
      let out = '';
      const seen = new Set<string>();
      for (const l of s) {
        if (seen.has(l)) continue;
        seen.add(l);
        if ('DSWP'.includes(l)) out += 'a' + l;
        else if ('imnsxU'.includes(l)) out += l;
      }
      if ([...s].filter((l) => l === 'x').length === 2) out = out.replace('x', 'xx');
      return out;
    };
    const off = dash < 0 ? '' : side(rest.slice(dash + 1));
    return caret + side(dash < 0 ? rest : rest.slice(0, dash)) + (off !== '' ? '-' + off : '');
  };
  const charEdit = (n: { start: number; end: number; value: string }) => {
    const text = src(n);
    // Swift's \0 takes three octal digits, PCRE2's two.
    if (/^\\(?:u|U|N\{|0[0-7]{3})/.test(text)) edits.replace(n.start, n.end, '\\x{' + hexOf(n.value) + '}');
    if (isCombining(n.value)) graphemes = true;
  };
  // A POSIX class written loosely ([:isALNUM:]) by its own name, which PCRE2 wants.
  const posixEdit = (item: { start: number; end: number; name: string; negated: boolean }) => {
    const canonical = '[:' + (item.negated ? '^' : '') + item.name + ':]';
    if (src(item) !== canonical) edits.replace(item.start, item.end, canonical);
  };
  const property = (n: PropertyNode) => {
    if (/^name=/i.test(n.body)) note('PCRE2 doesn’t know characters by name, like ' + src(n));
    else if (caseless && isCaseCategory(n.body)) note(caseCategoryNote, 'differs');
  };
  // A property as PCRE2 spells it: Swift's POSIX names as POSIX classes, and no "is" in front of a
  // key or a value (Swift ignores one, PCRE2 doesn't); any property written [:…:] as \p{…}.
  const propertyEdit = (n: PropertyNode, inClass: boolean, span: { start: number; end: number } = n) => {
    if (/^name=/i.test(n.body)) return;
    const posixName = n.body.includes('=') ? undefined : swiftPosixName(n.body);
    let text: string;
    if (posixName !== undefined) {
      text = '[:' + (n.negated ? '^' : '') + posixName + ':]';
      if (!inClass) text = '[' + text + ']';
    } else {
      const body = n.body.split('=').map((part) => part.replace(/^[\s_-]*is(?=[\s_-]*[^\s_-])/i, '')).join('=');
      text = (n.negated ? '\\P{' : '\\p{') + body + '}';
    }
    if (text !== src(span)) edits.replace(span.start, span.end, text);
  };
  const classItem = (item: ClassItem) => {
    switch (item.type) {
      case 'char':
        charEdit(item);
        break;
      case 'range':
        charEdit(item.from);
        charEdit(item.to);
        break;
      case 'class':
        cls(item);
        break;
      case 'property':
        property(item);
        propertyEdit(item, true);
        break;
      case 'posix':
        posixEdit(item);
        break;
      case 'setop':
        note('PCRE2 has no class operations like && and --');
        break;
      case 'shorthand':
        if (item.letter === 'X' || item.letter === 'R') graphemes = true;
        break;
    }
  };
  const cls = (c: ClassNode) => {
    const text = src(c);
    if (text.startsWith('[:') && !text.startsWith('[[')) {
      const item = c.items[0];
      if (item?.type === 'posix') edits.replace(c.start, c.end, '[[:' + (item.negated ? '^' : '') + item.name + ':]]');
      else if (item?.type === 'property') {
        property(item);
        propertyEdit(item, false, c);
      }
      return;
    }
    if (extended) {
      // White space between the items is the x flag's spacing; PCRE2 would read it as members.
      let at = c.start + 1 + (c.negated ? 1 : 0);
      for (const item of c.items) {
        for (let i = at; i < item.start; i++) if (/\s/.test(pattern[i])) edits.replace(i, i + 1, '');
        at = item.end;
      }
      for (let i = at; i < c.end - 1; i++) if (/\s/.test(pattern[i])) edits.replace(i, i + 1, '');
    }
    c.items.forEach(classItem);
  };

  walkForEdits(parse.root, (n) => {
    switch (n.type) {
      case 'flags':
        edits.replaceOptions(n, options);
        return;
      case 'char':
        charEdit(n);
        return;
      case 'literal': {
        const text = src(n);
        if (/\\[uUN]/.test(text)) {
          edits.replace(
            n.start,
            n.end,
            text.replace(/\\u\{([^}]*[\t-\r \u0085\u200e\u200f\u2028\u2029][^}]*)\}|\\u\{([0-9A-Fa-f]+)\}|\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})|\\N\{U\+([0-9A-Fa-f]+)\}/g, (_m, list, a, b, c, d) => {
              const hex = (digits: string) => '\\x{' + digits.replace(/^0+(?=.)/, '') + '}';
              // Swift's \u{61 62} is one atom of several scalars: a group keeps a quantifier on all of them.
              if (list !== undefined) return '(?:' + (list as string).split(swiftSequenceSpace).filter((h) => h !== '').map(hex).join('') + ')';
              return hex((a ?? b ?? c ?? d) as string);
            }),
          );
        }
        if ([...n.value].some(isCombining)) graphemes = true;
        return;
      }
      case 'dot':
        if (!flags.includes('s')) dotOutside = true;
        return;
      case 'shorthand':
        if (n.letter === 'X' || n.letter === 'R') graphemes = true;
        return;
      case 'property':
        property(n);
        propertyEdit(n, false);
        return;
      case 'class':
        cls(n);
        return;
      case 'anchor':
        // Swift's $ (without m) and \Z stand before a final line break of any kind; PCRE2's \Z before \n only.
        if (n.kind === 'end' && src(n) === '$' && !flags.includes('m')) edits.replace(n.start, n.end, '\\Z');
        if ((n.kind === 'end' && !flags.includes('m')) || n.kind === 'textEndNewline') {
          note('Swift’s ' + src(n) + ' also stands before \\r\\n and Unicode’s other line ends, PCRE2’s before \\n only', 'differs');
        }
        if ((n.kind === 'start' || n.kind === 'end') && flags.includes('m')) multilineMark = true;
        if (n.bound === 'gcb') note('PCRE2 has no ' + src(n) + ' (a boundary between characters)');
        else if ((n.kind === 'boundary' || n.kind === 'nonBoundary') && !flags.includes('w')) {
          note('Swift’s \\b is Unicode’s word boundary (don’t and 3.14 one word each, and one at either side of a space); PCRE2’s is between \\w and \\W, as Swift’s with w', 'differs');
        }
        return;
      case 'quantified': {
        // Swift allows spaces inside {n,m}; PCRE2 reads such braces as text.
        const written = src(n.quantifier);
        if (written.startsWith('{') && /[ \t]/.test(written)) {
          const tight = written.replace(/[ \t]/g, '');
          edits.replace(n.quantifier.start, n.quantifier.end, tight.startsWith('{,') ? '{0' + tight.slice(1) : tight);
        } else zeroLeastCount(n, pattern, edits);
        if (n.possessive && holdsLazy(n.target)) {
          note('Swift gives back from a possessive repeat of something lazy, as (?:a+?)*+a matching “aa” (a bug in Swift); PCRE2 doesn’t', 'differs');
        }
        return;
      }
      case 'group':
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          const rewritten = options(n.modifiers);
          if (rewritten !== n.modifiers) edits.replace(n.start, openingEnd(n), rewritten === '' ? '(?:' : '(?' + rewritten + ':');
        }
        return {
          after: () => {
            if (n.number !== undefined) closed.add(n.number);
            if (n.name !== undefined) closedNames.add(n.name);
          },
        };
      case 'backref':
        if (n.number === undefined ? n.name !== undefined && !closedNames.has(n.name) : !closed.has(n.number)) earlyBackref = true;
        return;
    }
  });

  if (earlyBackref) note('A backreference comes before its group closes, which Swift allows and others don’t');
  if (pattern.includes('[[:word:]]')) note('Swift’s [[:word:]] leaves out _ (a bug in Swift); PCRE2’s takes it', 'differs');
  if ((graphemes || someThrough(parse.root, takesCharacters)) && !flags.includes('u')) note(wholeCharactersNote, 'differs');
  if (multilineMark) note(lineBreakNote, 'differs');
  if (dotOutside) note(dotNote, 'differs');
  let out = (flags.includes('g') ? 'g' : '') + 'u';
  for (const l of 'imsxnU') if (flags.includes(l)) out += l;
  return { pattern: applyEdits(pattern, edits.edits), flags: out };
}

/** A PCRE2 pattern rewritten as Swift. */
export function pcre2ToSwift(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, flags, 'pcre2');
  const edits = new EditList();
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);
  const unicode = flags.includes('u');
  const caseless = caseIgnored(pattern, flags, true);
  // Swift's x mode reads a blank in a class as layout too, where PCRE2's (without xx) keeps it.
  const extended = flags.includes('x') || inlineLetterOn(pattern, 'x');
  let multiline = flags.includes('m') || inlineLetterOn(pattern, 'm');
  let asciiBound = false;
  let wordBoundary = false;
  let graphemes = false;
  let dotOutside = false;

  const options = (text: string): string => {
    let out = text;
    if (out.includes('J')) {
      note('Swift doesn’t let groups share a name');
      out = out.replace(/J/g, '');
    }
    out = out.replace(/a([DSWP])|aT|a/g, (m, letter) => letter ?? 'DSWP');
    return out.endsWith('-') ? out.slice(0, -1) : out;
  };
  const octalOrControl = /^\\(?:[1-9]|0[0-7]|c.|o\{|x(?![0-9a-fA-F]{2}|\{))/;
  const charEdit = (n: { start: number; end: number; value: string }, inClass: boolean) => {
    const text = src(n);
    if (octalOrControl.test(text)) edits.replace(n.start, n.end, '\\x{' + hexOf(n.value) + '}');
    else if (inClass && text === ']') edits.replace(n.start, n.end, '\\]');
    else if (inClass && text === '[') edits.replace(n.start, n.end, '\\[');
    else if (inClass && extended && /^\s$/.test(text)) edits.replace(n.start, n.end, '\\x{' + hexOf(n.value) + '}');
    else if (!inClass && text === '{') edits.replace(n.start, n.end, '\\{');
    caseNote(n.value);
    if (isCombining(n.value)) graphemes = true;
  };
  const caseNote = (value: string) => {
    if (caseless && !unicode && /[^\0-\x7f]/.test(value) && value.toLowerCase() !== value.toUpperCase()) {
      note('Ignoring case, Swift lets é match É; PCRE2 without u only ASCII letters', 'differs');
    }
  };
  const property = (n: PropertyNode) => {
    const text = src(n);
    if (caseless && isCaseCategory(n.body)) note(caseCategoryNote, 'differs');
    if (/^\\[pP][^{]/.test(text)) edits.replace(n.start, n.end, (n.negated ? '\\P{' : '\\p{') + n.body + '}');
    else if (/^\\[pP]\{\^/.test(text)) edits.replace(n.start, n.end, (n.negated ? '\\P{' : '\\p{') + n.body + '}');
  };
  const classItems = (items: readonly ClassItem[]) =>
    eachClassItem(items, (c) => charEdit(c, true), (item) => {
      if (item.type === 'property') property(item);
      else if (item.type === 'posix') {
        if (!unicode && asciiPosix[item.name] !== undefined) edits.replace(item.start, item.end, '[' + (item.negated ? '^' : '') + asciiPosix[item.name] + ']');
      } else if (item.type === 'shorthand') shorthand(item);
    });
  // Swift's S option, which (?DSW) sets, makes \h and \v ASCII's too: they are written out then.
  const spaceShorthands: { start: number; end: number; letter: string }[] = [];
  const shorthand = (n: { start: number; end: number; letter: string }) => {
    if (n.letter === 'N') edits.replace(n.start, n.end, '[^\\n]');
    if ('hHvV'.includes(n.letter)) spaceShorthands.push(n);
    if (!unicode && 'dDwWsS'.includes(n.letter)) asciiBound = true;
    if (n.letter === 'X' || n.letter === 'R') graphemes = true;
  };

  walkForEdits(parse.root, (n) => {
    switch (n.type) {
      case 'flags':
        edits.replaceOptions(n, options);
        return;
      case 'char':
        charEdit(n, false);
        return;
      case 'literal': {
        const text = src(n);
        caseNote(n.value);
        if ([...n.value].some(isCombining)) graphemes = true;
        if (/\\(?:[1-9]|0[0-7]|c|o\{|x(?![0-9a-fA-F]{2}|\{))|(?<!\\)\{/.test(text)) {
          let out = '';
          for (const ch of n.value) {
            if ('\\.^$?*+()[]{}|'.includes(ch)) out += '\\' + ch;
            else if (/[\s\0-\x1f\x7f]/.test(ch)) out += '\\x{' + hexOf(ch) + '}';
            else out += ch;
          }
          edits.replace(n.start, n.end, out);
        }
        return;
      }
      case 'dot':
        if (!flags.includes('s')) dotOutside = true;
        return;
      case 'shorthand':
        shorthand(n);
        return;
      case 'property':
        property(n);
        return;
      case 'class':
        classItems(n.items);
        return;
      case 'anchor':
        // Swift's \Z stands before a final line break of any kind, PCRE2's $ and \Z before \n only.
        if ((n.kind === 'end' && !multiline) || n.kind === 'textEndNewline') edits.replace(n.start, n.end, '(?=\\n?\\z)');
        if (n.kind === 'boundary' || n.kind === 'nonBoundary') {
          wordBoundary = true;
          if (!unicode) asciiBound = true;
        }
        return;
      case 'quantified': {
        const t = n.target;
        if (t.type === 'anchor' || isLook(t)) {
          if (n.min > 0) edits.replace(n.quantifier.start, n.quantifier.end, '');
          else {
            edits.insert(t.start, '(?:');
            edits.replace(n.quantifier.start, n.quantifier.end, '|)');
          }
        } else if (n.possessive && holdsLazy(t)) {
          edits.insert(n.start, '(?>');
          edits.replace(n.quantifier.end - 1, n.quantifier.end, ')');
        }
        return;
      }
      case 'group':
        if (n.kind === 'modifiers' && n.modifiers !== undefined) {
          const rewritten = options(n.modifiers);
          if (rewritten !== n.modifiers) edits.replace(n.start, openingEnd(n), rewritten === '' ? '(?:' : '(?' + rewritten + ':');
        }
        return;
      case 'backref':
        if (/^\\g\{?-/.test(src(n)) && n.number !== undefined) edits.replace(n.start, n.end, '\\g{' + n.number + '}');
        return;
      case 'comment':
        edits.replace(n.start, n.end, '');
        return;
    }
  });
  if (asciiBound) {
    for (const n of spaceShorthands) {
      const list = (n.letter.toLowerCase() === 'h' ? swiftHorizontalSpaces : swiftVerticalSpaces).replace(' ', extended ? '\\x{20}' : ' ');
      edits.replace(n.start, n.end, n.letter === n.letter.toLowerCase() ? `[${list}]` : `[^${list}]`);
    }
  }
  let out = applyEdits(pattern, edits.edits);
  if (asciiBound) out = '(?DSW)' + out;
  if (graphemes || someThrough(parse.root, takesCharacters)) note(wholeCharactersNote, 'differs');
  if (multiline) note(lineBreakNote, 'differs');
  if (dotOutside) note(dotNote, 'differs');
  if (flags.includes('J')) note('Swift doesn’t let groups share a name');
  let outFlags = '';
  for (const l of 'gimsxnU') if (flags.includes(l)) outFlags += l;
  if (wordBoundary) outFlags += 'w';
  return { pattern: out, flags: outFlags };
}

/** Whether an inline option group "(?…" turns the letter on (before any "-"). */
function inlineLetterOn(pattern: string, letter: string): boolean {
  for (let at = pattern.indexOf('(?'); at >= 0; at = pattern.indexOf('(?', at + 2)) {
    for (let i = at + 2; i < pattern.length && /[A-Za-z^]/.test(pattern[i]); i++) if (pattern[i] === letter) return true;
  }
  return false;
}

/** Parts of a template written for Swift's replacing(_:with:): literal text only. */
export function writeSwiftReplacement(parts: readonly ReplacementPart[], note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    if (part.kind === 'text') out += part.value;
    else note('Swift’s replacing(_:with:) puts its text in as it is: no groups or the match (the Code tab writes a closure for those)');
  }
  return out;
}

/** The dispatch entry for every pair with Swift on one side (and not Vim, Ruby or Perl). */
export function convertSwift(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  if (from === 'swift') {
    const pcre2 = swiftToPcre2(input.pattern, input.flags, renamingNote(note, 'PCRE2', label(to)));
    const template = templateToHub(input.replacement, [], input.replacementEscapes === true, 'swift', 'pcre2', renamingNote(note, 'PCRE2', label(to)));
    const hub = stripAsciiOptions({ ...resultOf(pcre2.pattern, pcre2.flags, [], template.replacement, template.escapes), changed: true }, to);
    const result = onward(hub, 'pcre2', to, notes, convert, ['PCRE2', 'Swift']);
    if (input.flags.includes('g') && canMatchEmpty(parsePattern(input.pattern, input.flags, 'swift').root)) note(emptyMatchNote, 'differs');
    if (lineBreakStrictTarget(to, result.flags) && /\[\^|\\[PWDSHV]|\\p\{\^/.test(input.pattern)) {
      note('Swift’s [^…] and \\W take line breaks; there, with m, they don’t', 'differs');
    }
    return { ...result, changed: conversionChanged(input, result) };
  }
  const hub = toHub(input, from, 'pcre2', convert);
  // The hub step's word-boundary note speaks of PCRE2's simple boundaries; the front door's own
  // step decides Swift's w flag, which keeps ICU's Unicode boundaries.
  const unicodeBoundaryNote = `\\b in ${label(from)} follows Unicode’s word boundaries`;
  notes.addAll(renamed(hub.notes.filter((n) => !n.message.startsWith(unicodeBoundaryNote)), 'PCRE2', 'Swift'));
  if (input.flags.includes('g') && canMatchEmpty(parsePattern(hub.pattern, hub.flags, 'pcre2').root)) note(emptyMatchNote, 'differs');
  const swift = pcre2ToSwift(hub.pattern, hub.flags, renamingNote(note, 'PCRE2', label(from)));
  const fault = firstParseError(parsePattern(swift.pattern, swift.flags, 'swift').root);
  if (fault !== null) note('Not converted: ' + fault);
  let replacement: string | undefined;
  let escapes: boolean | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'pcre2').groups;
    const parts = readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'pcre2');
    replacement = writeSwiftReplacement(parts, note);
    if (/[\0-\x1f]/.test(replacement)) {
      replacement = replacement
        .replace(/\\/g, '\\\\')
        .replace(/[\0-\x1f]/g, (c) => (c === '\n' ? '\\n' : c === '\t' ? '\\t' : c === '\r' ? '\\r' : '\\u{' + hexOf(c) + '}'));
      escapes = true;
    }
  }
  const result = resultOf(swift.pattern, swift.flags, notes.notes, replacement, escapes);
  return { ...result, changed: conversionChanged(input, result) };
}
