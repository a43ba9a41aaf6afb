import { describe, expect, it } from 'vitest';
import { createReadBudget } from './read-budget';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('createReadBudget', () => {
  it('lets twenty reads of 5 million start at once on 100 million and holds the twenty-first', async () => {
    const budget = createReadBudget(100_000_000, 5_000_000, 0);
    const first = await Promise.all(Array.from({ length: 20 }, () => budget.start()));
    expect(first.every(Boolean)).toBe(true);
    let started: boolean | undefined;
    void budget.start().then((answer) => (started = answer));
    await flush();
    expect(started).toBeUndefined();
    expect(budget.finish(null)).toBe(true);
    await flush();
    expect(started).toBe(true);
  });

  it('refuses a size that overflows, keeps nulls, and stops starting once spent', async () => {
    const budget = createReadBudget(100, 10, 50);
    expect(await budget.start()).toBe(true);
    expect(budget.finish(60)).toBe(false);
    expect(budget.total).toBe(50);
    expect(await budget.start()).toBe(true);
    expect(budget.finish(null)).toBe(true);
    expect(await budget.start()).toBe(true);
    expect(budget.finish(50)).toBe(true);
    expect(budget.total).toBe(100);
    expect(await budget.start()).toBe(false);
  });
});

describe('a budget of reads counted at their own estimates', () => {
  it('holds a batch that could overflow while others are in flight, then lets it go alone', async () => {
    const budget = createReadBudget(100, 1, 20);
    expect(await budget.start(50)).toBe(true);
    let second: boolean | undefined;
    void budget.start(40).then((answer) => (second = answer));
    await flush();
    expect(second).toBeUndefined();
    // The batch's files come in under their estimate: 30 of the 50 bytes were characters.
    expect([budget.take(10), budget.take(20), budget.take(null)]).toEqual([true, true, true]);
    budget.end(50);
    await flush();
    expect(second).toBe(true);
    expect(budget.take(60)).toBe(false);
    budget.end(40);
    expect(budget.total).toBe(50);
    // Nothing in flight: a read larger than the room left still starts, and its text is refused.
    expect(await budget.start(80)).toBe(true);
    expect(budget.take(80)).toBe(false);
    budget.end(80);
  });
});
