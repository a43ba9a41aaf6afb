/**
 * The pattern explanation: a parse tree turned into rows in plain English, one per construct,
 * worded for the flavor and flags. A pure, synchronous function of the parse; it never fails on
 * what the parsers produce (faults arrive as `error` nodes and become rows marked `warn`).
 *
 * This module is the walk: which rows a node has and in what order their children come. The
 * words of each row are `node-rows.ts`'s. The walk keeps its own stack instead of recursing, so
 * a tree of any depth is explained without exhausting the call stack.
 */
import type { ClassNode, GroupNode, ParseResult, PatternNode, QuantifiedNode } from '../../flavors/tree';
import { trailingBackslashMessage } from '../../flavors/tree';
import type { ExplainRow } from './rows';
import { count, quoted, vimSwitches } from './wording';
import {
  anchorRow, caseNote, classItemRow, conditionWording, contextOf, dotRow, emacsShorthandRow, isPosixFlavor, modeWording,
  modifiersContext, positionRow, propertyRow, quantifierRow, referenceRow, shorthandBadge, shorthandWording, verbLabel,
  vimGroup, type Context,
} from './node-rows';

export type { ExplainRow } from './rows';

// ---------------------------------------------------------------------------------------------
// The walk. A task either explains a node into a list of rows, or appends a row made earlier
// (the closing rows that follow a node's children). Tasks come off the stack in text order.

type Task =
  | { node: PatternNode; out: ExplainRow[]; ctx: Context; asRow?: boolean }
  | { append: ExplainRow; out: ExplainRow[] };

/**
 * The rows of a parsed pattern: one per item of a root sequence, else the one row of the root.
 * An empty pattern gives none.
 */
export function explainPattern(parse: ParseResult, flags: string, flavor = 'javascript', source = ''): ExplainRow[] {
  const ctx = contextOf(parse, flags, flavor, source);
  const rows: ExplainRow[] = [];
  const stack: Task[] = [];
  pushRowsOf(parse.root, rows, ctx, stack);
  while (stack.length > 0) {
    const task = stack.pop()!;
    if ('append' in task) task.out.push(task.append);
    else explainNode(task.node, task.out, task.ctx, stack, task.asRow ?? false);
  }
  return rows;
}

/** Queues the rows of a node: a sequence stands for its items, any other node for its one row. */
function pushRowsOf(node: PatternNode, out: ExplainRow[], ctx: Context, stack: Task[]): void {
  if (node.type === 'sequence') {
    for (let i = node.items.length - 1; i >= 0; i--) stack.push({ node: node.items[i], out, ctx });
  } else {
    stack.push({ node, out, ctx });
  }
}

/** Queues tasks so that they run in the order given. */
function pushInOrder(stack: Task[], tasks: Task[]): void {
  for (let i = tasks.length - 1; i >= 0; i--) stack.push(tasks[i]);
}

function unfinishedRow(start: number, end: number, closer: string): ExplainRow {
  return { start, end, children: [], badge: 'literal', glyph: '…', label: `Not closed yet: add “${closer}”`, unfinished: true };
}

/** Explains one node into `out`; its children are queued. `asRow` asks a sequence for its own row. */
function explainNode(node: PatternNode, out: ExplainRow[], ctx: Context, stack: Task[], asRow: boolean): void {
  if (node.type === 'sequence' && !asRow) {
    pushRowsOf(node, out, ctx, stack);
    return;
  }
  if (node.type === 'quantified') {
    explainQuantified(node, out, ctx, stack);
    return;
  }
  const row: ExplainRow = { start: node.start, end: node.end, children: [], badge: 'literal', label: '' };
  out.push(row);
  pushInOrder(stack, fillRow(row, node, ctx));
}

/**
 * Sets a row's own fields for a node and answers the tasks that fill its children (and close
 * it), in order.
 */
function fillRow(row: ExplainRow, node: PatternNode, ctx: Context): Task[] {
  const tasks: Task[] = [];
  const kids = row.children;
  switch (node.type) {
    case 'sequence':
      row.badge = 'group';
      row.label = 'Sequence';
      for (const item of node.items) tasks.push({ node: item, out: kids, ctx });
      break;
    case 'literal':
      row.label = `Match the characters “${node.value}” literally${caseNote(node.value, ctx)}`;
      break;
    case 'char':
      if (ctx.flavor === 'vim' && node.value === '\n') {
        Object.assign(row, { badge: 'char', glyph: '\\n', label: 'Match the end of a line (the line break, in Glimmet’s text)' });
      } else if (node.note !== undefined) {
        Object.assign(row, { badge: 'char', label: `Match a ${node.note}` });
      } else {
        row.label = `Match the character ${quoted(node.value)} literally${caseNote(node.value, ctx)}`;
      }
      break;
    case 'dot':
      row.badge = 'dot';
      dotRow(row, node.newline === true, ctx);
      break;
    case 'shorthand':
      if (ctx.flavor === 'emacs') emacsShorthandRow(row, node);
      else {
        shorthandBadge(row, node, ctx);
        const wording = shorthandWording(node.letter, ctx);
        if (node.newline) {
          row.glyph = '\\_' + node.letter;
          row.label = `Match ${wording}, or a line break`;
        } else row.label = `Match ${wording}`;
      }
      break;
    case 'property':
      propertyRow(row, node, 'Match ');
      break;
    case 'anchor':
      anchorRow(row, node, ctx);
      break;
    case 'class':
      return classRow(row, node, ctx);
    case 'group':
      return groupRow(row, node, ctx);
    case 'alternation': {
      row.badge = 'alternation';
      const n = node.alternatives.length;
      row.label = n === 2 ? 'Match either of these alternatives' : `Match one of these ${count(n)} alternatives`;
      node.alternatives.forEach((alternative, i) => {
        kids.push(alternativeRow(alternative, `Alternative ${i + 1}`, ctx, tasks));
      });
      break;
    }
    case 'backref':
    case 'recursion':
      referenceRow(row, node, ctx);
      break;
    case 'verb':
      row.badge = 'verb';
      row.glyph = '(*' + node.name.slice(0, 3) + ')';
      row.label = verbLabel(node.name, node.arg);
      break;
    case 'comment':
      row.badge = 'comment';
      row.label = node.text === '' ? 'Comment' : `Comment: ${node.text}`;
      break;
    case 'flags':
      row.badge = 'group';
      if (ctx.flavor === 'vim') {
        row.glyph = '\\' + node.modifiers;
        row.label = vimSwitches[node.modifiers] ?? `Switch \\${node.modifiers}`;
      } else {
        row.glyph = '(?i)';
        row.label = `From here to the end of the group: ${modeWording(node.modifiers, ctx.flavor)}`;
      }
      break;
    case 'callout':
      Object.assign(row, {
        badge: 'verb',
        glyph: '(?C)',
        label: 'Callout: calls back into the program running the pattern (Glimmet has nothing to call)',
      });
      break;
    case 'balanced':
      Object.assign(row, {
        badge: 'group',
        glyph: '%b',
        label:
          `Match a balanced run: “${node.open}”, then text in which every “${node.open}” is closed by a ` +
          `“${node.close}”, up to the “${node.close}” that closes the first`,
      });
      break;
    case 'and': {
      Object.assign(row, {
        badge: 'alternation',
        glyph: '\\&',
        label: `Match where each of these ${count(node.branches.length)} matches, starting here; the match is the last one’s`,
      });
      const last = node.branches.length - 1;
      node.branches.forEach((branch, i) => {
        const label = i === last ? 'And this, which is the match' : 'This must match here (not taken)';
        const child: ExplainRow = { start: branch.start, end: branch.end, children: [], badge: 'alternation', label };
        kids.push(child);
        tasks.push({ node: branch, out: child.children, ctx });
      });
      break;
    }
    case 'optionalSequence':
      Object.assign(row, {
        badge: 'group',
        glyph: '\\%[]',
        label: 'Match as much of this sequence as matches, in order: all of it, the first parts, or none',
      });
      for (const item of node.items) tasks.push({ node: item, out: kids, ctx, asRow: true });
      break;
    case 'position':
      positionRow(row, node);
      break;
    case 'frontier':
      Object.assign(row, {
        badge: 'anchor',
        glyph: '%f[ ]',
        label:
          'Assert a frontier: the character before is not in the set below, and the one after is ' +
          '(the text’s start and end count as the character \\0)',
      });
      tasks.push({ node: node.set, out: kids, ctx });
      break;
    case 'error':
      if (node.message === trailingBackslashMessage) {
        Object.assign(row, { badge: 'literal', glyph: '\\…', label: 'Unfinished escape: add a character after “\\”', unfinished: true });
      } else {
        Object.assign(row, { badge: 'error', label: node.message, warn: true });
      }
      break;
    case 'range':
    case 'posix':
    case 'equivalence':
    case 'setop':
      classItemRow(row, node, ctx);
      break;
    case 'quantified':
      // Reached only through `explainNode`, which handles it.
      break;
  }
  return tasks;
}

/** An alternative (or conditional branch) as a row of its own; its rows are queued into `tasks`. */
function alternativeRow(node: PatternNode, label: string, ctx: Context, tasks: Task[]): ExplainRow {
  if (node.type === 'sequence' && node.items.length === 0 && label.startsWith('Alternative')) {
    return { start: node.start, end: node.end, children: [], badge: 'alternation', label: `${label} (empty, always matches)` };
  }
  const row: ExplainRow = { start: node.start, end: node.end, children: [], badge: 'alternation', label };
  tasks.push({ node, out: row.children, ctx });
  return row;
}

// ---------------------------------------------------------------------------------------------
// Quantifiers. A chain of repetitions (x{2}{3}) is followed down to its base without recursion;
// the base's row spans the outermost repetition and ends with each quantifier row, innermost first.

function explainQuantified(node: QuantifiedNode, out: ExplainRow[], ctx: Context, stack: Task[]): void {
  const chain: QuantifiedNode[] = [node];
  let base: PatternNode = node.target;
  while (base.type === 'quantified') {
    chain.push(base);
    base = base.target;
  }
  const row: ExplainRow = { start: node.start, end: node.end, children: [], badge: 'literal', label: '' };
  out.push(row);
  const tasks = fillRow(row, base, ctx);
  for (let i = chain.length - 1; i >= 0; i--) tasks.push({ append: quantifierRow(chain[i], ctx), out: row.children });
  pushInOrder(stack, tasks);
}

// ---------------------------------------------------------------------------------------------
// Classes.

function classRow(row: ExplainRow, node: ClassNode, ctx: Context): Task[] {
  row.badge = 'class';
  row.glyph = node.negated ? '[^ ]' : '[ ]';
  if (node.negated) row.variant = 'negated';
  let label =
    node.items.length === 0
      ? node.negated ? 'Match any single character' : 'Match nothing (an empty class never matches)'
      : node.negated ? 'Match a single character NOT in the list below' : 'Match a single character from the list below';
  if (node.negated && isPosixFlavor(ctx.flavor) && ctx.multiline) label += ', nor a line feed';
  if (ctx.flavor === 'vim') {
    if (node.newline) label += ', or a line break';
    else if (node.negated) label += ' (and not a line break)';
  }
  row.label = label;
  const tasks: Task[] = [];
  for (const item of node.items) {
    if (item.type === 'class') tasks.push({ node: item, out: row.children, ctx });
    else {
      const child: ExplainRow = { start: item.start, end: item.end, children: [], badge: 'literal', label: '' };
      classItemRow(child, item, ctx);
      tasks.push({ append: child, out: row.children });
    }
  }
  if (node.unterminated) tasks.push({ append: unfinishedRow(node.start, node.end, ']'), out: row.children });
  return tasks;
}

// ---------------------------------------------------------------------------------------------
// Groups and conditionals.

function groupRow(row: ExplainRow, node: GroupNode, ctx: Context): Task[] {
  const f = ctx.flavor;
  const tasks: Task[] = [];
  let bodyCtx = ctx;
  const text = ctx.source.slice(node.start, node.end);
  switch (node.kind) {
    case 'capture':
      row.badge = 'group';
      row.label = `Capturing group ${node.number}`;
      if (f === 'lua' && node.end - node.start === 2) {
        row.glyph = '()';
        row.label = `Position capture ${node.number}: captures where it is (a number, counting from 1), not text`;
      }
      if (f === 'emacs' && /^\\\(\?[0-9]/.test(text)) {
        row.glyph = '\\(?N: \\)';
        row.label = `Capturing group ${node.number} (numbered so)`;
      }
      break;
    case 'named':
      Object.assign(row, { badge: 'group', glyph: '(?<>)', label: `Named capturing group “${node.name}” (group ${node.number})` });
      break;
    case 'noncapture':
      Object.assign(row, { badge: 'group', glyph: '(?:)', label: 'Non-capturing group' });
      break;
    case 'lookahead':
      Object.assign(row, { badge: 'lookaround', glyph: '?=', label: 'Assert that what follows matches (positive lookahead)' });
      break;
    case 'negLookahead':
      Object.assign(row, {
        badge: 'lookaround', glyph: '?!', variant: 'negated', label: 'Assert that what follows does not match (negative lookahead)',
      });
      break;
    case 'lookbehind':
      Object.assign(row, { badge: 'lookaround', glyph: '?<=', label: 'Assert that what precedes matches (positive lookbehind)' });
      break;
    case 'negLookbehind':
      Object.assign(row, {
        badge: 'lookaround', glyph: '?<!', variant: 'negated', label: 'Assert that what precedes does not match (negative lookbehind)',
      });
      break;
    case 'modifiers':
      row.badge = 'group';
      row.label = `Group with modes: ${modeWording(node.modifiers ?? '', f)}`;
      bodyCtx = modifiersContext(node.modifiers ?? '', ctx);
      break;
    case 'atomic':
      Object.assign(row, { badge: 'group', glyph: '(?>)', label: 'Atomic group: once it has matched, it never gives anything back' });
      break;
    case 'branchReset':
      Object.assign(row, { badge: 'group', glyph: '(?|)', label: 'Branch reset group: each alternative numbers its groups from the same number' });
      break;
    case 'scriptRun':
      Object.assign(row, {
        badge: 'group', glyph: '(*sr:)', label: 'Script run: every character must come from one script (no mixing Latin and Cyrillic, say)',
      });
      break;
    case 'conditional':
      row.badge = 'group';
      row.glyph = '(?()';
      row.label = 'Conditional: ' + (node.condition ? conditionWording(node.condition).replace(/^If/, 'if') : '');
      conditionalChildren(row, node, ctx, tasks);
      break;
    case 'absent':
      Object.assign(row, {
        badge: 'group', glyph: '(?~)', label: 'Match anything that doesn’t contain what’s below (the absent operator): the longest such run',
      });
      break;
    case 'balancing': {
      const balance = String(node.balance ?? '');
      const b = /^[0-9]+$/.test(balance) ? `group ${balance}` : `group “${balance}”`;
      let label = `Balancing group: match, then take the last capture of ${b} off its stack (failing if it has none)`;
      if (node.name !== undefined) label += `, and capture what lay between as group “${node.name}” (group ${node.number})`;
      Object.assign(row, { badge: 'group', glyph: '(?<-)', label });
      break;
    }
  }
  if (f === 'vim') vimGroup(row, node);
  if (f === 'emacs' && node.kind === 'noncapture') row.glyph = '\\(?: \\)';
  if (f === 'emacs' && node.kind === 'capture' && row.glyph === undefined) row.glyph = '\\( \\)';
  if (node.kind !== 'conditional') tasks.push({ node: node.body, out: row.children, ctx: bodyCtx });
  if (node.unterminated) tasks.push({ append: unfinishedRow(node.start, node.end, ')'), out: row.children });
  return tasks;
}

function conditionalChildren(row: ExplainRow, node: GroupNode, ctx: Context, tasks: Task[]): void {
  const condition = node.condition;
  if (condition?.kind === 'assert' && condition.assertion) {
    const assertion: ExplainRow = {
      start: condition.assertion.start, end: condition.assertion.end, children: [], badge: 'literal', label: '',
    };
    row.children.push(assertion);
    for (const task of fillRow(assertion, condition.assertion, ctx)) tasks.push(task);
    assertion.label = 'Condition: ' + assertion.label.replace(/^Assert/, 'assert');
  }
  if (condition?.kind === 'define') {
    tasks.push({ node: node.body, out: row.children, ctx });
    return;
  }
  const wording = condition ? conditionWording(condition) : '';
  const alternatives = node.body.type === 'alternation' ? node.body.alternatives : [node.body];
  alternatives.forEach((alternative, i) => {
    if (i === 0) tasks.push({ append: alternativeRow(alternative, `${wording}: match this`, ctx, tasks), out: row.children });
    else if (i === 1) tasks.push({ append: alternativeRow(alternative, 'Otherwise: match this', ctx, tasks), out: row.children });
    else tasks.push({ node: alternative, out: row.children, ctx, asRow: true });
  });
}
