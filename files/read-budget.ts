/**
 * The read budget of a folder search: the characters read in all stay within a limit while many
 * reads run at once. Each read in flight is counted at an estimate until its size is known (a
 * batch of files at the bytes the listing gave them, which no text of those bytes can pass), and a
 * new read waits while those in flight could overflow the limit. DOM-free.
 */

export interface ReadBudget {
  /** The characters accepted so far. */
  readonly total: number;
  /** Waits for room for a read counted at `estimate` (by default the budget's own); false when the
   * budget is spent and no read should start. */
  start(estimate?: number): Promise<boolean>;
  /** Counts one text of a read against the limit; answers whether it was accepted (null, a file
   * that is not kept, always is). */
  take(size: number | null): boolean;
  /** Ends a read started at `estimate`. */
  end(estimate?: number): void;
  /** Ends a read of one file with its size: `take`, then `end`. */
  finish(size: number | null, estimate?: number): boolean;
}

export function createReadBudget(limit: number, estimate: number, initial: number = 0): ReadBudget {
  let total = initial;
  let inFlight = 0;
  let reserved = 0;
  let waiting: (() => void)[] = [];
  const wake = () => {
    const woken = waiting;
    waiting = [];
    for (const resume of woken) resume();
  };
  const take = (size: number | null) => {
    const accepted = size === null || total + size <= limit;
    if (accepted && size !== null) total += size;
    return accepted;
  };
  const end = (counted: number = estimate) => {
    inFlight--;
    reserved -= counted;
    wake();
  };
  return {
    get total() {
      return total;
    },
    async start(counted = estimate) {
      while (inFlight > 0 && total + reserved + counted > limit) {
        await new Promise<void>((resolve) => waiting.push(resolve));
      }
      if (total >= limit) return false;
      inFlight++;
      reserved += counted;
      return true;
    },
    take,
    end,
    finish(size, counted = estimate) {
      const accepted = take(size);
      end(counted);
      return accepted;
    },
  };
}
