import { describe, expect, it } from 'vitest';
import {
  createHistoryStore, historyAge, historyBudget, historyEntryLimit, readHistory, type HistoryEntry,
} from './history';
import { entry, memory } from './history.testing';

describe('the history store', () => {
  it('keeps one entry for the same pattern recorded twice in a row, with the later time and the known count', () => {
    const { box, storage } = memory();
    const store = createHistoryStore(storage);
    store.record(entry('a+', { at: 1, matches: 3 }));
    store.record(entry('a+', { at: 2 }));
    expect(store.list()).toEqual([entry('a+', { at: 2, matches: 3 })]);
    store.record(entry('b', { at: 3 }));
    store.record(entry('a+', { at: 4, matches: 5 }));
    expect(store.list().map((e) => [e.pattern, e.at, e.matches])).toEqual([['a+', 4, 5], ['b', 3, undefined]]);
    expect(JSON.parse(box.text!)).toEqual(store.list());
  });

  it.each([
    ['an empty pattern is refused', entry(''), false],
    ['a pattern is recorded', entry('x'), true],
  ])('%s', (_name, e, kept) => {
    const store = createHistoryStore(memory().storage);
    expect(store.record(e)).toBe(kept);
    expect(store.list().length).toBe(kept ? 1 : 0);
  });

  it.each([
    ['an absent and an empty replacement differ', entry('a'), entry('a', { replacement: '' }), 2],
    ['an absent flavor is javascript', entry('a'), entry('a', { flavor: 'javascript' }), 1],
    ['escapes absent and false are the same', entry('a', { replacement: 'x' }), entry('a', { replacement: 'x', replacementEscapes: false }), 1],
    ['other flags differ', entry('a'), entry('a', { flags: 'gi' }), 2],
    ['other flavors differ', entry('a'), entry('a', { flavor: 'pcre2' }), 2],
  ])('%s', (_name, a, b, count) => {
    const store = createHistoryStore(memory().storage);
    store.record(a);
    store.record(b);
    expect(store.list()).toHaveLength(count);
  });

  it('a 51st pattern pushes the oldest out; a stored list of 60 reads as its first 50 valid ones', () => {
    const store = createHistoryStore(memory().storage);
    for (let i = 0; i < 51; i++) store.record(entry(`p${i}`, { at: i }));
    expect(store.list()).toHaveLength(50);
    expect(store.list().at(-1)!.pattern).toBe('p1');
    const stored = Array.from({ length: 60 }, (_, i) => (i === 3 ? { pattern: 'bad', flags: 'g', at: 'x' } : entry(`s${i}`)));
    expect(readHistory(JSON.stringify(stored)).map((e) => e.pattern)).toEqual(
      Array.from({ length: 50 }, (_, i) => `s${i}`).filter((_, i) => i !== 3),
    );
  });

  it.each([
    ['a flavor that is not an id', { flavor: 'klingon' }, false],
    ['matches as text', { matches: '3' }, false],
    ['escapes as text', { replacementEscapes: 'yes' }, false],
    ['flags over 20 units', { flags: 'g'.repeat(21) }, false],
    ['a pattern over 200,000 units', { pattern: 'a'.repeat(200_001) }, false],
    ['no replacement', {}, true],
    ['an infinite time', { at: null }, false],
  ])('a stored entry with %s is %s', (_name, fields, kept) => {
    expect(readHistory(JSON.stringify([{ ...entry('a'), ...fields }])).length).toBe(kept ? 1 : 0);
  });

  it.each([['not JSON', '{'], ['an object', '{"a":1}'], ['missing', null]])('reads %s as an empty history', (_name, text) => {
    expect(createHistoryStore(memory(text).storage).list()).toEqual([]);
  });

  it('removes only the entry recorded at the same time; clear empties it', () => {
    const store = createHistoryStore(memory().storage);
    store.record(entry('a', { at: 1 }));
    store.record(entry('b', { at: 2 }));
    store.remove(entry('a', { at: 9 }));
    expect(store.list()).toHaveLength(2);
    store.remove(entry('a', { at: 1 }));
    expect(store.list().map((e) => e.pattern)).toEqual(['b']);
    store.clear();
    expect(store.list()).toEqual([]);
  });

  it('writes within its budget: huge entries and the oldest that do not fit stay out of storage, not out of the list', () => {
    const { box, storage } = memory();
    const store = createHistoryStore(storage);
    const big = 'x'.repeat(historyEntryLimit / 2);
    for (let i = 0; i < 30; i++) store.record(entry(`${i}${big}`, { at: i }));
    store.record(entry('h'.repeat(historyEntryLimit + 1), { at: 99 }));
    expect(store.list()).toHaveLength(31);
    expect(box.text!.length).toBeLessThanOrEqual(historyBudget);
    const written = readHistory(box.text);
    expect(written[0].pattern.startsWith('29')).toBe(true);
    expect(written.length).toBeLessThan(30);
    expect(written.every((e, i) => i === 0 || e.at < written[i - 1].at)).toBe(true);
  });

  it('a refused write keeps the list in memory', () => {
    const store = createHistoryStore({ read: () => null, write: () => false });
    expect(store.record(entry('a'))).toBe(true);
    expect(store.list()).toHaveLength(1);
  });
});

describe('ages', () => {
  const now = Date.UTC(2026, 9, 15, 12);
  it.each([
    [0, 'just now'],
    [-5_000, 'just now'],
    [59_400, 'just now'],
    [90_000, '2 min ago'],
    [59 * 60_000, '59 min ago'],
    [5 * 3_600_000, '5 h ago'],
    [30 * 3_600_000, '1 day ago'],
    [36 * 3_600_000, '2 days ago'],
    [10 * 86_400_000, 'Oct 5'],
  ])('%i ms ago reads “%s”', (ago, text) => {
    expect(historyAge(now - ago, now)).toBe(text);
  });
});
