// The Emacs parser: Emacs's regular-expression syntax (\( \), \| and \{ \}
// with a backslash, \w and \sC by the syntax table, \_< for symbols).
//
// Parsing never fails. Each fault becomes an `error` node carrying one of
// Emacs's own messages, and reading goes on behind it. A group that is never
// closed is marked unterminated; `emacsFirstError` reports it. The Emacs*
// engine compiles from this tree and refuses a pattern that holds a fault.

import {
  mergeLiterals,
  type AnchorKind,
  type CharNode,
  type ClassItem,
  type ErrorNode,
  type GroupInfo,
  type ParseResult,
  type PatternNode,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';
import { readBracket } from '../bracket';
import { firstFault } from '../first-fault';

/** Emacs's messages for a malformed pattern, by key. */
export const emacsErrorMessages = {
  trailing: 'Trailing backslash',
  premature: 'Premature end of regular expression',
  invalid: 'Invalid regular expression',
  backref: 'Invalid back reference',
  unmatchedOpen: 'Unmatched ( or \\(',
  unmatchedClose: 'Unmatched ) or \\)',
  unmatchedBracket: 'Unmatched [ or [^',
  unmatchedBrace: 'Unmatched \\{',
  braceContent: 'Invalid content of \\{\\}',
  className: 'Invalid character class name',
} as const;

/** The class names Emacs accepts inside brackets. */
export const emacsClassNames: readonly string[] = [
  'alnum', 'alpha', 'ascii', 'blank', 'cntrl', 'digit', 'graph', 'lower', 'multibyte',
  'nonascii', 'print', 'punct', 'space', 'unibyte', 'upper', 'word', 'xdigit',
];

/** The largest bound an interval may name. */
export const emacsMaxRepeat = 65535;

const simpleEscapes: Readonly<Record<string, AnchorKind>> = {
  '`': 'textStart',
  "'": 'textEnd',
  '=': 'searchStart',
  b: 'boundary',
  B: 'nonBoundary',
  '<': 'wordStart',
  '>': 'wordEnd',
};

const shyHead = /\?(\d*):/y;
// Emacs reads a class name up to the first ":]" after "[:", past any "]" or ":" on the way; without
// one, "[" is an ordinary member.
const className = /\[:([\s\S]*?):\]/y;
const intervalBody = /(\d*)(,(\d*))?/y;

/** Reads an Emacs pattern. Never throws. */
export function parseEmacs(pattern: string): ParseResult {
  const parser = new EmacsParser(pattern);
  const root = parser.parseAlternation();
  const groups = parser.groups.slice().sort((a, b) => a.number - b.number);
  return { root, groups };
}

/**
 * The message Emacs gives for a parsed pattern: that of the first `error`
 * node in reading order; with none, "Unmatched ( or \(" when a group is
 * unterminated; otherwise undefined.
 */
export function emacsFirstError(result: ParseResult): string | undefined {
  const fault = firstFault(result.root);
  if (fault.error) return fault.error.message;
  return fault.unterminated ? emacsErrorMessages.unmatchedOpen : undefined;
}

interface Interval {
  min: number;
  max: number | null;
}

class EmacsParser {
  pos = 0;
  readonly groups: GroupInfo[] = [];
  private highest = 0;
  private readonly open: number[] = [];
  private depth = 0;
  /** How many repetitions a node stacks, so that stacking stays within the nesting cap. */
  private readonly stacked = new WeakMap<PatternNode, number>();

  constructor(private readonly src: string) {}

  private error(start: number, end: number, message: string): ErrorNode {
    this.pos = end;
    return { type: 'error', start, end, message };
  }

  private at(text: string, offset = 0): boolean {
    return this.src.startsWith(text, this.pos + offset);
  }

  private codePointAt(at: number): string {
    return String.fromCodePoint(this.src.codePointAt(at)!);
  }

  parseAlternation(): PatternNode {
    const sequences = [this.parseSequence()];
    while (this.at('\\|')) {
      this.pos += 2;
      sequences.push(this.parseSequence());
    }
    if (sequences.length === 1) return sequences[0];
    return { type: 'alternation', start: sequences[0].start, end: this.pos, alternatives: sequences };
  }

  private parseSequence(): PatternNode {
    const src = this.src;
    const start = this.pos;
    const items: PatternNode[] = [];
    let startContext = true;
    while (this.pos < src.length) {
      if (this.at('\\|')) break;
      if (this.at('\\)')) {
        if (this.depth > 0) break;
        items.push(this.error(this.pos, this.pos + 2, emacsErrorMessages.unmatchedClose));
        startContext = false;
        continue;
      }
      const here = this.pos;
      const c = src[here];
      if (c === '*' || c === '+' || c === '?') {
        if (startContext) {
          items.push(this.char(here, c, here + 1));
          startContext = false;
        } else {
          this.repeatRun(items);
        }
        continue;
      }
      if (this.at('\\{')) {
        const read = this.parseInterval();
        if (read.error) {
          items.push(read.error);
        } else if (startContext) {
          // At the start an interval repeats nothing: its characters stand for themselves.
          for (let p = here; p < this.pos; p++) {
            if (src[p] !== '\\') items.push({ type: 'char', start: p, end: p + 1, value: src[p] });
          }
        } else {
          this.wrap(items, here, read.interval!.min, read.interval!.max, false);
        }
        startContext = false;
        continue;
      }
      // `^` anchors only as the first character of the pattern, of a group or
      // of an alternative: after `\``, or a first `^`, it stands for itself,
      // though a repeat operator there still does.
      if (c === '^' && here === start) {
        this.pos++;
        items.push({ type: 'anchor', start: here, end: here + 1, kind: 'start' });
        continue;
      }
      if (this.at('\\`') && startContext) {
        this.pos += 2;
        items.push({ type: 'anchor', start: here, end: here + 2, kind: 'textStart' });
        continue;
      }
      startContext = false;
      if (c === '$') {
        const anchors = here === src.length - 1 || this.at('\\)', 1) || this.at('\\|', 1);
        this.pos++;
        items.push(anchors ? { type: 'anchor', start: here, end: here + 1, kind: 'end' } : this.char(here, '$', here + 1));
        continue;
      }
      if (c === '.') {
        this.pos++;
        items.push({ type: 'dot', start: here, end: here + 1 });
        continue;
      }
      if (c === '[') {
        items.push(this.parseClass());
        continue;
      }
      if (c === '\\') {
        items.push(this.parseEscape());
        continue;
      }
      const value = this.codePointAt(here);
      items.push(this.char(here, value, here + value.length));
    }
    return { type: 'sequence', start, end: this.pos, items: mergeLiterals(items) };
  }

  private char(start: number, value: string, end: number): CharNode {
    this.pos = end;
    return { type: 'char', start, end, value };
  }

  /** A run of `*`, `+` and `?` read as one operator on the item before. */
  private repeatRun(items: PatternNode[]): void {
    const src = this.src;
    const start = this.pos;
    let zero = false;
    let many = false;
    let lazy = false;
    while (this.pos < src.length && '*+?'.includes(src[this.pos])) {
      const c = src[this.pos++];
      if (c === '?' && (zero || many)) {
        lazy = true;
        continue;
      }
      if (c !== '+') zero = true;
      if (c !== '?') many = true;
    }
    this.wrap(items, start, zero ? 0 : 1, many ? null : 1, lazy);
  }

  /** Repeats the last item by the operator from `qStart` to `pos`; stacked repetitions stay within the nesting cap. */
  private wrap(items: PatternNode[], qStart: number, min: number, max: number | null, lazy: boolean): void {
    const target = items.pop()!;
    if (target.type === 'error' && target.message === nestingMessage) {
      target.end = this.pos;
      items.push(target);
      return;
    }
    const stacked = (this.stacked.get(target) ?? 0) + 1;
    if (this.depth + stacked >= maxNesting) {
      items.push({ type: 'error', start: target.start, end: this.pos, message: nestingMessage });
      return;
    }
    const node: PatternNode = {
      type: 'quantified',
      start: target.start,
      end: this.pos,
      min,
      max,
      lazy,
      quantifier: { start: qStart, end: this.pos },
      target,
    };
    this.stacked.set(node, stacked);
    items.push(node);
  }

  /** `\{…\}` at `pos`: its bounds, or the error node of a faulty one. */
  private parseInterval(): { interval?: Interval; error?: ErrorNode } {
    const src = this.src;
    const start = this.pos;
    this.pos += 2;
    intervalBody.lastIndex = this.pos;
    const m = intervalBody.exec(src)!;
    this.pos += m[0].length;
    if (this.pos >= src.length) return { error: this.error(start, src.length, emacsErrorMessages.unmatchedBrace) };
    if (src[this.pos] === '\\' && this.pos === src.length - 1) {
      return { error: this.error(start, src.length, emacsErrorMessages.trailing) };
    }
    if (!this.at('\\}')) {
      const close = src.indexOf('\\}', this.pos);
      return { error: this.error(start, close < 0 ? src.length : close + 2, emacsErrorMessages.braceContent) };
    }
    this.pos += 2;
    const min = m[1] === '' ? 0 : Number(m[1]);
    const max = m[2] === undefined ? min : m[3] === '' ? null : Number(m[3]);
    if (min > emacsMaxRepeat || (max !== null && (max > emacsMaxRepeat || max < min))) {
      return { error: this.error(start, this.pos, emacsErrorMessages.braceContent) };
    }
    return { interval: { min, max } };
  }

  private parseEscape(): PatternNode {
    const src = this.src;
    const start = this.pos;
    if (start + 1 >= src.length) return this.error(start, start + 1, emacsErrorMessages.trailing);
    const c = src[start + 1];
    if (c === '(') return this.parseGroup(start);
    if (c === 'w' || c === 'W') {
      this.pos = start + 2;
      return { type: 'shorthand', start, end: this.pos, letter: c };
    }
    if (c === 's' || c === 'S' || c === 'c' || c === 'C' || c === '_') {
      if (start + 2 >= src.length) return this.error(start, start + 2, emacsErrorMessages.premature);
      const arg = this.codePointAt(start + 2);
      const end = start + 2 + arg.length;
      if (c === '_') {
        if (arg === '<' || arg === '>') {
          this.pos = end;
          return { type: 'anchor', start, end, kind: arg === '<' ? 'symbolStart' : 'symbolEnd' };
        }
        return this.error(start, end, emacsErrorMessages.invalid);
      }
      this.pos = end;
      return { type: 'shorthand', start, end, letter: c, arg };
    }
    const anchor = simpleEscapes[c];
    if (anchor) {
      this.pos = start + 2;
      return { type: 'anchor', start, end: this.pos, kind: anchor };
    }
    if (c >= '1' && c <= '9') {
      const number = Number(c);
      if (number > this.highest || this.open.includes(number)) {
        return this.error(start, start + 2, emacsErrorMessages.backref);
      }
      this.pos = start + 2;
      return { type: 'backref', start, end: this.pos, number };
    }
    const value = this.codePointAt(start + 1);
    return this.char(start, value, start + 1 + value.length);
  }

  /** A group whose `\(` begins at `start`. */
  private parseGroup(start: number): PatternNode {
    const src = this.src;
    let number: number | undefined;
    this.pos = start + 2;
    if (src[this.pos] === '?') {
      shyHead.lastIndex = this.pos;
      const m = shyHead.exec(src);
      if (!m) {
        const message = this.pos === src.length - 1 ? emacsErrorMessages.unmatchedOpen : emacsErrorMessages.invalid;
        return this.error(start, start + 3, message);
      }
      const headEnd = this.pos + m[0].length;
      if (m[1] !== '') {
        const n = Number(m[1]);
        if (n === 0 || this.open.includes(n)) return this.error(start, headEnd, emacsErrorMessages.invalid);
        number = n;
      }
      this.pos = headEnd;
    } else {
      number = this.highest + 1;
    }
    if (this.depth >= maxNesting) return this.error(start, src.length, nestingMessage);
    if (number !== undefined) {
      this.highest = Math.max(this.highest, number);
      this.groups.push({ number });
      this.open.push(number);
    }
    this.depth++;
    const body = this.parseAlternation();
    if (number !== undefined) this.open.pop();
    this.depth--;
    let unterminated = true;
    if (this.at('\\)')) {
      this.pos += 2;
      unterminated = false;
    }
    const node: PatternNode = {
      type: 'group',
      start,
      end: this.pos,
      kind: number === undefined ? 'noncapture' : 'capture',
      body,
      unterminated,
    };
    if (number !== undefined) node.number = number;
    return node;
  }

  private parseClass(): PatternNode {
    const src = this.src;
    return readBracket(
      src,
      this,
      (items, start) => {
        const itemStart = this.pos;
        className.lastIndex = itemStart;
        const named = className.exec(src);
        if (named) {
          const end = itemStart + named[0].length;
          this.pos = end;
          items.push(
            emacsClassNames.includes(named[1])
              ? { type: 'posix', start: itemStart, end, name: named[1], negated: false }
              : { type: 'error', start: itemStart, end, message: emacsErrorMessages.className },
          );
          return;
        }
        const value = this.codePointAt(itemStart);
        const item = this.char(itemStart, value, itemStart + value.length);
        if (src[this.pos] === '-') {
          if (this.pos === src.length - 1) return this.error(start, src.length, emacsErrorMessages.premature);
          if (src[this.pos + 1] !== ']') {
            const toValue = this.codePointAt(this.pos + 1);
            const to = this.char(this.pos + 1, toValue, this.pos + 1 + toValue.length);
            items.push({ type: 'range', start: itemStart, end: to.end, from: item, to });
            return;
          }
        }
        items.push(item);
      },
      (start) => this.error(start, src.length, emacsErrorMessages.unmatchedBracket),
    );
  }
}
