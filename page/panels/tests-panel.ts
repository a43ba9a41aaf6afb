/**
 * The Tests tab: strings the pattern should match and strings it should not, each marked pass or
 * fail after every run, with the reason in the row's tooltip. A should-match string can ask more
 * of its match (the whole string, an exact text, group values, the replaced string). The panel
 * runs nothing itself: the run loop hands it each string's first match, and the main module runs
 * the strings that ask about groups or the replacement alone and hands their outcome in.
 *
 * Marks, failure reasons and the emitted `TestCases` are pure functions below the panel, so they
 * are tested without a DOM. Every text from a test enters the DOM as text.
 */
import { groupCountLimit, groupKeyLimit, recordLimits, type TestCases, type TestDetail } from '../../files/records';
import type { Span, TestOutcome } from '../../engines/contract';
import type { GroupInfo } from '../../flavors/tree';
import { cutTestTextMessage, cutToLength } from '../../workbench/run/entry-limits';
import type { DetailRun } from '../../workbench/run/run-loop';
import { showToast } from '../widgets/toast';
import { grouped } from '../../files/grouped';

/** The Tests panel over the cases the page's state holds, as the main module and the run loop reach it. */
export interface TestsPanel {
  /** The state's cases were set anew (a workspace loaded): they are drawn from the start, every detail editor closed. */
  casesSet(): void;
  /** The first match of each string after a run, aligned with `strings`; null when nothing can run. */
  update(results: readonly TestOutcome[] | null): void;
  /** The should-match strings that matched and whose details need a run of their own. */
  detailRuns(): { index: number; text: string }[];
  /** The outcome of one such run. */
  setRun(index: number, run: DetailRun): void;
  /** The pattern was read anew: an open detail editor shows the fields of its groups now. */
  groupsChanged(): void;
  /** Every should-match string, then every should-not-match string. */
  strings(): string[];
}

export type TestKind = 'match' | 'noMatch';
export type MarkState = 'pass' | 'fail' | 'idle';

/** One string's mark: its state and the sentence shown as its label and tooltip. */
export interface TestMark {
  state: MarkState;
  label: string;
}

const kinds: readonly TestKind[] = ['match', 'noMatch'];

const texts: Record<TestKind, { heading: string; add: string; placeholder: string }> = {
  match: { heading: 'Should match', add: '+ Add a string that should match', placeholder: 'text the pattern must find' },
  noMatch: {
    heading: 'Should not match',
    add: '+ Add a string that should not match',
    placeholder: 'text the pattern must not find',
  },
};

export const testsHint =
  'Each string is searched on its own, with the pattern as written. ⋯ on a string that should match asks more of it: ' +
  'the whole string, the exact match, its groups, or the replacement.';
export const notRunLabel = 'Not run yet';
export const cannotRunLabel = 'The pattern can’t run right now';
export const checkingLabel = 'Checking its groups and replacement…';
export const emptyLabel = 'Empty: type a string to check it';

const symbols: Record<MarkState, string> = { pass: '✓', fail: '✗', idle: '·' };

/** A text as JSON writes it: in straight double quotes, with JSON's escapes. */
export const quoted = (text: string): string => JSON.stringify(text);

/** True when the detail asks nothing beyond a match. */
export function isEmptyDetail(detail: TestDetail | null | undefined): boolean {
  if (!detail) return true;
  const groupAsked = Object.values(detail.groups ?? {}).some((value) => value !== '');
  return !detail.whole && !detail.found && detail.replaced === undefined && !groupAsked;
}

/** True when the detail can only be checked by running its string alone. */
export function needsRun(detail: TestDetail | null | undefined): boolean {
  if (!detail) return false;
  return detail.replaced !== undefined || Object.values(detail.groups ?? {}).some((value) => value !== '');
}

/** The group key of a group: its name when it has one, else its number. */
export const groupKey = (group: GroupInfo): string => group.name ?? String(group.number);

/** The groups whose values a stored test keeps: the first 100, with keys the record reader accepts. */
export function editableGroups(groups: readonly GroupInfo[]): GroupInfo[] {
  return groups.filter((group) => groupKey(group).length <= groupKeyLimit).slice(0, groupCountLimit);
}

/**
 * Why a should-match string whose first match is `match` fails its detail, in the order the
 * checks are made. The group and replacement checks wait for the string's own run.
 */
export function failureReasons(text: string, match: Span, detail: TestDetail | null, run: DetailRun | undefined): string[] {
  if (!detail) return [];
  const reasons: string[] = [];
  const found = text.slice(match.start, match.end);
  if (detail.whole && (match.start !== 0 || match.end !== text.length)) {
    reasons.push(`the match ${quoted(found)} isn’t the whole string`);
  }
  if (detail.found && detail.found !== found) reasons.push(`it found ${quoted(found)}, not ${quoted(detail.found)}`);
  if (!needsRun(detail) || !run) return reasons;
  for (const [key, expected] of Object.entries(detail.groups ?? {})) {
    if (expected === '') continue;
    const group = /^\d+$/.test(key)
      ? run.match?.groups.find((g) => g.index === Number(key))
      : run.match?.groups.find((g) => g.name === key);
    const shown = /^\d+$/.test(key) ? key : `“${key}”`;
    if (!group) reasons.push(`group ${shown} took no part, not ${quoted(expected)}`);
    else {
      const got = text.slice(group.start, group.end);
      if (got !== expected) reasons.push(`group ${shown} is ${quoted(got)}, not ${quoted(expected)}`);
    }
  }
  if (detail.replaced !== undefined) {
    if (!run.replacing) reasons.push('turn Replace on to check the replacement');
    else if (run.replacementError !== undefined) reasons.push(`the engine refuses the replacement (${run.replacementError})`);
    else if ((run.replaced ?? '') !== detail.replaced) {
      reasons.push(`replacing gives ${quoted(run.replaced ?? '')}, not ${quoted(detail.replaced)}`);
    }
  }
  return reasons;
}

/**
 * The mark of one string given its first match in the last results: `undefined` when the results
 * hold nothing for it (it was added since), null for no match.
 */
export function testMark(
  kind: TestKind,
  text: string,
  outcome: TestOutcome | undefined,
  detail: TestDetail | null = null,
  run?: DetailRun,
): TestMark {
  if (outcome === undefined) return { state: 'idle', label: notRunLabel };
  const where = (span: Span) => `found “${text.slice(span.start, span.end)}” at ${span.start}`;
  if (kind === 'noMatch' || outcome === null) {
    const passes = (kind === 'match') === (outcome !== null);
    return { state: passes ? 'pass' : 'fail', label: `${passes ? 'Passes' : 'Fails'}: ${outcome ? where(outcome) : 'no match'}` };
  }
  const reasons = failureReasons(text, outcome, detail, run);
  if (reasons.length > 0) return { state: 'fail', label: `Fails: ${reasons.join('; ')}` };
  if (needsRun(detail) && !run) return { state: 'idle', label: checkingLabel };
  return { state: 'pass', label: `Passes: ${where(outcome)}${isEmptyDetail(detail) ? '' : ', as asked'}` };
}

/** The `TestCases` the panel hands out: copies of the lists, `details` only when one asks something. */
export function emitTestCases(match: readonly string[], noMatch: readonly string[], details: readonly (TestDetail | null)[]): TestCases {
  const cases: TestCases = { match: [...match], noMatch: [...noMatch] };
  if (details.some((detail) => !isEmptyDetail(detail))) {
    cases.details = match.map((_, i) => (isEmptyDetail(details[i]) ? null : copyDetail(details[i]!)));
  }
  return cases;
}

function copyDetail(detail: TestDetail): TestDetail {
  return detail.groups ? { ...detail, groups: { ...detail.groups } } : { ...detail };
}

export interface TestsPanelOptions {
  /** The cases as the page's state holds them now. */
  cases(): TestCases;
  /** The pattern's capturing groups, read whenever the panel renders. */
  groups(): readonly GroupInfo[];
  /** The user edited the cases: these are the new ones, which the state holds from then on. */
  onChange(cases: TestCases): void;
  /**
   * The count after each refresh of the marks: the strings that pass, of all the strings, and those
   * that fail. A string not run yet or being checked is counted neither way, so `failed` can be less
   * than `total - passed`.
   */
  onSummary(passed: number, total: number, failed: number): void;
}

/**
 * One string's place in the list. Its item (input and buttons) is built with its block of rows
 * when the block comes near the panel's view: a thousand inputs, or even a thousand empty items,
 * hold the page for a long moment each time the panel is built, shown or hidden.
 */
interface RowView {
  item: HTMLElement | null;
  row: HTMLElement | null;
  mark: HTMLElement | null;
  /** The mark last computed, and the label last written to the row. */
  current: TestMark;
  shown: string;
}

/** Rows are built in blocks: the first block of each list at once, the others as they come within `nearView`. */
const blockRows = 40;
const nearView = '600px 0px';
/** The height an unbuilt row is given, in px (a row's own height). */
const rowHeight = 30;

type Results = Record<TestKind, (TestOutcome | undefined)[]>;

/** The strings written, in their lists, with a detail (or null) for each should-match string. */
interface Written {
  match: string[];
  noMatch: string[];
  details: (TestDetail | null)[];
}

/** Builds the Tests panel inside `element` over the state's cases and answers its operations. */
export function createTestsPanel(element: HTMLElement, options: TestsPanelOptions): TestsPanel {
  // The rows are the state's strings with, at their places, the rows Enter or Add made that nothing
  // was typed in yet: a string not written asks nothing, so it is neither checked, counted nor
  // handed to the state. An empty string the user leaves there is a test. What such a row's
  // detail editor was given waits with it (`drafts`) until its string is written.
  let unwritten: Record<TestKind, Set<number>> = { match: new Set(), noMatch: new Set() };
  let drafts = new Map<number, TestDetail | null>();
  let open = new Set<number>();
  let results: Results | null = null;
  // Until the first results arrive, every string is simply not run yet.
  let updated = false;
  let runs = new Map<number, DetailRun>();
  let signature = '';
  let views: Record<TestKind, RowView[]> = { match: [], noMatch: [] };

  const body = document.createElement('div');
  body.className = 'tests-body';
  const hint = document.createElement('p');
  hint.className = 'tests-hint';
  hint.textContent = testsHint;
  element.replaceChildren(body, hint);

  const signatureOf = (groups: readonly GroupInfo[]) => groups.map(groupKey).join('\u0000');

  /** The state's cases, as lists this panel may change to hand on (the state's own are never changed). */
  function written(): Written {
    const cases = options.cases();
    const match = [...(cases.match ?? [])];
    return { match, noMatch: [...(cases.noMatch ?? [])], details: match.map((_, i) => cases.details?.[i] ?? null) };
  }

  /** Each row's string: the state's, or an empty one where a row is not written yet. */
  function rowsOf(kind: TestKind): string[] {
    const strings = options.cases()[kind] ?? [];
    const rows: string[] = [];
    let next = 0;
    for (let row = 0; row < strings.length + unwritten[kind].size; row++) rows.push(unwritten[kind].has(row) ? '' : strings[next++]);
    return rows;
  }

  /** Each should-match row's detail: the state's, or the draft of a row not written yet. */
  function rowDetails(): (TestDetail | null)[] {
    const { details } = written();
    let next = 0;
    return rowsOf('match').map((_, row) => (unwritten.match.has(row) ? drafts.get(row) ?? null : details[next++]));
  }

  /** The place of a written row's string in its list of the state. */
  const placeOf = (kind: TestKind, row: number) => row - [...unwritten[kind]].filter((at) => at < row).length;

  /** The new cases go to the state. */
  function emit(next: Written = written()): void {
    options.onChange(emitTestCases(next.match, next.noMatch, next.details));
  }

  // Structural edits move the kept outcomes, detail runs, drafts and open editors with their strings.
  /** A new, unwritten row at `row`. */
  function insertAt(kind: TestKind, row: number): void {
    results?.[kind].splice(row, 0, undefined);
    unwritten[kind] = shifted(unwritten[kind], row, 1).add(row);
    if (kind !== 'match') return;
    open = shifted(open, row, 1);
    runs = shiftedRuns(runs, row, 1);
    drafts = shiftedRuns(drafts, row, 1);
  }

  /** Removes the row at `row`: the state's cases without its string, to hand on. */
  function removeAt(kind: TestKind, row: number): Written {
    const next = written();
    if (!unwritten[kind].delete(row)) {
      const place = placeOf(kind, row);
      next[kind].splice(place, 1);
      if (kind === 'match') next.details.splice(place, 1);
    }
    results?.[kind].splice(row, 1);
    unwritten[kind] = shifted(unwritten[kind], row, -1);
    if (kind === 'match') {
      open.delete(row);
      runs.delete(row);
      drafts.delete(row);
      open = shifted(open, row, -1);
      runs = shiftedRuns(runs, row, -1);
      drafts = shiftedRuns(drafts, row, -1);
    }
    return next;
  }

  /** The row's string typed: the state's cases with it, to hand on. A row not written yet is written now. */
  function typedAt(kind: TestKind, row: number, value: string): Written {
    const next = written();
    const place = placeOf(kind, row);
    if (unwritten[kind].delete(row)) {
      next[kind].splice(place, 0, value);
      if (kind === 'match') next.details.splice(place, 0, drafts.get(row) ?? null);
      drafts.delete(row);
    } else {
      next[kind][place] = value;
    }
    return next;
  }

  /** The row's detail changed: the state's cases with it, to hand on; a row not written yet keeps it as its draft. */
  function detailAt(row: number, detail: TestDetail): Written {
    const next = written();
    if (unwritten.match.has(row)) drafts.set(row, detail);
    else next.details[placeOf('match', row)] = detail;
    return next;
  }

  // Blocks out of view are built when they come near it (where the page can tell; else at once).
  const observer =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver((entries) => {
          for (const entry of entries) if (entry.isIntersecting) fill(entry.target as HTMLElement);
        }, { root: element, rootMargin: nearView })
      : null;
  const blockOf = new WeakMap<HTMLElement, { kind: TestKind; from: number; to: number }>();
  let spacers = new Map<string, HTMLElement>();
  let groupsNow: readonly GroupInfo[] = [];

  function render(focus?: { kind: TestKind; index: number }): void {
    groupsNow = options.groups();
    signature = signatureOf(groupsNow);
    views = { match: [], noMatch: [] };
    observer?.disconnect();
    spacers = new Map();
    body.replaceChildren(...kinds.map((kind) => section(kind)));
    refreshMarks();
    if (focus) {
      const view = views[focus.kind][focus.index];
      if (view && !view.item) fill(spacers.get(`${focus.kind}:${focus.index - (focus.index % blockRows)}`)!);
      view?.row?.querySelector<HTMLInputElement>('.tests-input')?.focus();
    }
  }

  function section(kind: TestKind): HTMLElement {
    const box = document.createElement('section');
    box.className = 'tests-section';
    box.dataset.kind = kind;
    const heading = document.createElement('h2');
    heading.className = 'explain-heading';
    heading.textContent = texts[kind].heading;
    const list = document.createElement('ul');
    list.className = 'tests-list';
    const count = rowsOf(kind).length;
    for (let i = 0; i < count; i++) views[kind].push({ item: null, row: null, mark: null, current: { state: 'idle', label: notRunLabel }, shown: '' });
    for (let from = 0; from < count; from += blockRows) {
      const to = Math.min(count, from + blockRows);
      const holdsOpen = kind === 'match' && [...open].some((at) => at >= from && at < to);
      if (!observer || from === 0 || holdsOpen) {
        list.append(...buildBlock(kind, from, to));
        continue;
      }
      const spacer = document.createElement('li');
      spacer.className = 'tests-spacer';
      spacer.setAttribute('aria-hidden', 'true');
      spacer.style.height = `${(to - from) * rowHeight}px`;
      blockOf.set(spacer, { kind, from, to });
      spacers.set(`${kind}:${from}`, spacer);
      observer.observe(spacer);
      list.append(spacer);
    }
    const add = document.createElement('button');
    add.type = 'button';
    add.className = 'tests-add';
    add.textContent = texts[kind].add;
    if (count >= recordLimits.tests) {
      add.disabled = true;
      add.title = `Each list holds at most ${grouped(recordLimits.tests)} strings.`;
    }
    add.addEventListener('click', () => {
      const rows = rowsOf(kind).length;
      if (rows >= recordLimits.tests) return;
      insertAt(kind, rows);
      render({ kind, index: rows });
      emit();
    });
    box.append(heading, list, add);
    return box;
  }

  function buildBlock(kind: TestKind, from: number, to: number): HTMLElement[] {
    const items: HTMLElement[] = [];
    const rows = rowsOf(kind);
    const details = kind === 'match' ? rowDetails() : [];
    for (let index = from; index < to; index++) {
      const view = views[kind][index];
      view.item = document.createElement('li');
      view.item.className = 'tests-item';
      build(view, kind, index, rows[index], details[index] ?? null);
      paint(view);
      items.push(view.item);
    }
    return items;
  }

  /** Builds the block a spacer stands for, in its place. */
  function fill(spacer: HTMLElement): void {
    const block = blockOf.get(spacer);
    if (!block || !spacer.isConnected) return;
    observer?.unobserve(spacer);
    spacer.replaceWith(...buildBlock(block.kind, block.from, block.to));
  }

  function build(view: RowView, kind: TestKind, index: number, text: string, detail: TestDetail | null): void {
    const li = view.item!;
    const row = document.createElement('div');
    row.className = 'tests-row';
    const mark = document.createElement('span');
    mark.className = 'tests-status';
    const input = textInput(text, texts[kind].placeholder, (value) => {
      const next = typedAt(kind, index, value);
      // The last outcome was another string's: the row waits for the run this edit starts.
      if (results) results[kind][index] = undefined;
      if (kind === 'match') runs.delete(index);
      emit(next);
      refreshMarks();
    });
    input.setAttribute('aria-label', `${texts[kind].heading}, string ${index + 1}`);
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      if (rowsOf(kind).length >= recordLimits.tests) return;
      insertAt(kind, index + 1);
      render({ kind, index: index + 1 });
      emit();
    });
    row.append(mark, input);
    let more: HTMLButtonElement | null = null;
    if (kind === 'match') {
      more = button('tests-more', '⋯', 'Ask more of it: the whole string, the exact match, its groups, the replacement');
      more.setAttribute('aria-label', 'More to check');
      more.setAttribute('aria-expanded', String(open.has(index)));
      more.classList.toggle('has-detail', !isEmptyDetail(detail));
      more.addEventListener('click', () => {
        if (!open.delete(index)) open.add(index);
        render();
      });
      row.append(more);
    }
    const remove = button('tests-remove', '×', 'Remove this string');
    remove.addEventListener('click', () => {
      // The state holds the string no more before the rows are drawn from it.
      emit(removeAt(kind, index));
      render();
    });
    row.append(remove);
    li.append(row);
    if (kind === 'match' && open.has(index)) li.append(detailEditor(index, detail, groupsNow, more!));
    view.row = row;
    view.mark = mark;
  }

  /** Writes a built row's mark when it changed. */
  function paint(view: RowView): void {
    if (!view.row || !view.mark || view.shown === view.current.label) return;
    const { state, label } = view.current;
    view.shown = label;
    view.mark.textContent = symbols[state];
    view.mark.setAttribute('aria-label', label);
    view.row.dataset.state = state;
    view.row.title = label;
  }

  function detailEditor(index: number, drawn: TestDetail | null, groups: readonly GroupInfo[], more: HTMLButtonElement): HTMLElement {
    const editor = document.createElement('div');
    editor.className = 'tests-detail';
    // The detail as drawn, then as each change in this editor left it.
    let current: TestDetail = drawn ?? {};
    const detail = () => current;
    const change = (next: TestDetail) => {
      current = next;
      more.classList.toggle('has-detail', !isEmptyDetail(next));
      // The string's own run answered another detail: what it now asks is checked by the next.
      runs.delete(index);
      emit(detailAt(index, next));
      refreshMarks();
    };
    const withField = <K extends keyof TestDetail>(key: K, value: TestDetail[K] | undefined): TestDetail => {
      const next: TestDetail = { ...detail() };
      if (value === undefined) delete next[key];
      else next[key] = value;
      return next;
    };

    const check = document.createElement('label');
    check.className = 'tests-detail-check';
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = detail().whole === true;
    box.addEventListener('change', () => change(withField('whole', box.checked ? true : undefined)));
    check.append(box, ' The match is the whole string');
    editor.append(check);

    editor.append(field('Matches exactly', 'the text the first match is', detail().found ?? '', (value) =>
      change(withField('found', value === '' ? undefined : value)),
    ));
    for (const group of editableGroups(groups)) {
      const key = groupKey(group);
      const caption = group.name === undefined ? `Group ${group.number}` : `Group “${group.name}”`;
      editor.append(field(caption, 'anything', detail().groups?.[key] ?? '', (value) => {
        const values = { ...(detail().groups ?? {}) };
        if (value === '') delete values[key];
        else values[key] = value;
        change(withField('groups', Object.keys(values).length > 0 ? values : undefined));
      }));
    }
    editor.append(field('Replaced', 'the string with the replacement made (Replace on)', detail().replaced ?? '', (value) =>
      change(withField('replaced', value === '' ? undefined : value)),
    ));
    return editor;
  }

  function field(caption: string, placeholder: string, value: string, changed: (value: string) => void): HTMLElement {
    const label = document.createElement('label');
    label.className = 'tests-detail-field';
    label.append(caption, textInput(value, placeholder, changed));
    return label;
  }

  function refreshMarks(): void {
    let passed = 0;
    let failed = 0;
    let total = 0;
    const details = rowDetails();
    for (const kind of kinds) {
      rowsOf(kind).forEach((text, index) => {
        const view = views[kind][index];
        const written = !unwritten[kind].has(index);
        const mark = !written
          ? { state: 'idle' as const, label: emptyLabel }
          : results
            ? testMark(kind, text, results[kind][index], kind === 'match' ? details[index] : null, runs.get(index))
            : { state: 'idle' as const, label: updated ? cannotRunLabel : notRunLabel };
        if (mark.state === 'pass') passed++;
        if (mark.state === 'fail') failed++;
        if (written) total++;
        if (!view) return;
        view.current = mark;
        paint(view);
      });
    }
    if (results) options.onSummary(passed, total, failed);
    else options.onSummary(0, 0, 0);
  }

  /** Draws an open detail editor anew where the pattern's groups changed since it was drawn. */
  function redrawForGroups(): boolean {
    if (open.size === 0 || signatureOf(options.groups()) === signature) return false;
    render();
    return true;
  }

  render();

  return {
    casesSet() {
      unwritten = { match: new Set(), noMatch: new Set() };
      drafts = new Map();
      open = new Set();
      runs = new Map();
      // The kept outcomes belong to the strings that were there: the new ones wait for their run.
      results = null;
      updated = false;
      render();
    },
    update(outcomes) {
      updated = true;
      if (outcomes === null) results = null;
      else {
        const split = rowsOf('match').length;
        results = { match: outcomes.slice(0, split), noMatch: outcomes.slice(split, split + rowsOf('noMatch').length) };
      }
      runs = new Map();
      if (!redrawForGroups()) refreshMarks();
    },
    groupsChanged() {
      redrawForGroups();
    },
    detailRuns() {
      if (!results) return [];
      const found: { index: number; text: string }[] = [];
      const details = rowDetails();
      rowsOf('match').forEach((text, index) => {
        if (needsRun(details[index]) && results!.match[index]) found.push({ index, text });
      });
      return found;
    },
    setRun(index, run) {
      runs.set(index, run);
      refreshMarks();
    },
    strings: () => [...rowsOf('match'), ...rowsOf('noMatch')],
  };
}

/** The positions at or after `from` moved by `by`. */
function shifted(positions: ReadonlySet<number>, from: number, by: number): Set<number> {
  return new Set([...positions].map((at) => (at >= from ? at + by : at)));
}

/** The entries at or after `from` moved by `by`. */
function shiftedRuns<T>(entries: ReadonlyMap<number, T>, from: number, by: number): Map<number, T> {
  return new Map([...entries].map(([at, entry]) => [at >= from ? at + by : at, entry]));
}

function button(className: string, text: string, title: string): HTMLButtonElement {
  const element = document.createElement('button');
  element.type = 'button';
  element.className = className;
  element.textContent = text;
  element.title = title;
  return element;
}

/**
 * A text input of a test, held to the record's limit: typing stops at it, and a paste that would
 * pass it is cut with a toast, so nothing entered here is dropped when the tests are read back.
 */
function textInput(value: string, placeholder: string, changed: (value: string) => void): HTMLInputElement {
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'tests-input';
  input.spellcheck = false;
  input.placeholder = placeholder;
  input.maxLength = recordLimits.testLength;
  input.value = value;
  input.addEventListener('input', () => changed(input.value));
  input.addEventListener('paste', (event) => {
    const pasted = event.clipboardData?.getData('text/plain');
    if (pasted === undefined) return;
    const from = input.selectionStart ?? input.value.length;
    const to = input.selectionEnd ?? from;
    const whole = input.value.slice(0, from) + pasted + input.value.slice(to);
    const cut = cutToLength(whole, recordLimits.testLength);
    if (cut === null) return;
    event.preventDefault();
    input.value = cut;
    const caret = Math.min(from + pasted.length, cut.length);
    input.setSelectionRange(caret, caret);
    changed(cut);
    showToast(cutTestTextMessage());
  });
  return input;
}
