// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { TestCases, TestDetail } from '../../files/records';
import type { GroupInfo } from '../../flavors/tree';
import type { DetailRun } from '../../workbench/run/run-loop';
import { createTestsPanel, emitTestCases, testMark, type TestKind } from './tests-panel';
import { createTestsTool } from './side-tools';
import { createPageStore } from '../../workbench/state/store';
import { createCommandTable, type PageCommands, type PageCommandTable } from '../../workbench/state/commands';
import type { PageState } from '../../workbench/workspace/page-state';

const run = (over: Partial<DetailRun> = {}): DetailRun => ({ match: null, replaced: null, replacing: false, ...over });
const groupRun = (groups: { index: number; name?: string; start: number; end: number }[], replaced: string | null = null, replacing = false) =>
  run({ match: { start: 0, end: 9, groups }, replaced, replacing });

describe('marks and failure reasons', () => {
  const rows: [string, TestKind, string, { start: number; end: number } | null | undefined, TestDetail | null, DetailRun | undefined, string, string][] = [
    // kind, text, first match, detail, detail run → state, label
    ['not in the last results', 'match', 'abc', undefined, null, undefined, 'idle', 'Not run yet'],
    ['the empty string should match, and is matched', 'match', '', { start: 0, end: 0 }, null, undefined, 'pass', 'Passes: found “” at 0'],
    ['the empty string should not match, and is matched', 'noMatch', '', { start: 0, end: 0 }, null, undefined, 'fail', 'Fails: found “” at 0'],
    ['the empty string should not match, and is not', 'noMatch', '', null, null, undefined, 'pass', 'Passes: no match'],
    ['should match, no match', 'match', 'abc', null, null, undefined, 'fail', 'Fails: no match'],
    ['should not match, no match', 'noMatch', 'abc', null, null, undefined, 'pass', 'Passes: no match'],
    ['should not match, found at 3', 'noMatch', 'xyzabc', { start: 3, end: 5 }, null, undefined, 'fail', 'Fails: found “ab” at 3'],
    ['should match, plain', 'match', 'xabc', { start: 1, end: 3 }, null, undefined, 'pass', 'Passes: found “ab” at 1'],
    ['whole asked, part matched: fails before any run', 'match', 'xab', { start: 1, end: 3 }, { whole: true, groups: { 1: 'x' } }, undefined, 'fail', 'Fails: the match "ab" isn’t the whole string'],
    ['whole and found both fail, in order', 'match', 'xab', { start: 1, end: 3 }, { whole: true, found: 'xab' }, undefined, 'fail', 'Fails: the match "ab" isn’t the whole string; it found "ab", not "xab"'],
    ['found as asked', 'match', 'ab', { start: 0, end: 2 }, { whole: true, found: 'ab' }, undefined, 'pass', 'Passes: found “ab” at 0, as asked'],
    ['a line feed is quoted as \\n', 'match', 'a\nb', { start: 0, end: 3 }, { found: 'a b' }, undefined, 'fail', 'Fails: it found "a\\nb", not "a b"'],
    ['group asked, run not come', 'match', 'ab', { start: 0, end: 2 }, { groups: { 1: 'x' } }, undefined, 'idle', 'Checking its groups and replacement…'],
    ['group 1 took no part', 'match', 'ab', { start: 0, end: 2 }, { groups: { 1: 'x' } }, groupRun([]), 'fail', 'Fails: group 1 took no part, not "x"'],
    ['run found nothing: every group took no part', 'match', 'ab', { start: 0, end: 2 }, { groups: { 1: 'x' } }, run(), 'fail', 'Fails: group 1 took no part, not "x"'],
    ['named group differs', 'match', 'ab', { start: 0, end: 2 }, { groups: { year: 'b' } }, groupRun([{ index: 1, name: 'year', start: 0, end: 1 }]), 'fail', 'Fails: group “year” is "a", not "b"'],
    ['groups as asked; empty values ask nothing', 'match', 'ab', { start: 0, end: 2 }, { groups: { 1: 'a', 2: '' } }, groupRun([{ index: 1, start: 0, end: 1 }]), 'pass', 'Passes: found “ab” at 0, as asked'],
    ['replaced while Replace is off', 'match', 'ab', { start: 0, end: 2 }, { replaced: 'X' }, run({ match: { start: 0, end: 2, groups: [] } }), 'fail', 'Fails: turn Replace on to check the replacement'],
    ['replaced differs', 'match', 'ab', { start: 0, end: 2 }, { replaced: 'X' }, groupRun([], 'Y', true), 'fail', 'Fails: replacing gives "Y", not "X"'],
    ['an empty replaced is asked and a null result reads as empty', 'match', 'ab', { start: 0, end: 2 }, { replaced: '' }, groupRun([], null, true), 'pass', 'Passes: found “ab” at 0, as asked'],
  ];
  it.each(rows)('%s', (_, kind, text, outcome, detail, detailRun, state, label) => {
    expect(testMark(kind, text, outcome, detail, detailRun)).toEqual({ state, label });
  });
});

describe('emitted TestCases', () => {
  it.each<[string, string[], (TestDetail | null)[], TestCases]>([
    ['no detail asks anything: no details', ['a', 'b'], [null, { groups: { 1: '' } }], { match: ['a', 'b'], noMatch: ['n'] }],
    ['empty details written as null', ['a', 'b'], [{ found: '' }, { whole: true }], { match: ['a', 'b'], noMatch: ['n'], details: [null, { whole: true }] }],
    ['an empty replaced still asks', ['a'], [{ replaced: '' }], { match: ['a'], noMatch: ['n'], details: [{ replaced: '' }] }],
  ])('%s', (_, match, details, expected) => {
    const emitted = emitTestCases(match, ['n'], details);
    expect(emitted).toEqual(expected);
    expect(emitted.match).not.toBe(match);
  });
});

function panel(initial: TestCases, groups: GroupInfo[] = [{ number: 1 }]) {
  document.body.innerHTML = '<div id="tests-panel"></div>';
  const changes: TestCases[] = [];
  const summaries: [number, number][] = [];
  const current = { groups };
  const element = document.getElementById('tests-panel')!;
  // The cases as the page's state holds them: each edit's cases replace them, and the ones replaced stay as they were.
  let cases = initial;
  const frozen = (given: TestCases) => structuredClone(given);
  const held: { cases: TestCases; copy: TestCases }[] = [];
  const tests = createTestsPanel(element, {
    cases: () => cases,
    groups: () => current.groups,
    onChange: (next) => {
      changes.push(next);
      held.push({ cases, copy: frozen(cases) });
      cases = next;
    },
    onSummary: (passed, total) => summaries.push([passed, total]),
  });
  /** The state's cases set anew, as a workspace applied sets them. */
  const set = (next: TestCases) => {
    cases = next;
    tests.casesSet();
  };
  /** Whether every case the state held before an edit is as it was. */
  const unchanged = () => held.every(({ cases: was, copy }) => JSON.stringify(was) === JSON.stringify(copy));
  const inputs = (kind: 'match' | 'noMatch') =>
    [...element.querySelectorAll<HTMLInputElement>(`[data-kind="${kind}"] .tests-row .tests-input`)];
  const rows = () => [...element.querySelectorAll<HTMLElement>('.tests-row')];
  const items = () => [...element.querySelectorAll<HTMLElement>('[data-kind="match"] .tests-item')];
  const enter = (input: HTMLInputElement) => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  return { tests, set, unchanged, element, changes, summaries, current, inputs, rows, items, enter };
}

describe('the panel', () => {
  beforeEach(() => document.body.replaceChildren());

  it('starts idle, marks each string after a run, and sums passed of total; no strings give 0 of 0', () => {
    const p = panel({ match: ['ab', 'cd'], noMatch: ['xab'] });
    expect(p.rows().map((r) => r.querySelector('.tests-status')!.textContent)).toEqual(['·', '·', '·']);
    p.tests.update([{ start: 0, end: 2 }, null, { start: 1, end: 3 }]);
    expect(p.rows().map((r) => [r.dataset.state, r.querySelector('.tests-status')!.textContent])).toEqual([['pass', '✓'], ['fail', '✗'], ['fail', '✗']]);
    expect(p.rows()[2].title).toBe('Fails: found “ab” at 1');
    expect(p.summaries.at(-1)).toEqual([1, 3]);
    p.tests.update(null);
    expect(p.rows()[0].title).toBe('The pattern can’t run right now');
    expect(p.summaries.at(-1)).toEqual([0, 0]);
    p.tests.update([null, null, null]);
    p.set({ match: ['other'], noMatch: [] });
    expect(p.rows()[0].title).toBe('Not run yet');
    p.set({ match: [], noMatch: [] });
    p.tests.update([]);
    expect(p.summaries.at(-1)).toEqual([0, 0]);
  });

  it('a row Enter adds is empty and counts neither way until something is typed in it', () => {
    const p = panel({ match: ['ab', 'cd', 'ef'], noMatch: [] });
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 2 }, { start: 0, end: 2 }]);
    expect(p.summaries.at(-1)).toEqual([3, 3]);
    p.enter(p.inputs('match')[2]);
    // The run that follows sends the empty string too: it matches nothing there.
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 2 }, { start: 0, end: 2 }, null]);
    expect(p.rows()[3].dataset.state).toBe('idle');
    expect(p.rows()[3].title).toBe('Empty: type a string to check it');
    expect(p.summaries.at(-1)).toEqual([3, 3]);
    p.inputs('match')[3].value = 'gh';
    p.inputs('match')[3].dispatchEvent(new Event('input'));
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 2 }, { start: 0, end: 2 }, null]);
    expect(p.summaries.at(-1)).toEqual([3, 4]);
  });

  it('an empty string the user keeps is a test: checked, counted and handed out; a row never written in is none', () => {
    const p = panel({ match: ['ab'], noMatch: [''] });
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 0 }]);
    expect(p.rows()[1].title).toBe('Fails: found “” at 0');
    expect(p.summaries.at(-1)).toEqual([1, 2]);
    // Add makes a row not written yet: it is neither checked, counted nor handed out.
    p.element.querySelector<HTMLButtonElement>('[data-kind="noMatch"] .tests-add')!.click();
    expect(p.changes.at(-1)).toEqual({ match: ['ab'], noMatch: [''] });
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 0 }, { start: 0, end: 0 }]);
    expect(p.rows()[2].title).toBe('Empty: type a string to check it');
    expect(p.summaries.at(-1)).toEqual([1, 2]);
    // Written in and emptied again, it is the empty string, meant.
    const added = p.inputs('noMatch')[1];
    for (const value of ['x', '']) {
      added.value = value;
      added.dispatchEvent(new Event('input'));
    }
    expect(p.changes.at(-1)).toEqual({ match: ['ab'], noMatch: ['', ''] });
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 0 }, { start: 0, end: 0 }]);
    expect(p.rows()[2].title).toBe('Fails: found “” at 0');
    expect(p.summaries.at(-1)).toEqual([1, 3]);
    // Rows before an unwritten one come and go; it stays unwritten where it moves.
    p.enter(p.inputs('match')[0]);
    p.items()[0].querySelector<HTMLButtonElement>('.tests-remove')!.click();
    expect(p.tests.strings()).toEqual(['', '', '']);
    expect(p.changes.at(-1)).toEqual({ match: [], noMatch: ['', ''] });
  });

  it('a row whose string or detail changed shows that it is checked again until its run answers', () => {
    const p = panel({ match: ['ab', 'cd'], noMatch: [], details: [{ groups: { 1: 'a' } }, null] });
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 2 }]);
    p.tests.setRun(0, groupRun([{ index: 1, start: 0, end: 1 }]));
    expect(p.rows().map((r) => r.title)).toEqual(['Passes: found “ab” at 0, as asked', 'Passes: found “cd” at 0']);
    p.items()[0].querySelector<HTMLButtonElement>('.tests-more')!.click();
    const group = [...p.element.querySelectorAll('.tests-detail-field')][1].querySelector('input')!;
    group.value = 'ab';
    group.dispatchEvent(new Event('input'));
    expect(p.rows()[0].dataset.state).toBe('idle');
    expect(p.rows()[0].title).toBe('Checking its groups and replacement…');
    p.inputs('match')[1].value = 'cde';
    p.inputs('match')[1].dispatchEvent(new Event('input'));
    expect(p.rows()[1].title).toBe('Not run yet');
    p.tests.update([{ start: 0, end: 2 }, { start: 0, end: 3 }]);
    p.tests.setRun(0, groupRun([{ index: 1, start: 0, end: 1 }]));
    expect(p.rows().map((r) => r.title)).toEqual(['Fails: group 1 is "a", not "ab"', 'Passes: found “cde” at 0']);
  });

  it('typing changes the string without rebuilding the list; outside text stays text', () => {
    const p = panel({ match: ['<b>x</b>'], noMatch: [] });
    expect(p.element.querySelector('b')).toBeNull();
    expect(p.inputs('match')[0].value).toBe('<b>x</b>');
    const row = p.rows()[0];
    p.inputs('match')[0].value = 'typed';
    p.inputs('match')[0].dispatchEvent(new Event('input'));
    expect(p.rows()[0]).toBe(row);
    expect(p.changes.at(-1)).toEqual({ match: ['typed'], noMatch: [] });
  });

  it('Enter in the second string while the third’s editor is open moves that editor to the fourth, and detailRuns follows', () => {
    const p = panel({ match: ['a', 'b', 'c'], noMatch: [], details: [null, null, { groups: { 1: 'c' } }] });
    p.items()[2].querySelector<HTMLButtonElement>('.tests-more')!.click();
    expect(p.items()[2].querySelector('.tests-detail')).not.toBeNull();
    p.tests.update([{ start: 0, end: 1 }, { start: 0, end: 1 }, { start: 0, end: 1 }]);
    expect(p.tests.detailRuns()).toEqual([{ index: 2, text: 'c' }]);
    p.enter(p.inputs('match')[1]);
    expect(p.tests.strings()).toEqual(['a', 'b', '', 'c']);
    expect(p.items().map((item) => item.querySelector('.tests-detail') !== null)).toEqual([false, false, false, true]);
    expect(p.items()[3].querySelector('.tests-more')!.getAttribute('aria-expanded')).toBe('true');
    expect(document.activeElement).toBe(p.inputs('match')[2]);
    expect(p.tests.detailRuns()).toEqual([{ index: 3, text: 'c' }]);
    // The new row is not written yet: the tests handed out leave it out.
    expect(p.changes.at(-1)).toEqual({ match: ['a', 'b', 'c'], noMatch: [], details: [null, null, { groups: { 1: 'c' } }] });
    // The new string has no outcome yet; the moved ones keep theirs (the last waits for its run).
    expect(p.rows().map((r) => r.dataset.state)).toEqual(['pass', 'pass', 'idle', 'idle']);
    p.tests.setRun(3, groupRun([{ index: 1, start: 0, end: 0 }]));
    expect(p.rows()[3].title).toBe('Fails: group 1 is "", not "c"');
  });

  it('reads its strings from the state and hands each edit’s new cases to it, never changing the ones it held', () => {
    const p = panel({ match: ['a', 'b'], noMatch: ['n'], details: [{ whole: true }, null] });
    p.inputs('match')[1].value = 'bc';
    p.inputs('match')[1].dispatchEvent(new Event('input'));
    expect(p.changes.at(-1)).toEqual({ match: ['a', 'bc'], noMatch: ['n'], details: [{ whole: true }, null] });
    // A row not written yet keeps what its editor is given until its string is written.
    p.enter(p.inputs('match')[0]);
    p.items()[1].querySelector<HTMLButtonElement>('.tests-more')!.click();
    const whole = p.items()[1].querySelector<HTMLInputElement>('.tests-detail-check input')!;
    whole.checked = true;
    whole.dispatchEvent(new Event('change'));
    expect(p.changes.at(-1)).toEqual({ match: ['a', 'bc'], noMatch: ['n'], details: [{ whole: true }, null] });
    p.inputs('match')[1].value = 'x';
    p.inputs('match')[1].dispatchEvent(new Event('input'));
    expect(p.changes.at(-1)).toEqual({ match: ['a', 'x', 'bc'], noMatch: ['n'], details: [{ whole: true }, { whole: true }, null] });
    p.element.querySelector<HTMLButtonElement>('[data-kind="noMatch"] .tests-remove')!.click();
    expect(p.changes.at(-1)).toEqual({ match: ['a', 'x', 'bc'], noMatch: [], details: [{ whole: true }, { whole: true }, null] });
    expect(p.tests.strings()).toEqual(['a', 'x', 'bc']);
    expect(p.inputs('match').map((input) => input.value)).toEqual(['a', 'x', 'bc']);
    expect(p.unchanged()).toBe(true);
    // The state's cases set anew are drawn from the start, every editor closed.
    p.set({ match: ['z'], noMatch: [] });
    expect(p.inputs('match').map((input) => input.value)).toEqual(['z']);
    expect(p.element.querySelector('.tests-detail')).toBeNull();
    expect(p.tests.strings()).toEqual(['z']);
  });

  it('removing the string whose editor is open closes it; those after shift back', () => {
    const p = panel({ match: ['a', 'b', 'c'], noMatch: [] });
    p.items()[1].querySelector<HTMLButtonElement>('.tests-more')!.click();
    p.items()[2].querySelector<HTMLButtonElement>('.tests-more')!.click();
    p.items()[1].querySelector<HTMLButtonElement>('.tests-remove')!.click();
    expect(p.tests.strings()).toEqual(['a', 'c']);
    expect(p.items().map((item) => item.querySelector('.tests-detail') !== null)).toEqual([false, true]);
  });

  it('the detail editor writes the detail and marks the more button; group fields follow the pattern’s groups', () => {
    const p = panel({ match: ['a'], noMatch: [] }, [{ number: 1 }, { number: 2, name: 'year' }]);
    p.items()[0].querySelector<HTMLButtonElement>('.tests-more')!.click();
    const fields = () => [...p.element.querySelectorAll<HTMLElement>('.tests-detail-field')];
    expect(fields().map((f) => f.firstChild!.textContent)).toEqual(['Matches exactly', 'Group 1', 'Group “year”', 'Replaced']);
    const year = fields()[2].querySelector('input')!;
    year.value = '2024';
    year.dispatchEvent(new Event('input'));
    expect(p.changes.at(-1)!.details).toEqual([{ groups: { year: '2024' } }]);
    expect(p.element.querySelector('.tests-more')!.classList.contains('has-detail')).toBe(true);
    year.value = '';
    year.dispatchEvent(new Event('input'));
    expect(p.changes.at(-1)!.details).toBeUndefined();
    expect(p.element.querySelector('.tests-more')!.classList.contains('has-detail')).toBe(false);
    // A run with other groups redraws the open editor; with the same groups it does not.
    const editor = p.element.querySelector('.tests-detail');
    p.tests.update([null]);
    expect(p.element.querySelector('.tests-detail')).toBe(editor);
    p.current.groups = [{ number: 1 }];
    p.tests.update([null]);
    expect(fields().map((f) => f.firstChild!.textContent)).toEqual(['Matches exactly', 'Group 1', 'Replaced']);
    // The pattern read anew with no run after it (the run's answer came first): the open editor
    // follows its groups all the same, and stays as it is while they are the same.
    p.current.groups = [];
    p.tests.groupsChanged();
    expect(fields().map((f) => f.firstChild!.textContent)).toEqual(['Matches exactly', 'Replaced']);
    const drawn = p.element.querySelector('.tests-detail');
    p.tests.groupsChanged();
    expect(p.element.querySelector('.tests-detail')).toBe(drawn);
  });
});

describe('limits of the stored record', () => {
  beforeEach(() => document.body.replaceChildren());

  it('Enter and Add do nothing at 1,000 strings in a list', () => {
    const p = panel({ match: [], noMatch: Array.from({ length: 1_000 }, (_, i) => `n${i}`) });
    const add = p.element.querySelector<HTMLButtonElement>('[data-kind="noMatch"] .tests-add')!;
    expect(add.disabled).toBe(true);
    add.click();
    p.enter(p.inputs('noMatch')[5]);
    expect(p.tests.strings()).toHaveLength(1_000);
    expect(p.changes).toHaveLength(0);
    expect(p.element.querySelector<HTMLButtonElement>('[data-kind="match"] .tests-add')!.disabled).toBe(false);
  });

  it('inputs stop at 10,000 characters, and a longer paste is cut with a toast', () => {
    const p = panel({ match: ['abc'], noMatch: [] });
    const input = p.inputs('match')[0];
    expect(input.maxLength).toBe(10_000);
    input.setSelectionRange(1, 2);
    const paste = new Event('paste', { cancelable: true }) as Event & { clipboardData: unknown };
    Object.defineProperty(paste, 'clipboardData', { value: { getData: () => 'x'.repeat(9_998) + '😀' } });
    input.dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(true);
    // a + 9,998 x = 9,999 units; the emoji would split at the limit, so it goes whole.
    expect(p.changes.at(-1)!.match![0]).toBe('a' + 'x'.repeat(9_998));
    expect(document.querySelector('.toast')!.textContent).toBe('A test’s texts can be at most 10,000 characters each, so the rest was cut off.');
  });
});

describe('long lists', () => {
  beforeEach(() => document.body.replaceChildren());

  it('build the first block of rows at once and the others as they come near the view, with their marks', () => {
    let seen: ((entries: { isIntersecting: boolean; target: Element }[]) => void) | null = null;
    const observed: Element[] = [];
    const original = globalThis.IntersectionObserver;
    globalThis.IntersectionObserver = class {
      constructor(callback: typeof seen) {
        seen = callback;
      }
      observe(target: Element) {
        observed.push(target);
      }
      unobserve() {}
      disconnect() {
        observed.length = 0;
      }
    } as unknown as typeof IntersectionObserver;
    try {
      const p = panel({ match: Array.from({ length: 100 }, (_, i) => `m${i}`), noMatch: ['n'] });
      expect(p.element.querySelectorAll('.tests-item')).toHaveLength(41);
      expect(p.element.querySelectorAll('.tests-spacer')).toHaveLength(2);
      expect(p.inputs('match')).toHaveLength(40);
      p.tests.update([...Array.from({ length: 100 }, () => null), { start: 0, end: 1 }]);
      expect(p.summaries.at(-1)).toEqual([0, 101]);
      seen!([{ isIntersecting: true, target: observed[0] }]);
      expect(p.inputs('match')).toHaveLength(80);
      const row = p.items()[70].querySelector<HTMLElement>('.tests-row')!;
      expect(row.querySelector<HTMLInputElement>('.tests-input')!.value).toBe('m70');
      expect(row.title).toBe('Fails: no match');
      // Enter at the last built row builds the new one and focuses it.
      p.enter(p.inputs('match')[39]);
      expect(document.activeElement).toBe(p.items()[40].querySelector('.tests-input'));
      expect(p.tests.strings()[40]).toBe('');
    } finally {
      globalThis.IntersectionObserver = original;
    }
  });
});

describe('the Tests tab’s count', () => {
  beforeEach(() => document.body.replaceChildren());

  /** The Tests tab over the page's command table, with its count on the tab. */
  function tab(cases: TestCases) {
    document.body.innerHTML = '<span id="test-count" class="count"></span><div id="tests-panel"></div>';
    const commands: PageCommandTable = createCommandTable<PageCommands>();
    // The page's own store over the cases: an edit's run is let go.
    const store = createPageStore({ tests: cases } as PageState, commands);
    const { tests } = createTestsTool({ state: () => store.state, send: store.send, commands, groups: () => [] });
    commands.add('run', () => {});
    commands.open();
    const count = document.getElementById('test-count')!;
    const marks = () => [...document.querySelectorAll<HTMLElement>('.tests-row')].map((row) => row.title);
    const type = (kind: TestKind, index: number, value: string) => {
      const input = document.querySelectorAll<HTMLInputElement>(`[data-kind="${kind}"] .tests-input`)[index];
      input.value = value;
      input.dispatchEvent(new Event('input'));
    };
    return { tests, shown: () => `${count.textContent} ${count.className}`, marks, type, state: () => store.state };
  }

  it('counts a string not run yet, or being checked, neither as passing nor as failing, as its row says', () => {
    const t = tab({ match: ['foo'], noMatch: ['bar'] });
    t.tests.update([{ start: 0, end: 3 }, null]);
    expect(t.shown()).toBe('2/2 count pass');
    // The edit's run has not answered: the row waits, and so does the count.
    t.type('noMatch', 0, 'bar xfo');
    expect(t.marks()[1]).toBe('Not run yet');
    expect(t.shown()).toBe('1/2 count');
    t.tests.update([{ start: 0, end: 3 }, { start: 5, end: 7 }]);
    expect(t.shown()).toBe('1/2 count fail');
    // A failing row edited waits again; another that fails keeps the count failing.
    t.type('match', 0, 'fox');
    t.type('noMatch', 0, 'bar xfoo');
    expect(t.marks()).toEqual(['Not run yet', 'Not run yet']);
    expect(t.shown()).toBe('0/2 count');
    t.tests.update([null, { start: 5, end: 8 }]);
    expect(t.shown()).toBe('0/2 count fail');
    // What was typed is the state's.
    expect(t.state().tests).toEqual({ match: ['fox'], noMatch: ['bar xfoo'] });
  });

  it('counts a string whose groups are being checked neither way until its check answers', () => {
    const t = tab({ match: ['foo'], noMatch: [], details: [{ groups: { 1: 'oo' } }] });
    t.tests.update([{ start: 0, end: 3 }]);
    expect(t.marks()).toEqual(['Checking its groups and replacement…']);
    expect(t.shown()).toBe('0/1 count');
    t.tests.setRun(0, { match: { start: 0, end: 3, groups: [{ index: 1, start: 1, end: 3 }] }, replaced: null, replacing: false });
    expect(t.shown()).toBe('1/1 count pass');
  });
});
