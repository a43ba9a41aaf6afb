// The std::regex parser for the five POSIX grammars of C++'s <regex>: basic,
// extended, awk, grep and egrep, read as libc++ reads them.
//
// Like the engine, it stops at the first fault. The fault never reaches the
// caller: the tree then holds the top-level expressions completed before it
// and one `error` node from the fault to the end of the pattern.

import {
  mergeLiterals,
  type CharNode,
  type ClassItem,
  type ClassNode,
  type ErrorNode,
  type GroupInfo,
  type ParseResult,
  type PatternNode,
} from '../tree';
import { maxNesting, nestingMessage } from '../nesting';

export type StdRegexGrammar = 'basic' | 'extended' | 'awk' | 'grep' | 'egrep';

/** The class names std::regex accepts in `[:name:]`. */
export const stdRegexClassNames: readonly string[] = [
  'alnum', 'alpha', 'blank', 'cntrl', 'digit', 'graph', 'lower', 'print',
  'punct', 'space', 'upper', 'xdigit', 'w', 'd', 's',
];

const awkNamedEscapes: Readonly<Record<string, { value: string; note?: string }>> = {
  '\\': { value: '\\' },
  '"': { value: '"' },
  '/': { value: '/' },
  a: { value: '\u0007', note: 'the bell character' },
  b: { value: '\b', note: 'the backspace character' },
  f: { value: '\f', note: 'the form feed character' },
  n: { value: '\n', note: 'the line feed character' },
  r: { value: '\r', note: 'the carriage return character' },
  t: { value: '\t', note: 'the tab character' },
  v: { value: '\v', note: 'the vertical tab character' },
};

const egrepLeftoverNote = 'Not read: egrep ignores the rest of a line it can’t read further';

/** The fault that ends the parse: its message and where it begins. */
class PatternError {
  constructor(
    readonly message: string,
    readonly at: number,
  ) {}
}

/** What one production read: the node (if any) and where reading stopped. */
interface Read {
  node: PatternNode | null;
  end: number;
}

/** Reads a pattern in one of std::regex's POSIX grammars. Never throws. */
export function parseStdRegex(pattern: string, grammar: StdRegexGrammar): ParseResult {
  const parser = new StdRegexParser(pattern, grammar);
  try {
    return { root: parser.top(), groups: parser.groups };
  } catch (e) {
    if (!(e instanceof PatternError)) throw e;
    const at = Math.min(e.at, pattern.length);
    const kept = parser.done.filter((node) => node.end <= at);
    const error: ErrorNode = { type: 'error', start: at, end: pattern.length, message: e.message };
    return {
      root: { type: 'sequence', start: 0, end: pattern.length, items: [...mergeLiterals(kept), error] },
      groups: parser.groups,
    };
  }
}

class StdRegexParser {
  readonly groups: GroupInfo[] = [];
  /** Top-level expressions completed so far, in order; used only after a fault. */
  readonly done: PatternNode[] = [];
  private readonly bre: boolean;
  /** Groups open at the reading position (either syntax). */
  private depth = 0;

  constructor(
    private readonly src: string,
    private readonly grammar: StdRegexGrammar,
  ) {
    this.bre = grammar === 'basic' || grammar === 'grep';
  }

  top(): PatternNode {
    if (this.grammar === 'grep' || this.grammar === 'egrep') return this.lines();
    const end = this.src.length;
    const read = this.bre ? this.basicRegExp(0, end) : this.extendedRegExp(0, end);
    if (read.end < end) throw this.leftover(read.end, end);
    return read.node!;
  }

  /** One alternative per line; a final line feed ends the last line without starting another. */
  private lines(): PatternNode {
    const src = this.src;
    const lines: PatternNode[] = [];
    let from = 0;
    do {
      let to = src.indexOf('\n', from);
      if (to < 0) to = src.length;
      lines.push(this.line(from, to));
      from = to + 1;
    } while (from < src.length);
    if (lines.length === 1) {
      const only = lines[0];
      return only.start === 0 && only.end === src.length ? only : this.spread(only);
    }
    return { type: 'alternation', start: 0, end: src.length, alternatives: lines };
  }

  /** A one-line root that doesn't reach the pattern's end (a final line feed) still spans the pattern. */
  private spread(line: PatternNode): PatternNode {
    if (line.type === 'sequence') return { ...line, start: 0, end: this.src.length };
    return { type: 'sequence', start: 0, end: this.src.length, items: [line] };
  }

  private line(from: number, to: number): PatternNode {
    if (from === to) return { type: 'sequence', start: from, end: to, items: [] };
    if (this.bre) {
      const read = this.basicRegExp(from, to);
      if (read.end < to) throw this.leftover(read.end, to);
      return read.node!;
    }
    const read = this.extendedRegExp(from, to);
    if (read.end >= to) return read.node!;
    const comment: PatternNode = { type: 'comment', start: read.end, end: to, text: egrepLeftoverNote };
    const node = read.node!;
    const items = node.type === 'sequence' ? [...node.items, comment] : [node, comment];
    return { type: 'sequence', start: from, end: to, items };
  }

  /** The fault for text where reading stopped. */
  private leftover(at: number, end: number): PatternError {
    const c = this.src[at];
    if (c === '\\') {
      const next = at + 1 < end ? this.codePointAt(at + 1) : '';
      return new PatternError(`\\${next} isn’t an escape this grammar knows`, at);
    }
    if (c === '*' || c === '+' || c === '?' || c === '{') {
      return new PatternError(`${c} with nothing before it to repeat (std::regex repeats each part once at most)`, at);
    }
    return new PatternError(`${this.codePointAt(at)} isn’t expected here`, at);
  }

  private codePointAt(at: number): string {
    return String.fromCodePoint(this.src.codePointAt(at)!);
  }

  private char(start: number, value: string, end: number, note?: string): CharNode {
    const node: CharNode = { type: 'char', start, end, value };
    if (note !== undefined) node.note = note;
    return node;
  }

  private plain(at: number): CharNode {
    const value = this.codePointAt(at);
    return this.char(at, value, at + value.length);
  }

  // ---- basic syntax ----

  private basicRegExp(start: number, end: number): Read {
    const items: PatternNode[] = [];
    let p = start;
    if (p < end && this.src[p] === '^') {
      items.push({ type: 'anchor', start: p, end: p + 1, kind: 'start' });
      p++;
    }
    p = this.reExpression(p, end, items);
    if (p === end - 1 && this.src[p] === '$') {
      items.push({ type: 'anchor', start: p, end: p + 1, kind: 'end' });
      p++;
    }
    return { node: { type: 'sequence', start, end: p, items: mergeLiterals(items) }, end: p };
  }

  /** Simple expressions one after another; answers where reading stopped. */
  private reExpression(start: number, end: number, items: PatternNode[]): number {
    let p = start;
    for (;;) {
      const read = this.simpleRe(p, end);
      if (!read.node) return p;
      items.push(read.node);
      if (this.depth === 0) this.done.push(read.node);
      p = read.end;
    }
  }

  private simpleRe(start: number, end: number): Read {
    const read = this.nondupl(start, end);
    if (!read.node) return read;
    return this.reDupl(read.node, read.end, end);
  }

  private nondupl(start: number, end: number): Read {
    const one = this.oneCharRe(start, end);
    if (one.node) return one;
    const src = this.src;
    if (src[start] === '\\' && start + 1 < end) {
      const c = src[start + 1];
      if (c === '(') return this.basicGroup(start, end);
      if (c >= '1' && c <= '9') return this.backref(start);
    }
    return { node: null, end: start };
  }

  private basicGroup(start: number, end: number): Read {
    this.enter(start);
    const number = this.groups.length + 1;
    this.groups.push({ number });
    const items: PatternNode[] = [];
    const stop = this.reExpression(start + 2, end, items);
    if (!(this.src[stop] === '\\' && stop + 1 < end && this.src[stop + 1] === ')')) {
      throw new PatternError('Mismatched \\( and \\)', stop);
    }
    this.depth--;
    const body: PatternNode = { type: 'sequence', start: start + 2, end: stop, items: mergeLiterals(items) };
    return {
      node: { type: 'group', start, end: stop + 2, kind: 'capture', number, body, unterminated: false },
      end: stop + 2,
    };
  }

  private enter(at: number): void {
    if (this.depth >= maxNesting) throw new PatternError(nestingMessage, at);
    this.depth++;
  }

  private backref(start: number): Read {
    const digit = this.src[start + 1];
    const number = Number(digit);
    if (number > this.groups.length) {
      throw new PatternError(
        `\\${digit} refers to a group that hasn’t begun yet: std::regex needs it opened first`,
        start,
      );
    }
    return { node: { type: 'backref', start, end: start + 2, number }, end: start + 2 };
  }

  private oneCharRe(start: number, end: number): Read {
    if (start >= end) return { node: null, end: start };
    const src = this.src;
    const c = src[start];
    if (c === '.') return { node: { type: 'dot', start, end: start + 1 }, end: start + 1 };
    if (c === '[') return this.bracket(start, end);
    if (c === '\\') {
      if (start + 1 < end && '^.*[$\\'.includes(src[start + 1])) {
        return { node: this.char(start, src[start + 1], start + 2), end: start + 2 };
      }
      return { node: null, end: start };
    }
    // A `$` that ends the text is the end anchor, never a character.
    if (c === '$' && start === end - 1) return { node: null, end: start };
    const node = this.plain(start);
    return { node, end: node.end };
  }

  private reDupl(target: PatternNode, start: number, end: number): Read {
    const src = this.src;
    if (start >= end) return { node: target, end: start };
    if (src[start] === '*') return this.repeat(target, start, start + 1, 0, null);
    if (!(src[start] === '\\' && start + 1 < end && src[start + 1] === '{')) return { node: target, end: start };
    let p = start + 2;
    const min = this.count(p, end);
    if (min.end === p) throw new PatternError('An invalid range in \\{…\\}: it starts with a number', p);
    p = min.end;
    const closes = (at: number) => src[at] === '\\' && at + 1 < end && src[at + 1] === '}';
    if (src[p] !== ',' || p >= end) {
      if (p >= end || !closes(p)) throw new PatternError('Mismatched \\{ and \\}', p);
      return this.repeat(target, start, p + 2, min.value, min.value);
    }
    p++;
    const max = this.count(p, end);
    p = max.end;
    if (p >= end || !closes(p)) throw new PatternError('Mismatched \\{ and \\}', p);
    if (max.end > min.end + 1 && max.value < min.value) {
      throw new PatternError('An invalid range in \\{…\\}: the smaller number comes first', start);
    }
    const hasMax = max.end > min.end + 1;
    return this.repeat(target, start, p + 2, min.value, hasMax ? max.value : null);
  }

  /** A run of ASCII digits read as a decimal number; `end` equals `start` when there are none. */
  private count(start: number, end: number): { value: number; end: number } {
    let p = start;
    while (p < end && this.src[p] >= '0' && this.src[p] <= '9') p++;
    return { value: p > start ? Number(this.src.slice(start, p)) : 0, end: p };
  }

  private repeat(target: PatternNode, qStart: number, qEnd: number, min: number, max: number | null): Read {
    return {
      node: {
        type: 'quantified',
        start: target.start,
        end: qEnd,
        min,
        max,
        lazy: false,
        quantifier: { start: qStart, end: qEnd },
        target,
      },
      end: qEnd,
    };
  }

  // ---- extended syntax ----

  private extendedRegExp(start: number, end: number): Read {
    const branches: PatternNode[] = [];
    let p = start;
    for (;;) {
      const branch = this.ereBranch(p, end);
      branches.push(branch.node!);
      p = branch.end;
      if (p < end && this.src[p] === '|') {
        p++;
        continue;
      }
      break;
    }
    if (branches.length === 1) return { node: branches[0], end: p };
    return {
      node: { type: 'alternation', start: branches[0].start, end: p, alternatives: branches },
      end: p,
    };
  }

  private ereBranch(start: number, end: number): Read {
    const items: PatternNode[] = [];
    let p = start;
    for (;;) {
      const read = this.ereExpression(p, end);
      if (!read.node) break;
      items.push(read.node);
      if (this.depth === 0) this.done.push(read.node);
      p = read.end;
    }
    if (items.length === 0) {
      const c = this.src[start];
      if (start < end && (c === '*' || c === '+' || c === '?' || c === '{')) throw this.leftover(start, end);
      throw new PatternError('An empty alternative or group, which std::regex refuses here', start);
    }
    return { node: { type: 'sequence', start, end: p, items: mergeLiterals(items) }, end: p };
  }

  private ereExpression(start: number, end: number): Read {
    if (start >= end) return { node: null, end: start };
    let read = this.oneCharEre(start, end);
    if (!read.node) {
      const c = this.src[start];
      if (c === '^' || c === '$') {
        read = { node: { type: 'anchor', start, end: start + 1, kind: c === '^' ? 'start' : 'end' }, end: start + 1 };
      } else if (c === '(') {
        read = this.ereGroup(start, end);
      } else {
        return read;
      }
    }
    return this.ereDupl(read.node!, read.end, end);
  }

  private ereGroup(start: number, end: number): Read {
    this.enter(start);
    const number = this.groups.length + 1;
    this.groups.push({ number });
    const body = this.extendedRegExp(start + 1, end);
    if (body.end >= end || this.src[body.end] !== ')') throw new PatternError('Mismatched ( and )', body.end);
    this.depth--;
    return {
      node: { type: 'group', start, end: body.end + 1, kind: 'capture', number, body: body.node!, unterminated: false },
      end: body.end + 1,
    };
  }

  private oneCharEre(start: number, end: number): Read {
    const src = this.src;
    const c = src[start];
    if (c === '.') return { node: { type: 'dot', start, end: start + 1 }, end: start + 1 };
    if (c === '[') return this.bracket(start, end);
    if (c === '\\') {
      if (start + 1 >= end) return { node: null, end: start };
      const d = src[start + 1];
      if ('^.*[$\\()|+?{}'.includes(d)) return { node: this.char(start, d, start + 2), end: start + 2 };
      if (this.grammar === 'awk') {
        const node = this.awkEscape(start, end);
        return { node, end: node.end };
      }
      if (d >= '1' && d <= '9') return this.backref(start);
      return { node: null, end: start };
    }
    if ('^$(|*+?{'.includes(c)) return { node: null, end: start };
    if (c === ')' && this.depth > 0) return { node: null, end: start };
    const node = this.plain(start);
    return { node, end: node.end };
  }

  private ereDupl(target: PatternNode, start: number, end: number): Read {
    const src = this.src;
    if (start >= end) return { node: target, end: start };
    const c = src[start];
    if (c === '*') return this.repeat(target, start, start + 1, 0, null);
    if (c === '+') return this.repeat(target, start, start + 1, 1, null);
    if (c === '?') return this.repeat(target, start, start + 1, 0, 1);
    if (c !== '{') return { node: target, end: start };
    let p = start + 1;
    const min = this.count(p, end);
    if (min.end === p) throw new PatternError('An invalid range in {…}: it starts with a number', p);
    p = min.end;
    if (p >= end) throw new PatternError('Mismatched { and }', p);
    if (src[p] === '}') return this.repeat(target, start, p + 1, min.value, min.value);
    if (src[p] !== ',') throw new PatternError('An invalid range in {…}', p);
    p++;
    if (p >= end) throw new PatternError('An invalid range in {…}', p);
    if (src[p] === '}') return this.repeat(target, start, p + 1, min.value, null);
    const max = this.count(p, end);
    if (max.end === p) throw new PatternError('Mismatched { and }', p);
    p = max.end;
    if (p >= end || src[p] !== '}') throw new PatternError('Mismatched { and }', p);
    if (max.value < min.value) throw new PatternError('An invalid range in {…}: the smaller number comes first', start);
    return this.repeat(target, start, p + 1, min.value, max.value);
  }

  /** One of awk's escapes at the backslash `start`; any other is a fault there. */
  private awkEscape(start: number, end: number): CharNode {
    const src = this.src;
    const c = start + 1 < end ? src[start + 1] : '';
    const named = awkNamedEscapes[c];
    if (named) return this.char(start, named.value, start + 2, named.note);
    if (c >= '0' && c <= '7') {
      let p = start + 1;
      while (p < end && p < start + 4 && src[p] >= '0' && src[p] <= '7') p++;
      const digits = src.slice(start + 1, p);
      return this.char(start, String.fromCharCode(parseInt(digits, 8)), p, `the character with octal code ${digits}`);
    }
    const shown = c === '' ? '' : this.codePointAt(start + 1);
    throw new PatternError(`\\${shown} isn’t an escape awk knows`, start);
  }

  // ---- bracket expressions ----

  private bracket(start: number, end: number): Read {
    const src = this.src;
    let p = start + 1;
    const mismatched = () => new PatternError('Mismatched [ and ]', start);
    if (p >= end) throw mismatched();
    let negated = false;
    if (src[p] === '^') {
      negated = true;
      p++;
    }
    if (p >= end) throw mismatched();
    const items: ClassItem[] = [];
    if (src[p] === ']') {
      items.push(this.char(p, ']', p + 1));
      p++;
    }
    while (p < end && src[p] !== ']') {
      const item = this.term(p, end);
      items.push(item);
      p = item.end;
    }
    if (p >= end) throw mismatched();
    const node: ClassNode = { type: 'class', start, end: p + 1, negated, items, unterminated: false };
    return { node, end: p + 1 };
  }

  /** One bracket item at `start` (not a `]`). */
  private term(start: number, end: number): ClassItem {
    const src = this.src;
    let from: CharNode;
    if (src[start] === '[' && start + 1 < end && ':=.'.includes(src[start + 1])) {
      const opener = src[start + 1];
      const close = src.indexOf(opener + ']', start + 2);
      if (close < 0 || close + 2 > end) throw new PatternError('Mismatched [ and ]', start);
      const text = src.slice(start + 2, close);
      const itemEnd = close + 2;
      if (opener === ':') {
        if (!stdRegexClassNames.includes(text)) throw new PatternError(`Unknown character class [:${text}:]`, start);
        return { type: 'posix', start, end: itemEnd, name: text, negated: false };
      }
      if (text.length === 0 || String.fromCodePoint(text.codePointAt(0)!) !== text) {
        throw new PatternError(`std::regex knows no collating element [${opener}${text}${opener}]`, start);
      }
      if (opener === '=') return this.char(start, text, itemEnd, `the equivalence class of ${text}`);
      from = this.char(start, text, itemEnd, `the collating element ${text}`);
    } else {
      from = this.bracketChar(start, end);
    }
    let p = from.end;
    if (!(p + 1 < end && src[p] === '-' && src[p + 1] !== ']')) return from;
    p++;
    let to: CharNode;
    if (src[p] === '[' && p + 1 < end && src[p + 1] === '.') {
      const close = src.indexOf('.]', p + 2);
      if (close < 0 || close + 2 > end) throw new PatternError('Mismatched [ and ]', p);
      const text = src.slice(p + 2, close);
      if (text.length === 0 || String.fromCodePoint(text.codePointAt(0)!) !== text) {
        throw new PatternError(`std::regex knows no collating element [.${text}.]`, p);
      }
      to = this.char(p, text, close + 2);
    } else {
      to = this.bracketChar(p, end);
    }
    return { type: 'range', start, end: to.end, from, to };
  }

  private bracketChar(at: number, end: number): CharNode {
    if (this.grammar === 'awk' && this.src[at] === '\\') return this.awkEscape(at, end);
    return this.plain(at);
  }
}
