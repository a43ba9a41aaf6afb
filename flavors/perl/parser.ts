// The Perl-family parser: one reader for every flavor whose syntax descends
// from Perl's (JavaScript, PCRE2, Go, RE2, Rust, Python, .NET, Java, ICU,
// Ruby, Perl, Swift), with dialect switches deciding every difference. It
// reads the pattern once, left to right, and never stops at a fault: an
// `error` node in the engine's words stands where the fault is, and reading
// goes on. This file reads structure, groups, modes, verbs and conditions;
// escapes and classes are in escapes.ts.

import {
  type ErrorNode,
  type GroupCondition,
  type GroupInfo,
  type GroupKind,
  type GroupNode,
  type PatternNode,
  type QuantifiedNode,
} from '../tree';
import {
  dotnetGroupProblem,
  goGroupProblem,
  javaGroupProblem,
  modeFormMessages,
  pythonGroupProblem,
  swiftGroupProblem,
} from './checkers';
import { asciiProblem, closerOf, parseClass, parseEscape, parseExtendedClass, swiftPosixName, type PerlFamilyReader } from './escapes';
import { maxNesting, nestingMessage } from '../nesting';
import { javaScriptGroupName } from './javascript-names';
import type { PerlFamilyOptions } from './options';


/** `(*name:` group names and the kind each stands for. */
export const alphaGroupNames: Readonly<Record<string, GroupKind>> = {
  pla: 'lookahead',
  positive_lookahead: 'lookahead',
  nla: 'negLookahead',
  negative_lookahead: 'negLookahead',
  plb: 'lookbehind',
  positive_lookbehind: 'lookbehind',
  nlb: 'negLookbehind',
  negative_lookbehind: 'negLookbehind',
  napla: 'lookahead',
  non_atomic_positive_lookahead: 'lookahead',
  naplb: 'lookbehind',
  non_atomic_positive_lookbehind: 'lookbehind',
  atomic: 'atomic',
  sr: 'scriptRun',
  script_run: 'scriptRun',
  asr: 'scriptRun',
  atomic_script_run: 'scriptRun',
};

/** A quantifier just read; the parser keeps one and fills it anew on each read. */
interface Quantifier {
  start: number;
  min: number;
  max: number | null;
  lazy: boolean;
  possessive: boolean;
  error: string | undefined;
}

/** How a flavor writes a mode switch, `(?i-s)` or `(?i-s:…)`, as its engine reads it. */
interface ModeSyntax {
  /** One letter (or letter pair) that turns a mode on, and one that turns it off, as regular-expression source. */
  on: string;
  off: string;
  /** `(?^…)` first resets the modes. */
  caret: boolean;
  /** A `-` may follow the `^`. */
  caretDash: boolean;
  /** `(?)` is a switch that changes nothing. */
  empty: boolean;
  /** A `-` with no letter after it, as in `(?-)` or `(?i-:…)`. */
  bareDash: boolean;
  /** Further `-` among the letters turned off, as in `(?-i-m)`. */
  dashes: boolean;
}

/** The modes a group restores when it closes, one bit each. */
const extendedMode = 1;
const noAutoCaptureMode = 2;
const asciiMode = 4;
const ignoreCaseMode = 8;
const localeMode = 16;

const narrowSpace = ' \t\n\r\f\v';
/** ASCII characters that may mean more than themselves in some Perl-family flavor. */
const specialAscii = new Uint8Array(128);
for (const c of '\\()[]{}|.^$*+?') specialAscii[c.charCodeAt(0)] = 1;
const wideSpace = ' \t\n\r\f\v\u0085\u200e\u200f\u2028\u2029';
const verbNames = new Set(['ACCEPT', 'FAIL', 'F', 'COMMIT', 'PRUNE', 'SKIP', 'THEN', 'MARK']);

const startOptionRe =
  /\(\*(UTF|UCP|NOTEMPTY_ATSTART|NOTEMPTY|NO_AUTO_POSSESS|NO_DOTSTAR_ANCHOR|NO_JIT|NO_START_OPT|CRLF|CR|LF|ANYCRLF|ANY|NUL|BSR_ANYCRLF|BSR_UNICODE|CASELESS_RESTRICT|TURKISH_CASING|(?:LIMIT_MATCH|LIMIT_DEPTH|LIMIT_HEAP|LIMIT_RECURSION)=\d+)\)/y;
const startOptionToken = /\(\*[A-Z_]+(?:=\d+)?\)/y;
const verbRe = /\(\*(ACCEPT|FAIL|F|COMMIT|PRUNE|SKIP|THEN|MARK)?(?::([^)]{0,256}))?\)/y;
const calloutRe = /\(\?C(\d*|"(?:[^"]|""){0,256}"|'(?:[^']|''){0,256}'|`[^`]{0,256}`|\^[^^]{0,256}\^|%[^%]{0,256}%|#[^#]{0,256}#|\$[^$]{0,256}\$|\{[^}]{0,256}\})\)/y;
const nameRe = /^[\p{L}_][\p{L}\p{Nd}_]*$/u;
/** Python names a group as it names an identifier. */
const pythonNameRe = /^[\p{XID_Start}_]\p{XID_Continue}*$/u;
/** Rust's regex crate: an ASCII letter or _, then ASCII letters, digits, _, . or [ ]. */
const rustNameRe = /^[A-Za-z_][A-Za-z0-9_.[\]]*$/;

const braceForms = {
  python: /\{(\d*)(?:(,)(\d*))?\}/y,
  rust: /\{[ \t]*(\d+)[ \t]*(?:(,)[ \t]*(\d*)[ \t]*)?\}/y,
  spaced: /\{[ \t]*(\d*)[ \t]*(?:(,)[ \t]*(\d*)[ \t]*)?\}/y,
  plain: /\{(\d+)(?:(,)(\d*))?\}/y,
};
const leadingBraceForms = {
  python: /\{(?:\d+(?:,\d*)?|,\d*)\}[?+]?/y,
  spaced: /\{[ \t]*(?:\d+[ \t]*(?:,[ \t]*\d*[ \t]*)?|,[ \t]*\d+[ \t]*)\}[?+]?/y,
  plain: /\{\d+(?:,\d*)?\}\??/y,
};

function isAsciiLetter(c: string | undefined): boolean {
  return c !== undefined && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

export class PerlFamilyParser implements PerlFamilyReader {
  readonly src: string;
  pos = 0;

  // Dialect switches; `setDialect` derives the rest from them.
  pcre: boolean;
  go: boolean;
  re2: boolean;
  rust: boolean;
  python: boolean;
  dotnet: boolean;
  java: boolean;
  icu: boolean;
  ruby: boolean;
  perl: boolean;
  swift: boolean;
  unicode: boolean;
  legacyOctal: boolean;
  sets: boolean;
  /** PCRE2 itself: PCRE-style with no other flavor's switch. */
  isPcre2 = false;
  /** The flavors whose sequences read \Q…\E before each term. */
  private quoteFlavor = false;
  private modeGroupRe: RegExp = /(?:)/y;
  private modeSyntax!: ModeSyntax;

  // Modes, scoped by groups.
  extended: boolean;
  noAutoCapture: boolean;
  ignoreCase: boolean;
  locale = false;
  ascii = false;

  quoting = false;
  /** Inside Perl's `(?[ … ])`, where blanks in bracketed classes are ignored. */
  spacedClasses = false;
  letterEscapeEnd = -1;
  /** Groups being read around the position. */
  depth = 0;
  /** Groups, classes and stacked repetitions being read around the position (capped at `maxNesting`). */
  nesting = 0;

  groups: GroupInfo[] = [];
  groupCount = 0;
  /**
   * Nodes read whose parent is still being read: sequence items, alternatives and class items, each
   * reader's above the index where it began. A finished reader takes its own as one array of exactly
   * their number, so no array grows node by node and no spare room stays in the tree.
   */
  private readonly pending: PatternNode[] = [];
  /** The number of pending nodes; the array is not shortened, so it never shrinks and grows again. */
  private pendingCount = 0;
  private readonly quantifierRead: Quantifier = { start: 0, min: 0, max: null, lazy: false, possessive: false, error: undefined };
  private entries = new Map<number, GroupInfo>();
  private namesUsed = new Set<string>();
  /** Names of the groups opened so far (Java's \k<name> needs one). */
  openedNames = new Set<string>();
  private pythonPrefixEnd = -1;
  private optionsEnd = -1;
  private nextFound = new Map<string, { from: number; at: number }>();
  private skipFrom = -1;
  private skipEnd = -1;
  private skipExtended = false;
  private readonly startExtended: boolean;

  constructor(pattern: string, options: PerlFamilyOptions) {
    this.src = pattern;
    this.pcre = !!options.pcre;
    this.go = !!options.go;
    this.re2 = !!options.re2;
    this.rust = !!options.rust;
    this.python = !!options.python;
    this.dotnet = !!options.dotnet;
    this.java = !!options.java;
    this.icu = !!options.icu;
    this.ruby = !!options.ruby;
    this.perl = !!options.perl;
    this.swift = !!options.swift;
    this.unicode = !!options.unicode;
    this.legacyOctal = !!options.legacyOctal;
    this.sets = !!options.sets || this.java;
    this.extended = this.startExtended = !!options.extended;
    this.noAutoCapture = !!options.noAutoCapture;
    this.ignoreCase = !!options.ignoreCase;
    this.setDialect();
  }

  private setDialect(): void {
    this.skipFrom = this.skipEnd = -1;
    this.isPcre2 =
      this.pcre && !this.go && !this.python && !this.dotnet && !this.java && !this.ruby && !this.perl && !this.swift;
    this.quoteFlavor = this.isPcre2 || (this.go && !this.rust) || this.java || this.swift;
    this.modeSyntax = this.readModeSyntax();
    const { on, off, caret, dashes } = this.modeSyntax;
    const offPart = dashes ? `(?:${off}|-)*` : `${off}*`;
    this.modeGroupRe = new RegExp(`\\(\\?(${caret ? '\\^?' : ''}${on}*)(?:-(${offPart}))?([):])`, 'y');
  }

  private readModeSyntax(): ModeSyntax {
    const all = { caret: false, caretDash: false, empty: false, bareDash: true, dashes: false };
    if (this.isPcre2) return { ...all, on: '(?:[imnsxJU]|a[DSWPT]?)', off: '(?:[imnsxJU]|a[DSWPT]?)', caret: true, empty: true };
    if (this.ruby) return { ...all, on: '[imxadu]', off: '[imx]', dashes: true };
    if (this.perl) return { ...all, on: '[imnsxpadlu]', off: '[imnsxpadlu]', caret: true, empty: true };
    if (this.swift) return { ...all, on: '[imnsxUDPSW]', off: '[imnsxUDPSW]', caret: true, caretDash: true };
    if (this.python) return { ...all, on: '[aiLmsux]', off: '[imsx]', bareDash: false };
    const letters = `[${this.inlineLetters()}]`;
    if (this.go) return { ...all, on: letters, off: letters, empty: !this.rust, bareDash: false };
    if (this.icu) return { ...all, on: letters, off: letters, dashes: true };
    return { ...all, on: letters, off: letters, empty: this.java };
  }

  /** Whether a match of `modeGroupRe` is a mode switch the flavor takes, as its letters allow. */
  private takesModes(m: RegExpExecArray): boolean {
    const syntax = this.modeSyntax;
    const on = m[1];
    const off = m[2];
    if (off === undefined) return on !== '' || (m[3] === ')' && syntax.empty);
    if (on.startsWith('^') && !syntax.caretDash) return false;
    return syntax.bareDash || /[^-]/.test(off);
  }

  /** The mode letters the flavor accepts inside `(?…)`. */
  inlineLetters(): string {
    if (this.ruby) return 'imxadu';
    if (this.perl) return 'imnsxpadlu';
    if (this.swift) return 'imnsxUDPSW';
    if (this.python) return 'aiLmsux';
    if (this.rust) return 'imsUuxR';
    if (this.go) return 'imsU';
    if (this.dotnet) return 'imnsx';
    if (this.icu) return 'dimsuwx';
    if (this.java) return 'idmsuxU';
    if (this.pcre) return 'imnsxJUa';
    return 'ims';
  }

  /** The flavor's name in messages (Java for ICU too: the ICU pass renames it). */
  flavorName(): string {
    if (this.perl) return 'Perl';
    if (this.swift) return 'Swift';
    if (this.python) return 'Python';
    if (this.rust) return 'Rust';
    if (this.re2) return 'RE2';
    if (this.go) return 'Go';
    if (this.dotnet) return '.NET';
    if (this.java) return 'Java';
    if (this.ruby) return 'Ruby';
    if (this.pcre) return 'PCRE2';
    return 'JavaScript';
  }

  // ---- small readers shared with escapes.ts

  peek(offset = 0): string {
    return this.src[this.pos + offset] ?? '';
  }

  startsWith(text: string, at = this.pos): boolean {
    return this.src.startsWith(text, at);
  }

  /** A sticky regular expression matched at a position (the reading position by default). */
  match(re: RegExp, at = this.pos): RegExpExecArray | null {
    re.lastIndex = at;
    return re.exec(this.src);
  }

  /**
   * The next index of a character at or after `from`, or -1. Remembers its last answer per
   * character, so a scan that finds nothing is not repeated as reading moves on.
   */
  nextIndex(ch: string, from: number): number {
    const known = this.nextFound.get(ch);
    if (known && known.from <= from && (known.at < 0 || from <= known.at)) return known.at;
    const at = this.src.indexOf(ch, from);
    this.nextFound.set(ch, { from, at });
    return at;
  }

  /**
   * Whether `close` stands within `limit` characters of `from`. Asked before a sticky expression whose
   * bounded body must end in that character, so that a long text where it never comes is not
   * scanned again for each opener in it.
   */
  closesWithin(close: string, from: number, limit: number): boolean {
    const at = this.nextIndex(close, from);
    return at >= 0 && at - from <= limit;
  }

  error(start: number, message: string, end = this.pos): ErrorNode {
    return { type: 'error', start, end, message };
  }

  /** Moves to `end` and answers an error from `start` to there. */
  fail(start: number, end: number, message: string): ErrorNode {
    this.pos = end;
    return { type: 'error', start, end, message };
  }

  /** The capturing groups of the whole pattern, counted once when first asked (JavaScript's \N reads it). */
  capturingGroupTotal(): number {
    this.groupTotal ??= countCapturingGroups(this.src);
    return this.groupTotal;
  }
  private groupTotal: number | undefined;

  readCodePoint(): string {
    const src = this.src;
    const code = src.charCodeAt(this.pos);
    if (code >= 0xd800 && code <= 0xdbff && this.pos + 1 < src.length) {
      const low = src.charCodeAt(this.pos + 1);
      if (low >= 0xdc00 && low <= 0xdfff) {
        this.pos += 2;
        return src.slice(this.pos - 2, this.pos);
      }
    }
    return src[this.pos++];
  }

  readChar(): PatternNode {
    const start = this.pos;
    const value = this.readCodePoint();
    return { type: 'char', start, end: this.pos, value };
  }

  /** Adds a capturing group and answers its number; a branch reset's shared number keeps one entry. */
  addGroup(name?: string): number {
    const number = ++this.groupCount;
    const entry = this.entries.get(number);
    if (entry) {
      if (entry.name === undefined && name !== undefined) entry.name = name;
    } else {
      const info: GroupInfo = name === undefined ? { number } : { number, name };
      this.entries.set(number, info);
      this.groups.push(info);
    }
    if (name !== undefined) this.openedNames.add(name);
    return number;
  }

  /** A reference's text to a group number: "-n" counts back, "+n" forward (when zero is allowed); null for no group. */
  groupNumber(text: string, allowZero: boolean): number | null {
    const n = parseInt(text.replace(/^[+-]/, ''), 10);
    let number: number;
    if (text.startsWith('-')) number = this.groupCount + 1 - n;
    else if (text.startsWith('+')) number = allowZero ? this.groupCount + n : n;
    else {
      if (allowZero && n === 0) return 0;
      number = n;
    }
    return number >= 1 ? number : null;
  }

  /** Where the next reader's pending nodes begin. */
  pendingBase(): number {
    return this.pendingCount;
  }

  pushPending(node: PatternNode): void {
    this.pending[this.pendingCount++] = node;
  }

  /** The pending nodes from `base` on, as an array of their own, and no longer pending. */
  takePending(base: number): PatternNode[] {
    const pending = this.pending;
    const count = this.pendingCount - base;
    this.pendingCount = base;
    // Most sequences, alternations and classes hold one to three nodes; an array written out is the
    // quickest to make.
    switch (count) {
      case 0:
        return [];
      case 1:
        return [pending[base]];
      case 2:
        return [pending[base], pending[base + 1]];
      case 3:
        return [pending[base], pending[base + 1], pending[base + 2]];
      default:
        return pending.slice(base, base + count);
    }
  }

  /**
   * Adds an item to the sequence whose pending nodes begin at `base`. Plain characters (a `char`
   * without a note) join the run before them, as `mergeLiterals` joins them: the first stays a
   * `char`, and the second turns the run into a `literal`, which the next ones extend.
   */
  addItem(base: number, node: PatternNode): void {
    if (node.type === 'char' && node.note === undefined && this.pendingCount > base) {
      const last = this.pending[this.pendingCount - 1];
      // A sequence holds no literal but those made here, so the one before is a run to extend.
      if (last.type === 'literal') {
        last.end = node.end;
        last.value += node.value;
        return;
      }
      if (last.type === 'char' && last.note === undefined) {
        this.pending[this.pendingCount - 1] = { type: 'literal', start: last.start, end: node.end, value: last.value + node.value };
        return;
      }
    }
    this.pending[this.pendingCount++] = node;
  }

  /** Adds two or more plain characters, read at once, to the sequence whose pending nodes begin at `base`. */
  private addText(base: number, start: number, end: number): void {
    const text = this.src.slice(start, end);
    if (this.pendingCount > base) {
      const last = this.pending[this.pendingCount - 1];
      if (last.type === 'literal') {
        last.end = end;
        last.value += text;
        return;
      }
      if (last.type === 'char' && last.note === undefined) {
        this.pending[this.pendingCount - 1] = { type: 'literal', start: last.start, end, value: last.value + text };
        return;
      }
    }
    this.pending[this.pendingCount++] = { type: 'literal', start, end, value: text };
  }

  /** Rust's ASCII-mode check, for escapes.ts. */
  asciiProblem(node: PatternNode, inClass: boolean): string | undefined {
    return asciiProblem(this, node, inClass);
  }

  // ---- structure

  /** Reads alternatives separated by `|` until a `)` that closes a group being read, or the end. */
  parseDisjunction(branchReset = false): PatternNode {
    const groupBase = this.groupCount;
    let highest = groupBase;
    const base = this.pendingCount;
    let last: PatternNode;
    for (;;) {
      if (branchReset) this.groupCount = groupBase;
      last = this.parseSequence();
      if (branchReset) highest = Math.max(highest, this.groupCount);
      if (!this.quoting && this.src[this.pos] === '|') {
        this.pos++;
        this.pushPending(last);
        continue;
      }
      break;
    }
    if (branchReset) this.groupCount = highest;
    if (this.pendingCount === base) return last;
    this.pushPending(last);
    const alternatives = this.takePending(base);
    return { type: 'alternation', start: alternatives[0].start, end: last.end, alternatives };
  }

  private parseSequence(): PatternNode {
    const start = this.pos;
    const src = this.src;
    const base = this.pendingCount;
    for (;;) {
      if (this.pcre) this.skipIgnored(base);
      if (this.pos >= src.length) break;
      if (!this.quoting) {
        const c = src[this.pos];
        if (c === '|') break;
        if (c === ')') {
          if (this.depth > 0) break;
          this.addItem(base, this.fail(this.pos, this.pos + 1, 'Unmatched closing parenthesis'));
          continue;
        }
        const plainEnd = this.plainRunEnd();
        if (plainEnd - this.pos >= 2) {
          this.addText(base, this.pos, plainEnd);
          this.pos = plainEnd;
          continue;
        }
      }
      this.addItem(base, this.parseTerm());
    }
    return { type: 'sequence', start, end: this.pos, items: this.takePending(base) };
  }

  /**
   * The end of a run of characters that read as themselves, with no quantifier or skipped text
   * after them; the last character before a possible quantifier is left to `parseTerm`.
   */
  private plainRunEnd(): number {
    const src = this.src;
    const extended = this.extended;
    let j = this.pos;
    while (j < src.length) {
      const code = src.charCodeAt(j);
      if (code < 128 ? specialAscii[code] === 1 || (extended && (code === 0x23 || code <= 0x20)) : extended && wideSpace.includes(src[j])) break;
      j++;
    }
    if (j < src.length && this.mayAttach(src.charCodeAt(j))) {
      j--;
      const code = src.charCodeAt(j);
      if (code >= 0xdc00 && code <= 0xdfff && j > this.pos) j--;
    }
    return j;
  }

  /** Whether a character may make the one before it part of a longer term (a quantifier, or text skipped before one). */
  private mayAttach(code: number): boolean {
    return (
      code === 0x2a || code === 0x2b || code === 0x3f || code === 0x7b || code === 0x28 || code === 0x5c ||
      (this.extended && (code === 0x23 || code <= 0x20 || code >= 128))
    );
  }

  /** Ignored text before a term: \Q…\E switches and free-spacing white space and comments. */
  private skipIgnored(base: number): void {
    const src = this.src;
    for (;;) {
      const before = this.pos;
      if (this.quoteFlavor) {
        const backslash = src.charCodeAt(this.pos) === 0x5c;
        if (backslash && src[this.pos + 1] === 'E' && (this.quoting || this.isPcre2)) {
          this.quoting = false;
          this.pos += 2;
          continue;
        }
        if (this.quoting) return;
        if (backslash && src[this.pos + 1] === 'Q') {
          this.quoting = true;
          this.pos += 2;
          continue;
        }
      }
      if (!this.extended) return;
      const space = this.python ? narrowSpace : wideSpace;
      while (this.pos < src.length && space.includes(src[this.pos])) this.pos++;
      if (src[this.pos] === '#') {
        const start = this.pos;
        let end = start + 1;
        while (end < src.length && src[end] !== '\n' && src[end] !== '\r') end++;
        this.pos = end;
        this.addItem(base, { type: 'comment', start, end, text: src.slice(start + 1, end).trim() });
      }
      if (this.pos === before) return;
    }
  }

  /** Text between an atom and its quantifier, or a quantifier and its mark, skipped without a node. */
  private skipBetween(): void {
    if (!this.pcre || (this.go && !this.rust)) return;
    const src = this.src;
    if (this.swift) {
      if (this.extended) while (this.pos < src.length && narrowSpace.includes(src[this.pos])) this.pos++;
      return;
    }
    // Reading on from inside text that was just skipped ends where that skip ended: without this, a
    // long run of skippable text after many atoms would be scanned once per atom.
    if (this.skipFrom < this.pos && this.pos <= this.skipEnd && this.skipExtended === this.extended) {
      this.pos = this.skipEnd;
      return;
    }
    // Outside free spacing only a comment or a \E can be skipped.
    const first = src.charCodeAt(this.pos);
    if (!this.extended && first !== 0x28 && first !== 0x5c) return;
    const from = this.pos;
    const pcreLike = this.isPcre2 || this.dotnet;
    const comments = pcreLike || this.python || this.ruby || this.perl || this.icu;
    const space = this.perl || pcreLike ? wideSpace : narrowSpace;
    for (;;) {
      const before = this.pos;
      if (comments && this.startsWith('(?#')) {
        const close = this.nextIndex(')', this.pos + 3);
        if (close >= 0) {
          this.pos = close + 1;
          continue;
        }
      }
      if (pcreLike) {
        if (this.startsWith('\\Q\\E')) {
          this.pos += 4;
          continue;
        }
        if (this.startsWith('\\E')) {
          this.pos += 2;
          continue;
        }
      }
      if (this.extended) {
        while (this.pos < src.length && space.includes(src[this.pos])) this.pos++;
        if (src[this.pos] === '#') {
          while (this.pos < src.length && src[this.pos] !== '\n' && !(pcreLike && src[this.pos] === '\r')) this.pos++;
        }
      }
      if (this.pos === before) break;
    }
    if (this.pos > from) {
      this.skipFrom = from;
      this.skipEnd = this.pos;
      this.skipExtended = this.extended;
    }
  }

  private parseTerm(): PatternNode {
    const start = this.pos;
    const src = this.src;
    const quoted = this.quoting;
    let atom = this.parseAtom();
    if (this.perl && this.pos - start === 2 && src[start] === '\\' && isAsciiLetter(src[start + 1])) {
      this.letterEscapeEnd = this.pos;
    }
    if (this.rust && this.ascii) {
      const problem = asciiProblem(this, atom, false);
      if (problem) atom = this.error(atom.start, problem, atom.end);
    }
    if (this.icu) {
      const what = icuUnrepeatable(atom);
      if (what) {
        const save = this.pos;
        this.skipBetween();
        if (this.parseQuantifier()) return this.error(start, `ICU can’t repeat ${what}`);
        this.pos = save;
      }
    }
    if (this.java && !this.icu && atom.type === 'flags' && src[this.pos] === '{') {
      if (this.parseQuantifier()) {
        atom.end = this.pos;
        return atom;
      }
    }
    if (this.swift && swiftUnquantifiable(atom)) {
      const save = this.pos;
      if (this.parseQuantifier()) return this.error(start, 'Expression is not quantifiable');
      this.pos = save;
    }
    if (atom.type === 'comment' || atom.type === 'flags' || atom.type === 'callout' || (atom.type === 'verb' && !this.perl)) {
      return atom;
    }
    if (quoted) {
      if (!this.startsWith('\\E')) return atom;
      this.pos += 2;
      this.quoting = false;
      if (this.swift) {
        const from = this.pos;
        const q = this.parseQuantifier();
        if (q) return this.error(from, `Quantifier '${src.slice(q.start, this.pos)}' must appear after expression`);
        return atom;
      }
    }
    const atomEnd = this.pos;
    this.skipBetween();
    const q = this.parseQuantifier();
    if (!q) {
      this.pos = atomEnd;
      return atom;
    }
    if (q.error) return this.error(start, q.error);
    if (this.dotnet && !q.lazy && src[this.pos] === '+') {
      this.pos++;
      return this.error(start, '.NET has no possessive quantifiers like a++; use an atomic group: (?>a+)');
    }
    let node: QuantifiedNode = this.quantified(start, q, atom);
    if (this.perl && q.max !== null && q.max < q.min) {
      if (q.lazy || q.possessive) return this.error(start, 'Quantifier follows nothing');
      const next = src[this.pos];
      if (next === '*' || next === '+' || next === '?') return this.fail(start, this.pos + 1, 'Quantifier follows nothing');
    }
    if (!this.pcre || (this.go && !this.rust)) {
      // JavaScript, Go and RE2 refuse a quantifier on a quantifier, and have no possessive forms:
      // say so of the two together rather than of the second alone ("nothing to repeat").
      const first = src.slice(q.start, this.pos);
      const lazy = q.lazy;
      const save = this.pos;
      this.skipBetween();
      const from = this.pos;
      if (this.parseQuantifier()) {
        const second = src.slice(from, this.pos);
        const both = first + second;
        return this.error(
          start,
          second === '+' && !lazy
            ? `“${both}” is a possessive quantifier, which this flavor doesn’t have: write “${first}”`
            : `“${both}”: a quantifier can’t follow another; to repeat a repetition, put it in a group, as (?:…${first})${second}`,
        );
      }
      this.pos = save;
    }
    if (this.perl || this.icu) {
      const save = this.pos;
      this.skipBetween();
      if (this.parseQuantifier()) {
        return this.error(start, this.icu ? 'ICU can’t repeat a repetition: put it in a group, as (?:a*)+' : 'Nested quantifiers');
      }
      this.pos = save;
    }
    if (this.rust || this.ruby) {
      let wraps = 0;
      for (;;) {
        const save = this.pos;
        if (this.ruby) this.skipBetween();
        const again = this.parseQuantifier();
        if (!again) {
          this.pos = save;
          break;
        }
        if (again.error) return this.error(start, again.error);
        if (this.nesting + ++wraps >= maxNesting) {
          while (this.parseQuantifier());
          return this.error(start, nestingMessage);
        }
        node = this.quantified(start, again, node, false);
      }
    }
    return node;
  }

  private quantified(start: number, q: Quantifier, target: PatternNode, possessive = q.possessive): QuantifiedNode {
    const end = this.pos;
    const quantifier = { start: q.start, end };
    if (possessive) {
      return { type: 'quantified', start, end, min: q.min, max: q.max, lazy: q.lazy, quantifier, target, possessive: true };
    }
    return { type: 'quantified', start, end, min: q.min, max: q.max, lazy: q.lazy, quantifier, target };
  }

  /**
   * Reads `*`, `+`, `?` or the flavor's brace form, then its lazy or possessive mark; null (position
   * kept) when none. The answer is the parser's one quantifier record, good until the next read.
   */
  private parseQuantifier(): Quantifier | null {
    const src = this.src;
    const start = this.pos;
    const c = src[start];
    let min: number;
    let max: number | null;
    let brace = false;
    let exact = false;
    let error: string | undefined;
    if (c === '*') {
      min = 0;
      max = null;
    } else if (c === '+') {
      min = 1;
      max = null;
    } else if (c === '?') {
      min = 0;
      max = 1;
    } else if (c === '{') {
      const re = this.python
        ? braceForms.python
        : this.rust
          ? braceForms.rust
          : this.isPcre2 || this.ruby || this.perl || this.swift
            ? braceForms.spaced
            : braceForms.plain;
      const m = this.match(re, start);
      if (!m) return null;
      const [, low, comma, high] = m;
      // A brace with neither number is no quantifier; Python alone takes {,} as 0 or more.
      if (!low && !high && !(this.python && comma)) return null;
      min = low ? Number(low) : 0;
      max = comma ? (high ? Number(high) : null) : min;
      brace = true;
      exact = !comma;
      if (this.swift && max !== null && min > max) {
        error = `Range lower bound '${low}' must be less than or equal to upper bound '${high}'`;
      }
      if (this.ruby && (min > 100000 || (max !== null && max > 100000))) error = 'too big number for repeat range';
      this.pos = start + m[0].length;
    } else return null;
    if (!brace) this.pos = start + 1;
    const afterQuantifier = this.pos;
    this.skipBetween();
    const mark = src[this.pos];
    let lazy = false;
    let possessive = false;
    if (this.icu && this.pos !== afterQuantifier && (mark === '?' || mark === '+')) this.pos = afterQuantifier;
    // Onigmo reads a{2}? as a{2} made optional, not as a lazy a{2}: the ? is a quantifier of its own.
    else if (mark === '?' && !(this.ruby && exact)) {
      lazy = true;
      this.pos++;
    } else if (mark === '+' && this.possessiveFlavor() && !(this.ruby && brace)) {
      possessive = true;
      this.pos++;
    } else this.pos = afterQuantifier;
    const q = this.quantifierRead;
    q.start = start;
    q.min = min;
    q.max = max;
    q.lazy = lazy;
    q.possessive = possessive;
    q.error = error;
    return q;
  }

  private possessiveFlavor(): boolean {
    return this.isPcre2 || this.python || this.java || this.ruby || this.perl || this.swift;
  }

  private parseAtom(): PatternNode {
    const src = this.src;
    const start = this.pos;
    if (this.quoting) return this.readChar();
    const c = src[start];
    switch (c) {
      case '(':
        return this.parseGroup();
      case '[': {
        if (this.swift) {
          const m = this.match(/\[:(\^?)([^:\]]{1,256}):\]/y);
          if (m) {
            this.pos = start + m[0].length;
            const negated = m[1] === '^';
            const name = swiftPosixName(m[2]);
            const item: PatternNode = name !== undefined
              ? { type: 'posix', start, end: this.pos, name, negated }
              : { type: 'property', start, end: this.pos, negated, body: m[2] };
            return { type: 'class', start, end: this.pos, negated: false, items: [item], unterminated: false };
          }
        }
        if (this.isPcre2 && src[start + 1] === ':') {
          const m = this.match(/\[:\^?[a-z]+:\]/y);
          if (m) return this.fail(start, start + m[0].length, 'POSIX classes like [:alpha:] work only inside a class: [[:alpha:]]');
        }
        return parseClass(this);
      }
      case '\\':
        return parseEscape(this, false);
      case '.':
        this.pos++;
        return { type: 'dot', start, end: this.pos };
      case '^':
        this.pos++;
        return { type: 'anchor', start, end: this.pos, kind: 'start' };
      case '$':
        this.pos++;
        return { type: 'anchor', start, end: this.pos, kind: 'end' };
      case '*':
      case '+':
      case '?':
        return this.fail(start, start + 1, 'Quantifier with nothing to repeat');
      case '{': {
        if (this.perl) {
          const afterLetterEscape =
            this.letterEscapeEnd === start ||
            (!(this.ignoreCase && !this.locale) && isAsciiLetter(src[start - 1]) && src[start - 2] === '\\');
          if (afterLetterEscape) return this.fail(start, start + 1, 'Unescaped left brace in regex is illegal here');
        } else {
          const re = this.python
            ? leadingBraceForms.python
            : this.isPcre2 || this.ruby || this.swift
              ? leadingBraceForms.spaced
              : leadingBraceForms.plain;
          const m = this.match(re);
          if (m) return this.fail(start, start + m[0].length, 'Quantifier with nothing to repeat');
        }
        if (this.java || this.rust) {
          const name = this.rust ? 'Rust' : 'Java';
          return this.fail(start, start + 1, `${name} reads “{” as the start of a quantifier like {2,3}: write \\{ for the brace itself`);
        }
        if (this.unicode) return this.fail(start, start + 1, 'Unescaped “{” is not allowed in unicode mode');
        break;
      }
      case '}':
        if (this.icu) return this.fail(start, start + 1, 'ICU takes “}” only to close a {2,3}: write \\} for the brace itself');
        if (this.unicode) return this.fail(start, start + 1, 'Unescaped “}” is not allowed in unicode mode');
        break;
      case ']':
        if (this.unicode) return this.fail(start, start + 1, 'Unescaped “]” is not allowed in unicode mode');
        break;
    }
    return this.readChar();
  }

  // ---- groups

  private parseGroup(): PatternNode {
    const start = this.pos;
    if (this.nesting >= maxNesting) return this.fail(start, this.src.length, nestingMessage);
    // The two commonest groups need no flavor's checks.
    const next = this.src[start + 1];
    if (next !== '?' && next !== '*') {
      this.pos = start + 1;
      return this.readGroupBody(start, 'capture', this.saveModes());
    }
    if (next === '?' && this.src[start + 2] === ':') {
      this.pos = start + 3;
      return this.readGroupBody(start, 'noncapture', this.saveModes());
    }
    const problem = this.groupProblem(start);
    if (problem === undefined) return this.readGroup(start);
    if (this.python) {
      const m = this.match(/\(\?[A-Za-z]*\)/y);
      if (m) return this.fail(start, start + m[0].length, problem);
    }
    // Read the refused group once more by PCRE2's rules, only to find where it ends.
    const saved = [this.go, this.rust, this.python, this.dotnet, this.java, this.swift, this.sets] as const;
    this.go = this.rust = this.python = this.dotnet = this.java = this.swift = false;
    this.setDialect();
    this.readGroup(start);
    [this.go, this.rust, this.python, this.dotnet, this.java, this.swift, this.sets] = saved;
    this.setDialect();
    return this.error(start, problem);
  }

  private groupProblem(start: number): string | undefined {
    if (!this.go && !this.python && !this.dotnet && !this.java && !this.swift) return undefined;
    const text = this.src.slice(start, start + 600);
    if (this.go) return goGroupProblem(text, this.rust, this.re2);
    if (this.python) return pythonGroupProblem(text, this.pythonAtStart(start));
    if (this.dotnet) return dotnetGroupProblem(text);
    if (this.java) return javaGroupProblem(text, this.icu);
    return swiftGroupProblem(text);
  }

  /** Where the run of start options `(*…)` at the very start of the pattern ends (found once). */
  private startOptionsEnd(): number {
    if (this.optionsEnd < 0) {
      let p = 0;
      let m: RegExpExecArray | null;
      while ((m = this.match(startOptionToken, p))) p += m[0].length;
      this.optionsEnd = p;
    }
    return this.optionsEnd;
  }

  /** Python: only global mode groups, comments and (verbose) white space stand before this position. */
  private pythonAtStart(at: number): boolean {
    if (this.pythonPrefixEnd < 0) {
      const src = this.src;
      let p = 0;
      let verbose = this.startExtended;
      for (;;) {
        let m = this.match(/\(\?([aiLmsux]+)\)/y, p);
        if (m) {
          if (m[1].includes('x')) verbose = true;
          p += m[0].length;
          continue;
        }
        m = this.match(/\(\?#[^)]*\)/y, p);
        if (m) {
          p += m[0].length;
          continue;
        }
        if (verbose && p < src.length && narrowSpace.includes(src[p])) {
          p++;
          continue;
        }
        if (verbose && src[p] === '#') {
          while (p < src.length && src[p] !== '\n') p++;
          continue;
        }
        break;
      }
      this.pythonPrefixEnd = p;
    }
    return at <= this.pythonPrefixEnd;
  }

  private saveModes(): number {
    return (
      (this.extended ? extendedMode : 0) |
      (this.noAutoCapture ? noAutoCaptureMode : 0) |
      (this.ascii ? asciiMode : 0) |
      (this.ignoreCase ? ignoreCaseMode : 0) |
      (this.locale ? localeMode : 0)
    );
  }

  private restoreModes(modes: number): void {
    this.extended = (modes & extendedMode) !== 0;
    this.noAutoCapture = (modes & noAutoCaptureMode) !== 0;
    this.ascii = (modes & asciiMode) !== 0;
    this.ignoreCase = (modes & ignoreCaseMode) !== 0;
    this.locale = (modes & localeMode) !== 0;
  }

  /** Turns modes on and off as a mode switch's letters say ("i-s", "^x"). */
  applyModes(letters: string): void {
    const dash = letters.indexOf('-');
    const on = dash < 0 ? letters : letters.slice(0, dash);
    const off = dash < 0 ? '' : letters.slice(dash + 1);
    if (on.includes('^')) this.extended = this.noAutoCapture = this.ignoreCase = false;
    for (const c of on) {
      if (c === 'i') this.ignoreCase = true;
      else if (c === '^' || c === 'a' || c === 'd' || c === 'u') this.locale = false;
      else if (c === 'l') this.locale = true;
      else if (c === 'x') this.extended = true;
      else if (c === 'n') this.noAutoCapture = true;
      if (this.rust && c === 'u') this.ascii = false;
    }
    for (const c of off) {
      if (c === 'i') this.ignoreCase = false;
      else if (c === 'x') this.extended = false;
      else if (c === 'n') this.noAutoCapture = false;
      else if (this.rust && c === 'u') this.ascii = true;
    }
  }

  /** The message for `(?letters)` or `(?letters:` that no rule accepted. */
  inlineFlagsProblem(letters: string): string {
    const known = this.inlineLetters();
    const unknown = [...new Set([...letters].filter((c) => c !== '-' && c !== '^' && !known.includes(c)))];
    if (unknown.length === 0) {
      if (!this.pcre) return 'JavaScript sets flags only around a part, as in (?i:…), not from here on';
      return this.modeFormProblem(letters);
    }
    if (this.isPcre2 && unknown.includes('u')) {
      return 'PCRE2 has no inline u flag: turn on u in the flag row instead (it’s PHP’s /u modifier)';
    }
    const plural = unknown.length > 1 ? 's' : '';
    return `${this.flavorName()} has no inline ${unknown.join(', ')} flag${plural}; its inline flags are ${[...known].join(' ')}`;
  }

  /** Why a mode switch of known letters is refused: where its `^` or `-` stands, or that it is empty. */
  private modeFormProblem(letters: string): string {
    const name = this.flavorName();
    const syntax = this.modeSyntax;
    const dash = letters.indexOf('-');
    const off = dash < 0 ? '' : letters.slice(dash + 1);
    if (letters.includes('^')) {
      if (!syntax.caret) return modeFormMessages.noCaret(name);
      if (letters.lastIndexOf('^') > 0) return modeFormMessages.caretLate;
      if (dash >= 0 && !syntax.caretDash) return modeFormMessages.caretDash(name);
    }
    if (off.includes('-') && !syntax.dashes) return modeFormMessages.dashes(name);
    if (dash >= 0 && !/[^-]/.test(off) && !syntax.bareDash) return modeFormMessages.bareDash('(?-i)');
    if (letters === '') return modeFormMessages.empty(name);
    const offLetter = new RegExp(`^${syntax.off}$`);
    const onOnly = [...new Set([...off].filter((c) => c !== '-' && !offLetter.test(c)))];
    if (onOnly.length > 0) return modeFormMessages.onOnly(name, onOnly);
    return 'Unknown group type';
  }

  /** Whether `(?<name>`, `(?'name'` or `(?P<name>` at `start` finds its closing character in reach. */
  private namedOpenerMayClose(start: number): boolean {
    const src = this.src;
    const open = src[start + 2];
    if (open === 'P') return src[start + 3] === '<' && this.closesWithin('>', start + 4, 256);
    const close = open === '<' || open === "'" ? closerOf(open) : '';
    return close !== '' && this.closesWithin(close, start + 3, 256);
  }

  /** The name rule of named groups; undefined when the name is good. */
  private nameProblem(name: string): string | undefined {
    if (name === '') return 'Group name missing';
    // .NET takes a number for a name: the group is then the group of that number.
    if (this.dotnet && /^\d+$/.test(name)) return /^0+$/.test(name) ? 'Capture number cannot be zero.' : undefined;
    if (this.rust) {
      if (rustNameRe.test(name)) return undefined;
      return `“${name}” isn’t a valid group name: Rust takes ASCII letters, digits, _, . and [ ], not starting with a digit`;
    }
    if (!(this.python ? pythonNameRe : nameRe).test(name)) {
      return `“${name}” isn’t a valid group name: use letters, digits and _, not starting with a digit`;
    }
    return undefined;
  }

  private readGroup(start: number): PatternNode {
    if (this.pcre) {
      const whole = this.readWholeForm(start);
      if (whole) return whole;
    }
    let kind: GroupKind = 'capture';
    let name: string | undefined;
    let modifiers: string | undefined;
    let condition: GroupCondition | undefined;
    let balance: string | number | undefined;
    const modes = this.saveModes();
    const src = this.src;
    const pcre = this.pcre;
    let m: RegExpExecArray | null;
    if (this.ruby && this.startsWith('(?~')) {
      kind = 'absent';
      this.pos = start + 3;
    } else if (this.ruby && (m = this.match(/\(\?(?:<([^>=!]{0,256})>|'([^']{0,256})')/y))) {
      name = m[1] ?? m[2];
      const problem = this.nameProblem(name);
      if (problem) return this.fail(start, start + m[0].length, problem);
      kind = 'named';
      this.pos = start + m[0].length;
    } else if (this.ruby && this.match(/\(\?(?:\||\*|<\*|P|&|R\)|[+-]?\d+\)|C)/y)) {
      return this.fail(start, start + 2, 'Unknown group type');
    } else if (pcre && !this.python && !this.ruby && (m = this.match(/\(\*([a-z_]+):/y)) && alphaGroupNames[m[1]]) {
      kind = alphaGroupNames[m[1]];
      this.pos = start + m[0].length;
    } else if (pcre && this.startsWith('(?>')) {
      kind = 'atomic';
      this.pos = start + 3;
    } else if (pcre && this.startsWith('(?|')) {
      kind = 'branchReset';
      this.pos = start + 3;
    } else if (pcre && this.startsWith('(?*')) {
      kind = 'lookahead';
      this.pos = start + 3;
    } else if (pcre && this.startsWith('(?<*')) {
      kind = 'lookbehind';
      this.pos = start + 4;
    } else if (pcre && this.startsWith('(?(')) {
      this.pos = start + 2;
      const c = this.parseCondition(start);
      if (!('kind' in c)) return c;
      kind = 'conditional';
      condition = c;
    } else if (this.dotnet && (m = this.match(/\(\?(?:<((?![=!])[^>-]{0,256})-([^>]{0,256})>|'([^'-]{0,256})-([^']{0,256})')/y))) {
      const other = m[2] ?? m[4];
      const own = m[1] ?? m[3];
      this.pos = start + m[0].length;
      if (!/^(?:[A-Za-z_]\w*|\d+)$/.test(other)) return this.error(start, `“${other}” isn’t a group to balance against`);
      const problem = own === '' ? undefined : this.nameProblem(own);
      if (problem) return this.error(start, problem);
      kind = 'balancing';
      balance = /^\d+$/.test(other) ? Number(other) : other;
      if (own !== '') name = own;
    } else if (pcre && this.namedOpenerMayClose(start) && (m = this.match(/\(\?(?:<(?![=!])([^>]{0,256})>|'([^']{0,256})'|P<([^>]{0,256})>)/y))) {
      name = m[1] ?? m[2] ?? m[3];
      const problem = this.nameProblem(name);
      if (problem) return this.fail(start, start + m[0].length, problem);
      kind = 'named';
      this.pos = start + m[0].length;
    } else if (pcre && (m = this.match(this.modeGroupRe)) && m[3] === ':' && this.takesModes(m)) {
      kind = 'modifiers';
      modifiers = m[1] + (m[2] !== undefined ? `-${m[2]}` : '');
      this.pos = start + m[0].length;
      this.applyModes(modifiers);
    } else if ((m = this.match(/\(\?(?::|=|!|<=|<!)/y))) {
      const opener = m[0].slice(2);
      kind = opener === ':' ? 'noncapture' : opener === '=' ? 'lookahead' : opener === '!' ? 'negLookahead' : opener === '<=' ? 'lookbehind' : 'negLookbehind';
      this.pos = start + m[0].length;
    } else if (!pcre && (m = this.match(/\(\?<([^>]{0,256})>/y))) {
      name = javaScriptGroupName(m[1]);
      if (name === undefined) {
        return this.fail(start, start + m[0].length, `“${m[1]}” isn’t a valid group name: use letters, digits, _ and $, not starting with a digit`);
      }
      kind = 'named';
      this.pos = start + m[0].length;
    } else if (!pcre && (m = this.match(/\(\?([ims]*)(?:-([ims]*))?:/y)) && (m[1] !== '' || (m[2] ?? '') !== '')) {
      kind = 'modifiers';
      modifiers = m[1] + (m[2] !== undefined ? `-${m[2]}` : '');
      this.pos = start + m[0].length;
    } else if (this.startsWith('(?')) {
      m = this.match(/\(\?([A-Za-z^-]*)([):])/y);
      if (m && m[2] === ')' && (pcre || (m[1] !== '' && m[1] !== '-'))) {
        return this.fail(start, start + m[0].length, this.inlineFlagsProblem(m[1]));
      }
      if (m && pcre) {
        // A refused mode group still ends at its own parenthesis: read its body to find it.
        this.pos = start + m[0].length;
        this.readGroupBody(start, 'noncapture', modes);
        return this.error(start, this.inlineFlagsProblem(m[1]));
      }
      return this.fail(start, start + 2, 'Unknown group type');
    } else {
      this.pos = start + 1;
    }

    return this.readGroupBody(start, kind, modes, name, modifiers, condition, balance);
  }

  /** Reads a group's body and closing parenthesis, the opener already read. */
  private readGroupBody(
    start: number,
    kind: GroupKind,
    modes: number,
    name?: string,
    modifiers?: string,
    condition?: GroupCondition,
    balance?: string | number,
  ): PatternNode {
    const src = this.src;
    if (this.noAutoCapture && kind === 'capture') kind = 'noncapture';
    const duplicate =
      kind === 'named' &&
      name !== undefined &&
      (this.python || this.go || this.java || this.swift) &&
      this.namesUsed.has(name);
    if (name !== undefined) this.namesUsed.add(name);
    let number: number | undefined;
    if (kind === 'capture' || kind === 'named' || (kind === 'balancing' && name !== undefined)) number = this.addGroup(name);

    this.depth++;
    this.nesting++;
    let body = this.parseDisjunction(kind === 'branchReset');
    this.depth--;
    this.nesting--;
    this.restoreModes(modes);
    if (this.perl && kind === 'conditional') {
      // Perl keeps the mode switches of the yes branch after the conditional.
      const yes = body.type === 'alternation' ? body.alternatives[0] : body;
      if (yes.type === 'sequence') for (const item of yes.items) if (item.type === 'flags') this.applyModes(item.modifiers);
    }
    let unterminated = true;
    if (src[this.pos] === ')') {
      this.pos++;
      unterminated = false;
    }
    if (kind === 'conditional' && body.type === 'alternation') {
      const alternatives = body.alternatives;
      if (this.perl && condition!.kind === 'define') {
        const branches = this.error(alternatives[1].start, '(?(DEFINE)....) does not allow branches', body.end);
        body = { ...body, alternatives: [alternatives[0], branches] };
      } else if (alternatives.length > 2) {
        const third = alternatives[2];
        const extra = this.error(third.start, 'A conditional group has at most two alternatives: yes|no', third.end);
        body = { ...body, alternatives: [alternatives[0], alternatives[1], extra] };
      }
    }
    if (duplicate) return this.error(start, `The name “${name}” is already used by another group`);
    const end = this.pos;
    // The commonest groups are made whole, with no field added after: each such field costs a
    // further record of its own.
    if (modifiers === undefined && condition === undefined && balance === undefined) {
      if (number === undefined && name === undefined) return { type: 'group', start, end, kind, body, unterminated };
      if (name === undefined) return { type: 'group', start, end, kind, body, unterminated, number };
      if (number !== undefined) return { type: 'group', start, end, kind, body, unterminated, number, name };
    }
    const node: GroupNode = { type: 'group', start, end, kind, body, unterminated };
    if (number !== undefined) node.number = number;
    if (name !== undefined) node.name = name;
    if (modifiers !== undefined) node.modifiers = modifiers;
    if (condition !== undefined) node.condition = condition;
    if (balance !== undefined) node.balance = balance;
    return node;
  }

  /** Group forms read whole: mode switches, verbs, comments, calls, callouts. Null when none fits. */
  private readWholeForm(start: number): PatternNode | null {
    const src = this.src;
    let m: RegExpExecArray | null;
    if (this.perl) {
      const problem = this.perlGroupStartProblem(start);
      if (problem) return this.fail(start, problem.end, problem.message);
      if (this.startsWith('(?[')) return parseExtendedClass(this);
      m = this.match(/\(\?(\^?)([a-z]*(?:-[a-z]*)?)\)/y);
      if (m && (m[2] === '' || m[2].endsWith('-'))) {
        this.pos = start + m[0].length;
        const modifiers = m[1] + m[2];
        this.applyModes(modifiers);
        return { type: 'flags', start, end: this.pos, modifiers };
      }
    }
    if (!this.python && !this.ruby && src[start + 1] === '*') {
      if ((m = this.match(startOptionRe))) {
        const end = start + m[0].length;
        if (start <= this.startOptionsEnd()) {
          this.pos = end;
          return { type: 'verb', start, end, name: m[1] };
        }
        return this.fail(start, end, `(*${m[1]}) works only at the very start of the pattern`);
      }
      if ((m = this.match(verbRe))) {
        this.pos = start + m[0].length;
        const name = m[1] === undefined ? 'MARK' : m[1] === 'F' ? 'FAIL' : m[1];
        const verb: PatternNode = { type: 'verb', start, end: this.pos, name };
        if (m[2] !== undefined) verb.arg = m[2];
        return verb;
      }
      m = this.match(/\(\*[A-Za-z_]+\)/y) ?? this.match(/\(\*([a-z_]+):/y);
      if (m && !(m[1] !== undefined && alphaGroupNames[m[1]])) {
        const text = m[0];
        return this.fail(start, start + text.length, `Unknown verb ${text}${text.endsWith(')') ? '' : '…'}`);
      }
    }
    if (this.startsWith('(?#')) {
      const close = src.indexOf(')', start + 3);
      if (close < 0) return this.fail(start, src.length, 'Missing “)” to close this comment');
      this.pos = close + 1;
      return { type: 'comment', start, end: this.pos, text: src.slice(start + 3, close).trim() };
    }
    if ((m = this.match(this.modeGroupRe)) && m[3] === ')' && this.takesModes(m)) {
      const modifiers = m[1] + (m[2] !== undefined ? `-${m[2]}` : '');
      this.pos = start + m[0].length;
      this.applyModes(modifiers);
      return { type: 'flags', start, end: this.pos, modifiers };
    }
    if (this.ruby) return null;
    if ((m = this.match(/\(\?(R|[+-]?\d+)\)/y))) {
      const end = start + m[0].length;
      const text = m[1];
      let number: number | null;
      if (this.perl && /^[+-]/.test(text)) number = 0;
      else number = text === 'R' ? 0 : this.groupNumber(text, true);
      if (number === null) return this.fail(start, end, 'Reference to a group before the first one');
      this.pos = end;
      return { type: 'recursion', start, end, number };
    }
    if ((m = this.match(/\(\?(?:&|P>)([\p{L}\p{N}_]+)\)/uy))) {
      this.pos = start + m[0].length;
      return { type: 'recursion', start, end: this.pos, name: m[1] };
    }
    if ((m = this.match(/\(\?P=([\p{L}\p{N}\p{XID_Continue}_]+)\)/uy))) {
      this.pos = start + m[0].length;
      return { type: 'backref', start, end: this.pos, name: m[1] };
    }
    if ((m = this.match(calloutRe))) {
      this.pos = start + m[0].length;
      return { type: 'callout', start, end: this.pos, arg: m[1] };
    }
    return null;
  }

  private perlGroupStartProblem(start: number): { end: number; message: string } | undefined {
    let m = this.match(startOptionRe);
    if (!m) {
      m = this.match(/\(\*([A-Za-z_]\w*(?:=[^)]{0,256})?)\)/y);
      if (m && verbNames.has(m[1])) m = null;
    }
    if (m) return { end: start + m[0].length, message: `Unknown '(*...)' construct '${m[1].replace(/=.*$/, '')}'` };
    if (this.startsWith('(*)')) return { end: start + 3, message: "Unknown verb pattern ''" };
    if ((m = this.match(/\(\*(MARK:?|:)\)/y))) {
      return { end: start + m[0].length, message: `Verb pattern '${m[1].startsWith('MARK') ? 'MARK' : ''}' has a mandatory argument` };
    }
    if (this.startsWith('(?C')) return { end: start + 3, message: 'Sequence (?C...) not recognized' };
    if ((m = this.match(/\(\?(J|U|\*|<\*)/y))) {
      return { end: start + m[0].length, message: `Sequence (?${m[1]}...) not recognized` };
    }
    if ((m = this.match(/\(\?(\^?[imnsxpadlu]*(?:-[imnsxpadlu]*)?)[:)]/y))) {
      const message = perlModifierProblem(m[1]);
      if (message) return { end: start + m[0].length, message };
    }
    // A second - or a ^ after the first letter: Perl quotes the switch up to it.
    if ((m = this.match(/\(\?(?:\^-|\^?[imnsxpadlu]*-[imnsxpadlu]*[-^]|(?:\^[imnsxpadlu]*|[imnsxpadlu]+)\^)/y))) {
      return { end: start + m[0].length, message: `Sequence ${m[0]}...) not recognized` };
    }
    return undefined;
  }

  /** Reads the condition of `(?(…)`, the position at its `(`; an error stands in place of the whole group. */
  private parseCondition(groupStart: number): GroupCondition | ErrorNode {
    const cs = this.pos;
    const src = this.src;
    let m: RegExpExecArray | null;
    const done = (fields: Omit<GroupCondition, 'start' | 'end'>, length: number): GroupCondition => {
      this.pos = cs + length;
      return { start: cs, end: this.pos, ...fields };
    };
    if (this.perl) {
      m = this.match(/\((?:[+-]\d+|0+|VERSION[^)]{0,256})\)/y);
      if (!m) {
        m = this.match(/\(([\p{L}_][\p{L}\p{N}_]*)\)/uy);
        if (m && /^(?:DEFINE|R\d*)$/.test(m[1])) m = null;
      }
      if (m) return this.fail(groupStart, cs + m[0].length, 'Unknown switch condition (?(...))');
    }
    // Onigmo tests a group only, as (1), (<name>) or ('name').
    if (this.ruby && !this.match(/\((?:\d+|<[^>]{0,256}>|'[^']{0,256}')\)/y)) {
      const close = src.indexOf(')', cs);
      return this.fail(groupStart, close < 0 ? src.length : close + 1, 'invalid conditional pattern');
    }
    if ((m = this.match(/\(([+-]?\d+)\)/y))) {
      const number = this.groupNumber(m[1], true);
      if (number === null || number === 0) return this.fail(cs, cs + m[0].length, 'Reference to a group before the first one');
      return done({ kind: 'group', number }, m[0].length);
    }
    if ((m = this.match(/\((?:<([^>]{0,256})>|'([^']{0,256})')\)/y))) return done({ kind: 'group', name: m[1] ?? m[2] }, m[0].length);
    if ((m = this.match(/\(R(\d*)\)/y))) {
      return done(m[1] ? { kind: 'recursion', number: Number(m[1]) } : { kind: 'recursion' }, m[0].length);
    }
    if ((m = this.match(/\(R&([^)]{0,256})\)/y))) return done({ kind: 'recursion', name: m[1] }, m[0].length);
    if (this.startsWith('(DEFINE)')) return done({ kind: 'define' }, 8);
    if ((m = this.match(/\(VERSION(>?=)(\d[\d.]*)\)/y))) return done({ kind: 'version', text: m[1] + m[2] }, m[0].length);
    if (this.match(/\((?:\?(?:=|!|<=|<!)|\*(?:pla|nla|plb|nlb|positive_look|negative_look))/y)) {
      const assertion = this.parseGroup();
      if (assertion.type !== 'group') return assertion as ErrorNode;
      return { kind: 'assert', start: cs, end: this.pos, assertion };
    }
    if ((m = this.match(this.python ? /\(([\p{XID_Start}_]\p{XID_Continue}*)\)/uy : /\(([\p{L}_][\p{L}\p{Nd}_]*)\)/uy))) {
      return done({ kind: 'group', name: m[1] }, m[0].length);
    }
    const close = src.indexOf(')', cs);
    return this.fail(groupStart, close < 0 ? src.length : close + 1, 'Unknown condition in (?(…)…)');
  }
}

/** Perl's refusals of mode letters, first problem only. */
export function perlModifierProblem(letters: string): string | undefined {
  const dash = letters.indexOf('-');
  const on = dash < 0 ? letters : letters.slice(0, dash);
  const off = dash < 0 ? '' : letters.slice(dash + 1);
  const charset = 'adlu';
  if (letters.includes('^') && dash >= 0) return 'Sequence (?^-...) not recognized';
  for (const c of off) if (charset.includes(c)) return `Regexp modifier "${c}" may not appear after the "-"`;
  const sets = [...on].filter((c) => charset.includes(c));
  if (sets.length > 0) {
    const other = sets.find((c) => c !== sets[0]);
    if (other) return `Regexp modifiers "${sets[0]}" and "${other}" are mutually exclusive`;
    if (sets[0] === 'a' && sets.length > 2) return 'Regexp modifier "a" may appear a maximum of twice';
    if (sets[0] !== 'a' && sets.length > 1) return `Regexp modifier "${sets[0]}" may not appear twice`;
  }
  return undefined;
}

/** ICU refuses to repeat anchors, mode switches and lookarounds; what it calls the atom, or undefined. */
function icuUnrepeatable(atom: PatternNode): string | undefined {
  if (atom.type === 'anchor' && atom.kind !== 'start' && atom.kind !== 'end') return 'an anchor or boundary';
  if (atom.type === 'flags') return 'a mode switch like (?i)';
  if (atom.type === 'group' && isLookaround(atom)) return 'a lookaround';
  return undefined;
}

function swiftUnquantifiable(atom: PatternNode): boolean {
  return (
    atom.type === 'anchor' ||
    atom.type === 'flags' ||
    (atom.type === 'group' && (atom.kind === 'lookahead' || atom.kind === 'negLookahead'))
  );
}

export function isLookaround(group: GroupNode): boolean {
  return group.kind === 'lookahead' || group.kind === 'negLookahead' || group.kind === 'lookbehind' || group.kind === 'negLookbehind';
}

/**
 * JavaScript's count of the capturing groups in a pattern without u or v: each "(" outside a class
 * that is not followed by "?", or is followed by "?<" and a name. Escapes and classes are skipped.
 */
export function countCapturingGroups(src: string): number {
  let count = 0;
  for (let i = 0; i < src.length; i++) {
    const c = src[i];
    if (c === '\\') i++;
    else if (c === '[') {
      for (i++; i < src.length && src[i] !== ']'; i++) if (src[i] === '\\') i++;
    } else if (c === '(' && (src[i + 1] !== '?' || (src[i + 2] === '<' && src[i + 3] !== '=' && src[i + 3] !== '!'))) count++;
  }
  return count;
}
