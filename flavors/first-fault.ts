/**
 * The first fault of a parsed pattern, for the flavors whose engines report one error for a
 * pattern (Emacs, VBScript): the first `error` node in reading order, class items included,
 * and whether any group was left unterminated.
 */
import type { ErrorNode, PatternNode } from './tree';

export interface FirstFault {
  error: ErrorNode | undefined;
  /** Some group before the first error, or anywhere when there is none, has no closing parenthesis. */
  unterminated: boolean;
}

export function firstFault(root: PatternNode): FirstFault {
  let unterminated = false;
  const stack: PatternNode[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    let children: readonly PatternNode[] = [];
    switch (node.type) {
      case 'error':
        return { error: node, unterminated };
      case 'sequence':
        children = node.items;
        break;
      case 'alternation':
        children = node.alternatives;
        break;
      case 'quantified':
        children = [node.target];
        break;
      case 'class':
        children = node.items;
        break;
      case 'group':
        if (node.unterminated) unterminated = true;
        children = [node.body];
        break;
    }
    // Pushed in reverse, so they come off the stack in reading order.
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
  return { error: undefined, unterminated };
}
