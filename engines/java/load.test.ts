// Which Java runs the flavor: the pack where the host says it serves one, or outside the desktop
// program; else the installed JDK. Node's WebAssembly lacks exception references, so here the pack
// route always ends at its probe, before anything is fetched: its message tells which route was
// taken.
import { describe, expect, it } from 'vitest';
import type { JavaHost } from './installed';
import { InstalledJava } from './installed';
import { loadJava } from './load';
import { javaNeedsNewerEngineMessage } from './pack';
import type { JavaStatus } from './status';

describe('the Java loader', () => {
  const files = { packUrl: (folder: string) => `engine://localhost/${folder}/`, hostCommands: 'glimmet://localhost/__ipc/' };
  /** A host that answers `status` when Java is started, and counts the starts. */
  const host = (status: JavaStatus) => {
    const asked = { starts: 0 };
    const java: JavaHost = {
      start: async () => (asked.starts++, status),
      run: () => {
        throw new Error('no run expected');
      },
    };
    return { java, asked };
  };

  it('takes the pack route when the host says it serves a Java pack, fetching nothing to find out', async () => {
    const { java, asked } = host({ usable: true, version: '', pack: true });
    await expect(loadJava(files, java)).rejects.toThrow(javaNeedsNewerEngineMessage);
    expect(asked.starts).toBe(1);
  });

  it('runs on the installed JDK the host started when it serves no pack', async () => {
    const engine = await loadJava(files, host({ usable: true, version: '17.0.15' }).java);
    expect(engine).toBeInstanceOf(InstalledJava);
    expect(engine.version).toBe('17.0.15');
  });

  it('fails with the host’s sentence when there is neither', async () => {
    await expect(loadJava(files, host({ usable: false, version: '', error: 'No Java found: install a JDK.' }).java)).rejects.toThrow('No Java found: install a JDK.');
  });

  it('takes the pack route outside the desktop program, without asking the host', async () => {
    const { java, asked } = host({ usable: true, version: '17' });
    await expect(loadJava({ packUrl: files.packUrl }, java)).rejects.toThrow(javaNeedsNewerEngineMessage);
    expect(asked.starts).toBe(0);
  });
});
