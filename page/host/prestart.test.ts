import { describe, expect, it } from 'vitest';
import { prestartWorker } from './prestart';
import type { WorkerLike } from '../../workbench/run/run-loop';

function stubWorker(): WorkerLike & { terminated: boolean; fail(): void } {
  const worker = {
    onmessage: null,
    onerror: null,
    terminated: false,
    postMessage() {},
    terminate() {
      worker.terminated = true;
    },
    fail() {
      worker.onerror?.({ message: 'load failed', preventDefault() {} });
    },
  } as WorkerLike & { terminated: boolean; fail(): void };
  return worker;
}

describe('prestartWorker', () => {
  it('hands the worker made at once to the first caller only, without an error handler of its own', () => {
    const made = stubWorker();
    let makes = 0;
    const take = prestartWorker(() => (makes++, made));
    expect(makes).toBe(1);
    const first = take();
    expect(first).toBe(made);
    expect(first?.onerror).toBeNull();
    expect(take()).toBeNull();
    expect(made.terminated).toBe(false);
  });

  it('answers null when the worker failed before it was taken, and ends it', () => {
    const made = stubWorker();
    const take = prestartWorker(() => made);
    made.fail();
    expect(take()).toBeNull();
    expect(made.terminated).toBe(true);
  });

  it('leaves a failure after the worker was taken to its new owner', () => {
    const made = stubWorker();
    const take = prestartWorker(() => made);
    const taken = take()!;
    const seen: (string | undefined)[] = [];
    taken.onerror = (event) => seen.push(event.message);
    made.fail();
    expect(seen).toEqual(['load failed']);
    expect(made.terminated).toBe(false);
  });

  it('answers null when no worker can be made', () => {
    const take = prestartWorker(() => {
      throw new Error('no workers here');
    });
    expect(take()).toBeNull();
  });
});
