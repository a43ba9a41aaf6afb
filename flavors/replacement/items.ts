/**
 * The shared model of a parsed replacement template: a flat list of items that cover the
 * template in order, and the helpers every template parser uses to build it.
 */
import type { GroupInfo } from '../tree';
import { readReplacementEscape } from '../replacement-escapes';

/** What a `case` item changes. */
export type CaseMode = 'upper' | 'lower' | 'upperNext' | 'lowerNext' | 'end' | 'fold' | 'quote';

interface Span {
  start: number;
  end: number;
}

/** One piece of a parsed template; `start` and `end` are UTF-16 offsets into the template. */
export type ReplacementItem = Span &
  (
    | { kind: 'text'; value: string }
    | { kind: 'escape'; value: string; name: string }
    | {
        kind:
          | 'match'
          | 'before'
          | 'after'
          | 'dollar'
          | 'percent'
          | 'backslash'
          | 'tilde'
          | 'query'
          | 'last'
          | 'closed'
          | 'input'
          | 'highest'
          | 'mark'
          | 'expression';
      }
    | { kind: 'case'; mode?: CaseMode; which?: string }
    | { kind: 'conditional'; group: GroupInfo; set: string | null; unset: string }
    | { kind: 'group'; group: GroupInfo; byName?: boolean; others?: GroupInfo[] }
    | { kind: 'missing'; ref: string }
    | { kind: 'missing-name'; name: string }
    | { kind: 'unknown'; ref: string }
    | { kind: 'numbered-ignored'; ref: string }
    | { kind: 'literal-ref'; value: string; reason: 'no-group' | 'no-names' | 'unclosed' }
    | { kind: 'invalid'; message?: string; ref?: string; text?: string }
    | { kind: 'variable'; name: string }
    | { kind: 'escaped'; value: string }
  );

/**
 * Collects items left to right. Literal characters accumulate into one open text run, which
 * the next item of another kind (or `finish`) closes; a run's `value` is what it inserts,
 * which some syntaxes make differ from the template's characters.
 */
export class ItemList {
  readonly items: ReplacementItem[] = [];
  private runStart = -1;
  private runEnd = -1;
  private runValue = '';

  /** Adds literal template characters [start, end) inserting `value` (their own text by default). */
  text(template: string, start: number, end: number, value = template.slice(start, end)): void {
    if (this.runStart < 0) {
      this.runStart = start;
      this.runValue = '';
    }
    this.runEnd = end;
    this.runValue += value;
  }

  /** Adds an item of any kind but text, closing the open text run first. */
  push(item: ReplacementItem): void {
    this.closeRun();
    this.items.push(item);
  }

  finish(): ReplacementItem[] {
    this.closeRun();
    return this.items;
  }

  private closeRun(): void {
    if (this.runStart < 0) return;
    this.items.push({ kind: 'text', start: this.runStart, end: this.runEnd, value: this.runValue });
    this.runStart = -1;
  }
}

/**
 * Reads a template left to right. `read` looks at position `i`: it adds the item that starts
 * there and answers the position after it, or answers `i` itself when the character there is
 * literal text, which then joins the open text run.
 */
export function scanTemplate(template: string, read: (i: number, list: ItemList) => number): ReplacementItem[] {
  const list = new ItemList();
  let i = 0;
  while (i < template.length) {
    const next = read(i, list);
    if (next > i) {
      i = next;
    } else {
      list.text(template, i, i + 1);
      i++;
    }
  }
  return list.finish();
}

/** Adds the replacement escape at `i` as an `escape` item; answers the position after it, or `i` when there is none. */
export function readEscapeItem(template: string, i: number, list: ItemList): number {
  const escape = readReplacementEscape(template, i);
  if (!escape) return i;
  list.push({ kind: 'escape', start: i, end: i + escape.length, value: escape.value, name: escape.name });
  return i + escape.length;
}

/** The group whose number is `number`, or undefined. */
export function groupByNumber(groups: readonly GroupInfo[], number: number): GroupInfo | undefined {
  return groups.find((g) => g.number === number);
}

/** The first group named exactly `name`, or undefined. */
export function groupByName(groups: readonly GroupInfo[], name: string): GroupInfo | undefined {
  return groups.find((g) => g.name === name);
}

export function isDigit(c: string | undefined): boolean {
  return c !== undefined && c >= '0' && c <= '9';
}

export function isOctalDigit(c: string | undefined): boolean {
  return c !== undefined && c >= '0' && c <= '7';
}

export function isHexDigit(c: string | undefined): boolean {
  return c !== undefined && /^[0-9A-Fa-f]$/.test(c);
}

/** ASCII letters, digits and `_`. */
export function isAsciiWord(c: string | undefined): boolean {
  return c !== undefined && /^[A-Za-z0-9_]$/.test(c);
}

const identifierStart = /[\p{L}_]/u;
const identifierPart = /[\p{L}\p{N}_]/u;

/** The length in UTF-16 units of the identifier (a letter or `_`, then letters, digits, `_`) at `index`, or 0. */
export function identifierLength(text: string, index: number): number {
  const first = text.codePointAt(index);
  if (first === undefined || !identifierStart.test(String.fromCodePoint(first))) return 0;
  let i = index + (first > 0xffff ? 2 : 1);
  for (;;) {
    const cp = text.codePointAt(i);
    if (cp === undefined || !identifierPart.test(String.fromCodePoint(cp))) return i - index;
    i += cp > 0xffff ? 2 : 1;
  }
}

/** The whole code point at `index` as a string (one or two units). */
export function codePointText(text: string, index: number): string {
  const cp = text.codePointAt(index);
  return cp === undefined ? '' : String.fromCodePoint(cp);
}

/** "character U+" and the code in upper-case hex, at least four digits. */
export function codeName(code: number): string {
  return 'character U+' + code.toString(16).toUpperCase().padStart(4, '0');
}

/** A match of a subject, as offsets into it, with the groups that took part (by number, from 1). */
export interface MatchSpans {
  readonly start: number;
  readonly end: number;
  readonly groups: readonly { readonly index: number; readonly start: number; readonly end: number }[];
}

/**
 * Joins the items for one match of `text`: text, escapes and references read as written give
 * their value, `dollar` a dollar sign, `match` the match, `before` and `after` the subject's text
 * before and after it, `group` the text of its group (nothing when it took no part); every other
 * kind nothing.
 */
export function renderReplacement(items: readonly ReplacementItem[], text: string, match: MatchSpans): string {
  let out = '';
  for (const item of items) {
    switch (item.kind) {
      case 'text':
      case 'escape':
      case 'literal-ref':
        out += item.value;
        break;
      case 'dollar':
        out += '$';
        break;
      case 'match':
        out += text.slice(match.start, match.end);
        break;
      case 'before':
        out += text.slice(0, match.start);
        break;
      case 'after':
        out += text.slice(match.end);
        break;
      case 'group': {
        const span = match.groups.find((g) => g.index === item.group.number);
        if (span) out += text.slice(span.start, span.end);
        break;
      }
      default:
        break;
    }
  }
  return out;
}
