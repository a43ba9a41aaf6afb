/**
 * The page's first frame, as the host and the page's own later work see it. The window appears
 * once the workbench is made ("page-ready", sent in the task that made it, so that the window is
 * mapped only when its next frame is the whole workbench: shown earlier, it would stand empty
 * under its menu bar while the workbench is built). Once the web process's compositor has taken
 * that frame, the page says so ("page-painted", with the page's marks of its start); once the
 * window has drawn it, the host starts what the frame didn't need and answers "page-shown", and
 * `afterFirstFrame` lets the page's own such work (the questions about an installed Emacs and
 * Java, the library) go.
 */
import type { Shell } from '../../files/shell';

/** How long the page waits for the host's "page-shown" before its own put-off work goes anyway. */
export const shownWithinMs = 1000;

let painted: Promise<void> = Promise.resolve();

/** Resolves once the page's first frame is in the window; at once where no start waits for one. */
export function afterFirstFrame(): Promise<void> {
  return painted;
}

/** The page's start marks and paint entries, in milliseconds after its time origin. */
function startMarks(): [string, number][] {
  const entries = [...performance.getEntriesByType('mark'), ...performance.getEntriesByType('paint')];
  return entries.map((entry) => [entry.name.replace(/^glimmet: /, ''), entry.startTime]);
}

/**
 * Calls `callback` once the web process's compositor has taken the frame the page draws next. The
 * page paints a frame on its main thread, in the frame's callbacks and the rendering after them,
 * and the compositor then rasterizes it and hands it to the window; the first time, with cold
 * caches, that takes longer than the painting (100–250 ms on a machine that draws in software), and
 * work started meanwhile (a JVM, Emacs, code loaded in the background) would hold it back. The
 * compositor takes a new frame only once it has handed on the last, so the next frame's callbacks
 * mark the moment.
 */
export function firstFrameTaken(callback: () => void): void {
  requestAnimationFrame(() => {
    performance.mark('glimmet: first frame');
    requestAnimationFrame(() => setTimeout(callback, 0));
  });
}

/**
 * Awaits the workbench: `made` is called once it is made, and tells the host the page is ready
 * and, once its frame is taken, that it is painted; the page's put-off work goes once the host
 * says the frame is shown (or `shownWithinMs` later), and at once outside the desktop program.
 */
export function awaitFirstFrame(
  shell: Pick<Shell, 'isDesktop' | 'invoke' | 'listen'>,
  frame: (callback: () => void) => void = firstFrameTaken,
): { made(): void } {
  let paint: () => void = () => {};
  painted = new Promise((resolve) => (paint = resolve));
  const tell = (event: string, payload: unknown) => shell.invoke('emit_event', { event, payload }).catch(() => {});
  return {
    made() {
      if (shell.isDesktop) void tell('page-ready', null);
      frame(() => {
        if (!shell.isDesktop) return paint();
        let waiting: ReturnType<typeof setTimeout> | undefined;
        const shown = () => {
          stop();
          clearTimeout(waiting);
          paint();
        };
        const stop = shell.listen('page-shown', shown);
        waiting = setTimeout(shown, shownWithinMs);
        void tell('page-painted', { origin: performance.timeOrigin, marks: startMarks() });
      });
    },
  };
}
