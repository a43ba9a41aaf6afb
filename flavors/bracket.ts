// The frame of a bracket expression as the POSIX-style readers (Emacs's, VBScript's) read it:
// "[" and an optional "^", then items up to a "]" that is not the first item, since a "]" right
// after the opening is a character. What an item is stays with each reader.

import type { ClassItem, PatternNode } from './tree';

/**
 * Reads a bracket from its "[" at `cursor.pos` in `src`, advancing the cursor past it. `item`
 * reads one item (or a range) from `cursor.pos` into `items`, moving the cursor on, and answers
 * a node to end the bracket with (a fault), or nothing to go on; `start` is where the bracket
 * opened. When the text ends first, the answer is `unclosed(start)`.
 */
export function readBracket(
  src: string,
  cursor: { pos: number },
  item: (items: ClassItem[], start: number) => PatternNode | void,
  unclosed: (start: number) => PatternNode,
): PatternNode {
  const start = cursor.pos;
  cursor.pos++;
  let negated = false;
  if (src[cursor.pos] === '^') {
    negated = true;
    cursor.pos++;
  }
  const items: ClassItem[] = [];
  let first = true;
  while (cursor.pos < src.length) {
    if (src[cursor.pos] === ']' && !first) {
      cursor.pos++;
      return { type: 'class', start, end: cursor.pos, negated, items, unterminated: false };
    }
    first = false;
    const fault = item(items, start);
    if (fault) return fault;
  }
  return unclosed(start);
}
