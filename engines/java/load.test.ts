// Which Java runs the flavor: the pack when its entry module is served, else the installed JDK.
// Node's WebAssembly lacks exception references, so here the pack route always ends at its probe,
// before anything is fetched: its message tells which route was taken.
import { describe, expect, it } from 'vitest';
import { javaNeedsNewerEngineMessage } from './pack';
import { loadJava } from './load';

describe('the Java loader', () => {
  const files = { packUrl: (folder: string) => `engine://localhost/${folder}/`, hostCommands: 'glimmet://localhost/__ipc/' };

  it('takes the pack route first when the pack’s java.mjs is served', async () => {
    const asked: string[] = [];
    await expect(loadJava(files, async (url) => (asked.push(url), true))).rejects.toThrow(javaNeedsNewerEngineMessage);
    expect(asked).toEqual(['engine://localhost/java/java.mjs']);
  });

  it('asks the host for the installed JDK when no pack is served', async () => {
    const failure = await loadJava(files, async () => false).catch((error: Error) => error.message);
    expect(failure).not.toBe(javaNeedsNewerEngineMessage);
  });

  it('takes the pack route outside the desktop program, without asking for the pack', async () => {
    let asked = false;
    await expect(loadJava({ packUrl: files.packUrl }, async () => (asked = true))).rejects.toThrow(javaNeedsNewerEngineMessage);
    expect(asked).toBe(false);
  });
});
