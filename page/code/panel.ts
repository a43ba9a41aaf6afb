// The Code tab: the language menu, the operation switch, the copy button, the check line, the
// notes and the code itself, rebuilt from the current request.

import { createEngineClient, type EngineClient } from '../../engines/client';
import { typeAheadByName } from '../widgets/type-ahead';
import type { MatchRecord } from '../../engines/contract';
import { parsePattern } from '../../flavors/parse';
import { flavorOf, type FlavorId } from '../../flavors/registry';
import { bindCopyButton, makeBarCopyButton } from '../widgets/copy';
import { engineLabels } from '../../workbench/compare/runs';
import type { LastResult } from '../../workbench/run/run-loop';
import { checkVerdict } from '../../workbench/code/check';
import { generateCode, mapGroups } from '../../workbench/code/generate';
import { highlightCode } from '../../workbench/code/highlight';
import { codeLanguageOf, codeOperations, isOwnLanguage, languagesForFlavor, type CodeOperation, type CodeRequest } from '../../workbench/code/tables';

/** The Code panel, as the tabs reach it. */
export interface CodePanel {
  render(): void;
  /** Checks converted code against the last successful run. */
  check(summary: LastResult): void;
  /**
   * The workbench's run ended without matches to check against (stopped at its time limit, or
   * refused): the check ends too, with the run's own message.
   */
  notChecked(reason: string): void;
  /** The first language listed for a flavor, or null while the languages are not known. */
  firstLanguage(flavor: FlavorId): string | null;
  setLanguage(language: string): void;
}

export interface CodePanelOptions {
  language: string | null;
  operation: CodeOperation;
  input(): CodeRequest;
  text(): string;
  onChange(language: string, operation: CodeOperation): void;
  /** Whether the workbench is in Replace mode: the operation follows the mode when it changes. */
  replacing?(): boolean;
  /** The engine client of the check; one of its own by default. */
  client?: EngineClient;
  /** The code colourer; `highlightCode` by default. */
  highlight?: (code: string, language: string) => Promise<string | null>;
}

type Summary = { matches: MatchRecord[]; truncated: boolean };

export function createCodePanel(element: HTMLElement, options: CodePanelOptions): CodePanel {
  let operation = options.operation;
  // The mode the operation last followed: at first Find, so that a tab first shown in Replace mode
  // shows the replacement.
  let followedReplacing = false;
  let language = options.language;
  const flavorOfRequest = (request: CodeRequest): FlavorId => request.flavor ?? 'javascript';
  let lastSeen = flavorOfRequest(options.input());
  let menuFlavor: FlavorId | null = null;
  const dismissed = new Set<string>();
  let dismissalKey = '';
  let shown = '';
  let checkRequest: { flavor: FlavorId; source: string; flags: string; request: CodeRequest } | null = null;
  let checkCounter = 0;
  // What the last run handed the check: its matches, or the message it ended with. A new choice checks again with it.
  let lastRun: { summary: Summary } | { reason: string } | null = null;
  let client: EngineClient | null = options.client ?? null;
  const highlight = options.highlight ?? highlightCode;

  const bar = document.createElement('div');
  bar.className = 'view-bar code-bar';
  const select = document.createElement('select');
  select.className = 'code-language';
  select.setAttribute('aria-label', 'Language');
  // "Java" typed reaches Java, not JavaScript listed before it.
  typeAheadByName(select);
  const switcher = document.createElement('div');
  switcher.className = 'view-switch';
  switcher.setAttribute('role', 'radiogroup');
  switcher.setAttribute('aria-label', 'What the code does');
  const buttons = codeOperations.map((op) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = op.label;
    button.title = op.title;
    button.setAttribute('role', 'radio');
    button.dataset.operation = op.id;
    button.addEventListener('click', () => {
      operation = op.id;
      chosen();
    });
    switcher.append(button);
    return button;
  });
  const copy = makeBarCopyButton('Copy the code');
  bindCopyButton(copy, () => shown);
  bar.append(select, switcher, copy);

  const dismissButton = (onClick: () => void): HTMLButtonElement => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'code-dismiss';
    button.title = 'Hide this until the pattern changes';
    button.setAttribute('aria-label', 'Hide');
    button.textContent = '×';
    button.addEventListener('click', onClick);
    return button;
  };
  const checkLine = document.createElement('p');
  checkLine.className = 'code-check';
  checkLine.hidden = true;
  const checkText = document.createElement('span');
  checkLine.append(
    checkText,
    dismissButton(() => {
      if (language) dismissed.add('check:' + language);
      checkLine.hidden = true;
    }),
  );
  const notesList = document.createElement('ul');
  notesList.className = 'code-notes';
  const pre = document.createElement('pre');
  pre.className = 'code-block';
  const codeElement = document.createElement('code');
  pre.append(codeElement);
  element.append(bar, checkLine, notesList, pre);

  select.addEventListener('change', () => {
    if (select.value === '') return;
    language = select.value;
    lastSeen = flavorOfRequest(options.input());
    chosen();
  });

  function chosen(): void {
    render();
    if (lastRun && 'summary' in lastRun) check(lastRun.summary);
    else if (lastRun) notChecked(lastRun.reason);
    if (language) options.onChange(language, operation);
  }

  const option = (label: string, value: string): HTMLOptionElement => {
    const item = document.createElement('option');
    item.value = value;
    item.textContent = label;
    return item;
  };

  function buildMenu(flavor: FlavorId): void {
    if (menuFlavor === flavor) return;
    menuFlavor = flavor;
    select.replaceChildren();
    const prompt = option('Choose a language…', '');
    prompt.disabled = true;
    const own = document.createElement('optgroup');
    own.label = `${flavorOf(flavor).label}’s engine`;
    const others = document.createElement('optgroup');
    others.label = 'Converted';
    for (const id of languagesForFlavor(flavor)) {
      (isOwnLanguage(flavor, id) ? own : others).append(option(codeLanguageOf(id).label, id));
    }
    select.append(prompt, own, others);
  }

  function setCheckLine(text: string, state: 'pending' | 'same' | 'different'): void {
    checkText.textContent = text;
    checkLine.className = `code-check ${state}`;
    checkLine.hidden = language !== null && dismissed.has('check:' + language);
  }

  let colouring = 0;
  /**
   * Shows the code as text, then, for a language, coloured once the colouring answers. A hidden
   * panel is not coloured: the colourer and its grammar are large, and showing the tab renders again.
   */
  function showCode(code: string, languageId?: string): void {
    shown = code;
    codeElement.textContent = code;
    const ticket = ++colouring;
    if (!languageId || element.closest('[hidden]')) return;
    void highlight(code, languageId).then((html) => {
      if (html === null || ticket !== colouring) return;
      try {
        const template = codeElement.ownerDocument.createElement('template');
        template.innerHTML = html;
        const coloured = template.content.querySelector('code');
        if (coloured) codeElement.replaceChildren(...coloured.childNodes);
      } catch {
        // The page went away while the colourer loaded; the plain code stays.
      }
    });
  }

  /** Replace mode turned on: find and test code become replace code; turned off, replace code becomes find code. */
  function followMode(): void {
    const replacing = options.replacing?.() ?? false;
    if (replacing === followedReplacing) return;
    followedReplacing = replacing;
    const next = replacing ? (operation === 'find' || operation === 'test' ? 'replace' : operation) : operation === 'replace' ? 'find' : operation;
    if (next === operation) return;
    operation = next;
    if (language) options.onChange(language, operation);
  }

  function render(): void {
    followMode();
    for (const button of buttons) button.setAttribute('aria-checked', String(button.dataset.operation === operation));
    const request = options.input();
    const flavor = flavorOfRequest(request);
    buildMenu(flavor);
    if (flavor !== lastSeen) language = null;
    lastSeen = flavor;
    select.value = language ?? '';
    if (request.pattern === '' || language === null) {
      showCode(language === null ? `// Choose a language above for code using this ${flavorOf(flavor).label} pattern.` : '// Type a pattern to see code for it.');
      notesList.replaceChildren();
      checkRequest = null;
      checkCounter++;
      checkLine.hidden = true;
      return;
    }
    const result = generateCode(language, operation, request);
    showCode(result.code, language);
    const key = JSON.stringify([flavor, request.pattern, request.flags]);
    if (key !== dismissalKey) {
      dismissalKey = key;
      dismissed.clear();
    }
    notesList.replaceChildren(
      ...result.notes
        .filter((note) => !dismissed.has(note))
        .map((note) => {
          const item = document.createElement('li');
          const text = document.createElement('span');
          text.textContent = note;
          item.append(
            text,
            dismissButton(() => {
              dismissed.add(note);
              item.remove();
            }),
          );
          return item;
        }),
    );
    checkRequest = result.check ? { ...result.check, request } : null;
    checkCounter++;
    if (checkRequest) setCheckLine(`Checking in ${engineLabels[checkRequest.flavor] ?? flavorOf(checkRequest.flavor).label}…`, 'pending');
    else checkLine.hidden = true;
  }

  function check(summary: Summary): void {
    lastRun = { summary };
    const counter = ++checkCounter;
    const target = checkRequest;
    if (!target) {
      checkLine.hidden = true;
      return;
    }
    const label = engineLabels[target.flavor] ?? flavorOf(target.flavor).label;
    setCheckLine(`Checking in ${label}…`, 'pending');
    const text = options.text();
    client ??= createEngineClient();
    void client.run({ flavor: target.flavor, source: target.source, flags: target.flags }, text).then((answer) => {
      if (counter !== checkCounter) return;
      const source = target.request.flavor ?? 'javascript';
      const groups = mapGroups(source, target.flavor, target.request, parsePattern(target.source, target.flags, target.flavor).root);
      const userNumbers = parsePattern(target.request.pattern, target.request.flags, source).groups.map((g) => g.number);
      const loadFailed = answer !== 'timeout' && !answer.ok && /^Couldn’t load|isn’t part of this build/.test(answer.error);
      const verdict = checkVerdict(label, text, summary, answer, groups, userNumbers, loadFailed);
      setCheckLine(verdict.text, verdict.state);
    });
  }

  function notChecked(reason: string): void {
    lastRun = { reason };
    // A check still running answers for an earlier run: it is dropped.
    checkCounter++;
    if (checkRequest) setCheckLine(`Not checked. ${reason}`, 'different');
    else checkLine.hidden = true;
  }

  render();
  return {
    render,
    check,
    notChecked,
    firstLanguage: (flavor) => languagesForFlavor(flavor)[0] ?? null,
    setLanguage(id) {
      language = id;
      lastSeen = flavorOfRequest(options.input());
      chosen();
    },
  };
}
