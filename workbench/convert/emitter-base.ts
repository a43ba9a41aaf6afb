// The emitter's state and its writing of single characters, literal runs, the dot, shorthands,
// Unicode properties and bracket classes for one target flavor. It copies the source's own text
// of a construct wherever the target reads that text the same way, writes the construct anew
// where it would not, and notes what it cannot carry over. The structural constructs are in
// emitter.ts, which builds on this class.

import { parsePattern } from '../../flavors/parse';
import { flavorOf, isCpp, isPosix, syntaxOf, type FlavorId } from '../../flavors/registry';
import { roleOn, type FlavorSyntax } from '../../flavors/syntax';
import { childNodes } from '../../flavors/tree';
import type {
  CharNode, ClassItem, GroupInfo, ClassNode, DotNode, LiteralNode, PatternNode, PosixNode, PropertyNode, ShorthandNode,
} from '../../flavors/tree';
import type { ConversionNote, NoteFn } from './records';
import { NoteList } from './records';
import { characterSetNote, engineOf, isAsciiScoped, javascriptKnows, unicodeShorthands } from './measures';

/** How the target refers to a source group: by a number, or (into .NET) by its name. */
export type GroupRef = (sourceNumber: number) => { number: number } | { name: string };

export interface EmitterOptions {
  source: string;
  from: FlavorId;
  to: FlavorId;
  /** The source's flag letters. */
  flags: string;
  extended: boolean;
  flipLazy: boolean;
  scopedAscii: boolean;
  groupRef: GroupRef;
  toFlags: string;
  realFrom: FlavorId;
  realTo: FlavorId;
  /** The source's capturing groups, as its parse found them. */
  groups?: readonly GroupInfo[];
  /**
   * The JavaScript target will carry the v flag, whose classes reserve more punctuation, so
   * class members are written escaped where v needs it.
   */
  setsMode?: boolean;
}

const horizontalSpaces: readonly (string | [string, string])[] = [
  '\t', ' ', '\u00a0', '\u1680', '\u180e', ['\u2000', '\u200a'], '\u202f', '\u205f', '\u3000',
];
const verticalSpaces: readonly string[] = ['\n', '\v', '\f', '\r', '\u0085', '\u2028', '\u2029'];

const generalCategories = new Set(
  'L Lu Ll Lt Lm Lo M Mn Mc Me N Nd Nl No P Pc Pd Ps Pe Pi Pf Po S Sm Sc Sk So Z Zs Zl Zp C Cc Cf Cs Co Cn L& LC'.split(' '),
);
const longCategories: Readonly<Record<string, string>> = {
  Letter: 'L', Uppercase_Letter: 'Lu', Lowercase_Letter: 'Ll', Titlecase_Letter: 'Lt', Cased_Letter: 'LC', Modifier_Letter: 'Lm',
  Other_Letter: 'Lo', Mark: 'M', Nonspacing_Mark: 'Mn', Spacing_Mark: 'Mc', Enclosing_Mark: 'Me', Number: 'N',
  Decimal_Number: 'Nd', Letter_Number: 'Nl', Other_Number: 'No', Punctuation: 'P', Connector_Punctuation: 'Pc',
  Dash_Punctuation: 'Pd', Open_Punctuation: 'Ps', Close_Punctuation: 'Pe', Initial_Punctuation: 'Pi', Final_Punctuation: 'Pf',
  Other_Punctuation: 'Po', Symbol: 'S', Math_Symbol: 'Sm', Currency_Symbol: 'Sc', Modifier_Symbol: 'Sk', Other_Symbol: 'So',
  Separator: 'Z', Space_Separator: 'Zs', Line_Separator: 'Zl', Paragraph_Separator: 'Zp', Other: 'C', Control: 'Cc',
  Format: 'Cf', Surrogate: 'Cs', Private_Use: 'Co', Unassigned: 'Cn',
  // Perl's name for the control characters.
  Cntrl: 'Cc',
};

const javascriptBinary = new Set(
  ('Any ASCII Assigned Alphabetic Lowercase Uppercase White_Space Emoji Emoji_Presentation Emoji_Modifier ' +
    'Emoji_Modifier_Base Emoji_Component Extended_Pictographic Math Dash Hex_Digit ASCII_Hex_Digit Ideographic ' +
    'Diacritic Noncharacter_Code_Point Default_Ignorable_Code_Point').split(' '),
);
/** The binary properties Java 17's \\p{Is…} knows (its Emoji ones came with Java 21). */
const javaBinary = new Set(
  'Alphabetic Ideographic Letter Lowercase Uppercase Titlecase Punctuation Control White_Space Digit Hex_Digit Join_Control Noncharacter_Code_Point Assigned'.split(' '),
);
/** The ASCII members of each POSIX class name, as written inside a class. */
const posixAscii: Readonly<Record<string, string>> = {
  alpha: 'a-zA-Z', digit: '0-9', alnum: 'a-zA-Z0-9', upper: 'A-Z', lower: 'a-z', space: '\\t\\n\\x0B\\f\\r ',
  blank: ' \\t', punct: '!-\\/:-@\\[-`{-~', xdigit: '0-9A-Fa-f', word: '\\w', cntrl: '\\x00-\\x1F\\x7F',
  print: ' -~', graph: '!-~', ascii: '\\x00-\\x7F',
};
const posixFromCategory: Readonly<Record<string, string>> = { L: 'alpha', Lu: 'upper', Ll: 'lower', P: 'punct', Nd: 'digit' };
/** ICU's POSIX-like names in a set ([:alpha:]) that are one Unicode property, by that property's name. */
const icuSetNames: Readonly<Record<string, string>> = {
  alpha: 'Alphabetic', lower: 'Lowercase', upper: 'Uppercase', space: 'White_Space', digit: 'Nd', punct: 'P', cntrl: 'Cc',
};
/**
 * Java's POSIX-named properties, which match only ASCII unless UNICODE_CHARACTER_CLASS (U) is on:
 * each as its ranges of characters, first and last.
 */
const javaAsciiProperties: Readonly<Record<string, readonly string[]>> = {
  Lower: ['az'], Upper: ['AZ'], ASCII: ['\0\x7f'], Alpha: ['az', 'AZ'], Digit: ['09'], Alnum: ['az', 'AZ', '09'],
  Punct: ['!/', ':@', '[`', '{~'], Graph: ['!~'], Print: [' ~'], Blank: ['  ', '\t\t'], Cntrl: ['\0\x1f', '\x7f\x7f'],
  XDigit: ['09', 'af', 'AF'], Space: ['  ', '\t\r'],
};

const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const printable = /^[\p{L}\p{M}\p{N}\p{P}\p{S} ]$/u;
const whitespace = /^\s$/u;
const hex = (code: number, digits: number) => code.toString(16).toUpperCase().padStart(digits, '0');
const hasCase = (c: string) => c.toLowerCase() !== c.toUpperCase();

/** Whether the flavor's \R is atomic: it never gives back the \n of a \r\n it took. */
const atomicLineBreak = (flavor: FlavorId): boolean => flavor === 'pcre2' || flavor === 'icu';

/** Characters that v-mode classes reserve or treat as syntax: written escaped there. */
const setsModeSpecial = new Set([...'\\][^-(){}/|&!#%,:;<=>@`~$*+.?']);


const javascriptDotStops = '\n\r\u2028\u2029';
const lineEndNames: Readonly<Record<string, string>> = {
  '\n': '\\n', '\r': '\\r', '\u0085': 'U+0085 (next line)', '\u2028': 'the line separator U+2028', '\u2029': 'the paragraph separator U+2029',
};

/**
 * The characters . doesn't match in a flavor under its flags, or null where it matches every one
 * (s, or POSIX without m).
 */
function dotStops(flavor: FlavorId, flags: string): string | null {
  const { dotMatchesLineFeed, flagRoles } = syntaxOf(flavor);
  if (dotMatchesLineFeed) return roleOn(flagRoles.linesApart, flags) ? '\n' : null;
  if (roleOn(flagRoles.dotAll, flags)) return null;
  if (roleOn(flagRoles.unixLines, flags)) return '\n';
  if (flavor === 'javascript') return javascriptDotStops;
  if (flavor === 'java' || flavor === 'icu') return '\n\r\u0085\u2028\u2029';
  return '\n';
}

export class EmitterCore {
  readonly source: string;
  readonly from: FlavorId;
  readonly to: FlavorId;
  readonly realFrom: FlavorId;
  readonly realTo: FlavorId;
  readonly flags: string;
  readonly toFlags: string;
  readonly extended: boolean;
  readonly flipLazy: boolean;
  readonly groupRef: GroupRef;
  readonly scopedAscii: boolean;
  readonly setsMode: boolean;
  readonly groups: readonly GroupInfo[];
  asciiScope = false;
  /** Inside Python's (?a:…), where the source's \d, \w and \s are ASCII's. */
  pythonAsciiScope = false;
  needsUnicode = false;
  needsSets = false;
  atFirst = true;
  atLast = true;
  closedGroups = new Set<number>();
  /** The groups whose opening has been written. */
  openedGroups = new Set<number>();
  nullableGroups = new Set<number>();
  optionalGroups = new Set<number>();
  movedFlags = '';
  private readonly noteList = new NoteList();
  private readonly portableCache = new Map<string, PatternNode | null>();

  readonly label: string;
  readonly posix: boolean;
  readonly bre: boolean;
  readonly otherEngine: boolean;
  /** What the target's syntax can say. */
  protected readonly syntax: FlavorSyntax;

  constructor(options: EmitterOptions) {
    this.source = options.source;
    this.from = options.from;
    this.to = options.to;
    this.realFrom = options.realFrom;
    this.realTo = options.realTo;
    this.flags = options.flags;
    this.toFlags = options.toFlags;
    this.extended = options.extended;
    this.flipLazy = options.flipLazy;
    this.groupRef = options.groupRef;
    this.scopedAscii = options.scopedAscii;
    this.setsMode = options.setsMode === true && options.to === 'javascript';
    this.groups = options.groups ?? [];
    this.label = flavorOf(this.to).label;
    this.posix = isPosix(this.to);
    this.bre = syntaxOf(this.to).escapedGroups;
    this.otherEngine = engineOf(this.realFrom) !== engineOf(this.realTo);
    this.syntax = syntaxOf(this.to);
  }

  get notes(): readonly ConversionNote[] {
    return this.noteList.notes;
  }

  /** Adds a note once; "lost" unless said otherwise. */
  readonly note: NoteFn = (message, severity = 'lost') => this.noteList.note(message, severity);

  get fromLabel(): string {
    return flavorOf(this.from).label;
  }

  slice(node: { start: number; end: number }): string {
    return this.source.slice(node.start, node.end);
  }

  /** The text, with a backslash before it for POSIX BRE ("|", "(", ")", "+", "?"). */
  op(text: string): string {
    return this.bre ? '\\' + text : text;
  }

  /** One character written for the target. */
  char(c: string, inClass: boolean): string {
    if (loneSurrogate.test(c) && ['pcre2', 'go', 're2', 'rust'].includes(this.to)) {
      this.note(`${this.label} can’t match a lone surrogate (half of a character beyond U+FFFF)`);
    }
    if (this.posix) return this.posixChar(c, inClass);
    if (this.isSpecial(c, inClass)) {
      const named: Record<string, string> = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\f': '\\f', '\v': '\\x0B', ' ': '\\ ' };
      return named[c] ?? '\\' + c;
    }
    // Characters beyond U+FFFF are written by code point: a class in some targets splits them.
    if (c.length === 1 && printable.test(c)) return c;
    const control: Record<string, string> = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\f': '\\f' };
    if (control[c]) return control[c];
    const code = c.codePointAt(0)!;
    // A target that writes a code point in braces writes every character so; the others by its width.
    if (this.syntax.hexBraces) return `\\x{${hex(code, 1)}}`;
    if (code < 256) return '\\x' + hex(code, 2);
    if (this.to === 'python') return code <= 0xffff ? '\\u' + hex(code, 4) : '\\U' + hex(code, 8);
    if (code <= 0xffff) return '\\u' + hex(code, 4);
    if (this.to === 'javascript') {
      this.needsUnicode = true;
      return `\\u{${hex(code, 1)}}`;
    }
    if (inClass) {
      this.note('.NET reads a character beyond U+FFFF in a class as its two UTF-16 halves, so the class matches differently', 'differs');
    }
    return '\\u' + hex(c.charCodeAt(0), 4) + '\\u' + hex(c.charCodeAt(1), 4);
  }

  private isSpecial(c: string, inClass: boolean): boolean {
    if (inClass) {
      if (this.setsMode) return setsModeSpecial.has(c);
      if (this.extended && (c === '#' || ' \t\n\r\f\v'.includes(c))) return true;
      if (this.to === 'rust') return '\\][^-&~'.includes(c);
      return '\\][^-'.includes(c);
    }
    if ('\\.*+?^${}()|[]'.includes(c)) return true;
    return this.extended && (c === '#' || ' \t\n\r\f\v'.includes(c));
  }

  /** One character written for a POSIX target. */
  posixChar(c: string, inClass: boolean): string {
    const code = c.codePointAt(0)!;
    if (code === 0 && isPosix(this.realTo)) this.note(`${this.label} reads the text as a C string, which ends at a NUL character, so a NUL in the pattern never matches`);
    if (inClass) {
      if (code < 0x20 || code === 0x7f) {
        this.note(`A control character in a class can’t be written in ${this.label}: in a bracket expression a backslash is just a backslash`);
      }
      return c;
    }
    if ((this.bre ? '.[\\*^$' : '.[\\()*+?{|^$').includes(c)) return '\\' + c;
    const named: Record<string, string> = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\f': '\\f', '\x07': '\\a', '\x1b': '\\e' };
    if (named[c]) return named[c];
    if (code < 0x20 || code === 0x7f) return '\\x' + hex(code, 2);
    return c;
  }

  /** The one node the target reads `text` as (inside a class when asked), or null. */
  private targetAtom(text: string, inClass: boolean): PatternNode | ClassItem | null {
    const key = (inClass ? '[' : '(') + text;
    if (this.portableCache.has(key)) return this.portableCache.get(key)!;
    const written = inClass ? `[${text}]` : text;
    const root = parsePattern(written, this.to === 'javascript' ? 'u' : '', this.to).root;
    let atom: PatternNode | ClassItem | null = null;
    if (root.type === 'sequence' && root.items.length === 1) {
      const only = root.items[0];
      if (!inClass && only.start === 0 && only.end === text.length) atom = only;
      if (inClass && only.type === 'class' && !only.negated && !only.unterminated && only.items.length === 1) {
        const item = only.items[0];
        if (item.start === 1 && item.end === text.length + 1) atom = item;
      }
    }
    this.portableCache.set(key, atom as PatternNode | null);
    return atom;
  }

  /** Whether the target reads the source text of the node as the same atom. */
  portable(node: CharNode | ShorthandNode | PropertyNode, text: string, inClass: boolean): boolean {
    // A backslash before a letter that stands for the letter itself means something else elsewhere.
    if (node.type === 'char' && text.length === 2 && text[0] === '\\' && text[1] === node.value) {
      if (/[A-Za-z]/.test(node.value)) return false;
      // With u JavaScript takes a backslash only before its own syntax characters.
      if (this.to === 'javascript' && !(inClass ? '^$\\.*+?()[]{}|/-' : '^$\\.*+?()[]{}|/').includes(node.value)) return false;
    }
    // The build's Rust regex crate (1.7.1) takes a backslash only before its own syntax characters.
    if (this.to === 'rust' && /^\\[^\w\s\\.+*?()|[\]{}^$#&\-~]/.test(text)) return false;
    const atom = this.targetAtom(text, inClass);
    if (!atom || atom.type !== node.type) return false;
    switch (node.type) {
      case 'char':
        return (atom as CharNode).value === node.value;
      case 'shorthand':
        return (atom as ShorthandNode).letter === node.letter && (atom as ShorthandNode).arg === node.arg;
      case 'property': {
        const p = atom as PropertyNode;
        return p.body === node.body && p.negated === node.negated && !p.literal;
      }
    }
  }

  /** Whether the source's \d, \w and \s know every script. */
  sourceUnicode(): boolean {
    if (this.pythonAsciiScope) return false;
    return unicodeShorthands(this.from, this.flags) && !((this.from === 'pcre2' || this.from === 'python') && isAsciiScoped(this.source));
  }

  /** Whether \d, \w, \s mean a different set in the target than in the source. */
  unicodeDiffers(): boolean {
    const sourceUnicode = this.sourceUnicode();
    if (this.to === 'dotnet' || this.to === 'icu' || this.posix) return !sourceUnicode;
    if (this.to === 'javascript' || this.to === 'go' || this.to === 're2') return sourceUnicode;
    return false;
  }

  /**
   * A character the source gives by its Unicode name (\\N{…}), which is read without looking the
   * name up: Java and ICU take the name as it is; elsewhere it is left as it is, and said so.
   */
  namedChar(node: CharNode, inClass = false): string {
    const text = this.slice(node);
    if (this.to !== 'java' && this.to !== 'icu') this.note(`${this.label} knows no characters by name, so ${text} is left as it is: write the character itself`);
    // ICU's x mode takes the blanks out of a name too (DIGIT ONE becomes DIGITONE): the name is
    // read with x off, which a class can't say.
    if (this.to === 'icu' && this.extended && /\s/.test(text)) {
      if (!inClass) return `(?-x:${text})`;
      this.note(`ICU reads ${text} in a class without its blanks in x mode: write the character itself`);
    }
    return text;
  }

  charNode(node: CharNode): string {
    const text = this.slice(node);
    const c = node.value;
    if (c === '') return this.namedChar(node);
    if (this.from === 'rust' && this.asciiScope && c.codePointAt(0)! > 0x7f && hasCase(c) && (this.flags.includes('i') || this.source.includes('i'))) {
      this.note(`In (?-u:…) Rust ignores case only for ASCII letters; ${this.label} for ${c} too`, 'differs');
    }
    if (isPosix(this.from) && this.flags.includes('i') && text.startsWith('\\x') && hasCase(c)) {
      this.note(`POSIX (musl) matches ${text} only as written, even with i; ${this.label} in either case`, 'differs');
    }
    if (this.posix || loneSurrogate.test(c) || !this.portable(node, text, false)) return this.char(c, false);
    if (this.to === 'javascript' && text.startsWith('\\u{')) this.needsUnicode = true;
    return text;
  }

  literalNode(node: LiteralNode): string {
    const text = this.slice(node);
    // With u JavaScript refuses a backslash before anything but its own syntax characters.
    const strictEscapes =
      (this.to === 'javascript' && /\\[^\^$\\.*+?()[\]{}|/]/.test(text)) || (this.to === 'rust' && /\\[^\w\s\\.+*?()|[\]{}^$#&\-~]/.test(text));
    if (!text.includes('\\Q') && !text.includes('\\E') && !this.extended && !this.posix && !loneSurrogate.test(node.value) && !strictEscapes) {
      const root = parsePattern(text, this.to === 'javascript' ? 'u' : '', this.to).root;
      const only = root.type === 'sequence' && root.items.length === 1 ? root.items[0] : null;
      if (only && only.type === 'literal' && only.value === node.value && only.end === text.length) return text;
    }
    let out = '';
    for (const c of node.value) out += this.char(c, false);
    return out;
  }

  /** The starts of the source's dots that an inline s holds for, as in (?s:.) or (?s).; read once. */
  private inlineDotAll?: Set<number>;

  private underInlineDotAll(dot: DotNode): boolean {
    if (this.inlineDotAll === undefined) {
      const starts = new Set<number>();
      const after = (letters: string, on: boolean) => {
        const [plus, minus = ''] = letters.split('-');
        return minus.includes('s') ? false : plus.includes('s') ? true : plus.startsWith('^') ? false : on;
      };
      const stack: { node: PatternNode; on: boolean }[] = [{ node: parsePattern(this.source, this.flags, this.realFrom).root, on: false }];
      while (stack.length > 0) {
        const { node, on } = stack.pop()!;
        if (node.type === 'dot' && on) starts.add(node.start);
        else if (node.type === 'sequence') {
          let current = on;
          for (const item of node.items) {
            if (item.type === 'flags') current = after(item.modifiers, current);
            else stack.push({ node: item, on: current });
          }
        } else if (node.type === 'group' && node.kind === 'modifiers' && node.modifiers !== undefined) stack.push({ node: node.body, on: after(node.modifiers, on) });
        else for (const child of childNodes(node)) stack.push({ node: child, on });
      }
      this.inlineDotAll = starts;
    }
    return this.inlineDotAll.has(dot.start);
  }

  dotNode(node: DotNode): string {
    const here = dotStops(this.from, this.flags);
    const there = dotStops(this.to, this.toFlags);
    if (here !== null && there !== null && here !== there) {
      const [a, b, wider, narrower] = here.length > there.length ? [this.fromLabel, this.label, here, there] : [this.label, this.fromLabel, there, here];
      if (narrower === '\n') {
        this.note(`In ${a} . also stops at \\r and the Unicode line separators; in ${b} only at \\n`, 'differs');
      } else {
        const extra = [...wider].filter((c) => !narrower.includes(c)).map((c) => lineEndNames[c]);
        this.note(`In ${a} . also stops at ${extra.join(', ')}; in ${b} it doesn’t`, 'differs');
      }
    }
    if (((this.to === 'icu' ? this.toFlags : this.flags).includes('s') || this.underInlineDotAll(node)) && (this.from === 'icu') !== (this.to === 'icu')) {
      // ICU's . with s takes \r\n as one character; a class takes one at a time, as the others' . does.
      if (this.to === 'icu') return '[\\s\\S]';
      this.note('ICU’s . with s takes \\r\\n as one character', 'differs');
    }
    return '.';
  }

  shorthandNode(node: ShorthandNode, inClass = false): string {
    if ('dDwWsS'.includes(node.letter)) return this.shorthand(node.letter, inClass);
    const text = this.slice(node);
    // PCRE2's and ICU's \R never give back the \n of a \r\n they took; Java's does, where what
    // follows needs it: an atomic group says the one, the alternatives written out the other.
    if (node.letter === 'R' && !inClass && atomicLineBreak(this.from) !== atomicLineBreak(this.to) && (this.to === 'java' || this.from === 'java')) {
      if (this.to === 'java') return '(?>\\R)';
      return this.spaceShorthand('R', false)!;
    }
    return this.portable(node, text, inClass) ? text : this.shorthand(node.letter, inClass);
  }

  /** A shorthand written for the target; `letter` is the source's letter. */
  shorthand(letter: string, inClass: boolean): string {
    const written = '\\' + letter;
    const lower = letter.toLowerCase();
    const capital = letter !== lower;
    const dws = 'dDwWsS'.includes(letter);
    const fromPosix = isPosix(this.from);
    const toUnicode = unicodeShorthands(this.to, this.toFlags);
    const asciiNote = (x: string, y: string) =>
      this.note(`\\d, \\w and \\s match only ASCII in ${x}, but any script in ${y}`, 'differs');

    if (fromPosix && !this.posix && !inClass && 'WSD'.includes(letter) && this.flags.includes('m')) {
      if ((letter === 'W' || letter === 'S') && this.unicodeDiffers()) asciiNote(this.label, this.fromLabel);
      if (letter === 'D') return toUnicode ? '[^0-9\\n]' : '[^\\d\\n]';
      return `[^\\${lower}\\n]`;
    }
    if (fromPosix && !this.posix && (letter === 'd' || letter === 'D') && toUnicode) {
      if (letter === 'd') return inClass ? '0-9' : '[0-9]';
      if (!inClass) return '[^0-9]';
    }
    if (this.posix && dws) {
      // musl's [:space:] is no other flavor's \s: no no-break spaces, the vertical tab and U+2028 among it.
      if (lower === 's' && !isPosix(this.from)) this.note(characterSetNote.space(this.fromLabel, this.label), 'differs');
      const set = { d: '[:digit:]', w: this.scopedAscii ? 'A-Za-z0-9_' : '[:alnum:]_', s: '[:space:]' }[lower]!;
      if (inClass) {
        if (!capital) return set;
        this.note(`A negated ${written} inside a class can’t be written in ${this.label}`);
        return written;
      }
      return capital ? `[^${set}]` : `[${set}]`;
    }
    // The space is escaped in x mode, where Java, Rust and Swift read a blank in a class as layout.
    const asciiSets: Record<string, string> = { d: '0-9', w: '0-9A-Za-z_', s: '\\t\\n\\x0B\\f\\r' + (this.extended ? '\\x20' : ' ') };
    if (this.asciiScope && this.to !== 'rust' && dws && toUnicode) {
      if (inClass) {
        if (!capital) return asciiSets[lower];
        this.note(`A negated ASCII ${written} inside a class can’t be written in ${this.label}`, 'differs');
        return written;
      }
      return capital ? `[^${asciiSets[lower]}]` : `[${asciiSets[lower]}]`;
    }
    // JavaScript's \s knows Unicode's spaces where its \d and \w are ASCII's: it stays \s in Rust.
    const unicodeSpace = lower === 's' && this.realFrom === 'javascript';
    if (this.scopedAscii && this.to === 'rust' && dws && !unicodeSpace) {
      const name = { d: 'digit', w: 'word', s: 'space' }[lower]!;
      if (inClass) return capital ? `[:^${name}:]` : `[:${name}:]`;
      return capital ? `[^${asciiSets[lower]}]` : `(?-u:\\${letter})`;
    }
    if (this.scopedAscii && dws && !unicodeSpace) {
      if (inClass) {
        if (!capital) return asciiSets[lower];
        this.note(`In a class, ${written} matches beyond ASCII in Python with i`, 'differs');
        return written;
      }
      // Python's (?a:…) leaves \D, \W and \S as Unicode's: they are written out.
      return capital ? `[^${asciiSets[lower]}]` : `(?a:${written})`;
    }
    if (dws) {
      const asciiSpaces = (f: FlavorId, flags: string) => !isPosix(f) && f !== 'javascript' && !unicodeShorthands(f, flags);
      const jsSpaces =
        (this.from === 'javascript' && asciiSpaces(this.to, this.toFlags)) ||
        (this.to === 'javascript' && asciiSpaces(this.from, this.flags) && !this.sourceUnicode());
      if (lower === 's' && jsSpaces) {
        this.note('JavaScript’s \\s takes Unicode’s spaces too (\\u00a0, \\u2028 and more), not only ASCII’s', 'differs');
      }
      // Unicode's spaces by two tables: JavaScript's takes U+FEFF, every other engine's U+0085
      // (and Python's the separators U+001C to U+001F).
      if (unicodeSpace && toUnicode && this.to !== 'javascript') this.note(characterSetNote.space(this.fromLabel, this.label), 'differs');
      if (this.unicodeDiffers()) {
        if (['dotnet', 'icu', 'rust'].includes(this.to)) asciiNote(this.fromLabel, this.label);
        else asciiNote(this.label, this.fromLabel);
      }
      return written;
    }
    return this.spaceShorthand(letter, inClass) ?? this.missingShorthand(written);
  }

  private missingShorthand(written: string): string {
    this.note(`${this.label} has no ${written}`);
    return written;
  }

  /** \h \H \v \V \R \N written out of their lists; undefined for any other letter. */
  private spaceShorthand(letter: string, inClass: boolean): string | undefined {
    const items = (list: readonly (string | [string, string])[]) =>
      list.map((e) => (typeof e === 'string' ? this.char(e, true) : this.char(e[0], true) + '-' + this.char(e[1], true))).join('');
    switch (letter) {
      case 'h':
      case 'v': {
        const set = items(letter === 'h' ? horizontalSpaces : verticalSpaces);
        return inClass ? set : `[${set}]`;
      }
      case 'H':
      case 'V': {
        const set = `[^${items(letter === 'H' ? horizontalSpaces : verticalSpaces)}]`;
        if (!inClass) return set;
        // Inside a class the negated list must stay a class of its own, which only some targets allow.
        if (this.nestsClasses()) return set;
        this.note(`${this.label} can’t hold \\${letter} inside a class, so it is left out there`);
        return '';
      }
      case 'R': {
        if (atomicLineBreak(this.from)) this.note(`${this.fromLabel}’s \\R never gives back what it matched, so it can match differently`, 'differs');
        const set = items(verticalSpaces);
        return this.to === 'python' ? `(?>\\r\\n|[${set}])` : `(?:\\r\\n|[${set}])`;
      }
      case 'N':
        if (this.posix) {
          this.note(`${this.label} can’t say “not a line feed” whatever m says (a bracket expression can’t hold \\n)`, 'differs');
          return '.';
        }
        return '[^\\n]';
      default:
        return undefined;
    }
  }

  /** A Unicode property written for the target. */
  property(node: PropertyNode, inClass = false): string {
    // JavaScript without u reads \p{…} as plain text: a "p" and what follows.
    if (node.literal) {
      let out = '';
      for (const c of this.slice(node).slice(1)) out += this.char(c, inClass);
      return out;
    }
    const ascii = this.javaAsciiProperty(node, inClass);
    if (ascii !== undefined) return ascii;
    if (this.posix) return this.posixProperty(node, inClass);
    const p = node.negated ? 'P' : 'p';
    const text = this.slice(node);
    let name = node.body.replace(/^(?:Script|sc)=/, '');
    if (this.from === 'dotnet' && name.startsWith('Is')) {
      this.note(`.NET’s \\p{${name}} is a Unicode block, not a script; ${this.label} reads it differently`, 'differs');
      return text;
    }
    if (this.to === 'python') {
      this.note('Python’s re has no \\p{…} (the third-party regex module has)');
      return text;
    }
    name = longCategories[name] ?? name;
    if (this.from === 'java') name = name.replace(/^(?:is|script=|sc=)/i, '');
    // ICU's [:alpha:] and its kin in a set are Unicode properties, named loosely.
    if (this.from === 'icu') name = icuSetNames[name.toLowerCase()] ?? name;
    name = longCategories[name] ?? name;
    const category = generalCategories.has(name);
    const script = !category && !name.includes('=') && javascriptKnows(`Script=${name}`);
    const known = category || script || name.includes('=') || javascriptKnows(name);
    const unknown = () => this.note(`${this.label} doesn’t know the property ${name}, so \\${p}{${node.body}} is left as it is`);
    switch (this.to) {
      case 'javascript':
        this.needsUnicode = true;
        if (name === 'L&') name = 'LC';
        if (category || javascriptBinary.has(name) || name.includes('=') || (!script && javascriptKnows(name))) return `\\${p}{${name}}`;
        if (script) return `\\${p}{Script=${name}}`;
        unknown();
        return text;
      case 'dotnet':
        if (category) return `\\${p}{${name === 'L&' || name === 'LC' ? 'L' : name}}`;
        this.note(`.NET’s \\p{…} knows categories like Lu and blocks like IsGreek, not ${name}; a block isn’t quite a script`);
        return text;
      case 'java':
        if (category) return `\\${p}{${name === 'LC' ? 'L&' : name}}`;
        if (!script && !javaBinary.has(name)) {
          unknown();
          return text;
        }
        return `\\${p}{Is${name}}`;
      default:
        if (name === 'LC') name = 'L&';
        if ((this.to === 'go' || this.to === 're2') && !category && !script && name !== 'Any') {
          this.note(`${this.label} knows only categories and scripts in \\p{…}, not ${name}`);
        } else if (this.to === 'rust' && name === 'Cs') {
          this.note('Rust matches Unicode scalar values only, so it has no \\p{Cs} for surrogates');
        } else if (!known) {
          unknown();
        }
        if (this.to === 'rust' && name === 'L&') name = 'LC';
        return `\\${p}{${name}}`;
    }
  }

  /**
   * Java's \\p{Alpha} and the other POSIX names without U, as the ASCII class they are; undefined
   * for any other property.
   */
  private javaAsciiProperty(node: PropertyNode, inClass: boolean): string | undefined {
    const ranges = this.realFrom === 'java' ? javaAsciiProperties[node.body] : undefined;
    if (ranges === undefined || this.flags.includes('U') || /\(\?[a-zA-Z]*U/.test(this.source)) return undefined;
    const items = ranges
      .map(([first, last]) => (first === last ? this.char(first, true) : `${this.char(first, true)}-${this.char(last, true)}`))
      .join('');
    if (!inClass) return node.negated ? `[^${items}]` : `[${items}]`;
    if (!node.negated) return items;
    // A negated one among other items stays a class of its own where the target nests classes.
    if (this.nestsClasses()) return `[^${items}]`;
    this.note(`${this.label} can’t hold ${this.slice(node)} (all but ASCII’s ${node.body}) inside a class, so it is left out there`);
    return '';
  }

  /** A property for a POSIX target, through the POSIX class that comes closest. */
  posixProperty(node: PropertyNode, inClass = false): string {
    const body = node.body.replace(/^(?:Script|sc)=/, '');
    const name = posixFromCategory[longCategories[body] ?? body];
    if (!name) {
      this.note(`${this.label} has no Unicode properties like \\p{${node.body}}`);
      return this.slice(node);
    }
    if (name === 'digit') this.note('POSIX’s [:digit:] is only 0–9, \\p{Nd} every script’s digits', 'differs');
    else this.note(characterSetNote.letter(this.fromLabel, this.label), 'differs');
    if (!inClass) return node.negated ? `[^[:${name}:]]` : `[[:${name}:]]`;
    // Inside a bracket expression the class name stands bare; a negated one has no form there.
    if (!node.negated) return `[:${name}:]`;
    this.note(`${this.label} can’t write ${this.slice(node)} inside a bracket expression, so it is left out there`);
    return '';
  }

  /**
   * Whether the target lets a class hold a class of its own: by nature, or with its class set flag,
   * which this marks as needed.
   */
  private nestsClasses(): boolean {
    if (this.syntax.flagRoles.classSets === undefined) return this.syntax.nestedClasses;
    this.needsSets = true;
    return true;
  }

  posixPortable(): boolean {
    return ['pcre2', 'go', 're2', 'rust'].includes(this.to) || this.posix;
  }

  /** A bracket class written for the target. */
  classNode(whole: ClassNode): string {
    // A range whose ends are the wrong way round (std::regex takes one) matches nothing: it is
    // left out, where every other flavor would refuse it.
    const reversed = (item: ClassItem) =>
      item.type === 'range' && item.from.value !== '' && item.to.value !== '' && item.from.value.codePointAt(0)! > item.to.value.codePointAt(0)!;
    const node = whole.items.some(reversed) ? { ...whole, items: whole.items.filter((item) => !reversed(item)) } : whole;
    if (this.posix && !node.unterminated && node.items.length === 0) {
      // A bracket expression can't be empty: "[]" and "[^]" would swallow what follows.
      this.note(`${this.label} has no class that matches nothing or anything, like [] or [^]`);
      return this.slice(node);
    }
    if (this.posix && !node.unterminated) return this.posixClass(node);
    if (node.unterminated) {
      this.note('Not converted: an unclosed class');
      return this.slice(node);
    }
    // Rust refuses a class that matches nothing: nothing follows the end of the text either.
    if (node.items.length === 0 && this.to === 'rust' && !node.negated) return '(?:\\z[\\s\\S])';
    if (node.items.length === 0 && this.to !== 'javascript') return node.negated ? '[\\s\\S]' : '[^\\s\\S]';
    let negated = node.negated;
    let written: string[];
    const only = node.items.length === 1 ? node.items[0] : null;
    if (only && only.type === 'posix' && only.negated && !this.posixPortable()) {
      negated = !negated;
      written = [this.posixItem(only, true)];
    } else {
      written = node.items.map((item) => this.classItem(item));
    }
    // PCRE2 refuses a class that reads like a POSIX class name, such as [:alpha:], outside brackets.
    const first = node.items[0];
    const last = node.items[node.items.length - 1];
    if (this.to === 'pcre2' && node.items.length > 1 && first.type === 'char' && ':.='.includes(first.value) && last.type === 'char' && last.value === first.value) {
      written[0] = '\\' + first.value;
    }
    const caret = negated ? '^' : '';
    const operators = node.items.map((item, i) => (item.type === 'setop' ? i : -1)).filter((i) => i >= 0);
    if (this.to === 'javascript' && operators.length > 0) {
      const runs: string[] = [];
      let run: ClassItem[] = [];
      let runText: string[] = [];
      const flush = () => {
        const bare = run.length === 1 && run[0].type !== 'range';
        runs.push(bare ? runText.join('') : `[${runText.join('')}]`);
        run = [];
        runText = [];
      };
      node.items.forEach((item, i) => {
        if (item.type === 'setop') {
          flush();
          runs.push(written[i]);
        } else {
          run.push(item);
          runText.push(written[i]);
        }
      });
      flush();
      return `[${caret}${runs.join('')}]`;
    }
    let body = written.join('');
    if (isPosix(this.from) && node.negated && this.flags.includes('m')) body += '\\n';
    const subtraction = operators.find((i) => (node.items[i] as { op: string }).op === '--');
    if (this.to === 'dotnet' && subtraction !== undefined && this.from !== 'dotnet') {
      const before = written.slice(0, subtraction).join('');
      const after = node.items.slice(subtraction + 1);
      const subtrahend = after.length === 1 && after[0].type === 'class' ? written[subtraction + 1] : `[${written.slice(subtraction + 1).join('')}]`;
      return `[${caret}${before}-${subtrahend}]`;
    }
    return `[${caret}${body}]`;
  }

  /**
   * A bracket expression for a POSIX target, where "]" must come first, "-" last, and a "^"
   * first would negate it. Whole items move, so a range is never split.
   */
  posixClass(node: ClassNode): string {
    // POSIX has no negated class name: a class of one is negated as a whole instead.
    const only = node.items.length === 1 ? node.items[0] : null;
    if (only?.type === 'posix' && only.negated) return `[${node.negated ? '' : '^'}[:${only.name}:]]`;
    let closeFirst = false;
    let dashLast = false;
    let rest: string[] = [];
    let openLast = false;
    for (const item of node.items) {
      const text = this.classItem(item);
      if (text === '') continue;
      if (item.type === 'char' && text === ']') closeFirst = true;
      else if (item.type === 'char' && text === '-') dashLast = true;
      // A "[" goes last, where it can't begin [:name:], [.x.] or [=x=] with what follows it.
      else if (item.type === 'char' && text === '[') openLast = true;
      else rest.push(text);
    }
    if (openLast) rest.push('[');
    let dashFirst = false;
    if (!closeFirst && rest.length > 0 && rest[0].startsWith('^')) {
      const other = rest.findIndex((text) => !text.startsWith('^'));
      if (other > 0) {
        rest = [rest[other], ...rest.slice(0, other), ...rest.slice(other + 1)];
      } else {
        // Every item begins with "^": a range from "^" starts one further on, and one "^" goes last.
        const moved = rest.flatMap((text) => (text === '^' ? [] : [text.length === 3 && text[2] === '_' ? '_' : '_' + text.slice(1)]));
        rest = [...moved, '^'];
        if (moved.length === 0 && !node.negated) {
          if (!dashLast) return '\\^';
          dashFirst = true;
          dashLast = false;
        }
      }
    }
    const caret = node.negated ? '^' : '';
    return `[${caret}${closeFirst ? ']' : ''}${dashFirst ? '-' : ''}${rest.join('')}${dashLast ? '-' : ''}]`;
  }

  /** One item of a bracket class. */
  classItem(item: ClassItem): string {
    switch (item.type) {
      case 'char': {
        const text = this.slice(item);
        const c = item.value;
        if (c === '') return this.namedChar(item, true);
        const rustSpecial = this.to === 'rust' && ('&~#'.includes(c) || whitespace.test(c));
        // Java and Rust (ICU too) read blanks and # in a class as layout and comments in x mode.
        const layout = this.extended && (c === '#' || ' \t\n\r\f\v'.includes(c));
        // A "[" copied bare could start [:name:], [.x.] or [=x=] in the target; escaped it can't.
        const setsSpecial = (this.setsMode && setsModeSpecial.has(c)) || c === '[';
        // JavaScript's and Python's octal escapes in a class, as [\101], read as back references or other octals elsewhere.
        const octal = (this.from === 'javascript' || this.from === 'python') && /^\\[0-7]/.test(text);
        if (this.posix || rustSpecial || layout || setsSpecial || octal || loneSurrogate.test(c) || !this.portable(item, text, true)) return this.char(c, true);
        if (this.to === 'javascript' && text.startsWith('\\u{')) this.needsUnicode = true;
        return text;
      }
      case 'range':
        return `${this.classItem(item.from)}-${this.classItem(item.to)}`;
      case 'shorthand':
        return this.shorthandNode(item, true);
      case 'property':
        return this.property(item, true);
      case 'equivalence':
        this.note(`${this.label} has no equivalence classes like [[=e=]]`);
        return this.char(item.value, true);
      case 'posix':
        return this.posixItem(item, false);
      case 'class':
      case 'setop':
        return this.setItem(item, this.slice(item));
      case 'error':
        this.note(`Not converted: ${item.message}`);
        return this.slice(item);
    }
  }

  /** A POSIX class item; `alone` when it is the only item of a class whose negation was turned over. */
  private posixItem(item: PosixNode, alone: boolean): string {
    const knowsScripts = (flavor: FlavorId, flags: string) => isPosix(flavor) || (flavor === 'pcre2' && flags.includes('u'));
    if (this.posix && item.negated) {
      this.note(`${this.label} has no negated class names like ${this.slice(item)} among other items, so it is left out`);
      return '';
    }
    if (this.posixPortable()) {
      const here = knowsScripts(this.realFrom, this.flags);
      const there = knowsScripts(this.realTo, this.toFlags);
      if (here !== there) {
        if (here) this.note(`POSIX classes like [:alpha:] know only ASCII in ${this.label}`, 'differs');
        else this.note(`POSIX classes like [:alpha:] know every script in ${this.label}, only ASCII in ${flavorOf(this.realFrom).label}`, 'differs');
      } else if (here && isPosix(this.realFrom) !== isPosix(this.realTo)) {
        // Both know every script, by different tables: musl's and Unicode's letters and spaces.
        const kind = ['alpha', 'alnum', 'upper', 'lower'].includes(item.name) ? 'letter' : item.name === 'space' ? 'space' : null;
        if (kind) this.note(characterSetNote[kind](flavorOf(this.realFrom).label, flavorOf(this.realTo).label), 'differs');
      }
      return this.slice(item);
    }
    if (isPosix(this.realFrom) && !item.negated) {
      const scripts: Record<string, string> = { alpha: '\\p{L}', upper: '\\p{Lu}', lower: '\\p{Ll}', alnum: '\\p{L}\\p{Nd}' };
      if (item.name === 'space') {
        this.note(characterSetNote.space(this.fromLabel, this.label), 'differs');
        return '\\s';
      }
      if (scripts[item.name] && this.to !== 'python') {
        // musl's letters are not Unicode's: ٣ and Ⅻ among them.
        this.note(characterSetNote.letter(this.fromLabel, this.label), 'differs');
        if (this.to === 'javascript') this.needsUnicode = true;
        return scripts[item.name];
      }
      if (['alpha', 'upper', 'lower', 'alnum', 'punct', 'print', 'graph'].includes(item.name)) {
        this.note(`POSIX’s [:${item.name}:] knows every script; here it becomes ASCII`, 'differs');
      }
    }
    let range = posixAscii[item.name] ?? this.slice(item);
    if (this.setsMode && item.name === 'punct') range = '!-\\/:-@\\[-`\\{-~';
    if (this.from === 'pcre2' && this.flags.includes('u')) {
      this.note('POSIX classes become ASCII ranges, which don’t know other scripts', 'differs');
    }
    if (!item.negated || alone) return range;
    // A negated POSIX class among other items stays a class of its own where the target nests classes
    // (where they nest without a flag, POSIX classes stand as they are and never come here).
    if (this.nestsClasses()) return `[^${range}]`;
    this.note('A negated POSIX class like [:^alpha:] can only be converted on its own in a class');
    return '';
  }

  /** A nested class or a set operator. */
  setItem(item: ClassNode | { type: 'setop'; op: string; start: number; end: number }, text: string): string {
    const what =
      item.type === 'class' ? 'classes within classes' : item.op === '&&' ? 'class intersection (&&)' : 'class subtraction';
    if (this.posix) {
      this.note(`${this.label} has no ${item.type === 'class' ? 'classes within classes' : 'class operations like && and --'}`);
      return text;
    }
    if (this.to === 'rust') return item.type === 'class' ? this.classNode(item) : item.op;
    if (item.type === 'setop' && item.op === '~~') {
      this.note(`${this.label} has no symmetric difference (~~) in classes`);
      return text;
    }
    if (this.to === 'javascript') {
      this.needsSets = true;
      return item.type === 'class' ? this.classNode(item) : item.op;
    }
    if ((this.to === 'java' || this.to === 'icu') && (item.type === 'class' || item.op === '&&')) {
      return item.type === 'class' ? this.classNode(item) : '&&';
    }
    if (this.to === 'dotnet' && (item.type === 'class' || item.op === '--')) {
      return item.type === 'class' ? this.classNode(item) : '-';
    }
    this.note(`${this.label} has no ${what}`);
    return text;
  }

  /** Whether the real source or target is a std::regex grammar. */
  cppSide(): boolean {
    return isCpp(this.realFrom) || isCpp(this.realTo);
  }
}
