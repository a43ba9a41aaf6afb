/**
 * Syntax colouring of patterns, replacement templates and Pomsky expressions, as marks over the
 * text: escapes, classes, groups, quantifiers, anchors, dots and comments. It reads the text only,
 * never reports errors, and every reading is linear in the text: a delimiter searched for once is
 * remembered, so an unclosed form repeated many times does not rescan the rest each time.
 * DOM-free; the editor plugins that show these marks are in `colouring.ts`.
 */
import { parsePattern } from '../../flavors/parse';
import { parsePerlReplacement } from '../../flavors/replacement/other';
import { readReplacementEscape } from '../../flavors/replacement-escapes';
import { flavorOf, isFlavorId, syntaxOf, type FlavorId } from '../../flavors/registry';
import type { ParseResult, PatternNode } from '../../flavors/tree';

export type MarkKind = 'escape' | 'class' | 'group' | 'quant' | 'anchor' | 'dot' | 'comment';

/** A coloured span, `to` exclusive and never equal to `from`. */
export interface ColourMark {
  from: number;
  to: number;
  kind: MarkKind;
}

/* ---------- Shared reading helpers ---------- */

/** Where each delimiter next occurs, searched for once per stretch of text. */
class Delimiters {
  /** Per delimiter: where the last search started and what it found. */
  private readonly next = new Map<string, { from: number; found: number }>();
  constructor(private readonly text: string) {}

  /** The index of the next `delimiter` at or after `from`, or -1. */
  find(delimiter: string, from: number): number {
    const known = this.next.get(delimiter);
    // Nothing lies between the last search's start and what it found, so its answer still holds.
    if (known && from >= known.from && (known.found === -1 || known.found >= from)) return known.found;
    const found = this.text.indexOf(delimiter, from);
    this.next.set(delimiter, { from, found });
    return found;
  }
}

/** Collects marks in text order, dropping empty ones. */
class Marks {
  readonly list: ColourMark[] = [];
  add(from: number, to: number, kind: MarkKind): void {
    if (to > from) this.list.push({ from, to, kind });
  }
  /** Keeps a mark made earlier, unless it is empty. */
  keep(mark: ColourMark): void {
    if (mark.to > mark.from) this.list.push(mark);
  }
}

// Each test takes one character (or undefined past the end of the text).
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9';
const isOctal = (c: string | undefined) => c !== undefined && c >= '0' && c <= '7';
const isLetter = (c: string | undefined) => c !== undefined && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
const isHex = (c: string | undefined) =>
  c !== undefined && (isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
const isWord = (c: string | undefined) => c === '_' || isDigit(c) || isLetter(c);

/** The end of a run of characters from `i` that pass `test`, at most `max` of them. */
function run(text: string, i: number, test: (c: string) => boolean, max = Infinity): number {
  let j = i;
  while (j < text.length && j - i < max && test(text[j])) j++;
  return j;
}

/** The units of the character at `i`: 2 for a surrogate pair, else 1. */
function charLength(text: string, i: number): number {
  const code = text.charCodeAt(i);
  if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
    const next = text.charCodeAt(i + 1);
    if (next >= 0xdc00 && next <= 0xdfff) return 2;
  }
  return 1;
}

/** The end of `open` + anything + `close` at `i` (`open` already checked by the caller's position), or -1. */
function closed(delims: Delimiters, i: number, close: string): number {
  const at = delims.find(close, i);
  return at < 0 ? -1 : at + close.length;
}

/** A token read at some index: where it ends and its kind (null: read over, unmarked). */
type Token = [end: number, kind: MarkKind | null];

/**
 * Reads a text from left to right: `read` answers the token at an index, or null (or an end
 * not past the index) for one unmarked character.
 */
function scan(text: string, read: (i: number) => Token | null): ColourMark[] {
  const marks = new Marks();
  let i = 0;
  while (i < text.length) {
    const token = read(i);
    if (token && token[0] > i) {
      if (token[1]) marks.add(i, token[0], token[1]);
      i = token[0];
    } else i += charLength(text, i);
  }
  return marks.list;
}

/* ---------- PCRE-style and JavaScript tokenizers ---------- */

type Dialect = 'pcre' | 'javascript';

/** The end of an escape at `i` (a backslash) in a PCRE-style flavor. */
function pcreEscapeEnd(text: string, i: number, flavor: string, delims: Delimiters): number {
  const n = text.length;
  if (i + 1 >= n) return i + 1;
  const c = text[i + 1];
  const at = i + 2;
  if (flavor === 'python') {
    if (c === 'x' && isHex(text[at]) && isHex(text[at + 1])) return at + 2;
    if (c === 'u' && run(text, at, isHex, 4) === at + 4) return at + 4;
    if (c === 'U' && run(text, at, isHex, 8) === at + 8) return at + 8;
    if (c === 'N' && text[at] === '{') {
      const end = closed(delims, at + 1, '}');
      if (end > 0) return end;
    }
    if (c === '0') return run(text, at, isOctal, 2);
    if (run(text, i + 1, isOctal, 3) === i + 4) return i + 4;
    if (isDigit(c)) return run(text, i + 1, isDigit, 2);
    return i + 1 + charLength(text, i + 1);
  }
  switch (c) {
    case 'x': {
      if (text[at] === '{') {
        const digits = run(text, at + 1, isHex);
        if (text[digits] === '}') return digits + 1;
      }
      return run(text, at, isHex, 2);
    }
    case 'o': {
      if (text[at] === '{') {
        const digits = run(text, at + 1, isOctal);
        if (text[digits] === '}') return digits + 1;
      }
      break;
    }
    case 'c':
      return at < n ? at + charLength(text, at) : at;
    case 'p':
    case 'P': {
      if (text[at] === '{') {
        const end = closed(delims, at + 1, '}');
        if (end > 0) return end;
      }
      if (isLetter(text[at]) || text[at] === '&') return at + 1;
      break;
    }
    case 'g':
    case 'k': {
      const open = text[at];
      const close = open === '{' ? '}' : open === '<' ? '>' : open === "'" ? "'" : '';
      if (close) {
        const end = closed(delims, at + 1, close);
        if (end > 0) return end;
      }
      if (c === 'g') {
        const sign = text[at] === '+' || text[at] === '-' ? at + 1 : at;
        const digits = run(text, sign, isDigit);
        if (digits > sign) return digits;
      }
      break;
    }
    case 'N': {
      if (text.startsWith('{U+', at)) {
        const end = closed(delims, at + 3, '}');
        if (end > 0) return end;
      }
      break;
    }
    default:
      if (isDigit(c)) return run(text, i + 1, isDigit);
  }
  return i + 1 + charLength(text, i + 1);
}

/** The end of an escape at `i` (a backslash) in JavaScript. */
function javascriptEscapeEnd(text: string, i: number, delims: Delimiters): number {
  if (i + 1 >= text.length) return i + 1;
  const c = text[i + 1];
  const at = i + 2;
  if (c === 'x' && isHex(text[at]) && isHex(text[at + 1])) return at + 2;
  if (c === 'u') {
    if (text[at] === '{') {
      const digits = run(text, at + 1, isHex);
      if (text[digits] === '}') return digits + 1;
    }
    if (run(text, at, isHex, 4) === at + 4) return at + 4;
  }
  if (c === 'c' && isLetter(text[at])) return at + 1;
  if ((c === 'p' || c === 'P') && text[at] === '{') {
    const end = closed(delims, at + 1, '}');
    if (end > 0) return end;
  }
  if (c === 'k' && text[at] === '<') {
    const end = closed(delims, at + 1, '>');
    if (end > 0) return end;
  }
  if (isDigit(c)) return run(text, i + 1, isDigit);
  return i + 1 + charLength(text, i + 1);
}

/** The end of a class opened at `i`, or the text's end when nothing closes it. */
function classEnd(text: string, i: number, dialect: Dialect, delims: Delimiters): number {
  const n = text.length;
  let j = i + 1;
  if (text[j] === '^') j++;
  if (text[j] === ']') j++;
  while (j < n) {
    const c = text[j];
    if (c === ']') return j + 1;
    if (dialect === 'pcre' && c === '[' && text[j + 1] === ':') {
      const posix = /\[:\^?[a-z]+:\]/y;
      posix.lastIndex = j;
      if (posix.test(text)) {
        j = posix.lastIndex;
        continue;
      }
    }
    if (dialect === 'pcre' && c === '\\' && text[j + 1] === 'Q') {
      const end = delims.find('\\E', j + 2);
      if (end < 0) return n;
      j = end + 2;
      continue;
    }
    j += c === '\\' ? 2 : 1;
  }
  return n;
}

const nameRun = (text: string, i: number) => run(text, i, (c) => isWord(c));

/** The end of a group opener at `i` (a "(") in a PCRE-style flavor. */
function pcreGroupEnd(text: string, i: number, delims: Delimiters): number {
  const a = i + 1;
  const next = text[a];
  if (next === '*') {
    const colon = delims.find(':', a + 1);
    const paren = delims.find(')', a + 1);
    const stop = colon < 0 ? paren : paren < 0 ? colon : Math.min(colon, paren);
    return stop < 0 ? text.length : stop + 1;
  }
  if (next !== '?') return a;
  const b = a + 1;
  const c = text[b];
  if (c !== undefined && ':>|=!*'.includes(c)) return b + 1;
  if (c === '<') {
    if (text[b + 1] !== undefined && '=!*'.includes(text[b + 1])) return b + 2;
    const name = nameRun(text, b + 1);
    if (name > b + 1 && text[name] === '>') return name + 1;
  }
  if (c === 'P') {
    if (text[b + 1] === '<') {
      const name = nameRun(text, b + 2);
      if (name > b + 2 && text[name] === '>') return name + 1;
    }
    if (text[b + 1] === '=' || text[b + 1] === '>') {
      const end = closed(delims, b + 2, ')');
      if (end > 0) return end;
    }
  }
  if (c === "'") {
    const name = nameRun(text, b + 1);
    if (name > b + 1 && text[name] === "'") return name + 1;
  }
  if (c === '&') {
    const end = closed(delims, b + 1, ')');
    if (end > 0) return end;
  }
  if (c === '(') {
    const first = text[b + 1];
    // A lookaround condition: its own "(" starts the next opener, so it is coloured on its own.
    if (first === '?' || first === '*') return b;
    const end = closed(delims, b + 1, ')');
    if (end > 0) return end;
  }
  {
    const sign = c === '+' || c === '-' ? b + 1 : b;
    const digits = run(text, sign, isDigit);
    if (digits > sign && text[digits] === ')') return digits + 1;
  }
  if (c === 'R' && text[b + 1] === ')') return b + 2;
  if (c === 'C') {
    const end = closed(delims, b + 1, ')');
    if (end > 0) return end;
  }
  const modes = run(text, b, (ch) => 'imnsxJUa^-'.includes(ch));
  if (text[modes] === ':' || text[modes] === ')') return modes + 1;
  return a;
}

/** The end of a group opener at `i` (a "(") in JavaScript. */
function javascriptGroupEnd(text: string, i: number): number {
  const a = i + 1;
  if (text[a] !== '?') return a;
  const c = text[a + 1];
  if (c === ':' || c === '=' || c === '!') return a + 2;
  if (c === '<') {
    if (text[a + 2] === '=' || text[a + 2] === '!') return a + 3;
    const name = run(text, a + 2, (ch) => ch !== '>' && /^[\w$\u0080-\uffff]$/.test(ch));
    if (name > a + 2 && text[name] === '>') return name + 1;
  }
  const modes = run(text, a + 1, (ch) => (ch >= 'a' && ch <= 'z') || ch === '-');
  if (text[modes] === ':') return modes + 1;
  return a;
}

const pcreCount = /\{[ \t]*(?:\d+[ \t]*(?:,[ \t]*(?:\d+[ \t]*)?)?|,[ \t]*\d+[ \t]*)\}[?+]?/y;
const javascriptCount = /\{\d+(?:,\d*)?\}\??/y;

/** The end of a quantifier at `i`, or `i` when none starts there. */
function quantifierEnd(text: string, i: number, dialect: Dialect): number {
  const c = text[i];
  const suffix = dialect === 'pcre' ? '?+' : '?';
  if (c === '*' || c === '+' || c === '?') return text[i + 1] !== undefined && suffix.includes(text[i + 1]) ? i + 2 : i + 1;
  if (c !== '{') return i;
  const count = dialect === 'pcre' ? pcreCount : javascriptCount;
  count.lastIndex = i;
  return count.test(text) ? count.lastIndex : i;
}

/** Whether "#" starts comments: the x flag, or an inline group that turns x on, where the flavor has the mode. */
function commentsOn(text: string, flavor: string, extended: boolean): boolean {
  if (!syntaxOf(flavor).freeSpacing) return false;
  return extended || /\(\?\^?[A-Za-z^]*x/.test(text);
}

/** Marks of a pattern read token by token, PCRE-style or as JavaScript. */
function tokenize(text: string, dialect: Dialect, flavor: string, extended: boolean): ColourMark[] {
  const delims = new Delimiters(text);
  const n = text.length;
  const pcre = dialect === 'pcre';
  const quoting = pcre && flavor !== 'python' && flavor !== 'dotnet';
  const comments = pcre && commentsOn(text, flavor, extended);
  const one: Record<string, MarkKind> = { ')': 'group', '^': 'anchor', $: 'anchor', '|': 'anchor', '.': 'dot' };
  const marks: ColourMark[] = [];
  const tokens = scan(text, (i): Token | null => {
    const c = text[i];
    if (quoting && c === '\\' && text[i + 1] === 'Q') {
      // The quoted text is left unmarked; without "\E" it runs to the end.
      const end = delims.find('\\E', i + 2);
      marks.push({ from: i, to: i + 2, kind: 'escape' });
      if (end < 0) return [n, null];
      marks.push({ from: end, to: end + 2, kind: 'escape' });
      return [end + 2, null];
    }
    if (c === '\\') return [pcre ? pcreEscapeEnd(text, i, flavor, delims) : javascriptEscapeEnd(text, i, delims), 'escape'];
    if (pcre && c === '(' && text.startsWith('?#', i + 1)) {
      const end = closed(delims, i + 3, ')');
      return [end < 0 ? n : end, 'comment'];
    }
    if (comments && c === '#') {
      const lf = delims.find('\n', i);
      const cr = delims.find('\r', i);
      return [Math.min(lf < 0 ? n : lf, cr < 0 ? n : cr), 'comment'];
    }
    if (c === '[') return [classEnd(text, i, dialect, delims), 'class'];
    if (c === '(') return [pcre ? pcreGroupEnd(text, i, delims) : javascriptGroupEnd(text, i), 'group'];
    if (one[c]) return [i + 1, one[c]];
    return [quantifierEnd(text, i, dialect), 'quant'];
  });
  if (marks.length === 0) return tokens;
  return mergeSorted(marks, tokens);
}

/** Two lists of marks in text order, merged into one. */
function mergeSorted(a: readonly ColourMark[], b: readonly ColourMark[]): ColourMark[] {
  const out: ColourMark[] = [];
  let j = 0;
  for (const mark of a) {
    while (j < b.length && b[j].from < mark.from) out.push(b[j++]);
    out.push(mark);
  }
  while (j < b.length) out.push(b[j++]);
  return out;
}

/* ---------- Tree walk ---------- */

/** Whether the flavor's pattern is coloured by the tree walk (its row's `treeWalk`). */
const isTreeWalk = (flavor: string): boolean => isFlavorId(flavor) && flavorOf(flavor).treeWalk;

let lastParse: { pattern: string; flavor: string; result: ParseResult } | null = null;

/**
 * `parsePattern`, remembering the last parse of a flavor whose parser reads no flags (the tree
 * walk's flavors): the colouring and the analysis of one edit then parse the text once.
 */
export function parsePatternShared(pattern: string, flags: string, flavor: FlavorId | string): ParseResult {
  if (!isTreeWalk(flavor)) return parsePattern(pattern, flags, flavor);
  if (lastParse?.pattern === pattern && lastParse.flavor === flavor) return lastParse.result;
  const result = parsePattern(pattern, '', flavor);
  lastParse = { pattern, flavor, result };
  return result;
}

type Step = PatternNode | ColourMark;

const isMark = (step: Step): step is ColourMark => 'kind' in step && 'from' in step;

/** Marks of a parsed pattern: the tree is walked with an explicit stack, in text order. */
function treeWalk(text: string, flavor: string): ColourMark[] {
  const root = parsePatternShared(text, '', flavor).root;
  const escapeChar = flavor === 'lua' ? '%' : '\\';
  const operator = syntaxOf(flavor).escapedGroups ? 2 : 1;
  const marks = new Marks();
  const escapes = new Delimiters(text);
  const mark = (from: number, to: number, kind: MarkKind): ColourMark => ({ from, to, kind });
  const stack: Step[] = [root];
  /** Pushes steps so that they are taken in the order given. */
  const then = (steps: readonly Step[]) => {
    for (let k = steps.length - 1; k >= 0; k--) stack.push(steps[k]);
  };
  while (stack.length > 0) {
    const step = stack.pop()!;
    if (isMark(step)) {
      marks.keep(step);
      continue;
    }
    const node = step;
    switch (node.type) {
      case 'sequence':
        then(node.items);
        break;
      case 'alternation':
      case 'and': {
        const parts = node.type === 'alternation' ? node.alternatives : node.branches;
        const steps: Step[] = [];
        parts.forEach((part, k) => {
          steps.push(part);
          if (k === parts.length - 1) return;
          const to = node.type === 'and' || flavor === 'vim' ? parts[k + 1].start : part.end + operator;
          steps.push(mark(part.end, to, 'anchor'));
        });
        then(steps);
        break;
      }
      case 'optionalSequence':
        then([
          mark(node.start, node.items[0]?.start ?? node.end - 1, 'group'),
          ...node.items,
          mark(node.end - 1, node.end, 'group'),
        ]);
        break;
      case 'position':
        marks.add(node.start, node.end, 'anchor');
        break;
      case 'flags':
      case 'shorthand':
      case 'backref':
      case 'balanced':
        marks.add(node.start, node.end, 'escape');
        break;
      case 'group':
        // Pushed last first, so that they are taken in text order.
        if (!node.unterminated) stack.push(mark(node.body.end, node.end, 'group'));
        stack.push(node.body, mark(node.start, node.body.start, 'group'));
        break;
      case 'quantified':
        stack.push(mark(node.quantifier.start, node.quantifier.end, 'quant'), node.target);
        break;
      case 'class':
        marks.add(node.start, node.end, 'class');
        break;
      case 'anchor':
        marks.add(node.start, node.end, node.kind === 'start' || node.kind === 'end' ? 'anchor' : 'escape');
        break;
      case 'dot':
        marks.add(node.start, node.end, 'dot');
        break;
      case 'frontier':
        marks.add(node.start, node.set.start, 'anchor');
        marks.add(node.set.start, node.set.end, 'class');
        break;
      case 'char':
      case 'literal': {
        if (flavor === 'vim' && text[node.start] === '\\' && node.end - node.start > 2) {
          marks.add(node.start, node.end, 'escape');
          break;
        }
        let i = escapes.find(escapeChar, node.start);
        while (i >= 0 && i < node.end) {
          let end = i + 2;
          if (text[i + 1] === 'x' && isHex(text[i + 2])) end = isHex(text[i + 3]) ? i + 4 : i + 3;
          end = Math.min(end, node.end);
          marks.add(i, end, 'escape');
          i = escapes.find(escapeChar, end);
        }
        break;
      }
      default:
        break;
    }
  }
  const list = marks.list;
  // The parsers give spans in text order; sort only if some flavor's tree does not.
  for (let k = 1; k < list.length; k++) {
    if (list[k].from < list[k - 1].from) return list.sort((a, b) => a.from - b.from || a.to - b.to);
  }
  return list;
}

/** The marks of a pattern in a flavor: JavaScript's reading, the tree walk, or the PCRE-style reading. */
export function colourPattern(text: string, flavor: FlavorId | string = 'javascript', extended = false): ColourMark[] {
  if (flavor === 'javascript' || flavor === 'cpp-ecmascript') return tokenize(text, 'javascript', flavor, false);
  if (isTreeWalk(flavor)) return treeWalk(text, flavor);
  return tokenize(text, 'pcre', flavor, extended);
}

/* ---------- Replacement templates ---------- */

/** A backslash with the character after it (or alone at the end). */
const backslashPair = (text: string, i: number) => Math.min(text.length, i + 1 + (i + 1 < text.length ? charLength(text, i + 1) : 0));

/** The end of a token that starts with "$" or a backslash in the flavors that write groups so; `i` when none. */
function dollarTokenEnd(text: string, i: number, flavor: string, escapes: boolean, delims: Delimiters): number {
  const c = text[i];
  const next = text[i + 1];
  const braced = (open: string, close: string) => {
    if (next !== open) return -1;
    return closed(delims, i + 2, close);
  };
  const digits = (max = Infinity) => run(text, i + 1, isDigit, max);
  const replacementEscape = () => (c === '\\' && escapes ? i + (readReplacementEscape(text, i)?.length ?? 0) : i);
  switch (flavor) {
    case 'dotnet':
    case 'vbscript': {
      if (c === '\\') return flavor === 'vbscript' ? replacementEscape() : i;
      if (next !== undefined && '$&`\'+_'.includes(next)) return i + 2;
      const d = digits(flavor === 'vbscript' ? 2 : Infinity);
      if (d > i + 1) return d;
      if (flavor === 'dotnet') {
        const end = braced('{', '}');
        if (end > 0) return end;
      }
      return i;
    }
    case 'java':
    case 'icu': {
      if (c === '\\') return backslashPair(text, i);
      const d = digits();
      if (d > i + 1) return d;
      const end = braced('{', '}');
      return end > 0 ? end : i;
    }
    case 'pcre2': {
      if (c === '\\') {
        if (!escapes || i + 1 >= text.length) return i;
        if ('QEULul'.includes(next)) return i + 2;
        if (next === 'x' && text[i + 2] === '{') {
          const end = closed(delims, i + 3, '}');
          if (end > 0) return end;
        }
        if (next === 'x') return run(text, i + 2, isHex, 2);
        if (next === 'o' && text[i + 2] === '{') {
          const end = closed(delims, i + 3, '}');
          if (end > 0) return end;
        }
        if (next === 'g' && text[i + 2] === '<') {
          const end = closed(delims, i + 3, '>');
          if (end > 0) return end;
        }
        if (isOctal(next)) return run(text, i + 1, isOctal, 3);
        return backslashPair(text, i);
      }
      if (next !== undefined && '$&`\'_+'.includes(next)) return i + 2;
      const d = digits();
      if (d > i + 1) return d;
      for (const [open, close] of [['{', '}'], ['<', '>']]) {
        const end = braced(open, close);
        if (end > 0) return end;
      }
      if (text.startsWith('*MARK', i + 1)) return i + 6;
      if (next !== undefined && /^[A-Za-z_]$/.test(next)) return run(text, i + 1, isWord);
      return i;
    }
    case 'python': {
      if (c !== '\\' || i + 1 >= text.length) return i;
      if (next === 'g' && text[i + 2] === '<') {
        const end = closed(delims, i + 3, '>');
        if (end > 0) return end;
      }
      if (next === '0') return run(text, i + 2, isOctal, 2);
      if (run(text, i + 1, isOctal, 3) === i + 4) return i + 4;
      if (isDigit(next)) return run(text, i + 1, isDigit, 2);
      return backslashPair(text, i);
    }
    case 'go':
    case 'rust': {
      if (c === '\\') return replacementEscape();
      if (next === '$') return i + 2;
      if (next === '{') {
        const name = run(text, i + 2, isWord);
        if (text[name] === '}') return name + 1;
      }
      const name = run(text, i + 1, isWord);
      return name > i + 1 ? name : i;
    }
    default: {
      if (c === '\\') return replacementEscape();
      const d = digits(2);
      if (d > i + 1) return d;
      const end = braced('<', '>');
      if (end > 0) return end;
      if (next !== undefined && '&`\'$'.includes(next)) return i + 2;
      return i;
    }
  }
}

/** The kind of a "$" or backslash token: "$$" and backslash forms are escapes, save Python's group references. */
function dollarTokenKind(token: string, flavor: string): MarkKind {
  if (token === '$$') return 'escape';
  if (!token.startsWith('\\')) return 'group';
  if (flavor !== 'python') return 'escape';
  if (token.startsWith('\\g<')) return 'group';
  const octal = /^\\[0-7]{3}$/.test(token);
  return /^\\[1-9]/.test(token) && !octal ? 'group' : 'escape';
}

/** The marks of a replacement template with the escapes switch and the (target) flavor. */
export function colourReplacement(text: string, escapes: boolean, flavor: FlavorId | string = 'javascript'): ColourMark[] {
  const pair = (i: number) => backslashPair(text, i);
  switch (flavor) {
    case 'ruby': {
      const delims = new Delimiters(text);
      return scan(text, (i) => {
        if (text[i] !== '\\') return null;
        const next = text[i + 1];
        if (next === '\\') return [i + 2, 'escape'];
        if (next !== undefined && /^[0-9&`'+]$/.test(next)) return [i + 2, 'group'];
        if (next === 'k' && text[i + 2] === '<') {
          const end = closed(delims, i + 3, '>');
          if (end > 0) return [end, 'group'];
        }
        return null;
      });
    }
    case 'perl': {
      const marks = new Marks();
      for (const item of parsePerlReplacement(text, [])) {
        if (item.kind === 'text') continue;
        marks.add(item.start, item.end, item.kind === 'escape' || item.kind === 'case' ? 'escape' : 'group');
      }
      return marks.list;
    }
    case 'swift':
      if (!escapes) return [];
      return scan(text, (i) => {
        const escape = text[i] === '\\' ? readReplacementEscape(text, i) : null;
        return escape ? [i + escape.length, 'escape'] : null;
      });
    case 'emacs':
      return scan(text, (i) =>
        text[i] !== '\\' ? null : [pair(i), /^[&1-9]$/.test(text[i + 1] ?? '') ? 'group' : 'escape'],
      );
    case 'vim':
      return scan(text, (i) => {
        if (text[i] === '&' || text[i] === '~') return [i + 1, 'group'];
        if (text[i] !== '\\') return null;
        return [pair(i), isDigit(text[i + 1]) ? 'group' : 'escape'];
      });
    case 'lua':
      return scan(text, (i) => (text[i] !== '%' ? null : [pair(i), isDigit(text[i + 1]) ? 'group' : 'escape']));
    case 're2':
      return scan(text, (i) => (text[i] !== '\\' ? null : [pair(i), isDigit(text[i + 1]) ? 'group' : 'escape']));
    case 'posix-ere':
    case 'posix-bre':
      return scan(text, (i) => {
        if (text[i] === '&') return [i + 1, 'group'];
        if (text[i] !== '\\') return null;
        return [pair(i), /^[1-9]$/.test(text[i + 1] ?? '') ? 'group' : 'escape'];
      });
    default: {
      const delims = new Delimiters(text);
      return scan(text, (i) => {
        if (text[i] !== '$' && text[i] !== '\\') return null;
        const end = dollarTokenEnd(text, i, flavor, escapes, delims);
        return end > i ? [end, dollarTokenKind(text.slice(i, end), flavor)] : null;
      });
    }
  }
}

/* ---------- Pomsky ---------- */

const pomskyKeywords = new Set([
  'let', 'enable', 'disable', 'lazy', 'greedy', 'unicode', 'range', 'atomic', 'regex', 'test',
  'recursion', 'if', 'else', 'base',
]);
const pomskyDots = new Set(['Codepoint', 'C', 'Grapheme', 'G']);

/** The end of a quoted string at `i`: single quotes take no escapes, double quotes take backslashes. */
function stringEnd(text: string, i: number, delims: Delimiters): number {
  if (text[i] === "'") {
    const end = closed(delims, i + 1, "'");
    return end < 0 ? text.length : end;
  }
  let j = i + 1;
  while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
  return Math.min(text.length, j + 1);
}

const pomskyOne: Record<string, MarkKind> = {
  '(': 'group', ')': 'group', '|': 'group', '*': 'quant', '+': 'quant', '?': 'quant',
  '^': 'anchor', $: 'anchor', '%': 'anchor', '.': 'dot',
};
const pomskyTwo: Record<string, MarkKind> = { '<<': 'group', '>>': 'group', '::': 'group', '!%': 'anchor', '<%': 'anchor', '%>': 'anchor' };

/** The marks of a Pomsky expression. */
export function colourPomsky(text: string): ColourMark[] {
  const delims = new Delimiters(text);
  const n = text.length;
  const word = (from: number) => run(text, from, isWord);
  const sticky = (pattern: RegExp, i: number) => {
    pattern.lastIndex = i;
    return pattern.test(text) ? pattern.lastIndex : -1;
  };
  return scan(text, (i): Token | null => {
    const c = text[i];
    if (c === '#') {
      const end = delims.find('\n', i);
      return [end < 0 ? n : end, 'comment'];
    }
    if (c === "'" || c === '"') return [stringEnd(text, i, delims), null];
    if (c === '[') {
      let j = i + 1;
      while (j < n && text[j] !== ']') j = text[j] === "'" || text[j] === '"' ? stringEnd(text, j, delims) : j + 1;
      return [Math.min(n, j + 1), 'class'];
    }
    if (c === ':' && text[word(i + 1)] === '(') return [word(i + 1) + 1, 'group'];
    const two = pomskyTwo[text.slice(i, i + 2)];
    if (two === 'group') return [i + 2, two];
    if (c === '{') {
      const end = sticky(/\{ *\d* *(?:, *\d* *)?\}/y, i);
      if (end > 0) return [end, 'quant'];
    }
    if (two) return [i + 2, two];
    if (pomskyOne[c]) return [i + 1, pomskyOne[c]];
    if (!isWord(c)) return null;
    const startsWord = i === 0 || !isWord(text[i - 1]);
    if (startsWord && text.startsWith('Start', i)) return [i + 5, 'anchor'];
    if (startsWord && text.startsWith('End', i)) return [i + 3, 'anchor'];
    const codePoint = c === 'U' ? sticky(/U *\+ *[0-9a-fA-F]+/y, i) : -1;
    if (codePoint > 0) return [codePoint, 'escape'];
    const end = word(i);
    const name = text.slice(i, end);
    if (name === 'lazy' || name === 'greedy') return [end, 'quant'];
    if (pomskyDots.has(name)) return [end, 'dot'];
    return [end, pomskyKeywords.has(name) ? 'escape' : null];
  });
}

/* ---------- Colouring asked for by description ---------- */

/** Which colourer reads a text, with its settings: what the editor plugins hand the colouring worker. */
export type ColourAsk =
  | { syntax: 'pattern'; flavor: FlavorId | string; extended: boolean }
  | { syntax: 'replacement'; escapes: boolean; flavor: FlavorId | string }
  | { syntax: 'pomsky' };

/** What the page asks the colouring worker (`colour-worker.ts`), and its answer: the marks packed. */
export interface ColourRequest {
  id: number;
  ask: ColourAsk;
  text: string;
}
export interface ColourReply {
  id: number;
  marks: Int32Array;
}

/** The marks of `text` as `ask` reads it. */
export function colourBy(ask: ColourAsk, text: string): ColourMark[] {
  if (ask.syntax === 'pattern') return colourPattern(text, ask.flavor, ask.extended);
  if (ask.syntax === 'replacement') return colourReplacement(text, ask.escapes, ask.flavor);
  return colourPomsky(text);
}

/** The mark kinds in the order their numbers stand for in packed marks. */
export const markKinds: readonly MarkKind[] = ['escape', 'class', 'group', 'quant', 'anchor', 'dot', 'comment'];

/** Marks packed three numbers each (from, to, kind's index in `markKinds`), in the same order. */
export function packMarks(marks: readonly ColourMark[]): Int32Array {
  const packed = new Int32Array(marks.length * 3);
  marks.forEach((mark, i) => {
    packed[i * 3] = mark.from;
    packed[i * 3 + 1] = mark.to;
    packed[i * 3 + 2] = markKinds.indexOf(mark.kind);
  });
  return packed;
}
