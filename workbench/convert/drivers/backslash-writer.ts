// The writer of the syntaxes that mark groups and alternation with a backslash (Emacs's and
// Vim's): it writes a PCRE2 tree afresh, node by node, and leaves what the two differ in (how a
// character, a class, a shorthand, an anchor, a repeat and the other groups are spelled) to one
// table per flavor.

import type { AnchorNode, ClassNode, GroupNode, ParseResult, PatternNode, QuantifiedNode, ShorthandNode } from '../../../flavors/tree';
import type { NoteFn } from '../records';
import { layoutOnly } from './common';

/** What a flavor's table is told about the pattern being written. */
export interface WriterContext {
  note: NoteFn;
  /** The PCRE2 text of a node, as the user wrote it. */
  source: (n: { start: number; end: number }) => string;
  multiline: boolean;
  dotAll: boolean;
  unicode: boolean;
  ungreedy: boolean;
}

/** Where an item stands in its sequence, for the anchors whose spelling depends on it. */
export interface ItemPlace {
  first: boolean;
  last: boolean;
  prev?: PatternNode;
  next?: PatternNode;
}

/** How one backslash syntax spells what the two differ in. */
export interface BackslashSyntax {
  /** The flavor's name in notes. */
  label: string;
  /** What opens a group that captures nothing. */
  nonCapture: string;
  /** What matches any character, line breaks included. */
  anyChar: string;
  /** Whether a repeated target that writes as nothing is wrapped in a group all the same. */
  wrapsEmptyTarget: boolean;
  /** The note on an inline mode such as (?i). */
  inlineModesNote: string;
  char: (ch: string) => string;
  class: (n: ClassNode, cx: WriterContext) => string;
  shorthand: (n: ShorthandNode, cx: WriterContext) => string;
  /** An anchor, or undefined where the flavor has none like it. */
  anchor: (n: AnchorNode, place: ItemPlace, cx: WriterContext) => string | undefined;
  /** The repeat of a written target; `lazy` already weighs the U flag. */
  quantifier: (target: string, n: QuantifiedNode, lazy: boolean, cx: WriterContext) => string;
  /** A group other than a capturing, named or non-capturing one, around its written body. */
  otherGroup: (n: GroupNode, body: string, cx: WriterContext) => string;
}

/** A parsed PCRE2 pattern written in a backslash syntax; what cannot be written becomes a note. */
export function writeBackslashSyntax(pattern: string, flags: string, parse: ParseResult, syntax: BackslashSyntax, note: NoteFn): string {
  const cx: WriterContext = {
    note,
    source: (n) => pattern.slice(n.start, n.end),
    multiline: flags.includes('m'),
    dotAll: flags.includes('s'),
    unicode: flags.includes('u'),
    ungreedy: flags.includes('U'),
  };
  const names = new Map<string, number>();
  for (const g of parse.groups) if (g.name !== undefined && !names.has(g.name)) names.set(g.name, g.number);
  const hasNo = (n: { start: number; end: number }) => {
    note(syntax.label + ' has no ' + cx.source(n));
    return '';
  };

  const quantified = (n: QuantifiedNode): string => {
    const t = n.target;
    const bare = ['char', 'dot', 'shorthand', 'class'].includes(t.type) || (t.type === 'group' && ['capture', 'named', 'noncapture'].includes(t.kind));
    let target = write(t, { first: false, last: false });
    if (!bare || (syntax.wrapsEmptyTarget && target === '')) target = syntax.nonCapture + target + '\\)';
    return syntax.quantifier(target, n, n.lazy !== cx.ungreedy && !n.possessive, cx);
  };

  const group = (n: GroupNode): string => {
    const body = whole(n.body);
    switch (n.kind) {
      case 'capture':
        return '\\(' + body + '\\)';
      case 'named':
        note(syntax.label + ' has no named groups: this one is numbered', 'differs');
        return '\\(' + body + '\\)';
      case 'noncapture':
        return syntax.nonCapture + body + '\\)';
      default:
        return syntax.otherGroup(n, body, cx);
    }
  };

  const write = (n: PatternNode, place: ItemPlace): string => {
    switch (n.type) {
      case 'char':
        return syntax.char(n.value);
      case 'literal':
        return [...n.value].map(syntax.char).join('');
      case 'dot':
        return cx.dotAll ? syntax.anyChar : '.';
      case 'shorthand':
        return syntax.shorthand(n, cx);
      case 'property':
        note(syntax.label + ' has no Unicode properties like ' + cx.source(n));
        return '';
      case 'class':
        return syntax.class(n, cx);
      case 'anchor':
        return syntax.anchor(n, place, cx) ?? hasNo(n);
      case 'quantified':
        return quantified(n);
      case 'group':
        return group(n);
      case 'sequence':
      case 'alternation':
        return whole(n);
      case 'backref': {
        const number = n.number ?? (n.name !== undefined ? names.get(n.name) : undefined);
        if (number === undefined || number > 9) {
          note(syntax.label + '’s backreferences go up to \\9');
          return '';
        }
        return '\\' + number;
      }
      case 'flags':
        if (!layoutOnly(n.modifiers)) note(syntax.inlineModesNote);
        return '';
      case 'comment':
        return '';
      case 'error':
        // The faulty text is kept as written, so a conversion never loses what the user typed.
        note('Not converted: ' + n.message);
        return cx.source(n);
      default:
        return hasNo(n);
    }
  };

  /** A whole: a sequence's first and last items, or an alternation whose alternatives are wholes. */
  const whole = (n: PatternNode): string => {
    if (n.type === 'alternation') return n.alternatives.map(whole).join('\\|');
    if (n.type !== 'sequence') return write(n, { first: true, last: true });
    return n.items
      .map((item, i) => write(item, { first: i === 0, last: i === n.items.length - 1, prev: n.items[i - 1], next: n.items[i + 1] }))
      .join('');
  };

  return whole(parse.root);
}
