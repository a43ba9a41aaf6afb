// The POSIX parser: extended (ERE) and basic (BRE) regular expressions as the
// POSIX engine's regcomp reads them, GNU additions included (\w, \s, \d and
// their capitals, word anchors, \| \+ \? in BRE, character escapes).
//
// One parser serves both grammars; the BRE switch only changes how the
// operators are written. Parsing never fails: a fault becomes an `error`
// node with a plain sentence and reading goes on behind it. An unclosed group
// or bracket expression is marked unterminated rather than reported.

import {
  charLabel,
  mergeLiterals,
  trailingBackslashMessage,
  type AnchorKind,
  type BackrefNode,
  type CharNode,
  type ClassItem,
  type ClassNode,
  type ErrorNode,
  type GroupInfo,
  type ParseResult,
  type PatternNode,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';

/** The class names POSIX accepts inside brackets. */
export const posixBracketClassNames: readonly string[] = [
  'alnum', 'alpha', 'blank', 'cntrl', 'digit', 'graph',
  'lower', 'print', 'punct', 'space', 'upper', 'xdigit',
];

/** The largest count an interval may name. */
export const posixMaxRepeat = 255;

const characterEscapes: Readonly<Record<string, { value: string; note: string }>> = {
  n: { value: '\n', note: 'line feed character' },
  r: { value: '\r', note: 'carriage return character' },
  t: { value: '\t', note: 'tab character' },
  f: { value: '\f', note: 'form feed character' },
  a: { value: '\u0007', note: 'bell character' },
  e: { value: '\u001b', note: 'escape character' },
};

const shorthandLetters = 'wWsSdD';
const anchorEscapes: Readonly<Record<string, AnchorKind>> = {
  b: 'boundary',
  B: 'nonBoundary',
  '<': 'wordStart',
  '>': 'wordEnd',
};

const ereInterval = /\{(\d+)(,(\d*))?\}/y;
const breInterval = /\\\{(\d+)(,(\d*))?\\\}/y;
const bracketClassName = /\[:([a-z]*):\]/y;

interface Quantifier {
  start: number;
  end: number;
  min: number;
  max: number | null;
  /** Set when the quantifier is malformed; the bounds then mean nothing. */
  error?: string;
}

/** Reads a POSIX pattern; `isBre` picks the basic grammar. Never throws. */
export function parsePosix(pattern: string, isBre: boolean): ParseResult {
  const parser = new PosixParser(pattern, isBre);
  const root = parser.disjunction();
  parser.checkBackrefs();
  return { root, groups: parser.groups };
}

class PosixParser {
  pos = 0;
  depth = 0;
  readonly groups: GroupInfo[] = [];
  private readonly backrefs: BackrefNode[] = [];
  private readonly found = new Map<string, number>();

  constructor(
    private readonly src: string,
    private readonly bre: boolean,
  ) {}

  private peek(k = 0): string {
    return this.src[this.pos + k] ?? '';
  }

  private get atEndOfText(): boolean {
    return this.pos >= this.src.length;
  }

  /** An error node from `start` to `pos`; covers at least one unit. */
  private error(start: number, message: string): ErrorNode {
    if (this.pos === start && this.pos < this.src.length) this.pos++;
    return { type: 'error', start, end: this.pos, message };
  }

  private atBar(): boolean {
    return this.bre ? this.peek() === '\\' && this.peek(1) === '|' : this.peek() === '|';
  }

  private atClose(): boolean {
    return this.bre ? this.peek() === '\\' && this.peek(1) === ')' : this.peek() === ')';
  }

  disjunction(): PatternNode {
    const alternatives = [this.sequence()];
    while (this.atBar()) {
      this.pos += this.bre ? 2 : 1;
      alternatives.push(this.sequence());
    }
    if (alternatives.length === 1) return alternatives[0];
    return {
      type: 'alternation',
      start: alternatives[0].start,
      end: this.pos,
      alternatives,
    };
  }

  private sequence(): PatternNode {
    const start = this.pos;
    const items: PatternNode[] = [];
    while (!this.atEndOfText && !this.atBar()) {
      if (this.atClose()) {
        if (this.depth > 0) break;
        if (this.bre) {
          const at = this.pos;
          this.pos += 2;
          items.push(this.error(at, 'Unmatched \\)'));
          continue;
        }
      }
      const atStart =
        items.length === 0 ||
        (this.bre && items.length === 1 && items[0].type === 'anchor' && items[0].kind === 'start');
      items.push(this.term(atStart));
    }
    return { type: 'sequence', start, end: this.pos, items: mergeLiterals(items) };
  }

  private term(atStart: boolean): PatternNode {
    let node = this.atom(atStart);
    if (this.bre && node.type === 'anchor' && node.kind === 'start' && this.peek() === '*') return node;
    for (let wraps = 1; ; wraps++) {
      const q = this.quantifier();
      if (!q) return node;
      if (q.error !== undefined) return { type: 'error', start: node.start, end: q.end, message: q.error };
      if (this.depth + wraps >= maxNesting) {
        while (this.quantifier());
        return { type: 'error', start: node.start, end: this.pos, message: nestingMessage };
      }
      node = {
        type: 'quantified',
        start: node.start,
        end: q.end,
        min: q.min,
        max: q.max,
        lazy: false,
        quantifier: { start: q.start, end: q.end },
        target: node,
      };
    }
  }

  /** Reads a repetition operator at `pos`, or answers null and reads nothing. */
  private quantifier(): Quantifier | null {
    const start = this.pos;
    const c = this.peek();
    if (c === '*') {
      this.pos++;
      return { start, end: this.pos, min: 0, max: null };
    }
    const lead = this.bre ? (c === '\\' ? this.peek(1) : '') : c;
    const step = this.bre ? 2 : 1;
    if (lead === '+' || lead === '?') {
      this.pos += step;
      return lead === '+' ? { start, end: this.pos, min: 1, max: null } : { start, end: this.pos, min: 0, max: 1 };
    }
    if (lead !== '{') return null;
    return this.interval(start);
  }

  private interval(start: number): Quantifier {
    const close = this.bre ? '\\}' : '}';
    const form = this.bre ? breInterval : ereInterval;
    form.lastIndex = start;
    const m = form.exec(this.src);
    if (!m) {
      const next = this.src.indexOf(close, start + (this.bre ? 2 : 1));
      this.pos = next < 0 ? this.src.length : next + close.length;
      const error = this.bre
        ? 'Invalid contents of \\{…: write {2}, {2,} or {2,5}, with backslashes'
        : 'Invalid contents of {…: write {2}, {2,} or {2,5}';
      return { start, end: this.pos, min: 0, max: null, error };
    }
    this.pos += m[0].length;
    const min = Number(m[1]);
    const max = m[2] === undefined ? min : m[3] === '' ? null : Number(m[3]);
    const q: Quantifier = { start, end: this.pos, min, max };
    if (min > posixMaxRepeat || (max !== null && max > posixMaxRepeat)) {
      q.error = 'POSIX allows at most 255 repetitions in {n,m}';
    } else if (max !== null && max < min) {
      q.error = 'The repetition’s range is backwards: the smaller number comes first';
    }
    return q;
  }

  private atom(atStart: boolean): PatternNode {
    const start = this.pos;
    const c = this.peek();
    if (this.bre) {
      if (c === '\\') {
        const d = this.peek(1);
        if (d === '(') return this.group();
        if (d === '{' || (atStart && (d === '+' || d === '?'))) {
          this.pos += 2;
          return this.error(start, 'Repetition with nothing to repeat');
        }
      }
      if (c === '*' && atStart) return this.char(start, '*', 1);
      if (c === '^') return atStart ? this.anchor(start, 'start') : this.char(start, '^', 1);
      if (c === '$') return this.breDollarIsAnchor() ? this.anchor(start, 'end') : this.char(start, '$', 1);
    } else {
      if (c === '(') return this.group();
      if (c === '*' || c === '+' || c === '?' || c === '{') {
        const q = this.quantifier();
        // quantifier() always reads something here: these four characters begin one.
        return { type: 'error', start, end: q!.end, message: q!.error ?? 'Repetition with nothing to repeat' };
      }
      if (c === '^') return this.anchor(start, 'start');
      if (c === '$') return this.anchor(start, 'end');
    }
    if (c === '[') return this.bracket();
    if (c === '.') {
      this.pos++;
      return { type: 'dot', start, end: this.pos };
    }
    if (c === '\\') return this.escape();
    const cp = String.fromCodePoint(this.src.codePointAt(this.pos)!);
    return this.char(start, cp, cp.length);
  }

  private breDollarIsAnchor(): boolean {
    const after = this.src.slice(this.pos + 1, this.pos + 3);
    return this.pos + 1 === this.src.length || after === '\\)' || after === '\\|';
  }

  private char(start: number, value: string, length: number, note?: string): CharNode {
    this.pos = start + length;
    const node: CharNode = { type: 'char', start, end: this.pos, value };
    if (note !== undefined) node.note = note;
    return node;
  }

  private anchor(start: number, kind: AnchorKind): PatternNode {
    this.pos = start + (this.src[start] === '\\' ? 2 : 1);
    return { type: 'anchor', start, end: this.pos, kind };
  }

  private group(): PatternNode {
    const start = this.pos;
    if (this.depth >= maxNesting) {
      this.pos = this.src.length;
      return { type: 'error', start, end: this.pos, message: nestingMessage };
    }
    this.pos += this.bre ? 2 : 1;
    const number = this.groups.length + 1;
    this.groups.push({ number });
    this.depth++;
    const body = this.disjunction();
    this.depth--;
    let unterminated = true;
    if (this.atClose()) {
      this.pos += this.bre ? 2 : 1;
      unterminated = false;
    }
    return { type: 'group', start, end: this.pos, kind: 'capture', number, body, unterminated };
  }

  private escape(): PatternNode {
    const start = this.pos;
    if (start + 1 >= this.src.length) {
      this.pos++;
      return { type: 'error', start, end: this.pos, message: trailingBackslashMessage };
    }
    const c = String.fromCodePoint(this.src.codePointAt(start + 1)!);
    if (shorthandLetters.includes(c)) {
      this.pos += 2;
      return { type: 'shorthand', start, end: this.pos, letter: c };
    }
    const anchor = anchorEscapes[c];
    if (anchor) return this.anchor(start, anchor);
    const control = characterEscapes[c];
    if (control) return this.char(start, control.value, 2, control.note);
    if (c === 'x') {
      const m = /^[0-9a-fA-F]{1,2}/.exec(this.src.slice(start + 2));
      if (m) {
        const value = String.fromCharCode(parseInt(m[0], 16));
        const note = `character ${charLabel(value)}with code 0x${m[0].toUpperCase()}`;
        return this.char(start, value, 2 + m[0].length, note);
      }
    }
    if (c >= '1' && c <= '9') {
      if (!this.bre) return this.char(start, c, 2, `the digit ${c} (ERE has no backreferences)`);
      this.pos += 2;
      const node: BackrefNode = { type: 'backref', start, end: this.pos, number: Number(c) };
      this.backrefs.push(node);
      return node;
    }
    return this.char(start, c, 1 + c.length);
  }

  private bracket(): PatternNode {
    const start = this.pos;
    this.pos++;
    let negated = false;
    if (this.peek() === '^') {
      negated = true;
      this.pos++;
    }
    const items: ClassItem[] = [];
    let first = true;
    let unterminated = true;
    while (!this.atEndOfText) {
      if (this.peek() === ']' && !first) {
        this.pos++;
        unterminated = false;
        break;
      }
      first = false;
      items.push(this.bracketItem());
    }
    const node: ClassNode = { type: 'class', start, end: this.pos, negated, items, unterminated };
    return node;
  }

  private bracketItem(): ClassItem {
    const start = this.pos;
    const src = this.src;
    bracketClassName.lastIndex = start;
    const named = bracketClassName.exec(src);
    if (named) {
      this.pos += named[0].length;
      if (posixBracketClassNames.includes(named[1])) {
        return { type: 'posix', start, end: this.pos, name: named[1], negated: false };
      }
      return this.classError(start, `Unknown character class [:${named[1]}:]`, this.pos);
    }
    if (src[start] === '[' && (src[start + 1] === '.' || src[start + 1] === '=')) {
      const opener = src[start + 1];
      const close = this.find(opener + ']', start + 2);
      const lineEnd = this.find('\n', start + 2);
      if (close >= 0 && (lineEnd < 0 || lineEnd > close)) {
        const message =
          opener === '.' ? 'musl has no collating elements like [.a.]' : 'musl has no equivalence classes like [=e=]';
        return this.classError(start, message, close + 2);
      }
    }
    const from = this.bracketChar();
    if (this.peek() === '-' && this.pos + 1 < this.src.length && this.peek(1) !== ']') {
      this.pos++;
      const to = this.bracketChar();
      if (to.value.codePointAt(0)! < from.value.codePointAt(0)!) {
        return this.classError(start, 'The range is backwards: the smaller character comes first', to.end);
      }
      return { type: 'range', start, end: to.end, from, to };
    }
    return from;
  }

  /** `indexOf`, remembering the last answer per needle so that rescans stay linear. */
  private find(needle: string, from: number): number {
    const known = this.found.get(needle);
    if (known !== undefined && (known < 0 || known >= from)) return known;
    const at = this.src.indexOf(needle, from);
    this.found.set(needle, at);
    return at;
  }

  private bracketChar(): CharNode {
    const value = String.fromCodePoint(this.src.codePointAt(this.pos)!);
    return this.char(this.pos, value, value.length);
  }

  private classError(start: number, message: string, end: number): ErrorNode {
    this.pos = end;
    return { type: 'error', start, end, message };
  }

  /** Turns every BRE back reference above the pattern's group count into an error in place. */
  checkBackrefs(): void {
    const count = this.groups.length;
    for (const node of this.backrefs) {
      const n = node.number!;
      if (n <= count) continue;
      const has = count === 0 ? 'no groups' : `only ${count}`;
      const error = node as unknown as ErrorNode & { number?: number };
      delete error.number;
      error.type = 'error';
      error.message = `\\${n} refers to group ${n}, and the pattern has ${has}`;
    }
  }
}
