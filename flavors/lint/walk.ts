/**
 * The depth-first walk that lint and the backtracking analysis share: an explicit stack, so
 * that deep trees cannot exhaust the call stack.
 */
import type { PatternNode } from '../tree';

/**
 * Pushes what the analyses look into below `node` (a sequence's items, an alternation's
 * alternatives, a repetition's target, a group's body and the assertion of its condition)
 * in reverse, so that they come off the stack in order, the assertion before the body.
 */
export function pushChildren(node: PatternNode, stack: PatternNode[]): void {
  switch (node.type) {
    case 'sequence':
      for (let i = node.items.length - 1; i >= 0; i--) stack.push(node.items[i]);
      break;
    case 'alternation':
      for (let i = node.alternatives.length - 1; i >= 0; i--) stack.push(node.alternatives[i]);
      break;
    case 'quantified':
      stack.push(node.target);
      break;
    case 'group':
      stack.push(node.body);
      if (node.condition?.kind === 'assert' && node.condition.assertion) stack.push(node.condition.assertion);
      break;
    default:
      break;
  }
}
