/**
 * The page's first frame, as the host and the page's own later work see it. The window appears
 * once the workbench is made ("page-ready", sent in the task that made it, so that the window is
 * mapped only when its next frame is the whole workbench: shown earlier, it would stand empty
 * under its menu bar while the workbench is built); once that frame is painted ("page-painted",
 * with the page's marks of its start) the host starts what the frame didn't need, and
 * `afterFirstFrame` lets the page's own such work (the question about an installed Emacs) go.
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
 * Awaits the workbench: `made` is called once it is made, and tells the host the page is ready
 * and, a frame later, that it is painted.
 */
export function awaitFirstFrame(
  shell: Pick<Shell, 'isDesktop' | 'invoke'>,
  frame: (callback: () => void) => void = (callback) => requestAnimationFrame(() => setTimeout(callback, 0)),
): { made(): void } {
  let paint: () => void = () => {};
  painted = new Promise((resolve) => (paint = resolve));
  const tell = (event: string, payload: unknown) =>
    shell.isDesktop ? shell.invoke('emit_event', { event, payload }).catch(() => {}) : Promise.resolve();
  return {
    made() {
      void tell('page-ready', null);
      // The callback of the next frame runs before it is painted; the task after it, after.
      frame(() => {
        void tell('page-painted', { origin: performance.timeOrigin, marks: startMarks() });
        paint();
      });
    },
  };
}
