// A one-line rendering of a pattern tree, for tests: each parser case reads
// as [pattern, flags, expected]. With `spans`, every node is followed by
// @start-end.

import type { ClassItem, GroupCondition, ParseResult, PatternNode } from './tree';

export interface PrintOptions {
  spans?: boolean;
}

const q = (text: string): string => JSON.stringify(text);

/** Renders a node (or a whole result's root) as one line. */
export function printTree(node: PatternNode | ParseResult, options: PrintOptions = {}): string {
  const root = 'root' in node ? node.root : node;
  return print(root, options.spans ?? false);
}

function print(node: PatternNode | ClassItem, spans: boolean): string {
  const text = body(node, spans);
  return spans ? `${text}@${node.start}-${node.end}` : text;
}

function list(nodes: readonly PatternNode[], spans: boolean, separator = ' '): string {
  return nodes.map((n) => print(n, spans)).join(separator);
}

function condition(c: GroupCondition, spans: boolean): string {
  let text: string;
  switch (c.kind) {
    case 'group':
    case 'recursion':
      text = `${c.kind}${c.number !== undefined ? ` ${c.number}` : ''}${c.name !== undefined ? ` <${c.name}>` : ''}`;
      break;
    case 'version':
      text = `version ${c.text}`;
      break;
    case 'assert':
      text = `assert ${print(c.assertion!, spans)}`;
      break;
    default:
      text = c.kind;
  }
  return `if(${text})${spans ? `@${c.start}-${c.end}` : ''}`;
}

function body(node: PatternNode, spans: boolean): string {
  switch (node.type) {
    case 'sequence':
      return `seq(${list(node.items, spans)})`;
    case 'alternation':
      return `alt(${list(node.alternatives, spans, ' | ')})`;
    case 'and':
      return `and(${list(node.branches, spans, ' & ')})`;
    case 'optionalSequence':
      return `opt(${list(node.items, spans)})`;
    case 'char':
      return node.note !== undefined ? `char(${q(node.value)} ${q(node.note)})` : `char(${q(node.value)})`;
    case 'literal':
      return `lit(${q(node.value)})`;
    case 'dot':
      return node.newline ? 'dot(newline)' : 'dot';
    case 'range':
      return `range(${print(node.from, spans)}-${print(node.to, spans)})`;
    case 'class':
      return `class${node.negated ? '^' : ''}(${list(node.items, spans)}${node.unterminated ? ' unterminated' : ''})`;
    case 'posix':
      return `posix(${node.negated ? '^' : ''}${node.name})`;
    case 'equivalence':
      return `equiv(${q(node.value)})`;
    case 'setop':
      return `setop(${node.op})`;
    case 'shorthand':
      return `sh(${node.letter}${node.arg !== undefined ? ` ${q(node.arg)}` : ''}${node.newline ? ' newline' : ''})`;
    case 'property':
      return `prop(${node.negated ? '^' : ''}${node.body}${node.literal ? ' literal' : ''})`;
    case 'anchor':
      return `anchor(${node.kind}${node.bound ? ` ${node.bound}` : ''})`;
    case 'position':
      return `pos(${node.kind}${node.compare}${node.mark ?? ''}${node.cursor ? ' cursor' : ''}${node.value !== undefined ? ` ${node.value}` : ''})`;
    case 'group': {
      const parts: string[] = [node.kind];
      if (node.number !== undefined) parts.push(`#${node.number}`);
      if (node.name !== undefined) parts.push(`<${node.name}>`);
      if (node.modifiers !== undefined) parts.push(`(?${node.modifiers})`);
      if (node.balance !== undefined) parts.push(`-${node.balance}`);
      if (node.limit !== undefined) parts.push(`limit ${node.limit}`);
      if (node.condition) parts.push(condition(node.condition, spans));
      if (node.unterminated) parts.push('unterminated');
      return `group(${parts.join(' ')}: ${print(node.body, spans)})`;
    }
    case 'quantified': {
      const max = node.max === null ? 'inf' : String(node.max);
      const mark = node.lazy ? '?' : node.possessive ? '+' : '';
      return `quant(${print(node.target, spans)} ${node.min}..${max}${mark})`;
    }
    case 'backref':
      return `backref(${node.name !== undefined ? `<${node.name}>` : node.number})`;
    case 'recursion':
      return `recursion(${node.name !== undefined ? `<${node.name}>` : node.number})`;
    case 'flags':
      return `flags(${node.modifiers})`;
    case 'comment':
      return `comment(${q(node.text)})`;
    case 'verb':
      return `verb(${node.name}${node.arg !== undefined ? `:${node.arg}` : ''})`;
    case 'callout':
      return `callout(${node.arg})`;
    case 'balanced':
      return `balanced(${node.open}${node.close})`;
    case 'frontier':
      return `frontier(${print(node.set, spans)})`;
    case 'error':
      return `error(${q(node.message)})`;
  }
}
