// The insert tools' costs on the page's main thread: building a flavor's catalog, writing a text
// as a literal, opening the menu with every submenu built, a completion request on a long pattern,
// reading pasted code, joining pasted lines, and drawing and searching a full history of long
// patterns.
// @vitest-environment happy-dom
import { CompletionContext } from '@codemirror/autocomplete';
import { EditorState } from '@codemirror/state';
import { bench, describe } from 'vitest';
import { flavorIds, isPomsky } from '../../flavors/registry';
import type { GroupInfo } from '../../flavors/tree';
import { patternCompletions } from '../widgets/completions';
import { tokenMenu } from '../../workbench/insert/catalog';
import { createHistoryStore, type HistoryEntry } from '../../workbench/insert/history';
import { createHistoryMenu } from './history-menu';
import { findRegexesInCode, joinPastedLines } from '../../workbench/insert/paste';
import { escapeLiteral } from '../../workbench/insert/literal';
import { createTokenMenu } from './token-menu';

const groups: GroupInfo[] = Array.from({ length: 20 }, (_, i) => (i % 2 ? { number: i + 1, name: `g${i}` } : { number: i + 1 }));
const regexFlavors = flavorIds.filter((id) => !isPomsky(id));

describe('catalog', () => {
  bench(`tokenMenu, all ${regexFlavors.length} flavors, submenus built (per flavor: divide by ${regexFlavors.length})`, () => {
    for (const flavor of regexFlavors) {
      for (const entry of tokenMenu(() => groups, () => {}, flavor)) if (entry !== '-' && 'submenu' in entry) entry.submenu();
    }
  });
});

describe('literal', () => {
  const printable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('') + '\t\n';
  const text = printable.repeat(Math.ceil(10_000 / printable.length)).slice(0, 10_000);
  bench(`escapeLiteral, 10,000 characters, all ${flavorIds.length} flavors, x on`, () => {
    for (const flavor of flavorIds) escapeLiteral(text, flavor, true);
  });
});

describe('insert menu', () => {
  document.body.innerHTML = '<div class="menu-anchor"><button id="b">Insert</button></div>';
  const menu = createTokenMenu(document.getElementById('b')!, () => tokenMenu(() => groups, () => {}, 'pcre2'), () => {});
  bench('open with every submenu built (pcre2, 20 groups)', () => {
    menu.openAt(10, 10);
    menu.close();
  });
});

describe('completions', () => {
  const pattern = '(?<w>\\w+)\\s*'.repeat(200_000 / 12).slice(0, 200_000) + '\\p';
  const state = EditorState.create({ doc: pattern });
  const source = patternCompletions(() => 'javascript', () => groups, () => true);
  bench('one request at the end of a 200,000-unit pattern', () => {
    source(new CompletionContext(state, pattern.length, false));
  });
});

describe('pasted code', () => {
  const line = (i: number) => [`p${i} = r"\\d+${i}"`, `m${i} = re.compile(p${i}, re.I)`, `const r${i} = /a${i}+/gi;`, `x${i} = compute(${i})`][i % 4];
  const code = (size: number) => {
    const lines: string[] = [];
    let length = 0;
    for (let i = 0; length < size; i++) {
      lines.push(line(i));
      length += lines[lines.length - 1].length + 1;
    }
    return lines.join('\n');
  };
  const small = code(100_000);
  const large = code(1_000_000);
  const before = 'a\\Q'.padStart(200_000, 'x');
  const pasted = 'line of text\\\n'.repeat(1_000_000 / 14);
  bench('findRegexesInCode, 100 KB', () => void findRegexesInCode(small));
  bench('findRegexesInCode, 1 MB', () => void findRegexesInCode(large), { iterations: 5 });
  bench('joinPastedLines, 1 MB after a 200,000-unit pattern', () => void joinPastedLines(pasted, 'pcre2', before), { iterations: 5 });
});

describe('history popup', () => {
  const entries: HistoryEntry[] = Array.from({ length: 50 }, (_, i) => ({ pattern: `${i}${'ab'.repeat(100_000)}`.slice(0, 200_000), flags: 'g', at: i }));
  const store = createHistoryStore({ read: () => JSON.stringify(entries), write: () => true });
  document.body.insertAdjacentHTML('beforeend', '<div class="menu-anchor"><button id="h">History</button></div>');
  const button = document.getElementById('h')!;
  const menu = createHistoryMenu(button, { store, pick() {}, beforeOpen() {} });
  const search = menu.element.querySelector<HTMLInputElement>('.history-search')!;
  bench('open: draw 50 entries of 200,000 units', () => {
    menu.open();
    menu.close();
  });
  bench('one search key over them', () => {
    search.value = search.value === 'ab 4' ? 'ab 7' : 'ab 4';
    search.dispatchEvent(new Event('input'));
  });
});
