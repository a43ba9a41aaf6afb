import { afterEach, describe, expect, it, vi } from 'vitest';
import { holdingMessages } from '../../workbench/run/run-workers';
import { createAfterDraw, frameBackstop } from './after-draw';
import type { WorkerLike } from '../../workbench/run/run-loop';

/** Frames drawn by hand: each `draw()` runs the callbacks asked for since the last. */
function handFrames() {
  let asked: (() => void)[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: () => void) => asked.push(callback));
  return {
    draw() {
      const now = asked;
      asked = [];
      for (const callback of now) callback();
    },
  };
}
const tasksLater = () => new Promise((done) => setTimeout(done, 5));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('work after the next frame', () => {
  it('waits for the frame with the edits to be painted, and they set it off once', async () => {
    const frames = handFrames();
    let runs = 0;
    const after = createAfterDraw(() => runs++);
    after.afterDraw();
    after.afterDraw();
    const waiting = after.waiting;
    expect(waiting).not.toBeNull();
    await tasksLater();
    expect(runs).toBe(0);
    // The frame with the edit: its callbacks, then its layout and paint in the same task; the
    // work follows in the task after.
    frames.draw();
    await waiting;
    expect(runs).toBe(1);
    expect(after.waiting).toBeNull();
    await tasksLater();
    expect(runs).toBe(1);
  });

  it('an edit of the page\'s own goes in a microtask, taking the work waiting for a frame with it', async () => {
    const frames = handFrames();
    let runs = 0;
    const after = createAfterDraw(() => runs++);
    after.afterDraw();
    const waiting = after.waiting!;
    after.soon();
    expect(runs).toBe(0);
    await Promise.resolve();
    expect(runs).toBe(1);
    await waiting;
    frames.draw();
    await tasksLater();
    expect(runs).toBe(1);
  });

  it('goes without the frame when none comes', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    vi.stubGlobal('requestAnimationFrame', () => 0);
    let runs = 0;
    const after = createAfterDraw(() => runs++);
    after.afterDraw();
    await vi.advanceTimersByTimeAsync(frameBackstop - 1);
    expect(runs).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(runs).toBe(1);
  });
});

describe('a worker whose messages wait', () => {
  it('holds them while work waits for a frame, then hands them on in order', async () => {
    const frames = handFrames();
    const after = createAfterDraw(() => {});
    const worker: WorkerLike = { postMessage() {}, terminate() {}, onmessage: null, onerror: null };
    const held = holdingMessages(() => worker, () => after.waiting);
    const seen: unknown[] = [];
    held.onmessage = (event) => seen.push(event.data);
    worker.onmessage!({ data: 1 });
    expect(seen).toEqual([1]);
    after.afterDraw();
    worker.onmessage!({ data: 2 });
    worker.onmessage!({ data: 3 });
    await tasksLater();
    expect(seen).toEqual([1]);
    frames.draw();
    frames.draw();
    await after.waiting;
    await tasksLater();
    worker.onmessage!({ data: 4 });
    expect(seen).toEqual([1, 2, 3, 4]);
  });
});
