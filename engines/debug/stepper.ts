// The JavaScript-syntax stepper: a backtracking matcher over the pattern tree that records each
// step of finding the first match, for the engines that cannot report their own steps.
//
// It follows ECMAScript's matching rules and, where the running engine's own notions decide
// (case folding, `\s`, `\p{…}`, which characters a class or shorthand takes), it asks that
// engine's RegExp one character at a time, so that it finds exactly what the engine finds. What
// it cannot follow it refuses as a whole.
//
// Matching runs as one loop over explicit states and continuations: no construct, however deeply
// nested, uses the call stack. Captures change through an undo trail, so a choice point costs the
// same whatever the number of groups; choice points and trail entries are bounded like the steps.
import { parsePattern } from '../../flavors/parse';
import { childNodes, type AlternationNode, type BackrefNode, type GroupNode, type PatternNode, type QuantifiedNode, type Span } from '../../flavors/tree';
import type { DebugMatch, DebugResult, DebugStep, StepKind } from './steps';
import { messageOf } from '../contract';

/** Steps the stepper records at most. */
export const stepLimit = 300_000;

// Mode bits: the flags that travel with each item, and the direction.
const IGNORE_CASE = 1;
const MULTILINE = 2;
const DOT_ALL = 4;
const UNICODE = 8;
const BACKWARD = 16;
/** Matching the engine's second form of the pattern (see `loopFormOf`). */
const SECOND_FORM = 32;

// What the loop does next.
const FAIL = 0;
const MATCH_NODE = 1;
const GO_ON = 2;
const REPEAT = 3;
const REPEAT_TARGET = 4;

// Continuation frames.
const SEQUENCE = 0;
const CAPTURE = 1;
const REPETITION = 2;
const LOOKAROUND = 3;

// Choice points.
const ALTERNATIVE = 0;
const REST = 1;
const ONE_MORE = 2;
const BARRIER = 3;

/** One frame of a continuation; the chain behind it is `next`. */
class Frame {
  constructor(
    readonly kind: number,
    readonly node: PatternNode,
    /** Sequence: the next item's index; capture: the group number; repetition: repetitions before this one; lookaround: the barrier's index. */
    readonly index: number,
    /** Capture and repetition: where it started; lookaround: where it stands. */
    readonly pos: number,
    readonly mode: number,
    /** Lookaround: the trail's length when it began. */
    readonly trail: number,
    readonly next: Frame | null,
  ) {}
}

/** A choice point: the state to resume and the trail's length to undo to. */
class Choice {
  constructor(
    readonly kind: number,
    readonly node: PatternNode,
    /** Alternative: the next alternative's index; rest and one-more: the repetitions done. */
    readonly count: number,
    readonly pos: number,
    readonly mode: number,
    readonly cont: Frame | null,
    readonly trail: number,
  ) {}
}

/** Thrown inside the loop when a limit is reached. */
class Stopped extends Error {}

/** Thrown for a node the loop cannot match; the check before the run refuses every such node. */
class Unsupported extends Error {}

const anchorKinds: ReadonlySet<string> = new Set(['start', 'end', 'boundary', 'nonBoundary']);
const lookarounds: ReadonlySet<string> = new Set(['lookahead', 'negLookahead', 'lookbehind', 'negLookbehind']);

function isLineTerminator(unit: number): boolean {
  return unit === 0x0a || unit === 0x0d || unit === 0x2028 || unit === 0x2029;
}

function isHigh(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLow(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

function isAsciiWord(unit: number): boolean {
  return (unit >= 0x61 && unit <= 0x7a) || (unit >= 0x41 && unit <= 0x5a) || (unit >= 0x30 && unit <= 0x39) || unit === 0x5f;
}

function escapeCode(code: number, unicode: boolean): string {
  return unicode ? `\\u{${code.toString(16)}}` : `\\u${code.toString(16).padStart(4, '0')}`;
}

function plural(count: number): string {
  return `${count} repetition${count === 1 ? '' : 's'}`;
}

/** The words of a construct the stepper refuses, or null when it follows it. */
function refusalOf(node: PatternNode, unicode: boolean, names: ReadonlySet<string>): string | null {
  switch (node.type) {
    case 'class':
      if (node.unterminated) return 'an unclosed class';
      for (const item of node.items) {
        if (item.type === 'class' || item.type === 'setop' || item.type === 'error') return 'nested classes and set operations (the v flag)';
        if (item.type === 'posix') return 'POSIX classes';
        if (item.type === 'equivalence') return 'equivalence classes';
        if (item.type === 'property' && item.literal) return '\\p{…} without the u flag';
      }
      return null;
    case 'property':
      return node.literal ? '\\p{…} without the u flag' : null;
    case 'anchor':
      return anchorKinds.has(node.kind) ? null : `PCRE2’s ${node.kind}`;
    case 'backref':
      if (node.name !== undefined && !names.has(node.name) && (unicode || names.size > 0)) return `a reference to the unknown group “${node.name}”`;
      return null;
    case 'group':
      if (node.unterminated) return 'an unclosed group';
      if (node.kind === 'capture' || node.kind === 'named' || node.kind === 'noncapture' || node.kind === 'modifiers' || lookarounds.has(node.kind)) return null;
      return `PCRE2’s ${node.kind} groups`;
    case 'quantified':
      return node.possessive ? 'possessive quantifiers' : null;
    case 'error':
      return node.message.length > 0 ? node.message[0].toLowerCase() + node.message.slice(1) : node.message;
    case 'recursion':
    case 'verb':
    case 'comment':
    case 'flags':
    case 'callout':
      return `PCRE2’s ${node.type}`;
    case 'balanced':
      return 'Lua’s %b';
    case 'frontier':
      return 'Lua’s %f';
    case 'and':
      return 'Vim’s \\&';
    case 'optionalSequence':
      return 'Vim’s \\%[…]';
    case 'position':
      return 'Vim’s positions like \\%23l';
    case 'range':
    case 'posix':
    case 'equivalence':
    case 'setop':
      return 'nested classes and set operations (the v flag)';
    default:
      return null;
  }
}

/** Every node of the tree, walked with an explicit stack. */
function* nodesOf(root: PatternNode): Generator<PatternNode> {
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    yield node;
    const children = childNodes(node);
    for (let k = children.length - 1; k >= 0; k--) stack.push(children[k]);
  }
}

/**
 * A decimal escape that names no group reads, outside unicode mode, as ECMAScript's legacy
 * escapes do: `\8` and `\9` as the digits themselves, `\1` to `\7` as an octal escape of up to
 * three digits (value at most 0o377), the digits after it as themselves.
 */
function legacyDecimalEscape(digits: string): string {
  if (digits[0] === '8' || digits[0] === '9') return digits;
  let length = 1;
  if (digits.length > 1 && digits[1] >= '0' && digits[1] <= '7') {
    length = 2;
    if (digits[0] <= '3' && digits.length > 2 && digits[2] >= '0' && digits[2] <= '7') length = 3;
  }
  return String.fromCharCode(parseInt(digits.slice(0, length), 8)) + digits.slice(length);
}

/**
 * Outside unicode mode a quantifier after an astral character repeats only its second unit, as
 * ECMAScript reads the pattern as units: such a node becomes the first unit followed by the
 * quantified second one (both keep the node's span for showing).
 */
function splitAstralQuantifiers(root: PatternNode): void {
  const split = (node: PatternNode): PatternNode => {
    if (node.type !== 'quantified' || node.target.type !== 'char' || node.target.value.length !== 2) return node;
    const { start, end, value } = node.target;
    return {
      type: 'sequence',
      start: node.start,
      end: node.end,
      items: [
        { type: 'char', start, end, value: value[0] },
        { ...node, target: { type: 'char', start, end, value: value[1] } },
      ],
    };
  };
  for (const node of nodesOf(root)) {
    if (node.type === 'sequence') node.items = node.items.map(split);
    else if (node.type === 'alternation') node.alternatives = node.alternatives.map(split);
    else if (node.type === 'group') node.body = split(node.body);
  }
}

/**
 * JavaScriptCore's second form of a pattern that holds `^` outside multiline mode and no modifier
 * group: the form its search runs after the first start position.
 *
 * Reading the pattern, it marks an alternative as beginning with `^` when `^` is its first item
 * (outside a negative lookaround and a lookbehind; a lookahead counts afresh), and also when it
 * holds, anywhere and whatever its quantifier, a group of any kind whose every alternative is so
 * marked. The second form is a copy of the pattern without every marked alternative, except those
 * that match backward (inside a lookbehind they stay), and without every group left with no
 * alternative: from an alternative that stays, such a group is simply gone, so the copy can take
 * more than the pattern as written.
 *
 * A pattern of the shape `^?.*….*$?` with no capturing group between the two `.*` is run another
 * way and has no second form.
 */
interface LoopForm {
  /** Alternatives the copy leaves out. */
  left: Set<PatternNode>;
  /** Groups, and repeated groups, gone from an alternative the copy keeps. */
  gone: Set<PatternNode>;
  /** Whether the copy has no alternative at all. */
  empty: boolean;
  /** Whether a group is gone from somewhere the copy keeps, so that the copy can take more. */
  wider: boolean;
}

function isAnchor(node: PatternNode | undefined, kind: string): boolean {
  return node?.type === 'anchor' && node.kind === kind;
}

const alternativesOf = (body: PatternNode): readonly PatternNode[] => (body.type === 'alternation' ? body.alternatives : [body]);
const itemsOf = (alternative: PatternNode): readonly PatternNode[] => (alternative.type === 'sequence' ? alternative.items : [alternative]);
function groupOf(item: PatternNode): GroupNode | null {
  const inner = item.type === 'quantified' ? item.target : item;
  return inner.type === 'group' ? inner : null;
}

function loopFormOf(root: PatternNode, multiline: boolean): LoopForm | null {
  if (multiline || dotStarWrapped(root)) return null;
  for (const node of nodesOf(root)) if (node.type === 'group' && node.kind === 'modifiers') return null;
  // Every disjunction (the root and each group's body) with its context, parents before children:
  // whether a `^` first in its alternatives marks them, and whether they match backward.
  interface Disjunction { body: PatternNode; marks: boolean; backward: boolean }
  const order: Disjunction[] = [];
  const stack: Disjunction[] = [{ body: root, marks: true, backward: false }];
  while (stack.length > 0) {
    const disjunction = stack.pop()!;
    order.push(disjunction);
    for (const alternative of alternativesOf(disjunction.body)) {
      for (const item of itemsOf(alternative)) {
        const group = groupOf(item);
        if (group === null) continue;
        let { marks, backward } = disjunction;
        if (lookarounds.has(group.kind)) {
          backward = group.kind === 'lookbehind' || group.kind === 'negLookbehind';
          marks = group.kind === 'lookahead';
        }
        stack.push({ body: group.body, marks, backward });
      }
    }
  }
  // Children before parents.
  const marked = new Set<PatternNode>();
  const markedBodies = new Set<PatternNode>();
  const left = new Set<PatternNode>();
  const emptyBodies = new Set<PatternNode>();
  let anyCaret = false;
  for (let k = order.length - 1; k >= 0; k--) {
    const { body, marks, backward } = order[k];
    const alternatives = alternativesOf(body);
    for (const alternative of alternatives) {
      const items = itemsOf(alternative);
      const caret = marks && isAnchor(items[0], 'start');
      anyCaret ||= caret;
      if (caret || items.some((item) => { const group = groupOf(item); return group !== null && markedBodies.has(group.body); })) {
        marked.add(alternative);
        if (!backward) left.add(alternative);
      }
    }
    if (alternatives.every((alternative) => marked.has(alternative))) markedBodies.add(body);
    if (alternatives.every((alternative) => left.has(alternative))) emptyBodies.add(body);
  }
  if (!anyCaret) return null;
  // The copy, walked from the root: the groups gone from alternatives it keeps.
  const gone = new Set<PatternNode>();
  const walk: PatternNode[] = emptyBodies.has(root) ? [] : [root];
  while (walk.length > 0) {
    for (const alternative of alternativesOf(walk.pop()!)) {
      if (left.has(alternative)) continue;
      for (const item of itemsOf(alternative)) {
        const group = groupOf(item);
        if (group === null) continue;
        if (emptyBodies.has(group.body)) gone.add(item);
        else walk.push(group.body);
      }
    }
  }
  return { left, gone, empty: emptyBodies.has(root), wider: gone.size > 0 };
}

/** Whether the pattern has the shape `^?.*….*$?`, with no capturing group between the two `.*`. */
function dotStarWrapped(root: PatternNode): boolean {
  if (root.type !== 'sequence') return false;
  const items = root.items;
  const isDotStar = (item: PatternNode | undefined): item is QuantifiedNode => item?.type === 'quantified' && item.target.type === 'dot' && item.min === 0 && item.max === null;
  const first = isAnchor(items[0], 'start') ? 1 : 0;
  const last = isAnchor(items.at(-1), 'end') ? items.length - 2 : items.length - 1;
  if (items.length < 3 || !isDotStar(items[first]) || !isDotStar(items[last]) || items[last].lazy || first + 1 >= last) return false;
  // Capturing groups count outside lookarounds only.
  const stack = items.slice(first + 1, last);
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (node.type === 'group' && lookarounds.has(node.kind)) continue;
    if (node.type === 'group' && (node.kind === 'capture' || node.kind === 'named')) return false;
    stack.push(...childNodes(node));
  }
  return true;
}

/**
 * The engine's own answers, cached for one run: character tests, case folding. JavaScriptCore
 * runs some patterns in its interpreter, whose case folding without u differs from its compiled
 * matcher's (U+212A matches "k" there, U+017F "S"); the questions then carry an empty lookbehind,
 * which sends them to the interpreter too.
 */
class EngineQuestions {
  constructor(private readonly prefix: string) {}

  private readonly tests = new Map<string, { regex: RegExp; seen: Map<string, boolean> }>();
  private readonly folds = new Map<string, boolean>();

  /** Whether the character `ch` matches `source` (one character item) in the mode's i and u. */
  oneCharacter(source: string, mode: number, ch: string): boolean {
    const key = `${mode & (IGNORE_CASE | UNICODE)}\0${source}`;
    let test = this.tests.get(key);
    if (!test) {
      const flags = (mode & IGNORE_CASE ? 'i' : '') + (mode & UNICODE ? 'u' : '');
      test = { regex: new RegExp(`${this.prefix}^(?:${source})$`, flags), seen: new Map() };
      this.tests.set(key, test);
    }
    let answer = test.seen.get(ch);
    if (answer === undefined) {
      answer = test.regex.test(ch);
      test.seen.set(ch, answer);
    }
    return answer;
  }

  /** Whether two characters are equal under the engine's case folding (simple folding with u). */
  sameIgnoringCase(a: string, b: string, unicode: boolean): boolean {
    if (a === b) return true;
    const x = a.charCodeAt(0);
    const y = b.charCodeAt(0);
    if (x < 0x80 && y < 0x80) return (x | 0x20) === (y | 0x20) && ((x | 0x20) >= 0x61 && (x | 0x20) <= 0x7a);
    const key = `${unicode ? 'u' : ''}\0${a}\0${b}`;
    let answer = this.folds.get(key);
    if (answer === undefined) {
      answer = new RegExp(`${this.prefix}^${escapeCode(a.codePointAt(0)!, unicode)}$`, unicode ? 'iu' : 'i').test(b);
      this.folds.set(key, answer);
    }
    return answer;
  }
}

/** Options of one run beyond the step limit, for tests of the bounds. */
export interface StepperBounds {
  /** Choice points pushed at most (default: the step limit). */
  choices?: number;
  /** Capture changes kept for undoing at most (default: four times the step limit). */
  trail?: number;
}

class Stepper {
  readonly steps: DebugStep[] = [];
  private readonly caps: Int32Array;
  private trail = new Int32Array(1024);
  private trailLength = 0;
  private choices: Choice[] = [];
  private pushed = 0;
  private start = 0;
  private readonly engine: EngineQuestions;
  private readonly innerGroups = new Map<PatternNode, number[]>();
  private readonly legacyBackrefs = new Map<PatternNode, string>();

  constructor(
    private readonly pattern: string,
    private readonly text: string,
    private readonly groupCount: number,
    private readonly numbersByName: ReadonlyMap<string, number[]>,
    private readonly limit: number,
    private readonly choiceLimit: number,
    private readonly trailLimit: number,
    private readonly unicodeMode: boolean,
    interpreted: boolean,
  ) {
    this.engine = new EngineQuestions(interpreted ? '(?<=)' : '');
    this.caps = new Int32Array(2 * (groupCount + 1)).fill(-1);
  }

  record(kind: StepKind, pos: number, node?: Span, end?: number, note?: string): void {
    if (this.steps.length >= this.limit) throw new Stopped();
    const step: DebugStep = { kind, pos, start: this.start };
    if (node !== undefined) step.node = node;
    if (end !== undefined) step.end = end;
    if (note !== undefined) step.note = note;
    this.steps.push(step);
  }

  private push(choice: Choice): void {
    if (++this.pushed > this.choiceLimit) throw new Stopped();
    this.choices.push(choice);
  }

  private setSlot(slot: number, value: number): void {
    const old = this.caps[slot];
    if (old === value) return;
    if (this.trailLength + 2 > this.trail.length) {
      if (this.trailLength >= this.trailLimit) throw new Stopped();
      const grown = new Int32Array(Math.min(this.trail.length * 2, this.trailLimit + 2));
      grown.set(this.trail);
      this.trail = grown;
    }
    this.trail[this.trailLength++] = slot;
    this.trail[this.trailLength++] = old;
    this.caps[slot] = value;
  }

  private undoTo(length: number): void {
    while (this.trailLength > length) {
      const old = this.trail[--this.trailLength];
      const slot = this.trail[--this.trailLength];
      this.caps[slot] = old;
    }
  }

  /** The engine's second form of the pattern, which runs in the mode `SECOND_FORM` (see `loopFormOf`). */
  form: LoopForm | null = null;

  /** The index of the first alternative from `from` that this attempt tries, or -1. */
  private liveAlternative(alternatives: readonly PatternNode[], from: number, mode: number): number {
    for (let k = from; k < alternatives.length; k++) {
      if (!(mode & SECOND_FORM) || !this.form!.left.has(alternatives[k])) return k;
    }
    return -1;
  }

  /** The capturing groups inside a repeated node, computed once per node. */
  private groupsInside(node: QuantifiedNode): number[] {
    let found = this.innerGroups.get(node);
    if (!found) {
      found = [];
      for (const inner of nodesOf(node.target)) {
        if (inner.type === 'group' && (inner.kind === 'capture' || inner.kind === 'named') && inner.number !== undefined) found.push(inner.number);
      }
      this.innerGroups.set(node, found);
    }
    return found;
  }

  /** The character (a code point in unicode mode) after `pos`, or before it going backward; "" at the edge. */
  private characterAt(pos: number, mode: number): string {
    const text = this.text;
    // JavaScriptCore also starts attempts between the two halves of a surrogate pair in unicode
    // mode. Forward from there it reads no character at all; backward, the first half alone.
    if (mode & BACKWARD) {
      if (pos <= 0) return '';
      if (mode & UNICODE && pos >= 2 && isLow(text.charCodeAt(pos - 1)) && isHigh(text.charCodeAt(pos - 2))) return text.slice(pos - 2, pos);
      return text[pos - 1];
    }
    if (pos >= text.length) return '';
    if (mode & UNICODE && pos > 0 && isLow(text.charCodeAt(pos)) && isHigh(text.charCodeAt(pos - 1))) return '';
    if (mode & UNICODE && pos + 1 < text.length && isHigh(text.charCodeAt(pos)) && isLow(text.charCodeAt(pos + 1))) return text.slice(pos, pos + 2);
    return text[pos];
  }

  /**
   * Where `value` ends when it stands at `pos` (before `pos` going backward), compared character
   * by character (code points in unicode mode) under the mode's case rule; -1 when it does not.
   */
  private matchText(value: string, pos: number, mode: number): number {
    // Units compared as they stand: forward, case kept, outside unicode mode.
    if ((mode & (IGNORE_CASE | UNICODE | BACKWARD)) === 0) return this.text.startsWith(value, pos) ? pos + value.length : -1;
    const unicode = (mode & UNICODE) !== 0;
    const backward = (mode & BACKWARD) !== 0;
    const ignoreCase = (mode & IGNORE_CASE) !== 0;
    let at = pos;
    let k = backward ? value.length : 0;
    while (backward ? k > 0 : k < value.length) {
      let wanted: string;
      if (backward) {
        wanted = unicode && k >= 2 && isLow(value.charCodeAt(k - 1)) && isHigh(value.charCodeAt(k - 2)) ? value.slice(k - 2, k) : value[k - 1];
        k -= wanted.length;
      } else {
        wanted = unicode && isHigh(value.charCodeAt(k)) && isLow(value.charCodeAt(k + 1)) ? value.slice(k, k + 2) : value[k];
        k += wanted.length;
      }
      const got = this.characterAt(at, mode);
      if (got === '') return -1;
      if (got !== wanted && !(ignoreCase && this.engine.sameIgnoringCase(wanted, got, unicode))) return -1;
      at += backward ? -got.length : got.length;
    }
    return at;
  }

  private isWordAt(index: number, mode: number): boolean {
    if (index < 0 || index >= this.text.length) return false;
    const unit = this.text.charCodeAt(index);
    if (isAsciiWord(unit)) return true;
    // With i and u, \w and \b also take the characters that fold to an ASCII word character.
    return (mode & (IGNORE_CASE | UNICODE)) === (IGNORE_CASE | UNICODE) && (unit === 0x017f || unit === 0x212a);
  }

  private anchorHolds(kind: string, pos: number, mode: number): boolean {
    const text = this.text;
    switch (kind) {
      case 'start':
        return pos === 0 || ((mode & MULTILINE) !== 0 && isLineTerminator(text.charCodeAt(pos - 1)));
      case 'end':
        return pos === text.length || ((mode & MULTILINE) !== 0 && isLineTerminator(text.charCodeAt(pos)));
      case 'boundary':
        return this.isWordAt(pos - 1, mode) !== this.isWordAt(pos, mode);
      default:
        return this.isWordAt(pos - 1, mode) === this.isWordAt(pos, mode);
    }
  }

  private oneCharacterMatches(node: PatternNode, ch: string, mode: number): boolean {
    if (node.type === 'dot') return (mode & DOT_ALL) !== 0 || !isLineTerminator(ch.charCodeAt(0));
    return this.engine.oneCharacter(this.pattern.slice(node.start, node.end), mode, ch);
  }

  /** The text a backreference stands for: its group's capture, "" when unset, or its legacy reading. */
  private backrefText(node: BackrefNode): string | null {
    const legacy = this.legacyBackrefs.get(node);
    if (legacy !== undefined) return legacy;
    const numbers = node.number !== undefined ? [node.number] : this.numbersByName.get(node.name!) ?? [];
    for (const number of numbers) {
      const from = this.caps[2 * number];
      const to = this.caps[2 * number + 1];
      if (from >= 0 && to >= 0) return this.text.slice(from, to);
    }
    return '';
  }

  /** Reads references that name no group as the literal text ECMAScript's legacy syntax makes of them. */
  prepareLegacy(root: PatternNode, hasNames: boolean): void {
    if (this.unicodeMode) return;
    for (const node of nodesOf(root)) {
      if (node.type !== 'backref') continue;
      if (node.number !== undefined && node.number > this.groupCount) {
        this.legacyBackrefs.set(node, legacyDecimalEscape(this.pattern.slice(node.start + 1, node.end)));
      } else if (node.name !== undefined && !hasNames) {
        this.legacyBackrefs.set(node, this.pattern.slice(node.start + 1, node.end));
      }
    }
  }

  /** Records a lookaround's outcome at `pos`, given whether its body matched; true when it holds. */
  private lookaroundHolds(group: GroupNode, pos: number, bodyMatched: boolean): boolean {
    const holds = (group.kind === 'lookahead' || group.kind === 'lookbehind') === bodyMatched;
    if (holds) this.record('match', pos, group, pos);
    else this.record('fail', pos, group);
    return holds;
  }

  /**
   * One attempt at `start`: the end of the match, or -1. From the alternative `from` of the root
   * on when above 0; `again` when it goes on with another pass at the same start.
   */
  attempt(root: PatternNode, start: number, mode0: number, from = 0, again = false): number {
    this.start = start;
    this.caps.fill(-1);
    this.trailLength = 0;
    this.choices = [];
    if (!again) this.record('attempt', start);

    let act = MATCH_NODE;
    let node: PatternNode = root;
    if (from > 0 && root.type === 'alternation') {
      if (from + 1 < root.alternatives.length) this.push(new Choice(ALTERNATIVE, root, from + 1, start, mode0, null, 0));
      node = root.alternatives[from];
    }
    let pos = start;
    let mode = mode0;
    let cont: Frame | null = null;
    let count = 0;

    for (;;) {
      switch (act) {
        case FAIL: {
          const choice = this.choices.pop();
          if (choice === undefined) return -1;
          this.undoTo(choice.trail);
          pos = choice.pos;
          mode = choice.mode;
          cont = choice.cont;
          switch (choice.kind) {
            case ALTERNATIVE: {
              const alternatives = (choice.node as AlternationNode).alternatives;
              const index = choice.count;
              const next = this.liveAlternative(alternatives, index + 1, mode);
              if (next >= 0) this.push(new Choice(ALTERNATIVE, choice.node, next, pos, mode, cont, this.trailLength));
              node = alternatives[index];
              this.record('backtrack', pos, node, undefined, `alternative ${index + 1}`);
              act = MATCH_NODE;
              break;
            }
            case REST:
              if (choice.count > 0) this.record('backtrack', pos, choice.node, undefined, `greedy, so try the rest after ${plural(choice.count)}`);
              act = GO_ON;
              break;
            case ONE_MORE:
              this.record('backtrack', pos, choice.node, undefined, `lazy, so now try ${plural(choice.count + 1)}`);
              node = choice.node;
              count = choice.count;
              act = REPEAT_TARGET;
              break;
            default:
              // The body of a lookaround failed.
              act = this.lookaroundHolds(choice.node as GroupNode, pos, false) ? GO_ON : FAIL;
          }
          break;
        }

        case GO_ON: {
          if (cont === null) return pos;
          const frame: Frame = cont;
          switch (frame.kind) {
            case SEQUENCE: {
              const items = (frame.node as { items: PatternNode[] }).items;
              const index = frame.index;
              if (index < 0 || index >= items.length) {
                cont = frame.next;
                break;
              }
              mode = frame.mode;
              node = items[index];
              const following = mode & BACKWARD ? index - 1 : index + 1;
              // After the sequence's last item, matching goes straight on with what follows it.
              cont = following < 0 || following >= items.length ? frame.next : new Frame(SEQUENCE, frame.node, following, 0, mode, 0, frame.next);
              act = MATCH_NODE;
              break;
            }
            case CAPTURE: {
              const slot = 2 * frame.index;
              this.setSlot(slot, Math.min(frame.pos, pos));
              this.setSlot(slot + 1, Math.max(frame.pos, pos));
              cont = frame.next;
              break;
            }
            case REPETITION: {
              const quantified = frame.node as QuantifiedNode;
              if (pos === frame.pos && frame.index >= quantified.min) {
                act = FAIL;
                break;
              }
              node = quantified;
              count = frame.index + 1;
              mode = frame.mode;
              cont = frame.next;
              act = REPEAT;
              break;
            }
            default: {
              // The body of a lookaround matched: it keeps no choice points.
              this.choices.length = frame.index;
              pos = frame.pos;
              if (this.lookaroundHolds(frame.node as GroupNode, pos, true)) cont = frame.next;
              else {
                this.undoTo(frame.trail);
                act = FAIL;
              }
            }
          }
          break;
        }

        case REPEAT: {
          const quantified = node as QuantifiedNode;
          const mayMore = quantified.max === null || count < quantified.max;
          const enough = count >= quantified.min;
          if (!quantified.lazy) {
            if (!mayMore) {
              act = enough ? GO_ON : FAIL;
              break;
            }
            if (enough) this.push(new Choice(REST, quantified, count, pos, mode, cont, this.trailLength));
          } else if (enough) {
            if (mayMore) this.push(new Choice(ONE_MORE, quantified, count, pos, mode, cont, this.trailLength));
            act = GO_ON;
            break;
          }
          act = REPEAT_TARGET;
          break;
        }

        case REPEAT_TARGET: {
          const quantified = node as QuantifiedNode;
          for (const number of this.groupsInside(quantified)) {
            this.setSlot(2 * number, -1);
            this.setSlot(2 * number + 1, -1);
          }
          cont = new Frame(REPETITION, quantified, count, pos, mode, 0, cont);
          node = quantified.target;
          act = MATCH_NODE;
          break;
        }

        default: {
          // Match one node.
          switch (node.type) {
            case 'sequence':
              if (node.items.length === 1) node = node.items[0];
              else {
                cont = new Frame(SEQUENCE, node, mode & BACKWARD ? node.items.length - 1 : 0, 0, mode, 0, cont);
                act = GO_ON;
              }
              break;
            case 'alternation': {
              const first = this.liveAlternative(node.alternatives, 0, mode);
              const next = this.liveAlternative(node.alternatives, first + 1, mode);
              if (next >= 0) this.push(new Choice(ALTERNATIVE, node, next, pos, mode, cont, this.trailLength));
              node = node.alternatives[first];
              break;
            }
            case 'char':
            case 'literal':
            case 'backref': {
              const value = node.type === 'backref' ? this.backrefText(node)! : node.value;
              const to = this.matchText(value, pos, mode);
              if (to < 0) {
                this.record('fail', pos, node);
                act = FAIL;
              } else {
                this.record('match', pos, node, to);
                pos = to;
                act = GO_ON;
              }
              break;
            }
            case 'dot':
            case 'shorthand':
            case 'property':
            case 'class': {
              const ch = this.characterAt(pos, mode);
              if (ch === '' || !this.oneCharacterMatches(node, ch, mode)) {
                this.record('fail', pos, node);
                act = FAIL;
              } else {
                const to = mode & BACKWARD ? pos - ch.length : pos + ch.length;
                this.record('match', pos, node, to);
                pos = to;
                act = GO_ON;
              }
              break;
            }
            case 'anchor':
              if (this.anchorHolds(node.kind, pos, mode)) {
                this.record('match', pos, node, pos);
                act = GO_ON;
              } else {
                this.record('fail', pos, node);
                act = FAIL;
              }
              break;
            case 'quantified':
              count = 0;
              act = mode & SECOND_FORM && this.form!.gone.has(node) ? GO_ON : REPEAT;
              break;
            case 'group':
              if (mode & SECOND_FORM && this.form!.gone.has(node)) act = GO_ON;
              else if (node.kind === 'noncapture') node = node.body;
              else if (node.kind === 'modifiers') {
                mode = modeWith(mode, node.modifiers ?? '');
                node = node.body;
              } else if (node.kind === 'capture' || node.kind === 'named') {
                cont = new Frame(CAPTURE, node, node.number!, pos, mode, 0, cont);
                node = node.body;
              } else {
                // A lookaround: a barrier below its body's choice points, and a frame after its body.
                const barrier = this.choices.length;
                this.push(new Choice(BARRIER, node, 0, pos, mode, cont, this.trailLength));
                cont = new Frame(LOOKAROUND, node, barrier, pos, mode, this.trailLength, cont);
                mode = node.kind === 'lookbehind' || node.kind === 'negLookbehind' ? mode | BACKWARD : mode & ~BACKWARD;
                node = node.body;
              }
              break;
            default:
              // Refused before the run.
              throw new Unsupported(node.type);
          }
        }
      }
    }
  }

  groupsOf(count: number): (Span | null)[] {
    const groups: (Span | null)[] = [];
    for (let number = 1; number <= count; number++) {
      const from = this.caps[2 * number];
      const to = this.caps[2 * number + 1];
      groups.push(from >= 0 && to >= 0 ? { start: from, end: to } : null);
    }
    return groups;
  }
}

/** A mode with a modifier group's letters: those before "-" on, those after it off. */
function modeWith(mode: number, modifiers: string): number {
  const bits: Record<string, number> = { i: IGNORE_CASE, m: MULTILINE, s: DOT_ALL };
  const [on, off = ''] = modifiers.split('-');
  for (const letter of on) mode |= bits[letter] ?? 0;
  for (const letter of off) mode &= ~(bits[letter] ?? 0);
  return mode;
}

/**
 * Whether JavaScriptCore may find another match than the language's rules give, on this pattern
 * and text. Both departures need unicode mode and a character above U+FFFF in the text:
 * - its compiled matcher, for an item that may take such a character repeated a fixed number of
 *   times (at least twice: `.{2}`, and `.{2,}`, which it reads as `.{2}.*`), does not give back
 *   the extra unit each such character took when it backtracks past the repeat, so the rest of
 *   the attempt and its search's next start position move on by that many units;
 * - its interpreter (which runs patterns with a lookbehind), reading the character before a word
 *   boundary tried between the two halves of a pair, moves on by one unit;
 * - its interpreter, matching a one-character item backward (in a lookbehind), reads the unit
 *   before the position forward: it takes no character ending in the second half of a pair, and a
 *   whole pair from between its halves, moving on by one unit.
 */
function engineMayDepart(root: PatternNode, text: string): boolean {
  if (!/[\ud800-\udbff][\udc00-\udfff]/.test(text)) return false;
  for (const node of nodesOf(root)) {
    if (node.type === 'quantified' && node.min >= 2 && oneCharacterItems.has(node.target.type)) return true;
    if (node.type === 'anchor' && (node.kind === 'boundary' || node.kind === 'nonBoundary')) return true;
    if (node.type === 'group' && (node.kind === 'lookbehind' || node.kind === 'negLookbehind')) {
      for (const inner of nodesOf(node.body)) if (oneCharacterItems.has(inner.type)) return true;
    }
  }
  return false;
}
const oneCharacterItems: ReadonlySet<string> = new Set(['dot', 'shorthand', 'property', 'class']);

/**
 * Whether JavaScriptCore runs the pattern in its interpreter rather than its compiled matcher: it
 * does for a lookbehind, for a group repeated a fixed number of times (at least twice), for a
 * reference to a group that closes after it, and for a second group repeated between a minimum of
 * at least one and another maximum (it writes the first such group as a fixed repeat and a copy
 * repeated from zero, the later ones as they stand).
 */
function runsInInterpreter(root: PatternNode): boolean {
  const groupEnds = new Map<number | string, number>();
  for (const node of nodesOf(root)) {
    if (node.type !== 'group' || (node.kind !== 'capture' && node.kind !== 'named')) continue;
    if (node.number !== undefined) groupEnds.set(node.number, node.end);
    if (node.name !== undefined) groupEnds.set(node.name, Math.max(groupEnds.get(node.name) ?? 0, node.end));
  }
  let variableRepeats = 0;
  for (const node of nodesOf(root)) {
    if (node.type === 'quantified' && node.target.type === 'group' && !lookarounds.has(node.target.kind) && node.min >= 1 && node.max !== node.min && ++variableRepeats > 1) return true;
    if (node.type === 'group' && (node.kind === 'lookbehind' || node.kind === 'negLookbehind')) return true;
    if (node.type === 'quantified' && node.target.type === 'group' && node.min >= 2 && node.min === node.max) return true;
    if (node.type === 'backref' && (groupEnds.get(node.number ?? node.name!) ?? 0) > node.start) return true;
  }
  return false;
}

/** The running engine's own first match, with every group. */
function engineFirstMatch(pattern: string, flags: string, text: string, groupNumbers: number): DebugMatch | null {
  const found = new RegExp(pattern, `${flags.replace('d', '')}d`).exec(text) as (RegExpExecArray & { indices: ([number, number] | undefined)[] }) | null;
  if (found === null) return null;
  const groups: (Span | null)[] = [];
  for (let number = 1; number <= groupNumbers; number++) {
    const pair = found.indices[number];
    groups.push(pair === undefined ? null : { start: pair[0], end: pair[1] });
  }
  return { start: found.indices[0]![0], end: found.indices[0]![1], groups };
}

function sameMatch(a: DebugMatch, b: DebugMatch): boolean {
  return a.start === b.start && a.end === b.end && a.groups.every((g, k) => (g === null ? b.groups[k] === null : b.groups[k]?.start === g.start && b.groups[k]?.end === g.end));
}

/**
 * Steps through the first match of a JavaScript pattern over `text`: every attempt, every item
 * that matches or fails, every choice point taken back, and the end. The running engine's RegExp
 * checks the pattern first; its refusal is the result's error. Never throws.
 */
export function run(pattern: string, flags: string, text: string, limit = stepLimit, bounds: StepperBounds = {}): DebugResult {
  try {
    new RegExp(pattern, flags);
  } catch (failure) {
    return { steps: [], match: null, stopped: false, error: messageOf(failure) };
  }
  const refuse = (words: string): DebugResult => ({ steps: [], match: null, stopped: false, error: `The debugger doesn’t support ${words} yet.` });
  if (flags.includes('v')) return refuse('the v flag');

  const parsed = parsePattern(pattern, flags, 'javascript');
  const unicode = flags.includes('u');
  if (!unicode) splitAstralQuantifiers(parsed.root);
  const numbersByName = new Map<string, number[]>();
  let groupCount = 0;
  for (const node of nodesOf(parsed.root)) {
    if (node.type === 'group' && (node.kind === 'capture' || node.kind === 'named') && node.number !== undefined) {
      groupCount = Math.max(groupCount, node.number);
      if (node.name !== undefined) numbersByName.set(node.name, [...(numbersByName.get(node.name) ?? []), node.number]);
    }
  }
  for (const node of nodesOf(parsed.root)) {
    const words = refusalOf(node, unicode, new Set(numbersByName.keys()));
    if (words !== null) return refuse(words);
  }

  let mode = 0;
  if (flags.includes('i')) mode |= IGNORE_CASE;
  if (flags.includes('m')) mode |= MULTILINE;
  if (flags.includes('s')) mode |= DOT_ALL;
  if (unicode) mode |= UNICODE;
  const sticky = flags.includes('y');

  const interpreted = runsInInterpreter(parsed.root);
  const stepper = new Stepper(pattern, text, groupCount, numbersByName, limit, bounds.choices ?? limit, bounds.trail ?? 4 * limit, unicode, interpreted);
  stepper.prepareLegacy(parsed.root, numbersByName.size > 0);
  const form = loopFormOf(parsed.root, (mode & MULTILINE) !== 0);
  stepper.form = form;
  const rootAlternatives = parsed.root.type === 'alternation' ? parsed.root.alternatives.length : 1;
  // The passes at one start position, each a mode and the root's first alternative: the pattern as
  // written, the engine's second form of it, or (in its interpreter) the list of both without the
  // pattern's first alternative.
  const passesAt = (start: number): [number, number][] => {
    if (form === null) return [[mode, 0]];
    const second: [number, number][] = form.empty ? [] : [[mode | SECOND_FORM, 0]];
    if (start === 0) return form.wider ? [[mode, 0], ...second] : [[mode, 0]];
    if (!interpreted) return second;
    if (rootAlternatives > 1) return [[mode, 1], ...second];
    return form.empty ? [[mode, 0]] : second;
  };
  const groupNumbers = parsed.groups.length > 0 ? Math.max(groupCount, ...parsed.groups.map((g) => g.number)) : groupCount;
  // Where the engine may depart from the rules, its own match decides which start positions its
  // search passes by and, at the start where it finds one, what it finds.
  const engine = unicode && engineMayDepart(parsed.root, text) ? engineFirstMatch(pattern, flags, text, groupNumbers) : undefined;
  let passedBy = false;
  const departed = (match: DebugMatch): DebugResult => {
    if (stepper.steps.at(-1)?.kind !== 'success') stepper.record('success', match.end);
    return { steps: stepper.steps, match, stopped: false, engineDeparts: true };
  };
  try {
    for (let start = 0; start <= text.length; ) {
      const passes = passesAt(start);
      if (passes.length === 0) break;
      let end = -1;
      for (let k = 0; k < passes.length && end < 0; k++) end = stepper.attempt(parsed.root, start, passes[k][0], passes[k][1], k > 0);
      const match: DebugMatch | null = end >= 0 ? { start, end, groups: stepper.groupsOf(groupNumbers) } : null;
      if (engine && engine.start === start && (match === null || !sameMatch(match, engine))) return departed(engine);
      if (match !== null) {
        if (engine === undefined || (engine !== null && engine.start === start)) {
          stepper.record('success', end);
          return passedBy ? departed(match) : { steps: stepper.steps, match, stopped: false };
        }
        passedBy = true;
      }
      if (sticky) break;
      // One unit on, also in unicode mode: JavaScriptCore's own search does so (see characterAt).
      start += 1;
    }
    if (engine) return departed(engine);
    stepper.record('nomatch', text.length);
    return passedBy ? { steps: stepper.steps, match: null, stopped: false, engineDeparts: true } : { steps: stepper.steps, match: null, stopped: false };
  } catch (failure) {
    if (failure instanceof Stopped) return { steps: stepper.steps, match: null, stopped: true };
    if (failure instanceof Unsupported) return refuse(failure.message);
    throw failure;
  }
}
