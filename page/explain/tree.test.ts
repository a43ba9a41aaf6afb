// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { parsePattern } from '../../flavors/parse';
import { explainPattern } from '../../workbench/explain/explain';
import type { ExplainRow } from '../../workbench/explain/rows';
import { createExplainTree, spanType, type ExplainTreeCallbacks } from './tree';

const leaf = (start: number, end: number, label: string, badge: ExplainRow['badge'] = 'literal'): ExplainRow => ({
  start, end, label, badge, children: [],
});
const parent = (start: number, end: number, label: string, children: ExplainRow[]): ExplainRow => ({
  start, end, label, badge: 'group', children,
});

// Drawn in one go, so each test reads a finished tree.
const whole = { sliceMs: Infinity, later: (run: () => void) => run() };

let element: HTMLElement;
let calls: { hover: unknown[]; select: unknown[]; move: unknown[] };
let callbacks: ExplainTreeCallbacks;

beforeEach(() => {
  document.body.replaceChildren();
  element = document.createElement('div');
  document.body.append(element);
  calls = { hover: [], select: [], move: [] };
  callbacks = {
    hover: (span) => calls.hover.push(span),
    select: (span) => calls.select.push(span),
    move: (span, position, copy) => calls.move.push([span, position, copy]),
  };
});

const lines = () => [...element.querySelectorAll<HTMLElement>('.tree-row')];
const lineAt = (label: string) => lines().find((l) => l.querySelector('.tree-label')!.firstChild!.textContent === label)!;
const labels = () => lines().map((l) => l.querySelector('.tree-label')!.textContent);

/** A tree of `total` rows: chains four deep (so rows of depth 2 have children), then leaves. */
function rowsOf(total: number): ExplainRow[] {
  const top: ExplainRow[] = [];
  for (let i = 0; i + 4 <= total; i += 4) {
    top.push(parent(0, 1, `top ${i}`, [parent(0, 1, `upper ${i}`, [parent(0, 1, `middle ${i}`, [leaf(0, 1, `leaf ${i}`)])])]));
  }
  for (let i = top.length * 4; i < total; i++) top.push(leaf(0, 1, `extra ${i}`));
  return top;
}

function countRows(rows: readonly ExplainRow[]): number {
  return rows.reduce((n, row) => n + 1 + countRows(row.children), 0);
}

describe('createExplainTree: drawing', () => {
  it('shows the empty hint with no rows, and the line of each row with badge, label and token', () => {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render([], '');
    expect(element.querySelector('p.tree-empty')!.textContent).toBe('Type a pattern, or build one with Insert token.');
    const source = 'a+';
    tree.render(explainPattern(parsePattern(source, '', 'javascript'), '', 'javascript', source), source);
    const [row, quantifier] = lines();
    expect(row.dataset).toMatchObject({ start: '0', end: '2', badge: 'literal' });
    expect(row.getAttribute('aria-expanded')).toBe('true');
    expect(row.querySelector('.tree-toggle')!.textContent).toBe('▾');
    expect(row.querySelector('.tree-token')!.textContent).toBe('a+');
    expect(quantifier.querySelector('.badge')!.className).toBe('badge badge-quantifier');
    expect(quantifier.querySelector('.badge')!.getAttribute('aria-hidden')).toBe('true');
    expect(quantifier.querySelector('.tree-toggle')!.className).toBe('tree-toggle leaf');
  });

  it('cuts a token at 40 characters, and draws no token and no drag for an empty span', () => {
    const source = 'x'.repeat(41);
    const tree = createExplainTree(element, callbacks, whole);
    tree.render([leaf(0, 41, 'long'), leaf(41, 41, 'empty')], source);
    expect(lineAt('long').querySelector('.tree-token')!.textContent).toBe('x'.repeat(40) + '…');
    expect(lineAt('long').getAttribute('draggable')).toBe('true');
    expect(lineAt('empty').querySelector('.tree-token')).toBeNull();
    expect(lineAt('empty').getAttribute('draggable')).toBeNull();
  });

  it('keeps text as text', () => {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render([leaf(0, 8, '<img src=x onerror=alert(1)>')], '<b>x</b>');
    expect(element.querySelector('img, b')).toBeNull();
    expect(lineAt('<img src=x onerror=alert(1)>').querySelector('.tree-token')!.textContent).toBe('<b>x</b>');
  });

  it.each([
    [400, false],
    [401, true],
  ])('with %i rows, deep rows with children start folded: %s', (total, folded) => {
    const rows = rowsOf(total);
    expect(countRows(rows)).toBe(total);
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(rows, 'a');
    const middle = lines().find((l) => l.querySelector('.tree-label')!.firstChild!.textContent!.startsWith('middle'))!;
    expect(middle.getAttribute('aria-expanded')).toBe(String(!folded));
    expect(middle.querySelector('.tree-count')?.textContent).toBe(folded ? ' (1)' : undefined);
  });

  it('draws rows from depth 10 as one flat run in a deep list', () => {
    let row = leaf(0, 1, 'depth 14');
    for (let depth = 13; depth >= 0; depth--) row = parent(0, 1, `depth ${depth}`, [row]);
    const tree = createExplainTree(element, callbacks, whole);
    tree.render([row], 'a');
    const deep = element.querySelectorAll('ul.deep');
    expect(deep.length).toBe(1);
    expect([...deep[0].children].map((li) => li.querySelector('.tree-label')!.textContent)).toEqual([
      'depth 10', 'depth 11', 'depth 12', 'depth 13', 'depth 14',
    ]);
    // Folding a row in the flat run hides the rows after it that are its descendants.
    (lineAt('depth 12').querySelector('.tree-toggle') as HTMLElement).click();
    expect([...deep[0].children].map((li) => li.querySelector('.tree-label')!.firstChild!.textContent)).toEqual([
      'depth 10', 'depth 11', 'depth 12',
    ]);
  });

  it('draws a very deep explanation without recursing', () => {
    const deepRows = (depth: number) => {
      let row = leaf(0, 1, 'bottom');
      for (let i = 0; i < depth; i++) row = parent(0, 1, 'level', [row]);
      return [row];
    };
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(deepRows(200_000), 'a');
    expect(labels()).toEqual(['level', 'level', 'level (199998)']);
    tree.render(deepRows(1_000), 'a');
    tree.expandAll();
    expect(lines().length).toBe(1_001);
  });

  it('draws in slices, the active line’s top-level row first, and marks it when done', () => {
    const pending: (() => void)[] = [];
    const tree = createExplainTree(element, callbacks, { sliceMs: 0, later: (run) => pending.push(run) });
    const rows = Array.from({ length: 100 }, (_, i) => leaf(i, i + 1, `row ${i}`));
    tree.markActive(70, 71);
    tree.render(rows, 'x'.repeat(100));
    expect(labels()[0]).toBe('row 70');
    while (pending.length > 0) pending.shift()!();
    expect(labels()).toEqual(rows.map((r) => r.label));
    expect(element.querySelector('.active')!.textContent).toContain('row 70');
  });

  it('puts a big tree’s top-level rows in runs of the list, in order, the active one drawn first', () => {
    const pending: (() => void)[] = [];
    const tree = createExplainTree(element, callbacks, { sliceMs: 0, later: (run) => pending.push(run) });
    const rows = Array.from({ length: 1_000 }, (_, i) => parent(i, i + 1, `row ${i}`, [leaf(i, i + 1, `leaf ${i}`)]));
    tree.markActive(700, 701);
    tree.render(rows, 'x'.repeat(1_000));
    // Nothing of it in the render's own task, nor in the next, which hashes the text; the first
    // slice draws the active row first, and makes only the runs it puts rows into.
    expect(labels()).toEqual([]);
    pending.shift()!();
    expect(labels()).toEqual([]);
    pending.shift()!();
    expect(labels()[0]).toBe('row 700');
    const made = () => [...element.querySelectorAll('li.tree-chunk > ul')];
    expect(made().length).toBeLessThan(3);
    expect(made().every((run) => run.querySelector('.tree-row') !== null)).toBe(true);
    while (pending.length > 0) pending.shift()!();
    expect(labels()).toEqual(rows.flatMap((r) => [r.label, `leaf ${r.start}`]));
    const runs = [...element.querySelectorAll(':scope > ul.tree > li.tree-chunk > ul')];
    expect(runs.map((run) => run.children.length)).toEqual([...Array(15).fill(64), 40]);
    expect(element.querySelector('.tree-marker')).toBeNull();
    expect(element.querySelector('.active')!.textContent).toContain('row 700');
    // A fold redraws the line in its place.
    (lineAt('row 3').querySelector('.tree-toggle') as HTMLElement).click();
    while (pending.length > 0) pending.shift()!();
    expect(labels().slice(0, 6)).toEqual(['row 0', 'leaf 0', 'row 1', 'leaf 1', 'row 2', 'leaf 2']);
    expect(labels().slice(6, 9)).toEqual(['row 3 (1)', 'row 4', 'leaf 4']);
  });
});

describe('createExplainTree: folding', () => {
  const source = 'ab(cd)ef';
  const rows = () => [parent(2, 6, 'group', [leaf(3, 5, 'cd', 'literal')]), leaf(6, 8, 'ef')];

  it('keeps a folded row folded when the rest of the pattern changes, not when its own text does', () => {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(rows(), source);
    (lineAt('group').querySelector('.tree-toggle') as HTMLElement).click();
    expect(lineAt('group').getAttribute('aria-expanded')).toBe('false');
    expect(lineAt('group').querySelector('.tree-count')!.textContent).toBe(' (1)');
    const shifted = [parent(3, 7, 'group', [leaf(4, 6, 'cd')]), leaf(7, 9, 'ef')];
    tree.render(shifted, 'Xab(cd)ef');
    expect(lineAt('group').getAttribute('aria-expanded')).toBe('false');
    tree.render([parent(2, 7, 'group', [leaf(3, 6, 'cdd')])], 'ab(cdd)');
    expect(lineAt('group').getAttribute('aria-expanded')).toBe('true');
  });

  it('tells apart rows of the same sentence whose texts differ but are as long', () => {
    const tree = createExplainTree(element, callbacks, whole);
    const twin = (start: number) => parent(start, start + 3, 'group', [leaf(start + 1, start + 2, 'x')]);
    tree.render([twin(0), twin(3)], '(a)(b)');
    (lines()[0].querySelector('.tree-toggle') as HTMLElement).click();
    expect(lines().map((l) => l.getAttribute('aria-expanded'))).toEqual(['false', 'true', null]);
  });

  it('folds or opens the whole branch with Alt, and everything with collapse and expand all', () => {
    const nested = [parent(0, 4, 'outer', [parent(1, 3, 'inner', [leaf(2, 3, 'x')])])];
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(nested, '((x))');
    const toggle = lineAt('outer').querySelector('.tree-toggle') as HTMLElement;
    toggle.dispatchEvent(new MouseEvent('click', { bubbles: true, altKey: true }));
    toggle.ownerDocument; // redrawn: look the line up again
    (lineAt('outer').querySelector('.tree-toggle') as HTMLElement).click();
    expect(lineAt('inner').getAttribute('aria-expanded')).toBe('false');
    tree.expandAll();
    expect(labels()).toEqual(['outer', 'inner', 'x']);
    tree.collapseAll();
    expect(labels()).toEqual(['outer (2)']);
    expect(lineAt('outer').querySelector('.tree-toggle')!.getAttribute('title')).toBe('Open (Alt-click for the whole branch)');
  });
});

describe('createExplainTree: pointer and caret', () => {
  const source = 'ab|cd';
  const rows = (): ExplainRow[] => [
    parent(0, 5, 'either', [parent(0, 2, 'first', [leaf(0, 2, 'ab')]), parent(3, 5, 'second', [leaf(3, 5, 'cd')])]),
  ];

  it('hovers, selects and marks the active line by the selection', () => {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(rows(), source);
    lineAt('ab').querySelector('.tree-label')!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    element.dispatchEvent(new MouseEvent('mouseleave'));
    expect(calls.hover).toEqual([{ start: 0, end: 2 }, null]);
    lineAt('cd').click();
    expect(calls.select).toEqual([{ start: 3, end: 5 }]);
    const activeAt = (start: number, end: number) => {
      tree.markActive(start, end);
      return element.querySelector('.active .tree-label')?.textContent ?? null;
    };
    expect(activeAt(3, 5)).toBe('second');
    expect(activeAt(3, 3)).toBe('cd');
    expect(activeAt(2, 2)).toBe('either');
    expect(activeAt(5, 5)).toBeNull();
  });

  it('scrolls the active line into view unless told not to', () => {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(rows(), source);
    const scrolled: Element[] = [];
    HTMLElement.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    tree.markActive(0, 2, false);
    expect(scrolled).toEqual([]);
    tree.markActive(3, 5);
    expect(scrolled).toEqual([lineAt('second')]);
  });

  it('marks the construct that starts where the caret is, not the one that ends there', () => {
    const pattern = 'ab\\d';
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(explainPattern(parsePattern(pattern, '', 'javascript'), '', 'javascript', pattern), pattern);
    tree.markActive(2, 2);
    expect(element.querySelector('.active')!.getAttribute('data-badge')).toBe('shorthand');
  });
});

describe('createExplainTree: dragging', () => {
  const source = 'a(bc)+d';
  const rows = (): ExplainRow[] => [
    leaf(0, 1, 'a'),
    { ...parent(1, 6, 'group', [leaf(2, 4, 'bc'), leaf(5, 6, 'plus', 'quantifier')]) },
    leaf(6, 7, 'd'),
  ];

  function dragEvent(type: string, target: Element, init: { clientY?: number; altKey?: boolean; payload?: string } = {}) {
    const data = new Map<string, string>();
    if (init.payload) data.set(spanType, init.payload);
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientY: init.clientY ?? 0, altKey: init.altKey ?? false });
    Object.defineProperty(event, 'dataTransfer', {
      value: { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? '', effectAllowed: '', dropEffect: '' },
    });
    target.dispatchEvent(event);
    return { event, data };
  }

  function setUp() {
    const tree = createExplainTree(element, callbacks, whole);
    tree.render(rows(), source);
    // Every line is 10 px high from y = 0.
    for (const l of lines()) l.getBoundingClientRect = () => ({ top: 0, height: 10, bottom: 10, left: 0, right: 0, width: 0, x: 0, y: 0, toJSON() {} });
    return tree;
  }

  it('carries the span and its text, and moves it before or after the target line', () => {
    setUp();
    const { data } = dragEvent('dragstart', lineAt('group'));
    expect(JSON.parse(data.get(spanType)!)).toEqual({ start: 1, end: 6, quantifier: false });
    expect(data.get('text/plain')).toBe('(bc)+');
    expect(lineAt('group').parentElement!.classList.contains('dragging')).toBe(true);
    const over = dragEvent('dragover', lineAt('d'), { clientY: 8 });
    expect(over.event.defaultPrevented).toBe(true);
    expect(lineAt('d').classList.contains('drop-after')).toBe(true);
    dragEvent('drop', lineAt('a'), { clientY: 2, altKey: true });
    expect(calls.move).toEqual([[{ start: 1, end: 6, quantifier: false }, 0, true]]);
    dragEvent('dragend', lineAt('group'));
    expect(element.querySelector('.dragging, .drop-before, .drop-after')).toBeNull();
    expect(calls.hover.at(-1)).toBeNull();
  });

  it('refuses a drop inside the dragged span and a non-quantifier on a quantifier line', () => {
    setUp();
    dragEvent('dragstart', lineAt('group'));
    for (const [label, y] of [['bc', 2], ['bc', 8], ['plus', 2]] as const) {
      const { event } = dragEvent('dragover', lineAt(label), { clientY: y });
      expect(event.defaultPrevented, `${label} at ${y}`).toBe(false);
    }
    expect(element.querySelector('.drop-before, .drop-after')).toBeNull();
    // Just before the dragged line itself is accepted.
    expect(dragEvent('dragover', lineAt('group'), { clientY: 2 }).event.defaultPrevented).toBe(true);
    dragEvent('dragend', lineAt('group'));
    dragEvent('dragstart', lineAt('plus'));
    expect(dragEvent('dragover', lineAt('plus'), { clientY: 8 }).event.defaultPrevented).toBe(true);
  });

  it('acts on the span it started dragging, never on a dropped payload', () => {
    setUp();
    dragEvent('drop', lineAt('a'), { payload: JSON.stringify({ start: 0, end: 7, quantifier: false }) });
    expect(calls.move).toEqual([]);
    dragEvent('dragstart', lineAt('d'));
    dragEvent('drop', lineAt('a'), { clientY: 2, payload: JSON.stringify({ start: 0, end: 7, quantifier: false }) });
    expect(calls.move).toEqual([[{ start: 6, end: 7, quantifier: false }, 0, false]]);
  });

  it('draws nothing draggable when dragging is off', () => {
    const tree = createExplainTree(element, callbacks, { ...whole, draggable: false });
    tree.render(rows(), source);
    expect(lines().some((l) => l.hasAttribute('draggable'))).toBe(false);
  });
});
