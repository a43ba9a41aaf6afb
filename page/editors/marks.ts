// The marks the editors draw: matches and groups in the test text, the selected match, hovered
// and debugger spans and lint findings in the pattern, replaced spans in the result. Each kind is
// a state field of its editor, replaced through an effect and mapped through edits until then.

import { RangeSetBuilder, StateEffect, StateField, type ChangeDesc, type EditorState, type Extension, type Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { MatchList, type MatchRecord, type ReplacedText } from '../../workbench/run/run-loop';
import type { LintMark } from '../../workbench/run/findings';
import { grouped } from '../../files/grouped';

export interface Span {
  start: number;
  end: number;
}


/** The class of group n: "g1" to "g6", wrapping every six groups. */
export function groupClass(index: number): string {
  return `g${((index - 1) % 6 + 6) % 6 + 1}`;
}

class EmptyMark extends WidgetType {
  constructor(readonly className: string) {
    super();
  }
  eq(other: EmptyMark) {
    return other.className === this.className;
  }
  toDOM() {
    const span = document.createElement('span');
    span.className = this.className;
    return span;
  }
  ignoreEvent() {
    return false;
  }
}

/** Where the marks end when the engine stopped at the match limit: a note in the text itself. */
class MarksStop extends WidgetType {
  constructor(readonly count: number) {
    super();
  }
  eq(other: MarksStop) {
    return other.count === this.count;
  }
  toDOM() {
    const note = document.createElement('span');
    note.className = 'marks-stop';
    note.textContent = marksStopText(this.count);
    return note;
  }
}

/** The note after the last marked match when the run stopped at the match limit. */
export const marksStopText = (count: number): string =>
  `Marks stop here: the engine stopped at ${grouped(count)} matches, and the text after this isn’t searched.`;

const emptyMatch = Decoration.widget({ widget: new EmptyMark('m-empty'), side: 1 });
const emptyReplaced = Decoration.widget({ widget: new EmptyMark('r-empty'), side: 1 });
const matchA = Decoration.mark({ class: 'm m-a' });
const matchB = Decoration.mark({ class: 'm m-b' });
const groupMarks = [1, 2, 3, 4, 5, 6].map((n) => Decoration.mark({ class: `g g${n}` }));
const replacedMark = Decoration.mark({ class: 'r' });
const currentMark = Decoration.mark({ class: 'm-current' });
const hoverMark = Decoration.mark({ class: 'rx-hover' });

/** The first match of a list in text order whose end is at or after `from`. */
function firstEndingFrom(matches: MatchList, from: number): number {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (matches.end(mid) < from) low = mid + 1;
    else high = mid;
  }
  return low;
}

/**
 * Calls `mark` with each decoration of a match list over a document of `length` units that
 * touches `from`–`to`, in list order; stops and answers false as soon as `mark` does. The list is
 * read by index, so a packed list is never made into records.
 */
function eachMatchMark(
  matches: MatchList,
  length: number,
  mark: (from: number, to: number, decoration: Decoration) => boolean,
  from = 0,
  to = length,
): boolean {
  if (matches.plainInOrder) {
    // Only the matches touching the window are read: a viewport's few dozen of 10,000.
    for (let i = firstEndingFrom(matches, from); i < matches.length; i++) {
      const start = matches.start(i);
      if (start > to) break;
      const end = matches.end(i);
      if (end > length) continue;
      if (!mark(start, end, start === end ? emptyMatch : i % 2 === 0 ? matchA : matchB)) return false;
    }
    return true;
  }
  for (let i = 0; i < matches.length; i++) {
    const start = matches.start(i);
    const end = matches.end(i);
    if (end > length || start < 0 || end < start) continue;
    const shown = start <= to && end >= from;
    if (shown && !mark(start, end, start === end ? emptyMatch : i % 2 === 0 ? matchA : matchB)) return false;
    if (start === end) continue;
    // A group may lie outside its match (a lookaround's), so each is tested on its own.
    const groupCount = matches.groupCount(i);
    for (let k = 0; k < groupCount; k++) {
      const groupStart = matches.groupStart(i, k);
      const groupEnd = matches.groupEnd(i, k);
      if (groupEnd <= groupStart || groupStart < 0 || groupEnd > length || groupStart > to || groupEnd < from) continue;
      const decoration = groupMarks[(matches.groupIndex(i, k) - 1) % 6];
      if (decoration && !mark(groupStart, groupEnd, decoration)) return false;
    }
  }
  return true;
}

const listOf = (matches: MatchList | readonly MatchRecord[]): MatchList => (matches instanceof MatchList ? matches : MatchList.of(matches));

/**
 * The decorations of a match list over a document of `length` units: each match alternates
 * "m m-a" and "m m-b", an empty match is a zero-width marker after its position, and each
 * non-empty group of a non-empty match is marked with its group colour. Spans that no longer lie
 * within the document (it was shortened after the run) are left out.
 */
export function matchDecorations(list: MatchList | readonly MatchRecord[], length: number, from = 0, to = length): DecorationSet {
  const matches = listOf(list);
  return orderedDecorations((mark) => eachMatchMark(matches, length, mark, from, to));
}

/**
 * The decorations that `each` hands its `mark`, in the order given. Marks usually come in text
 * order and go straight into a builder, with no range object per mark (this runs on every
 * keystroke, over up to 20,000 matches); only when one breaks the order (a group outside its
 * match, an empty piece before a piece at the same place) are they gathered again and sorted.
 */
function orderedDecorations(each: (mark: (from: number, to: number, decoration: Decoration) => boolean) => boolean): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  let lastFrom = -1;
  let lastSide = 0;
  const inOrder = each((start, end, decoration) => {
    if (start < lastFrom || (start === lastFrom && decoration.startSide < lastSide)) return false;
    lastFrom = start;
    lastSide = decoration.startSide;
    builder.add(start, end, decoration);
    return true;
  });
  if (inOrder) return builder.finish();
  const ranges: Range<Decoration>[] = [];
  each((start, end, decoration) => {
    ranges.push(decoration.range(start, end));
    return true;
  });
  return Decoration.set(ranges, true);
}

/** The first span of a list in text order whose end is at or after `from`. */
function firstSpanEndingFrom(spans: readonly Span[], from: number): number {
  let low = 0;
  let high = spans.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (spans[mid].end < from) low = mid + 1;
    else high = mid;
  }
  return low;
}

/**
 * The decorations of a replaced text's spans (in text order) that touch `from`–`to` of a
 * document of `length` units: class `r` over each span, an `r-empty` marker for an empty one.
 */
export function replacedDecorations(spans: readonly Span[], length: number, from = 0, to = length): DecorationSet {
  return orderedDecorations((mark) => {
    for (let i = firstSpanEndingFrom(spans, from); i < spans.length; i++) {
      const { start, end } = spans[i];
      if (start > to) break;
      if (end > length || start < 0 || end < start) continue;
      if (!mark(start, end, start === end ? emptyReplaced : replacedMark)) return false;
    }
    return true;
  });
}

/** The lint marks of a pattern of `length` units, each clipped to the pattern. */
export function lintDecorations(findings: readonly LintMark[], length: number): DecorationSet {
  const ranges: Range<Decoration>[] = [];
  for (const f of findings) {
    if (f.start >= length || f.start < 0) continue;
    const kind = f.unfinished ? 'unfinished' : f.severity;
    const end = Math.min(f.end, length);
    if (end <= f.start) continue;
    ranges.push(Decoration.mark({ class: `lint lint-${kind}`, attributes: { title: f.message } }).range(f.start, end));
  }
  return Decoration.set(ranges, true);
}

// A field replaced by its effect, mapped through edits (`mapped`) or cleared by any edit.
function markField(onEdit: 'map' | 'clear') {
  const set = StateEffect.define<DecorationSet>();
  const field = StateField.define<DecorationSet>({
    create: () => Decoration.none,
    update(value, tr) {
      if (tr.docChanged) value = onEdit === 'map' ? value.map(tr.changes) : Decoration.none;
      for (const effect of tr.effects) if (effect.is(set)) value = effect.value;
      return value;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return { set, field };
}

/**
 * What an editor's marks are drawn from (the text editor's match list, the result's replaced
 * spans), with the document's length when it arrived and the edits made since (null when none):
 * marks are drawn from it for the visible part only.
 */
interface Shown<T> {
  value: T;
  length: number;
  edits: ChangeDesc | null;
}

/** A field of what marks are drawn from, replaced through its effect; `isEmpty` tells when edits need no keeping. */
function shownField<T>(empty: T, isEmpty: (value: T) => boolean) {
  const set = StateEffect.define<T>();
  const field = StateField.define<Shown<T>>({
    create: () => ({ value: empty, length: 0, edits: null }),
    update(shown, tr) {
      for (const effect of tr.effects) {
        if (effect.is(set)) return { value: effect.value, length: tr.newDoc.length, edits: null };
      }
      if (!tr.docChanged || isEmpty(shown.value)) return shown;
      return { ...shown, edits: shown.edits ? shown.edits.composeDesc(tr.changes.desc) : tr.changes.desc };
    },
  });
  return { set, field };
}

/** Draws the marks of what is shown that touch `from`–`to` of a document of `length` units. */
type DrawMarks<T> = (value: T, length: number, from: number, to: number) => DecorationSet;

/** The marks of what is shown that touch `from`–`to` of the current document. */
function shownMarks<T>(shown: Shown<T>, draw: DrawMarks<T>, from: number, to: number): DecorationSet {
  if (shown.edits === null) return draw(shown.value, shown.length, from, to);
  // The window is taken back to the document the marks were found in, and its marks brought forward.
  const back = shown.edits.invertedDesc;
  return draw(shown.value, shown.length, back.mapPos(from, -1), back.mapPos(to, 1)).map(shown.edits);
}

// Only the viewport's marks are built: a keystroke that brings 10,000 matches then builds and
// compares the few dozen on screen. Scrolling past the viewport builds the next window's.
function markWindow<T>(field: StateField<Shown<T>>, draw: DrawMarks<T>) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = this.draw(view);
      }
      update(update: ViewUpdate) {
        const newValue = update.state.field(field).value !== update.startState.field(field).value;
        if (newValue || update.viewportChanged) this.decorations = this.draw(update.view);
        else if (update.docChanged) this.decorations = this.decorations.map(update.changes);
      }
      draw(view: EditorView): DecorationSet {
        const { from, to } = view.viewport;
        return shownMarks(view.state.field(field), draw, from, to);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

/** The match list the text editor shows, and whether the engine stopped at the match limit. */
interface MatchesShown {
  list: MatchList;
  truncated: boolean;
}

const drawMatches: DrawMarks<MatchesShown> = ({ list }, length, from, to) => (list.length === 0 ? Decoration.none : matchDecorations(list, length, from, to));
const matchList = shownField<MatchesShown>({ list: MatchList.empty, truncated: false }, (shown) => shown.list.length === 0);
const matchWindow = markWindow(matchList.field, drawMatches);

const noSpans: readonly Span[] = [];
const drawReplaced: DrawMarks<readonly Span[]> = (spans, length, from, to) => (spans.length === 0 ? Decoration.none : replacedDecorations(spans, length, from, to));
const replaced = shownField(noSpans, (spans) => spans.length === 0);
const replacedWindow = markWindow(replaced.field, drawReplaced);

const current = markField('clear');
const stop = markField('map');
const hover = markField('clear');
const debug = markField('clear');
const lint = markField('clear');

/** The text editor's marks: matches with their groups, and the selected match. */
export function textMarks(): Extension {
  return [matchList.field, matchWindow, current.field, stop.field];
}
/** The pattern editor's marks: hover, lint and the debugger's step. */
export function patternMarks(): Extension {
  return [hover.field, lint.field, debug.field];
}
/** The replacement editor's marks: hover. */
export function replacementMarks(): Extension {
  return [hover.field];
}
/** The result editor's marks: replaced spans, and the replacement of a hit opened from the Files view. */
export function resultMarks(): Extension {
  return [replaced.field, replacedWindow, current.field];
}

/**
 * Shows a new match list; the selected match is forgotten. When the engine stopped at the match
 * limit (`truncated`), a note after the furthest marked match says that the marks stop there.
 */
export function setMatchMarks(view: EditorView, list: MatchList | readonly MatchRecord[], truncated = false): void {
  const matches = listOf(list);
  let last = -1;
  if (truncated) for (let i = 0; i < matches.length; i++) last = Math.max(last, matches.end(i));
  const note =
    last >= 0 && last <= view.state.doc.length
      ? Decoration.set([Decoration.widget({ widget: new MarksStop(matches.length), side: 2 }).range(last)])
      : Decoration.none;
  view.dispatch({
    effects: [matchList.set.of({ list: matches, truncated }), current.set.of(Decoration.none), stop.set.of(note)],
  });
}

/** The match list the text editor shows, as its last `setMatchMarks` gave it. */
export function shownMatches(state: EditorState): { list: MatchList; truncated: boolean } {
  return state.field(matchList.field, false)?.value ?? { list: MatchList.empty, truncated: false };
}

/** Marks the selected match, or none. */
export function setCurrentMatch(view: EditorView, span: Span | null): void {
  const deco =
    span && span.end > span.start && span.end <= view.state.doc.length
      ? Decoration.set([currentMark.range(span.start, span.end)])
      : Decoration.none;
  view.dispatch({ effects: current.set.of(deco) });
}

/** The hovered span from the explanation views, or none. */
export function setHoverMark(view: EditorView, span: Span | null): void {
  const deco =
    span && span.end > span.start && span.end <= view.state.doc.length
      ? Decoration.set([hoverMark.range(span.start, span.end)])
      : Decoration.none;
  view.dispatch({ effects: hover.set.of(deco) });
}

/** The debugger's current step: "rx-debug " and its kind over a non-empty span inside the pattern. */
export function setDebugMark(view: EditorView, span: (Span & { kind: string }) | null): void {
  const deco =
    span && span.end > span.start && span.end <= view.state.doc.length
      ? Decoration.set([Decoration.mark({ class: `rx-debug ${span.kind}` }).range(span.start, span.end)])
      : Decoration.none;
  view.dispatch({ effects: debug.set.of(deco) });
}

/** Replaces the pattern's lint marks as a whole; nothing to show where nothing is shown changes nothing. */
export function setLintMarks(view: EditorView, findings: readonly LintMark[]): void {
  const marks = lintDecorations(findings, view.state.doc.length);
  if (marks.size === 0 && view.state.field(lint.field, false)?.size === 0) return;
  view.dispatch({ effects: lint.set.of(marks) });
}

/** The effect that puts a replaced text's spans on the result editor (dispatched with the text). */
export function replacedMarksEffect(result: ReplacedText | null) {
  return replaced.set.of(result ? result.spans : noSpans);
}

/** The decorations of a mark kind in a state, for tests and tools that read them. */
export function marksIn(state: EditorState, kind: 'matches' | 'current' | 'hover' | 'debug' | 'lint' | 'replaced' | 'stop'): DecorationSet {
  if (kind === 'matches' || kind === 'replaced') {
    const whole = <T>(field: StateField<Shown<T>>, draw: DrawMarks<T>) => {
      const shown = state.field(field, false);
      return shown ? shownMarks(shown, draw, 0, state.doc.length) : Decoration.none;
    };
    return kind === 'matches' ? whole(matchList.field, drawMatches) : whole(replaced.field, drawReplaced);
  }
  const field = { current, hover, debug, lint, stop }[kind].field;
  return state.field(field, false) ?? Decoration.none;
}
