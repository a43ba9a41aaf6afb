// The Debugger tab: steps through how the pattern runs over a short text of the user's own, with a
// summary, the places of the pattern where most steps went, play controls, the current step in
// words, the subject with the engine's position drawn into it, and a window of the step list.
// The steps come from the debug worker through its client; user text enters the DOM as text only.
import { createDebugClient, type DebugClient } from '../../engines/debug/debug-client';
import { errorResult, type DebugResult, type DebugStep, type StepKind } from '../../engines/debug/steps';
import { flavorOf, isFlavorId, type FlavorId } from '../../flavors/registry';
import type { Span } from '../../flavors/tree';
import { countOf, grouped } from '../../files/grouped';

/** UTF-16 units of the subject stepped through. */
export const subjectLimit = 100_000;
/** Steps per subject character above which a stopped run is called catastrophic. */
export const catastrophicRatio = 200;
/** Characters of text shown on each side of the current position (twice that without a step). */
export const contextChars = 400;
/** Rows in the step list's window. */
export const listRows = 120;
/** Play speeds, in steps per second. */
export const playSpeeds = [2, 5, 15, 50, 200, 1000] as const;
export const defaultSpeed = 15;
export const shortestTick = 16;
export const typingDelay = 250;
export const speedKey = 'glimmet:debug-speed';

export interface DebugMark {
  span: Span;
  kind: 'match' | 'fail' | 'backtrack';
}

/** What the main module gives the panel. */
export interface DebuggerHost {
  flavor(): FlavorId | string;
  pattern(): string;
  flags(): string;
  /** A text to step through when the subject is empty. */
  suggestSubject(): string;
  mark(mark: DebugMark | null): void;
}

export interface DebuggerPanel {
  refresh(): void;
  hide(): void;
}

export interface DebuggerPanelOptions {
  client?: DebugClient;
}

const icons: Record<StepKind, string> = { attempt: '→', match: '✓', fail: '✗', backtrack: '↩', success: '★', nomatch: '∅' };


/** `text` cut to at most `units` UTF-16 units, never between the two halves of a surrogate pair. */
export function cutAtCharacter(text: string, units: number): string {
  if (text.length <= units) return text;
  let end = Math.max(0, units);
  const unit = text.charCodeAt(end - 1);
  if (end > 0 && unit >= 0xd800 && unit <= 0xdbff) end--;
  return text.slice(0, end);
}

/** Where a stretch that should begin at `from` may begin without splitting a surrogate pair. */
function characterStart(text: string, from: number): number {
  const at = Math.max(0, from);
  const unit = text.charCodeAt(at);
  return at > 0 && unit >= 0xdc00 && unit <= 0xdfff && text.charCodeAt(at - 1) >= 0xd800 && text.charCodeAt(at - 1) <= 0xdbff ? at - 1 : at;
}

/** Line feeds as "↵" and tabs as "⇥", for showing text on one line. */
export function visible(text: string): string {
  return text.replace(/\n/g, '↵').replace(/\t/g, '⇥');
}

/** A label cut to `units` with "…". */
function cutLabel(text: string, units: number): string {
  const cut = cutAtCharacter(text, units);
  return cut.length < text.length ? `${cut}…` : cut;
}

/** The summary of a result; `subject` is the whole text in the box, `stepped` the part stepped through. */
export function summaryOf(result: DebugResult | null, flavor: string, optimized: boolean, subject: string, stepped: string): { text: string; kind: '' | 'ok' | 'error' } {
  if (result === null) return { text: 'Type a pattern to step through how it matches.', kind: '' };
  if (result.error !== undefined) return { text: result.error, kind: 'error' };
  const steps = result.steps.length;
  const backtracks = result.steps.filter((s) => s.kind === 'backtrack').length;
  const counts = `${countOf(steps, 'step')}, ${countOf(backtracks, 'backtrack')}`;
  let text: string;
  let kind: '' | 'ok' | 'error' = '';
  if (result.stopped) {
    const catastrophic = steps / Math.max(1, stepped.length) > catastrophicRatio;
    text = `Stopped after ${grouped(steps)} steps${
      catastrophic
        ? ': the pattern backtracks catastrophically on this text.'
        : ', the most the debugger records. Try a shorter text, or step through the part you’re interested in.'
    }`;
    kind = 'error';
  } else if (result.match) {
    const { start, end } = result.match;
    text = `Matched “${cutLabel(visible(stepped.slice(start, end)), 40)}” at ${start}–${end} after ${counts}.`;
    kind = 'ok';
  } else text = `No match, after ${counts}.`;
  if (flavor === 'pcre2') {
    text += optimized ? ' PCRE2’s own steps, as it runs.' : ' PCRE2’s own steps, without its optimizations.';
    if (result.differsFromPlain) {
      text += ' As it runs for real, with its optimizations, PCRE2 finds another match here (its backtracking verbs allow that): tick “With PCRE2’s optimizations” to step through that one.';
    }
  }
  if (result.engineDeparts) {
    text += ' JavaScriptCore’s own search departs from the language’s rules on this text (around characters above U+FFFF), so the match shown is the one it finds, not the one the steps lead to.';
  }
  if (subject.length > subjectLimit) text += ` Only the first ${grouped(subjectLimit)} characters are stepped through.`;
  return { text, kind };
}

/** The three pattern spans with the most steps (ties in order of first appearance), with their counts. */
export function hotSpans(steps: readonly DebugStep[]): { span: Span; count: number }[] {
  const counts = new Map<string, { span: Span; count: number; first: number }>();
  steps.forEach((step, k) => {
    if (!step.node || step.kind === 'attempt') return;
    const key = `${step.node.start}:${step.node.end}`;
    const entry = counts.get(key);
    if (entry) entry.count++;
    else counts.set(key, { span: step.node, count: 1, first: k });
  });
  return [...counts.values()]
    .sort((a, b) => b.count - a.count || a.first - b.first)
    .slice(0, 3)
    .map(({ span, count }) => ({ span, count }));
}

/** A step in words. */
export function stepWords(step: DebugStep, pattern: string): string {
  const node = step.node ? `“${cutLabel(pattern.slice(step.node.start, step.node.end), 24)}”` : '“”';
  switch (step.kind) {
    case 'attempt':
      return `Try a match starting at ${step.pos}`;
    case 'match':
      if (step.end === undefined || step.end === step.pos) return `${node} holds at ${step.pos}`;
      return `${node} matched ${Math.min(step.pos, step.end)}–${Math.max(step.pos, step.end)}`;
    case 'fail':
      return `${node} failed at ${step.pos}`;
    case 'backtrack':
      return `Backtrack to ${node}${step.note ? `: ${step.note}` : ''}`;
    case 'success':
      return `Match found: ${step.start}–${step.pos}`;
    default:
      return 'No match anywhere in the text';
  }
}

/** The stored play speed, or the default for anything else. */
export function storedSpeed(): number {
  try {
    const value = Number(localStorage.getItem(speedKey));
    return (playSpeeds as readonly number[]).includes(value) ? value : defaultSpeed;
  } catch {
    return defaultSpeed;
  }
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// The controls' icons are drawn, not typed: the fonts Debian installs have no ⏮, ⏭ or ⏸.
const iconPaths = {
  first: 'M3 3.5v9 M8.5 3.5L4 8l4.5 4.5z M13.5 3.5L9 8l4.5 4.5z',
  previous: 'M4.5 3.5v9 M12 3.5L6.5 8l5.5 4.5z',
  play: 'M5 3L12 8l-7 5z',
  pause: 'M5.5 3.5v9 M10.5 3.5v9',
  next: 'M4 3.5L9.5 8 4 12.5z M11.5 3.5v9',
  last: 'M2.5 3.5L7 8l-4.5 4.5z M7.5 3.5L12 8l-4.5 4.5z M13 3.5v9',
} as const;

type IconName = keyof typeof iconPaths;

/** Puts a control's icon in a button, named by its `data-icon`. */
function setIcon(target: HTMLButtonElement, name: IconName): void {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', iconPaths[name]);
  svg.append(path);
  target.replaceChildren(svg);
  target.dataset.icon = name;
}

function button(icon: IconName, title: string): HTMLButtonElement {
  const made = element('button', 'debug-button');
  made.type = 'button';
  made.title = title;
  made.setAttribute('aria-label', title);
  setIcon(made, icon);
  return made;
}

/** Builds the panel inside `root` (the element `debug-panel`) and answers its operations. */
export function createDebuggerPanel(root: HTMLElement, host: DebuggerHost, options: DebuggerPanelOptions = {}): DebuggerPanel {
  const client = options.client ?? createDebugClient();
  root.tabIndex = -1;

  const subject = element('textarea', 'debug-subject');
  subject.rows = 2;
  subject.spellcheck = false;
  subject.placeholder = 'Text to step through';
  subject.setAttribute('aria-label', 'Text to step through');

  const optimizedLabel = element('label', 'debug-optimized');
  const optimized = element('input', '');
  optimized.type = 'checkbox';
  optimizedLabel.title =
    'On, the steps PCRE2 takes as it runs: it skips starts it can tell won’t match, and makes some quantifiers possessive. Off, every step its matcher would take, which shows the backtracking.';
  optimizedLabel.append(optimized, ' With PCRE2’s optimizations');
  optimizedLabel.hidden = true;

  const summary = element('div', 'debug-summary');
  const hotspots = element('div', 'debug-hotspots');

  const controls = element('div', 'debug-controls');
  const first = button('first', 'First step');
  const previous = button('previous', 'Previous step (←)');
  const play = button('play', 'Play');
  const next = button('next', 'Next step (→)');
  const last = button('last', 'Last step');
  const speed = element('select', 'debug-speed');
  speed.title = 'Play speed';
  speed.setAttribute('aria-label', 'Play speed, in steps per second');
  for (const value of playSpeeds) {
    const option = element('option', '', `${value}/s`);
    option.value = String(value);
    speed.append(option);
  }
  let stepsPerSecond = storedSpeed();
  speed.value = String(stepsPerSecond);
  const slider = element('input', 'debug-slider');
  slider.type = 'range';
  slider.min = '0';
  slider.setAttribute('aria-label', 'Step');
  const counter = element('span', 'debug-counter');
  controls.append(first, previous, play, next, last, speed, slider, counter);

  const stepLine = element('div', 'debug-step');
  const textView = element('div', 'debug-text');
  textView.setAttribute('aria-label', 'Where the engine is in the text');
  const list = element('ol', 'debug-list');
  root.replaceChildren(subject, optimizedLabel, summary, hotspots, controls, stepLine, textView, list);

  let result: DebugResult | null = null;
  let resultPattern = '';
  let stepped = '';
  let index = 0;
  let typingTimer: ReturnType<typeof setTimeout> | undefined;
  let playTimer: ReturnType<typeof setInterval> | undefined;
  let lastTick = 0;
  let accumulated = 0;
  let runNumber = 0;
  /**
   * The question of the shown run (or the one under way). The workbench asks again after every
   * finished search; asking the engine the same again would only put the user back at step one.
   */
  let asked = '';
  /** The question whose answer is shown. */
  let shown = '';
  /** The last text the panel put in the subject itself; null once none. */
  let suggested: string | null = null;

  const steps = (): readonly DebugStep[] => result?.steps ?? [];

  function stopPlaying(): void {
    if (playTimer !== undefined) clearInterval(playTimer);
    playTimer = undefined;
    setIcon(play, 'play');
    play.title = 'Play';
    play.setAttribute('aria-label', 'Play');
  }

  function startTimer(): void {
    if (playTimer !== undefined) clearInterval(playTimer);
    lastTick = performance.now();
    accumulated = 0;
    playTimer = setInterval(tick, Math.max(shortestTick, 1000 / stepsPerSecond));
  }

  function tick(): void {
    const now = performance.now();
    accumulated += ((now - lastTick) * stepsPerSecond) / 1000;
    lastTick = now;
    const whole = Math.floor(accumulated);
    accumulated -= whole;
    if (whole > 0) go(index + whole);
    if (index >= steps().length - 1) stopPlaying();
  }

  function startPlaying(): void {
    if (steps().length === 0) return;
    if (index >= steps().length - 1) go(0);
    setIcon(play, 'pause');
    play.title = 'Pause';
    play.setAttribute('aria-label', 'Pause');
    startTimer();
  }

  function showSummary(): void {
    const flavor = host.flavor();
    const { text, kind } = summaryOf(result, flavor, optimized.checked, subject.value, stepped);
    summary.textContent = text;
    summary.classList.toggle('error', kind === 'error');
    summary.classList.toggle('ok', kind === 'ok');

    const all = steps();
    const spans = hotSpans(all);
    hotspots.replaceChildren();
    if (all.length > 50 && spans.length > 0) {
      hotspots.append(element('span', 'debug-hot-label', 'Most steps:'));
      for (const { span, count } of spans) {
        const hot = element('button', 'debug-hot', `${cutLabel(resultPattern.slice(span.start, span.end), 18)} ${Math.round((100 * count) / all.length)}%`);
        hot.type = 'button';
        hot.title = 'Show this part of the pattern';
        hot.addEventListener('click', () => host.mark({ span, kind: 'backtrack' }));
        hotspots.append(hot);
      }
    }
  }

  function showTextView(step: DebugStep | undefined): void {
    const text = stepped;
    if (!step) {
      textView.replaceChildren(visible(cutAtCharacter(text, 2 * contextChars)));
      return;
    }
    const head = step.kind === 'match' && step.end !== undefined ? step.end : step.pos;
    const low = Math.min(step.start, head);
    const high = Math.max(step.start, head);
    let tried = '';
    if (step.kind === 'fail' && step.pos < text.length) {
      const unit = text.charCodeAt(step.pos);
      tried = unit >= 0xd800 && unit <= 0xdbff && step.pos + 1 < text.length ? text.slice(step.pos, step.pos + 2) : text[step.pos];
    }
    const from = characterStart(text, low - contextChars);
    const afterStart = high + tried.length;
    const after = cutAtCharacter(text.slice(afterStart), contextChars);
    const parts: Node[] = [];
    if (from > 0) parts.push(element('span', 'debug-cut', '…'));
    parts.push(document.createTextNode(visible(text.slice(from, low))));
    parts.push(element('span', step.kind === 'success' ? 'debug-found' : 'debug-sofar', visible(text.slice(low, high))));
    const caret = element('span', `debug-caret ${step.kind}`);
    parts.push(caret);
    parts.push(element('span', 'debug-tried', visible(tried)));
    parts.push(document.createTextNode(visible(after)));
    if (afterStart + after.length < text.length) parts.push(element('span', 'debug-cut', '…'));
    textView.replaceChildren(...parts);
    caret.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }

  // The list's rows are made once and filled again on every move.
  const rows: { row: HTMLLIElement; icon: HTMLElement; words: HTMLElement }[] = [];
  for (let k = 0; k < listRows; k++) {
    const row = element('li', 'debug-row');
    const icon = element('span', 'debug-icon');
    const words = element('span', '');
    row.append(icon, words);
    row.addEventListener('click', () => go(Number(row.dataset.step)));
    rows.push({ row, icon, words });
  }

  function showList(): void {
    const all = steps();
    const firstRow = Math.max(0, index - listRows / 2);
    const shown = Math.max(0, Math.min(listRows, all.length - firstRow));
    list.start = firstRow + 1;
    for (let k = 0; k < shown; k++) {
      const step = all[firstRow + k];
      const { row, icon, words } = rows[k];
      row.className = `debug-row ${step.kind}${firstRow + k === index ? ' current' : ''}`;
      row.dataset.step = String(firstRow + k);
      icon.textContent = icons[step.kind];
      words.textContent = stepWords(step, resultPattern);
    }
    if (list.childElementCount !== shown) list.replaceChildren(...rows.slice(0, shown).map((r) => r.row));
    if (shown > 0 && index >= firstRow) rows[index - firstRow]?.row.scrollIntoView?.({ block: 'nearest' });
  }

  function showStep(): void {
    const all = steps();
    const has = all.length > 0;
    for (const control of [first, previous, play, next, last, slider]) control.disabled = !has;
    slider.max = String(Math.max(0, all.length - 1));
    slider.value = String(index);
    counter.textContent = has ? `${grouped(index + 1)} / ${grouped(all.length)}` : '';
    const step = has ? all[index] : undefined;
    stepLine.className = `debug-step${step ? ` ${step.kind}` : ''}`;
    stepLine.textContent = step ? stepWords(step, resultPattern) : '';
    showTextView(step);
    showList();
    host.mark(step?.node ? { span: step.node, kind: step.kind === 'fail' ? 'fail' : step.kind === 'backtrack' ? 'backtrack' : 'match' } : null);
  }

  function go(to: number): void {
    const count = steps().length;
    if (count === 0) return;
    index = Math.min(count - 1, Math.max(0, to));
    showStep();
  }

  function show(next: DebugResult | null, pattern: string): void {
    result = next;
    resultPattern = pattern;
    index = 0;
    showSummary();
    showStep();
  }

  function runNow(): void {
    clearTimeout(typingTimer);
    const pattern = host.pattern();
    const flavor = host.flavor();
    const text = cutAtCharacter(subject.value, subjectLimit);
    const question = { flavor, source: pattern, flags: host.flags(), text, optimized: optimized.checked };
    const key = JSON.stringify(question);
    // The same question as the shown run's (or the one under way) leaves the user at their step,
    // marked again in the pattern (hiding the tab took the mark away).
    if (key === asked) {
      if (shown === key) showStep();
      return;
    }
    asked = key;
    shown = '';
    stopPlaying();
    stepped = text;
    optimizedLabel.hidden = flavor !== 'pcre2';
    const number = ++runNumber;
    if (pattern === '') {
      client.cancel();
      show(null, pattern);
      return;
    }
    if (!isFlavorId(flavor) || !flavorOf(flavor).debugger) {
      client.cancel();
      const label = isFlavorId(flavor) ? flavorOf(flavor).label : flavor;
      show(
        errorResult(
          `The debugger steps through JavaScript and PCRE2 patterns; ${label} has no way to show its steps yet. Switch the flavor to one of those to step through a pattern that uses no ${label}-only syntax.`,
        ),
        pattern,
      );
      return;
    }
    summary.textContent = 'Stepping through…';
    summary.classList.remove('error', 'ok');
    void client.run(question).then((answer) => {
      if (number !== runNumber) return;
      // A run that failed is asked again next time: a worker that failed to load may load then.
      if (answer.error !== undefined) asked = '';
      else shown = key;
      show(answer, pattern);
    });
  }

  function runSoon(): void {
    clearTimeout(typingTimer);
    typingTimer = setTimeout(runNow, typingDelay);
  }

  first.addEventListener('click', () => go(0));
  previous.addEventListener('click', () => go(index - 1));
  next.addEventListener('click', () => go(index + 1));
  last.addEventListener('click', () => go(steps().length - 1));
  play.addEventListener('click', () => (playTimer !== undefined ? stopPlaying() : startPlaying()));
  slider.addEventListener('input', () => go(Number(slider.value)));
  speed.addEventListener('change', () => {
    stepsPerSecond = Number(speed.value);
    try {
      localStorage.setItem(speedKey, speed.value);
    } catch {
      // The speed is kept for this page's life only.
    }
    if (playTimer !== undefined) startTimer();
  });
  subject.addEventListener('input', runSoon);
  optimized.addEventListener('change', runNow);
  root.addEventListener('keydown', (event) => {
    if (event.target === subject || event.target === speed) return;
    const moves: Record<string, number | undefined> = { ArrowLeft: index - 1, ArrowRight: index + 1, PageUp: index - 50, PageDown: index + 50, Home: 0, End: steps().length - 1 };
    const to = moves[event.key];
    if (to === undefined || steps().length === 0) return;
    event.preventDefault();
    go(to);
  });

  show(null, '');

  return {
    refresh() {
      // The subject follows the test text until the user writes one of their own.
      if (subject.value === '' || subject.value === suggested) subject.value = suggested = host.suggestSubject();
      runSoon();
    },
    hide() {
      stopPlaying();
      clearTimeout(typingTimer);
      host.mark(null);
    },
  };
}
