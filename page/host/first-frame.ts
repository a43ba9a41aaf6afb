/**
 * The page's first frame, as the host and the page's own later work see it. The window appears
 * once the workbench's code has arrived ("page-ready", sent just before the workbench is made in
 * one task, so that the page's first frame on the screen is the whole workbench rather than an
 * empty window or its bare layout); once that frame is painted ("page-painted", with the page's
 * marks of its start) the host starts what the frame didn't need, and `afterFirstFrame` lets the
 * page's own such work (the question about an installed Emacs) go.
 */
import type { Shell } from '../../files/shell';

let painted: Promise<void> = Promise.resolve();

/** Resolves once the page's first frame is painted; at once where no start waits for one. */
export function afterFirstFrame(): Promise<void> {
  return painted;
}

/** The page's start marks and paint entries, in milliseconds after its time origin. */
function startMarks(): [string, number][] {
  const entries = [...performance.getEntriesByType('mark'), ...performance.getEntriesByType('paint')];
  return entries.map((entry) => [entry.name.replace(/^glimmet: /, ''), entry.startTime]);
}

/**
 * Tells the host the page is ready, just before the workbench is made; `made` is called once it
 * is, and, a frame later, tells the host the page is painted.
 */
export function awaitFirstFrame(
  shell: Pick<Shell, 'isDesktop' | 'invoke'>,
  frame: (callback: () => void) => void = (callback) => requestAnimationFrame(() => setTimeout(callback, 0)),
): { made(): void } {
  let paint: () => void = () => {};
  painted = new Promise((resolve) => (paint = resolve));
  const tell = (event: string, payload: unknown) =>
    shell.isDesktop ? shell.invoke('emit_event', { event, payload }).catch(() => {}) : Promise.resolve();
  void tell('page-ready', null);
  return {
    made() {
      // The callback of the next frame runs before it is painted; the task after it, after.
      frame(() => {
        void tell('page-painted', { origin: performance.timeOrigin, marks: startMarks() });
        paint();
      });
    },
  };
}
