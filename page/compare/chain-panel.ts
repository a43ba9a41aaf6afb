// The Chain tab: replace and extract steps run one after another on the workbench's output, in
// the panel's own worker. Results are cached per step and input, so an edit to a later step runs
// only that step and the ones after it.

import { createEngineClient, type EngineClient } from '../../engines/client';
import { newChainStep, chainStepLimit, chainStepKinds, type ChainStep } from '../../files/records';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import { chainDelay, chainLimit, StepCache, stepFlagsProblem, stepRequest, stepResult, type StepResult } from '../../workbench/compare/chain';
import { plural } from '../../workbench/compare/texts';
import { keyLabel } from '../widgets/keys';

/** The Chain panel over the steps the page's state holds; it runs only while its tab is shown. */
export interface ChainPanel {
  /** The state's steps were set anew (a workspace applied): they are drawn and run from the start. */
  stepsSet(): void;
  /** The workbench's output changed. */
  changed(): void;
  show(): void;
  hide(): void;
}

/** The first link: the workbench's output, or null when its pattern cannot run. */
export interface FirstLink {
  text: string;
  replaced: boolean;
}

export interface ChainPanelOptions {
  /** The steps as the page's state holds them now. */
  steps(): readonly ChainStep[];
  flavor(): FlavorId;
  input(): FirstLink | null;
  /** The user edited the steps: these are the new ones, which the state holds from then on. */
  onChange(steps: ChainStep[]): void;
  useAsText(text: string): void;
  copy(text: string): void;
  /** The panel's own engine client; one with the 10 s limit by default. */
  client?: EngineClient;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function button(text: string, className: string, title?: string): HTMLButtonElement {
  const made = element('button', className, text);
  made.type = 'button';
  if (title) made.title = title;
  return made;
}

/**
 * A step's flags as typed: white space dropped, and each letter once. A new step starts with "g",
 * so typing g into it would otherwise make "gg"; a flag is either on or not.
 */
export function flagLetters(typed: string): string {
  return [...new Set(typed.replace(/\s+/g, ''))].join('');
}

export function createChainPanel(root: HTMLElement, options: ChainPanelOptions): ChainPanel {
  const client = options.client ?? createEngineClient(chainLimit);
  const steps = () => options.steps();
  let results: (StepResult | undefined)[] = [];
  const cache = new StepCache();
  let shown = false;
  let due = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pass = 0;
  let output: string | null = null;
  let shownOutput = '';
  let first: FirstLink | null = null;

  const body = element('div', 'chain-body');
  const firstLink = element('div', 'chain-first');
  const firstText = element('span', 'chain-first-text');
  firstLink.append(element('span', 'chain-number', '1'), firstText);
  const list = element('ol', 'chain-steps');
  const adds = element('div', 'chain-add');
  const addReplace = button('+ Add a replace step', 'tests-add');
  const addExtract = button('+ Add an extract step', 'tests-add');
  adds.append(addReplace, addExtract);
  const outHead = element('div', 'chain-out-head');
  const count = element('span', 'chain-out-count');
  const copy = button('Copy', 'copy-button');
  const useAsText = button('Use as text', 'copy-button', keyLabel('Put the output in the text, in place of what’s there (⌘Z takes it back)'));
  outHead.append(element('h3', 'explain-heading', 'Output'), count, copy, useAsText);
  const out = element('textarea', 'chain-output');
  out.readOnly = true;
  out.rows = 8;
  out.spellcheck = false;
  out.setAttribute('aria-label', 'The chain’s output');
  const hint = element(
    'p',
    'tests-hint',
    'Each step runs on what the one before made. A replace step keeps the text it doesn’t match; an extract step keeps only the matches, each written from its template on a line of its own ($1, $<name>, $& for the whole match).',
  );
  body.append(firstLink, list, adds, outHead, out, hint);
  root.replaceChildren(body);

  addReplace.addEventListener('click', () => addStep('replace'));
  addExtract.addEventListener('click', () => addStep('extract'));
  copy.addEventListener('click', () => {
    if (output !== null) options.copy(output);
  });
  useAsText.addEventListener('click', () => {
    if (output !== null) options.useAsText(output);
  });

  function addStep(kind: ChainStep['kind']): void {
    if (steps().length >= chainStepLimit) return;
    edited([...steps(), newChainStep(kind, 'g')], true);
    list.querySelectorAll<HTMLInputElement>('.chain-input.pattern')[steps().length - 1]?.focus();
  }

  /** Step `i` made anew by `change` (the state's step is never changed in place). */
  function changeStep(i: number, change: (step: ChainStep) => ChainStep): void {
    edited(steps().map((step, j) => (j === i ? change(step) : step)), false);
  }

  /** After every edit: the new steps go to the state, what needs it is redrawn from there, and they run 400 ms later. */
  function edited(next: ChainStep[], redrawList: boolean): void {
    options.onChange(next);
    if (redrawList) drawList();
    schedule(chainDelay);
  }

  function schedule(delay: number): void {
    due = true;
    clearTimeout(timer);
    if (!shown) return;
    if (delay === 0) void runPass();
    else timer = setTimeout(() => void runPass(), delay);
  }

  function stepItem(step: ChainStep, i: number): HTMLLIElement {
    const n = i + 2;
    const item = element('li', 'chain-step');
    item.classList.toggle('off', step.off === true);
    const head = element('div', 'chain-step-head');
    const kind = element('select', 'chain-kind');
    kind.setAttribute('aria-label', `Step ${n}: what it does`);
    for (const { kind: value, caption } of chainStepKinds) {
      const option = element('option', undefined, caption);
      option.value = value;
      option.selected = step.kind === value;
      kind.append(option);
    }
    kind.value = step.kind;
    kind.addEventListener('change', () => {
      edited(steps().map((s, j) => (j === i ? { ...s, kind: kind.value as ChainStep['kind'] } : s)), true);
    });
    const status = element('span', 'chain-status');
    const on = element('label', 'chain-on');
    on.title = 'Off: the step is skipped, its input goes on as it is';
    const onBox = element('input');
    onBox.type = 'checkbox';
    onBox.checked = step.off !== true;
    onBox.addEventListener('change', () => {
      item.classList.toggle('off', !onBox.checked);
      changeStep(i, ({ off: _, ...rest }) => (onBox.checked ? rest : { ...rest, off: true }));
    });
    on.append(onBox, ' On');
    const up = button('↑', 'chain-move', 'Move this step up');
    up.disabled = i === 0;
    up.addEventListener('click', () => move(i, i - 1));
    const down = button('↓', 'chain-move', 'Move this step down');
    down.disabled = i === steps().length - 1;
    down.addEventListener('click', () => move(i, i + 1));
    const remove = button('×', 'tests-remove', 'Remove this step');
    remove.addEventListener('click', () => edited(steps().filter((_, j) => j !== i), true));
    head.append(element('span', 'chain-number', String(n)), kind, status, on, up, down, remove);

    const fields = element('div', 'chain-fields');
    const input = (which: 'pattern' | 'flags' | 'replacement', aria: string, placeholder: string, value: string) => {
      const made = element('input', `chain-input ${which}`);
      made.type = 'text';
      made.value = value;
      made.spellcheck = false;
      made.autocomplete = 'off';
      made.setAttribute('autocapitalize', 'off');
      made.setAttribute('aria-label', `Step ${n}: ${aria}`);
      made.placeholder = placeholder;
      fields.append(made);
      return made;
    };
    const pattern = input('pattern', 'pattern', 'pattern', step.pattern);
    pattern.addEventListener('input', () => changeStep(i, (s) => ({ ...s, pattern: pattern.value })));
    const flags = input('flags', 'flags', 'flags', step.flags);
    flags.title = `Its flags, as letters (${flavorOf(options.flavor()).label}’s)`;
    flags.addEventListener('input', () => {
      const kept = flagLetters(flags.value);
      if (kept !== flags.value) {
        // The caret stays after what was typed, less what was dropped before it.
        const caret = flagLetters(flags.value.slice(0, flags.selectionStart ?? flags.value.length)).length;
        flags.value = kept;
        flags.setSelectionRange(caret, caret);
      }
      changeStep(i, (s) => ({ ...s, flags: kept }));
    });
    const replacing = step.kind === 'replace';
    const replacement = input(
      'replacement',
      replacing ? 'replacement' : 'template',
      replacing ? 'replace with' : '$& (the whole match), one a line',
      step.replacement,
    );
    replacement.addEventListener('input', () => changeStep(i, (s) => ({ ...s, replacement: replacement.value })));
    if (replacing) {
      const escapes = element('label', 'chain-escapes');
      escapes.title = 'Read \\n, \\t and the like in the replacement as the characters they name';
      const box = element('input');
      box.type = 'checkbox';
      box.checked = step.replacementEscapes === true;
      box.addEventListener('change', () => {
        changeStep(i, ({ replacementEscapes: _, ...rest }) => (box.checked ? { ...rest, replacementEscapes: true } : rest));
      });
      escapes.append(box, ' \\n');
      fields.append(escapes);
    }
    item.append(head, fields);
    return item;
  }

  function move(from: number, to: number): void {
    const next = [...steps()];
    if (to < 0 || to >= next.length) return;
    [next[from], next[to]] = [next[to], next[from]];
    edited(next, true);
  }

  function drawList(): void {
    list.replaceChildren(...steps().map(stepItem));
    const full = steps().length >= chainStepLimit;
    addReplace.hidden = full;
    addExtract.hidden = full;
    drawStatuses();
  }

  function drawFirst(): void {
    if (first === null) firstText.textContent = 'The pattern above can’t run, so nothing goes on to the steps.';
    else if (first.replaced) firstText.textContent = `The pattern above, replacing: ${plural(first.text.length, 'character')}`;
    else firstText.textContent = `The text as it is (Replace is off above): ${plural(first.text.length, 'character')}`;
  }

  function drawStatuses(): void {
    const statuses = list.querySelectorAll<HTMLElement>('.chain-status');
    let current: string | null = first?.text ?? null;
    let failed = false;
    steps().forEach((step, i) => {
      const status = statuses[i];
      if (!status) return;
      status.classList.remove('error');
      const result = results[i];
      if (step.off) status.textContent = 'Skipped';
      else if (current === null) status.textContent = '';
      else if (step.pattern === '') status.textContent = 'Passes it on (no pattern yet)';
      else if (!result) status.textContent = 'Running…';
      else if (result.ok) status.textContent = result.summary;
      else {
        status.textContent = result.error;
        status.classList.add('error');
        failed = true;
      }
      if (!step.off && step.pattern !== '' && current !== null) current = result?.ok ? result.text : null;
    });
    output = current;
    // Writing a long output again costs as much as the text itself: only when it changed.
    if (shownOutput !== (current ?? '')) {
      shownOutput = current ?? '';
      out.value = shownOutput;
    }
    count.textContent = current !== null ? plural(current.length, 'character') : failed ? 'A step can’t run' : '';
    copy.disabled = current === null;
    useAsText.disabled = current === null;
  }

  async function runPass(): Promise<void> {
    const mine = ++pass;
    clearTimeout(timer);
    due = false;
    const flavor = options.flavor();
    first = options.input();
    // The steps as they stand when the pass begins; an edit meanwhile starts another pass.
    const running = steps();
    results = running.map(() => undefined);
    cache.trim();
    let text: string | null = first?.text ?? null;
    let made = text === null ? '' : cache.firstLink(text);
    for (let i = 0; i < running.length && text !== null; i++) {
      const step = running[i];
      if (step.off || step.pattern === '') continue;
      const refused = stepFlagsProblem(flavor, step.flags);
      if (refused !== null) {
        results[i] = { ok: false, error: refused };
        text = null;
        break;
      }
      const key = StepCache.key(flavor, step, made);
      const kept = cache.get(key);
      let result: StepResult;
      if (kept) {
        result = kept.result;
        made = kept.input;
      } else {
        drawFirst();
        drawStatuses();
        const { query, extras } = stepRequest(flavor, step);
        const answer = await client.run(query, text, extras);
        if (mine !== pass) return;
        result = stepResult(flavor, step, text, answer);
        // An engine that failed to load, or was still loading when stopped, may run next time.
        const retry = answer === 'timeout' ? client.stoppedWhileLoading?.() === true : !answer.ok && answer.unavailable === true;
        made = retry ? `unkept ${pass}` : cache.set(key, result);
      }
      results[i] = result;
      text = result.ok ? result.text : null;
    }
    drawFirst();
    drawStatuses();
  }

  return {
    stepsSet() {
      results = [];
      drawList();
      schedule(0);
    },
    changed() {
      if (shown) {
        first = options.input();
        drawFirst();
        drawStatuses();
      }
      schedule(chainDelay);
    },
    show() {
      shown = true;
      // The list itself is redrawn by every change that alters it, shown or not.
      drawFirst();
      drawStatuses();
      if (due) schedule(0);
    },
    hide() {
      shown = false;
      clearTimeout(timer);
      pass++;
      client.stop();
      due = true;
    },
  };
}
