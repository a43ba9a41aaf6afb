// The JavaScript engine check dialog: each time it opens, the 41 cases run once more in a worker
// of their own, and the dialog shows which ones the web view's engine gets differently, with a
// report to copy. A check that hangs is stopped after its limit; opening again ends the check
// still running. Case texts enter the DOM as text only.
import type { WorkerLike } from '../../engines/client';
import { engineCheckCases, type CheckResult, type EngineCheckCase, type EngineCheckOutcome } from '../../engines/debug/engine-check';
import { jsEngine } from '../../engines/javascript/detect';
import { closeOnBackdrop } from '../widgets/backdrop';
import { pageFile } from '../../engines/page-files';
import { messageOf } from '../../engines/contract';

/** How long a check may take, in milliseconds. */
export const engineCheckLimit = 15_000;

export interface EngineCheckDialog {
  open(): void;
}

export interface EngineCheckOptions {
  /** The web view's engine name, or undefined when none was detected. */
  engine?: string;
  makeWorker?: () => WorkerLike;
  limit?: number;
  now?: () => Date;
  userAgent?: () => string;
  writeClipboard?: (text: string) => Promise<void>;
}

function makeCheckWorker(): WorkerLike {
  return new Worker(pageFile('engine-check-worker.js'), { type: 'module' }) as unknown as WorkerLike;
}

/** A result in words: an error's name, "no match", or each match as “text” at index. */
export function describeResult(result: CheckResult): string {
  if ('error' in result) return result.error;
  if (result.matches.length === 0) return 'no match';
  return result.matches.map((match) => `“${match.text}” at ${match.at}`).join(', ');
}

/** The pattern, flags and subject of a case on one line. */
export function caseLine(c: EngineCheckCase): string {
  return `/${c.source}/${c.flags} on ${JSON.stringify(c.text)}`;
}

export function checkSummary(engine: string, outcomes: readonly EngineCheckOutcome[]): string {
  const failed = outcomes.filter((o) => !o.ok).length;
  return `${engine} agrees with ECMAScript on ${outcomes.length - failed} of ${outcomes.length} cases that engines have been known to get differently.`;
}

/** The known note for a case on this engine (V8's when none was detected). */
function knownNote(c: EngineCheckCase, engine: string | undefined): string | undefined {
  return c.knownWrong?.[engine ?? 'V8'];
}

/** The report the copy button puts on the clipboard. */
export function checkReport(engine: string | undefined, userAgent: string, at: Date, outcomes: readonly EngineCheckOutcome[]): string {
  const name = engine ?? 'this engine';
  const lines = [`Glimmet engine check: ${name}`, userAgent, at.toISOString(), checkSummary(name, outcomes)];
  for (const outcome of outcomes) {
    if (outcome.ok) continue;
    const c = engineCheckCases.find((candidate) => candidate.name === outcome.name);
    if (!c) continue;
    lines.push('', `${c.name}${knownNote(c, engine) ? ' (known)' : ''}`, caseLine(c), `expected ${JSON.stringify(c.expect)}`, `got      ${JSON.stringify(outcome.got)}`);
  }
  return lines.join('\n');
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

/** Builds the dialog once and adds it to the page. */
export function createEngineCheckDialog(options: EngineCheckOptions = {}): EngineCheckDialog {
  const engine = 'engine' in options ? options.engine : jsEngine ?? undefined;
  const engineName = engine ?? 'this engine';
  const makeWorker = options.makeWorker ?? makeCheckWorker;
  const limit = options.limit ?? engineCheckLimit;
  const now = options.now ?? (() => new Date());
  const userAgent = options.userAgent ?? (() => navigator.userAgent);
  const writeClipboard = options.writeClipboard ?? ((text: string) => navigator.clipboard.writeText(text));

  const dialog = element('dialog', 'dialog help-dialog engine-check');
  dialog.setAttribute('aria-label', 'JavaScript engine check');
  const head = element('div', 'help-head');
  const close = element('button', 'help-close', '×');
  close.type = 'button';
  close.setAttribute('aria-label', 'Close');
  head.append(element('h2', '', 'JavaScript engine check'), close);
  const body = element('div', 'engine-check-body');
  const buttons = element('div', 'dialog-buttons');
  const copy = element('button', 'copy-button', 'Copy report');
  copy.type = 'button';
  buttons.append(copy);
  dialog.append(head, body, buttons);
  document.body.append(dialog);
  close.addEventListener('click', () => dialog.close());
  closeOnBackdrop(dialog);

  let worker: WorkerLike | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let report = '';
  let copiedTimer: ReturnType<typeof setTimeout> | undefined;

  function endWorker(): void {
    clearTimeout(timer);
    worker?.terminate();
    worker = null;
  }

  function couldNotRun(sentence: string): void {
    endWorker();
    body.replaceChildren(element('p', 'engine-check-note', `The check couldn’t run: ${sentence}`));
  }

  function showOutcomes(outcomes: readonly EngineCheckOutcome[]): void {
    const parts: HTMLElement[] = [element('p', '', checkSummary(engineName, outcomes))];
    const failing = outcomes.filter((o) => !o.ok);
    if (failing.length > 0) {
      const list = element('ul', 'engine-check-list');
      for (const outcome of failing) {
        const c = engineCheckCases.find((candidate) => candidate.name === outcome.name);
        if (!c) continue;
        const note = knownNote(c, engine);
        const item = element('li', note ? 'known' : 'unknown');
        item.append(element('strong', '', c.name), ' ', element('code', '', caseLine(c)), ' ', `Expected ${describeResult(c.expect)}; got ${describeResult(outcome.got)}.`);
        if (note) item.append(' ', element('span', 'engine-check-known', `Known: ${note}.`));
        list.append(item);
      }
      parts.push(list);
    }
    parts.push(element('p', 'engine-check-note', 'See Help → The JavaScript engine for what differs between engines and what to do about it.'));
    body.replaceChildren(...parts);
    report = checkReport(engine, userAgent(), now(), outcomes);
    copy.hidden = false;
  }

  copy.addEventListener('click', () => {
    void writeClipboard(report).then(() => {
      copy.textContent = 'Copied';
      clearTimeout(copiedTimer);
      copiedTimer = setTimeout(() => (copy.textContent = 'Copy report'), 1500);
    }).catch(() => {});
  });

  return {
    open() {
      if (!dialog.open) {
        if (typeof dialog.showModal === 'function') dialog.showModal();
        else dialog.setAttribute('open', '');
      }
      copy.hidden = true;
      body.replaceChildren(element('p', 'engine-check-note', `Running ${engineCheckCases.length} cases in ${engineName}…`));
      // A check still running from an earlier open ends here: only the newest is shown.
      endWorker();
      let made: WorkerLike;
      try {
        made = makeWorker();
      } catch (failure) {
        couldNotRun(messageOf(failure));
        return;
      }
      worker = made;
      made.onmessage = (event) => {
        if (made !== worker) return;
        endWorker();
        showOutcomes(event.data as EngineCheckOutcome[]);
      };
      made.onerror = (event) => {
        event.preventDefault();
        if (made === worker) couldNotRun(event.message || 'the check’s worker failed.');
      };
      timer = setTimeout(() => {
        if (made === worker) couldNotRun(`it took longer than ${Math.round(limit / 1000)} s, so it was stopped. A case may be backtracking without end on this engine.`);
      }, limit);
      made.postMessage('run');
    },
  };
}
