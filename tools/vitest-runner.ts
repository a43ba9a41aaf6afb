/**
 * Vitest's own test runner, with one change: a test file's progress reports to the main process no
 * longer fail the run when their acknowledgement comes late.
 *
 * A worker sends each report and waits a fixed minute for the answer. When a test then keeps the
 * worker busy for a long stretch (a large text on a busy machine), the timer fires before the
 * answer, already waiting, is read, and Vitest failed a file whose every test passed. The report
 * itself was delivered (the answer proves it), so only that late acknowledgement is let go; every
 * other failure still fails the run.
 */
import { VitestTestRunner } from 'vitest/runners';

const lateAcknowledgement = /^\[vitest-worker\]: Timeout calling "onTaskUpdate"/;

export default class PatientRunner extends VitestTestRunner {
  constructor(...args: ConstructorParameters<typeof VitestTestRunner>) {
    super(...args);
    // Vitest installs the sending function on the runner after making it; wrap whatever it installs.
    let send: ((...args: unknown[]) => Promise<unknown>) | undefined;
    Object.defineProperty(this, 'onTaskUpdate', {
      configurable: true,
      get: () => send,
      set: (installed: (...args: unknown[]) => Promise<unknown>) => {
        send = (...args) =>
          installed(...args).catch((error: unknown) => {
            if (error instanceof Error && lateAcknowledgement.test(error.message)) return undefined;
            throw error;
          });
      },
    });
  }
}
