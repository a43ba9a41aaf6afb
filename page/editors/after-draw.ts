// What an edit sets off (the analysis, the runs) waits, for an edit the user made, until the web
// view has painted the frame that shows it: a typed key is on the screen in the frame after it, however
// long the work it sets off then takes, and the keys typed within one frame set it off once. An
// edit the page makes itself goes at once (as a microtask), taking any work still waiting along.

import { nextTask } from '../../engines/next-task';
import type { Working } from '../../workbench/state/settling';

/** When the frame never comes (a page the web view doesn't draw, a hidden window), the work goes after this. */
export const frameBackstop = 100;

export interface AfterDraw {
  /** The work after the next frame has been drawn, once for every call until then. */
  afterDraw(): void;
  /** The work in a microtask, with whatever waits for a frame. */
  soon(): void;
  /**
   * While work waits for a frame: a promise that settles once it has run; else null. What would
   * hold the page meanwhile (a run's answer to show) can wait for it.
   */
  readonly waiting: Promise<void> | null;
}

/** `working` is told while work waits (the page's settle sign). */
export function createAfterDraw(work: () => void, working?: Working): AfterDraw {
  // What is due, and the promise of the work waiting for a frame (with its settle).
  let due = false;
  let frame: { promise: Promise<void>; settle: () => void } | null = null;

  function run(): void {
    const waited = frame;
    frame = null;
    if (due) {
      due = false;
      try {
        work();
      } finally {
        waited?.settle();
        working?.release('frame');
      }
    } else {
      waited?.settle();
      working?.release('frame');
    }
  }

  return {
    afterDraw() {
      due = true;
      working?.hold('frame');
      if (frame !== null) return;
      let settle!: () => void;
      const promise = new Promise<void>((done) => (settle = done));
      const mine = { promise, settle };
      frame = mine;
      // A frame's callbacks run before the page lays it out and paints it, in the same task. So
      // the work goes in the task after the callbacks of the frame with the key: by then that
      // frame is laid out and painted, and the web view rasterises and composes it on other
      // threads while the work runs. (Waiting for the following frame as well cost every key
      // one more frame before its run was sent, and drew the key no sooner.)
      const go = () => {
        if (frame === mine) run();
      };
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => void nextTask().then(go));
      setTimeout(go, frameBackstop);
    },
    soon() {
      due = true;
      working?.hold('frame');
      queueMicrotask(() => {
        if (due) run();
      });
    },
    get waiting() {
      return frame?.promise ?? null;
    },
  };
}
