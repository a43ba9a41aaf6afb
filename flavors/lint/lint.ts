/**
 * Lint: the faults of a parsed pattern as diagnostics for the pattern editor (parser errors,
 * unclosed groups and classes, references to groups that do not exist, `\p{…}` without the
 * u flag). A pure function of the parse; it never runs an engine.
 */
import { type ClassNode, type GroupInfo, type ParseResult, type PatternNode, type RangeNode, trailingBackslashMessage } from '../tree';
import { nestingMessage } from '../nesting';
import { pushChildren } from './walk';
import type { FlavorId } from '../registry';

export const backwardsRepetitionMessage = 'The repetition’s range is backwards: the smaller number comes first';
export const backwardsRangeMessage = 'The range is backwards: the smaller character comes first';

/** Flavors whose engines take a range such as [z-a] as an empty set, not as a mistake. */
const emptyBackwardsRanges: ReadonlySet<string> = new Set(['emacs', 'lua']);
/** Flavors whose engines take a repetition such as {3,2} as something else than a mistake. */
const otherBackwardsRepetitions: ReadonlySet<string> = new Set(['vim', 'lua']);

/** Whether the flavor's engine refuses a repetition written backwards, such as {3,2}. */
export function refusesBackwardsRepetitions(flavor: string): boolean {
  return !otherBackwardsRepetitions.has(flavor);
}

/** One finding, as the pattern editor underlines it. */
export interface Diagnostic {
  start: number;
  /** At least `start` + 1. */
  end: number;
  message: string;
  severity: 'error' | 'warning';
  /** True when the fault only means that the pattern is not finished yet. */
  unfinished: boolean;
}

function groupExists(groups: readonly GroupInfo[], ref: { number?: number; name?: string }): boolean {
  if (ref.name !== undefined) return groups.some((g) => g.name === ref.name);
  return groups.some((g) => g.number === ref.number);
}

function noSuchGroup(ref: { number?: number; name?: string }): string {
  return ref.name !== undefined ? 'There is no group named “' + ref.name + '”' : 'There is no group ' + ref.number;
}

/**
 * The findings of the parse, sorted by `start`; equal starts keep the order they were found in.
 * With the flavor, ranges and repetitions written backwards (`[z-a]`, `a{3,2}`) are errors where
 * its engine refuses them.
 */
export function lintPattern(parse: ParseResult, flavor?: FlavorId): Diagnostic[] {
  const rangesBackwards = flavor !== undefined && !emptyBackwardsRanges.has(flavor);
  const repetitionsBackwards = flavor !== undefined && refusesBackwardsRepetitions(flavor);
  const found: Diagnostic[] = [];
  // Groups and classes left open, with their ends: past the nesting cap the parser stops reading,
  // so the closers of those around the cut were never seen and must not be reported missing.
  const unclosed = new Map<Diagnostic, number>();
  const add = (start: number, end: number, message: string, severity: Diagnostic['severity'], unfinished = false) => {
    found.push({ start, end: Math.max(end, start + 1), message, severity, unfinished });
  };

  const visitClass = (cls: ClassNode, stack: PatternNode[]) => {
    if (cls.unterminated) {
      add(cls.start, cls.start + (cls.negated ? 2 : 1), 'Missing “]” to close this class', 'error', true);
      unclosed.set(found[found.length - 1], cls.end);
    }
    // Items are visited in order; nested classes go on the stack so deep nesting cannot
    // exhaust the call stack.
    const nested: PatternNode[] = [];
    for (const item of cls.items) {
      if (item.type === 'error') add(item.start, item.end, item.message, 'error');
      else if (item.type === 'class') nested.push(item);
      else if (item.type === 'range' && rangesBackwards && isBackwards(item)) add(item.start, item.end, backwardsRangeMessage, 'error');
      else if (item.type === 'property' && item.literal) add(item.start, item.end, literalPropertyMessage(item.negated), 'warning');
    }
    for (let i = nested.length - 1; i >= 0; i--) stack.push(nested[i]);
  };

  const stack: PatternNode[] = [parse.root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    switch (node.type) {
      case 'error':
        add(node.start, node.end, node.message, 'error', node.message === trailingBackslashMessage);
        break;
      case 'quantified':
        if (repetitionsBackwards && node.max !== null && node.max < node.min) {
          add(node.quantifier.start, node.quantifier.end, backwardsRepetitionMessage, 'error');
        }
        pushChildren(node, stack);
        break;
      case 'sequence':
      case 'alternation':
        pushChildren(node, stack);
        break;
      case 'group': {
        if (node.unterminated) {
          add(node.start, node.body.start, 'Missing “)” to close this group', 'error', true);
          unclosed.set(found[found.length - 1], node.end);
        }
        const condition = node.condition;
        if (condition?.kind === 'group' && !groupExists(parse.groups, condition)) {
          add(condition.start, condition.end, noSuchGroup(condition), 'warning');
        }
        if (node.balance !== undefined) {
          const ref = typeof node.balance === 'number' || /^[0-9]+$/.test(node.balance)
            ? { number: Number(node.balance) }
            : { name: node.balance };
          if (!groupExists(parse.groups, ref)) {
            add(node.start, node.body.start, noSuchGroup(ref) + ' to balance against', 'error');
          }
        }
        pushChildren(node, stack);
        break;
      }
      case 'class':
        visitClass(node, stack);
        break;
      case 'backref':
      case 'recursion':
        if (node.number !== 0 && !groupExists(parse.groups, node)) add(node.start, node.end, noSuchGroup(node), 'warning');
        break;
      case 'property':
        if (node.literal) add(node.start, node.end, literalPropertyMessage(node.negated), 'warning');
        break;
      default:
        break;
    }
  }
  const cut = found.find((d) => d.message === nestingMessage);
  const kept = cut === undefined
    ? found
    : found.filter((d) => !(unclosed.has(d) && d.start < cut.start && unclosed.get(d)! >= cut.start));
  // Array.prototype.sort is stable, so equal starts keep the order of the walk.
  return kept.sort((a, b) => a.start - b.start);
}

/** A range between two characters whose first comes after its last. */
function isBackwards(range: RangeNode): boolean {
  const { from, to } = range;
  return from.value.codePointAt(0)! > to.value.codePointAt(0)!;
}

function literalPropertyMessage(negated: boolean): string {
  return (negated ? '\\P' : '\\p') + '{…} needs the u flag; without it this is plain text';
}
