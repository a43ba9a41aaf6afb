// The Benchmark dialog: the pattern and up to five alternatives, timed in the current engine or in
// every engine, on the text repeated as chosen. Cells run one after another in the dialog's own
// worker; every figure is the engine's own measurement.

import { createEngineClient, type EngineClient } from '../../engines/client';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import {
  formatDuration, formatRelative, letterOf, rankByMedian, repeatCap, repeatChoices, repeatText, timeQuery,
  type BenchmarkResult,
} from '../../workbench/compare/benchmark';
import { flavorsToRun, sourceForFlavor, type RunMode } from '../../workbench/compare/runs';
import { grouped, plural } from '../../workbench/compare/texts';
import { messageOf } from '../../engines/contract';

export const benchmarkLimit = 30_000;
export const maxPatterns = 6;

export interface BenchmarkOptions {
  pattern(): string;
  flavor(): FlavorId;
  flags(): string;
  doc(): string;
  /** The dialog's own engine client; one with the 30 s limit by default. */
  client?: EngineClient;
}

export interface BenchmarkDialog {
  open(): void;
  /** The dialog element (added to the document's body). */
  readonly element: HTMLDialogElement;
}

type Scope = 'this' | 'written' | 'converted';

const label = (flavor: FlavorId): string => flavorOf(flavor).label;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function makeOption(text: string, value: string, selected: boolean, disabled = false): HTMLOptionElement {
  const made = element('option', undefined, text);
  made.value = value;
  made.selected = selected;
  made.disabled = disabled;
  return made;
}

function button(text: string, className?: string): HTMLButtonElement {
  const made = element('button', className, text);
  made.type = 'button';
  return made;
}

/**
 * The choices of the Text select for a subject: the size each makes, counted as `repeatText` makes
 * it (each copy ends in a line feed), and whether the cap allows it. An empty text has nothing to repeat.
 */
export function repeatOptions(subject: string): { times: number; text: string; disabled: boolean }[] {
  const length = subject.length;
  const unit = subject.endsWith('\n') ? length : length + 1;
  const fit = Math.floor(repeatCap / unit);
  return repeatChoices.map((times) => {
    if (times === 1) return { times, text: `As it is (${plural(length, 'character')})`, disabled: false };
    const copies = Math.max(1, Math.min(times, fit));
    return { times, text: `${grouped(times)} times over (${plural(copies * unit, 'character')})`, disabled: length === 0 || fit < times };
  });
}

/** A cell's failure as the table says it. */
const failureText = (result: BenchmarkResult): string =>
  result.state === 'timeout' ? `Stopped after ${benchmarkLimit / 1000} s` : result.error ?? '';

/**
 * The table's rows: each ranked result, except that the failures of one engine that say the same
 * (an engine not in the build refuses every pattern alike) make one row naming all their patterns.
 */
export function mergedFailures(ranked: readonly BenchmarkResult[]): { result: BenchmarkResult; positions: number[] }[] {
  const rows: { result: BenchmarkResult; positions: number[] }[] = [];
  const failed = new Map<string, { result: BenchmarkResult; positions: number[] }>();
  for (const result of ranked) {
    if (result.state === 'ok') {
      rows.push({ result, positions: [result.pattern] });
      continue;
    }
    const key = JSON.stringify([result.flavor, failureText(result)]);
    const same = failed.get(key);
    if (same) same.positions.push(result.pattern);
    else {
      const row = { result, positions: [result.pattern] };
      failed.set(key, row);
      rows.push(row);
    }
  }
  return rows;
}

/** The fastest and the slowest of the timed runs: "2.9 – 4.1 ms", the unit once when both share it. */
export function formatSpread(min: number, max: number, resolution?: number): string {
  const low = formatDuration(min, resolution);
  const high = formatDuration(max, resolution);
  // Both below what the clock can tell: one figure says it.
  if (low === high) return low;
  const unit = / (\S+)$/.exec(low)?.[1];
  const shared = unit !== undefined && high.endsWith(` ${unit}`) && !low.startsWith('<') && !high.startsWith('<');
  return `${shared ? low.slice(0, -unit.length - 1) : low} – ${high}`;
}

export function createBenchmarkDialog(options: BenchmarkOptions): BenchmarkDialog {
  const client = options.client ?? createEngineClient(benchmarkLimit);
  let patterns: string[] = [options.pattern()];
  let counter = 0;
  let running = false;
  let results: BenchmarkResult[] = [];
  let scope: Scope = 'this';
  let times = 1;
  // What the shown table was made for.
  let tableFlavor: FlavorId = options.flavor();
  let tableEngines = 1;

  const dialog = element('dialog', 'dialog benchmark-dialog');
  dialog.id = 'benchmark-dialog';
  const form = element('form');
  form.method = 'dialog';
  const title = element('label', undefined, 'Benchmark');
  const hint = element(
    'p',
    'dialog-hint',
    'Time the pattern, and alternatives to it, on the text. Each runs once to warm up, then 5 times; the time is the middle one (the median), as the engine measures it.',
  );
  const list = element('ol', 'benchmark-patterns');
  const add = button('+ Add an alternative', 'link-button');
  const choices = element('div', 'benchmark-options');
  const scopeSelect = element('select', 'benchmark-scope');
  const repeatSelect = element('select', 'benchmark-repeat');
  const option = (caption: string, select: HTMLSelectElement) => {
    const span = element('span', 'benchmark-option');
    const wrap = element('label', 'dialog-check', caption + ' ');
    wrap.append(select);
    span.append(wrap);
    return span;
  };
  choices.append(option('Engines', scopeSelect), option('Text', repeatSelect));
  const status = element('p', 'dialog-hint benchmark-status');
  status.setAttribute('role', 'status');
  const area = element('div', 'benchmark-results');
  const buttons = element('div', 'dialog-buttons');
  const close = element('button', undefined, 'Close');
  close.type = 'submit';
  close.value = 'close';
  const run = button('Run', 'primary');
  buttons.append(close, run);
  form.append(title, hint, list, add, choices, status, area, buttons);
  dialog.append(form);
  document.body.append(dialog);

  scopeSelect.addEventListener('change', () => (scope = scopeSelect.value as Scope));
  repeatSelect.addEventListener('change', () => (times = Number(repeatSelect.value)));
  add.addEventListener('click', () => {
    patterns.push(patterns[patterns.length - 1] ?? '');
    drawList();
    list.querySelectorAll('input')[patterns.length - 1]?.focus();
  });
  run.addEventListener('click', () => {
    if (running) {
      stop();
      status.textContent = 'Stopped.';
    } else void start();
  });
  dialog.addEventListener('close', () => {
    if (running) stop();
  });

  function drawSelects(): void {
    const flavor = options.flavor();
    const scopes: [Scope, string][] = [
      ['this', `${label(flavor)}, the flavor you’re in`],
      ['written', 'Every engine, the patterns as written'],
      ['converted', 'Every engine, converted to each'],
    ];
    scopeSelect.replaceChildren(...scopes.map(([value, text]) => makeOption(text, value, value === scope)));
    const repeats = repeatOptions(options.doc());
    if (repeats.find((choice) => choice.times === times)?.disabled) times = 1;
    repeatSelect.replaceChildren(
      ...repeats.map((choice) => makeOption(choice.text, String(choice.times), choice.times === times, choice.disabled)),
    );
    scopeSelect.value = scope;
    repeatSelect.value = String(times);
  }

  function drawList(): void {
    list.replaceChildren(
      ...patterns.map((pattern, i) => {
        const item = element('li', 'benchmark-pattern');
        const letter = letterOf(i);
        item.append(element('span', 'benchmark-letter', letter));
        const input = element('input');
        input.type = 'text';
        input.value = pattern;
        input.spellcheck = false;
        input.autocomplete = 'off';
        input.setAttribute('autocapitalize', 'off');
        input.placeholder = i === 0 ? 'the pattern' : 'an alternative to time against it';
        input.setAttribute('aria-label', `Pattern ${letter}`);
        input.disabled = running;
        input.addEventListener('input', () => (patterns[i] = input.value));
        item.append(input);
        if (i > 0) {
          const remove = button('×', 'tests-remove');
          remove.title = 'Remove this alternative';
          remove.disabled = running;
          remove.addEventListener('click', () => {
            patterns.splice(i, 1);
            drawList();
          });
          item.append(remove);
        }
        return item;
      }),
    );
    add.hidden = patterns.length >= maxPatterns;
  }

  function setRunning(on: boolean): void {
    running = on;
    run.textContent = on ? 'Stop' : 'Run';
    add.disabled = on;
    scopeSelect.disabled = on;
    repeatSelect.disabled = on;
    for (const control of list.querySelectorAll<HTMLInputElement | HTMLButtonElement>('input, button')) control.disabled = on;
    if (!on) drawSelects();
  }

  function stop(): void {
    counter++;
    client.stop();
    setRunning(false);
  }

  async function start(): Promise<void> {
    const mine = ++counter;
    const flavor = options.flavor();
    const flags = options.flags();
    const chosen = patterns.map((pattern, position) => ({ pattern, position })).filter((entry) => entry.pattern !== '');
    if (chosen.length === 0) {
      status.textContent = 'Write a pattern to time.';
      return;
    }
    const engines = scope === 'this' ? [flavor] : flavorsToRun(flavor);
    const mode: RunMode = scope === 'converted' ? 'converted' : 'written';
    const { text, copies } = repeatText(options.doc(), times);
    tableFlavor = flavor;
    tableEngines = engines.length;
    results = [];
    drawTable();
    setRunning(true);
    const total = engines.length * chosen.length;
    for (const engine of engines) {
      for (const { pattern, position } of chosen) {
        status.textContent = `Running ${results.length + 1} of ${total}: ${letterOf(position)} in ${label(engine)}…`;
        let result: BenchmarkResult | null;
        try {
          const source = sourceForFlavor(mode, flavor, engine, pattern, flags);
          result = await timeQuery(
            { client, label: label(engine), current: () => counter === mine },
            { flavor: engine, source: source.source, flags: source.flags },
            text,
            position,
          );
        } catch (failure) {
          const message = messageOf(failure);
          result = { pattern: position, flavor: engine, state: 'error', error: `Couldn’t convert it: ${message}` };
        }
        if (counter !== mine || !result) return;
        results.push(result);
        drawTable();
      }
    }
    setRunning(false);
    const ok = results.filter((result) => result.state === 'ok').length;
    const failed = results.length - ok;
    const differing = area.querySelectorAll('.benchmark-matches.differs').length;
    status.textContent =
      `${plural(ok, 'run')} on ${plural(text.length, 'character')}` +
      (copies > 1 ? ` (the text ${grouped(copies)} times)` : '') +
      (failed > 0 ? `; ${failed} couldn’t run` : '') +
      (differing > 0 ? `; ${differing} found otherwise than ${label(tableFlavor)} (marked)` : '') +
      '.';
  }

  function drawTable(): void {
    const counts = new Map<number, number>();
    for (const result of results) if (result.flavor === tableFlavor && result.state === 'ok') counts.set(result.pattern, result.matches!);
    // Only the cells that found what the current flavor found are timed against each other.
    const ranked = rankByMedian(results, (result) => !findsOtherwise(result, counts.get(result.pattern)));
    const largest = Math.max(0, ...ranked.filter((r) => r.state === 'ok').map((r) => r.median!));
    const manyPatterns = patterns.length > 1;
    const manyEngines = tableEngines > 1;
    const table = element('table', 'benchmark-table');
    const head = element('tr');
    if (manyPatterns) head.append(element('th', undefined, 'Pattern'));
    if (manyEngines) head.append(element('th', undefined, 'Engine'));
    head.append(element('th', undefined, 'Time'), element('th', undefined, 'Fastest – slowest'), element('th'), element('th', undefined, 'Matches'));
    const thead = element('thead');
    thead.append(head);
    const tbody = element('tbody');
    for (const { result, positions } of mergedFailures(ranked)) {
      const row = element('tr');
      if (result.state === 'ok' && result.relative === 1) row.classList.add('fastest');
      if (result.state !== 'ok') row.classList.add('failed');
      if (manyPatterns) {
        const cell = element('td', 'benchmark-letter-cell', positions.map(letterOf).join(', '));
        cell.title = positions.map((at) => patterns[at] ?? '').join('\n');
        row.append(cell);
      }
      if (manyEngines) row.append(element('td', undefined, label(result.flavor as FlavorId)));
      if (result.state === 'ok') row.append(...okCells(result, ranked[0], largest, counts.get(result.pattern)));
      else {
        const cell = element('td', 'benchmark-error', failureText(result));
        cell.colSpan = 4;
        row.append(cell);
      }
      tbody.append(row);
    }
    table.append(thead, tbody);
    area.replaceChildren(table);
  }

  /** Whether an ok cell found another number of matches than the current flavor (`here`, when known) for its pattern. */
  function findsOtherwise(result: BenchmarkResult, here: number | undefined): boolean {
    return result.state === 'ok' && here !== undefined && here !== result.matches;
  }

  function okCells(result: BenchmarkResult, fastest: BenchmarkResult, largest: number, here: number | undefined): HTMLElement[] {
    const time = element('td', 'benchmark-time', formatDuration(result.median!, result.resolution));
    time.title =
      `Fastest of the 5 runs: ${formatDuration(result.min!, result.resolution)}; slowest: ${formatDuration(result.max!, result.resolution)}` +
      (result.repeat! > 1 ? ` (each run timed ${grouped(result.repeat!)} searches together)` : '');
    const spread = element('td', 'benchmark-spread', formatSpread(result.min!, result.max!, result.resolution));
    spread.title = time.title;
    const barCell = element('td', 'benchmark-bar-cell');
    const wrap = element('div', 'benchmark-bar-wrap');
    const track = element('div', 'benchmark-track');
    const bar = element('div', 'benchmark-bar');
    bar.style.width = `${largest === 0 ? 2 : Math.max(2, (result.median! / largest) * 100)}%`;
    track.append(bar);
    // A ratio is shown only between times the clock could tell: beside a "< …" it would be noise.
    const measured = (r: BenchmarkResult) => r.median! >= (r.resolution ?? 0) && r.median! > 0;
    const relative = element('span', 'benchmark-relative', result.relative === undefined ? '—' : formatRelative(result.relative));
    if (result.relative === undefined) {
      relative.title = `It found otherwise than ${label(tableFlavor)}, so its time isn’t ranked with theirs`;
    } else if (result.relative !== 1 && !(measured(result) && measured(fastest))) {
      relative.textContent = '—';
      relative.title = 'Too quick for the clock to tell how much slower than the fastest';
    }
    wrap.append(track, relative);
    barCell.append(wrap);
    const matches = element('td', 'benchmark-matches', `${grouped(result.matches!)}${result.truncated ? '+' : ''}`);
    if (result.truncated) matches.title = 'It stopped at the match limit, so its time is up to there';
    if (findsOtherwise(result, here)) {
      matches.classList.add('differs');
      matches.title = `${label(tableFlavor)} finds ${grouped(here!)}: this engine reads the pattern otherwise, so the times don’t compare like for like`;
    }
    return [time, spread, barCell, matches];
  }

  return {
    element: dialog,
    open() {
      const pattern = options.pattern();
      if (patterns[0] !== pattern) {
        patterns = [pattern];
        results = [];
        area.replaceChildren();
        status.textContent = '';
      }
      drawSelects();
      drawList();
      if (!dialog.open) {
        try {
          dialog.showModal();
        } catch {
          dialog.setAttribute('open', '');
        }
      }
      run.focus();
    },
  };
}
