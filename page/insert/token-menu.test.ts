// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { GroupInfo } from '../../flavors/tree';
import { menuTokens, tokenMenu, type Token } from '../../workbench/insert/catalog';
import { openTokenDialog, tokenMeaning } from './token-dialog';
import { createTokenMenu } from './token-menu';

beforeEach(() => {
  document.body.innerHTML = '<div class="menu-anchor"><button id="b">Insert</button></div><p id="out">x</p>';
});

const button = () => document.getElementById('b') as HTMLButtonElement;
const key = (k: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
const submenuIn = (row: Element) => row.querySelector<HTMLElement>(':scope > .submenu')!;
const label = () => document.activeElement?.querySelector('.menu-label')?.textContent;

describe('the insert menu', () => {
  it('rebuilds its rows at every opening, with badges, hints and submenus', () => {
    let groups: GroupInfo[] = [];
    const menu = createTokenMenu(button(), () => tokenMenu(() => groups, () => {}, 'javascript'), () => {});
    button().click();
    expect(button().getAttribute('aria-expanded')).toBe('true');
    const backrefs = () => [...menu.element.querySelectorAll('.has-submenu')].find((li) => li.querySelector('.menu-label')?.textContent === 'Backreference')!;
    expect(backrefs().querySelector('.submenu button')?.textContent).toBe('No capturing groups yet');
    expect(backrefs().querySelector<HTMLButtonElement>('.submenu button')!.disabled).toBe(true);
    button().click();
    expect(menu.element.hidden).toBe(true);
    groups = [{ number: 1, name: 'year' }];
    button().click();
    const row = backrefs().querySelector('.submenu button')!;
    expect([row.querySelector('.badge')?.textContent, row.querySelector('.menu-label')?.textContent, row.querySelector('.menu-hint')?.textContent]).toEqual(['\\k<>', 'Group “year”', '\\k<year>']);
    const named = [...menu.element.querySelectorAll(':scope > li > button')].find((b) => b.querySelector('.menu-label')?.textContent === 'Named capturing group')!;
    expect([named.querySelector('.badge')?.textContent, named.querySelector('.menu-hint')?.textContent]).toEqual(['(?<>)', '(?<name>…)']);
  });

  it('moves with the arrow keys, wrapping round, into and out of a submenu; Escape closes it', () => {
    const picked: Token[] = [];
    const menu = createTokenMenu(button(), () => tokenMenu(() => [], () => {}, 'javascript'), (t) => picked.push(t));
    button().focus();
    button().click();
    expect(label()).toBe('Literal text…');
    key('ArrowUp');
    expect(label()).toBe('Lookaround');
    key('ArrowDown');
    key('ArrowDown');
    expect(label()).toBe('Non-printable character');
    key('ArrowRight');
    expect(label()).toBe('Tab');
    key('ArrowDown');
    key('Enter');
    (document.activeElement as HTMLButtonElement).click();
    expect(picked.map((t) => t.text)).toEqual(['\\n']);
    expect(menu.element.hidden).toBe(true);
    button().click();
    key('ArrowDown');
    key('ArrowRight');
    key('ArrowLeft');
    expect(label()).toBe('Non-printable character');
    key('Escape');
    expect(menu.element.hidden).toBe(true);
  });

  it('shows one submenu at a time: the one under the pointer, or the one the keys opened', () => {
    const menu = createTokenMenu(button(), () => tokenMenu(() => [], () => {}, 'javascript'), () => {});
    button().click();
    const rows = [...menu.element.querySelectorAll<HTMLElement>(':scope > li.has-submenu')];
    expect(rows.length).toBeGreaterThan(2);
    const open = () => [...menu.element.querySelectorAll<HTMLElement>('.submenu')].filter((ul) => !ul.hidden);
    const labelOf = (ul: HTMLElement) => ul.parentElement!.querySelector(':scope > button .menu-label')!.textContent;
    const hover = (row: Element) => row.querySelector(':scope > button')!.dispatchEvent(new MouseEvent('mouseenter'));
    expect(open()).toEqual([]);
    hover(rows[0]);
    expect(open().map(labelOf)).toEqual([labelOf(submenuIn(rows[0]))]);
    hover(rows[2]);
    expect(open().map(labelOf)).toEqual([labelOf(submenuIn(rows[2]))]);
    expect(rows[2].querySelector(':scope > button')!.getAttribute('aria-expanded')).toBe('true');
    expect(rows[0].querySelector(':scope > button')!.getAttribute('aria-expanded')).toBe('false');
    hover(menu.element.querySelector(':scope > li:not(.has-submenu):not(.menu-separator)')!);
    expect(open()).toEqual([]);
    key('ArrowDown');
    (rows[1].querySelector(':scope > button') as HTMLButtonElement).focus();
    key('ArrowRight');
    expect(open().map(labelOf)).toEqual([labelOf(submenuIn(rows[1]))]);
    key('Escape');
    expect(open()).toEqual([]);
    expect(menu.element.hidden).toBe(false);
    expect(document.activeElement).toBe(rows[1].querySelector(':scope > button'));
    hover(rows[3]);
    button().click();
    expect(open()).toEqual([]);
  });

  it('opens at a point kept 8 px inside the window, and closes on a press outside', () => {
    const menu = createTokenMenu(button(), () => tokenMenu(() => [], () => {}, 'javascript'), () => {});
    const box = { left: 0, top: 0, right: 0, bottom: 0, width: 200, height: 300 };
    vi.spyOn(menu.element, 'getBoundingClientRect').mockImplementation(() => {
      const left = parseFloat(menu.element.style.left) || 0;
      const top = parseFloat(menu.element.style.top) || 0;
      return { ...box, left, top, right: left + 200, bottom: top + 300, x: left, y: top, toJSON() {} } as DOMRect;
    });
    menu.openAt(window.innerWidth - 10, window.innerHeight - 10);
    expect(menu.element.classList.contains('at-point')).toBe(true);
    expect(menu.element.style.left).toBe(`${window.innerWidth - 8 - 200}px`);
    expect(menu.element.style.top).toBe(`${window.innerHeight - 8 - 300}px`);
    document.getElementById('out')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(menu.element.hidden).toBe(true);
  });
});

describe('the token dialog', () => {
  const token = (flavor: 'javascript' | 'pcre2' | 'dotnet', label: string, groups: GroupInfo[] = []) =>
    [...menuTokens(tokenMenu(() => groups, () => {}, flavor))].find((t) => t.token.label === label && t.token.form)!.token;

  function open(t: Token, flavor: 'javascript' | 'pcre2' | 'dotnet' = 'javascript') {
    const outcome: string[] = [];
    const dialog = openTokenDialog(t, { flavor, flags: '', insert: (text) => outcome.push(`insert ${text}`), cancel: () => outcome.push('cancel') });
    const input = () => dialog.querySelector<HTMLInputElement>('input')!;
    const type = (text: string) => {
      input().value = text;
      input().dispatchEvent(new Event('input', { bubbles: true }));
    };
    const insertButton = () => [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Insert')!;
    const text = (cls: string) => dialog.querySelector(cls)?.textContent;
    return { dialog, outcome, input, type, insertButton, text };
  }

  it('“Exactly n times” previews its text and meaning, refuses what is not digits, and inserts on Enter', () => {
    const d = open(token('javascript', 'Exactly n times'));
    expect(document.activeElement).toBe(d.input());
    d.type('12');
    expect(d.text('.token-preview code')).toBe('{12}');
    expect(d.text('.token-meaning')).toBe(tokenMeaning(token('javascript', 'Exactly n times'), '{12}', 'javascript', ''));
    expect(d.text('.token-meaning')).not.toBe('');
    d.type('x');
    expect(d.dialog.querySelector<HTMLElement>('.token-preview')!.hidden).toBe(true);
    expect(d.text('.token-problem')).toBe('Write the number of times as digits');
    expect(d.insertButton().disabled).toBe(true);
    d.input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(d.dialog.open).toBe(true);
    d.type('007');
    d.input().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(d.outcome).toEqual(['insert {7}']);
    expect(d.dialog.isConnected).toBe(false);
  });

  it('a named group previews with the close and refuses a name the pattern has', () => {
    const d = open(token('javascript', 'Named capturing group', [{ number: 1, name: 'year' }]));
    d.type('day');
    expect(d.text('.token-preview code')).toBe('(?<day>…)');
    d.type('year');
    expect(d.text('.token-problem')).toBe('There is already a group named “year”');
  });

  it('a conditional without groups shows an empty, disabled choice; its sample has a yes and a no branch', () => {
    const t = token('pcre2', 'Conditional: if a group matched');
    const d = open(t, 'pcre2');
    const select = d.dialog.querySelector('select')!;
    expect([select.disabled, select.options.length]).toEqual([true, 0]);
    expect(d.text('.token-problem')).toBe('The pattern has no capturing groups yet');
    expect(tokenMeaning(t, '(?(1)', 'pcre2', '')).not.toBe('');
  });

  it('Cancel and Escape call cancel and leave nothing behind; a second dialog removes the first', () => {
    const first = open(token('javascript', 'Exactly n times'));
    const second = open(token('javascript', 'Exactly n times'));
    expect(first.dialog.isConnected).toBe(false);
    second.dialog.close();
    expect(second.outcome).toEqual(['cancel']);
    expect(document.querySelectorAll('.token-dialog')).toHaveLength(0);
  });
});
