// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadSettingsForTests } from '../host/settings';
import { createFakeShell } from '../../files/shell';
import { pageBody, quietWorker } from '../test-page';
import { startWorkbench } from '../workbench';
import { EditorView } from '@codemirror/view';
import { replaceWholeText } from './editors';
import { colourBy, colourPattern, packMarks, type ColourRequest } from './colour-marks';
import { decoratePacked, longColouring, marksAround, setColouringWorker, type ColouringWorker } from './colouring';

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

/** The colour marks an editor draws, as [from, to, class]. */
function colourMarks(view: EditorView): [number, number, string][] {
  const out: [number, number, string][] = [];
  for (const source of view.state.facet(EditorView.decorations)) {
    const set = typeof source === 'function' ? source(view) : source;
    for (const iter = set.iter(); iter.value; iter.next()) {
      const cls = (iter.value.spec as { class?: string }).class ?? '';
      if (cls.startsWith('rx-')) out.push([iter.from, iter.to, cls]);
    }
  }
  return out;
}

describe('a long pattern', () => {
  afterEach(() => setColouringWorker(null));

  it('is coloured in the worker while the page goes on, and only its marks around the view are drawn', async () => {
    const asked: ColourRequest[] = [];
    const answers: (() => void)[] = [];
    setColouringWorker(() => {
      const worker: ColouringWorker = {
        onmessage: null,
        onerror: null,
        terminate() {},
        postMessage(request) {
          asked.push(structuredClone(request));
          const marks = packMarks(colourBy(request.ask, request.text));
          answers.push(() => worker.onmessage?.({ data: { id: request.id, marks } }));
        },
      };
      return worker;
    });
    const bench = start();
    const view = bench.editors.pattern;
    const long = '(a|b)*'.repeat(longColouring / 6 + 1_000);
    let ticked = false;
    replaceWholeText(view, long);
    setTimeout(() => (ticked = true), 0);
    await vi.advanceTimersByTimeAsync(0);
    // The page went on, its timer fired, and nothing of the long text is coloured yet.
    expect(ticked).toBe(true);
    expect(asked.map((request) => [request.ask, request.text === long])).toEqual([[{ syntax: 'pattern', flavor: 'javascript', extended: false }, true]]);
    expect(colourMarks(view)).toEqual([]);
    // Not laid out here, the view is taken to be at the caret, at the end of the text.
    const around = colourPattern(long, 'javascript')
      .filter((mark) => mark.to > long.length - marksAround)
      .map((mark): [number, number, string] => [mark.from, mark.to, `rx-${mark.kind}`]);
    expect(around.length).toBeGreaterThan(marksAround / 4);
    answers.shift()!();
    // The first marks go in two tasks: the half of the stretch with the caret, then all of it.
    let drawn: [number, number, string][] = [];
    for (let step = 0; step < 50 && drawn.length === 0; step++) {
      await vi.advanceTimersToNextTimerAsync();
      drawn = colourMarks(view);
    }
    expect(drawn).toEqual(around.filter(([, to]) => to > long.length - marksAround / 2));
    await vi.advanceTimersByTimeAsync(100);
    expect(colourMarks(view)).toEqual(around);
    // Typing in it keeps the marks drawn, moved with the edit, until the worker answers again.
    view.dispatch({ changes: { from: 0, insert: 'x' } });
    expect(colourMarks(view)).toEqual(around.map(([from, to, cls]) => [from + 1, to + 1, cls]));
    expect(asked).toHaveLength(2);
    // A short text again is coloured at once, on the page.
    replaceWholeText(view, '(a)+');
    expect(colourMarks(view).map(([, , cls]) => cls)).toEqual(['rx-group', 'rx-group', 'rx-quant']);

    // While one colouring runs, the newest text of each editor waits: none is lost to another's.
    bench.selectTab('matches');
    document.getElementById('replace-toggle')!.click();
    bench.editors.replacement.contentDOM.blur();
    answers.shift()!();
    replaceWholeText(view, long);
    replaceWholeText(bench.editors.replacement, '$1'.repeat(longColouring / 2 + 1));
    replaceWholeText(view, long + 'x');
    while (answers.length > 0) {
      answers.shift()!();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(asked.slice(-3).map((request) => [request.ask.syntax, request.text.length])).toEqual([
      ['pattern', long.length],
      ['replacement', longColouring + 2],
      ['pattern', long.length + 1],
    ]);
    // Each "$1" is a mark: those of the stretch before the caret are drawn.
    expect(colourMarks(bench.editors.replacement).length).toBe(marksAround / 2);
    expect(colourMarks(view).length).toBeGreaterThan(marksAround / 4);
  });
});

describe('packed marks', () => {
  const text = String.raw`(?<y>\d{4})-[a-z]+|\bfoo.?`;
  const marks = colourPattern(text, 'pcre2');
  it.each([
    [0, text.length],
    [0, 1],
    [6, 9],
    [10, 18],
    [text.length - 1, text.length],
    [12, 12],
  ])('draw the same decorations as the whole list, over %i–%i', (from, to) => {
    const touching = marks.filter((mark) => mark.to > from && mark.from < to);
    const drawn: [number, number][] = [];
    for (const iter = decoratePacked(packMarks(marks), from, to).iter(); iter.value; iter.next()) drawn.push([iter.from, iter.to]);
    expect(drawn).toEqual(touching.map((mark) => [mark.from, mark.to]));
  });
});
