// The pattern tree: the one shape every flavor's pattern is read into.
//
// Explanation, diagram, colouring, conversion, code generation, lint, the
// stepper and the emulated engines all read these records. Nodes are plain
// data without behaviour; every `start`/`end` is an offset in UTF-16 code
// units into the pattern, `end` exclusive.

/** A span of the pattern in UTF-16 code units, end exclusive. */
export interface Span {
  start: number;
  end: number;
}

/** One capturing group as replacement templates, conversion and code generation see it. */
export interface GroupInfo {
  number: number;
  name?: string;
}

/** What a parser answers: the tree of the whole pattern and its capturing groups, sorted by number. */
export interface ParseResult {
  root: PatternNode;
  groups: GroupInfo[];
}

export interface SequenceNode extends Span {
  type: 'sequence';
  items: PatternNode[];
}

export interface AlternationNode extends Span {
  type: 'alternation';
  alternatives: PatternNode[];
}

/** Vim's `\&`: every branch must match at the same place. */
export interface AndNode extends Span {
  type: 'and';
  branches: PatternNode[];
}

/** Vim's `\%[…]`: each item optional in turn. */
export interface OptionalSequenceNode extends Span {
  type: 'optionalSequence';
  items: PatternNode[];
}

/** One character; `note` says in words what an escape stands for, and is present only for such escapes. */
export interface CharNode extends Span {
  type: 'char';
  value: string;
  note?: string;
}

/** A run of two or more plain characters, made by `mergeLiterals`. */
export interface LiteralNode extends Span {
  type: 'literal';
  value: string;
}

export interface DotNode extends Span {
  type: 'dot';
  /** Vim's `\_.`. */
  newline?: boolean;
}

/** `a-z` inside a class; spans from `from` to `to`. */
export interface RangeNode extends Span {
  type: 'range';
  from: CharNode;
  to: CharNode;
}

export type ClassItem =
  | CharNode
  | RangeNode
  | PosixNode
  | EquivalenceNode
  | ShorthandNode
  | PropertyNode
  | ClassNode
  | SetopNode
  | ErrorNode;

/** `[…]`; unterminated when no `]` closed it (it then runs to the end of the pattern). */
export interface ClassNode extends Span {
  type: 'class';
  negated: boolean;
  items: ClassItem[];
  unterminated: boolean;
  /** Vim: `\_[…]`, or a collection that holds `\n`. */
  newline?: boolean;
}

/** `[:name:]` inside a class (`[:^name:]` negated). */
export interface PosixNode extends Span {
  type: 'posix';
  name: string;
  negated: boolean;
}

/** Vim's `[=x=]`. */
export interface EquivalenceNode extends Span {
  type: 'equivalence';
  value: string;
}

export type SetOperator = '&&' | '--' | '~~';

/** A set operation between the class items on either side of it. */
export interface SetopNode extends Span {
  type: 'setop';
  op: SetOperator;
}

/** `\d`, `\w`, `%a`, `\s-` and the like; the letter's meaning belongs to the flavor. */
export interface ShorthandNode extends Span {
  type: 'shorthand';
  letter: string;
  /** Emacs `\sC`, `\SC`, `\cC`, `\CC`: the syntax or category character. */
  arg?: string;
  /** Vim's `\_x`. */
  newline?: boolean;
}

/** `\p{…}`, `\pL`, `\P{…}`. */
export interface PropertyNode extends Span {
  type: 'property';
  negated: boolean;
  body: string;
  /** JavaScript without u or v, where `\p{…}` is plain text. */
  literal?: boolean;
}

export type AnchorKind =
  | 'start'
  | 'end'
  | 'boundary'
  | 'nonBoundary'
  | 'textStart'
  | 'textEnd'
  | 'textEndNewline'
  | 'searchStart'
  | 'keep'
  | 'matchEnd'
  | 'wordStart'
  | 'wordEnd'
  | 'wordStartHalf'
  | 'wordEndHalf'
  | 'graphemeBoundary'
  | 'symbolStart'
  | 'symbolEnd';

export type BoundaryKind = 'wb' | 'gcb' | 'sb' | 'lb';

export interface AnchorNode extends Span {
  type: 'anchor';
  kind: AnchorKind;
  /** Perl's `\b{…}`, `\B{…}`; Swift's `\y`, `\Y` ("gcb"). */
  bound?: BoundaryKind;
}

export type PositionKind = 'cursor' | 'visual' | 'composing' | 'mark' | 'line' | 'column' | 'vcolumn';

/** Vim's `\%…` position items. */
export interface PositionNode extends Span {
  type: 'position';
  kind: PositionKind;
  compare: '' | '<' | '>';
  mark?: string;
  cursor?: boolean;
  value?: number;
}

export type GroupKind =
  | 'capture'
  | 'named'
  | 'noncapture'
  | 'atomic'
  | 'lookahead'
  | 'negLookahead'
  | 'lookbehind'
  | 'negLookbehind'
  | 'conditional'
  | 'absent'
  | 'scriptRun'
  | 'branchReset'
  | 'modifiers'
  | 'balancing';

/** The condition of a conditional group, from its `(` to after its `)` (an assertion: to the end of the lookaround). */
export interface GroupCondition extends Span {
  kind: 'group' | 'recursion' | 'define' | 'version' | 'assert';
  number?: number;
  name?: string;
  /** kind "version": the comparison after VERSION, such as ">=10". */
  text?: string;
  /** kind "assert": the lookaround. */
  assertion?: GroupNode;
}

/** Any parenthesised construct with a body; spans `(` through `)`, or to the end when unterminated. */
export interface GroupNode extends Span {
  type: 'group';
  kind: GroupKind;
  number?: number;
  name?: string;
  /** kind modifiers: the mode letters as written between `(?` and `:`. */
  modifiers?: string;
  condition?: GroupCondition;
  /** kind balancing: the name or number of the group it pops. */
  balance?: string | number;
  body: PatternNode;
  unterminated: boolean;
  /** Vim's counted lookbehinds, when above 0. */
  limit?: number;
}

export interface QuantifiedNode extends Span {
  type: 'quantified';
  min: number;
  /** null: no upper bound. */
  max: number | null;
  lazy: boolean;
  possessive?: true;
  /** The quantifier's own text, with its lazy or possessive mark. */
  quantifier: Span;
  target: PatternNode;
}

export interface BackrefNode extends Span {
  type: 'backref';
  number?: number;
  name?: string;
}

/** A subroutine call or recursion; number 0 is the whole pattern. */
export interface RecursionNode extends Span {
  type: 'recursion';
  number?: number;
  name?: string;
}

/** An inline mode switch from here on: the letters as written after `(?`, up to `)`; Vim: one of Z c C v m M V. */
export interface FlagsNode extends Span {
  type: 'flags';
  modifiers: string;
}

export interface CommentNode extends Span {
  type: 'comment';
  text: string;
}

/** A start option or backtracking verb `(*…)`. */
export interface VerbNode extends Span {
  type: 'verb';
  name: string;
  arg?: string;
}

/** `(?C…)`: the number as written, or the delimited string with its delimiters. */
export interface CalloutNode extends Span {
  type: 'callout';
  arg: string;
}

/** Lua's `%bxy`. */
export interface BalancedNode extends Span {
  type: 'balanced';
  open: string;
  close: string;
}

/** Lua's `%f[set]`. */
export interface FrontierNode extends Span {
  type: 'frontier';
  set: ClassNode;
}

/** A fault, worded as the engine words it (or in a plain sentence of our own). */
export interface ErrorNode extends Span {
  type: 'error';
  message: string;
}

export type PatternNode =
  | SequenceNode
  | AlternationNode
  | AndNode
  | OptionalSequenceNode
  | CharNode
  | LiteralNode
  | DotNode
  | RangeNode
  | ClassNode
  | PosixNode
  | EquivalenceNode
  | SetopNode
  | ShorthandNode
  | PropertyNode
  | AnchorNode
  | PositionNode
  | GroupNode
  | QuantifiedNode
  | BackrefNode
  | RecursionNode
  | FlagsNode
  | CommentNode
  | VerbNode
  | CalloutNode
  | BalancedNode
  | FrontierNode
  | ErrorNode;

export type NodeType = PatternNode['type'];

/** The node record of one type: `NodeOf<'group'>` is `GroupNode`. */
export type NodeOf<T extends NodeType> = Extract<PatternNode, { type: T }>;

/** The 14 POSIX class names the Perl family knows inside `[:…:]`. */
export const posixClassNames: readonly string[] = [
  'alnum', 'alpha', 'ascii', 'blank', 'cntrl', 'digit', 'graph',
  'lower', 'print', 'punct', 'space', 'upper', 'word', 'xdigit',
];

/** The message of a backslash at the very end of the pattern; lint reads it as a pattern not finished yet. */
export const trailingBackslashMessage = 'Pattern ends with a backslash';

/** The five one-letter control escapes, with the character each stands for and its note. */
export const controlEscapes: Readonly<Record<'t' | 'n' | 'r' | 'f' | 'v', { value: string; note: string }>> = {
  t: { value: '\t', note: 'tab character' },
  n: { value: '\n', note: 'line feed character' },
  r: { value: '\r', note: 'carriage return character' },
  f: { value: '\f', note: 'form feed character' },
  v: { value: '\v', note: 'vertical tab character' },
};

/**
 * Every run of two or more consecutive `char` nodes without a note becomes one
 * `literal`; any other node (a noted `char` included) ends a run and stays.
 */
export function mergeLiterals(items: readonly PatternNode[]): PatternNode[] {
  const out: PatternNode[] = [];
  let i = 0;
  while (i < items.length) {
    const item = items[i];
    if (item.type !== 'char' || item.note !== undefined) {
      out.push(item);
      i++;
      continue;
    }
    let j = i + 1;
    while (j < items.length) {
      const next = items[j];
      if (next.type !== 'char' || next.note !== undefined) break;
      j++;
    }
    if (j - i === 1) {
      out.push(item);
    } else {
      let value = '';
      for (let k = i; k < j; k++) value += (items[k] as CharNode).value;
      out.push({ type: 'literal', start: item.start, end: items[j - 1].end, value });
    }
    i = j;
  }
  return out;
}

const noChildren: readonly PatternNode[] = [];

/**
 * A node's children: a sequence's items, an alternation's alternatives, a
 * group's body, a quantified node's target. Class items, a condition's
 * assertion, `and` branches and `optionalSequence` items are not among them.
 */
export function childNodes(node: PatternNode): readonly PatternNode[] {
  switch (node.type) {
    case 'sequence':
      return node.items;
    case 'alternation':
      return node.alternatives;
    case 'group':
      return [node.body];
    case 'quantified':
      return [node.target];
    default:
      return noChildren;
  }
}

/**
 * The nodes enclosing a position, from the root down: at each step the first
 * child whose span holds the position (both ends inclusive). Stops at a class.
 */
export function nodePathAt(root: PatternNode, position: number): PatternNode[] {
  const path: PatternNode[] = [root];
  let node = root;
  for (;;) {
    const next = childNodes(node).find((child) => child.start <= position && position <= child.end);
    if (!next) return path;
    path.push(next);
    node = next;
  }
}

const labelled = /^[\p{L}\p{M}\p{N}\p{P}\p{S}]$/u;

/**
 * The character in typographic quotes and a space, when it is one code point
 * that is a letter, mark, number, punctuation or symbol; otherwise empty.
 */
export function charLabel(ch: string): string {
  return labelled.test(ch) ? `\u201c${ch}\u201d ` : '';
}
