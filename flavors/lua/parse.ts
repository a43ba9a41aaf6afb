// The Lua parser: Lua 5.4's string patterns (string.find, gmatch, gsub).
//
// They are not regular expressions: no alternation, no groups but captures,
// and repetition only of single-character items. Parsing never fails; each
// fault becomes an `error` node and reading goes on behind it. Captures nest
// at most 32 deep (a 33rd `(` is itself a fault), so the depth is bounded.

import {
  mergeLiterals,
  type BackrefNode,
  type CharNode,
  type ClassItem,
  type ClassNode,
  type ErrorNode,
  type GroupInfo,
  type ParseResult,
  type PatternNode,
} from '../tree';

/**
 * The class letters after `%`; a capital is the complement. Lua 5.4 still reads %z as NUL (a
 * spelling its manual no longer gives, so the message on other letters doesn't name it).
 */
export const luaClassLetters = 'acdglpsuwxzACDGLPSUWXZ';

/** The most captures one pattern may hold. */
export const luaMaxCaptures = 32;

const unknownClassTail = ' isn’t a class Lua knows (only %a %c %d %g %l %p %s %u %w %x and their capitals)';

/** Reads a Lua pattern. Never throws. */
export function parseLua(pattern: string): ParseResult {
  const parser = new LuaParser(pattern);
  const root = parser.sequence(0, true);
  parser.checkBackrefs();
  return { root, groups: parser.groups };
}

class LuaParser {
  pos = 0;
  readonly groups: GroupInfo[] = [];
  private readonly closed = new Set<number>();
  private readonly backrefs: { node: BackrefNode; closed: ReadonlySet<number> }[] = [];

  constructor(private readonly src: string) {}

  private get length(): number {
    return this.src.length;
  }

  /** An error node from `start` to `end`; reading resumes at `end`. */
  private error(start: number, end: number, message: string): ErrorNode {
    this.pos = end;
    return { type: 'error', start, end, message };
  }

  /** Items until the end, or until `)` inside a capture. */
  sequence(start: number, top: boolean): PatternNode {
    const items: PatternNode[] = [];
    if (top && this.src[0] === '^') {
      items.push({ type: 'anchor', start: 0, end: 1, kind: 'start' });
      this.pos = 1;
    }
    while (this.pos < this.length) {
      const c = this.src[this.pos];
      if (c === ')') {
        if (!top) break;
        items.push(this.error(this.pos, this.pos + 1, 'invalid pattern capture: a ) with no ( before it'));
        continue;
      }
      if (c === '$' && this.pos === this.length - 1) {
        items.push({ type: 'anchor', start: this.pos, end: this.pos + 1, kind: 'end' });
        this.pos++;
        continue;
      }
      items.push(this.item());
    }
    return { type: 'sequence', start, end: this.pos, items: mergeLiterals(items) };
  }

  private item(): PatternNode {
    const start = this.pos;
    const src = this.src;
    if (src[start] === '(') return this.capture();
    if (src[start] === '%') {
      if (start + 1 >= this.length) return this.error(start, start + 1, "malformed pattern (ends with '%')");
      const c = src[start + 1];
      if (c === 'b') {
        if (start + 4 > this.length) {
          return this.error(start, this.length, "missing arguments to '%b': it takes two characters, as %b()");
        }
        this.pos = start + 4;
        return { type: 'balanced', start, end: this.pos, open: src[start + 2], close: src[start + 3] };
      }
      if (c === 'f') {
        if (src[start + 2] !== '[') return this.error(start, start + 2, "missing '[' after '%f' in pattern");
        this.pos = start + 2;
        const set = this.set();
        if (set.type === 'error') return set;
        return { type: 'frontier', start, end: this.pos, set };
      }
      if (c === '0') {
        return this.error(
          start,
          start + 2,
          'invalid capture index %0: captures count from 1 (%0 is the whole match only in a replacement)',
        );
      }
      if (c >= '1' && c <= '9') {
        this.pos = start + 2;
        const node: BackrefNode = { type: 'backref', start, end: this.pos, number: Number(c) };
        this.backrefs.push({ node, closed: new Set(this.closed) });
        return node;
      }
    }
    const single = this.single();
    const suffix = src[this.pos];
    if (suffix !== '*' && suffix !== '+' && suffix !== '-' && suffix !== '?') return single;
    const qStart = this.pos;
    this.pos++;
    const bounds = suffix === '+' ? [1, null] : suffix === '?' ? [0, 1] : [0, null];
    return {
      type: 'quantified',
      start,
      end: this.pos,
      min: bounds[0]!,
      max: bounds[1],
      lazy: suffix === '-',
      quantifier: { start: qStart, end: this.pos },
      target: single,
    };
  }

  /** One single-character item at `pos`. */
  private single(): PatternNode {
    const start = this.pos;
    const c = this.src[start];
    if (c === '.') {
      this.pos++;
      return { type: 'dot', start, end: this.pos };
    }
    if (c === '[') return this.set();
    if (c === '%') {
      const letter = this.src[start + 1];
      if (luaClassLetters.includes(letter)) {
        this.pos = start + 2;
        return { type: 'shorthand', start, end: this.pos, letter };
      }
      if (/[A-Za-z0-9]/.test(letter)) return this.error(start, start + 2, `%${letter}${unknownClassTail}`);
      return this.char(start, letter, 2);
    }
    return this.codePoint();
  }

  private char(start: number, value: string, length: number): CharNode {
    this.pos = start + length;
    return { type: 'char', start, end: this.pos, value };
  }

  private codePoint(): CharNode {
    const value = String.fromCodePoint(this.src.codePointAt(this.pos)!);
    return this.char(this.pos, value, value.length);
  }

  private capture(): PatternNode {
    const start = this.pos;
    if (this.groups.length >= luaMaxCaptures) return this.error(start, start + 1, 'too many captures: Lua takes 32');
    const number = this.groups.length + 1;
    this.groups.push({ number });
    if (this.src[start + 1] === ')') {
      this.pos = start + 2;
      this.closed.add(number);
      const body: PatternNode = { type: 'sequence', start: start + 1, end: start + 1, items: [] };
      return { type: 'group', start, end: this.pos, kind: 'capture', number, body, unterminated: false };
    }
    this.pos = start + 1;
    const body = this.sequence(start + 1, false);
    if (this.src[this.pos] !== ')') {
      return this.error(start, this.length, 'unfinished capture: a ( with no ) after it');
    }
    this.pos++;
    this.closed.add(number);
    return { type: 'group', start, end: this.pos, kind: 'capture', number, body, unterminated: false };
  }

  /**
   * A bracket set at `pos`. Its end is found first, as Lua's matcher finds it:
   * the first character is always taken, and a `%` takes the character after
   * it, even a `]`. The items are then read up to that end.
   */
  private set(): ClassNode | ErrorNode {
    const start = this.pos;
    const src = this.src;
    let p = start + 1;
    let negated = false;
    if (src[p] === '^') {
      negated = true;
      p++;
    }
    const itemsStart = p;
    let close = -1;
    do {
      if (p >= this.length) break;
      if (src[p++] === '%' && p < this.length) p++;
      if (src[p] === ']') close = p;
    } while (close < 0);
    if (close < 0) return this.error(start, this.length, "malformed pattern (missing ']')");

    const items: ClassItem[] = [];
    p = itemsStart;
    this.pos = p;
    while (this.pos < close) {
      const at = this.pos;
      if (src[at] === '%') {
        // Past the end only after a range that ended on a `%`: Lua then reads the `]` as escaped.
        const letter = src[at + 1];
        this.pos = at + 2;
        items.push(
          luaClassLetters.includes(letter)
            ? { type: 'shorthand', start: at, end: this.pos, letter }
            : { type: 'char', start: at, end: this.pos, value: letter },
        );
        continue;
      }
      const from = this.codePoint();
      if (src[this.pos] === '-' && this.pos + 1 < close) {
        this.pos++;
        const to = this.codePoint();
        items.push({ type: 'range', start: at, end: to.end, from, to });
        continue;
      }
      items.push(from);
    }
    const end = Math.max(close, this.pos - 1) + 1;
    this.pos = end;
    return { type: 'class', start, end, negated, items, unterminated: false };
  }

  /** Turns every back reference to a capture not closed before it into an error in place. */
  checkBackrefs(): void {
    for (const { node, closed } of this.backrefs) {
      const n = node.number!;
      if (closed.has(n)) continue;
      const error = node as unknown as ErrorNode & { number?: number };
      delete error.number;
      error.type = 'error';
      error.message = `invalid capture index %${n}: there is no capture ${n} closed before it`;
    }
  }
}
