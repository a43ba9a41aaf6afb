import { describe, expect, it } from 'vitest';
import { createSettling, type WorkName } from './settling';

/** Each step: hold or release a work, or draw a frame; then the numbers shown, "input/drawn". */
type Step = [`+${WorkName}` | `-${WorkName}` | 'frame', string];

function replay(steps: Step[]): string[] {
  let shown = '0/0';
  const frames: (() => void)[] = [];
  const settling = createSettling({ show: (input, drawn) => (shown = `${input}/${drawn}`), afterFrame: (then) => void frames.push(then) });
  return steps.map(([step]) => {
    if (step === 'frame') for (const then of frames.splice(0)) then();
    else if (step.startsWith('+')) settling.hold(step.slice(1) as WorkName);
    else settling.release(step.slice(1) as WorkName);
    return shown;
  });
}

describe('the settle sign', () => {
  it.each<[string, Step[]]>([
    ['a run is drawn a frame after its outcome', [['+run', '1/0'], ['-run', '1/0'], ['frame', '1/1']]],
    ['work that follows work keeps the sign off', [['+frame', '1/0'], ['+run', '2/0'], ['-frame', '2/0'], ['frame', '2/0'], ['+checks', '3/0'], ['-run', '3/0'], ['-checks', '3/0'], ['frame', '3/3']]],
    ['a run started again is a new input', [['+run', '1/0'], ['+run', '2/0'], ['-run', '2/0'], ['frame', '2/2']]],
    ['an input between the release and the frame waits for its own frame', [['+run', '1/0'], ['-run', '1/0'], ['+run', '2/0'], ['frame', '2/0'], ['-run', '2/0'], ['frame', '2/2']]],
    ['a release of work not held changes nothing', [['-typing', '0/0'], ['frame', '0/0'], ['+typing', '1/0'], ['-typing', '1/0'], ['-typing', '1/0'], ['frame', '1/1']]],
  ])('%s', (_, steps) => {
    expect(replay(steps)).toEqual(steps.map(([, shown]) => shown));
  });
});
