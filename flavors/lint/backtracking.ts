/**
 * Backtracking warnings: repetitions that can match one text in very many ways (a repeated
 * group whose body repeats too, or repeats a choice between alternatives that share a
 * character), with a safer rewrite where one exists.
 *
 * Every walk here is linear in the size of the tree: "can be empty" and the inner repetition
 * are computed once per node, and the overlap of alternatives is decided probe by probe
 * rather than pair by pair. Single-character tests are answered by the web view's own
 * regular-expression engine.
 */
import { syntaxOf, type FlavorId } from '../registry';
import type { GroupKind, ParseResult, PatternNode, QuantifiedNode } from '../tree';
import { pushChildren } from './walk';

export interface BacktrackingWarning {
  /** The span of the outer repetition (the repeated group with its quantifier). */
  start: number;
  end: number;
  /** The source of the outer repetition, shortened. */
  text: string;
  message: string;
  /** A rewrite of the outer repetition that matches the same texts and cannot share text between repetitions. */
  safer?: string;
  /** Present exactly when `safer` is absent. */
  advice?: string;
}

/** At most 40 units whole; longer: the first 18, "…", the last 12. */
export function shorten(source: string): string {
  return source.length <= 40 ? source : source.slice(0, 18) + '…' + source.slice(-12);
}

const overlapProbes = ['a', 'Z', '0', '_', ' ', '\t', '\n', '.', '-', 'é', '!'];

const lookbehindProbes: string[] = (() => {
  const probes: string[] = [];
  for (let c = 0x20; c <= 0x7e; c++) probes.push(String.fromCharCode(c));
  probes.push('\t', '\n', '\r', 'é', 'É', 'ß', 'Ω', '\u0663', '\u00a0');
  return probes;
})();

// The flavors advised an atomic group or a possessive quantifier. Not yet the rows' word: the rows
// give .NET no possessive quantifiers (so this advice is half wrong there), and give Ruby, Perl and
// Swift* both (which are advised the general rewrite instead).
const atomicAdviceFlavors = new Set<string>(['pcre2', 'python', 'dotnet', 'java', 'icu']);
const opaqueKinds = new Set<GroupKind>(['atomic', 'lookahead', 'negLookahead', 'lookbehind', 'negLookbehind']);

/** Single-character tests compiled once per source text, shared by every call. */
const testCache = new Map<string, RegExp | null>();

/** The single-character test of a node, or null when it has none. */
function singleCharTest(node: PatternNode, pattern: string): RegExp | null {
  if (node.type !== 'char' && node.type !== 'class' && node.type !== 'shorthand' && node.type !== 'dot' && node.type !== 'property') {
    return null;
  }
  const flags = node.type === 'dot' ? 's' : 'u';
  const source = pattern.slice(node.start, node.end);
  const key = flags + source;
  let test = testCache.get(key);
  if (test === undefined) {
    try {
      test = new RegExp('^(?:' + source + ')$', flags);
    } catch {
      test = null;
    }
    if (testCache.size > 10000) testCache.clear();
    testCache.set(key, test);
  }
  return test;
}

/** A sequence of exactly one item stands for that item, repeatedly. */
function unwrap(node: PatternNode): PatternNode {
  while (node.type === 'sequence' && node.items.length === 1) node = node.items[0];
  return node;
}

function isOpaqueGroup(node: PatternNode): boolean {
  return node.type === 'group' && opaqueKinds.has(node.kind);
}

/**
 * Finds the backtracking risks of a parsed pattern, in the order of a depth-first walk.
 * The flavors whose engines do not backtrack (their rows' `backtracks`) get none.
 */
export function findBacktrackingRisks(parse: ParseResult, pattern: string, flavor: FlavorId): BacktrackingWarning[] {
  if (!syntaxOf(flavor).backtracks) return [];
  const emptyMemo = new Map<PatternNode, boolean>();
  const innerMemo = new Map<PatternNode, QuantifiedNode | null>();
  const source = (node: { start: number; end: number }) => pattern.slice(node.start, node.end);

  const canBeEmpty = (root: PatternNode): boolean => {
    const known = emptyMemo.get(root);
    if (known !== undefined) return known;
    if (emptyChildren(root).length === 0) {
      const empty = emptyOf(root, () => false);
      emptyMemo.set(root, empty);
      return empty;
    }
    // Post-order with an explicit stack, so deep trees cannot exhaust the call stack.
    const stack: [PatternNode, boolean][] = [[root, false]];
    while (stack.length > 0) {
      const [node, expanded] = stack.pop()!;
      if (emptyMemo.has(node)) continue;
      const children = emptyChildren(node);
      if (!expanded && children.length > 0) {
        stack.push([node, true]);
        for (const child of children) if (!emptyMemo.has(child)) stack.push([child, false]);
        continue;
      }
      emptyMemo.set(node, emptyOf(node, (child) => emptyMemo.get(child)!));
    }
    return emptyMemo.get(root)!;
  };

  const innerRepetition = (node: PatternNode): QuantifiedNode | null => {
    if (node.type !== 'quantified' && node.type !== 'group' && node.type !== 'sequence' && node.type !== 'alternation') {
      return null;
    }
    const known = innerMemo.get(node);
    if (known !== undefined) return known;
    let found: QuantifiedNode | null = null;
    switch (node.type) {
      case 'quantified':
        if (node.max === null && !node.possessive && !canBeEmpty(node.target)) found = node;
        else if (node.max === 1) found = innerRepetition(node.target);
        break;
      case 'group':
        if (!opaqueKinds.has(node.kind)) found = innerRepetition(node.body);
        break;
      case 'sequence': {
        // R from one item is accepted only when every other item can be empty: with two
        // items that cannot, none is; with one, only that one can give R.
        const solid: number[] = [];
        for (let i = 0; i < node.items.length && solid.length < 2; i++) if (!canBeEmpty(node.items[i])) solid.push(i);
        const candidates = solid.length === 0 ? node.items.map((_, i) => i) : solid.length === 1 ? solid : [];
        for (const i of candidates) {
          const r = innerRepetition(node.items[i]);
          if (r && !clearedByLookbehind(node.items, i, r)) {
            found = r;
            break;
          }
        }
        break;
      }
      case 'alternation':
        for (const alternative of node.alternatives) {
          found = innerRepetition(alternative);
          if (found) break;
        }
        break;
      default:
        break;
    }
    innerMemo.set(node, found);
    return found;
  };

  const clearedByLookbehind = (items: readonly PatternNode[], i: number, r: QuantifiedNode): boolean => {
    if (i === 0) return false;
    const before = unwrap(items[i - 1]);
    if (before.type !== 'group' || before.kind !== 'lookbehind') return false;
    const behind = singleCharTest(unwrap(before.body), pattern);
    const repeated = singleCharTest(unwrap(r.target), pattern);
    if (!behind || !repeated) return false;
    return !lookbehindProbes.some((c) => behind.test(c) && repeated.test(c));
  };

  const alternativesOverlap = (body: PatternNode): boolean => {
    let inner = unwrap(body);
    if (inner.type === 'group' && !isOpaqueGroup(inner)) inner = unwrap(inner.body);
    if (inner.type !== 'alternation') return false;
    const tests: RegExp[] = [];
    for (const alternative of inner.alternatives) {
      const test = singleCharTest(unwrap(alternative), pattern);
      if (test) tests.push(test);
    }
    if (tests.length < 2) return false;
    return overlapProbes.some((c) => {
      let passing = 0;
      for (const test of tests) if (test.test(c) && ++passing === 2) return true;
      return false;
    });
  };

  const warnings: BacktrackingWarning[] = [];
  const stack: PatternNode[] = [parse.root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === 'quantified' && node.max === null && !node.possessive && node.target.type === 'group' && !isOpaqueGroup(node.target)) {
      const g = node.target;
      const text = shorten(source(node));
      const r = innerRepetition(g.body);
      if (r) {
        const warning: BacktrackingWarning = {
          start: node.start,
          end: node.end,
          text,
          message:
            text +
            ' repeats ' +
            shorten(source(r)) +
            ', which repeats too, so a run of text can be shared between them in very many ways. When what follows fails, the engine tries them all: on a long enough text it seems to hang.',
        };
        if (unwrap(g.body) === r) {
          if (g.kind === 'noncapture') warning.safer = source(r.target) + (node.min === 0 || r.min === 0 ? '*' : '+');
          else if (node.min > 0 && r.min > 0) warning.safer = source(g);
        }
        if (warning.safer === undefined) {
          warning.advice = atomicAdviceFlavors.has(flavor)
            ? 'Make the inner part match one way only: atomic, as (?>' + shorten(source(g.body)) + '), or possessive, as ' + shorten(source(r)) + '+.'
            : 'Write it so each character can only be matched one way, as (?:\\w+\\s)*\\w+ for words with spaces between.';
        }
        warnings.push(warning);
        continue;
      }
      if (alternativesOverlap(g.body)) {
        warnings.push({
          start: node.start,
          end: node.end,
          text,
          message:
            text +
            ' repeats a choice where more than one alternative can match the same character, so a text can be matched in very many ways. When what follows fails, the engine tries them all: on a long enough text it seems to hang.',
          advice: 'Make the alternatives exclusive, or merge them into one class, as [\\w\\s] instead of (\\w|\\s).',
        });
        continue;
      }
    }
    pushChildren(node, stack);
  }
  return warnings;
}

/** The children that decide whether a node can be empty. */
function emptyChildren(node: PatternNode): readonly PatternNode[] {
  switch (node.type) {
    case 'sequence':
      return node.items;
    case 'alternation':
      return node.alternatives;
    case 'quantified':
      return node.min === 0 ? [] : [node.target];
    case 'group':
      return opaqueKinds.has(node.kind) && node.kind !== 'atomic' ? [] : [node.body];
    default:
      return [];
  }
}

function emptyOf(node: PatternNode, empty: (child: PatternNode) => boolean): boolean {
  switch (node.type) {
    case 'sequence':
      return node.items.every(empty);
    case 'alternation':
      return node.alternatives.some(empty);
    case 'quantified':
      return node.min === 0 || empty(node.target);
    case 'group':
      return (opaqueKinds.has(node.kind) && node.kind !== 'atomic') || empty(node.body);
    case 'anchor':
    case 'flags':
    case 'comment':
      return true;
    case 'literal':
      return node.value === '';
    default:
      return false;
  }
}
