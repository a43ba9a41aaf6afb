// Conversion between Vim's regular expressions and every other flavor, through PCRE2: a Vim
// pattern is written afresh as PCRE2 and handed on; another flavor's pattern reaches PCRE2 first
// and is then written afresh as Vim.

import { parsePattern } from '../../../flavors/parse';
import { keepFlavorFlags, type FlavorId } from '../../../flavors/registry';
import type { ClassItem, ClassNode, GroupNode, PatternNode, QuantifiedNode, ShorthandNode } from '../../../flavors/tree';
import { canMatchEmpty, someThrough, variableAlternative } from '../measures';
import { conversionChanged, NoteList, type ConversionInput, type ConversionResult, type Converter, type NoteFn, type ReplacementPart } from '../records';
import { readReplacementParts } from '../replacement';
import { writeBackslashSyntax, type BackslashSyntax, type WriterContext } from './backslash-writer';
import {
  beginsWithWord, endsWithWord, firstParseError, label, layoutOnly, onward, pcre2Repeat, renamed, renamingNote, resultOf, stripAsciiOptions, templateToHub, toHub,
  walkForEdits,
} from './common';

/**
 * What Vim prints beyond ASCII (\\p, [:print:]): every character from U+00A0 but the invisible
 * format ones: U+070F, U+180B to U+180E, U+200B to U+200F, U+202A to U+202E, U+2060 to U+206F,
 * U+FEFF, U+FFF9 to U+FFFB, U+FFFE and U+FFFF.
 */
const printableBeyondAscii =
  '\\xa0-\\x{70e}\\x{710}-\\x{180a}\\x{180f}-\\x{200a}\\x{2010}-\\x{2029}\\x{202f}-\\x{205f}\\x{2070}-\\x{fefe}\\x{ff00}-\\x{fff8}\\x{fffc}-\\x{fffd}\\x{10000}-\\x{10ffff}';

/** Vim's class shorthands as PCRE2 class contents. */
const shorthandContents: Readonly<Record<string, string>> = {
  s: ' \\t',
  d: '0-9',
  w: '0-9A-Za-z_',
  a: 'A-Za-z',
  l: 'a-z',
  u: 'A-Z',
  x: '0-9A-Fa-f',
  o: '0-7',
  h: 'A-Za-z_',
  i: '0-9A-Za-z_\\xaa\\xb5\\xba\\xc0-\\xff',
  I: 'A-Za-z_\\xaa\\xb5\\xba\\xc0-\\xff',
  k: '0-9A-Za-z_\\xaa\\xb5\\xba\\xc0-\\xff\\x{100}-\\x{10ffff}',
  K: 'A-Za-z_\\xaa\\xb5\\xba\\xc0-\\xff\\x{100}-\\x{10ffff}',
  f: '0-9A-Za-z/.\\-_+,#$%~=\\xa0-\\x{10ffff}',
  F: 'A-Za-z/.\\-_+,#$%~=\\xa0-\\x{10ffff}',
  p: ' -~' + printableBeyondAscii,
  P: ' -/:-~' + printableBeyondAscii,
};

/** Vim's class names inside a collection as PCRE2 class contents. */
const classNameContents: Readonly<Record<string, string>> = {
  alnum: '0-9A-Za-z',
  alpha: 'A-Za-z',
  blank: ' \\t',
  cntrl: '\\x00-\\x1f\\x7f',
  digit: '0-9',
  graph: '!-~',
  lower: 'a-z\\xb5\\xdf-\\xf6\\xf8-\\xff\\p{Ll}',
  print: ' -~' + printableBeyondAscii,
  punct: '!-\\/:-@\\[-`{-~',
  space: '\\t-\\r ',
  upper: 'A-Z\\xc0-\\xd6\\xd8-\\xde\\p{Lu}',
  xdigit: '0-9A-Fa-f',
  return: '\\r',
  tab: '\\t',
  escape: '\\e',
  backspace: '\\x08',
  ident: shorthandContents.i,
  keyword: shorthandContents.k,
  fname: shorthandContents.f,
};

const negatedShorthands = 'SDWALUXOH';
const hex2 = (ch: string) => ch.charCodeAt(0).toString(16).padStart(2, '0');

/** A character outside a class, written for PCRE2. */
function pcre2Char(ch: string): string {
  if ('\\^$.|?*+()[]{}'.includes(ch)) return '\\' + ch;
  return controlSpelling(ch, '\\x');
}

/** A character inside a class, written for PCRE2. */
function pcre2ClassChar(ch: string): string {
  if ('\\]^-['.includes(ch)) return '\\' + ch;
  return controlSpelling(ch, '\\x');
}

function controlSpelling(ch: string, hexPrefix: string): string {
  if (ch === '\n') return '\\n';
  if (ch === '\r') return '\\r';
  if (ch === '\t') return '\\t';
  if (ch === '\x1b') return '\\e';
  if (/^[\0-\x1f\x7f]$/.test(ch)) return hexPrefix + hex2(ch);
  return ch;
}

/** Every character of U+00C0–U+024F and U+1E00–U+1EFF other than x whose decomposition begins with x. */
function equivalents(x: string): string[] {
  const out: string[] = [];
  const scan = (from: number, to: number) => {
    for (let cp = from; cp <= to; cp++) {
      const ch = String.fromCodePoint(cp);
      if (ch !== x && ch.normalize('NFD').startsWith(x)) out.push(ch);
    }
  };
  scan(0xc0, 0x24f);
  scan(0x1e00, 0x1eff);
  return out;
}

/** A Vim pattern rewritten as PCRE2. */
export function vimToPcre2(pattern: string, flags: string, note: NoteFn): { pattern: string; flags: string } {
  const parse = parsePattern(pattern, '', 'vim');
  const root = parse.root;
  let lowerC = false;
  let upperC = false;
  someThrough(root, (n) => {
    if (n.type === 'flags') {
      if (n.modifiers.includes('c')) lowerC = true;
      if (n.modifiers.includes('C')) upperC = true;
    }
    return false;
  });
  const ignoreCase = lowerC || (!upperC && flags.includes('i'));
  const closed = new Set<number>();
  let lookDepth = 0;

  const shorthand = (n: ShorthandNode): string => {
    const letter = n.letter;
    const lower = letter.toLowerCase();
    let text: string;
    if (negatedShorthands.includes(letter) && shorthandContents[lower] !== undefined) {
      text = '[^' + shorthandContents[lower] + (n.newline ? '' : '\\n') + ']';
    } else if ((letter === 'd' || letter === 'w') && !n.newline) {
      text = '\\' + letter;
    } else if (shorthandContents[letter] !== undefined) {
      text = '[' + shorthandContents[letter] + (n.newline ? '\\n' : '') + ']';
    } else {
      return pattern.slice(n.start, n.end);
    }
    if ('lLuU'.includes(letter) && ignoreCase) text = '(?-i:' + text + ')';
    if ('kK'.includes(letter)) {
      note('Vim’s \\k past U+00FF leaves out punctuation and spaces, such as U+2028 and U+3000; PCRE2’s class here takes every character past U+00FF', 'differs');
    }
    return text;
  };

  const classItem = (item: ClassItem): string => {
    switch (item.type) {
      case 'char':
        return pcre2ClassChar(item.value);
      case 'range':
        return pcre2ClassChar(item.from.value) + '-' + pcre2ClassChar(item.to.value);
      case 'posix':
        if (item.name === 'upper' || item.name === 'lower') {
          note('Vim’s [:upper:] and [:lower:] take only letters that change case (not ℂ or 𝐀); \\p{Lu} and \\p{Ll} every capital and small letter', 'differs');
        }
        return classNameContents[item.name] ?? '';
      case 'equivalence':
        return pcre2ClassChar(item.value) + equivalents(item.value).map(pcre2ClassChar).join('');
      default:
        return '';
    }
  };

  const collection = (n: ClassNode): string => {
    const caseNames = n.items.filter((i) => i.type === 'posix' && (i.name === 'lower' || i.name === 'upper'));
    if (ignoreCase && caseNames.length > 0) {
      if (n.negated) {
        note('Vim’s [:lower:] and [:upper:] keep their case when case is ignored; in a [^…] that can’t be written', 'differs');
      } else {
        const others = n.items.filter((i) => !caseNames.includes(i)).map(classItem).join('');
        const fixed = '(?-i:[' + caseNames.map(classItem).join('') + '])';
        if (others === '' && !n.newline) return fixed;
        return '(?:[' + others + (n.newline ? '\\n' : '') + ']|' + fixed + ')';
      }
    }
    let items = n.items.map(classItem).join('');
    // PCRE2 refuses a class that reads like [:alpha:], [.a.] or [=a=] outside brackets.
    if (n.items[0]?.type === 'char' && ':.='.includes(items[0] ?? '')) items = '\\' + items;
    return n.negated ? '[^' + items + (n.newline ? '' : '\\n') + ']' : '[' + items + (n.newline ? '\\n' : '') + ']';
  };

  const quantified = (n: QuantifiedNode): string => {
    const t = n.target;
    const bare = ['char', 'dot', 'shorthand', 'class'].includes(t.type) || (t.type === 'group' && !isLook(t));
    let text = write(t);
    if (!bare) text = '(?:' + text + ')';
    return pcre2Repeat(text, n);
  };

  const group = (n: GroupNode): string => {
    switch (n.kind) {
      case 'capture': {
        const body = write(n.body);
        if (n.number !== undefined) closed.add(n.number);
        return '(' + body + ')';
      }
      case 'noncapture':
        return '(?:' + write(n.body) + ')';
      case 'lookahead':
      case 'negLookahead':
      case 'lookbehind':
      case 'negLookbehind':
      case 'atomic': {
        lookDepth++;
        const body = write(n.body);
        lookDepth--;
        if (n.kind === 'atomic') {
          note('Vim’s \\@> doesn’t always match as an atomic group (?>…) does', 'differs');
          return '(?>' + body + ')';
        }
        if (n.kind === 'lookahead') return '(?=' + body + ')';
        if (n.kind === 'negLookahead') return '(?!' + body + ')';
        const unbounded = someThrough(n.body, (x) => x.type === 'backref' || (x.type === 'quantified' && x.max === null));
        if (unbounded) note('PCRE2’s lookbehind needs a limit on its length; Vim’s looks back as far as it must');
        if (n.limit !== undefined) {
          const which = n.kind === 'lookbehind' ? '\\@123<=' : '\\@123<!';
          note(`Vim’s ${which} looks back only so far; PCRE2’s lookbehind as far as it needs`, 'differs');
        }
        return (n.kind === 'lookbehind' ? '(?<=' : '(?<!') + body + ')';
      }
      default:
        return write(n.body);
    }
  };

  const write = (n: PatternNode): string => {
    switch (n.type) {
      case 'char':
        return pcre2Char(n.value);
      case 'literal':
        return [...n.value].map(pcre2Char).join('');
      case 'dot':
        return n.newline ? '[\\s\\S]' : '.';
      case 'shorthand':
        return shorthand(n);
      case 'class':
        return collection(n);
      case 'anchor':
        switch (n.kind) {
          case 'start':
            return '^';
          case 'end':
            return '$';
          case 'textStart':
            return '\\A';
          case 'textEnd':
            note('Vim’s \\%$ is the end of the last line, before a line break that ends the text; PCRE2’s \\z is after it', 'differs');
            return '\\z';
          case 'wordStart':
          case 'wordEnd':
            note('Vim’s \\< and \\> count é and the other letters beyond ASCII as word characters (\'iskeyword\'); \\b only a–z, A–Z, 0–9 and _', 'differs');
            return n.kind === 'wordStart' ? '\\b(?=\\w)' : '\\b(?<=\\w)';
          case 'keep':
            if (lookDepth > 0) note('\\zs inside \\@=, \\@! and the like can’t be converted: PCRE2 has no \\K there');
            return '\\K';
          case 'matchEnd':
            note('\\ze inside a group or an alternative can’t be converted: only one in the pattern’s own sequence');
            return '';
          default:
            return '';
        }
      case 'flags':
        if (n.modifiers.includes('Z')) note('The others have no \\Z (ignoring combining characters)');
        return '';
      case 'quantified':
        return quantified(n);
      case 'group':
        return group(n);
      case 'sequence':
        return n.items.map(write).join('');
      case 'alternation':
        return n.alternatives.map(write).join('|');
      case 'and':
        return n.branches.map((b, i) => (i < n.branches.length - 1 ? '(?=' + write(b) + ')' : write(b))).join('');
      case 'optionalSequence': {
        // Written inside out with a loop: a long \%[…] must not nest the writer's calls.
        const items = n.items.map(write);
        let inner = '';
        for (let i = items.length - 1; i >= 0; i--) inner = '(?:' + items[i] + inner + ')?';
        return inner;
      }
      case 'backref':
        if (n.number !== undefined && !closed.has(n.number)) {
          note(`\\${n.number} refers to a group that isn’t closed before it, which Vim allows before a lookbehind and the others don’t`);
        }
        return '\\' + (n.number ?? '');
      case 'position':
        note('The others have no ' + pattern.slice(n.start, n.end) + ' (a line, column, mark or the like)');
        return '';
      case 'error':
        note('Not converted: ' + n.message);
        return '';
      default:
        return pattern.slice(n.start, n.end);
    }
  };

  // The pattern's own sequence: each \ze there opens a lookahead that runs to the end.
  let out: string;
  if (root.type === 'sequence') {
    out = '';
    let open = 0;
    // A \ze before the last \zs sets no end: Vim's match can't end before it starts, so it ends there.
    const lastStart = root.items.findLastIndex((item) => item.type === 'anchor' && item.kind === 'keep');
    for (const [k, item] of root.items.entries()) {
      if (item.type === 'anchor' && item.kind === 'matchEnd') {
        if (k < lastStart) continue;
        out += '(?=';
        open++;
      } else {
        out += write(item);
      }
    }
    out += ')'.repeat(open);
  } else {
    out = write(root);
  }
  return { pattern: out, flags: (flags.includes('g') ? 'g' : '') + (ignoreCase ? 'i' : '') + 'm' };
}

const isLook = (n: GroupNode) => ['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(n.kind);

/** A character outside a collection, written for Vim. */
function vimChar(ch: string): string {
  if ('\\.*[~^$'.includes(ch)) return '\\' + ch;
  return controlSpelling(ch, '\\%x');
}

/** A character inside a collection, written for Vim. */
function vimClassChar(ch: string): string {
  if ('\\]^-'.includes(ch)) return '\\' + ch;
  return controlSpelling(ch, '\\x');
}

const unicodeNote = 'With u PCRE2’s \\w, \\d, \\s and \\b know every script; Vim’s only ASCII';

/** PCRE2's and Perl's \\h in a Vim collection. */
const horizontalSpaces = ' \\t\\u00a0\\u1680\\u180e\\u2000-\\u200a\\u202f\\u205f\\u3000';

/** Vim's spelling of PCRE2's shorthands outside a collection. */
const vimShorthands: Readonly<Record<string, string>> = {
  d: '\\d', D: '\\_[^0-9]', w: '\\w', W: '\\_[^0-9A-Za-z_]', s: '\\_[ \\t\\r\\x0b\\x0c]', S: '[^ \\t\\r\\x0b\\x0c]', N: '.', h: `[${horizontalSpaces}]`,
};

/** A PCRE2 class as a Vim collection. */
function vimCollection(n: ClassNode, { note, source, unicode }: WriterContext): string {
  const takesBreak = n.items.some((i) => {
    if (i.type === 'char') return i.value === '\n';
    if (i.type === 'range') return i.from.value <= '\n' && i.to.value >= '\n';
    if (i.type === 'shorthand') return 'sDWV'.includes(i.letter);
    if (i.type === 'posix') return !i.negated && ['space', 'cntrl', 'ascii'].includes(i.name);
    return false;
  });
  const hasLineFeed = n.items.some((i) => i.type === 'char' && i.value === '\n');
  let items = '';
  n.items.forEach((i, index) => {
    const next = n.items[index + 1];
    switch (i.type) {
      case 'char':
        // "[" before "=", ":" or "." would open an equivalence, class name or collating item.
        if (i.value === '[' && next?.type === 'char' && '=:.'.includes(next.value)) items += '\\x5b';
        else if (!(n.negated && i.value === '\n')) items += vimClassChar(i.value);
        break;
      case 'range':
        items += vimClassChar(i.from.value) + '-' + vimClassChar(i.to.value);
        break;
      case 'shorthand': {
        const text: Record<string, string> = { d: '0-9', w: '0-9A-Za-z_', s: ' \\t\\r\\x0b\\x0c' + (n.negated ? '' : '\\n'), h: horizontalSpaces };
        if (text[i.letter] === undefined) {
          note(`Vim can’t put \\${i.letter} inside a collection`);
        } else {
          items += text[i.letter];
          if (unicode && i.letter !== 'h') note(unicodeNote, 'differs');
        }
        break;
      }
      case 'posix':
        if (i.negated) note('Vim has no negated [:^name:] in a collection');
        else if (i.name === 'word') items += '0-9A-Za-z_';
        else if (i.name === 'ascii') items += '\\x01-\\x7f';
        else {
          items += '[:' + i.name + ':]';
          if (!unicode && (i.name === 'lower' || i.name === 'upper')) note(`Vim’s [:${i.name}:] knows every script; PCRE2’s only ASCII`, 'differs');
          if (unicode && ['alpha', 'alnum', 'punct', 'graph'].includes(i.name)) note(`Vim’s [:${i.name}:] knows only ASCII`, 'differs');
        }
        break;
      default:
        note('Vim’s collections have no ' + source(i));
    }
  });
  // A negated collection left with no items is anything but what was left out: with only the line
  // feed left out, Vim's own "."; Vim refuses an empty collection.
  if (items === '' && n.negated) return hasLineFeed ? '.' : '\\_.';
  if (items === '') {
    note('Vim has no collection that matches nothing');
    return '\\%[]';
  }
  if (n.negated) return (takesBreak ? '' : '\\_') + '[^' + items + ']';
  return (takesBreak && !hasLineFeed ? '\\_' : '') + '[' + items + ']';
}

/** How Vim spells what its syntax and Emacs's differ in. */
const vimSyntax: BackslashSyntax = {
  label: 'Vim',
  nonCapture: '\\%(',
  anyChar: '\\_.',
  wrapsEmptyTarget: false,
  inlineModesNote: 'Vim has no inline modes like (?i) (only \\c, for the whole pattern)',
  char: vimChar,
  class: vimCollection,
  shorthand: (n, { note, unicode }) => {
    const text = vimShorthands[n.letter];
    if (text === undefined) {
      note('Vim has no \\' + n.letter);
      return '';
    }
    if (unicode && 'dDwWsS'.includes(n.letter)) note(unicodeNote, 'differs');
    if (unicode && n.letter === 'w') note('With u PCRE2’s \\w knows every script; Vim’s only ASCII (its \\k knows them)', 'differs');
    return text;
  },
  anchor: (n, { first, last, prev, next }, { note, multiline, unicode }) => {
    switch (n.kind) {
      case 'start':
        return multiline ? (first ? '^' : '\\_^') : '\\%^';
      case 'end':
        return multiline ? (last ? '$' : '\\_$') : '\\%$';
      case 'textStart':
        return '\\%^';
      case 'textEnd':
      case 'textEndNewline':
        return '\\%$';
      case 'keep':
        return '\\zs';
      case 'boundary':
        if (unicode) note(unicodeNote, 'differs');
        if (beginsWithWord(next)) {
          note('Vim’s \\< knows \'iskeyword\' (é too), PCRE2’s \\b only \\w', 'differs');
          return '\\<';
        }
        if (endsWithWord(prev)) {
          note('Vim’s \\> knows \'iskeyword\' (é too), PCRE2’s \\b only \\w', 'differs');
          return '\\>';
        }
        return '\\%(\\w\\@<!\\w\\@=\\|\\w\\@<=\\w\\@!\\)';
      case 'nonBoundary':
        if (unicode) note(unicodeNote, 'differs');
        return '\\%(\\w\\@<=\\w\\@=\\|\\w\\@<!\\w\\@!\\)';
      default:
        return undefined;
    }
  },
  quantifier: (target, n, lazy, { note }) => {
    let q: string;
    if (lazy) {
      // An exact count keeps its digit even when 0: Vim reads \{-} as {0,∞}.
      q = n.min === 0 && n.max === null ? '\\{-}' : '\\{-' + (n.min === 0 && n.max !== 0 ? '' : n.min) + (n.max === n.min ? '' : ',' + (n.max ?? '')) + '}';
    } else if (n.min === 0 && n.max === null) q = '*';
    else if (n.min === 1 && n.max === null) q = '\\+';
    else if (n.min === 0 && n.max === 1) q = '\\=';
    else if (n.min === n.max) q = '\\{' + n.min + '}';
    else q = '\\{' + n.min + ',' + (n.max ?? '') + '}';
    if (n.possessive) {
      note('Vim’s \\@> doesn’t always match as an atomic group (?>…) does', 'differs');
      return '\\%(' + target + q + '\\)\\@>';
    }
    return target + q;
  },
  otherGroup: (n, body, { note }) => {
    switch (n.kind) {
      case 'lookahead':
        return '\\%(' + body + '\\)\\@=';
      case 'negLookahead':
        return '\\%(' + body + '\\)\\@!';
      case 'lookbehind':
        return '\\%(' + body + '\\)\\@<=';
      case 'negLookbehind':
        return '\\%(' + body + '\\)\\@<!';
      case 'atomic':
        note('Vim’s \\@> doesn’t always match as an atomic group (?>…) does', 'differs');
        return '\\%(' + body + '\\)\\@>';
      case 'modifiers':
        if (!layoutOnly(n.modifiers)) note('Vim has no modes for part of a pattern, like (?i:…)');
        return '\\%(' + body + '\\)';
      default:
        note('Vim has no groups like this');
        return '\\%(' + body + '\\)';
    }
  },
};

/** A PCRE2 pattern rewritten as Vim. */
export function pcre2ToVim(pattern: string, flags: string, note: NoteFn): string {
  const parse = parsePattern(pattern, flags, 'pcre2');
  if (parse.groups.some((g) => g.number > 9)) note('Vim has no more than nine groups');
  // Vim refuses a backreference to a group that hasn't closed before it (E65).
  const closed = new Set<number>();
  walkForEdits(parse.root, (n) => {
    if (n.type === 'group' && n.number !== undefined) {
      const number = n.number;
      return { after: () => closed.add(number) };
    }
    if (n.type !== 'backref') return;
    const number = n.number ?? parse.groups.find((g) => g.name === n.name)?.number;
    if (number !== undefined && !closed.has(number)) note(`Vim refuses ${pattern.slice(n.start, n.end)} there: it refers only to a group closed before it`);
  });
  return writeBackslashSyntax(pattern, flags, parse, vimSyntax, note);
}

/** The notes on Vim's own way of matching. */
export function noteVimMatching(
  vimPattern: string,
  pcre2Pattern: string,
  pcre2Flags: string,
  global: boolean,
  note: NoteFn,
  otherLabel: string,
): void {
  const root = parsePattern(pcre2Pattern, pcre2Flags, 'pcre2').root;
  if (global && canMatchEmpty(root)) {
    note(`This pattern can match an empty string, and Vim steps past empty matches differently from ${otherLabel}, so the list of matches may differ`, 'differs');
  }
  // The place after a line break that ends the text is no place in any of Vim's lines.
  if (canMatchEmpty(root, { multiline: true })) {
    note(`Vim finds no empty match after a line break that ends the text, where ${otherLabel} can (as \\B or a* in “a\\n”)`, 'differs');
  }
  if (vimPattern.includes('$') || vimPattern.includes('\\n') || vimPattern.includes('\\_')) {
    note('Vim reads the text as lines that each end in a line break: at the very end, where the text ends with one or doesn’t, its $, \\n and \\_ match otherwise than the others', 'differs');
  }
}

/**
 * An alternation where an alternative of anchors alone comes before one that can match empty and
 * can take characters too, which Vim's engine prefers when both match at one place.
 */
function anchorBeforeLongerEmpty(node: PatternNode): boolean {
  if (node.type !== 'alternation') return false;
  const anchorsOnly = (n: PatternNode): boolean => n.type === 'anchor' || (n.type === 'sequence' && n.items.length > 0 && n.items.every(anchorsOnly));
  const first = node.alternatives.findIndex(anchorsOnly);
  return first >= 0 && node.alternatives.slice(first + 1).some((a) => canMatchEmpty(a) && someThrough(a, (n) => ['char', 'literal', 'dot', 'class', 'shorthand'].includes(n.type)));
}

/** The notes on Vim's groups: captures in repeats, and backreferences to groups that may not take part. */
export function noteVimGroups(vimRoot: PatternNode, note: NoteFn): void {
  const optional = new Set<number>();
  const stack: { node: PatternNode; repeated: boolean; mayMiss: boolean }[] = [{ node: vimRoot, repeated: false, mayMiss: false }];
  const backrefs: number[] = [];
  while (stack.length > 0) {
    const { node, repeated, mayMiss } = stack.pop()!;
    let children: PatternNode[] = [];
    let childRepeated = repeated;
    let childMiss = mayMiss;
    switch (node.type) {
      case 'sequence':
        children = node.items;
        break;
      case 'alternation':
        children = node.alternatives;
        childMiss = true;
        break;
      case 'and':
        children = node.branches;
        break;
      case 'optionalSequence':
        children = node.items;
        childMiss = true;
        break;
      case 'group':
        if (node.number !== undefined) {
          if (repeated) note('A group inside a repeated group: Vim can report another capture for it than the others do', 'differs');
          if (mayMiss) optional.add(node.number);
        }
        children = [node.body];
        break;
      case 'quantified':
        children = [node.target];
        if (node.max !== 1) childRepeated = true;
        if (node.min === 0) childMiss = true;
        break;
      case 'backref':
        if (node.number !== undefined) backrefs.push(node.number);
        break;
    }
    for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], repeated: childRepeated, mayMiss: childMiss });
  }
  if (backrefs.some((b) => optional.has(b))) {
    note('A backreference to a group that may not take part: in Vim it then matches nothing, in the others it fails', 'differs');
  }
}

/** Parts of a template written in the syntax of Vim's substitution. */
export function writeVimReplacement(parts: readonly ReplacementPart[], note: NoteFn): string {
  let out = '';
  for (const part of parts) {
    switch (part.kind) {
      case 'text':
        for (const ch of part.value) {
          if (ch === '\\' || ch === '&' || ch === '~') out += '\\' + ch;
          else if (ch === '\r') out += '\\\r';
          else if (ch === '\n') out += '\\r';
          else if (ch === '\t') out += '\\t';
          else out += ch;
        }
        break;
      case 'group':
        if (part.group.number > 9) note('Vim’s replacements refer to groups \\1 to \\9 only');
        out += '\\' + part.group.number;
        break;
      case 'match':
        out += '&';
        break;
      case 'before':
        note('Vim’s replacements can’t insert the text before the match');
        break;
      case 'after':
        note('Vim’s replacements can’t insert the text after the match');
        break;
      default:
        note('Vim’s replacements have no ' + part.what);
        out += part.text;
    }
  }
  return out;
}

/** The dispatch entry for every pair with Vim on one side. */
export function convertVim(input: ConversionInput, from: FlavorId, to: FlavorId, convert: Converter): ConversionResult {
  const notes = new NoteList();
  const note = notes.note;
  const global = input.flags.includes('g');
  if (!global) {
    note(`Without g Vim takes the first match in every line, ${label(from === 'vim' ? to : from)} the first in the text`, 'differs');
  }
  const result = from === 'vim' ? fromVim(input, to, notes, convert) : toVim(input, from, notes, convert);
  // Vim's own note on empty matches says what the other leg's general one says.
  const own = result.notes.some((n) => n.message.startsWith('This pattern can match an empty string, and Vim steps past'));
  return own ? { ...result, notes: result.notes.filter((n) => !/^This pattern can match an empty string, and .+ step past empty matches differently/.test(n.message)) } : result;
}

function fromVim(input: ConversionInput, to: FlavorId, notes: NoteList, convert: Converter): ConversionResult {
  const note = notes.note;
  const parse = parsePattern(input.pattern, '', 'vim');
  const fault = firstParseError(parse.root);
  if (fault !== null) {
    // Vim's parser stops at its first fault; the pattern is kept whole rather than replaced by
    // the part before the fault.
    note('Not converted: ' + fault);
    const result = resultOf(input.pattern, keepFlavorFlags(to, input.flags), notes.notes, input.replacement, input.replacementEscapes);
    return { ...result, changed: conversionChanged(input, result) };
  }
  // The rewrite's notes speak of the hub; they name the target (whose end of the text is where PCRE2's \z is).
  const target = label(to);
  const targetNote: NoteFn =
    to === 'pcre2' ? note : (message, severity) => renamingNote(note, 'PCRE2', target)(message.replace('PCRE2’s \\z is after it', `${target}’s end of the text is after it`), severity);
  const pcre2 = vimToPcre2(input.pattern, input.flags, targetNote);
  // Into PCRE2 itself no conversion follows to hold a lookbehind to PCRE2's rule: it is held here.
  const behind = (n: PatternNode) => n.type === 'group' && (n.kind === 'lookbehind' || n.kind === 'negLookbehind') && variableAlternative(n.body);
  if (to === 'pcre2' && someThrough(parsePattern(pcre2.pattern, pcre2.flags, 'pcre2').root, behind)) {
    note('PCRE2 before 10.43 needs each alternative of a lookbehind to have a fixed length');
  }
  const template = templateToHub(input.replacement, parse.groups, input.replacementEscapes === true, 'vim', 'pcre2', targetNote);
  noteVimMatching(input.pattern, pcre2.pattern, pcre2.flags, input.flags.includes('g'), note, label(to));
  noteVimGroups(parse.root, note);
  if (someThrough(parse.root, anchorBeforeLongerEmpty)) {
    note(`Vim takes a later alternative that can match empty but takes more, as A\\? in \\%^\\|A\\?, over one of anchors alone; ${label(to)} takes the first`, 'differs');
  }
  const hub = resultOf(pcre2.pattern, pcre2.flags, [], template.replacement, template.escapes);
  const result = onward(hub, 'pcre2', to, notes, convert, ['PCRE2', 'Vim']);
  return { ...result, changed: conversionChanged(input, result) };
}

function toVim(input: ConversionInput, from: FlavorId, notes: NoteList, convert: Converter): ConversionResult {
  const note = notes.note;
  const hub = stripAsciiOptions(toHub(input, from, 'pcre2', convert), 'vim');
  notes.addAll(renamed(hub.notes, 'PCRE2', 'Vim'));
  const pattern = pcre2ToVim(hub.pattern, hub.flags, note);
  noteVimMatching(pattern, hub.pattern, hub.flags, input.flags.includes('g'), note, label(from));
  noteVimGroups(parsePattern(pattern, '', 'vim').root, note);
  let replacement: string | undefined;
  if (hub.replacement !== undefined) {
    const groups = parsePattern(hub.pattern, hub.flags, 'pcre2').groups;
    const parts = readReplacementParts(hub.replacement, groups, hub.replacementEscapes === true, 'pcre2');
    replacement = writeVimReplacement(parts, note);
  }
  const flags = (input.flags.includes('g') ? 'g' : '') + (hub.flags.includes('i') ? 'i' : '');
  const result = resultOf(pattern, flags, notes.notes, replacement);
  return { ...result, changed: conversionChanged(input, result) };
}
