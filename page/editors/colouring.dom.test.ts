// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import { pageBody, quietWorker } from '../test-page';
import { startWorkbench } from '../workbench';
import { EditorSelection } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';
import { marksIn, setLintMarks } from '../run/marks';
import { replaceWholeText } from './editors';
import { clipped, windowFrom } from './shown-window';

function start() {
  document.body.innerHTML = pageBody;
  const bench = startWorkbench(createFakeShell({}, { isDesktop: false }), { makeWorker: quietWorker });
  bench.editors.pattern.contentDOM.blur();
  return bench;
}

/** The texts the editor shows with a mark class. */
const marked = (dom: HTMLElement, cls: string) => [...dom.querySelectorAll(`.${cls}`)].map((e) => e.textContent);

beforeEach(() => {
  localStorage.clear();
  reloadSettingsForTests();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('the editors colour as the flavor, the x flag and the escapes switch say', () => {
  it('colours the pattern as it is typed', () => {
    const bench = start();
    const dom = bench.editors.pattern.contentDOM;
    expect(marked(dom, 'rx-quant')).toEqual(['{2,}']);
    replaceWholeText(bench.editors.pattern, '(a)+\\d');
    expect(marked(dom, 'rx-group')).toEqual(['(', ')']);
    expect(marked(dom, 'rx-quant')).toEqual(['+']);
    expect(marked(dom, 'rx-escape')).toEqual(['\\d']);
  });

  it('swaps the reading with the flavor and the x flag', () => {
    const bench = start();
    const dom = bench.editors.pattern.contentDOM;
    replaceWholeText(bench.editors.pattern, 'a # b');
    bench.selectFlavor('pcre2');
    expect(marked(dom, 'rx-comment')).toEqual([]);
    const x = [...document.querySelectorAll<HTMLButtonElement>('#flags button')].find((b) => b.textContent === 'x')!;
    x.click();
    expect(marked(dom, 'rx-comment')).toEqual(['# b']);
    bench.selectFlavor('go');
    expect(marked(dom, 'rx-comment')).toEqual([]);
    bench.selectFlavor('posix-bre');
    replaceWholeText(bench.editors.pattern, 'a\\|b');
    expect(marked(dom, 'rx-anchor')).toEqual(['\\|']);
  });

  it('colours the replacement with the escapes switch', () => {
    const bench = start();
    document.getElementById('replace-toggle')!.click();
    // A focused editor in happy-dom re-enters its own update (see the workbench tests).
    bench.editors.replacement.contentDOM.blur();
    replaceWholeText(bench.editors.replacement, '$1\\n');
    const dom = bench.editors.replacement.contentDOM;
    expect(marked(dom, 'rx-group')).toEqual(['$1']);
    expect(marked(dom, 'rx-escape')).toEqual([]);
    document.getElementById('replace-escapes')!.click();
    expect(marked(dom, 'rx-escape')).toEqual(['\\n']);
  });
});

describe('a long pattern', () => {
  it('has the marks of the stretch the editor draws handed to it, every one there, and a short one all of its marks', () => {
    const bench = start();
    const view = bench.editors.pattern;
    const dom = view.contentDOM;
    const groups = windowFrom / 2;
    replaceWholeText(view, '(a)+'.repeat(groups));
    view.dispatch({ selection: EditorSelection.cursor(0) });
    setLintMarks(view, Array.from({ length: groups }, (_, i) => ({ start: i * 4, end: i * 4 + 3, message: 'here', severity: 'warning' as const })));
    // The editor draws a stretch of the line, not all of it.
    const drawn = view.visibleRanges;
    const last = drawn[drawn.length - 1].to;
    expect(drawn.length).toBe(1);
    expect(last).toBeLessThan(view.state.doc.length / 2);
    const at = (selector: string) => [...dom.querySelectorAll(selector)].map((node) => view.posAtDOM(node));
    // Every mark that reaches into the stretch, and nothing past it.
    const starts = Array.from({ length: Math.floor(last / 4) + 1 }, (_, i) => i * 4).filter((start) => start < last);
    expect(at('.rx-group')).toEqual(starts.flatMap((start) => [start, start + 2]).filter((at) => at < last));
    expect(at('.rx-quant')).toEqual(starts.map((start) => start + 3).filter((at) => at < last));
    expect(at('.lint')).toEqual(starts);
    // The sets handed to the editor hold those marks alone: three colours and a lint mark a group.
    const handed = view.state.facet(EditorView.decorations).map((set) => (typeof set === 'function' ? set(view) : set));
    expect(handed.reduce((sum, set) => sum + set.size, 0)).toBeLessThanOrEqual(4 * (starts.length + 1));
    // The editor's state keeps every finding.
    expect(marksIn(view.state, 'lint').size).toBe(groups);
    replaceWholeText(view, '(a)+'.repeat(100));
    expect(dom.querySelectorAll('.rx-group').length).toBe(200);
  });

  it('draws the marks of a set that touch the ranges given, a mark across two of them once', () => {
    const mark = Decoration.mark({ class: 'm' });
    const set = Decoration.set([mark.range(0, 10), mark.range(90, 210), mark.range(150, 160), mark.range(300, 310)]);
    const list = (drawn: DecorationSet) => {
      const out: [number, number][] = [];
      for (const cursor = drawn.iter(); cursor.value !== null; cursor.next()) out.push([cursor.from, cursor.to]);
      return out;
    };
    expect(list(clipped(set, [{ from: 50, to: 100 }, { from: 200, to: 250 }]))).toEqual([[90, 210]]);
    expect(list(clipped(set, [{ from: 0, to: 100 }, { from: 155, to: 400 }]))).toEqual([[0, 10], [90, 210], [150, 160], [300, 310]]);
  });
});
