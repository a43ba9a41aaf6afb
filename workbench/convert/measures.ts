// Small questions about flavors and pattern trees that the converter, its emitter and the
// per-flavor drivers share. Everything here is pure; "through" a node means looking into
// sequence items, alternatives, a group's body and a quantified node's target, nowhere else.

import { flavorOf, syntaxOf, type FlavorId } from '../../flavors/registry';
import { childNodes, type PatternNode, type QuantifiedNode } from '../../flavors/tree';

/** Kinds of character whose set each engine draws by its own rule. */
export type CharacterKind = 'space' | 'digit' | 'letter' | 'control';

/** The note that two flavors don't take the same characters as a kind (differs). */
export const characterSetNote: Readonly<Record<CharacterKind, (from: string, to: string) => string>> = {
  space: (from, to) => `${from} and ${to} don’t count the same characters as spaces (the vertical tab, \\u00a0, \\u2028 and others beyond ASCII)`,
  digit: (from, to) => `${from} and ${to} don’t count the same characters as digits (٣ and the other digits beyond ASCII)`,
  letter: (from, to) => `${from} and ${to} don’t count the same characters as letters in [:alpha:] and its kin (marks, Ⅻ, ٣ and others beyond ASCII)`,
  control: (from, to) => `${from} and ${to} don’t count the same characters as controls or printable ones in [:cntrl:] and [:print:] (U+0085, U+2028 and others beyond ASCII)`,
};

/**
 * Which letters beyond ASCII a flavor's engine matches with an ASCII letter when ignoring case, as
 * seen on the engines: "s" for ſ (U+017F) with s, "k" for the Kelvin sign with k, "i" for ı and İ
 * with i (Python, and Java with u; VBScript* takes İ alone). Lua has no i flag, so nothing.
 */
export function caseFoldsBeyondAscii(flavor: FlavorId, flags: string): string {
  switch (flavor) {
    case 'pcre2':
    case 'go':
    case 're2':
    case 'icu':
    case 'ruby':
    case 'perl':
    case 'rust':
      return 'sk';
    case 'python':
      return 'ski';
    case 'javascript':
      return /[uv]/.test(flags) ? 'sk' : '';
    case 'java':
      return flags.includes('u') ? 'ski' : '';
    case 'dotnet':
      return 'k';
    case 'vbscript':
      return 'i';
    default:
      return '';
  }
}

/** Whether the letter is one of the flavor's flag letters. */
export function flavorHasFlag(flavor: FlavorId, letter: string): boolean {
  return flavorOf(flavor).flags.some(([l]) => l === letter);
}

/** Whether the flavor's \d, \w, \s and \b know every script under these flags: its row's, turned by the flag that changes it. */
export function unicodeShorthands(flavor: FlavorId, flags: string): boolean {
  const { unicodeClasses, flagRoles } = syntaxOf(flavor);
  if (flagRoles.unicodeClasses !== undefined) return flags.includes(flagRoles.unicodeClasses);
  if (flagRoles.asciiClasses !== undefined) return !flags.includes(flagRoles.asciiClasses);
  return unicodeClasses;
}

const leadingOptionGroup = /^\(\?([\p{L}^]*)(?:-([\p{L}]*))?\)/u;

/**
 * Whether the inline option groups at the very start of the pattern switch \d, \s and \w to
 * ASCII: a bare "a", or all three of PCRE2's "aD", "aS" and "aW".
 */
export function isAsciiScoped(pattern: string): boolean {
  let letters = '';
  let rest = pattern;
  for (let m = leadingOptionGroup.exec(rest); m; m = leadingOptionGroup.exec(rest)) {
    letters += m[1];
    rest = rest.slice(m[0].length);
  }
  if (/a(?![DSWPT])/.test(letters)) return true;
  return letters.includes('aD') && letters.includes('aS') && letters.includes('aW');
}

/** Flavors with a flag (U) that makes quantifiers lazy unless marked otherwise. */
export function ungreedyFlavor(flavor: FlavorId): boolean {
  return syntaxOf(flavor).flagRoles.ungreedy !== undefined;
}

/** The engine a flavor runs on: its shared engine's id, else its own id. */
export function engineOf(flavor: FlavorId): string {
  return flavorOf(flavor).engine?.id ?? flavor;
}

const lookKinds = new Set(['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind']);

export function isLookaround(node: PatternNode): boolean {
  return node.type === 'group' && lookKinds.has(node.kind);
}

/**
 * Whether the node can match an empty string; with `atEnd`, one at the very end of a text that is
 * not empty, where no start anchor holds (a line's start only with `multiline`) and a lookahead
 * finds nothing to take.
 */
export function canMatchEmpty(node: PatternNode, atEnd?: { multiline: boolean }): boolean {
  const can = (n: PatternNode) => canMatchEmpty(n, atEnd);
  switch (node.type) {
    case 'char':
    case 'literal':
    case 'dot':
    case 'shorthand':
    case 'property':
    case 'class':
    case 'error':
      return false;
    case 'sequence':
      return node.items.every(can);
    case 'alternation':
      return node.alternatives.some(can);
    case 'group':
      if (atEnd && node.kind === 'lookahead') return can(node.body);
      return isLookaround(node) || node.kind === 'conditional' || can(node.body);
    case 'quantified':
      return node.min === 0 || can(node.target);
    case 'anchor':
      if (!atEnd) return true;
      return node.kind === 'start' ? atEnd.multiline : !['textStart', 'wordStart'].includes(node.kind);
    default:
      return true;
  }
}

/** The least and greatest length in UTF-16 units the node can match; Infinity for no bound. */
/** Whether an alternative of a lookbehind's body can match texts of different lengths (PCRE2 before 10.43 refuses one). */
export function variableAlternative(body: PatternNode): boolean {
  const alternatives = body.type === 'alternation' ? body.alternatives : [body];
  return alternatives.some((alternative) => {
    const [least, greatest] = lengthRange(alternative);
    return least !== greatest;
  });
}

export function lengthRange(node: PatternNode): [number, number] {
  switch (node.type) {
    case 'shorthand':
      if (node.letter === 'R') return [1, 2];
      if (node.letter === 'X') return [1, Infinity];
      return [1, 1];
    case 'char':
    case 'dot':
    case 'property':
    case 'class':
      return [1, 1];
    case 'literal':
      return [node.value.length, node.value.length];
    case 'sequence': {
      let least = 0;
      let greatest = 0;
      for (const item of node.items) {
        const [a, b] = lengthRange(item);
        least += a;
        greatest += b;
      }
      return [least, greatest];
    }
    case 'alternation': {
      if (node.alternatives.length === 0) return [0, 0];
      let least = Infinity;
      let greatest = 0;
      for (const alternative of node.alternatives) {
        const [a, b] = lengthRange(alternative);
        least = Math.min(least, a);
        greatest = Math.max(greatest, b);
      }
      return [least, greatest];
    }
    case 'group':
      return isLookaround(node) ? [0, 0] : lengthRange(node.body);
    case 'quantified': {
      const [a, b] = lengthRange(node.target);
      const greatest = node.max === null ? Infinity : node.max === 0 ? 0 : b * node.max;
      return [a * node.min, greatest];
    }
    case 'backref':
    case 'recursion':
      return [0, Infinity];
    default:
      return [0, 0];
  }
}

/** Whether some node found through `node` (itself included) answers true. */
export function someThrough(node: PatternNode, test: (n: PatternNode) => boolean, intoLookarounds = true): boolean {
  const stack: PatternNode[] = [node];
  while (stack.length > 0) {
    const n = stack.pop()!;
    if (test(n)) return true;
    if (!intoLookarounds && n !== node && isLookaround(n)) continue;
    const children = childNodes(n);
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
  return false;
}

const isCapture = (n: PatternNode) => n.type === 'group' && (n.kind === 'capture' || n.kind === 'named');

export function hasCapture(node: PatternNode): boolean {
  return someThrough(node, isCapture);
}

export function repeatedCapture(node: PatternNode): boolean {
  return someThrough(node, (n) => n.type === 'quantified' && hasCapture(n.target));
}

export function variableRepeatedCapture(node: PatternNode): boolean {
  return someThrough(node, (n) => {
    if (n.type !== 'quantified' || !hasCapture(n.target)) return false;
    const [least, greatest] = lengthRange(n.target);
    return least !== greatest;
  });
}

export function repeatedGroupWithCapture(node: PatternNode): boolean {
  return someThrough(
    node,
    (n) => n.type === 'quantified' && n.target.type === 'group' && n.max !== 1 && hasCapture(n.target.body),
  );
}

export function hasAlternation(node: PatternNode): boolean {
  return someThrough(node, (n) => n.type === 'alternation', false);
}

export function javaLookbehindProblem(node: PatternNode): boolean {
  return someThrough(
    node,
    (n) => {
      if (n.type !== 'quantified' || n.target.type !== 'group') return false;
      if (n.min === 0 && n.max === 1) return false;
      const [least, greatest] = lengthRange(n.target);
      return least !== greatest || hasAlternation(n.target.body);
    },
    false,
  );
}

export function icuLookbehindProblem(node: PatternNode): boolean {
  return someThrough(
    node,
    (n) => (n.type === 'quantified' && n.lazy) || (isLookaround(n) && n.type === 'group' && lengthRange(n.body)[1] === Infinity),
  );
}

/**
 * Whether ASCII against Unicode meaning matters for the pattern: flag i, a POSIX class, or one
 * of \w \W \d \D \s \S \b \B \< \>.
 */
export function dependsOnAsciiMode(pattern: string, flags: string): boolean {
  if (flags.includes('i') || pattern.includes('[:')) return true;
  for (let i = 0; i < pattern.length; i++) {
    if (pattern[i] !== '\\') continue;
    if ('wWdDsSbB<>'.includes(pattern[i + 1] ?? '')) return true;
    i++;
  }
  return false;
}

const knownToJavaScript = new Map<string, boolean>();
/**
 * Whether JavaScript's own regular expressions know `\p{body}`: the Unicode property names the
 * other engines share (scripts, binary properties) are checked against it.
 */
export function javascriptKnows(body: string): boolean {
  let known = knownToJavaScript.get(body);
  if (known === undefined) {
    try {
      new RegExp(`\\p{${body}}`, 'u');
      known = true;
    } catch {
      known = false;
    }
    knownToJavaScript.set(body, known);
  }
  return known;
}

/** A node with the non-capturing groups and one-item sequences around it taken off. */
function unwrapped(node: PatternNode): PatternNode {
  let n = node;
  for (;;) {
    if (n.type === 'group' && n.kind === 'noncapture') n = n.body;
    else if (n.type === 'sequence' && n.items.length === 1) n = n.items[0];
    else return n;
  }
}

/** Whether a node is one character, class or shorthand repeated a varying number of times, as a+ or [ab]{1,3}. */
function oneCharacterLoop(node: PatternNode): boolean {
  const n = unwrapped(node);
  if (n.type !== 'quantified' || n.min === n.max) return false;
  const unit = unwrapped(n.target);
  return unit.type === 'char' || unit.type === 'dot' || unit.type === 'shorthand' || unit.type === 'property' || unit.type === 'class';
}

/**
 * The atomic group of one repeated character, or its possessive repeat, that a quantifier repeats,
 * as (?>a+){2} or (?:a++)?: .NET folds the two repeats into one atomic repeat (a{2,} taken whole),
 * which gives back what the group took, where the group alone never does. Null for any other.
 */
export function repeatedAtomicLoop(node: QuantifiedNode): PatternNode | null {
  const inner = unwrapped(node.target);
  if (inner.type === 'group' && inner.kind === 'atomic' && oneCharacterLoop(inner.body)) return inner;
  if (inner.type === 'quantified' && inner.possessive && oneCharacterLoop(inner)) return inner;
  return null;
}

/**
 * Whether some anchor of `kinds` stands where the part of the match before it has a length that
 * `before` accepts: the least and greatest length it can have there.
 */
function anchorWhere(node: PatternNode, kinds: readonly string[], before: (least: number, greatest: number) => boolean): boolean {
  const visit = (n: PatternNode, least: number, greatest: number): boolean => {
    switch (n.type) {
      case 'anchor':
        return kinds.includes(n.kind) && before(least, greatest);
      case 'sequence': {
        let [a, b] = [least, greatest];
        for (const item of n.items) {
          if (visit(item, a, b)) return true;
          const [l, g] = lengthRange(item);
          [a, b] = [a + l, b + g];
        }
        return false;
      }
      case 'quantified':
        // A later repetition comes after what the earlier ones took.
        return visit(n.target, least, n.max === 1 ? greatest : greatest + lengthRange(n.target)[1]);
      default:
        return childNodes(n).some((child) => visit(child, least, greatest));
    }
  };
  return visit(node, 0, 0);
}

/** Whether some \G in the pattern can come after something that takes characters, as in a\G or (?:a\G)+. */
export function searchStartAfterText(node: PatternNode): boolean {
  return anchorWhere(node, ['searchStart'], (_, greatest) => greatest > 0);
}

/** Whether a match can begin with \b or \B (or \< and \>), nothing taken before it. */
export function boundaryAtMatchStart(node: PatternNode): boolean {
  return anchorWhere(node, ['boundary', 'nonBoundary', 'wordStart', 'wordEnd'], (least) => least === 0);
}
