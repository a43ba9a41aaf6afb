// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Text } from '@codemirror/state';
import { copyTextFor, createMatchesPanel, lineRanges, type MatchView, type MatchesUpdate } from './matches-panel';
import type { MatchRecord } from '../../engines/contract';

const doc = (text: string) => Text.of(text.split('\n'));

// Every match of a global JavaScript regex, as the engine would report it.
function run(source: string, text: string): MatchRecord[] {
  const out: MatchRecord[] = [];
  for (const m of text.matchAll(new RegExp(source, 'gd'))) {
    const indices = m.indices as unknown as [number, number][] & { groups?: Record<string, [number, number]> };
    const groups = [];
    for (let i = 1; i < indices.length; i++) if (indices[i]) groups.push({ index: i, start: indices[i][0], end: indices[i][1] });
    out.push({ start: indices[0][0], end: indices[0][1], groups });
  }
  return out;
}

function panel(view: MatchView = 'details') {
  const element = document.createElement('div');
  const jumps: MatchRecord[] = [];
  const changes: MatchView[] = [];
  const collected: MatchesUpdate[] = [];
  const p = createMatchesPanel(element, { initial: view, collect: (u) => collected.push(u), jump: (m) => jumps.push(m), onChange: (v) => changes.push(v) });
  const show = (source: string, text: string, extra: Partial<MatchesUpdate> = {}) => {
    const groupCount = new RegExp(source + '|').exec('')!.length - 1;
    const groups = Array.from({ length: groupCount }, (_, i) => ({ number: i + 1 }));
    const update: MatchesUpdate = { matches: run(source, text), truncated: false, doc: doc(text), groups, ...extra };
    p.update(update);
    return update;
  };
  const q = (s: string) => [...element.querySelectorAll<HTMLElement>(s)];
  const note = () => element.querySelector<HTMLElement>('.match-note')!;
  const button = (text: string) => q('.view-switch button').find((b) => b.textContent === text) as HTMLButtonElement;
  return { element, jumps, changes, collected, show, q, note, button, update: p.update };
}

describe('views', () => {
  it('details lists each match with its groups and jumps on click', () => {
    const h = panel();
    h.show('(\\w)(\\d)?', 'a1 b');
    const items = h.q('.match-list > li');
    expect(items).toHaveLength(2);
    expect(items[0].querySelector('.match-head')!.textContent).toBe('#1 0–2');
    expect(items[0].querySelector('.match-text')!.textContent).toBe('a1');
    expect(h.q('.match-list > li:first-child .group-label').map((e) => `${e.className}:${e.textContent}`)).toEqual([
      'group-label g1:1',
      'group-label g2:2',
    ]);
    expect(items[1].querySelectorAll('.group-row')).toHaveLength(1);
    (h.q('.view-bar .copy-button')[0] as HTMLButtonElement).click();
    expect(h.collected).toHaveLength(1);
    items[1].click();
    expect(h.jumps).toEqual([{ start: 3, end: 4, groups: [{ index: 1, start: 3, end: 4 }] }]);
    expect(h.note().hidden).toBe(true);
  });

  it('lines: runs of lines with a gap between them', () => {
    const h = panel('lines');
    h.show('x', 'a\nb\nx\nx\ne\nf\ng\nh\nx\nj');
    expect(h.q('.line-list > li').map((li) => (li.className === 'line-gap' ? '⋯' : li.querySelector('.line-no')!.textContent))).toEqual([
      '3', '4', '⋯', '9',
    ]);
  });

  it('lines: a match that ends with a line feed stays on its line', () => {
    const h = panel('lines');
    h.show('foo\\n', 'foo\nfoo\n');
    const rows = h.q('.line-row');
    expect(rows.map((r) => r.querySelector('.line-text')!.innerHTML)).toEqual([
      '<span class="m m-a">foo</span>',
      '<span class="m m-b">foo</span>',
    ]);
    rows[1].click();
    expect(h.jumps).toEqual([{ start: 4, end: 8, groups: [] }]);
  });

  it('lines: a long line shows its first 1,000 characters, without marks past them', () => {
    const h = panel('lines');
    const text = 'a'.repeat(4000) + 'b' + 'a'.repeat(999);
    h.show('b', text);
    const row = h.q('.line-row')[0];
    expect(row.querySelector('.line-text')!.textContent).toBe('a'.repeat(1000));
    expect(row.querySelector('.m')).toBeNull();
    expect(row.querySelector('.line-more')!.textContent).toBe('…');
  });

  it('an empty match: "empty match" in Only matches, an empty marker in Lines', () => {
    const h = panel('values');
    const update = h.show('(?=b)', 'ab');
    expect(h.q('.value-list li').map((li) => li.textContent)).toEqual(['1empty match']);
    h.button('Lines').click();
    expect(h.q('.line-text')[0].innerHTML).toBe('a<span class="m-empty"></span>b');
    expect(h.changes).toEqual(['lines']);
    expect(copyTextFor('values', update)).toBe('');
  });

  it('groups: a table with a column per group, "–" for a group that took no part, long cells cut', () => {
    const h = panel('groups');
    const long = 'y'.repeat(70);
    h.show('(x)|(y+)', `x${' '}${long}`);
    expect(h.q('.group-table th').map((th) => th.textContent)).toEqual(['#', 'Match', '1', '2']);
    const rows = h.q('.group-table tbody tr');
    expect(rows[0].textContent).toBe('1xx–');
    const cells = rows[1].querySelectorAll('td');
    expect(cells[2].textContent).toBe('–');
    expect(cells[3].textContent).toBe('y'.repeat(60) + '…');
    expect(cells[3].title).toBe(long);
  });

  it('Groups without groups shows Details with both buttons checked, and comes back with a group', () => {
    const h = panel('groups');
    h.show('a', 'aa');
    expect(h.q('.match-list')).toHaveLength(1);
    expect(h.button('Groups').disabled).toBe(true);
    expect(h.button('Details').getAttribute('aria-checked')).toBe('true');
    expect(h.element.querySelector<HTMLSelectElement>('.view-select')!.value).toBe('details');
    h.show('(a)', 'aa');
    expect(h.q('.group-table')).toHaveLength(1);
    expect(h.button('Details').getAttribute('aria-checked')).toBe('false');
  });
});

describe('limits and states', () => {
  it('20,000 matches, truncated: 500 rows and a note; Copy takes all of them', () => {
    const h = panel('values');
    const text = 'a'.repeat(20_000);
    const update = h.show('a', text, { truncated: true });
    expect(h.q('.value-list li')).toHaveLength(500);
    expect(h.note().hidden).toBe(false);
    expect(h.note().textContent).toBe('Showing the first 500 of 20000+ matches.');
    expect(copyTextFor('values', update).split('\n')).toHaveLength(20_000);
  });

  it('no matches says so; an engine error leaves the body empty and the note hidden', () => {
    const h = panel();
    h.show('z', 'abc');
    expect(h.note().textContent).toBe('No matches.');
    expect(h.note().hidden).toBe(false);
    expect(h.q('.copy-button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    h.update({ matches: [], truncated: false, error: 'Unterminated group', doc: doc('abc'), groups: [] });
    expect(h.note().hidden).toBe(true);
    expect(h.element.children[1].childElementCount).toBe(0);
  });

  it('an answer of the same shape rewrites the texts in the rows already drawn, and their clicks lead to the new matches', () => {
    const h = panel('details');
    h.show('(a)(b)?', 'ab a ab');
    const before = h.q('.match-list > li');
    h.show('(a)(b)?', 'xab a ab');
    const after = h.q('.match-list > li');
    expect(after).toHaveLength(3);
    expect(after.every((li, i) => li === before[i])).toBe(true);
    expect(after.map((li) => li.querySelector('.match-head')!.textContent)).toEqual(['#1 1–3', '#2 4–5', '#3 6–8']);
    (after[1].querySelector('.match-text') as HTMLElement).click();
    expect(h.jumps).toEqual([{ start: 4, end: 5, groups: [{ index: 1, start: 4, end: 5 }] }]);
  });

  it('an answer of another shape is drawn as if anew: rows and groups come and go, cells gain and lose titles', () => {
    const h = panel('details');
    const texts = () => h.q('.match-list > li').map((li) => li.textContent);
    const cases: [string, string, string[]][] = [
      ['(a)(b)?', 'ab a', ['#1 0–2ab1a2b', '#2 3–4a1a']],
      ['(a)(b)?', 'a ab ab', ['#1 0–1a1a', '#2 2–4ab1a2b', '#3 5–7ab1a2b']],
      ['a', 'a', ['#1 0–1a']],
      ['(a)(b)?', 'ab', ['#1 0–2ab1a2b']],
    ];
    for (const [source, text, rows] of cases) {
      h.show(source, text);
      expect(texts(), `${source} over ${text}`).toEqual(rows);
    }
    h.button('Groups').click();
    const long = 'b'.repeat(70);
    const cells = () => h.q('.group-table tbody td').map((td) => `${td.textContent}${td.title ? ' title' : ''}`);
    h.show('(a)(b+)?', `a${long}`);
    expect(cells()).toEqual(['1', `a${'b'.repeat(59)}… title`, 'a', `${'b'.repeat(60)}… title`]);
    h.show('(a)(b+)?', 'ab');
    expect(cells()).toEqual(['1', 'ab', 'a', 'b']);
  });

  it('while hidden keeps the update, and draws it when shown', async () => {
    const h = panel('values');
    h.element.hidden = true;
    h.show('a', 'aa');
    expect(h.q('.value-list li')).toHaveLength(0);
    h.element.hidden = false;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(h.q('.value-list li')).toHaveLength(2);
  });
});

describe('copy text', () => {
  it('details and groups write every group; cells lose tabs and line breaks', () => {
    const text = 'k=v\tw\nq=';
    const update: MatchesUpdate = {
      matches: run('(?<key>\\w)=([^\\n]*)', text).map((m) => ({ ...m, groups: m.groups.map((g) => (g.index === 1 ? { ...g, name: 'key' } : g)) })),
      truncated: false,
      doc: doc(text),
      groups: [{ number: 1, name: 'key' }, { number: 2 }],
    };
    expect(copyTextFor('details', update)).toBe('k=v\tw\n  key: k\n  2: v\tw\nq=\n  key: q\n  2: ');
    expect(copyTextFor('groups', update)).toBe('Match\tkey\t2\nk=v w\tk\tv w\nq=\tq\t');
    expect(copyTextFor('lines', update)).toBe('k=v\tw\nq=');
  });

  it('line ranges merge lines that touch', () => {
    const text = 'a\nb\nc\n\ne';
    expect(lineRanges(run('[ab]|e', text), doc(text))).toEqual([{ first: 1, last: 2 }, { first: 5, last: 5 }]);
  });
});

// A layout for the panel, which happy-dom does not make: a view `height` px tall over list rows
// `row` px tall, the list at the top of the panel.
function layOut(element: HTMLElement, height: number, row: number) {
  Object.defineProperty(element, 'clientHeight', { configurable: true, get: () => height });
  const rect = (top: number, size: number) => ({ top, bottom: top + size, height: size, left: 0, right: 0, width: 0, x: 0, y: top }) as DOMRect;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    if (this === element) return rect(0, height);
    if (this.dataset.row === undefined) return rect(0, 0);
    const list = this.parentElement as HTMLElement;
    const index = [...list.children].indexOf(this);
    return rect((parseFloat(list.style.paddingTop) || 0) + index * row - element.scrollTop, row);
  });
  return {
    scroll(to: number) {
      element.scrollTop = to;
      element.dispatchEvent(new Event('scroll'));
    },
  };
}
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

describe('rows in sight', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws the rows in sight and a margin; the list keeps the height and size of all 500', async () => {
    const h = panel('values');
    const view = layOut(h.element, 200, 20);
    h.show('a', 'a'.repeat(20_000), { truncated: true });
    await frame();
    const rows = h.q('.value-list li');
    expect(rows.length).toBeGreaterThanOrEqual(10);
    expect(rows.length).toBeLessThan(40);
    expect(rows[0].textContent).toBe('1a');
    const list = h.element.querySelector<HTMLElement>('.value-list')!;
    const padding = (side: 'paddingTop' | 'paddingBottom') => parseFloat(list.style[side]) || 0;
    expect(padding('paddingTop')).toBe(0);
    expect(padding('paddingBottom')).toBe((500 - rows.length) * 20);
    expect(rows.map((li) => li.getAttribute('aria-setsize'))).toEqual(rows.map(() => '500'));
    expect(h.note().textContent).toBe('Showing the first 500 of 20000+ matches.');

    view.scroll(500 * 20 - 200);
    await frame();
    const last = h.q('.value-list li');
    expect(last[last.length - 1].textContent).toBe('500a');
    expect(last[last.length - 1].getAttribute('aria-posinset')).toBe('500');
    expect(padding('paddingTop')).toBe(Number(last[0].dataset.row) * 20);
    expect(padding('paddingBottom')).toBe(0);
    last[last.length - 1].click();
    expect(h.jumps).toEqual([{ start: 499, end: 500, groups: [] }]);
  });

  it('an answer of the same shape rewrites the rows in sight in place, where the view stands', async () => {
    const h = panel('details');
    const view = layOut(h.element, 200, 20);
    h.show('(a)', 'a'.repeat(1_000));
    await frame();
    view.scroll(300 * 20);
    await frame();
    const before = h.q('.match-list > li');
    expect(Number(before[0].dataset.row)).toBeLessThanOrEqual(300);
    expect(Number(before[before.length - 1].dataset.row)).toBeGreaterThanOrEqual(310);
    h.show('(a)', 'b' + 'a'.repeat(1_000));
    const after = h.q('.match-list > li');
    expect(after.every((li, i) => li === before[i])).toBe(true);
    const at = after.findIndex((li) => li.dataset.row === '300');
    expect(after[at].querySelector('.match-head')!.textContent).toBe('#301 301–302');
    (after[at].querySelector('.group-text') as HTMLElement).click();
    expect(h.jumps).toEqual([{ start: 301, end: 302, groups: [{ index: 1, start: 301, end: 302 }] }]);
  });

  it('the table of groups stands for its rows not drawn with empty rows, out of the count of rows', async () => {
    const h = panel('groups');
    layOut(h.element, 200, 20);
    h.show('(a)', 'a'.repeat(1_000));
    await frame();
    const rows = h.q('.group-table tbody tr:not(.row-space)');
    expect(rows.length).toBeLessThan(40);
    expect(h.element.querySelector('.group-table')!.getAttribute('aria-rowcount')).toBe('501');
    const space = h.q('.group-table tbody tr.row-space');
    expect(space).toHaveLength(1);
    expect(parseFloat((space[0].firstChild as HTMLElement).style.height)).toBe((500 - rows.length) * 20);
  });
});
