/**
 * The Files view's searches: one over the files read, begun a moment after the pattern changes,
 * one begun while a folder is still read (answered once the reading ends), their progress, and
 * Stop. Every answer that a newer search or load has overtaken is dropped.
 */
import { messageOf } from '../../engines/contract';
import { formatDuration } from '../../files/durations';
import type { SearchResult } from '../../workbench/files/files-state';
import { keyNow, type FilesContext } from './files-context';
import { render } from './files-status';

export const filesViewDelay = 300;

/** A search's answer and when it was asked for (null after a failure, which shows no time). */
interface SearchAnswer {
  answer: SearchResult;
  began: number | null;
}

/** Searches the files read with what runs now, unless they are being read. */
export async function search(view: FilesContext): Promise<void> {
  const { host } = view;
  clearTimeout(view.timers.search);
  if (!view.state.folder || view.state.stale) {
    render(view);
    return;
  }
  const key = keyNow(host);
  const pattern = host.pattern();
  if (pattern === '') {
    view.send({ kind: 'searchCleared' });
    render(view);
    return;
  }
  view.send({ kind: 'searchAsked' });
  view.send({ kind: 'searchShown' });
  const { searchGeneration: generation, loadGeneration: load } = view.state;
  const replacement = host.replacement();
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
        if (generation === view.state.searchGeneration) showSearching(view, done, all);
      },
    );
  } catch (error) {
    answer = { ok: false, error: messageOf(error) };
    asked = null;
  }
  settleSearch(view, generation, key, load, { answer, began: asked });
}

function showSearching(view: FilesContext, done: number, all: number): void {
  view.send({ kind: 'searchReached', done, all });
  view.ui.status.textContent = view.state.progress;
}

/**
 * Takes a search's answer as the last result, unless a newer search has begun. The time it shows
 * is what the user waited for: from the search asked for to its list drawn, in the frame after.
 */
function settleSearch(view: FilesContext, generation: number, key: string, load: number, { answer, began }: SearchAnswer): void {
  if (generation !== view.state.searchGeneration) return;
  const took = () => (began === null ? '' : formatDuration(performance.now() - began, 1));
  const first = took();
  view.send({ kind: 'searchAnswered', answer, key, load, note: first });
  render(view);
  if (began === null || typeof requestAnimationFrame !== 'function') return;
  requestAnimationFrame(() => {
    // Unless something since said more (a replacement's outcome).
    const before = view.state;
    view.send({ kind: 'searchTimed', generation, answer, first, note: took() });
    if (view.state !== before) render(view);
  });
}

/** Stops the running search where it is, and says how far it got. */
export function stopSearch(view: FilesContext): void {
  if (!view.state.searching) return;
  view.send({ kind: 'searchStopped' });
  view.host.client.stop();
  render(view);
}

export function scheduleSearch(view: FilesContext): void {
  clearTimeout(view.timers.search);
  view.timers.search = setTimeout(() => void search(view), filesViewDelay);
}

/** Begins the search of a folder while its files are still read, when there is a pattern; the
 * answer waits for the reading to end. A pattern changed meanwhile is searched anew instead. */
export function streamSearch(view: FilesContext, load: number): (() => Promise<void>) | null {
  const { host } = view;
  const pattern = host.pattern();
  if (pattern === '') return null;
  const key = keyNow(host);
  view.send({ kind: 'searchAsked' });
  const generation = view.state.searchGeneration;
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
        if (generation === view.state.searchGeneration && !view.state.stale) showSearching(view, done, all);
      },
    )
    .then(
      (found): SearchAnswer => ({ answer: found, began }),
      (error): SearchAnswer => ({ answer: { ok: false, error: messageOf(error) }, began: null }),
    );
  return async () => {
    if (generation !== view.state.searchGeneration || load !== view.state.loadGeneration) return;
    if (key !== keyNow(host)) {
      await search(view);
      return;
    }
    view.send({ kind: 'searchShown' });
    render(view);
    if (reached > 0) showSearching(view, reached, view.state.loaded.length);
    settleSearch(view, generation, key, load, await answer);
  };
}
