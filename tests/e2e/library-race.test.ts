// Two sessions of one user (two programs over one HOME, each on its own session bus) saving to the
// pattern library at the same moments: every entry each saves is in the file afterwards. Each
// page saves through the library store the workbench makes, over the host's real commands; the
// store is made by a small script in the page so that both can be started at one instant.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pageScript, startGlimmet, type Started } from './harness';

let storeScript = '';
let bus: ChildProcess | undefined;
const running: Started[] = [];

beforeAll(async () => {
  const entry = `
    import { createHostShell } from './page/host/shell';
    import { createFileBridge } from './files/file-bridge';
    import { createLibraryStore } from './page/workspace/library-wiring';
    globalThis.raceStore = createLibraryStore(createFileBridge(createHostShell({ target: {} })), true, async () => '/');
    globalThis.raceSave = async (name, rounds) => {
      const store = await globalThis.raceStore;
      await store.ready;
      const failures = [];
      for (let round = 0; round < rounds; round++) {
        await store.add({ id: 'user:' + name + '-' + round, name: name + ' ' + round, pattern: 'a', flags: 'g' })
          .catch((error) => failures.push(String(error.message)));
      }
      return failures;
    };`;
  storeScript = await pageScript(entry);
});

afterAll(async () => {
  await Promise.all(running.map((s) => s.stop()));
  bus?.kill();
});

/** A session bus of its own for the second program, so that it isn't handed to the first. */
function startBus(): Promise<string> {
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((found, fail) => {
    let out = '';
    bus!.stdout!.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) found(out.split('\n')[0].trim());
    });
    bus!.on('exit', () => fail(new Error('dbus-daemon ended')));
  });
}

describe('two sessions saving to one library', () => {
  it('keeps every entry both save at the same moments', async () => {
    const first = await startGlimmet();
    running.push(first);
    const second = await startGlimmet({ home: first.home, env: { DBUS_SESSION_BUS_ADDRESS: await startBus() } });
    running.push(second);
    for (const s of running) {
      await s.driver.manage().setTimeouts({ script: 300_000 });
      await s.driver.executeScript(storeScript);
    }
    const rounds = 12;
    const save = (s: Started, name: string) =>
      s.driver.executeAsyncScript<string[]>(`const done = arguments[arguments.length - 1]; globalThis.raceSave(arguments[0], arguments[1]).then(done);`, name, rounds);
    const failures = await Promise.all([save(first, 'A'), save(second, 'B')]);
    expect(failures).toEqual([[], []]);
    const file = JSON.parse(readFileSync(join(first.home, '.local/share/se.corvel.glimmet/library.json'), 'utf8'));
    const ids = new Set(file.patterns.map((entry: { id: string }) => entry.id));
    const expected = ['A', 'B'].flatMap((name) => Array.from({ length: rounds }, (_, round) => `user:${name}-${round}`));
    expect(expected.filter((id) => !ids.has(id))).toEqual([]);
  }, 400_000);
});
