// Conversion between Emacs regular expressions and every other flavor, through PCRE2. Both
// directions write the target text afresh from the parsed tree.

import { emacsHasUpperCase } from '../../../emulated/emacs-star';
import { parsePattern } from '../../../flavors/parse';
import type { FlavorId } from '../../../flavors/registry';
import { childNodes, type ClassItem, type ClassNode, type GroupNode, type PatternNode, type QuantifiedNode } from '../../../flavors/tree';
import { canMatchEmpty } from '../measures';
import { conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import { writeBackslashSyntax, type BackslashSyntax, type WriterContext } from './backslash-writer';
import { firstParseError, label, layoutOnly, onward, pcre2Repeat, renamed, renamingNote, resultOf, stripAsciiOptions, templateToHub, toHub } from './common';

/** Emacs's \= is where each search starts; its loop over a text starts the next one a character past a match. */
const searchStartNote =
  'Emacs’s \\= is where each search starts, which after a match is a character past its end; PCRE2’s \\G is where the last match ended';

const symbolNote = 'Emacs’s \\_< and \\_> go by its syntax table, where $, &, *, +, -, <, > and other punctuation stand in symbols too; here they become the edges of [\\w_]';
const wordNote = 'Emacs’s \\w goes by its syntax table: é, Ω and 漢 are word characters, _ isn’t (it’s a symbol character); PCRE2’s \\w with u takes letters, digits and _';
const upperCaseNote = 'With a capital in the pattern, Emacs doesn’t ignore case (search-upper-case)';
const nonBoundaryNote = 'Emacs’s \\B never matches at the very start or end of the text';

/** Emacs class names as PCRE2 class contents, and whether the two agree exactly. */
const classNames: Readonly<Record<string, [string, boolean]>> = {
  alnum: ['\\p{L}\\p{N}', false],
  alpha: ['\\p{L}', false],
  ascii: ['\\x00-\\x7f', true],
  blank: ['\\h', false],
  cntrl: ['\\x00-\\x1f', true],
  digit: ['0-9', true],
  graph: ['[:graph:]', false],
  lower: ['\\p{Ll}', false],
  multibyte: ['\\x{80}-\\x{10ffff}', true],
  nonascii: ['\\x{80}-\\x{10ffff}', true],
  print: ['[:print:]', false],
  punct: ['[:punct:]', false],
  space: ['\\t\\n\\f\\r ', false],
  unibyte: ['\\x00-\\x7f', true],
  upper: ['\\p{Lu}', false],
  word: ['\\w', false],
  xdigit: ['0-9A-Fa-f', true],
};

/** Syntax classes with a PCRE2 counterpart. */
const syntaxClasses: Readonly<Record<string, string>> = {
  '-': '\\s', ' ': '\\s', w: '\\w', '.': '[\\p{P}\\p{S}]', '(': '[([{]', ')': '[)\\]}]', '"': '"',
};

const hex2 = (ch: string) => ch.charCodeAt(0).toString(16).padStart(2, '0');
function control(ch: string): string {
  if (ch === '\n') return '\\n';
  if (ch === '\r') return '\\r';
  if (ch === '\t') return '\\t';
  if (/^[\0-\x1f\x7f]$/.test(ch)) return '\\x' + hex2(ch);
  return ch;
}
const pcre2Char = (ch: string) => ('\\^$.?*+()[]{}|'.includes(ch) ? '\\' + ch : control(ch));
const pcre2ClassChar = (ch: string) => ('\\]^-['.includes(ch) ? '\\' + ch : control(ch));
const reversed = (item: ClassItem) => item.type === 'range' && item.to.value.codePointAt(0)! < item.from.value.codePointAt(0)!;

/** The negation of a syntax class's counterpart. */
function negation(text: string): string {
  if (text === '\\s' || text === '\\w') return text.toUpperCase();
  if (text.startsWith('[')) return '[^' + text.slice(1);
  return '[^' + text + ']';
}

/** An Emacs pattern rewritten as PCRE2. */
export function emacsToPcre2(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, '', 'emacs');
  const root = parse.root;
  // PCRE2 numbers groups in order; Emacs's \(?2:…\) takes the number it is given, and its
  // references follow: each goes to its group's place, and one to a group there isn't never matches.
  const places = new Map<number, number>();
  let order = 0;
  const number = (n: PatternNode): void => {
    if (n.type === 'group' && n.kind !== 'noncapture') {
      order++;
      if (n.number !== undefined && !places.has(n.number)) places.set(n.number, order);
    }
    childNodes(n).forEach(number);
  };
  number(root);
  const capital = emacsHasUpperCase(pattern);
  const ignoreCase = flags.includes('i') && !capital;
  if (flags.includes('i') && capital) note('With a capital in the pattern, Emacs doesn’t ignore case (search-upper-case): here neither', 'differs');
  let count = 0;
  const src = (n: { start: number; end: number }) => pattern.slice(n.start, n.end);

  const cls = (n: ClassNode): string => {
    if (!n.negated && n.items.length > 0 && n.items.every(reversed)) return '(?!)';
    let items = '';
    for (const i of n.items) {
      // PCRE2 refuses a class that reads like [:alpha:], [.a.] or [=a=] outside brackets.
      if (i.type === 'char' && items === '' && ':.='.includes(i.value)) items += '\\' + i.value;
      else if (i.type === 'char') items += pcre2ClassChar(i.value);
      else if (i.type === 'range') {
        if (!reversed(i)) items += pcre2ClassChar(i.from.value) + '-' + pcre2ClassChar(i.to.value);
      } else if (i.type === 'posix' && classNames[i.name]) {
        const [text, exact] = classNames[i.name];
        items += text;
        if (!exact) note(`Emacs’s [:${i.name}:] goes by its own tables (syntax and Unicode’s), close to PCRE2’s ${text} but not always the same`, 'differs');
      }
    }
    return '[' + (n.negated ? '^' : '') + items + ']';
  };

  const quantified = (n: QuantifiedNode): string => {
    const t = n.target;
    if (t.type === 'anchor' && t.kind === 'textStart') return n.lazy ? '\\A' : '(?!)';
    let text = write(t);
    if (!['char', 'dot', 'shorthand', 'class', 'group'].includes(t.type) || text === '') text = '(?:' + text + ')';
    return pcre2Repeat(text, n);
  };

  const group = (n: GroupNode): string => {
    if (n.kind === 'noncapture') return '(?:' + write(n.body) + ')';
    const number = ++count;
    if (n.number !== undefined && n.number !== number) {
      note(`PCRE2 numbers its groups in order: Emacs’s \\(?${n.number}:…\\) is group ${number} there`, 'differs');
    }
    return '(' + write(n.body) + ')';
  };

  const write = (n: PatternNode): string => {
    switch (n.type) {
      case 'char':
        return pcre2Char(n.value);
      case 'literal':
        return [...n.value].map(pcre2Char).join('');
      case 'dot':
        return '.';
      case 'class':
        return cls(n);
      case 'shorthand': {
        if (n.letter === 'w' || n.letter === 'W') {
          note(wordNote, 'differs');
          return '\\' + n.letter;
        }
        const which = '\\' + n.letter + (n.arg ?? '');
        if (n.letter === 's' || n.letter === 'S') {
          const counterpart = syntaxClasses[n.arg ?? ''];
          if (counterpart === undefined) {
            note('PCRE2 has nothing like Emacs’s syntax class ' + which);
            return '';
          }
          if (n.arg !== '-' && n.arg !== ' ') note(`Emacs’s ${which} goes by its syntax table; PCRE2’s ${counterpart} is close`, 'differs');
          return n.letter === 's' ? counterpart : negation(counterpart);
        }
        note('PCRE2 has no categories like Emacs’s ' + which);
        return '';
      }
      case 'anchor':
        switch (n.kind) {
          case 'start':
            return '^';
          case 'end':
            return '$';
          case 'textStart':
            return '\\A';
          case 'textEnd':
            return '\\z';
          case 'searchStart':
            note(searchStartNote, 'differs');
            return '\\G';
          case 'boundary':
            note('Emacs’s \\b also matches at the very start and end of the text, whatever is there, and between scripts (a and 漢)', 'differs');
            return '\\b';
          case 'nonBoundary':
            note(nonBoundaryNote, 'differs');
            return '\\B';
          case 'wordStart':
            note(wordNote, 'differs');
            return '\\b(?=\\w)';
          case 'wordEnd':
            note(wordNote, 'differs');
            return '\\b(?<=\\w)';
          case 'symbolStart':
            note(symbolNote, 'differs');
            return '(?<![\\w_])(?=[\\w_])';
          case 'symbolEnd':
            note(symbolNote, 'differs');
            return '(?<=[\\w_])(?![\\w_])';
          default:
            return '';
        }
      case 'quantified':
        return quantified(n);
      case 'group':
        return group(n);
      case 'sequence':
        return n.items.map(write).join('');
      case 'alternation':
        return n.alternatives.map(write).join('|');
      case 'backref': {
        const place = n.number === undefined ? undefined : places.get(n.number);
        if (place === undefined) return '(?!)';
        return /[0-9]/.test(pattern[n.end] ?? '') ? '(?:\\' + place + ')' : '\\' + place;
      }
      case 'error':
        // The faulty text is kept as written, so a conversion never loses what the user typed.
        note('Not converted: ' + n.message);
        return src(n);
      default:
        return src(n);
    }
  };
  const out = write(root);
  return { pattern: out, flags: (flags.includes('g') ? 'g' : '') + (ignoreCase ? 'i' : '') + 'mu' };
}

const emacsAnyChar = '\\(?:.\\|\n\\)';

/** A PCRE2 class as an Emacs bracket, which has no escapes. */
function emacsBracket(n: ClassNode, { note, source, unicode }: WriterContext): string {
  const chars: string[] = [];
  const ranges: string[] = [];
  const names: string[] = [];
  for (const i of n.items) {
    switch (i.type) {
      case 'char':
        if (!chars.includes(i.value)) chars.push(i.value);
        break;
      case 'range':
        if (']-^'.includes(i.from.value) || ']-^'.includes(i.to.value)) {
          note('A range that starts or ends with ], - or ^ is hard to write in Emacs’s [...]: check this one', 'differs');
        }
        if (i.from.value === '^') {
          // A leading "^" would negate the bracket: it goes among the characters, and the
          // range starts one after it.
          if (!chars.includes('^')) chars.push('^');
          if (i.to.value > '_') ranges.push('_-' + i.to.value);
          else if (i.to.value === '_' && !chars.includes('_')) chars.push('_');
        } else {
          ranges.push(i.from.value + '-' + i.to.value);
        }
        break;
      case 'shorthand':
        if (i.letter === 'd') ranges.push('0-9');
        else if (i.letter === 'w') {
          names.push('[:word:]');
          note(wordNote, 'differs');
        } else if (i.letter === 's') names.push('[:space:]');
        else if (i.letter === 'h') {
          for (const c of horizontalSpaces) if (!chars.includes(c)) chars.push(c);
          ranges.push('\u2000-\u200a');
        } else note(`Emacs can’t put \\${i.letter} inside a [...]`);
        break;
      case 'posix':
        if (i.negated) note('Emacs has no negated [:^name:] in a [...]');
        else {
          names.push('[:' + i.name + ':]');
          if (!unicode && ['alpha', 'alnum', 'upper', 'lower', 'punct', 'graph', 'print'].includes(i.name)) {
            note(`Emacs’s [:${i.name}:] knows every script; PCRE2’s without u only ASCII`, 'differs');
          }
        }
        break;
      default:
        note('Emacs’s [...] has no ' + source(i));
    }
  }
  // Emacs's brackets have no escapes: "]" goes first, "^" late and "-" last, so that a plain
  // bracket never begins with "^" (which would negate it).
  const plain = chars.filter((c) => c !== ']' && c !== '-' && c !== '^').join('');
  let contents = (chars.includes(']') ? ']' : '') + plain + ranges.join('') + names.join('');
  const caret = chars.includes('^');
  const dash = chars.includes('-');
  if (caret && contents === '' && !n.negated) {
    if (!dash) return '\\^';
    contents = '-^';
  } else {
    contents += (caret ? '^' : '') + (dash ? '-' : '');
  }
  if (contents === '') return n.negated ? emacsAnyChar : '[z-a]';
  return '[' + (n.negated ? '^' : '') + contents + ']';
}

/** PCRE2's and Perl's \\h but for the range U+2000 to U+200A, as the characters themselves. */
const horizontalSpaces = ' \t\u00a0\u1680\u180e\u202f\u205f\u3000';

const emacsShorthands: Readonly<Record<string, string>> = {
  d: '[0-9]', D: '[^0-9]', w: '\\w', W: '\\W', s: '\\s-', S: '\\S-', h: `[${horizontalSpaces}\u2000-\u200a]`, N: '.',
};

/** How Emacs spells what its syntax and Vim's differ in. */
const emacsSyntax: BackslashSyntax = {
  label: 'Emacs',
  nonCapture: '\\(?:',
  anyChar: emacsAnyChar,
  wrapsEmptyTarget: true,
  inlineModesNote: 'Emacs has no inline modes like (?i)',
  char: (ch) => ('.*+?[^$\\'.includes(ch) ? '\\' + ch : ch),
  class: emacsBracket,
  shorthand: (n, { note, unicode }) => {
    const text = emacsShorthands[n.letter];
    if (text === undefined) {
      note('Emacs has no \\' + n.letter);
      return '';
    }
    if ((n.letter === 'w' || n.letter === 'W') && !unicode) note('PCRE2’s \\w without u is ASCII’s; Emacs’s goes by its syntax table, every script', 'differs');
    if (unicode && (n.letter === 'w' || n.letter === 'W')) note(wordNote, 'differs');
    return text;
  },
  anchor: (n, { first, last }, { note, multiline }) => {
    switch (n.kind) {
      case 'start':
        if (!multiline) return '\\`';
        note('Emacs’s ^ also matches at the very end, after a line break that ends the text; PCRE2’s (with m) doesn’t', 'differs');
        return first ? '^' : '\\(?:^\\)';
      case 'textStart':
        return '\\`';
      case 'end':
        if (multiline) return last ? '$' : '\\(?:$\\)';
        note('PCRE2’s $ (without m) also matches before a line break at the very end; Emacs’s \\\' only at the end', 'differs');
        return "\\'";
      case 'textEnd':
        return "\\'";
      case 'textEndNewline':
        note('Emacs has no \\Z (the end, or before a line break that ends the text): \\\' instead', 'differs');
        return "\\'";
      case 'searchStart':
        note(searchStartNote, 'differs');
        return '\\=';
      case 'boundary':
        note('Emacs’s \\b also matches at the very start and end of the text, whatever is there', 'differs');
        return '\\b';
      case 'nonBoundary':
        note(nonBoundaryNote, 'differs');
        return '\\B';
      default:
        return undefined;
    }
  },
  quantifier: (target, n, lazy, { note }) => {
    if (n.possessive) note('Emacs has no possessive quantifiers like a++: this one gives back');
    let q: string;
    if (n.min === 0 && n.max === null) q = '*';
    else if (n.min === 1 && n.max === null) q = '+';
    else if (n.min === 0 && n.max === 1) q = '?';
    else {
      q = '\\{' + n.min + (n.max === n.min ? '' : ',' + (n.max ?? '')) + '\\}';
      if (lazy) note('Emacs has no lazy \\{m,n\\}: this one is greedy');
      return target + q;
    }
    return target + q + (lazy ? '?' : '');
  },
  otherGroup: (n, body, { note }) => {
    const what =
      n.kind === 'lookahead' || n.kind === 'negLookahead' || n.kind === 'lookbehind' || n.kind === 'negLookbehind'
        ? 'lookarounds like (?=…)'
        : n.kind === 'atomic'
          ? 'atomic groups like (?>…)'
          : n.kind === 'modifiers'
            ? 'modes for part of a pattern, like (?i:…)'
            : 'groups like this one';
    if (n.kind !== 'modifiers' || !layoutOnly(n.modifiers)) note('Emacs has no ' + what);
    return '\\(?:' + body + '\\)';
  },
};

/** A PCRE2 pattern rewritten as Emacs. */
export function pcre2ToEmacs(pattern: string, flags: string, note: NoteFn): string {
  const out = writeBackslashSyntax(pattern, flags, parsePattern(pattern, flags, 'pcre2'), emacsSyntax, note);
  if (flags.includes('i') && emacsHasUpperCase(out)) note(upperCaseNote, 'differs');
  return out;
}

/** Parts of a template written in Emacs's replacement syntax. */
export function writeEmacsReplacement(parts: readonly ReplacementPart[], note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    switch (part.kind) {
      case 'text':
        out += part.value.replace(/\\/g, '\\\\');
        break;
      case 'group':
        if (part.group.number > 9) note('Emacs’s replacements go up to \\9');
        else out += '\\' + part.group.number;
        break;
      case 'match':
        out += '\\&';
        break;
      case 'before':
        note('Emacs’s replacements have no text before the match');
        break;
      case 'after':
        note('Emacs’s replacements have no text after the match');
        break;
      default:
        note('Emacs’s replacements have no ' + part.what);
    }
  }
  return out;
}

function emptyMatchCheck(pcre2Pattern: string, pcre2Flags: string, note: NoteFn): void {
  if (canMatchEmpty(parsePattern(pcre2Pattern, pcre2Flags, 'pcre2').root)) {
    note('This pattern can match an empty string, and Emacs steps past empty matches its own way and never matches at the very end (nor in an empty text), so the list of matches may differ', 'differs');
  }
}

function replacementCaseCheck(pcre2Flags: string, replacement: string | undefined, note: NoteFn): void {
  if (pcre2Flags.includes('i') && replacement !== undefined && /\p{L}/u.test(replacement)) {
    note('Ignoring case, Emacs gives the replacement the match’s case (a match in capitals gets capitals); the others insert it as written', 'differs');
  }
}

/** The dispatch entry for every pair with Emacs on one side (and none of the earlier drivers' flavors). */
export function convertEmacs(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  if (from === 'emacs') {
    const pcre2 = emacsToPcre2(input.pattern, input.flags, renamingNote(note, 'PCRE2', label(to)));
    const groups = parsePattern(input.pattern, '', 'emacs').groups;
    const template = templateToHub(input.replacement, groups, input.replacementEscapes === true, 'emacs', 'pcre2', renamingNote(note, 'PCRE2', label(to)));
    emptyMatchCheck(pcre2.pattern, pcre2.flags, note);
    replacementCaseCheck(pcre2.flags, input.replacement, note);
    const result = onward(resultOf(pcre2.pattern, pcre2.flags, [], template.replacement, template.escapes), 'pcre2', to, notes, convert, ['PCRE2', 'Emacs']);
    return { ...result, changed: conversionChanged(input, result) };
  }
  const hub = stripAsciiOptions(toHub(input, from, 'pcre2', convert), 'emacs');
  notes.addAll(renamed(hub.notes, 'PCRE2', 'Emacs'));
  // The rewrite's notes compare Emacs with the flavor the pattern was written for, not the hub
  // (whose \w lacks u exactly where the source's \w is ASCII's).
  const source = label(from).replace(/\*$/, '');
  const sourceNote: NoteFn =
    from === 'pcre2' ? note : (message, severity) => renamingNote(note, 'PCRE2', source)(message.replace('PCRE2’s \\w without u', 'PCRE2’s \\w'), severity);
  const pattern = pcre2ToEmacs(hub.pattern, hub.flags, sourceNote);
  const fault = firstParseError(parsePattern(pattern, '', 'emacs').root);
  if (fault !== null) note('Not converted: ' + fault);
  emptyMatchCheck(hub.pattern, hub.flags, note);
  let replacement: string | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'pcre2').groups;
    const parts = readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'pcre2');
    replacement = writeEmacsReplacement(parts, note);
    replacementCaseCheck(hub.flags, replacement, note);
  }
  const flags = (input.flags.includes('g') ? 'g' : '') + (hub.flags.includes('i') ? 'i' : '');
  const result = resultOf(pattern, flags, notes.notes, replacement);
  return { ...result, changed: conversionChanged(input, result) };
}
