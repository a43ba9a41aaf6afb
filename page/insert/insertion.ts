/**
 * Putting a picked token, a literal text or a dragged span into the pattern: where a quantifier
 * goes, when a selection needs a group around it (how a text is written as a literal of each
 * flavor is in workbench/insert/literal.ts). Every change is one transaction of the pattern
 * editor, so one undo takes it back.
 */
import { EditorSelection, type ChangeSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { parsePattern } from '../../flavors/parse';
import { isPomsky, type FlavorId } from '../../flavors/registry';
import { nodePathAt, type NodeType, type PatternNode } from '../../flavors/tree';
import { pageEdit } from '../editors/paste-filter';
import type { Token } from '../../workbench/insert/catalog';

export { escapeLiteral, lineFeedRefused, lineFeedRule } from '../../workbench/insert/literal';


/** What insertion reads of the workbench. */
export interface InsertionContext {
  flavor(): FlavorId;
  /** The flag letters the pattern runs with. */
  flags(): string;
  /** Turns a flag on (the u flag for a JavaScript token that needs it). */
  setFlag(letter: string, on: boolean): void;
}

/** Node types that never take a quantifier. */
const neverQuantified: ReadonlySet<NodeType> = new Set(['sequence', 'alternation', 'anchor', 'error', 'verb', 'comment', 'flags', 'callout']);
/** Node types a position can be strictly inside of, and that a quantifier goes after. */
const atomTypes: ReadonlySet<NodeType> = new Set(['class', 'shorthand', 'property', 'char', 'backref']);

/** Whether a text is one item that a quantifier can follow as it stands. */
export function isSingleAtom(text: string, flags: string, flavor: FlavorId): boolean {
  const { root } = parsePattern(text, flags, flavor);
  if (root.type !== 'sequence' || root.items.length !== 1) return false;
  const only = root.items[0].type;
  return !neverQuantified.has(only) && only !== 'literal' && only !== 'quantified';
}

/** Where a quantifier typed at `position` goes: an existing quantifier there, else the empty span after the atom. */
export function quantifierSpot(root: PatternNode, position: number): { from: number; to: number } {
  let at = position;
  const path = nodePathAt(root, position);
  for (let i = path.length - 1; i >= 0; i--) {
    const node = path[i];
    if (atomTypes.has(node.type) && node.start < position && position < node.end) {
      at = node.end;
      break;
    }
  }
  const moved = at === position ? path : nodePathAt(root, at);
  for (let i = moved.length - 1; i >= 0; i--) {
    const node = moved[i];
    if (node.type === 'quantified' && node.quantifier.start <= at && at <= node.quantifier.end) {
      return { from: node.quantifier.start, to: node.quantifier.end };
    }
  }
  return { from: at, to: at };
}

/** Whether a quantifier can go at a position: right after a node that takes one. */
export function canQuantify(root: PatternNode, position: number): boolean {
  const path = nodePathAt(root, position);
  const deepest = path[path.length - 1];
  return deepest.end === position && deepest.start < position && !neverQuantified.has(deepest.type);
}

/** Puts a token into the pattern in one transaction (Part of the menu's pick). */
export function insertToken(view: EditorView, token: Token, context: InsertionContext): void {
  const flavor = context.flavor();
  const { from, to } = view.state.selection.main;
  const selected = view.state.sliceDoc(from, to);
  let changes: ChangeSpec;
  let selection: EditorSelection;
  if (token.mode === 'wrap') {
    const inner = selected !== '' ? selected : token.empty ?? '';
    const insert = token.text + inner + (token.close ?? '');
    changes = { from, to, insert };
    selection =
      selected !== ''
        ? EditorSelection.single(from + insert.length)
        : EditorSelection.single(from + token.text.length, from + token.text.length + inner.length);
  } else if (token.mode === 'suffix' && isPomsky(flavor)) {
    const insert = selected !== '' ? `(${selected})${token.text}` : token.text;
    changes = { from, to, insert };
    selection = EditorSelection.single(from + insert.length);
  } else if (token.mode === 'suffix' && selected !== '' && !isSingleAtom(selected, context.flags(), flavor)) {
    const insert = `(?:${selected})${token.text}`;
    changes = { from, to, insert };
    selection = EditorSelection.single(from + insert.length);
  } else if (token.mode === 'suffix') {
    const { root } = parsePattern(view.state.doc.toString(), context.flags(), flavor);
    const spot = quantifierSpot(root, to);
    changes = { from: spot.from, to: spot.to, insert: token.text };
    // The selected atom itself stays; a quantifier already after it is replaced.
    selection = EditorSelection.single(spot.from + token.text.length);
  } else {
    changes = { from, to, insert: token.text };
    selection = EditorSelection.single(from + token.text.length);
  }
  view.dispatch({ changes, selection, scrollIntoView: true, userEvent: 'input', annotations: pageEdit.of(true) });
  if (token.unicode && flavor === 'javascript' && !/[uv]/.test(context.flags())) context.setFlag('u', true);
  view.focus();
}

/** A span of the pattern dragged from its explanation. */
export interface DraggedSpan {
  start: number;
  end: number;
  /** The span is a quantifier: it goes after an atom, replacing any quantifier there. */
  quantifier: boolean;
}

/**
 * Moves (or, with `copy`, copies) a span of the pattern to a position, in one transaction, and
 * selects it at its new place. Does nothing when the span no longer lies in the pattern, would
 * land on or inside itself, or is a quantifier dropped where nothing can be repeated.
 */
export function moveSpan(view: EditorView, span: DraggedSpan, position: number, copy: boolean, context: InsertionContext): boolean {
  const flavor = context.flavor();
  if (isPomsky(flavor)) return false;
  const length = view.state.doc.length;
  const { start, end, quantifier } = span;
  if (!Number.isInteger(start) || !Number.isInteger(end) || start < 0 || end > length || start >= end) return false;
  if (!Number.isInteger(position) || position < 0 || position > length) return false;
  const text = view.state.sliceDoc(start, end);
  const root = quantifier ? parsePattern(view.state.doc.toString(), context.flags(), flavor).root : null;
  const target = root ? quantifierSpot(root, position) : { from: position, to: position };
  if (quantifier) {
    if (target.from === start) return false;
    if (target.from === target.to && !canQuantify(root!, position)) return false;
  } else if (copy ? position > start && position < end : position >= start && position <= end) return false;
  const changes: ChangeSpec[] = [{ from: target.from, to: target.to, insert: text }];
  if (!copy) changes.push({ from: start, to: end });
  changes.sort((a, b) => (a as { from: number }).from - (b as { from: number }).from);
  const at = target.from - (!copy && target.from > start ? text.length : 0);
  view.dispatch({
    changes,
    selection: EditorSelection.single(at, at + text.length),
    scrollIntoView: true,
    userEvent: copy ? 'input.drop' : 'move.drop',
    annotations: pageEdit.of(true),
  });
  view.focus();
  return true;
}

/** The span of the page's own drag while one is under way; a drop carrying any other is plain text. */
let ownDrag: string | null = null;

/** Follows the page's own drags of explanation spans (call once). */
export function trackOwnDrags(spanType: string): void {
  document.addEventListener('dragstart', (event) => {
    ownDrag = event.dataTransfer?.getData(spanType) || null;
  });
  document.addEventListener('dragend', () => {
    ownDrag = null;
  });
}

/**
 * A drop on the pattern editor: a span of the page's own drag is moved or copied (Alt); anything
 * else, a forged span included, is left to the editor, which inserts its plain text.
 */
export function dropOwnSpan(event: DragEvent, view: EditorView, spanType: string, context: InsertionContext): boolean {
  const data = event.dataTransfer?.getData(spanType);
  if (!data || data !== ownDrag) return false;
  let span: DraggedSpan;
  try {
    const parsed = JSON.parse(data) as Partial<DraggedSpan>;
    span = { start: Number(parsed.start), end: Number(parsed.end), quantifier: parsed.quantifier === true };
  } catch {
    return false;
  }
  const position = view.posAtCoords({ x: event.clientX, y: event.clientY });
  event.preventDefault();
  if (position === null) return true;
  moveSpan(view, span, position, event.altKey, context);
  return true;
}
