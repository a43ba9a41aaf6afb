// std::regex's ECMAScript grammar is JavaScript's of 1999 as libc++ reads it:
// the JavaScript tree, with what libc++ refuses turned into errors.

import { childNodes, type ErrorNode, type GroupNode, type ParseResult, type PatternNode } from '../tree';
import { lowerBound } from './passes';

const idContinue = /\p{ID_Continue}/u;

/** Marks what std::regex's ECMAScript grammar refuses in a JavaScript parse of the pattern. */
export function checkCppEcmascript(result: ParseResult, pattern: string): ParseResult {
  const starts: number[] = [];
  const note = (node: PatternNode): void => {
    if (node.type === 'group' && node.number !== undefined) starts.push(node.start);
    for (const child of childNodes(node)) note(child);
  };
  note(result.root);
  starts.sort((a, b) => a - b);
  const count = result.groups.length;
  const visit = (node: PatternNode): PatternNode => {
    const message = refusal(node, pattern, count, starts);
    if (message !== undefined) return { type: 'error', start: node.start, end: node.end, message } satisfies ErrorNode;
    switch (node.type) {
      case 'sequence':
        node.items = node.items.map(visit);
        break;
      case 'alternation':
        node.alternatives = node.alternatives.map(visit);
        break;
      case 'group':
        node.body = visit(node.body);
        break;
      case 'quantified':
        node.target = visit(node.target);
        break;
    }
    return node;
  };
  return { root: visit(result.root), groups: result.groups };
}

function isAssertionTarget(node: PatternNode): boolean {
  return node.type === 'anchor' || (node.type === 'group' && (node.kind === 'lookahead' || node.kind === 'negLookahead'));
}

function refusal(node: PatternNode, pattern: string, count: number, starts: readonly number[]): string | undefined {
  switch (node.type) {
    case 'group':
      return groupRefusal(node);
    case 'property':
      return 'std::regex has no \\p{…}';
    case 'flags':
      return 'std::regex has no inline modes like (?i)';
    case 'backref': {
      if (node.name !== undefined) return 'std::regex has no named backreferences like \\k<name>';
      const number = node.number ?? 0;
      if (number > count) return `\\${number} refers to a group the pattern doesn’t have`;
      if (number > lowerBound(starts, node.start)) {
        return `\\${number} refers to a group that hasn’t begun yet: std::regex needs it opened first`;
      }
      return undefined;
    }
    case 'quantified':
      if (node.max !== null && node.max < node.min) return 'The repetition’s range is backwards: the smaller number comes first';
      if (isAssertionTarget(node.target)) return 'std::regex repeats no anchor or lookahead';
      return undefined;
    case 'literal':
    case 'char':
      return sourceRefusal(pattern.slice(node.start, node.end));
    default:
      return undefined;
  }
}

function groupRefusal(node: GroupNode): string | undefined {
  if (node.kind === 'lookbehind' || node.kind === 'negLookbehind') return 'std::regex’s ECMAScript has no lookbehind';
  if (node.kind === 'named') return 'std::regex has no named groups: (?<name>…) is a plain group, numbered';
  if (node.kind === 'modifiers') return 'std::regex has no modes for a part, as (?i:…)';
  return undefined;
}

/** Steps through the source of plain characters: escapes libc++ refuses and braces it reads as repetition. */
function sourceRefusal(text: string): string | undefined {
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '\\') {
      const rest = text.slice(i + 1);
      let m: RegExpExecArray | null;
      if ((m = /^x[0-9a-fA-F]{2}|^u[0-9a-fA-F]{4}|^c[A-Za-z]|^[fnrtv0]/.exec(rest))) {
        i += 1 + m[0].length;
        continue;
      }
      const next = String.fromCodePoint(rest.codePointAt(0) ?? 0x5c);
      if (/^k<[^>]+>/.test(rest)) return 'std::regex has no named backreferences like \\k<name>';
      if (rest === '' || next === '$' || idContinue.test(next)) {
        return `std::regex’s ECMAScript has no \\${next}: only punctuation may be escaped`;
      }
      i += 1 + next.length;
      continue;
    }
    if (c === '{') return 'std::regex reads { as the start of a repetition like {2,3}: write \\{ for the brace itself';
    if (c === '}' || c === ']') return `std::regex’s ECMAScript wants a lone ${c} escaped: \\${c}`;
    i += String.fromCodePoint(text.codePointAt(i)!).length;
  }
  return undefined;
}
