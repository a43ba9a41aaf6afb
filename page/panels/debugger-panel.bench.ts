// @vitest-environment happy-dom
import { bench, describe } from 'vitest';
import type { DebugResult, DebugStep } from '../../engines/debug/steps';
import { createDebuggerPanel } from './debugger-panel';

// One move through 300,000 steps (step list window, text view, pattern mark): under 4 ms. Playing
// at 1000 steps a second draws once per 16 ms tick, whatever the steps it moves, so a move well
// under 16 ms drops no ticks.
describe('Debugger panel, 300,000 steps', async () => {
  const kinds: DebugStep['kind'][] = ['match', 'fail', 'backtrack'];
  const steps: DebugStep[] = Array.from({ length: 300_000 }, (_, k) => ({ kind: kinds[k % 3], pos: k % 900, start: 0, node: { start: k % 7, end: (k % 7) + 2 }, end: (k % 900) + 1 }));
  const result: DebugResult = { steps, match: null, stopped: true };
  const root = document.createElement('div');
  document.body.append(root);
  const panel = createDebuggerPanel(
    root,
    { flavor: () => 'javascript', pattern: () => '(a+)+b', flags: () => '', suggestSubject: () => 'a'.repeat(1000), mark() {} },
    { client: { run: async () => result, cancel() {} } },
  );
  panel.refresh();
  await new Promise((resolve) => setTimeout(resolve, 400));
  let forward = true;
  bench('one move (step list, text view, mark)', () => {
    root.dispatchEvent(new KeyboardEvent('keydown', { key: forward ? 'PageDown' : 'PageUp', bubbles: true }));
    forward = !forward;
  });
});
