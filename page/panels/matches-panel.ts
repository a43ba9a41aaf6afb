// The Matches tab: the last run's matches in one of four views (each match with its groups, the
// lines that hold matches, only the matched texts, a table of groups), each row leading back to
// its match. A view holds at most 500 rows and long texts are cut, so 20,000 matches over a large
// text stay cheap; of those rows only the ones in sight (and a margin) are drawn, the rest stand
// as empty space. Copy always takes everything the view stands for.

import type { GroupInfo } from '../../flavors/tree';
import type { MatchRecord } from '../../engines/contract';
import { MatchList } from '../../engines/packed-matches';
import { matchCountText } from '../../workbench/run/run-messages';
import { bindCopyButton, makeBarCopyButton } from '../widgets/copy';
import { covers, RowHeights, type RowRange } from '../widgets/row-window';

export type MatchView = 'details' | 'lines' | 'values' | 'groups';

export const matchViews: readonly { view: MatchView; text: string; title: string }[] = [
  { view: 'details', text: 'Details', title: 'Each match with its capturing groups' },
  { view: 'lines', text: 'Lines', title: 'Whole lines that contain a match' },
  { view: 'values', text: 'Only matches', title: 'Just the matched text, one per row' },
  { view: 'groups', text: 'Groups', title: 'A table with one column per capturing group' },
];

export const maxRows = 500;
export const cutLength = 120;
export const cellCutLength = 60;
export const lineCutLength = 1_000;

/** The test text as the panel reads it (the text editor's document offers exactly this). */
export interface MatchDoc {
  sliceString(from: number, to: number): string;
  lineAt(pos: number): { number: number; from: number; to: number };
  line(n: number): { from: number; to: number; text: string };
}

export interface MatchesUpdate {
  matches: readonly MatchRecord[];
  /** The same matches read by index, when the caller has them so (a packed answer's rows then need no records). */
  list?: MatchList;
  truncated: boolean;
  error?: string;
  doc: MatchDoc;
  groups: readonly GroupInfo[];
}

export interface MatchesPanelOptions {
  initial: MatchView;
  /** Opens the Collect dialog; without it the Collect… button stays disabled. */
  collect?(update: MatchesUpdate): void;
  jump(match: MatchRecord): void;
  onChange(view: MatchView): void;
}

export interface MatchesPanel {
  update(update: MatchesUpdate): void;
}

/** A text cut to `limit` units with "…", never splitting a surrogate pair. */
export function cut(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return text.slice(0, end) + '…';
}

/** The group's class: g1 to g6 by (n − 1) modulo 6, plus 1. */
const groupColour = (n: number) => `g${((n - 1) % 6) + 1}`;
const groupKey = (g: { index?: number; number?: number; name?: string }) => g.name ?? String(g.index ?? g.number);

export interface LineRange {
  first: number;
  last: number;
}

/** Runs of consecutive line numbers that hold or touch matches, in one walk over the matches. */
export function lineRanges(matches: readonly MatchRecord[] | MatchList, doc: MatchDoc): LineRange[] {
  const list = matches instanceof MatchList ? matches : MatchList.of(matches);
  const ranges: LineRange[] = [];
  // The line last looked up: most matches start and end on the line of the match before.
  let line = { number: 0, from: 0, to: -1 };
  const lineOf = (at: number): number => {
    if (at < line.from || at > line.to) line = doc.lineAt(at);
    return line.number;
  };
  for (let i = 0; i < list.length; i++) {
    const start = list.start(i);
    const end = list.end(i);
    const first = lineOf(start);
    const last = end > start ? lineOf(end - 1) : first;
    const open = ranges[ranges.length - 1];
    if (open && first <= open.last + 1) open.last = Math.max(open.last, last);
    else ranges.push({ first, last });
  }
  return ranges;
}

/** The text Copy puts on the clipboard for a view: everything, uncut, without a final line feed. */
export function copyTextFor(view: MatchView, update: MatchesUpdate): string {
  const { matches, doc, groups } = update;
  const text = (s: { start: number; end: number }) => doc.sliceString(s.start, s.end);
  switch (view) {
    case 'details':
      return matches
        .map((m) => [text(m), ...m.groups.map((g) => `  ${groupKey(g)}: ${text(g)}`)].join('\n'))
        .join('\n');
    case 'lines': {
      const lines: string[] = [];
      for (const r of lineRanges(matches, doc)) for (let n = r.first; n <= r.last; n++) lines.push(doc.line(n).text);
      return lines.join('\n');
    }
    case 'values':
      return matches.map(text).join('\n');
    case 'groups': {
      const clean = (s: string) => s.replace(/[\t\r\n]/g, ' ');
      const rows = [['Match', ...groups.map(groupKey)].map(clean).join('\t')];
      for (const m of matches) {
        const cells = [text(m)];
        for (const g of groups) {
          const span = m.groups.find((s) => s.index === g.number);
          cells.push(span ? text(span) : '');
        }
        rows.push(cells.map(clean).join('\t'));
      }
      return rows.join('\n');
    }
  }
}

// The views are described as light trees of plain values and drawn by patching what is already
// on the page: a new answer with the same shape as the last (the usual case while a pattern is
// typed) then only rewrites the texts that changed, instead of building rows anew.

/** An element as a view describes it; strings are text. `row` ties a row to the item it draws. */
interface ViewNode {
  tag: string;
  cls?: string;
  title?: string;
  row?: number;
  /** Attributes other than the class and title. */
  attrs?: Record<string, string>;
  /** Inline style, for the space that stands for rows not drawn. */
  style?: string;
  kids: Child[];
}
type Child = ViewNode | string;

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function h(tag: string, cls: string | undefined, ...kids: Child[]): ViewNode {
  return { tag, cls, kids };
}

function drawNode(node: Child): Node {
  if (typeof node === 'string') return document.createTextNode(node);
  const element = document.createElement(node.tag);
  if (node.cls) element.className = node.cls;
  if (node.title !== undefined) element.title = node.title;
  if (node.row !== undefined) element.dataset.row = String(node.row);
  if (node.attrs) for (const name in node.attrs) element.setAttribute(name, node.attrs[name]);
  if (node.style) element.setAttribute('style', node.style);
  for (const kid of node.kids) element.append(drawNode(kid));
  return element;
}

function patchAttrs(element: HTMLElement, old: Record<string, string> | undefined, next: Record<string, string> | undefined): void {
  if (old === next) return;
  if (old) for (const name in old) if (!next || !(name in next)) element.removeAttribute(name);
  if (next) for (const name in next) if (!old || old[name] !== next[name]) element.setAttribute(name, next[name]);
}

/** Makes `dom`, drawn from `old`, show `next`; answers the node that now stands in its place. */
function patch(dom: Node, old: Child, next: Child): Node {
  if (typeof old === 'string' || typeof next === 'string') {
    if (typeof old === 'string' && typeof next === 'string') {
      if (old !== next) dom.nodeValue = next;
      return dom;
    }
  } else if (old.tag === next.tag) {
    const element = dom as HTMLElement;
    if (old.cls !== next.cls) element.className = next.cls ?? '';
    if (old.title !== next.title) {
      if (next.title === undefined) element.removeAttribute('title');
      else element.title = next.title;
    }
    if (old.row !== next.row) {
      if (next.row === undefined) delete element.dataset.row;
      else element.dataset.row = String(next.row);
    }
    patchAttrs(element, old.attrs, next.attrs);
    if (old.style !== next.style) {
      if (next.style) element.setAttribute('style', next.style);
      else element.removeAttribute('style');
    }
    const kids = element.childNodes;
    const shared = Math.min(old.kids.length, next.kids.length);
    for (let i = 0; i < shared; i++) if (old.kids[i] !== next.kids[i]) patch(kids[i], old.kids[i], next.kids[i]);
    while (kids.length > next.kids.length) (element.lastChild as ChildNode).remove();
    for (let i = shared; i < next.kids.length; i++) element.append(drawNode(next.kids[i]));
    return element;
  }
  const fresh = drawNode(next);
  (dom as ChildNode).replaceWith(fresh);
  return fresh;
}

/**
 * A view of an update: its items (rows, and in the lines view the gaps between runs of lines),
 * each built only when drawn, and the frame drawn around those in sight.
 */
interface Built {
  /** Rows and gaps. */
  count: number;
  item(i: number): ViewNode;
  /** The match (its index in the list) that item `i` leads to, or -1. */
  target(i: number): number;
  /** The body around the drawn items; `before` and `after` are the space (px) of those not drawn. */
  frame(items: ViewNode[], before: number, after: number): ViewNode;
  shown: number;
  total: number;
  unit: 'matches' | 'lines';
}

/** The space of the rows not drawn, as the padding of a list. */
function listPadding(before: number, after: number): string | undefined {
  return before > 0 || after > 0 ? `padding-top: ${before}px; padding-bottom: ${after}px` : undefined;
}

/** A numbered list of `shown` items that stands for every row, drawn or not. */
function listFrame(cls: string, shown: number) {
  return (items: ViewNode[], before: number, after: number): ViewNode => {
    const list = h('ol', cls, ...items);
    list.style = listPadding(before, after);
    for (const item of items) item.attrs = { 'aria-posinset': String((item.row as number) + 1), 'aria-setsize': String(shown) };
    return list;
  };
}

/** A view of one row per match, for the first 500 matches. */
function perMatch(list: MatchList, item: (i: number) => ViewNode, frame: (shown: number) => Built['frame']): Built {
  const shown = Math.min(list.length, maxRows);
  return { count: shown, item, target: (i) => i, frame: frame(shown), shown, total: list.length, unit: 'matches' };
}

function buildDetails(update: MatchesUpdate, list: MatchList): Built {
  const { doc } = update;
  return perMatch(
    list,
    (i) => {
      const m = list.at(i);
      const item = h(
        'li',
        undefined,
        h('div', 'match-head', h('span', undefined, `#${i + 1}`), ' ', h('span', undefined, `${m.start}–${m.end}`)),
        h('div', 'match-text', cut(doc.sliceString(m.start, m.end), cutLength)),
      );
      for (const g of m.groups) {
        item.kids.push(
          h(
            'div',
            'group-row',
            h('span', `group-label ${groupColour(g.index)}`, groupKey(g)),
            h('span', 'group-text', cut(doc.sliceString(g.start, g.end), cutLength)),
          ),
        );
      }
      return item;
    },
    (shown) => listFrame('match-list', shown),
  );
}

/** The first match that can still reach the line starting at `from`: matches are in text order and do not overlap. */
function firstReaching(list: MatchList, from: number): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    const start = list.start(mid);
    const end = list.end(mid);
    if (start === end ? start < from : end <= from) low = mid + 1;
    else high = mid;
  }
  return low;
}

function buildLines(update: MatchesUpdate, list: MatchList): Built {
  const { doc } = update;
  const ranges = lineRanges(list, doc);
  const total = ranges.reduce((sum, r) => sum + r.last - r.first + 1, 0);
  // Each item's line number, or 0 for the gap before a range.
  const lines: number[] = [];
  let shown = 0;
  outer: for (let r = 0; r < ranges.length; r++) {
    if (r > 0) lines.push(0);
    for (let n = ranges[r].first; n <= ranges[r].last; n++) {
      if (shown >= maxRows) break outer;
      lines.push(n);
      shown++;
    }
  }
  const firstMatch = (n: number): number => {
    const line = doc.line(n);
    const k = firstReaching(list, line.from);
    return k < list.length && list.start(k) <= line.to ? k : -1;
  };
  return {
    count: lines.length,
    item(i) {
      const n = lines[i];
      if (n === 0) return h('li', 'line-gap', '⋯');
      const line = doc.line(n);
      const visibleEnd = line.from + Math.min(line.text.length, lineCutLength);
      const textEl = h('span', 'line-text');
      let at = line.from;
      for (let j = firstReaching(list, line.from); j < list.length && list.start(j) <= line.to; j++) {
        const start = list.start(j);
        const end = list.end(j);
        if (start > visibleEnd) break;
        const from = Math.max(start, line.from);
        if (from > at) textEl.kids.push(doc.sliceString(at, from));
        if (start === end) {
          textEl.kids.push(h('span', 'm-empty'));
          at = from;
          continue;
        }
        const to = Math.min(end, visibleEnd);
        if (to > from) textEl.kids.push(h('span', `m ${j % 2 === 0 ? 'm-a' : 'm-b'}`, doc.sliceString(from, to)));
        at = Math.max(at, to);
      }
      if (visibleEnd > at) textEl.kids.push(doc.sliceString(at, visibleEnd));
      const item = h('li', 'line-row', h('span', 'line-no', String(n)), textEl);
      if (line.text.length > lineCutLength) item.kids.push(h('span', 'line-more', '…'));
      return item;
    },
    target: (i) => (lines[i] === 0 ? -1 : firstMatch(lines[i])),
    frame: listFrame('line-list', lines.length),
    shown,
    total,
    unit: 'lines',
  };
}

function buildValues(update: MatchesUpdate, list: MatchList): Built {
  const { doc } = update;
  return perMatch(
    list,
    (i) => {
      const start = list.start(i);
      const end = list.end(i);
      const value = start === end ? h('span', 'value-empty', 'empty match') : h('code', undefined, cut(doc.sliceString(start, end), cutLength));
      return h('li', undefined, h('span', 'value-no', String(i + 1)), value);
    },
    (shown) => listFrame('value-list', shown),
  );
}

function buildGroups(update: MatchesUpdate, list: MatchList): Built {
  const { doc, groups } = update;
  const headRow = h('tr', undefined, h('th', undefined, '#'), h('th', undefined, 'Match'));
  headRow.attrs = { 'aria-rowindex': '1' };
  for (const g of groups) headRow.kids.push(h('th', undefined, h('span', `group-label ${groupColour(g.number)}`, groupKey(g))));
  const cell = (text: string) => {
    const td = h('td', undefined, cut(text, cellCutLength));
    if (text.length > cellCutLength) td.title = text;
    return td;
  };
  // The space of rows not drawn, as an empty row of that height.
  const spacer = (height: number): ViewNode => {
    const td = h('td', undefined);
    td.attrs = { colspan: String(groups.length + 2) };
    td.style = `height: ${height}px; padding: 0; border: 0`;
    const tr = h('tr', 'row-space', td);
    tr.attrs = { 'aria-hidden': 'true' };
    return tr;
  };
  return perMatch(
    list,
    (i) => {
      const m = list.at(i);
      const tr = h('tr', undefined, h('td', 'value-no', String(i + 1)), cell(doc.sliceString(m.start, m.end)));
      tr.attrs = { 'aria-rowindex': String(i + 2) };
      for (const g of groups) {
        const span = m.groups.find((s) => s.index === g.number);
        tr.kids.push(span ? cell(doc.sliceString(span.start, span.end)) : h('td', 'value-empty', '–'));
      }
      return tr;
    },
    (shown) => (items, before, after) => {
      const rows = [...(before > 0 ? [spacer(before)] : []), ...items, ...(after > 0 ? [spacer(after)] : [])];
      const table = h('table', 'group-table', h('thead', undefined, headRow), h('tbody', undefined, ...rows));
      table.attrs = { 'aria-rowcount': String(shown + 1) };
      return h('div', 'table-wrap', table);
    },
  );
}

const builders: Record<MatchView, (u: MatchesUpdate, list: MatchList) => Built> = {
  details: buildDetails,
  lines: buildLines,
  values: buildValues,
  groups: buildGroups,
};

/** A row's height before any was measured: low, so that the first rows drawn fill the view. */
const guessedRowHeight = 16;

/** Where the panel's view of the list stands: its scroll offset and height, and the list's top in it. */
interface Sight {
  scrollTop: number;
  height: number;
  listTop: number;
}

export function createMatchesPanel(element: HTMLElement, options: MatchesPanelOptions): MatchesPanel {
  let chosen: MatchView = options.initial;
  let last: MatchesUpdate | null = null;
  let lastList: MatchList = MatchList.empty;

  const bar = el('div', 'view-bar');
  const viewSwitch = el('div', 'view-switch');
  viewSwitch.setAttribute('role', 'radiogroup');
  viewSwitch.setAttribute('aria-label', 'Match view');
  const select = el('select', 'view-select');
  select.setAttribute('aria-label', 'Match view');
  const buttons = new Map<MatchView, HTMLButtonElement>();
  const optionsByView = new Map<MatchView, HTMLOptionElement>();
  for (const { view, text, title } of matchViews) {
    const button = el('button', undefined, text);
    button.type = 'button';
    button.title = title;
    button.setAttribute('role', 'radio');
    button.addEventListener('click', () => choose(view));
    buttons.set(view, button);
    viewSwitch.append(button);
    const option = el('option', undefined, text);
    option.value = view;
    optionsByView.set(view, option);
    select.append(option);
  }
  select.addEventListener('change', () => choose(select.value as MatchView));
  const collect = el('button', 'copy-button bar-copy', 'Collect…');
  collect.type = 'button';
  collect.title = 'Every match as a line of its own, written your way, to copy or save as a file';
  collect.addEventListener('click', () => {
    if (last) options.collect?.(last);
  });
  const copy = makeBarCopyButton('Copy what this view shows');
  bindCopyButton(copy, () => (last ? copyTextFor(shownView(), last) : ''));
  bar.append(viewSwitch, select, collect, copy);
  const body = el('div');
  // The view shown, the tree drawn in `body` and the rows it holds.
  let built: Built | null = null;
  let builtView: MatchView | null = null;
  let drawn: { tree: ViewNode; dom: Node; rows: RowRange } | null = null;
  const heights = new RowHeights(guessedRowHeight);
  body.addEventListener('click', (event: MouseEvent) => {
    for (let node = event.target as HTMLElement | null; node && node !== body; node = node.parentElement) {
      if (node.dataset.row === undefined) continue;
      const target = built ? built.target(Number(node.dataset.row)) : -1;
      if (target >= 0 && target < lastList.length) options.jump(lastList.at(target));
      return;
    }
  });
  const note = el('p', 'match-note');
  note.hidden = true;
  element.replaceChildren(bar, body, note);

  const hasGroups = () => (last?.groups.length ?? 0) > 0;
  const shownView = (): MatchView => (chosen === 'groups' && !hasGroups() ? 'details' : chosen);

  function choose(view: MatchView) {
    if (view === chosen) return;
    chosen = view;
    options.onChange(view);
    render();
  }

  // What the panel last saw of its own layout; null when it has not looked since it was shown or
  // scrolled. An answer is drawn from what was last seen, so typing never waits for a layout.
  let sight: Sight | null = null;

  /** Looks at the panel's layout; null when it has none (hidden, or no layout at all). */
  function look(): Sight | null {
    const height = element.clientHeight;
    if (height <= 0) return null;
    const scrollTop = element.scrollTop;
    let listTop = sight?.listTop ?? 0;
    const first = drawn ? firstRowElement() : null;
    if (first && drawn) listTop = first.getBoundingClientRect().top - element.getBoundingClientRect().top + scrollTop - drawn.rows.before;
    return { scrollTop, height, listTop };
  }

  /** The rows in sight, with a margin of half a view above and below. */
  function rowsInSight(count: number, margin: number): RowRange {
    sight ??= look();
    if (!sight) return { first: 0, end: count, before: 0, after: 0 };
    const top = sight.scrollTop - sight.listTop;
    const extra = margin * sight.height;
    return heights.range(count, top - extra, top + sight.height + extra);
  }

  /** The elements of the drawn rows, in order. */
  function rowElements(): HTMLElement[] {
    return [...body.querySelectorAll<HTMLElement>('[data-row]')];
  }
  function firstRowElement(): HTMLElement | null {
    return body.querySelector<HTMLElement>('[data-row]');
  }

  /** Draws the rows of `rows` of the view built last. */
  function draw(rows: RowRange) {
    const view = built as Built;
    const items: ViewNode[] = [];
    for (let i = rows.first; i < rows.end; i++) {
      const item = view.item(i);
      item.row = i;
      items.push(item);
    }
    const tree = view.frame(items, rows.before, rows.after);
    if (drawn) drawn = { tree, dom: patch(drawn.dom, drawn.tree, tree), rows };
    else {
      drawn = { tree, dom: drawNode(tree), rows };
      body.replaceChildren(drawn.dom);
    }
    if (rows.first > 0 || rows.end < view.count) measureSoon();
  }

  // After the rows are laid out, their heights replace the guesses and the rows in sight are
  // drawn again if those changed, keeping the row at the top of the view where it was.
  let measuring = false;
  function measureSoon() {
    if (measuring || typeof requestAnimationFrame === 'undefined') return;
    measuring = true;
    requestAnimationFrame(() => {
      measuring = false;
      measure();
    });
  }

  function measure() {
    if (!drawn || !built || element.hidden) return;
    const elements = rowElements();
    let changed = false;
    for (const row of elements) {
      const height = row.getBoundingClientRect().height;
      if (height > 0) changed = heights.set(Number(row.dataset.row), height) || changed;
    }
    sight = look();
    if (!sight) return;
    const next = rowsInSight(built.count, 0.5);
    if (!changed && next.first === drawn.rows.first && next.end === drawn.rows.end) return;
    const anchor = elements.find((row) => row.getBoundingClientRect().bottom > element.getBoundingClientRect().top) ?? null;
    const anchorRow = anchor?.dataset.row;
    const anchorTop = anchor?.getBoundingClientRect().top ?? 0;
    draw(next);
    const moved = anchorRow === undefined ? null : body.querySelector<HTMLElement>(`[data-row="${anchorRow}"]`);
    if (moved) element.scrollTop += moved.getBoundingClientRect().top - anchorTop;
    sight = look();
  }

  function onScrollOrResize() {
    if (!drawn || !built || element.hidden) return;
    sight = look();
    if (!sight) return;
    // Drawn again only once the view reaches past the rows drawn.
    if (!covers(drawn.rows, rowsInSight(built.count, 0))) draw(rowsInSight(built.count, 0.5));
  }
  element.addEventListener('scroll', onScrollOrResize, { passive: true });
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(onScrollOrResize).observe(element);

  function render() {
    const groups = hasGroups();
    const shown = shownView();
    for (const [view, button] of buttons) {
      button.setAttribute('aria-checked', String(view === chosen || view === shown));
      button.disabled = view === 'groups' && !groups;
    }
    (optionsByView.get('groups') as HTMLOptionElement).disabled = !groups;
    select.value = shown;
    const empty = !last || lastList.length === 0;
    collect.disabled = empty || !options.collect;
    copy.disabled = empty;
    if (empty) {
      body.replaceChildren();
      drawn = null;
      built = null;
      note.textContent = last && !last.error ? 'No matches.' : '';
      note.hidden = note.textContent === '';
      return;
    }
    if (builtView !== shown) heights.clear();
    builtView = shown;
    built = builders[shown](last as MatchesUpdate, lastList);
    draw(rowsInSight(built.count, 0.5));
    if (built.shown < built.total) {
      // Of the matches, all the run counted where it counted past those listed (a replacement's).
      const total = built.unit === 'matches' ? matchCountText({ length: built.total, counted: lastList.counted }, last?.truncated === true) : `${built.total}${last?.truncated ? '+' : ''}`;
      note.textContent = `Showing the first ${built.shown} of ${total} ${built.unit}.`;
      note.hidden = false;
    } else {
      note.textContent = '';
      note.hidden = true;
    }
  }

  // While its tab is not shown the panel only keeps the update, and draws it when shown: a run
  // with thousands of matches then costs it nothing on every keystroke.
  let stale = false;
  new MutationObserver(() => {
    sight = null;
    if (stale && !element.hidden) {
      stale = false;
      render();
    }
  }).observe(element, { attributes: true, attributeFilter: ['hidden'] });

  render();
  return {
    update(update) {
      last = update;
      lastList = update.list ?? MatchList.of(update.matches);
      stale = element.hidden;
      if (!stale) render();
    },
  };
}
