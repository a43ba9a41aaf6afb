import { describe, expect, it } from 'vitest';
import { createRecentItems, readRecent, type RecentItem } from './recent';

function memory(text: string | null = null) {
  const box = { text };
  return { box, storage: { read: () => box.text, write: (t: string) => ((box.text = t), true) } };
}

const item = (n: number, folder = false): RecentItem => (folder ? { path: `/p/${n}`, name: `n${n}`, folder: true } : { path: `/p/${n}`, name: `n${n}` });

describe('the recent list', () => {
  it('puts an item first, moves one already listed, keeps 10, stores and tells the listeners in order', () => {
    const { box, storage } = memory();
    const recent = createRecentItems(storage);
    const heard: string[] = [];
    recent.onRecentChange((items) => heard.push(`a${items.length}`));
    recent.onRecentChange((items) => heard.push(`b${items.length}`));
    for (let i = 0; i < 11; i++) recent.addRecent(item(i));
    expect(recent.list().map((i) => i.path)).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1].map((n) => `/p/${n}`));
    recent.addRecent(item(5, true));
    expect(recent.list()[0]).toEqual(item(5, true));
    expect(recent.list()).toHaveLength(10);
    expect(JSON.parse(box.text!)).toEqual(recent.list());
    expect(heard.slice(0, 4)).toEqual(['a0', 'b0', 'a1', 'b1']);
    recent.removeRecent('/p/5');
    recent.clearRecent();
    expect(recent.list()).toEqual([]);
    expect(heard.slice(-2)).toEqual(['a0', 'b0']);
  });

  it.each([
    ['an empty name', [{ path: '/a', name: '' }], []],
    ['a path over 4,000 units', [{ path: `/${'a'.repeat(4_000)}`, name: 'a' }], []],
    ['folder other than true', [{ path: '/a', name: 'a', folder: 'yes' }], [{ path: '/a', name: 'a' }]],
    ['more than 10', Array.from({ length: 12 }, (_, i) => item(i)), Array.from({ length: 10 }, (_, i) => item(i))],
    ['not a list', { path: '/a' }, []],
  ])('reads %s', (_name, stored, expected) => {
    expect(readRecent(JSON.stringify(stored))).toEqual(expected);
  });
});
