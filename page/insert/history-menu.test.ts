// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { createHistoryStore, type HistoryEntry } from '../../workbench/insert/history';
import { entry, memory } from '../../workbench/insert/history.testing';
import { createHistoryMenu } from './history-menu';

describe('the history popup', () => {
  let button: HTMLButtonElement;
  beforeEach(() => {
    document.body.innerHTML = '<div class="menu-anchor"><button id="h">h</button></div><p id="out">outside</p>';
    button = document.getElementById('h') as HTMLButtonElement;
  });

  function rig(entries: HistoryEntry[]) {
    const store = createHistoryStore(memory(JSON.stringify(entries)).storage);
    const picked: string[] = [];
    let opened = 0;
    const menu = createHistoryMenu(button, { store, pick: (e) => picked.push(e.pattern), beforeOpen: () => opened++, now: () => 100_000 });
    const rows = () => [...menu.element.querySelectorAll('.history-item')].map((item) => item.textContent);
    const search = menu.element.querySelector<HTMLInputElement>('.history-search')!;
    const type = (text: string) => {
      search.value = text;
      search.dispatchEvent(new Event('input'));
    };
    const key = (k: string) => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
    return { store, menu, picked, rows, search, type, key, opened: () => opened };
  }

  it('draws each entry with its replacement, count and age; the search keeps entries holding every word', () => {
    const r = rig([
      entry('ab', { replacement: '', matches: 1, at: 100_000 }),
      entry('a+', { replacement: 'x', matches: 2, at: 10_000 }),
      entry('b', { flags: 'gi', at: 0 }),
    ]);
    button.click();
    expect(r.opened()).toBe(1);
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(r.rows()).toEqual(['/ab/g→ (empty)1 match · just now', '/a+/g→ x2 matches · 2 min ago', '/b/gi2 min ago']);
    r.type(' A  B ');
    expect(r.rows()).toEqual(['/ab/g→ (empty)1 match · just now']);
    r.type('gi');
    expect(r.rows()).toEqual(['/b/gi2 min ago']);
    r.type('zzz');
    expect(r.menu.element.querySelector('.library-empty')?.textContent).toBe('Nothing matches.');
  });

  it('keys move through the items, Enter in the search picks the first, Escape closes', () => {
    const r = rig([entry('one', { at: 3 }), entry('two', { at: 2 })]);
    button.click();
    expect(document.activeElement).toBe(r.search);
    r.key('ArrowDown');
    r.key('ArrowDown');
    r.key('ArrowDown');
    expect(document.activeElement?.textContent).toContain('/two/');
    expect(r.menu.element.querySelectorAll('.history-item.active')).toHaveLength(1);
    r.key('ArrowUp');
    r.key('ArrowUp');
    expect(document.activeElement).toBe(r.search);
    r.key('Escape');
    expect(r.menu.element.hidden).toBe(true);
    expect(document.activeElement).toBe(button);
    button.click();
    r.type('tw');
    r.key('Enter');
    expect(r.picked).toEqual(['two']);
    expect(r.menu.element.hidden).toBe(true);
  });

  it('removes one entry, clears all, and says so when empty; a press outside closes it', () => {
    const r = rig([entry('one', { at: 3 }), entry('two', { at: 2 })]);
    button.click();
    r.menu.element.querySelector<HTMLButtonElement>('.history-remove')!.click();
    expect(r.store.list().map((e) => e.pattern)).toEqual(['two']);
    expect(r.rows()).toHaveLength(1);
    const clear = r.menu.element.querySelector<HTMLButtonElement>('.danger')!;
    clear.click();
    expect(r.menu.element.querySelector('.library-empty')?.textContent).toBe('Patterns you try show up here.');
    expect(clear.disabled).toBe(true);
    document.getElementById('out')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(r.menu.element.hidden).toBe(true);
  });
});
