/**
 * Set up before every unit test file: `vi.waitFor` waits up to a minute unless a test asks for
 * longer. Vitest's own default is one second, which a busy machine can spend on a single step of
 * what the test waits for; only a condition that never comes should make such a wait fail. And the
 * loader table has the emulated engines, as in every worker of the program. Code a file's page loads
 * in the background (the tools a workbench prefetches after its first result) is waited for before
 * the file's DOM goes, or stopped if it has not begun, so that it is never built into a torn-down
 * document.
 */
import { afterAll, vi } from 'vitest';
import { provideEmulatedEngines } from '../engines/loaders';
import { emulatedEngines } from '../emulated/engines';

provideEmulatedEngines(emulatedEngines);

const slowestWait = 60_000;
const waitFor = vi.waitFor.bind(vi);

vi.waitFor = ((callback, options) => {
  const given = typeof options === 'number' ? { timeout: options } : (options ?? {});
  return waitFor(callback, { ...given, timeout: Math.max(given.timeout ?? 0, slowestWait) });
}) as typeof vi.waitFor;

afterAll(async () => {
  if (typeof document !== 'undefined') {
    const { endPrefetches } = await import('../page/compare/lazy-tools');
    await endPrefetches();
  }
  await vi.dynamicImportSettled();
  // The loaded module's callers run on the next turn.
  if (!vi.isFakeTimers()) await new Promise((settled) => setTimeout(settled, 0));
});
