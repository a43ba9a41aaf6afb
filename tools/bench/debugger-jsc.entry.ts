// The stepper and the engine check timed in JavaScriptCore (Debian's jsc shell), with the heap
// that a run at the step limit keeps; prints one JSON line of figures.
import { runEngineCheck } from '../../engines/debug/engine-check';
import { run } from '../../engines/debug/stepper';

declare const print: (text: string) => void;
declare const preciseTime: () => number;
declare const fullGC: () => void;
declare const gcHeapSize: () => number;

function timed(work: () => unknown, runs: number): { median: number; max: number; runs: number } {
  const times: number[] = [];
  for (let k = 0; k < runs; k++) {
    const started = preciseTime();
    work();
    times.push((preciseTime() - started) * 1000);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], max: times[times.length - 1], runs };
}

/** The heap in MB after a full collection while the result is still held, and right after the run. */
function heapAt(pattern: string, text: string): { steps: number; kept: number; afterRun: number } {
  fullGC();
  const before = gcHeapSize();
  const result = run(pattern, '', text);
  const afterRun = gcHeapSize() - before;
  fullGC();
  const kept = gcHeapSize() - before;
  return { steps: result.steps.length, kept: kept / 2 ** 20, afterRun: afterRun / 2 ** 20 };
}

const thirty = 'a'.repeat(30);
const manyGroups = `(?:(a*)${'()'.repeat(499)})*b`;
print(
  JSON.stringify({
    'stepper, (a*)*b over 30 "a"s to 300,000 steps (ms)': timed(() => run('(a*)*b', '', thirty), 7),
    'stepper, (a+)+b over 30 "a"s to 300,000 steps (ms)': timed(() => run('(a+)+b', '', thirty), 7),
    'stepper heap, 1 group (MB)': heapAt('(a*)*b', thirty),
    'stepper heap, 500 groups (MB)': heapAt(manyGroups, thirty),
    'engine check, 41 cases (ms)': timed(() => runEngineCheck(), 3),
  }),
);
