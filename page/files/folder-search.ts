/**
 * The Files view's searches: one over the files read, begun a moment after the pattern changes,
 * one begun while a folder is still read (answered once the reading ends), their progress, and
 * Stop. Every answer that a newer search or load has overtaken is dropped.
 */
import { messageOf } from '../../engines/contract';
import { formatDuration } from '../../workbench/compare/durations';
import { countOf, grouped } from '../../files/grouped';
import { keyNow, type FilesContext, type SearchAnswer, type SearchResult } from './files-state';
import { render, showProgress } from './files-status';

export const filesViewDelay = 300;

/** Searches the files read with what runs now, unless they are being read. */
export async function search(view: FilesContext): Promise<void> {
  const { host, state } = view;
  clearTimeout(state.searchTimer);
  if (!state.folder || state.stale) {
    render(view);
    return;
  }
  const key = keyNow(host);
  const pattern = host.pattern();
  if (pattern === '') {
    state.searchGeneration++;
    state.result = null;
    state.note = '';
    state.progress = null;
    render(view);
    return;
  }
  const generation = ++state.searchGeneration;
  const load = state.loadGeneration;
  const replacement = host.replacement();
  state.progress = 'Searching…';
  state.searching = { done: 0, all: state.loaded.length };
  render(view);
  const began = performance.now();
  let answer: SearchResult;
  let asked: number | null = began;
  try {
    answer = await host.client.search(
      host.flavor(),
      pattern,
      host.flags(),
      replacement ? { replacement: replacement.text, replacementEscapes: replacement.escapes } : undefined,
      (done, all) => {
        if (generation === state.searchGeneration) showSearching(view, done, all);
      },
    );
  } catch (error) {
    answer = { ok: false, error: messageOf(error) };
    asked = null;
  }
  settleSearch(view, generation, key, load, { answer, began: asked });
}

function showSearching(view: FilesContext, done: number, all: number): void {
  view.state.searching = { done, all };
  showProgress(view, `Searching… ${grouped(done)} of ${countOf(all, 'file')}`);
}

/**
 * Takes a search's answer as the last result, unless a newer search has begun. The time it shows
 * is what the user waited for: from the search asked for to its list drawn, in the frame after.
 */
function settleSearch(view: FilesContext, generation: number, key: string, load: number, { answer, began }: SearchAnswer): void {
  const { state } = view;
  if (generation !== state.searchGeneration) return;
  state.searching = null;
  state.failure = null;
  state.result = answer;
  const took = () => (began === null ? '' : formatDuration(performance.now() - began, 1));
  const first = took();
  state.note = first;
  state.resultKey = key;
  state.resultLoad = load;
  state.progress = null;
  render(view);
  if (began === null || typeof requestAnimationFrame !== 'function') return;
  requestAnimationFrame(() => {
    // Unless something since said more (a replacement's outcome).
    if (generation !== state.searchGeneration || state.result !== answer || state.progress !== null || state.note !== first) return;
    state.note = took();
    render(view);
  });
}

/** Stops the running search where it is, and says how far it got. */
export function stopSearch(view: FilesContext): void {
  const { host, state } = view;
  const reached = state.searching;
  if (!reached) return;
  state.searchGeneration++;
  state.searching = null;
  host.client.stop();
  state.result = null;
  state.progress = null;
  state.note = `Stopped after searching ${grouped(reached.done)} of ${countOf(reached.all, 'file')}. Change the pattern to search again.`;
  render(view);
}

export function scheduleSearch(view: FilesContext): void {
  clearTimeout(view.state.searchTimer);
  view.state.searchTimer = setTimeout(() => void search(view), filesViewDelay);
}

/** Begins the search of a folder while its files are still read, when there is a pattern; the
 * answer waits for the reading to end. A pattern changed meanwhile is searched anew instead. */
export function streamSearch(view: FilesContext, load: number): (() => Promise<void>) | null {
  const { host, state } = view;
  const pattern = host.pattern();
  if (pattern === '') return null;
  const key = keyNow(host);
  const generation = ++state.searchGeneration;
  const replacement = host.replacement();
  const began = performance.now();
  let reached = 0;
  const answer = host.client
    .search(
      host.flavor(),
      pattern,
      host.flags(),
      replacement ? { replacement: replacement.text, replacementEscapes: replacement.escapes } : undefined,
      (done, all) => {
        // While files are read, the reading is what the status shows.
        reached = done;
        if (generation === state.searchGeneration && !state.stale) showSearching(view, done, all);
      },
    )
    .then(
      (found): SearchAnswer => ({ answer: found, began }),
      (error): SearchAnswer => ({ answer: { ok: false, error: messageOf(error) }, began: null }),
    );
  return async () => {
    if (generation !== state.searchGeneration || load !== state.loadGeneration) return;
    if (key !== keyNow(host)) {
      await search(view);
      return;
    }
    state.progress = 'Searching…';
    state.searching = { done: 0, all: state.loaded.length };
    render(view);
    if (reached > 0) showSearching(view, reached, state.loaded.length);
    settleSearch(view, generation, key, load, await answer);
  };
}
