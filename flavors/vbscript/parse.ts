// The VBScript parser: patterns as VBScript's RegExp object reads them, the
// ECMAScript syntax of about 1999 (lookahead, lazy repetition and back
// references; no lookbehind, named groups, inline flags or \p{…}).
//
// Parsing never fails. Each fault becomes an `error` node whose message
// begins with the text of one of VBScript's five regular-expression errors,
// so that `vbscriptFirstError` can answer the error VBScript would raise.

import {
  mergeLiterals,
  type CharNode,
  type ClassItem,
  type ErrorNode,
  type GroupInfo,
  type GroupKind,
  type ParseResult,
  type PatternNode,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';
import { readBracket } from '../bracket';
import { firstFault } from '../first-fault';

export type VBScriptErrorKey = 'syntax' | 'quantifier' | 'bracket' | 'paren' | 'range';

export interface VBScriptError {
  number: number;
  text: string;
}

/** VBScript's regular-expression errors, in the order `vbscriptFirstError` tries them. */
export const vbscriptErrors: Readonly<Record<VBScriptErrorKey, VBScriptError>> = {
  syntax: { number: 5017, text: 'Syntax error in regular expression' },
  quantifier: { number: 5018, text: 'Unexpected quantifier' },
  bracket: { number: 5019, text: "Expected ']' in regular expression" },
  paren: { number: 5020, text: "Expected ')' in regular expression" },
  range: { number: 5021, text: 'Invalid range in character set' },
};

const trailingBackslash = 'the pattern ends with a backslash';

const controlLetters: Readonly<Record<string, string>> = {
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t',
  v: '\v',
};

const intervalForm = /\{(\d+)(,(\d*))?\}/y;

interface Quantifier {
  start: number;
  end: number;
  min: number;
  max: number | null;
  lazy: boolean;
  backwards: boolean;
}

/** Reads a VBScript pattern. Never throws. */
export function parseVBScript(pattern: string): ParseResult {
  const parser = new VBScriptParser(pattern);
  return { root: parser.parseDisjunction(), groups: parser.groups };
}

/**
 * The error VBScript raises for a parsed pattern: the first `error` node in
 * reading order decides; with none, an unterminated group gives the `paren`
 * error; a sound pattern gives undefined.
 */
export function vbscriptFirstError(result: ParseResult): VBScriptError | undefined {
  const fault = firstFault(result.root);
  if (fault.error) {
    const message = fault.error.message;
    return Object.values(vbscriptErrors).find((entry) => message.startsWith(entry.text)) ?? vbscriptErrors.syntax;
  }
  return fault.unterminated ? vbscriptErrors.paren : undefined;
}

class VBScriptParser {
  pos = 0;
  depth = 0;
  readonly groups: GroupInfo[] = [];
  /** Positions of every capturing `(` in the pattern, ascending. */
  private readonly opens: number[];
  /** How many repetitions a repeated `{1}` stacks, so that stacking stays within the nesting cap. */
  private readonly stacked = new WeakMap<PatternNode, number>();

  constructor(private readonly src: string) {
    this.opens = captureScan(src);
  }

  private error(start: number, end: number, key: VBScriptErrorKey, detail: string): ErrorNode {
    this.pos = end;
    return { type: 'error', start, end, message: `${vbscriptErrors[key].text}: ${detail}` };
  }

  parseDisjunction(): PatternNode {
    const alternatives = [this.parseAlternative()];
    while (this.src[this.pos] === '|') {
      this.pos++;
      alternatives.push(this.parseAlternative());
    }
    if (alternatives.length === 1) return alternatives[0];
    return { type: 'alternation', start: alternatives[0].start, end: this.pos, alternatives };
  }

  private parseAlternative(): PatternNode {
    const start = this.pos;
    const items: PatternNode[] = [];
    while (this.pos < this.src.length) {
      const c = this.src[this.pos];
      if (c === '|') break;
      if (c === ')') {
        if (this.depth > 0) break;
        items.push(this.error(this.pos, this.pos + 1, 'syntax', 'this ) closes no group'));
        continue;
      }
      const q = this.readQuantifier();
      if (q) {
        this.applyQuantifier(items, q);
        continue;
      }
      items.push(this.parseAtom());
    }
    return { type: 'sequence', start, end: this.pos, items: mergeLiterals(items) };
  }

  private readQuantifier(): Quantifier | null {
    const src = this.src;
    const start = this.pos;
    const c = src[start];
    let min: number;
    let max: number | null;
    let end: number;
    let exactlyOnce = false;
    if (c === '*' || c === '+' || c === '?') {
      min = c === '+' ? 1 : 0;
      max = c === '?' ? 1 : null;
      end = start + 1;
    } else if (c === '{') {
      intervalForm.lastIndex = start;
      const m = intervalForm.exec(src);
      if (!m) return null;
      min = Number(m[1]);
      max = m[2] === undefined ? min : m[3] === '' ? null : Number(m[3]);
      end = start + m[0].length;
      if (max !== null && max < min) {
        this.pos = end;
        return { start, end, min, max, lazy: false, backwards: true };
      }
      exactlyOnce = min === 1 && max === 1;
    } else {
      return null;
    }
    let lazy = false;
    if (src[end] === '?') {
      if (!exactlyOnce) {
        lazy = true;
        end++;
      } else if (src[end + 1] !== '?') {
        end++;
      }
    }
    this.pos = end;
    return { start, end, min, max, lazy, backwards: false };
  }

  private applyQuantifier(items: PatternNode[], q: Quantifier): void {
    if (q.backwards) {
      items.push(
        this.error(q.start, q.end, 'syntax', 'the repetition’s range is backwards: the smaller number comes first'),
      );
      return;
    }
    const before = items[items.length - 1];
    if (before?.type === 'error' && before.message === nestingMessage && before.end === q.start) {
      before.end = q.end;
      return;
    }
    const repeatable =
      before !== undefined &&
      before.type !== 'error' &&
      before.type !== 'anchor' &&
      !(before.type === 'quantified' && !(before.min === 1 && before.max === 1 && !before.lazy));
    if (!repeatable) {
      const detail =
        before?.type === 'quantified'
          ? 'what’s before is repeated already'
          : before?.type === 'anchor'
            ? 'an anchor can’t be repeated'
            : 'there’s nothing before it to repeat';
      items.push(this.error(q.start, q.end, 'quantifier', detail));
      return;
    }
    const stacked = (this.stacked.get(before) ?? 0) + 1;
    if (this.depth + stacked >= maxNesting) {
      items[items.length - 1] = { type: 'error', start: before.start, end: q.end, message: nestingMessage };
      return;
    }
    const node: PatternNode = {
      type: 'quantified',
      start: before.start,
      end: q.end,
      min: q.min,
      max: q.max,
      lazy: q.lazy,
      quantifier: { start: q.start, end: q.end },
      target: before,
    };
    this.stacked.set(node, stacked);
    items[items.length - 1] = node;
  }

  private parseAtom(): PatternNode {
    const start = this.pos;
    const c = this.src[start];
    switch (c) {
      case '(':
        return this.parseGroup();
      case '[':
        return this.parseClass();
      case '\\':
        return this.parseEscape(false)!;
      case '.':
        this.pos++;
        return { type: 'dot', start, end: this.pos };
      case '^':
      case '$':
        this.pos++;
        return { type: 'anchor', start, end: this.pos, kind: c === '^' ? 'start' : 'end' };
      default:
        return this.char(start, c, start + 1);
    }
  }

  private char(start: number, value: string, end: number, note?: string): CharNode {
    this.pos = end;
    const node: CharNode = { type: 'char', start, end, value };
    if (note !== undefined) node.note = note;
    return node;
  }

  private parseGroup(): PatternNode {
    const src = this.src;
    const start = this.pos;
    if (this.depth >= maxNesting) {
      this.pos = src.length;
      return { type: 'error', start, end: this.pos, message: nestingMessage };
    }
    let kind: GroupKind = 'capture';
    let number: number | undefined;
    if (src[start + 1] === '?') {
      const d = src[start + 2];
      if (d === ':' || d === '=' || d === '!') {
        kind = d === ':' ? 'noncapture' : d === '=' ? 'lookahead' : 'negLookahead';
        this.pos = start + 3;
      } else {
        let met: string;
        if (d === undefined) met = 'a group like this';
        else if (d === '<') met = src[start + 3] === '=' || src[start + 3] === '!' ? 'lookbehind' : 'named groups';
        else met = `(?${String.fromCodePoint(src.codePointAt(start + 2)!)}`;
        const end = d === undefined ? start + 2 : start + 2 + String.fromCodePoint(src.codePointAt(start + 2)!).length;
        return this.error(
          start,
          end,
          'syntax',
          `VBScript has no ${met}: after (? only :, = and ! (for (?:…), (?=…) and (?!…))`,
        );
      }
    } else {
      number = this.groups.length + 1;
      this.groups.push({ number });
      this.pos = start + 1;
    }
    this.depth++;
    const body = this.parseDisjunction();
    this.depth--;
    let unterminated = true;
    if (src[this.pos] === ')') {
      this.pos++;
      unterminated = false;
    }
    const node: PatternNode = { type: 'group', start, end: this.pos, kind, body, unterminated };
    if (number !== undefined) node.number = number;
    return node;
  }

  /**
   * An escape at the backslash `pos`, outside brackets or (with `inClass`)
   * inside them. Answers null only for `\c` at the end inside brackets.
   */
  private parseEscape(inClass: boolean): PatternNode | null {
    const src = this.src;
    const start = this.pos;
    if (start + 1 >= src.length) return this.error(start, start + 1, 'syntax', trailingBackslash);
    const c = src[start + 1];
    if ('dDwWsS'.includes(c)) {
      this.pos = start + 2;
      return { type: 'shorthand', start, end: this.pos, letter: c };
    }
    if (inClass && c === 'b') return this.char(start, '\b', start + 2);
    if (!inClass && (c === 'b' || c === 'B')) {
      this.pos = start + 2;
      return { type: 'anchor', start, end: this.pos, kind: c === 'b' ? 'boundary' : 'nonBoundary' };
    }
    if (c >= '0' && c <= '9') return this.digitEscape(start, inClass);
    const control = controlLetters[c];
    if (control) return this.char(start, control, start + 2);
    if (c === 'x' || c === 'u') {
      const digits = c === 'x' ? 2 : 4;
      const hex = src.slice(start + 2, start + 2 + digits);
      if (hex.length === digits && /^[0-9a-fA-F]+$/.test(hex)) {
        return this.char(start, String.fromCharCode(parseInt(hex, 16)), start + 2 + digits);
      }
      return this.char(start, c, start + 2);
    }
    if (c === 'c') {
      const letter = src[start + 2];
      if (letter === undefined) {
        if (inClass) {
          this.pos = start + 2;
          return null;
        }
        this.pos = start + 2;
        return { type: 'class', start, end: this.pos, negated: false, items: [], unterminated: false };
      }
      if (/[A-Za-z]/.test(letter)) return this.char(start, String.fromCharCode(letter.charCodeAt(0) % 32), start + 3);
      const note =
        `“${letter}”: VBScript reads \\c before anything but a letter as the character after it, ` +
        'which is then read again';
      return this.char(start, letter, start + 2, note);
    }
    return this.char(start, c, start + 2);
  }

  /** `\` and a digit: a back reference, or an octal escape (or the digit 8 or 9). */
  private digitEscape(start: number, inClass: boolean): PatternNode {
    const src = this.src;
    const c = src[start + 1];
    if (!inClass && c !== '0') {
      const k = this.opensBefore(start);
      const digit = Number(c);
      if (digit <= k && !/^[1-3][0-7]{2}/.test(src.slice(start + 1, start + 4))) {
        let number = digit;
        let p = start + 2;
        while (p < src.length && src[p] >= '0' && src[p] <= '9' && number * 10 + Number(src[p]) <= k) {
          number = number * 10 + Number(src[p]);
          p++;
        }
        this.pos = p;
        return { type: 'backref', start, end: p, number };
      }
    }
    if (c === '8' || c === '9') return this.char(start, c, start + 2);
    const m = /^([0-3][0-7]{0,2}|[4-7][0-7]?)/.exec(src.slice(start + 1, start + 4))!;
    return this.char(start, String.fromCharCode(parseInt(m[0], 8)), start + 1 + m[0].length);
  }

  /** How many capturing `(` stand before `at` in the text. */
  private opensBefore(at: number): number {
    let lo = 0;
    let hi = this.opens.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.opens[mid] < at) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  private parseClass(): PatternNode {
    const src = this.src;
    return readBracket(
      src,
      this,
      (items, start) => {
        const itemStart = this.pos;
        const item = this.classItem();
        if (item === 'end') return this.error(start, src.length, 'syntax', trailingBackslash);
        if (item === null) return;
        if (src[this.pos] === '-' && this.pos + 1 < src.length && src[this.pos + 1] !== ']') {
          if (item.type !== 'char') {
            items.push(item);
            return;
          }
          this.pos++;
          const to = this.classItem();
          if (to === 'end') return this.error(start, src.length, 'syntax', trailingBackslash);
          if (to === null) {
            items.push(item, { type: 'char', start: item.end, end: item.end + 1, value: '-' });
            return;
          }
          if (to.type !== 'char') {
            return this.error(
              itemStart,
              to.end,
              'range',
              'a range can’t end in a set like \\d: write the - first or last for the character itself',
            );
          }
          if (to.value.charCodeAt(0) < item.value.charCodeAt(0)) {
            return this.error(itemStart, to.end, 'range', 'the range is backwards: the smaller character comes first');
          }
          items.push({ type: 'range', start: itemStart, end: to.end, from: item, to });
          return;
        }
        items.push(item);
      },
      (start) => this.error(
      start,
      src.length,
      'bracket',
      'the set has no closing ] (a ] right after [ or [^ is a character in VBScript, so [] and [^] are never complete)',
    ),
    );
  }

  /**
   * One bracket item at `pos`: a char or a shorthand; null for `\c` at the end
   * (no item); 'end' for a backslash that ends the pattern.
   */
  private classItem(): CharNode | (ClassItem & { type: 'shorthand' }) | null | 'end' {
    const src = this.src;
    const start = this.pos;
    if (src[start] !== '\\') return this.char(start, src[start], start + 1);
    if (start + 1 >= src.length) return 'end';
    const c = src[start + 1];
    if (c === '8' || c === '9') return this.char(start, c, start + 2);
    const node = this.parseEscape(true);
    if (node === null) return null;
    if (node.type === 'shorthand') return node;
    if (node.type === 'char') return node;
    // Outside brackets these are anchors or back references; inside they are the character itself.
    return this.char(start, c, start + 2);
  }
}

/**
 * The positions of every capturing `(`: outside bracket expressions, not
 * escaped, and not followed by `?`.
 */
function captureScan(src: string): number[] {
  const opens: number[] = [];
  let i = 0;
  while (i < src.length) {
    const c = src[i];
    if (c === '\\') {
      i += 2;
    } else if (c === '[') {
      i++;
      if (src[i] === '^') i++;
      if (src[i] === ']') i++;
      while (i < src.length && src[i] !== ']') i += src[i] === '\\' ? 2 : 1;
      i++;
    } else {
      if (c === '(' && src[i + 1] !== '?') opens.push(i);
      i++;
    }
  }
  return opens;
}
