// The Compare tab: the current pattern in every engine, one after the other in the panel's own
// worker, the engines grouped by what they found. Which engines can run is the worker's business:
// an engine this build lacks answers with its own sentence and is listed under "Can’t run it".

import { createEngineClient, type EngineClient } from '../../engines/client';
import { type MatchRecord, messageOf } from '../../engines/contract';
import { parsePattern } from '../../flavors/parse';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import { firstParseError } from '../../workbench/convert/index';
import {
  clusterResults, flavorsToRun, sourceForFlavor, type CompareCluster, type FlavorRun, type FlavorSource,
  type MatchListDiff, type RunMode,
} from '../../workbench/compare/runs';
import { ordinal, plural, shown } from '../../workbench/compare/texts';

/** The Compare panel: it runs only while its tab is shown. */
export interface ComparePanel {
  show(): void;
  hide(): void;
}

export const compareDelay = 600;
export const compareLimit = 5_000;
/** Matches listed per group, and the cache's bounds (entries, and matches held). */
export const listedMatches = 6;
export const cacheEntries = 1_000;
export const cacheMatches = 200_000;

export interface ComparePanelOptions {
  flavor(): FlavorId;
  pattern(): string;
  flags(): string;
  doc(): string;
  useFlavor(flavor: FlavorId, mode: RunMode): void;
  benchmark(): void;
  /** The panel's own engine client; one with the 5 s limit by default. */
  client?: EngineClient;
}

export interface CompareTab extends ComparePanel {
  changed(): void;
}

const label = (flavor: FlavorId): string => flavorOf(flavor).label;
const timeoutText = `Stopped after ${compareLimit / 1000} s: it may backtrack catastrophically there`;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

/** How another cluster's matches part from the current flavor's. */
export function describeDiff(vs: MatchListDiff, text: string): string {
  if (vs.kind === 'count') return vs.here === 0 ? 'No match here' : `${plural(vs.here, 'match')} here`;
  if (vs.kind === 'same') return 'The same matches, some groups apart';
  const nth = ordinal(vs.index + 1);
  if (vs.here.start === vs.there.start && vs.here.end === vs.there.end) return `From the ${nth} match on: the same text, other groups`;
  const there = shown(text.slice(vs.there.start, vs.there.end));
  const mine = shown(text.slice(vs.here.start, vs.here.end));
  return `From the ${nth} match on: “${there}” at ${vs.there.start}, not “${mine}” at ${vs.here.start}`;
}

/** The position to mark in a cluster's list, or -1. */
function markedPosition(cluster: CompareCluster): number {
  const vs = cluster.vs;
  if (!vs) return -1;
  const at = vs.kind === 'differs' ? vs.index : vs.kind === 'count' ? Math.min(vs.here, vs.there) : -1;
  return at < cluster.matches.length ? at : -1;
}

export function createComparePanel(root: HTMLElement, options: ComparePanelOptions): CompareTab {
  const client = options.client ?? createEngineClient(compareLimit);
  let mode: RunMode = 'written';
  let runs: FlavorRun[] = [];
  let notes = new Map<FlavorId, string>();
  const cache = new Map<string, FlavorRun>();
  let cachedMatches = 0;
  let cachedText: string | null = null;
  let converting = false;
  let pass = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let shownTab = false;
  let due = true;
  // What the last pass read, for drawing.
  let current: FlavorId = options.flavor();
  let pattern = '';
  let text = '';

  const bar = element('div', 'view-bar compare-bar');
  const modes = element('div', 'view-switch');
  modes.setAttribute('role', 'radiogroup');
  modes.setAttribute('aria-label', 'How the pattern goes to each engine');
  const modeButton = (value: RunMode, caption: string, title: string) => {
    const button = element('button', undefined, caption);
    button.type = 'button';
    button.title = title;
    button.setAttribute('role', 'radio');
    button.addEventListener('click', () => setMode(value));
    modes.append(button);
    return button;
  };
  const writtenButton = modeButton('written', 'As written', 'The same pattern in every engine: which read it, and find the same');
  const convertedButton = modeButton('converted', 'Converted', 'The pattern converted to each engine first: does it carry over?');
  const status = element('span', 'compare-status');
  status.setAttribute('role', 'status');
  const benchmarkButton = element('button', 'copy-button compare-benchmark', 'Benchmark…');
  benchmarkButton.type = 'button';
  benchmarkButton.title = 'Time the pattern, and alternatives to it, on the text';
  benchmarkButton.addEventListener('click', () => options.benchmark());
  bar.append(modes, status, benchmarkButton);
  const body = element('div', 'compare-body');
  root.replaceChildren(bar, body);

  function setMode(next: RunMode): void {
    if (next === mode) return;
    mode = next;
    due = true;
    clearTimeout(timer);
    if (shownTab) void runPass();
    else draw();
  }

  const keyOf = (flavor: FlavorId, source: FlavorSource) => `${flavor}\u0000${source.source}\u0000${source.flags}`;

  function remember(key: string, run: FlavorRun): void {
    cache.set(key, run);
    cachedMatches += run.matches.length;
  }

  async function runPass(): Promise<void> {
    const counter = ++pass;
    clearTimeout(timer);
    current = options.flavor();
    pattern = options.pattern();
    const flags = options.flags();
    text = options.doc();
    notes = new Map();
    if (text !== cachedText || cache.size > cacheEntries || cachedMatches > cacheMatches) {
      cache.clear();
      cachedMatches = 0;
    }
    cachedText = text;
    const sources = new Map<FlavorId, FlavorSource>();
    runs = flavorsToRun(current).map((flavor): FlavorRun => {
      let source: FlavorSource;
      try {
        source = sourceForFlavor(mode, current, flavor, pattern, flags);
      } catch (failure) {
        const message = messageOf(failure);
        return { flavor, state: 'error', matches: [], truncated: false, error: `Couldn’t convert it: ${message}` };
      }
      sources.set(flavor, source);
      if (source.note) notes.set(flavor, source.note);
      return cache.get(keyOf(flavor, source)) ?? { flavor, state: 'pending', matches: [], truncated: false };
    });
    converting = false;
    due = false;
    draw();
    if (pattern === '') return;
    for (let i = 0; i < runs.length; i++) {
      if (runs[i].state !== 'pending') continue;
      const flavor = runs[i].flavor;
      const source = sources.get(flavor)!;
      const answer = await client.run({ flavor, source: source.source, flags: source.flags }, text);
      if (counter !== pass) return;
      let run: FlavorRun;
      let keep = true;
      if (answer === 'timeout') {
        run = { flavor, state: 'timeout', matches: [], truncated: false };
        // A time-out while the engine was still loading says nothing of the pattern: try again next pass.
        keep = client.stoppedWhileLoading?.() !== true;
      } else if (answer.ok) {
        run = { flavor, state: 'ok', matches: answer.matches, truncated: answer.truncated };
      } else {
        run = { flavor, state: 'error', matches: [], truncated: false, error: answer.error || refusal(flavor, source) };
        if (answer.unavailable) {
          run.unavailable = true;
          // An engine that failed to load may load next time; only a refused pattern stays refused.
          keep = false;
        }
      }
      runs[i] = run;
      if (keep) remember(keyOf(flavor, source), run);
      draw();
    }
  }

  function refusal(flavor: FlavorId, source: FlavorSource): string {
    let message: string | null = null;
    try {
      message = firstParseError(parsePattern(source.source, source.flags, flavor).root);
    } catch {
      message = null;
    }
    return message ?? `${label(flavor)} doesn’t read this pattern`;
  }

  function flavorButton(flavor: FlavorId): HTMLButtonElement {
    const button = element('button', 'compare-flavor', label(flavor));
    button.type = 'button';
    if (flavor === current) button.classList.add('current');
    const note = notes.get(flavor);
    button.title =
      note ??
      (flavor === current
        ? 'The flavor you’re in'
        : `Switch to ${label(flavor)}, ${mode === 'written' ? 'the pattern as it is' : 'converted'}`);
    button.addEventListener('click', () => {
      if (flavor === current) return;
      options.useFlavor(flavor, mode);
      if (mode === 'converted') converting = true;
      draw();
    });
    return button;
  }

  function matchList(cluster: CompareCluster): HTMLOListElement {
    const list = element('ol', 'compare-matches');
    const marked = markedPosition(cluster);
    const item = (match: MatchRecord, differs: boolean, extra = '') => {
      const li = element('li', differs ? 'differs' : undefined);
      const slice = text.slice(match.start, match.end);
      li.append(element('code', undefined, slice === '' ? '(empty)' : shown(slice)), element('span', 'compare-at', `at ${match.start}${extra}`));
      list.append(li);
    };
    cluster.matches.slice(0, listedMatches).forEach((match, i) => item(match, i === marked));
    if (marked >= listedMatches) item(cluster.matches[marked], true, `, the ${ordinal(marked + 1)}`);
    return list;
  }

  function section(kind: string, title: string, detail: string | null, flavors: FlavorId[] | null): HTMLElement {
    const made = element('section', `compare-group ${kind}`);
    const head = element('div', 'compare-head');
    head.append(element('h3', undefined, title));
    if (detail !== null) head.append(element('p', 'compare-detail', detail));
    made.append(head);
    if (flavors) {
      const buttons = element('div', 'compare-flavors');
      buttons.append(...flavors.map(flavorButton));
      made.append(buttons);
    }
    return made;
  }

  function noteList(flavors: readonly FlavorId[]): HTMLElement | null {
    const withNotes = flavors.filter((flavor) => notes.has(flavor));
    if (withNotes.length === 0) return null;
    const list = element('ul', 'compare-notes');
    for (const flavor of withNotes) {
      const li = element('li');
      li.append(element('b', undefined, `${label(flavor)}: `), notes.get(flavor)!.split('\n').join(' · '));
      list.append(li);
    }
    return list;
  }

  function draw(): void {
    writtenButton.setAttribute('aria-checked', String(mode === 'written'));
    convertedButton.setAttribute('aria-checked', String(mode === 'converted'));
    if (pattern === '') {
      status.textContent = '';
      body.replaceChildren(element('p', 'compare-empty', 'Write a pattern, and every engine runs it here.'));
      return;
    }
    const { clusters, failed, pending } = clusterResults(runs, current);
    const done = runs.length - pending.length;
    if (converting) status.textContent = `Converting for ${label(options.flavor())}…`;
    else if (pending.length > 0) status.textContent = `Running ${done + 1} of ${runs.length}…`;
    else status.textContent = `${runs.length} engines${clusters.length === 1 && failed.length === 0 ? ', all alike' : ''}`;
    const sections: HTMLElement[] = [];
    for (const cluster of clusters) {
      const count = cluster.matches.length;
      const found = count === 0 ? 'No match' : `${plural(count, 'match')}${cluster.truncated ? '+' : ''}`;
      const made = cluster.here
        ? section('same', count === 0 ? 'No match, as here' : `${found}, as here`, `As in ${label(current)}, the flavor you’re in`, cluster.flavors)
        : section('other', found, cluster.vs ? describeDiff(cluster.vs, text) : null, cluster.flavors);
      made.append(matchList(cluster));
      const listed = noteList(cluster.flavors);
      if (listed) made.append(listed);
      sections.push(made);
    }
    if (failed.length > 0) {
      const made = section('failed', 'Can’t run it', null, null);
      const list = element('ul', 'compare-errors');
      for (const run of failed) {
        const li = element('li');
        li.append(flavorButton(run.flavor), ' ', run.state === 'timeout' ? timeoutText : run.error ?? '');
        list.append(li);
      }
      made.append(list);
      sections.push(made);
    }
    if (pending.length > 0) {
      const made = section('pending', 'Still to run', null, pending);
      const listed = noteList(pending);
      if (listed) made.append(listed);
      sections.push(made);
    }
    body.replaceChildren(...sections);
  }

  return {
    changed() {
      due = true;
      clearTimeout(timer);
      if (shownTab) timer = setTimeout(() => void runPass(), compareDelay);
    },
    show() {
      shownTab = true;
      if (due) void runPass();
      else draw();
    },
    hide() {
      shownTab = false;
      clearTimeout(timer);
      if (runs.some((run) => run.state === 'pending')) {
        pass++;
        due = true;
      }
    },
  };
}
