// What each flavor's engine adds after parsing: .NET's group numbering, Ruby's
// rules for names and lookbehinds, Perl's relative references and lookbehind
// limit, Swift's reference checks and ICU's wording. The passes change the
// tree and the group list in place; they only turn nodes into errors,
// renumber groups and reword messages, never remove a node. Tree depth is
// capped by the parser, so these walks may recurse.

import { childNodes, type ClassItem, type ErrorNode, type GroupInfo, type GroupNode, type PatternNode } from '../tree';
import { isLookaround } from './parser';

function errorOver(node: PatternNode, message: string): ErrorNode {
  return { type: 'error', start: node.start, end: node.end, message };
}

/**
 * Replaces each child of a node by what `visit` answers for it: sequence
 * items, alternatives, a group's condition assertion (when asked) and body,
 * a quantified target. An assertion refused whole keeps its place and takes
 * the error as its body, since a condition holds only a lookaround.
 */
function rewriteChildren<A>(
  node: PatternNode,
  visit: (child: PatternNode, arg: A) => PatternNode,
  assertions: boolean,
  arg: A,
  bodyArg: A = arg,
): void {
  // A child is stored back only when replaced: most are kept, and every store into the tree costs
  // the garbage collector a check.
  switch (node.type) {
    case 'sequence':
      replaceAll(node.items, visit, arg);
      break;
    case 'alternation':
      replaceAll(node.alternatives, visit, arg);
      break;
    case 'group': {
      const assertion = node.condition?.assertion;
      if (assertions && assertion) {
        const replaced = visit(assertion, arg);
        if (replaced !== assertion && replaced.type === 'error') {
          assertion.body = { ...replaced, start: assertion.body.start, end: assertion.body.end };
        }
      }
      const body = visit(node.body, bodyArg);
      if (body !== node.body) node.body = body;
      break;
    }
    case 'quantified': {
      const target = visit(node.target, arg);
      if (target !== node.target) node.target = target;
      break;
    }
  }
}

function replaceAll<A>(nodes: PatternNode[], visit: (child: PatternNode, arg: A) => PatternNode, arg: A): void {
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    const replaced = visit(node, arg);
    if (replaced !== node) nodes[i] = replaced;
  }
}

/** Every group node in tree order: a group, then its condition's assertion, then its body. */
function groupsInOrder(root: PatternNode): GroupNode[] {
  const out: GroupNode[] = [];
  const visit = (node: PatternNode): void => {
    switch (node.type) {
      case 'sequence':
        for (let i = 0; i < node.items.length; i++) visit(node.items[i]);
        break;
      case 'alternation':
        for (let i = 0; i < node.alternatives.length; i++) visit(node.alternatives[i]);
        break;
      case 'group':
        out.push(node);
        if (node.condition?.assertion) visit(node.condition.assertion);
        visit(node.body);
        break;
      case 'quantified':
        visit(node.target);
        break;
    }
  };
  visit(root);
  return out;
}

/**
 * .NET's numbering: unnamed groups are 1, 2, … in order; a group named with a number is the group
 * of that number (it may share it with an unnamed one); then each name, in order of first
 * appearance, takes the next number that no group has yet. A group named with a number keeps no
 * name, as .NET lists it.
 */
export function renumberDotnetGroups(root: PatternNode, groups: GroupInfo[]): GroupInfo[] {
  const numbered = groupsInOrder(root).filter((g) => g.number !== undefined);
  const taken = new Set<number>();
  let next = 1;
  for (const g of numbered) {
    if (g.name === undefined) {
      g.number = next++;
    } else if (/^\d+$/.test(g.name)) {
      g.number = Number(g.name);
      delete g.name;
      if (g.kind === 'named') g.kind = 'capture';
    } else continue;
    taken.add(g.number);
  }
  const names = new Map<string, number>();
  for (const g of numbered) {
    if (g.name === undefined) continue;
    if (!names.has(g.name)) {
      while (taken.has(next)) next++;
      names.set(g.name, next);
      taken.add(next++);
    }
    g.number = names.get(g.name);
  }
  const byNumber = new Map<number, GroupInfo>();
  for (const number of taken) byNumber.set(number, { number });
  for (const [name, number] of names) byNumber.set(number, { number, name });
  groups.splice(0, groups.length, ...[...byNumber.values()].sort((a, b) => a.number - b.number));
  return groups;
}

/** Ruby (Onigmo): named mode, references to names and numbers, and what a lookbehind may hold. */
export function checkRubyReferences(root: PatternNode, groups: GroupInfo[], ignoreCase: boolean): GroupInfo[] {
  const namedMode = groups.some((g) => g.name !== undefined);
  const all = groupsInOrder(root);
  if (namedMode) {
    let n = 0;
    const rebuilt: GroupInfo[] = [];
    for (const g of all) {
      if (g.kind === 'capture') {
        g.kind = 'noncapture';
        delete g.number;
      } else if (g.kind === 'named') {
        g.number = ++n;
        rebuilt.push({ number: n, name: g.name! });
      }
    }
    groups.splice(0, groups.length, ...rebuilt);
  }
  const firstStart = new Map<string, number>();
  const nameCount = new Map<string, number>();
  for (const g of all) {
    if (g.name === undefined || g.number === undefined) continue;
    if (!firstStart.has(g.name)) firstStart.set(g.name, g.start);
    nameCount.set(g.name, (nameCount.get(g.name) ?? 0) + 1);
  }
  const count = groups.length;
  const numbered = 'numbered backref/call is not allowed. (use name)';
  const visit = (node: PatternNode): PatternNode => {
    if (node.type === 'backref' || node.type === 'recursion') {
      if (node.name !== undefined) {
        const first = firstStart.get(node.name);
        if (first === undefined || (node.type === 'backref' && first > node.start)) {
          return errorOver(node, `undefined name <${node.name}> reference`);
        }
        if (node.type === 'recursion' && (nameCount.get(node.name) ?? 0) > 1) {
          return errorOver(node, `multiplex definition name <${node.name}> call`);
        }
        return node;
      }
      const number = node.number ?? 0;
      if (namedMode) return node.type === 'recursion' && number === 0 ? node : errorOver(node, numbered);
      if (number > count || (node.type === 'backref' && number < 1)) return errorOver(node, 'invalid backref number/name');
      return node;
    }
    if (node.type !== 'group') {
      rewriteChildren(node, visit, true, undefined);
      return node;
    }
    const condition = node.condition;
    if (node.kind === 'conditional' && condition?.kind === 'group') {
      if (condition.name !== undefined) {
        const first = firstStart.get(condition.name);
        if (first === undefined || first >= node.start) return errorOver(node, `undefined name <${condition.name}> reference`);
      } else if (namedMode) return errorOver(node, numbered);
      else if ((condition.number ?? 0) > count) return errorOver(node, 'invalid backref number/name');
    }
    if ((node.kind === 'lookbehind' || node.kind === 'negLookbehind') && !rubyLookbehindAllowed(node.body, node.kind === 'negLookbehind', ignoreCase)) {
      return errorOver(node, 'invalid pattern in look-behind');
    }
    node.body = visit(node.body);
    if (condition?.assertion) {
      const replaced = visit(condition.assertion);
      if (replaced !== condition.assertion && replaced.type === 'error') {
        condition.assertion.body = { ...replaced, start: condition.assertion.body.start, end: condition.assertion.body.end };
      }
    }
    return node;
  };
  visit(root);
  return groups;
}

/** Whether Onigmo takes this lookbehind body: fixed-length alternatives, no captures when negative, no multi-character folds. */
export function rubyLookbehindAllowed(body: PatternNode, negative: boolean, ignoreCase: boolean): boolean {
  let node = body;
  for (;;) {
    if (node.type === 'group' && node.kind === 'noncapture') node = node.body;
    else if (node.type === 'sequence' && node.items.length === 1 && node.items[0].type === 'group' && node.items[0].kind === 'noncapture') {
      node = node.items[0];
    } else break;
  }
  const alternatives = node.type === 'alternation' ? node.alternatives : [node];
  if (negative && hasCapture(node)) return false;
  const lengths = alternatives.map(fixedLength);
  if (lengths.some((length) => length === null)) return false;
  if (ignoreCase) {
    for (let i = 0; i < alternatives.length; i++) {
      if ((lengths[i]! > 1 || hasCapture(alternatives[i])) && mayFoldToMany(alternatives[i])) return false;
    }
  }
  for (let i = 0; i < alternatives.length; i++) {
    const alternative = alternatives[i];
    if (alternative.type === 'sequence' && alternative.items.some((item) => item.type === 'flags')) {
      return lengths.slice(i).every((length) => length === lengths[i]);
    }
  }
  return true;
}

/** A capturing group anywhere in the node. */
export function hasCapture(node: PatternNode): boolean {
  if (node.type === 'group' && (node.kind === 'capture' || node.kind === 'named')) return true;
  return childNodes(node).some(hasCapture);
}

function codePointCount(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

/** How many characters the node always matches, or null when that varies. */
export function fixedLength(node: PatternNode): number | null {
  switch (node.type) {
    case 'char':
    case 'dot':
    case 'class':
    case 'property':
      return 1;
    case 'literal':
      return codePointCount(node.value);
    case 'shorthand':
      return node.letter === 'R' || node.letter === 'X' ? null : 1;
    case 'anchor':
      return node.kind === 'textEnd' || node.kind === 'textEndNewline' ? null : 0;
    case 'comment':
    case 'flags':
      return 0;
    case 'sequence': {
      let sum = 0;
      for (const item of node.items) {
        const length = fixedLength(item);
        if (length === null) return null;
        sum += length;
      }
      return sum;
    }
    case 'alternation': {
      const first = fixedLength(node.alternatives[0]);
      if (first === null) return null;
      return node.alternatives.every((alternative) => fixedLength(alternative) === first) ? first : null;
    }
    case 'quantified': {
      if (node.max !== node.min) return null;
      const length = fixedLength(node.target);
      return length === null ? null : length * node.min;
    }
    case 'group':
      if (node.kind === 'lookbehind' || node.kind === 'negLookbehind') return 0;
      if (['lookahead', 'negLookahead', 'atomic', 'absent', 'conditional'].includes(node.kind)) return null;
      return fixedLength(node.body);
    default:
      return null;
  }
}

const foldingPosix = new Set(['alpha', 'alnum', 'word', 'lower', 'upper', 'graph', 'print']);

function itemMayFoldToMany(item: ClassItem): boolean {
  switch (item.type) {
    case 'property':
      return !item.negated;
    case 'range':
      return codeOf(item.from.value) <= 0xdf && codeOf(item.to.value) >= 0xdf;
    case 'char': {
      const code = codeOf(item.value);
      return code === 0xdf || code === 0x17f || (code >= 0xfb00 && code <= 0xfb06);
    }
    case 'shorthand':
      return 'SWDH'.includes(item.letter);
    case 'posix':
      return foldingPosix.has(item.name);
    case 'class':
      return mayFoldToMany(item);
    default:
      return false;
  }
}

function codeOf(value: string): number {
  return value.codePointAt(0) ?? -1;
}

/** Whether the node may match a character whose case folding is several characters. */
export function mayFoldToMany(node: PatternNode): boolean {
  switch (node.type) {
    case 'class':
      return node.items.some(itemMayFoldToMany);
    case 'property':
      return !node.negated;
    default:
      return childNodes(node).some(mayFoldToMany);
  }
}

/** Perl: relative references, references to groups that don't exist, \K in lookarounds, and the lookbehind limit. */
export function checkPerlReferences(root: PatternNode, groups: GroupInfo[], pattern: string): void {
  const highest = groups.reduce((max, g) => Math.max(max, g.number), 0);
  // The numbered groups of the tree are gathered (a second walk) only when a reference, a named
  // condition or a lookbehind needs them. Until then the walk has turned no group into an error,
  // so they are found as they were at the start.
  let known: { numbered: GroupNode[]; numberedStarts: number[]; names: Set<string>; measure: MatchLength } | undefined;
  const treeGroups = () => {
    if (known) return known;
    const numbered = groupsInOrder(root).filter((g) => g.number !== undefined);
    const names = new Set<string>();
    const byNumber = new Map<number, PatternNode>([[0, root]]);
    const byName = new Map<string, PatternNode>();
    for (const g of numbered) {
      if (!byNumber.has(g.number!)) byNumber.set(g.number!, g);
      if (g.name !== undefined) {
        names.add(g.name);
        if (!byName.has(g.name)) byName.set(g.name, g);
      }
    }
    known = { numbered, numberedStarts: numbered.map((g) => g.start), names, measure: new MatchLength(byNumber, byName) };
    return known;
  };
  const visit = (node: PatternNode, lookarounds: number): PatternNode => {
    if (node.type === 'anchor') {
      return node.kind === 'keep' && lookarounds > 0 ? errorOver(node, '\\K not permitted in lookahead/lookbehind') : node;
    }
    if (node.type === 'backref' || node.type === 'recursion') {
      const relative = /^(?:\(\?|\\g\{[ \t]*|\\g)([+-]\d+)/.exec(pattern.slice(node.start, node.end));
      if (relative) {
        const { numbered, numberedStarts } = treeGroups();
        const value = Number(relative[1]);
        const place = lowerBound(numberedStarts, node.start) + value + (value < 0 ? 1 : 0);
        if (place < 1 || place > numbered.length) {
          const minus = node.type === 'backref' && value < 0;
          return errorOver(node, minus ? 'Reference to nonexistent or unclosed group' : 'Reference to nonexistent group');
        }
        node.number = numbered[place - 1].number;
        return node;
      }
      if (node.number !== undefined && node.number > highest) return errorOver(node, 'Reference to nonexistent group');
      if (node.name !== undefined && !treeGroups().names.has(node.name)) return errorOver(node, 'Reference to nonexistent named group');
      return node;
    }
    if (node.type === 'group') {
      const condition = node.condition;
      if (
        node.kind === 'conditional' &&
        (condition?.kind === 'group' || condition?.kind === 'recursion') &&
        condition.name !== undefined &&
        !treeGroups().names.has(condition.name)
      ) {
        return errorOver(node, 'Reference to nonexistent named group');
      }
      if ((node.kind === 'lookbehind' || node.kind === 'negLookbehind') && treeGroups().measure.of(node.body, treeGroups().numbered) > 255) {
        return errorOver(node, 'Lookbehind longer than 255 not implemented');
      }
      const inner = lookarounds + (isLookaround(node) || pattern.startsWith('(*atomic:', node.start) ? 1 : 0);
      rewriteChildren(node, visit, true, lookarounds, inner);
      return node;
    }
    rewriteChildren(node, visit, true, lookarounds);
    return node;
  };
  visit(root, 0);
}

/** The number of sorted values below `value`. */
export function lowerBound(sorted: readonly number[], value: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The most characters a node can match (Infinity for unbounded). A call is
 * measured through the group it calls, once per group: calls form cycles
 * only through groups being measured, and those count as unbounded.
 */
const maxCallChain = 250;

export class MatchLength {
  private memo = new Map<PatternNode, number>();
  private active = new Set<PatternNode>();

  constructor(
    private readonly byNumber: ReadonlyMap<number, PatternNode>,
    private readonly byName: ReadonlyMap<string, PatternNode>,
  ) {}

  private prepared = false;

  /**
   * The length of a node. Before the first answer, every group in `groups` (tree order) is measured
   * once, so that calls back to earlier groups find their length known and chains stay short.
   */
  of(node: PatternNode, groups: readonly GroupNode[] = []): number {
    if (!this.prepared) {
      this.prepared = true;
      for (const group of groups) this.ofCalled(group);
    }
    return this.length(node);
  }

  private length(node: PatternNode): number {
    switch (node.type) {
      case 'shorthand':
        return node.letter === 'R' ? 2 : node.letter === 'X' ? Infinity : 1;
      case 'char':
      case 'dot':
      case 'property':
      case 'class':
        return 1;
      case 'literal':
        return codePointCount(node.value);
      case 'sequence':
        return node.items.reduce((sum, item) => sum + this.length(item), 0);
      case 'alternation':
        return node.alternatives.reduce((max, alternative) => Math.max(max, this.length(alternative)), 0);
      case 'group':
        if (isLookaround(node) || (node.kind === 'conditional' && node.condition?.kind === 'define')) return 0;
        return this.ofCalled(node);
      case 'quantified': {
        const target = this.length(node.target);
        if (node.max !== null && node.max < node.min) return target === Infinity ? Infinity : 0;
        if (node.max === 0) return 0;
        if (node.max === null) return target === 0 ? 0 : Infinity;
        return target * node.max;
      }
      case 'recursion': {
        const called = node.name !== undefined ? this.byName.get(node.name) : this.byNumber.get(node.number ?? -1);
        if (!called || (called.start <= node.start && node.end <= called.end) || this.active.has(called)) return Infinity;
        // A chain of calls deeper than any tree is counted as unbounded rather than followed to its end.
        if (this.active.size >= maxCallChain && !this.memo.has(called)) return Infinity;
        return this.ofCalled(called);
      }
      case 'backref':
        return Infinity;
      default:
        return 0;
    }
  }

  /** A group's (or the whole pattern's) length, measured once. */
  private ofCalled(node: PatternNode): number {
    const known = this.memo.get(node);
    if (known !== undefined) return known;
    this.active.add(node);
    const length = node.type === 'group' ? (isLookaround(node) ? 0 : this.length(node.body)) : this.length(node);
    this.active.delete(node);
    this.memo.set(node, length);
    return length;
  }
}

/** Swift: references by name or number that no group answers; an all-digit name is a number. */
export function checkSwiftReferences(root: PatternNode, groups: GroupInfo[]): void {
  const names = new Set(groups.filter((g) => g.name !== undefined).map((g) => g.name!));
  const numbers = new Set(groups.map((g) => g.number));
  for (const g of groupsInOrder(root)) if (g.name !== undefined) names.add(g.name);
  const visit = (node: PatternNode): PatternNode => {
    if (node.type === 'backref') {
      if (node.name !== undefined && !names.has(node.name)) {
        if (!/^\d+$/.test(node.name)) return errorOver(node, `No capture named '${node.name}'`);
        node.number = Number(node.name);
        delete node.name;
      }
      if (node.number !== undefined && !numbers.has(node.number)) return errorOver(node, `No capture numbered ${node.number}`);
      return node;
    }
    rewriteChildren(node, visit, false, undefined);
    return node;
  };
  visit(root);
}

/** Replaces a whole word in every error message of the tree, class items included. */
export function renameInMessages(root: PatternNode, from: string, to: string): void {
  const word = new RegExp(`(?<![\\w])${from.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(?![\\w])`, 'g');
  const visit = (node: PatternNode): void => {
    if (node.type === 'error') node.message = node.message.replace(word, to);
    if (node.type === 'class') node.items.forEach(visit);
    if (node.type === 'group' && node.condition?.assertion) visit(node.condition.assertion);
    for (const child of childNodes(node)) visit(child);
  };
  visit(root);
}

/** The tree test behind `isPatternComplete`: no error node, no unterminated group or class. */
export function isPatternCompleteTree(node: PatternNode): boolean {
  switch (node.type) {
    case 'error':
      return false;
    case 'class':
      return !node.unterminated && node.items.every(isPatternCompleteTree);
    case 'group':
      if (node.unterminated) return false;
      if (node.condition?.assertion && !isPatternCompleteTree(node.condition.assertion)) return false;
      return isPatternCompleteTree(node.body);
    default:
      return childNodes(node).every(isPatternCompleteTree);
  }
}
