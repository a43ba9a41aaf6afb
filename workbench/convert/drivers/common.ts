// What the drivers of the flavors with a syntax of their own share: the hub step, label
// renaming, the first and last items of a written whole, the first fault of a parse, and a few
// scans of pattern text. The front door hands each driver its `convertPattern` for the legs to
// and from the hub, so nothing here reaches back up to it.

import { flavorOf, isCpp, type FlavorId } from '../../../flavors/registry';
import { childNodes, type BackrefNode, type CharNode, type ClassItem, type GroupInfo, type GroupNode, type ParseResult, type PatternNode } from '../../../flavors/tree';
import { isAsciiScoped } from '../measures';
import {
  renameLabel, type ConversionInput, type ConversionNote, type ConversionResult, type Converter, type NoteFn, type NoteList, type TextEdit,
} from '../records';
import { readReplacementParts, writeReplacement } from '../replacement';

export const label = (flavor: FlavorId): string => flavorOf(flavor).label;

/**
 * The message of the first error node in document order, looking into classes and conditions
 * as well as sequences, alternatives, group bodies and repeated items; null when there is none.
 */
export function firstParseError(root: PatternNode): string | null {
  const stack: (PatternNode | ClassItem)[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    let children: readonly (PatternNode | ClassItem)[];
    switch (node.type) {
      case 'error':
        return node.message;
      case 'class':
        children = node.items;
        break;
      case 'group':
        children = node.condition?.assertion ? [node.condition.assertion, node.body] : [node.body];
        break;
      default:
        children = childNodes(node as PatternNode);
    }
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
  return null;
}

const asciiOptionGroup = /^\(\?((?:a[DSWP])+)\)/;

/**
 * Drops PCRE2's ASCII option group «(?aDaSaW)» from the start of a PCRE2 result, with the first
 * u of its flags, where the target's own shorthands are ASCII anyway. Unchanged when `to` is
 * PCRE2, when there is no such group, when the pattern is not ASCII-scoped, or when the group
 * holds no aP and the pattern has a POSIX class.
 */
export function stripAsciiOptions(result: ConversionResult, to: FlavorId): ConversionResult {
  if (to === 'pcre2') return result;
  const m = asciiOptionGroup.exec(result.pattern);
  if (!m || !isAsciiScoped(result.pattern)) return result;
  if (!m[1].includes('aP') && result.pattern.includes('[:')) return result;
  return { ...result, pattern: result.pattern.slice(m[0].length), flags: result.flags.replace('u', '') };
}

/** Whether the target reads [^…] and the negated shorthands without line breaks under m. */
export const lineBreakStrictTarget = (to: FlavorId, flags: string): boolean =>
  (to === 'posix-ere' || to === 'posix-bre' || (isCpp(to) && to !== 'cpp-ecmascript')) && flags.includes('m');

/** Whether mode letters only switch x mode, whose layout and comments the parse has already read. */
export const layoutOnly = (modifiers: string | undefined): boolean => /^[\^x-]*$/.test(modifiers ?? '');

/** The notes with every whole word `hub` replaced by `name`. */
export function renamed(notes: readonly ConversionNote[], hub: string, name: string): ConversionNote[] {
  return hub === name ? [...notes] : renameLabel(notes, hub, name);
}

/** A note collector that renames one whole word in every message before passing it on. */
export function renamingNote(
  note: (message: string, severity?: ConversionNote['severity']) => void,
  hub: string,
  name: string,
): (message: string, severity?: ConversionNote['severity']) => void {
  return (message, severity) => note(renamed([{ message, severity: severity ?? 'lost' }], hub, name)[0].message, severity);
}

/** The record handed on from a driver's hub side, with the input's template fields. */
export function hubRecord(pattern: string, flags: string, replacement?: string, escapes?: boolean): ConversionInput {
  const record: ConversionInput = { pattern, flags };
  if (replacement !== undefined) record.replacement = replacement;
  if (escapes !== undefined) record.replacementEscapes = escapes;
  return record;
}

/** The fields of a result besides `changed`, with the template fields only when present. */
export function resultOf(
  pattern: string,
  flags: string,
  notes: ConversionNote[],
  replacement?: string,
  escapes?: boolean,
): Omit<ConversionResult, 'changed'> {
  const result: Omit<ConversionResult, 'changed'> = { pattern, flags, notes };
  if (replacement !== undefined) result.replacement = replacement;
  if (escapes !== undefined) result.replacementEscapes = escapes;
  return result;
}

const wordChar = /^[A-Za-z0-9_]$/;

/**
 * Whether the item begins with a word character: a char or literal whose first character is an
 * ASCII letter, digit or underscore, a shorthand w or d, a quantified node with a minimum above
 * 0 whose target begins so, or a group whose body is a sequence whose first item begins so.
 */
export function beginsWithWord(node: PatternNode | undefined, last = false): boolean {
  for (let n = node; n; ) {
    switch (n.type) {
      case 'char':
      case 'literal': {
        const chars = [...n.value];
        return wordChar.test(chars[last ? chars.length - 1 : 0] ?? '');
      }
      case 'shorthand':
        return n.letter === 'w' || n.letter === 'd';
      case 'quantified':
        if (n.min === 0) return false;
        n = n.target;
        break;
      case 'group':
        if (n.body.type !== 'sequence') return false;
        n = n.body.items[last ? n.body.items.length - 1 : 0];
        break;
      default:
        return false;
    }
  }
  return false;
}

/** The same test on the last character and the last item. */
export const endsWithWord = (node: PatternNode | undefined): boolean => beginsWithWord(node, true);

/**
 * Whether case counts as ignored: the flags hold i, or the text holds "(?" followed directly by
 * a run of letters (lower-case ones, or also "^" and capitals when `wide`) among which is i.
 * One pass over the text.
 */
export function caseIgnored(pattern: string, flags: string, wide = false): boolean {
  if (flags.includes('i')) return true;
  const run = wide ? /[A-Za-z^]/ : /[a-z]/;
  for (let at = pattern.indexOf('(?'); at >= 0; at = pattern.indexOf('(?', at + 2)) {
    for (let i = at + 2; i < pattern.length && run.test(pattern[i]); i++) if (pattern[i] === 'i') return true;
  }
  return false;
}

// İ folds in full into i and a combining dot above (U+0307), and the text's İ meets the pattern's i̇.
const foldsTwo = ['ss', 'ß', 'ẞ', 'ﬀ', 'ﬁ', 'ﬂ', 'ﬃ', 'ﬄ', 'ﬅ', 'ﬆ', 'ŉ', 'ǰ', 'ΐ', 'ΰ', 'İ', 'և', 'ﬓ', 'ﬔ', 'ﬕ', 'ﬖ', 'ﬗ', '\\p', '\\w', '[', '.'];

/** Whether the pattern may fold one letter into two when case is ignored (compared without case). */
export function mayFoldIntoTwo(pattern: string): boolean {
  const lower = pattern.toLowerCase();
  return foldsTwo.some((piece) => lower.includes(piece.toLowerCase()) || pattern.includes(piece));
}

/** Each group number by name, from a parse. */
export function groupNumbers(parse: ParseResult): Map<string, number> {
  const map = new Map<string, number>();
  for (const g of parse.groups) if (g.name !== undefined && !map.has(g.name)) map.set(g.name, g.number);
  return map;
}

/**
 * An edit list being recorded over one text. Edits recorded inside a span that a later edit
 * replaces as a whole can be dropped with `dropWithin`, so the list never overlaps.
 */
export class EditList {
  readonly edits: TextEdit[] = [];
  replace(start: number, end: number, text: string): void {
    this.edits.push({ start, end, text });
  }
  insert(at: number, text: string): void {
    this.edits.push({ start: at, end: at, text });
  }
  /** An inline option group "(?…)" rewritten letter by letter: left alone when unchanged, gone when no letter is left. */
  replaceOptions(node: { start: number; end: number; modifiers: string }, rewrite: (modifiers: string) => string): void {
    const rewritten = rewrite(node.modifiers);
    if (!/[^-]/.test(rewritten)) this.replace(node.start, node.end, '');
    else if (rewritten !== node.modifiers) this.replace(node.start, node.end, '(?' + rewritten + ')');
  }
  /** Removes the edits that lie within [start, end] and were recorded from index `since` on. */
  dropWithin(start: number, end: number, since = 0): TextEdit[] {
    const dropped: TextEdit[] = [];
    for (let i = this.edits.length - 1; i >= since; i--) {
      const e = this.edits[i];
      if (e.start >= start && e.end <= end) dropped.unshift(...this.edits.splice(i, 1));
    }
    return dropped;
  }
}

/** How an edit walk goes on below a node it has visited. */
export interface WalkStep<M> {
  /** The mode the node's children are walked under; the node's own when absent. */
  mode?: M;
  /** One mode a child, in order, where they differ (a sequence whose inline options change it part way). */
  modes?: readonly M[];
  /** Leaves the node's children unvisited. */
  skip?: boolean;
  /** Runs once the node's children have all been walked (closing what the visit opened). */
  after?: () => void;
}

/** What an edit walk goes into below a node: a node's children, with a condition's assertion before its group's body. */
const walkedChildren = (node: PatternNode): readonly PatternNode[] =>
  node.type === 'group' && node.condition?.assertion ? [node.condition.assertion, node.body] : childNodes(node);

/**
 * Walks a pattern tree in document order on an explicit stack, so a deep tree cannot exhaust the
 * call stack. Each node is visited with the mode in force there (a flag a driver carries down,
 * such as "inside a lookahead"); the visit records its edits and answers how to go on, or
 * nothing to walk the children under the same mode.
 */
export function walkForEdits<M = undefined>(root: PatternNode, visit: (node: PatternNode, mode: M) => WalkStep<M> | void, mode?: M): void {
  const stack: ({ node: PatternNode; mode: M } | (() => void))[] = [{ node: root, mode: mode as M }];
  while (stack.length > 0) {
    const top = stack.pop()!;
    if (typeof top === 'function') {
      top();
      continue;
    }
    const step = visit(top.node, top.mode) ?? {};
    if (step.after) stack.push(step.after);
    if (step.skip) continue;
    const children = walkedChildren(top.node);
    const childMode = 'mode' in step ? (step.mode as M) : top.mode;
    for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], mode: step.modes ? step.modes[i] : childMode });
  }
}

/**
 * The mode each item of a sequence is walked under, where an inline option item such as (?i)
 * changes it, through `after`, for the items that follow it.
 */
export function sequenceModes<M>(items: readonly PatternNode[], mode: M, after: (modifiers: string, mode: M) => M): M[] {
  let current = mode;
  return items.map((item) => (item.type === 'flags' ? (current = after(item.modifiers, current)) : current));
}

/**
 * Walks a class's items in order, nested classes included: each character (the two ends of a
 * range among them) goes to `char`, every other item to `other`.
 */
export function eachClassItem(items: readonly ClassItem[], char: (c: CharNode) => void, other: (item: ClassItem) => void = () => {}): void {
  const stack = [...items].reverse();
  while (stack.length > 0) {
    const item = stack.pop()!;
    if (item.type === 'char') char(item);
    else if (item.type === 'range') {
      char(item.from);
      char(item.to);
    } else if (item.type === 'class') for (let k = item.items.length - 1; k >= 0; k--) stack.push(item.items[k]);
    else other(item);
  }
}

/**
 * A JavaScript group or reference rewritten for a target with no names, no lookbehind and no
 * modifier groups: a named group opens as a plain one and a reference by name becomes one by
 * number; a lookbehind and a modifier group are left as they are, with the target's note.
 */
export function withoutNames(
  n: GroupNode | BackrefNode,
  edits: EditList,
  numbers: ReadonlyMap<string, number>,
  notes: { lookbehind: () => void; modifiers: () => void },
): void {
  if (n.type === 'backref') {
    if (n.name !== undefined) edits.replace(n.start, n.end, '\\' + (n.number ?? numbers.get(n.name) ?? ''));
    return;
  }
  if (n.kind === 'named' && n.name !== undefined) edits.replace(n.start, n.start + n.name.length + 4, '(');
  if (n.kind === 'lookbehind' || n.kind === 'negLookbehind') notes.lookbehind();
  if (n.kind === 'modifiers') notes.modifiers();
}

/** The text from `start` to `end` of `source` with the given edits (all inside that span) applied. */
export function editedSlice(source: string, start: number, end: number, edits: readonly TextEdit[]): string {
  const inside = edits.filter((e) => e.start >= start && e.end <= end).sort((a, b) => a.start - b.start || a.end - b.end);
  let out = '';
  let at = start;
  for (const e of inside) {
    out += source.slice(at, e.start) + e.text;
    at = Math.max(at, e.end);
  }
  return out + source.slice(at, end);
}

/**
 * A repeat written {,n} (up to n times in Ruby, Perl and Swift) given its 0, as PCRE2 before 10.43
 * reads {,n} as plain text.
 */
export function zeroLeastCount(n: { quantifier: { start: number; end: number } }, source: string, edits: EditList): void {
  if (/^\{\s*,/.test(source.slice(n.quantifier.start, n.quantifier.end))) edits.insert(n.quantifier.start + 1, '0');
}

/** A written target with the PCRE2 spelling of a node's repeat after it. */
export function pcre2Repeat(text: string, n: { min: number; max: number | null; lazy: boolean }): string {
  let q: string;
  if (n.min === 0 && n.max === null) q = '*';
  else if (n.min === 1 && n.max === null) q = '+';
  else if (n.min === 0 && n.max === 1) q = '?';
  else if (n.min === n.max) q = '{' + n.min + '}';
  else q = '{' + n.min + ',' + (n.max ?? '') + '}';
  return text + q + (n.lazy ? '?' : '');
}

/** The code point of a one-character string, as lower-case hex. */
export const hexOf = (ch: string): string => ch.codePointAt(0)!.toString(16);

/** A template read in its flavor's syntax and written in the hub's: the text and its escapes switch. */
export function templateToHub(
  template: string | undefined,
  groups: readonly GroupInfo[],
  escapes: boolean,
  syntax: FlavorId,
  hub: FlavorId,
  note: NoteFn,
): { replacement?: string; escapes?: boolean } {
  if (template === undefined) return {};
  const written = writeReplacement(readReplacementParts(template, groups, escapes, syntax), hub, note);
  return written.escapes ? { replacement: written.replacement, escapes: true } : { replacement: written.replacement };
}

/**
 * The rest of a conversion from a driver's flavor: the hub record as it stands when the target
 * is the hub, else converted from the hub to the target, whose notes join the list (with one
 * label renamed when `rename` is given).
 */
export function onward(
  record: Omit<ConversionResult, 'changed'>,
  hub: FlavorId,
  to: FlavorId,
  notes: NoteList,
  convert: Converter,
  rename?: [string, string],
): Omit<ConversionResult, 'changed'> {
  if (to === hub) return resultOf(record.pattern, record.flags, notes.notes, record.replacement, record.replacementEscapes);
  const next = convert(hubRecord(record.pattern, record.flags, record.replacement, record.replacementEscapes), hub, to);
  notes.addAll(rename ? renamed(next.notes, rename[0], rename[1]) : next.notes);
  return resultOf(next.pattern, next.flags, notes.notes, next.replacement, next.replacementEscapes);
}

/** The input in the hub's syntax: as it stands when it is written for the hub, else converted. */
export function toHub(input: ConversionInput, from: FlavorId, hub: FlavorId, convert: Converter): ConversionResult {
  return from === hub ? { ...input, notes: [], changed: false } : convert(input, from, hub);
}
