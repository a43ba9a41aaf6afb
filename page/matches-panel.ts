// The Matches tab: the last run's matches in one of four views (each match with its groups, the
// lines that hold matches, only the matched texts, a table of groups), each row leading back to
// its match. At most 500 rows are drawn and long texts are cut, so 20,000 matches over a large
// text stay cheap; Copy always takes everything the view stands for.

import type { GroupInfo } from '../flavors/tree';
import type { MatchRecord } from '../engines/contract';
import { bindCopyButton, makeBarCopyButton } from './copy';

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
  lineAt(pos: number): { number: number };
  line(n: number): { from: number; to: number; text: string };
}

export interface MatchesUpdate {
  matches: readonly MatchRecord[];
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
export function lineRanges(matches: readonly MatchRecord[], doc: MatchDoc): LineRange[] {
  const ranges: LineRange[] = [];
  for (const m of matches) {
    const first = doc.lineAt(m.start).number;
    const last = m.end > m.start ? doc.lineAt(m.end - 1).number : first;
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

interface Built {
  body: HTMLElement;
  shown: number;
  total: number;
  unit: 'matches' | 'lines';
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function buildDetails(update: MatchesUpdate, jump: (m: MatchRecord) => void): Built {
  const list = el('ol', 'match-list');
  const { matches, doc } = update;
  const shown = Math.min(matches.length, maxRows);
  for (let i = 0; i < shown; i++) {
    const m = matches[i];
    const item = el('li');
    const head = el('div', 'match-head');
    head.append(el('span', undefined, `#${i + 1}`), ' ', el('span', undefined, `${m.start}–${m.end}`));
    item.append(head, el('div', 'match-text', cut(doc.sliceString(m.start, m.end), cutLength)));
    for (const g of m.groups) {
      const row = el('div', 'group-row');
      row.append(
        el('span', `group-label ${groupColour(g.index)}`, groupKey(g)),
        el('span', 'group-text', cut(doc.sliceString(g.start, g.end), cutLength)),
      );
      item.append(row);
    }
    item.addEventListener('click', () => jump(m));
    list.append(item);
  }
  return { body: list, shown, total: matches.length, unit: 'matches' };
}

function buildLines(update: MatchesUpdate, jump: (m: MatchRecord) => void): Built {
  const { matches, doc } = update;
  const ranges = lineRanges(matches, doc);
  const total = ranges.reduce((sum, r) => sum + r.last - r.first + 1, 0);
  const list = el('ol', 'line-list');
  let shown = 0;
  // Matches are in text order and do not overlap, so their ends rise too: the walk never goes back.
  let k = 0;
  outer: for (let r = 0; r < ranges.length; r++) {
    if (r > 0) list.append(el('li', 'line-gap', '⋯'));
    for (let n = ranges[r].first; n <= ranges[r].last; n++) {
      if (shown >= maxRows) break outer;
      const line = doc.line(n);
      while (k < matches.length && (matches[k].start === matches[k].end ? matches[k].start < line.from : matches[k].end <= line.from)) k++;
      const visibleEnd = line.from + Math.min(line.text.length, lineCutLength);
      const row = el('li', 'line-row');
      const textEl = el('span', 'line-text');
      let at = line.from;
      let firstMatch: MatchRecord | undefined;
      for (let j = k; j < matches.length && matches[j].start <= line.to; j++) {
        const m = matches[j];
        firstMatch ??= m;
        if (m.start > visibleEnd) break;
        const from = Math.max(m.start, line.from);
        if (from > at) textEl.append(doc.sliceString(at, from));
        if (m.start === m.end) {
          textEl.append(el('span', 'm-empty'));
          at = from;
          continue;
        }
        const to = Math.min(m.end, visibleEnd);
        if (to > from) textEl.append(el('span', `m ${j % 2 === 0 ? 'm-a' : 'm-b'}`, doc.sliceString(from, to)));
        at = Math.max(at, to);
      }
      if (visibleEnd > at) textEl.append(doc.sliceString(at, visibleEnd));
      row.append(el('span', 'line-no', String(n)), textEl);
      if (line.text.length > lineCutLength) row.append(el('span', 'line-more', '…'));
      if (firstMatch) {
        const target = firstMatch;
        row.addEventListener('click', () => jump(target));
      }
      list.append(row);
      shown++;
    }
  }
  return { body: list, shown, total, unit: 'lines' };
}

function buildValues(update: MatchesUpdate, jump: (m: MatchRecord) => void): Built {
  const list = el('ol', 'value-list');
  const { matches, doc } = update;
  const shown = Math.min(matches.length, maxRows);
  for (let i = 0; i < shown; i++) {
    const m = matches[i];
    const item = el('li');
    item.append(
      el('span', 'value-no', String(i + 1)),
      m.start === m.end ? el('span', 'value-empty', 'empty match') : el('code', undefined, cut(doc.sliceString(m.start, m.end), cutLength)),
    );
    item.addEventListener('click', () => jump(m));
    list.append(item);
  }
  return { body: list, shown, total: matches.length, unit: 'matches' };
}

function buildGroups(update: MatchesUpdate, jump: (m: MatchRecord) => void): Built {
  const { matches, doc, groups } = update;
  const wrap = el('div', 'table-wrap');
  const table = el('table', 'group-table');
  const headRow = el('tr');
  headRow.append(el('th', undefined, '#'), el('th', undefined, 'Match'));
  for (const g of groups) {
    const th = el('th');
    th.append(el('span', `group-label ${groupColour(g.number)}`, groupKey(g)));
    headRow.append(th);
  }
  const head = el('thead');
  head.append(headRow);
  const body = el('tbody');
  const cell = (text: string) => {
    const td = el('td', undefined, cut(text, cellCutLength));
    if (text.length > cellCutLength) td.title = text;
    return td;
  };
  const shown = Math.min(matches.length, maxRows);
  for (let i = 0; i < shown; i++) {
    const m = matches[i];
    const row = el('tr');
    row.append(el('td', 'value-no', String(i + 1)), cell(doc.sliceString(m.start, m.end)));
    for (const g of groups) {
      const span = m.groups.find((s) => s.index === g.number);
      row.append(span ? cell(doc.sliceString(span.start, span.end)) : el('td', 'value-empty', '–'));
    }
    row.addEventListener('click', () => jump(m));
    body.append(row);
  }
  table.append(head, body);
  wrap.append(table);
  return { body: wrap, shown, total: matches.length, unit: 'matches' };
}

const builders: Record<MatchView, (u: MatchesUpdate, jump: (m: MatchRecord) => void) => Built> = {
  details: buildDetails,
  lines: buildLines,
  values: buildValues,
  groups: buildGroups,
};

export function createMatchesPanel(element: HTMLElement, options: MatchesPanelOptions): MatchesPanel {
  let chosen: MatchView = options.initial;
  let last: MatchesUpdate | null = null;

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

  function render() {
    const groups = hasGroups();
    const shown = shownView();
    for (const [view, button] of buttons) {
      button.setAttribute('aria-checked', String(view === chosen || view === shown));
      button.disabled = view === 'groups' && !groups;
    }
    (optionsByView.get('groups') as HTMLOptionElement).disabled = !groups;
    select.value = shown;
    const empty = !last || last.matches.length === 0;
    collect.disabled = empty || !options.collect;
    copy.disabled = empty;
    if (empty) {
      body.replaceChildren();
      note.textContent = last && !last.error ? 'No matches.' : '';
      note.hidden = note.textContent === '';
      return;
    }
    const built = builders[shown](last as MatchesUpdate, options.jump);
    body.replaceChildren(built.body);
    if (built.shown < built.total) {
      note.textContent = `Showing the first ${built.shown} of ${built.total}${last?.truncated ? '+' : ''} ${built.unit}.`;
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
    if (stale && !element.hidden) {
      stale = false;
      render();
    }
  }).observe(element, { attributes: true, attributeFilter: ['hidden'] });

  render();
  return {
    update(update) {
      last = update;
      stale = element.hidden;
      if (!stale) render();
    },
  };
}
