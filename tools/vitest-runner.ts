/**
 * Vitest's own test runner, with one change: a test worker's calls to the main process no longer
 * fail a run when their answer is read late.
 *
 * A worker waits a fixed minute for the answer to each call. When the worker is kept busy for a long
 * stretch (a test working through a large text, a module that takes long to run, a busy machine),
 * the timer fires before the answer, already waiting, is read. Vitest then failed a test file whose
 * every test passed, or one that could not load a module it had been sent. So:
 * - a report (a test's progress, a file queued) was delivered, as its late answer shows: its
 *   acknowledgement is let go;
 * - a question (a module's code, where an import leads) is asked again, up to `askings` times;
 * every other failure still fails the run.
 */
import { NodeBenchmarkRunner, VitestTestRunner } from 'vitest/runners';

/** Calls that only tell the main process something. */
const reports = new Set(['onTaskUpdate', 'onQueued', 'onAfterSuiteRun', 'snapshotSaved', 'onUnhandledError']);
/** Calls whose answer the worker needs, and which answer the same when asked twice. */
const questions = new Set(['fetch', 'resolveId', 'resolveMock', 'resolveSnapshotPath', 'getCountOfFailedTests']);
/** How many times a question is asked before its late answer fails the run. */
export const askings = 4;

type Call = ((...args: unknown[]) => Promise<unknown>) & { asEvent?: unknown };

/** Whether `error` is the worker's own time-out of the call `name`. */
function answeredLate(error: unknown, name: string): boolean {
  return error instanceof Error && error.message.startsWith(`[vitest-worker]: Timeout calling "${name}"`);
}

/** The worker's calls to the main process, each patient as above. */
export function patientCalls<T extends object>(calls: T): T {
  return new Proxy(calls, {
    get(target, name, receiver) {
      const call = Reflect.get(target, name, receiver) as Call | undefined;
      if (typeof call !== 'function' || typeof name !== 'string' || !(reports.has(name) || questions.has(name))) return call;
      const patient: Call = async (...args) => {
        for (let asked = 1; ; asked++) {
          try {
            return await call(...args);
          } catch (error) {
            if (!answeredLate(error, name)) throw error;
            if (reports.has(name)) return undefined;
            if (asked >= askings) throw error;
          }
        }
      };
      // Events (calls that wait for no answer) go out as they are.
      patient.asEvent = call.asEvent;
      return patient;
    },
  });
}

/** The call sets already made patient (a worker may make several runners over one state). */
const patient = new WeakSet<object>();

/** Makes the calls of this worker patient; every runner of a test file reads them from its state. */
function makeWorkerPatient(): void {
  const state = (globalThis as { __vitest_worker__?: { rpc: object } }).__vitest_worker__;
  if (state && !patient.has(state.rpc)) {
    state.rpc = patientCalls(state.rpc);
    patient.add(state.rpc);
  }
}

class PatientTestRunner extends VitestTestRunner {
  constructor(...args: ConstructorParameters<typeof VitestTestRunner>) {
    super(...args);
    makeWorkerPatient();
  }
}

class PatientBenchmarkRunner extends NodeBenchmarkRunner {
  constructor(...args: ConstructorParameters<typeof NodeBenchmarkRunner>) {
    super(...args);
    makeWorkerPatient();
  }
}

/** The runner Vitest makes for a file: the test runner, or under `vitest bench` the benchmark runner. */
export default class PatientRunner {
  constructor(config: ConstructorParameters<typeof VitestTestRunner>[0]) {
    return config.mode === 'benchmark' ? new PatientBenchmarkRunner(config) : new PatientTestRunner(config);
  }
}
