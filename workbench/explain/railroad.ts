/**
 * The railroad diagram of a pattern tree, as the text of one SVG element: a track from a start
 * dot to an end dot through boxes for what matches, with branches for alternatives, bypasses for
 * optional parts, loops for repetitions and captioned frames for groups. Every construct first
 * becomes a block (its size and a way to draw itself at a point), then the root's block is drawn.
 * Pure and DOM-free: text is measured only through the function it is given.
 */
import type { ClassItem, ClassNode, GroupNode, PatternNode, QuantifiedNode } from '../../flavors/tree';

/** A drawing at zoom 1, in px. */
export interface RailroadDrawing {
  svg: string;
  width: number;
  height: number;
}

/** Measures a text in px; `mono` says whether it is drawn in the monospaced font. */
export type TextMeasure = (text: string, mono: boolean) => number;

export interface RailroadOptions {
  /** Default: 7.2 px per UTF-16 unit, whatever the font. */
  measure?: TextMeasure;
  /** The title of an item's span, or nothing. */
  titleOf?: (start: number, end: number) => string | undefined;
  /** The width to fit; unbounded by default. */
  width?: number;
  /** The m flag is on: `^` and `$` are line anchors. */
  multiline?: boolean;
}

const boxHalf = 11;
const gap = 12;
const labelLength = 28;
/** Enough of a long text to cut it to a label: 64 units hold more than 28 characters. */
const headLength = 64;
/** Past this many levels the rest of a branch is drawn as one box, so no tree exhausts the stack. */
export const maxDrawDepth = 1000;
export const tooDeepLabel = 'nested too deeply to draw';

export const defaultMeasure: TextMeasure = (text) => text.length * 7.2;

interface Block {
  width: number;
  up: number;
  down: number;
  exit: number;
  /** Appends the block's SVG pieces for an entry point on the track line y. */
  draw(out: string[], x: number, y: number): void;
}

const empty: Block = { width: 0, up: 0, down: 0, exit: 0, draw() {} };

/* ---------- Text ---------- */

const hex = (code: number, digits: number) => code.toString(16).toUpperCase().padStart(digits, '0');

/**
 * Characters XML cannot hold even as references (C0 controls but tab, line feed and carriage
 * return; lone surrogates; U+FFFE and U+FFFF) become visible escapes, so every text stays legal.
 */
function visible(text: string): string {
  // eslint-disable-next-line no-control-regex
  if (!/[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]/.test(text)) return text;
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text[i] + text[i + 1];
        i++;
        continue;
      }
    }
    if (code >= 0xd800 && code <= 0xdfff) out += `\\u${hex(code, 4)}`;
    else if (code === 0xfffe || code === 0xffff) out += `\\u${hex(code, 4)}`;
    else if (code < 0x20 && code !== 9 && code !== 10 && code !== 13) out += `\\x${hex(code, 2)}`;
    else out += text[i];
  }
  return out;
}

/** A text or attribute value as written into the SVG. */
function esc(text: string): string {
  return visible(text).replace(/[&<>"]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;'));
}

const shownChars: Record<string, string> = {
  ' ': '␣',
  '\n': '\\n',
  '\r': '\\r',
  '\t': '\\t',
  '\f': '\\f',
  '\v': '\\v',
  '\u00a0': '⍽',
};

/** Literal text as a box shows it: spaces and the usual control characters made visible. */
function shown(text: string): string {
  if (text.length > headLength) text = text.slice(0, headLength);
  return visible(text.replace(/[ \n\r\t\f\v\u00a0]/g, (c) => shownChars[c]));
}

/** A label cut to 28 characters (code points, so a pair is never split) as its first 27 and "…". */
function cut(label: string): string {
  let units = 0;
  for (let count = 0; units < label.length; count++) {
    if (count === labelLength - 1) {
      // 27 characters read: the rest fits only when it is a single character.
      const rest = label.codePointAt(units)! > 0xffff ? 2 : 1;
      return units + rest >= label.length ? label : label.slice(0, units) + '…';
    }
    units += label.codePointAt(units)! > 0xffff ? 2 : 1;
  }
  return label;
}

/* ---------- Names ---------- */

const shorthandNames: Record<string, string> = {
  d: 'digit',
  D: 'not a digit',
  w: 'word character',
  W: 'not a word character',
  s: 'whitespace',
  S: 'not whitespace',
  h: 'horizontal space',
  H: 'not horizontal space',
  v: 'vertical space',
  V: 'not vertical space',
  R: 'line break',
  X: 'one character (grapheme)',
  N: 'not a line break',
};

const anchorNames: Record<string, string> = {
  boundary: 'word boundary',
  nonBoundary: 'not a word boundary',
  textStart: 'start of text',
  textEndNewline: 'end of text (or before a final line break)',
  textEnd: 'end of text',
  searchStart: 'where the last match ended',
  keep: 'match starts here',
  graphemeBoundary: 'character boundary',
  wordStart: 'start of word',
  wordEnd: 'end of word',
  wordStartHalf: 'start of word (half)',
  wordEndHalf: 'end of word (half)',
  matchEnd: 'match ends here',
  symbolStart: 'start of symbol',
  symbolEnd: 'end of symbol',
};

function anchorName(kind: string, multiline: boolean): string {
  if (kind === 'start') return multiline ? 'start of line' : 'start';
  if (kind === 'end') return multiline ? 'end of line' : 'end';
  return anchorNames[kind] ?? kind;
}

function groupCaption(group: GroupNode): string {
  switch (group.kind) {
    case 'capture':
      return `group ${group.number}`;
    case 'named':
      return `“${group.name}” (group ${group.number})`;
    case 'lookahead':
      return 'followed by';
    case 'negLookahead':
      return 'not followed by';
    case 'lookbehind':
      return 'preceded by';
    case 'negLookbehind':
      return 'not preceded by';
    case 'atomic':
      return 'atomic: no going back into it';
    case 'modifiers':
      return `modes ${group.modifiers ?? ''}`;
    case 'branchReset':
      return 'branch reset';
    case 'conditional': {
      const condition = group.condition;
      if (condition?.kind !== 'group') return 'if';
      return `if group ${condition.name ?? condition.number} matched`;
    }
    case 'scriptRun':
      return 'one script';
    case 'balancing':
      return `balancing ${group.name ?? ''}${group.balance === undefined ? '' : `\u2212${group.balance}`}`;
    case 'absent':
      return 'anything without';
    default:
      return group.kind;
  }
}

function frameKind(group: GroupNode): string {
  if (group.kind === 'capture' || group.kind === 'named') return 'capture';
  if (['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind'].includes(group.kind)) return 'look';
  return 'group';
}

function classItemText(item: ClassItem): string {
  switch (item.type) {
    case 'char':
      return shown(item.value);
    case 'range':
      return `${shown(item.from.value)}–${shown(item.to.value)}`;
    case 'shorthand':
      return `\\${item.letter}`;
    case 'property':
      return `\\${item.negated ? 'P' : 'p'}{${item.body}}`;
    case 'posix':
      return `[:${item.negated ? '^' : ''}${item.name}:]`;
    case 'setop':
      return ` ${item.op} `;
    case 'equivalence':
      return `[=${item.value}=]`;
    default:
      return '?';
  }
}

/**
 * The items of a class in words, joined by single spaces. A box shows only the first 28
 * characters, so the text stops once it is longer than `room` units; that also bounds how deep
 * nested classes are followed.
 */
function classText(node: ClassNode, room = headLength): string {
  let out = '';
  for (const item of node.items) {
    if (out.length > room) break;
    const piece = item.type === 'class' ? `[${classText(item, room - out.length - 2)}]` : classItemText(item);
    out += (out === '' ? '' : ' ') + piece;
  }
  return out;
}

function repeatText(node: QuantifiedNode): string {
  const { min, max } = node;
  if (max === null) return min === 0 ? 'any number of times' : min === 1 ? '1 or more times' : `${min} or more times`;
  if (min === max) return `${min} times`;
  return `${min}–${max} times`;
}

/* ---------- Layout ---------- */

function track(out: string[], x1: number, y: number, x2: number): void {
  out.push(`<path class="rr-track" d="M${x1} ${y}H${x2}"/>`);
}

function ceilWidth(measured: number): number {
  return Math.ceil(measured);
}

/** Everything one drawing shares: the options and, when memoised, the blocks already made. */
class Layout {
  private readonly memo: Map<PatternNode, Map<number, Block>> | null;
  private readonly thresholds = new Map<PatternNode, number>();
  /** The memo's most used part: every node laid out as with no limit. */
  private readonly unbounded = new Map<PatternNode, Block>();
  private readonly measure: TextMeasure;
  private readonly titleOf: (start: number, end: number) => string | undefined;
  private readonly multiline: boolean;

  constructor(options: RailroadOptions, memoise: boolean) {
    this.measure = options.measure ?? defaultMeasure;
    this.titleOf = options.titleOf ?? (() => undefined);
    this.multiline = options.multiline ?? false;
    this.memo = memoise ? new Map() : null;
  }

  private attrs(start: number, end: number): string {
    const title = this.titleOf(start, end);
    return `data-start="${start}" data-end="${end}"${title ? ` data-title="${esc(title)}"` : ''}`;
  }

  box(label: string, kind: string, mono: boolean, span: { start: number; end: number }): Block {
    const text = cut(visible(label));
    const width = ceilWidth(this.measure(text, mono)) + 16;
    const attrs = this.attrs(span.start, span.end);
    const rx = kind === 'anchor' ? 11 : 4;
    return {
      width,
      up: boxHalf,
      down: boxHalf,
      exit: 0,
      draw(out, x, y) {
        out.push(
          `<g class="rr-part rr-${kind}" ${attrs}><rect x="${x}" y="${y - boxHalf}" width="${width}" height="22" rx="${rx}"/>` +
            `<text x="${x + width / 2}" y="${y + 4}" class="${mono ? 'rr-mono' : ''}">${esc(text)}</text></g>`,
        );
      },
    };
  }

  /** A block that leaves on its entry line. */
  levelReturn(block: Block): Block {
    if (block.exit === 0) return block;
    return {
      width: block.width + 20,
      up: block.up,
      down: block.down,
      exit: 0,
      draw(out, x, y) {
        block.draw(out, x, y);
        out.push(`<path class="rr-track" d="M${x + block.width} ${y + block.exit}q10 0 10 -10V${y + 10}q0 -10 10 -10"/>`);
      },
    };
  }

  sequence(blocks: readonly Block[]): Block {
    const items = blocks.filter((b) => b !== empty);
    if (items.length === 0) return empty;
    if (items.length === 1) return items[0];
    const offsets: number[] = [];
    let offset = 0;
    let width = gap * (items.length - 1);
    let up = -Infinity;
    let down = -Infinity;
    for (const b of items) {
      offsets.push(offset);
      width += b.width;
      up = Math.max(up, b.up - offset);
      down = Math.max(down, b.down + offset);
      offset += b.exit;
    }
    return {
      width,
      up,
      down,
      exit: offset,
      draw(out, x, y) {
        let at = x;
        items.forEach((b, k) => {
          if (k > 0) {
            track(out, at, y + offsets[k], at + gap);
            at += gap;
          }
          b.draw(out, at, y + offsets[k]);
          at += b.width;
        });
      },
    };
  }

  wrapped(blocks: readonly Block[], limit: number): Block {
    const items = blocks.filter((b) => b !== empty);
    const rows: Block[][] = [];
    let row: Block[] = [];
    let rowWidth = 0;
    for (const b of items) {
      if (row.length > 0 && rowWidth + gap + b.width > limit - 60) {
        rows.push(row);
        row = [];
      }
      rowWidth = row.length === 0 ? b.width : rowWidth + gap + b.width;
      row.push(b);
    }
    if (row.length > 0) rows.push(row);
    if (rows.length <= 1) return this.sequence(items);
    const lines = rows.map((r) => this.levelReturn(this.sequence(r)));
    const gaps = lines.map((line, k) => (k === 0 ? 0 : lines[k - 1].down + line.up + 24));
    const sumGaps = gaps.reduce((a, b) => a + b, 0);
    const width = Math.max(...lines.map((l) => l.width)) + 40;
    const last = lines[lines.length - 1];
    return {
      width,
      up: lines[0].up,
      down: sumGaps + last.down,
      exit: sumGaps,
      draw(out, x, y) {
        track(out, x, y, x + 20);
        let yk = y;
        lines.forEach((line, k) => {
          line.draw(out, x + 20, yk);
          if (k === lines.length - 1) {
            track(out, x + 20 + line.width, yk, x + width);
            return;
          }
          const l = yk + line.down + 12;
          const next = yk + gaps[k + 1];
          out.push(
            `<path class="rr-track" d="M${x + 20 + line.width} ${yk}H${x + width - 20}q10 0 10 10V${l - 10}q0 10 -10 10H${x + 20}q-10 0 -10 10V${next - 10}q0 10 10 10"/>`,
          );
          yk = next;
        });
      },
    };
  }

  choice(alternatives: readonly Block[]): Block {
    if (alternatives.length === 1) return alternatives[0];
    const alts = alternatives.map((a) => this.levelReturn(a));
    const gaps = alts.map((alt, k) => (k === 0 ? 0 : alts[k - 1].down + alt.up + 12));
    const sumGaps = gaps.reduce((a, b) => a + b, 0);
    const width = Math.max(Math.max(...alts.map((a) => a.width)), 12) + 40;
    return {
      width,
      up: alts[0].up,
      down: sumGaps + alts[alts.length - 1].down,
      exit: 0,
      draw(out, x, y) {
        let yk = y;
        alts.forEach((alt, k) => {
          yk += gaps[k];
          if (k === 0) track(out, x, y, x + 20);
          else {
            out.push(`<path class="rr-track" d="M${x} ${y}q10 0 10 10V${yk - 10}q0 10 10 10"/>`);
            out.push(`<path class="rr-track" d="M${x + width - 20} ${yk}q10 0 10 -10V${y + 10}q0 -10 10 -10"/>`);
          }
          alt.draw(out, x + 20, yk);
          track(out, x + 20 + alt.width, yk, x + width - 20);
          if (k === 0) track(out, x + width - 20, y, x + width);
        });
      },
    };
  }

  optional(block: Block): Block {
    const b = this.levelReturn(block);
    const width = b.width + 40;
    const r = b.up + 10;
    return {
      width,
      up: b.up + 15,
      down: b.down,
      exit: 0,
      draw(out, x, y) {
        track(out, x, y, x + 20);
        track(out, x + width - 20, y, x + width);
        b.draw(out, x + 20, y);
        out.push(
          `<path class="rr-track" d="M${x} ${y}q10 0 10 -10V${y - r + 10}q0 -10 10 -10H${x + width - 20}q10 0 10 10V${y - 10}q0 10 10 10"/>`,
        );
      },
    };
  }

  loop(block: Block, caption: string, lazy: boolean): Block {
    const b = this.levelReturn(block);
    const width = Math.max(b.width, ceilWidth(this.measure(caption, false) * 0.85)) + 40;
    const o = b.down + 10;
    const cls = lazy ? 'rr-track rr-loop rr-lazy' : 'rr-track rr-loop';
    return {
      width,
      up: b.up,
      down: o + 24,
      exit: 0,
      draw(out, x, y) {
        const bx = x + (width - b.width) / 2;
        track(out, x, y, bx);
        b.draw(out, bx, y);
        track(out, bx + b.width, y, x + width);
        out.push(
          `<path class="${cls}" d="M${x + width - 20} ${y}q10 0 10 10V${y + o - 10}q0 10 -10 10H${x + 20}q-10 0 -10 -10V${y + 10}q0 -10 10 -10"/>`,
        );
        out.push(`<text class="rr-caption" x="${x + width / 2}" y="${y + o + 13}">${esc(caption)}</text>`);
      },
    };
  }

  frame(node: PatternNode, inner: Block, caption: string, kind: string): Block {
    const width = Math.max(inner.width, ceilWidth(this.measure(caption, false) * 0.85)) + 16;
    const up = inner.up + 22;
    const down = inner.down + 8;
    const attrs = this.attrs(node.start, node.end);
    return {
      width,
      up,
      down,
      exit: inner.exit,
      draw(out, x, y) {
        out.push(
          `<g class="rr-frame rr-${kind}" ${attrs}><rect x="${x}" y="${y - up}" width="${width}" height="${up + down}" rx="6"/>` +
            `<text class="rr-caption rr-frame-caption" x="${x + 6}" y="${y - up + 11}">${esc(caption)}</text></g>`,
        );
        const f = x + (width - inner.width) / 2;
        track(out, x, y, f);
        track(out, f + inner.width, y + inner.exit, x + width);
        inner.draw(out, f, y);
      },
    };
  }

  /** A node as a block for a width limit. Limits below 0 all decide alike, so they are kept as -1. */
  node(node: PatternNode, limit: number, depth: number): Block {
    let l = limit < 0 ? -1 : limit;
    if (!this.memo) return this.make(node, l, depth);
    if (l !== Infinity && l >= this.threshold(node, depth)) l = Infinity;
    if (l === Infinity) {
      let block = this.unbounded.get(node);
      if (!block) this.unbounded.set(node, (block = this.make(node, l, depth)));
      return block;
    }
    let byLimit = this.memo.get(node);
    if (!byLimit) this.memo.set(node, (byLimit = new Map()));
    let block = byLimit.get(l);
    if (!block) byLimit.set(l, (block = this.make(node, l, depth)));
    return block;
  }

  /**
   * The least limit from which a node is laid out exactly as with no limit (-1: at any limit), so
   * each pass of the fitting lays out again only what does not fit. A sequence keeps its plain
   * form once its unbounded width fits; every other construct passes on a limit lowered by a
   * fixed amount, and a wrapped optional sequence stays one row while its plain width fits
   * within the limit less 60.
   */
  private threshold(node: PatternNode, depth: number): number {
    let known = this.thresholds.get(node);
    if (known === undefined) this.thresholds.set(node, (known = this.findThreshold(node, depth)));
    return known;
  }

  private findThreshold(node: PatternNode, depth: number): number {
    if (depth >= maxDrawDepth) return -1;
    const next = depth + 1;
    const most = (nodes: readonly PatternNode[]) => nodes.reduce((t, n) => Math.max(t, this.threshold(n, next)), -1);
    switch (node.type) {
      case 'sequence':
        return Math.max(this.node(node, Infinity, depth).width, most(node.items));
      case 'alternation':
        return most(node.alternatives) + 40;
      case 'and':
        return most(node.branches) + 56;
      case 'optionalSequence':
        return Math.max(most(node.items) + 40, this.node(node, Infinity, depth).width + 60);
      case 'group':
        return this.threshold(node.body, next) + 16;
      case 'quantified':
        return node.max === 0 ? -1 : this.threshold(node.target, next) + (node.min === 0 ? 80 : 40);
      default:
        return -1;
    }
  }

  private make(node: PatternNode, limit: number, depth: number): Block {
    if (depth >= maxDrawDepth) return this.box(`⚠ ${tooDeepLabel}`, 'error', false, node);
    const inner = limit - 40;
    const next = depth + 1;
    switch (node.type) {
      case 'literal':
      case 'char':
        return this.box(shown(node.value), 'literal', true, node);
      case 'dot':
        return this.box(node.newline ? 'any character, line breaks too' : 'any character', 'dot', false, node);
      case 'shorthand': {
        const name = shorthandNames[node.letter];
        if (name !== undefined) return this.box(name, 'class', false, node);
        return this.box(`\\${node.letter}${node.arg ?? ''}`, 'class', true, node);
      }
      case 'property':
        return this.box(`${node.negated ? 'not ' : ''}\\p{${node.body}}`, 'class', true, node);
      case 'class':
        return this.box(`${node.negated ? 'none of ' : 'one of '}${classText(node)}`, 'class', true, node);
      case 'anchor':
        return this.box(anchorName(node.kind, this.multiline), 'anchor', false, node);
      case 'backref':
        return this.box(
          node.name !== undefined ? `same as “${node.name}”` : `same as group ${node.number}`,
          'backref',
          false,
          node,
        );
      case 'recursion':
        return this.box(
          node.number === 0 && node.name === undefined ? 'the whole pattern again' : `group ${node.name ?? node.number} again`,
          'backref',
          false,
          node,
        );
      case 'verb':
        return this.box(`(*${node.name}${node.arg === undefined ? '' : `:${node.arg}`})`, 'verb', true, node);
      case 'flags':
        return this.box(`modes ${node.modifiers}`, 'verb', false, node);
      case 'comment':
      case 'callout':
        return empty;
      case 'error':
        return this.box(`⚠ ${node.message}`, 'error', false, node);
      case 'balanced':
        return this.box(`balanced ${node.open}…${node.close}`, 'class', false, node);
      case 'frontier':
        return this.box(`frontier of ${classText(node.set)}`, 'anchor', false, node);
      case 'position': {
        const compare = node.compare ? ` ${node.compare}` : '';
        const value = node.value ?? node.mark ?? '';
        return this.box(`${node.kind}${compare}${value}`, 'anchor', false, node);
      }
      case 'sequence':
        return this.fitSequence(node.items, limit, next);
      case 'alternation':
        return this.choice(node.alternatives.map((alt) => this.node(alt, inner, next)));
      case 'and':
        return this.frame(
          node,
          this.choice(node.branches.map((b) => this.node(b, inner - 16, next))),
          'all of these here',
          'group',
        );
      case 'optionalSequence':
        return this.wrapped(
          node.items.map((item) => this.optional(this.node(item, inner, next))),
          limit,
        );
      case 'group':
        return this.group(node, limit, next);
      case 'quantified':
        return this.quantified(node, limit, next);
      default:
        return empty;
    }
  }

  private group(node: GroupNode, limit: number, depth: number): Block {
    const body = this.node(node.body, limit - 16, depth);
    if (node.kind === 'noncapture') return body;
    const inner = body === empty ? this.box('nothing', 'dot', false, node.body) : body;
    return this.frame(node, inner, groupCaption(node), frameKind(node));
  }

  private quantified(node: QuantifiedNode, limit: number, depth: number): Block {
    if (node.max === 0) return this.box('never (0 times)', 'error', false, node);
    const target = this.node(node.target, limit - 40 - (node.min === 0 ? 40 : 0), depth);
    if (node.min === 1 && node.max === 1) return target;
    if (node.min === 0 && node.max === 1) return this.optional(target);
    const caption = repeatText(node) + (node.possessive ? ', possessive' : node.lazy ? ', lazy' : '');
    const loop = this.loop(target, caption, node.lazy);
    return node.min === 0 ? this.optional(loop) : loop;
  }

  private fitSequence(items: readonly PatternNode[], limit: number, depth: number): Block {
    const blocks = items.map((item) => this.node(item, limit, depth));
    const plain = this.sequence(blocks);
    if (plain.width <= limit) return plain;
    const narrower = blocks.map((b, k) => (b.width > limit - 60 ? this.node(items[k], limit - 60, depth) : b));
    const wrapped = this.wrapped(narrower, limit);
    return wrapped.width < plain.width ? wrapped : plain;
  }
}

function draw(root: PatternNode, options: RailroadOptions, memoise: boolean): RailroadDrawing {
  const layout = new Layout(options, memoise);
  const w = options.width ?? Infinity;
  let limit = w - 56;
  let kept = layout.node(root, limit, 0);
  let latest = kept;
  for (let tries = 0; latest.width > w - 56 && tries < 6; tries++) {
    limit -= latest.width + 56 - w + 12;
    latest = layout.node(root, limit, 0);
    if (latest.width < kept.width) kept = latest;
  }
  const s = kept;
  const y = 16 + s.up;
  const height = s.up + s.down + 32;
  const e = 28 + Math.max(s.width, 20);
  const width = Math.max(s.width + 44, e + 22);
  const out: string[] = [];
  out.push(`<circle class="rr-stop" cx="16" cy="${y}" r="4"/>`);
  track(out, 16, y, 28);
  s.draw(out, 28, y);
  if (s === empty) track(out, 28, y, 48);
  track(out, e, y + s.exit, e + 6);
  out.push(`<circle class="rr-stop" cx="${e + 6}" cy="${y + s.exit}" r="4"/>`);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" class="rr" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    out.join('') +
    '</svg>';
  return { svg, width, height };
}

/** Draws a pattern tree (any node; an empty pattern gives the two dots joined by a track). */
export function drawRailroad(root: PatternNode, options: RailroadOptions = {}): RailroadDrawing {
  return draw(root, options, true);
}

/** The same drawing laid out by plain recursion, every block made afresh: the memo's reference. */
export function drawRailroadUnmemoised(root: PatternNode, options: RailroadOptions = {}): RailroadDrawing {
  return draw(root, options, false);
}
