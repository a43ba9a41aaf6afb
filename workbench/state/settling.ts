/**
 * Whether the page has drawn all that its inputs set off, told for the end-to-end tests. Each part
 * that goes on working after an input holds its work's name while it does, and lets it go once what
 * the work shows is drawn, or the work is dropped: the edit's wait for its frame, the runs, the
 * typing grace that holds an engine's error back, the pattern's reading off the main thread and the
 * explanation put off after it, the Pomsky compiler's load, and the test strings' own checks. Every
 * hold is an input, numbered; once nothing is held and a frame has been drawn since, the input
 * numbered last is the one drawn. A test that reads the two numbers equal knows that nothing set
 * off is still to come, where the value it waits for may be one an earlier input showed as well.
 */

/** The work that goes on after an input. */
export type WorkName = 'frame' | 'run' | 'typing' | 'reading' | 'pomsky' | 'checks';

/** What a part tells of its work. */
export interface Working {
  /** The work is under way, or under way again for a newer input. */
  hold(work: WorkName): void;
  /** What the work shows is drawn, or it was dropped; nothing when it was not held. */
  release(work: WorkName): void;
}

export interface SettlingHost {
  /** Shows the number of the last input and the number of the input whose outcome is drawn. */
  show(input: number, drawn: number): void;
  /** Calls `then` once the page has drawn a frame after this moment. */
  afterFrame(then: () => void): void;
}

export function createSettling(host: SettlingHost): Working {
  const held = new Set<WorkName>();
  let input = 0;
  let drawn = 0;
  return {
    hold(work) {
      held.add(work);
      input++;
      host.show(input, drawn);
    },
    release(work) {
      if (!held.delete(work) || held.size > 0) return;
      const last = input;
      host.afterFrame(() => {
        // A newer input since is drawn by the frame after its own work.
        if (held.size > 0 || input !== last) return;
        drawn = last;
        host.show(input, drawn);
      });
    },
  };
}
