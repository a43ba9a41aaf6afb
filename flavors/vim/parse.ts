// The Vim parser: Vim's own regular expressions (regexp.c), read as Vim's
// compiler reads them.
//
// A lexer turns the text into tokens according to the current magic level
// (\v, \m, \M, \V); a recursive descent reads alternation (\|), branches
// joined by \&, concatenations of pieces (an atom and its multi) and atoms.
// Like Vim, the parser stops at the first fault and reports it with Vim's own
// message; the whole tree is then one `error` node from the fault to the end.

import {
  mergeLiterals,
  type ClassItem,
  type ClassNode,
  type CharNode,
  type GroupInfo,
  type GroupKind,
  type ParseResult,
  type PatternNode,
  type PositionNode,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';

/** Vim's messages, by key; `%s` is a backslash or nothing, `%c` one character, `%%` a percent sign. */
export const vimErrorMessages = {
  noPreviousSub: 'E33: No previous substitute regular expression',
  tooManyOpen: 'E51: Too many %s(',
  unmatchedPercentOpen: 'E53: Unmatched %s%(',
  unmatchedOpen: 'E54: Unmatched %s(',
  unmatchedClose: 'E55: Unmatched %s)',
  invalidAfterAt: 'E59: Invalid character after %s@',
  nested: 'E61: Nested %s*',
  nestedChr: 'E62: Nested %s%c',
  invalidUnderscore: 'E63: Invalid use of \\_',
  followsNothing: 'E64: %s%c follows nothing',
  illegalBackref: 'E65: Illegal back reference',
  zParenNotAllowed: 'E66: \\z( not allowed here',
  zRefNotAllowed: 'E67: \\z1 - \\z9 not allowed here',
  invalidAfterZ: 'E68: Invalid character after \\z',
  missingBracket: 'E69: Missing ] after %s%[',
  emptyBrackets: 'E70: Empty %s%[]',
  invalidAfterPercent: 'E71: Invalid character after %s%',
  invalidItem: 'E369: Invalid item in %s%[]',
  syntaxCurlies: 'E554: Syntax error in %s{...}',
  invalidAfterPercent2: 'E678: Invalid character after %s%[dxouU]',
  cannotRepeat: 'E888: (NFA regexp) cannot repeat %s',
  reverseRange: 'E944: Reverse range in character class',
  rangeTooLarge: 'E945: Range too large in character class',
  numberAfterDot: "E1204: No Number allowed after .: '\\%%c'",
  engineAtStart: "E1281: Atom '\\%#=%c' must be at the start of the pattern",
  unicodeTooLarge: 'E1541: Value too large, max Unicode codepoint is U+10FFFF',
  tooManyBrackets: 'E76: Too many [',
  engineChoice: 'E864: \\%#= can only be followed by 0, 1, or 2. The automatic engine will be used',
} as const;

export type VimErrorKey = keyof typeof vimErrorMessages;

/** The class names Vim accepts inside a collection. */
export const vimClassNames: readonly string[] = [
  'alnum', 'alpha', 'backspace', 'blank', 'cntrl', 'digit', 'escape', 'fname', 'graph', 'ident',
  'keyword', 'lower', 'print', 'punct', 'return', 'space', 'tab', 'upper', 'xdigit',
];

/** An interval bound at or above this counts as no bound. */
export const vimNoBound = 2147418112;

/** At most this many capturing groups. */
export const vimMaxGroups = 9;

/** Fills a message template: `%s` once, then the first `%c`, then every `%%`. */
export function vimMessage(key: VimErrorKey, s = '', c = ''): string {
  return vimErrorMessages[key].replace('%s', () => s).replace('%c', () => c).replace(/%%/g, '%');
}

const metaChars = new Set('%&()*+.123456789<=>?@ACDFHIKLMOPSUVWXZ[_acdfhiklmnopsuvwxz{|~');
const levelFourSpecials = new Set('(){%+=?@!&|<>#"\',-:;`/');
const classLetters = new Set('iIkKfFpPsSdDxXoOwWhHaAlLuU');
const switchLevels: Readonly<Record<string, number>> = { v: 4, m: 3, M: 2, V: 1 };
const abbreviations: Readonly<Record<string, string>> = { r: '\r', t: '\t', e: '\u001b', b: '\b' };
const notedChars: Readonly<Record<string, string>> = {
  '\t': 'tab character',
  '\r': 'carriage return character',
  '\u001b': 'escape character',
  '\b': 'backspace character',
};

/** One token: a code point marked special or plain, or the end (`ch` empty). */
interface Token {
  ch: string;
  special: boolean;
  start: number;
  end: number;
}

function isSpecial(t: Token | null, chars: string): boolean {
  return t !== null && t.special && t.ch !== '' && chars.includes(t.ch);
}

class VimFault {
  constructor(
    readonly message: string,
    readonly at: number,
  ) {}
}

/** The lexer's and parser's state that a re-read starts from and returns to. */
interface State {
  pos: number;
  curchr: Token | null;
  nextchr: Token | null;
  prevchr: Token | null;
  prevprevchr: Token | null;
  atStart: boolean;
  prevAtStart: boolean;
  prevchrLen: number;
  npar: number;
}

/** What reading one atom from a given state gave: its fault, or the state behind it. */
interface MemoEntry {
  fault?: VimFault;
  state?: State;
  magic?: number;
  hadEndbrace?: number;
  start?: number;
}

/** Reads a Vim pattern. Never throws. */
export function parseVim(pattern: string): ParseResult {
  const parser = new VimParser(pattern);
  try {
    const root = parser.top();
    addNotes(root);
    return { root, groups: parser.groups };
  } catch (e) {
    if (!(e instanceof VimFault)) throw e;
    const at = Math.min(e.at, pattern.length);
    return {
      root: {
        type: 'sequence',
        start: 0,
        end: pattern.length,
        items: [{ type: 'error', start: at, end: pattern.length, message: e.message }],
      },
      groups: parser.groups.filter((g) => g.number < parser.npar),
    };
  }
}

/** Gives every lone tab, carriage return, escape and backspace `char` its note. */
function addNotes(root: PatternNode): void {
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    switch (node.type) {
      case 'char': {
        const note = notedChars[node.value];
        if (note) node.note = note;
        break;
      }
      case 'sequence':
      case 'optionalSequence':
        for (const item of node.items) stack.push(item);
        break;
      case 'alternation':
        for (const item of node.alternatives) stack.push(item);
        break;
      case 'and':
        for (const item of node.branches) stack.push(item);
        break;
      case 'group':
        stack.push(node.body);
        break;
      case 'quantified':
        stack.push(node.target);
        break;
      case 'class':
        for (const item of node.items) stack.push(item);
        break;
    }
  }
}

class VimParser {
  // Lexer state.
  pos = 0;
  private curchr: Token | null = null;
  private nextchr: Token | null = null;
  private prevchr: Token | null = null;
  private prevprevchr: Token | null = null;
  private atStart = true;
  private prevAtStart = false;
  private afterSlash = 0;
  private prevchrLen = 0;
  private magic = 3;
  private tokenStart = 0;

  // Parser state.
  readonly groups: GroupInfo[] = [];
  npar = 1;
  /** Bit n set: capturing group n is closed. */
  private hadEndbrace = 0;
  private oneExactly = false;
  private depth = 0;
  /** Above 0 while an atom is read again under a changed level; such reads are remembered. */
  private rereading = 0;
  private readonly memo = new Map<string, MemoEntry>();
  /** Where a collection scan that passed a place ended, plus one (0: not scanned yet); made on first use. */
  private skipEnds: Int32Array | null = null;
  /** Where the last `@<=` or `@<!` of the pattern begins, or -1. */
  private readonly lastLookbehind: number;

  constructor(private readonly src: string) {
    this.lastLookbehind = Math.max(src.lastIndexOf('@<='), src.lastIndexOf('@<!'));
  }

  // ---- faults ----

  private fault(key: VimErrorKey, at = this.tokenStart, c = ''): VimFault {
    return new VimFault(vimMessage(key, this.slash(key, c), c), at);
  }

  /** What `%s` becomes for a message at the current level. */
  private slash(key: VimErrorKey, c: string): string {
    switch (key) {
      case 'nested':
        return this.magic >= 3 ? '' : '\\';
      case 'followsNothing':
        return (c === '*' ? this.magic >= 3 : this.magic === 4) ? '' : '\\';
      default:
        return this.magic === 4 ? '' : '\\';
    }
  }

  // ---- the lexer ----

  private peekchr(): Token {
    if (this.curchr === null) {
      const start = this.pos;
      this.curchr =
        start >= this.src.length ? { ch: '', special: false, start, end: start } : this.classify(start);
    }
    this.tokenStart = this.curchr.start;
    return this.curchr;
  }

  private codePointAt(at: number): string {
    return String.fromCodePoint(this.src.codePointAt(at)!);
  }

  /** Classifies the token at `at` by the current level and the tokens before it. */
  private classify(at: number): Token {
    const src = this.src;
    const c = this.codePointAt(at);
    const plain = (): Token => ({ ch: c, special: false, start: at, end: at + c.length });
    const mark = (special: boolean): Token => ({ ch: c, special, start: at, end: at + c.length });
    const magic = this.magic;
    switch (c) {
      case '.':
      case '[':
      case '~':
        return mark(magic >= 3);
      case '*':
        return mark(
          magic >= 3 &&
            !this.atStart &&
            !(this.prevAtStart && isSpecial(this.prevchr, '^')) &&
            (this.afterSlash > 0 || !isSpecial(this.prevchr, '(&|')),
        );
      case '^': {
        const special =
          magic >= 2 &&
          (this.atStart ||
            magic === 4 ||
            isSpecial(this.prevchr, '(|&n') ||
            (this.prevchr?.ch === '(' && isSpecial(this.prevprevchr, '%')));
        if (special) {
          this.atStart = true;
          this.prevAtStart = false;
        }
        return mark(special);
      }
      case '$':
        return mark(magic >= 2 && this.dollarIsSpecial(at));
      case '\\': {
        if (at + 1 >= src.length) return plain();
        const d = src[at + 1];
        if (metaChars.has(d)) {
          this.prevAtStart = this.atStart;
          this.atStart = false;
          this.afterSlash++;
          const inner = this.classify(at + 1);
          this.afterSlash--;
          return { ch: inner.ch, special: !inner.special, start: at, end: inner.end };
        }
        const abbreviation = abbreviations[d];
        if (abbreviation) return { ch: abbreviation, special: false, start: at, end: at + 2 };
        if (magic === 1 && (d === '$' || d === '^')) return { ch: d, special: true, start: at, end: at + 2 };
        const e = this.codePointAt(at + 1);
        return { ch: e, special: false, start: at, end: at + 1 + e.length };
      }
      default:
        return mark(magic === 4 && levelFourSpecials.has(c));
    }
  }

  /** A `$` is the end anchor before the end, `\|`, `\&`, `\)` or `\n` (level switches skipped). */
  private dollarIsSpecial(at: number): boolean {
    if (this.magic === 4) return true;
    const src = this.src;
    let levelFour = false;
    let p = at + 1;
    while (src[p] === '\\' && p + 1 < src.length && 'cCmMvVZ'.includes(src[p + 1])) {
      if (src[p + 1] === 'v') levelFour = true;
      else if ('mMV'.includes(src[p + 1])) levelFour = false;
      p += 2;
    }
    if (p >= src.length) return true;
    if (src[p] === '\\' && p + 1 < src.length && '|&)n'.includes(src[p + 1])) return true;
    return levelFour && '|&)'.includes(src[p]);
  }

  private skipchr(): void {
    let len = this.src[this.pos] === '\\' ? 1 : 0;
    if (this.pos + len < this.src.length) len += this.codePointAt(this.pos + len).length;
    this.pos += len;
    this.prevchrLen = len;
    this.prevAtStart = this.atStart;
    this.atStart = false;
    this.prevprevchr = this.prevchr;
    this.prevchr = this.curchr;
    this.curchr = this.nextchr;
    this.nextchr = null;
  }

  private skipchrKeepstart(): void {
    const as = this.prevAtStart;
    const pr = this.prevchr;
    const prpr = this.prevprevchr;
    this.skipchr();
    this.atStart = as;
    this.prevchr = pr;
    this.prevprevchr = prpr;
  }

  private getchr(): Token {
    const t = this.peekchr();
    this.skipchr();
    return t;
  }

  private ungetchr(): void {
    this.nextchr = this.curchr;
    this.curchr = this.prevchr;
    this.prevchr = this.prevprevchr;
    this.atStart = this.prevAtStart;
    this.prevAtStart = false;
    this.pos -= this.prevchrLen;
  }

  /** Decimal digits read from the text itself; -1 when there are none. */
  private dec(): number {
    const start = this.pos;
    let value = 0;
    while (this.pos < this.src.length && this.src[this.pos] >= '0' && this.src[this.pos] <= '9') {
      value = Math.min(value * 10 + (this.src.charCodeAt(this.pos) - 48), Number.MAX_SAFE_INTEGER);
      this.pos++;
    }
    if (this.pos === start) return -1;
    this.curchr = null;
    return value;
  }

  /** Up to three octal digits, while the value stays below 32; -1 when there are none. */
  private oct(): number {
    let value = 0;
    let i = 0;
    for (; i < 3 && value < 0o40; i++) {
      const c = this.src[this.pos];
      if (c === undefined || c < '0' || c > '7') break;
      value = value * 8 + Number(c);
      this.pos++;
    }
    if (i === 0) return -1;
    this.curchr = null;
    return value;
  }

  /** Up to `n` hexadecimal digits; -1 when there are none. */
  private hex(n: number): number {
    let value = 0;
    let i = 0;
    for (; i < n; i++) {
      const c = this.src[this.pos];
      if (c === undefined || !/[0-9a-fA-F]/.test(c)) break;
      value = value * 16 + parseInt(c, 16);
      this.pos++;
    }
    if (i === 0) return -1;
    this.curchr = null;
    return value;
  }

  // ---- state for re-reading ----

  private state(): State {
    return {
      pos: this.pos,
      curchr: this.curchr,
      nextchr: this.nextchr,
      prevchr: this.prevchr,
      prevprevchr: this.prevprevchr,
      atStart: this.atStart,
      prevAtStart: this.prevAtStart,
      prevchrLen: this.prevchrLen,
      npar: this.npar,
    };
  }

  private restore(s: State): void {
    this.pos = s.pos;
    this.curchr = s.curchr;
    this.nextchr = s.nextchr;
    this.prevchr = s.prevchr;
    this.prevprevchr = s.prevprevchr;
    this.atStart = s.atStart;
    this.prevAtStart = s.prevAtStart;
    this.prevchrLen = s.prevchrLen;
    this.npar = s.npar;
    // Capturing groups are numbered 1, 2, 3 … in order, so the list follows from `npar`.
    this.groups.length = Math.min(this.groups.length, s.npar - 1);
    while (this.groups.length < s.npar - 1) this.groups.push({ number: this.groups.length + 1 });
  }

  private memoKey(): string {
    const tok = (t: Token | null) => (t === null ? '-' : `${t.special ? '!' : ''}${t.ch}`);
    return [
      this.pos,
      this.magic,
      tok(this.curchr),
      tok(this.nextchr),
      tok(this.prevchr),
      tok(this.prevprevchr),
      this.atStart ? 1 : 0,
      this.prevAtStart ? 1 : 0,
      this.prevchrLen,
      this.npar,
      this.hadEndbrace,
      this.oneExactly ? 1 : 0,
    ].join('|');
  }

  // ---- the grammar ----

  top(): PatternNode {
    if (/^\\%#=[012]/.test(this.src)) this.pos = 5;
    else if (this.src.startsWith('\\%#=')) throw this.fault('engineChoice', 0);
    const root = this.reg('none', this.pos);
    root.start = 0;
    return root;
  }

  private reg(kind: 'none' | 'capture' | 'noncapture', start: number): PatternNode {
    let number: number | undefined;
    if (kind === 'capture') {
      if (this.npar > vimMaxGroups) throw this.fault('tooManyOpen', start);
      number = this.npar++;
      this.groups.push({ number });
    }
    if (kind !== 'none') {
      if (this.depth >= maxNesting) throw new VimFault(nestingMessage, start);
      this.depth++;
    }
    const branches = [this.regbranch()];
    while (isSpecial(this.peekchr(), '|')) {
      this.skipchr();
      branches.push(this.regbranch());
    }
    let body: PatternNode =
      branches.length === 1
        ? branches[0]
        : { type: 'alternation', start: branches[0].start, end: this.peekchr().start, alternatives: branches };
    // A body (and the root) is a sequence or an alternation; a lone `\&` branch goes inside a sequence.
    if (body.type === 'and') body = { type: 'sequence', start: body.start, end: body.end, items: [body] };
    if (kind === 'none') {
      const t = this.peekchr();
      if (t.ch !== '') throw this.fault('unmatchedClose', t.start);
      return body;
    }
    this.depth--;
    const close = this.getchr();
    if (!isSpecial(close, ')')) {
      throw this.fault(kind === 'noncapture' ? 'unmatchedPercentOpen' : 'unmatchedOpen', start);
    }
    const node: PatternNode = {
      type: 'group',
      start,
      end: close.end,
      kind: kind as GroupKind,
      body,
      unterminated: false,
    };
    if (number !== undefined) {
      node.number = number;
      this.hadEndbrace |= 1 << number;
    }
    return node;
  }

  private regbranch(): PatternNode {
    const branches = [this.regconcat()];
    while (isSpecial(this.peekchr(), '&')) {
      this.skipchr();
      branches.push(this.regconcat());
    }
    if (branches.length === 1) return branches[0];
    return { type: 'and', start: branches[0].start, end: this.peekchr().start, branches };
  }

  private regconcat(): PatternNode {
    const start = this.peekchr().start;
    const items: PatternNode[] = [];
    for (;;) {
      const t = this.peekchr();
      if (t.ch === '' || isSpecial(t, '|&)')) break;
      if (isSpecial(t, 'ZcCvmMV')) {
        this.skipchrKeepstart();
        items.push({ type: 'flags', start: t.start, end: t.end, modifiers: t.ch });
        const level = switchLevels[t.ch];
        if (level !== undefined) {
          this.magic = level;
          this.curchr = null;
        }
        continue;
      }
      items.push(this.regpiece());
    }
    return { type: 'sequence', start, end: this.peekchr().start, items: mergeLiterals(items) };
  }

  private regpiece(): PatternNode {
    const before = this.state();
    const levelBefore = this.magic;
    const atom = this.regatomRemembered();
    const op = this.peekchr();
    if (!isSpecial(op, '@=?*+{')) return atom;
    const levelAfter = this.magic;
    this.skipchr();
    let node: PatternNode;
    let reread = false;
    switch (op.ch) {
      case '@':
        node = this.lookaround(atom, op);
        break;
      case '{': {
        const limits = this.readLimits();
        node = this.quantified(atom, op.start, limits.min, limits.max, limits.lazy);
        reread = limits.max !== 0 && !(limits.min === 0 && limits.max === null);
        break;
      }
      case '*':
        node = this.quantified(atom, op.start, 0, null, false);
        break;
      case '+':
        node = this.quantified(atom, op.start, 1, null, false);
        reread = true;
        break;
      default:
        node = this.quantified(atom, op.start, 0, 1, false);
    }
    if (reread && levelAfter !== levelBefore) this.readAgain(before, op.ch === '+');
    const next = this.peekchr();
    if (isSpecial(next, '@=?*+{')) {
      throw next.ch === '*' ? this.fault('nested', next.start) : this.fault('nestedChr', next.start, next.ch);
    }
    return node;
  }

  /**
   * Reads the atom again from the state before it under the level now in
   * force, as Vim's NFA compiler does for \+ and intervals; only a fault in
   * that reading counts. For \+ its first token is classified afresh.
   */
  private readAgain(before: State, fresh: boolean): void {
    const after = this.state();
    this.restore(before);
    if (fresh) this.curchr = null;
    this.rereading++;
    try {
      this.regatomRemembered();
    } finally {
      this.rereading--;
    }
    this.restore(after);
    this.curchr = null;
  }

  /** `regatom`, remembered by its starting state while re-reading, so that nested re-reads stay linear. */
  private regatomRemembered(): PatternNode {
    if (this.rereading === 0) return this.regatom();
    const key = this.memoKey();
    const known = this.memo.get(key);
    if (known) {
      if (known.fault) throw known.fault;
      this.restore(known.state!);
      this.magic = known.magic!;
      this.hadEndbrace = known.hadEndbrace!;
      return { type: 'sequence', start: known.start!, end: known.state!.pos, items: [] };
    }
    try {
      const node = this.regatom();
      this.memo.set(key, { state: this.state(), magic: this.magic, hadEndbrace: this.hadEndbrace, start: node.start });
      return node;
    } catch (e) {
      if (e instanceof VimFault) this.memo.set(key, { fault: e });
      throw e;
    }
  }

  private quantified(atom: PatternNode, qStart: number, min: number, max: number | null, lazy: boolean): PatternNode {
    return {
      type: 'quantified',
      start: atom.start,
      end: this.pos,
      min,
      max,
      lazy,
      quantifier: { start: qStart, end: this.pos },
      target: atom,
    };
  }

  private lookaround(atom: PatternNode, op: Token): PatternNode {
    const n = this.dec();
    let kind: GroupKind | undefined;
    const t = this.getchr();
    if (t.ch === '=') kind = 'lookahead';
    else if (t.ch === '!') kind = 'negLookahead';
    else if (t.ch === '>') kind = 'atomic';
    else if (t.ch === '<') {
      const u = this.getchr();
      if (u.ch === '=') kind = 'lookbehind';
      else if (u.ch === '!') kind = 'negLookbehind';
    }
    if (kind === undefined) throw this.fault('invalidAfterAt', op.start);
    const body: PatternNode = { type: 'sequence', start: atom.start, end: atom.end, items: [atom] };
    const node: PatternNode = { type: 'group', start: atom.start, end: this.pos, kind, body, unterminated: false };
    if (n > 0) node.limit = n;
    return node;
  }

  /** The inside of an interval, read from behind `{`. */
  private readLimits(): { min: number; max: number | null; lazy: boolean } {
    const src = this.src;
    let lazy = false;
    if (src[this.pos] === '-') {
      lazy = true;
      this.pos++;
    }
    this.curchr = null;
    const firstIsDigit = src[this.pos] >= '0' && src[this.pos] <= '9';
    let min = Math.max(this.dec(), 0);
    let max: number;
    if (src[this.pos] === ',') {
      this.pos++;
      const n = this.dec();
      max = n < 0 ? vimNoBound : n;
    } else {
      max = firstIsDigit ? min : vimNoBound;
    }
    if (src[this.pos] === '\\') this.pos++;
    if (src[this.pos] !== '}') throw this.fault('syntaxCurlies', this.pos);
    this.curchr = null;
    this.skipchr();
    if (min > max) [min, max] = [max, min];
    return { min, max: max >= vimNoBound ? null : max, lazy: lazy && min !== max };
  }

  private regatom(): PatternNode {
    const savePrevAtStart = this.prevAtStart;
    const t = this.getchr();
    const start = t.start;
    if (!t.special) return { type: 'char', start, end: this.pos, value: t.ch };
    switch (t.ch) {
      case '^':
        return { type: 'anchor', start, end: t.end, kind: 'start' };
      case '$':
        return { type: 'anchor', start, end: t.end, kind: 'end' };
      case '<':
        return { type: 'anchor', start, end: t.end, kind: 'wordStart' };
      case '>':
        return { type: 'anchor', start, end: t.end, kind: 'wordEnd' };
      case '_':
        return this.underscore(start);
      case '.':
        return { type: 'dot', start, end: t.end };
      case 'n':
        return { type: 'char', start, end: this.pos, value: '\n' };
      case '(':
        if (this.oneExactly) throw this.fault('invalidItem', start);
        return this.reg('capture', start);
      case '=':
      case '?':
      case '+':
      case '@':
      case '{':
      case '*':
        throw this.fault('followsNothing', start, t.ch);
      case '~':
        throw this.fault('noPreviousSub');
      case 'z':
        return this.afterZ(start);
      case '%':
        return this.percent(start, savePrevAtStart);
      case '[':
        return this.collection(start, false);
      case '|':
      case '&':
      case ')':
        if (this.oneExactly) throw this.fault('invalidItem', start);
        return { type: 'char', start, end: this.pos, value: t.ch };
    }
    if (t.ch >= '1' && t.ch <= '9') {
      const number = Number(t.ch);
      if ((this.hadEndbrace & (1 << number)) === 0 && this.lastLookbehind < this.pos) {
        throw this.fault('illegalBackref');
      }
      return { type: 'backref', start, end: t.end, number };
    }
    if (classLetters.has(t.ch)) return { type: 'shorthand', start, end: t.end, letter: t.ch };
    return { type: 'char', start, end: this.pos, value: t.ch };
  }

  private underscore(start: number): PatternNode {
    const t = this.getchr();
    switch (t.ch) {
      case '^':
        return { type: 'anchor', start, end: t.end, kind: 'start' };
      case '$':
        return { type: 'anchor', start, end: t.end, kind: 'end' };
      case '[':
        return this.collection(start, true);
      case '.':
        return { type: 'dot', start, end: t.end, newline: true };
    }
    if (t.ch !== '' && classLetters.has(t.ch)) {
      return { type: 'shorthand', start, end: t.end, letter: t.ch, newline: true };
    }
    throw this.fault('invalidUnderscore');
  }

  private afterZ(start: number): PatternNode {
    const t = this.getchr();
    if (t.ch !== 's' && t.ch !== 'e') {
      // \z( and \z1 … \z9 belong to syntax patterns, and Vim says so.
      if (t.ch === '(') throw this.fault('zParenNotAllowed');
      if (t.ch >= '1' && t.ch <= '9') throw this.fault('zRefNotAllowed');
      throw this.fault('invalidAfterZ');
    }
    const node: PatternNode = { type: 'anchor', start, end: t.end, kind: t.ch === 's' ? 'keep' : 'matchEnd' };
    const next = this.peekchr();
    if (isSpecial(next, '*+{')) {
      throw new VimFault(vimMessage('cannotRepeat', t.ch === 's' ? '\\zs' : '\\ze'), next.start);
    }
    return node;
  }

  /** What follows `\%`, whose atom begins at `start`. */
  private percent(start: number, savePrevAtStart: boolean): PatternNode {
    const t = this.getchr();
    const c = t.ch;
    const position = (fields: Omit<PositionNode, 'type' | 'start' | 'end'>): PatternNode => ({
      type: 'position',
      start,
      end: this.pos,
      ...fields,
    });
    switch (c) {
      case '(':
        if (this.oneExactly) throw this.fault('invalidItem', start);
        return this.reg('noncapture', start);
      case '^':
        return { type: 'anchor', start, end: t.end, kind: 'textStart' };
      case '$':
        return { type: 'anchor', start, end: t.end, kind: 'textEnd' };
      case '#': {
        const d = this.src[this.pos + 1];
        if (this.src[this.pos] === '=' && (d === '0' || d === '1' || d === '2')) {
          throw this.fault('engineAtStart', this.tokenStart, d);
        }
        return position({ kind: 'cursor', compare: '' });
      }
      case 'V':
        return position({ kind: 'visual', compare: '' });
      case 'C':
        return position({ kind: 'composing', compare: '' });
      case '[':
        if (this.oneExactly) throw this.fault('invalidItem', start);
        return this.optionalSequence(start);
      case 'd':
      case 'o':
      case 'x':
      case 'u':
      case 'U':
        return this.numericChar(start, c);
    }
    if (!(c >= '0' && c <= '9') && c !== '<' && c !== '>' && c !== "'" && c !== '.') {
      throw this.fault('invalidAfterPercent');
    }
    return this.positionItem(start, c, savePrevAtStart);
  }

  private numericChar(start: number, letter: string): PatternNode {
    const value =
      letter === 'd' ? this.dec() : letter === 'o' ? this.oct() : this.hex(letter === 'x' ? 2 : letter === 'u' ? 4 : 8);
    if (value < 0 || value > 2147483647) throw this.fault('invalidAfterPercent2');
    const node: CharNode = { type: 'char', start, end: this.pos, value: '' };
    if (value === 0) node.value = '\n';
    else if (value > 0x10ffff) {
      node.value = '\ufffd';
      node.note = 'beyond Unicode';
    } else node.value = String.fromCodePoint(value);
    return node;
  }

  /** `\%23l`, `\%<'m`, `\%.c` and the like; `c` is the token after `\%`. */
  private positionItem(start: number, first: string, savePrevAtStart: boolean): PatternNode {
    // After the first character, Vim compares raw tokens: a special `'` or digit is neither.
    let t: Token = { ch: first, special: false, start, end: this.pos };
    const compare: '' | '<' | '>' = first === '<' || first === '>' ? first : '';
    if (compare !== '') t = this.getchr();
    let cur = false;
    if (t.ch === '.') {
      cur = true;
      t = this.getchr();
    }
    let value = 0;
    let digits = false;
    while (!t.special && t.ch >= '0' && t.ch <= '9' && t.ch.length === 1) {
      digits = true;
      value = Math.min(value * 10 + Number(t.ch), Number.MAX_SAFE_INTEGER);
      t = this.getchr();
    }
    const c = t.special ? '' : t.ch;
    if (c === "'" && !digits) {
      // Vim takes whatever follows as the mark, nothing at the end included.
      const m = this.getchr();
      return { type: 'position', start, end: this.pos, kind: 'mark', compare, mark: m.ch };
    }
    if (c === 'l' || c === 'c' || c === 'v') {
      // As Vim, a dot followed by a zero passes.
      if (cur && value > 0) throw this.fault('numberAfterDot', this.tokenStart, c);
      // A position needs its number or the cursor's dot.
      if (!cur && !digits) throw this.fault('invalidAfterPercent');
      const kind = c === 'l' ? 'line' : c === 'c' ? 'column' : 'vcolumn';
      const node: PositionNode = { type: 'position', start, end: this.pos, kind, compare };
      if (cur) node.cursor = true;
      else node.value = value;
      if (c === 'l' && savePrevAtStart) this.atStart = true;
      return node;
    }
    throw this.fault('invalidAfterPercent');
  }

  private optionalSequence(start: number): PatternNode {
    const items: PatternNode[] = [];
    for (;;) {
      const t = this.getchr();
      if (t.ch === '') throw this.fault('missingBracket', start);
      if (t.ch === ']' && !t.special) break;
      this.ungetchr();
      this.oneExactly = true;
      try {
        items.push(this.regatomRemembered());
      } finally {
        this.oneExactly = false;
      }
    }
    if (items.length === 0) throw this.fault('emptyBrackets', start);
    return { type: 'optionalSequence', start, end: this.pos, items };
  }

  // ---- collections ----

  /**
   * A collection whose `[` (or `\_[`) begins at `start`, read from `pos`.
   * Without a closing `]` it is no collection: a plain `[`.
   */
  private collection(start: number, newline: boolean): PatternNode {
    const close = this.skipAnyof(this.pos);
    if (this.src[close] !== ']') return { type: 'char', start, end: this.pos, value: '[' };
    const src = this.src;
    let p = this.pos;
    let negated = false;
    if (src[p] === '^') {
      negated = true;
      p++;
    }
    const items: ClassItem[] = [];
    let matchesNewline = newline;
    /** The last single character read, while it may start a range. */
    let rangeStart: CharNode | null = null;
    if (src[p] === ']' || src[p] === '-') {
      rangeStart = { type: 'char', start: p, end: p + 1, value: src[p] };
      items.push(rangeStart);
      p++;
    }
    const single = (at: number, value: string, end: number): CharNode => ({ type: 'char', start: at, end, value });
    // Items are read as Vim reads them, up to a `]`; that is the `]` found above but after
    // a range that ends in `[.x.]` reaching past it.
    while (p < src.length && src[p] !== ']') {
      const at = p;
      const c = src[p];
      if (c === '-') {
        p++;
        const plainDash =
          p >= src.length || src[p] === ']' || rangeStart === null || (src[p] === '\\' && src[p + 1] === 'n');
        if (plainDash) {
          rangeStart = single(at, '-', p);
          items.push(rangeStart);
          continue;
        }
        const from: CharNode = rangeStart!;
        let to: CharNode;
        const element = this.collatingElement(p);
        if (element) {
          to = single(p, element.value, element.end);
        } else {
          const e = this.codePointAt(p);
          to = single(p, e, p + e.length);
          if (e === '\\') {
            const numeric = this.collectionNumber(p);
            if (numeric) to = numeric;
          }
        }
        p = to.end;
        const a = from.value.codePointAt(0)!;
        const b = to.value.codePointAt(0)!;
        if (a > b) throw this.fault('reverseRange', from.start);
        if ((a > 127 || b > 127) && b > a + 256) throw this.fault('rangeTooLarge', from.start);
        items[items.length - 1] = { type: 'range', start: from.start, end: to.end, from, to };
        rangeStart = null;
        continue;
      }
      if (c === '\\' && p + 1 < src.length) {
        const d = src[p + 1];
        if (d === 'n') {
          if (!negated) matchesNewline = true;
          p += 2;
          rangeStart = null;
          continue;
        }
        if ('doxuU'.includes(d)) {
          const numeric = this.collectionNumber(p);
          if (numeric) {
            items.push(numeric);
            rangeStart = numeric;
            p = numeric.end;
            continue;
          }
          rangeStart = single(p, '\\', p + 1);
          items.push(rangeStart);
          p++;
          continue;
        }
        if (']^-\\'.includes(d) || abbreviations[d]) {
          rangeStart = single(p, abbreviations[d] ?? d, p + 2);
          items.push(rangeStart);
          p += 2;
          continue;
        }
      }
      if (c === '[') {
        const named = this.className(p);
        if (named) {
          items.push({ type: 'posix', start: p, end: named.end, name: named.name, negated: false });
          p = named.end;
          rangeStart = null;
          continue;
        }
        const equivalence = this.equivalenceClass(p);
        if (equivalence) {
          items.push({ type: 'equivalence', start: p, end: equivalence.end, value: equivalence.value });
          p = equivalence.end;
          rangeStart = null;
          continue;
        }
        const element = this.collatingElement(p);
        if (element) {
          items.push(single(p, element.value, element.end));
          p = element.end;
          rangeStart = null;
          continue;
        }
      }
      const value = this.codePointAt(p);
      rangeStart = single(p, value, p + value.length);
      items.push(rangeStart);
      p += value.length;
    }
    if (src[p] !== ']') throw this.fault('tooManyBrackets', p);
    this.pos = p;
    this.curchr = null;
    this.skipchr();
    const node: ClassNode = { type: 'class', start, end: this.pos, negated, items, unterminated: false };
    if (matchesNewline) node.newline = true;
    return node;
  }

  /** Where the collection that begins at `from` (behind `[`) closes, by Vim's skip rule; at `]` or the end. */
  private skipAnyof(from: number): number {
    const src = this.src;
    let p = from;
    if (src[p] === '^') p++;
    if (src[p] === ']' || src[p] === '-') p++;
    // Scans that pass a place scanned before end where that scan ended, so many `[` stay linear.
    const ends = (this.skipEnds ??= new Int32Array(src.length + 1));
    const visited: number[] = [];
    let end = -1;
    while (p < src.length && src[p] !== ']') {
      if (ends[p] !== 0) {
        end = ends[p] - 1;
        break;
      }
      visited.push(p);
      const code = src.codePointAt(p)!;
      if (code > 0x7f) {
        p += code > 0xffff ? 2 : 1;
      } else if (src[p] === '-') {
        p++;
        if (p < src.length && src[p] !== ']') p += this.codePointAt(p).length;
      } else if (src[p] === '\\' && p + 1 < src.length && ']^-n\\rtebdoxuU'.includes(src[p + 1])) {
        p += 2;
      } else if (src[p] === '[') {
        const item = this.className(p) ?? this.equivalenceClass(p) ?? this.collatingElement(p);
        p = item ? item.end : p + 1;
      } else {
        p++;
      }
    }
    if (end < 0) end = p;
    for (const at of visited) ends[at] = end + 1;
    return end;
  }

  private className(at: number): { name: string; end: number } | null {
    if (this.src[at + 1] !== ':') return null;
    for (const name of vimClassNames) {
      if (this.src.startsWith(name + ':]', at + 2)) return { name, end: at + 2 + name.length + 2 };
    }
    return null;
  }

  private equivalenceClass(at: number): { value: string; end: number } | null {
    return this.bracketed(at, '=');
  }

  private collatingElement(at: number): { value: string; end: number } | null {
    return this.bracketed(at, '.');
  }

  /** `[=x=]` or `[.x.]` with x one code point. */
  private bracketed(at: number, mark: string): { value: string; end: number } | null {
    const src = this.src;
    if (src[at] !== '[' || src[at + 1] !== mark || at + 2 >= src.length) return null;
    const value = this.codePointAt(at + 2);
    const after = at + 2 + value.length;
    if (src[after] !== mark || src[after + 1] !== ']') return null;
    return { value, end: after + 2 };
  }

  /** `\d`, `\o`, `\x`, `\u`, `\U` with digits inside a collection, at the backslash `at`; null without digits. */
  private collectionNumber(at: number): CharNode | null {
    const letter = this.src[at + 1];
    if (letter === undefined || !'doxuU'.includes(letter)) return null;
    const saved = this.pos;
    this.pos = at + 2;
    const value =
      letter === 'd' ? this.dec() : letter === 'o' ? this.oct() : this.hex(letter === 'x' ? 2 : letter === 'u' ? 4 : 8);
    const end = this.pos;
    this.pos = saved;
    if (value < 0) return null;
    if (value >= 2147483647) throw this.fault('unicodeTooLarge', at);
    const char = value === 0 ? '\n' : String.fromCodePoint(Math.min(value, 0x10ffff));
    return { type: 'char', start: at, end, value: char };
  }
}
