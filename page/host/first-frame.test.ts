import { describe, expect, it } from 'vitest';
import { afterFirstFrame, awaitFirstFrame } from './first-frame';
import { installedEmacsVersion } from './installed-emacs';

/** A desktop shell that records the commands and the events the page sends the host. */
function recordingShell() {
  const sent: { event: string; payload: unknown }[] = [];
  const commands: string[] = [];
  return {
    sent,
    commands,
    shell: {
      isDesktop: true,
      invoke<T>(command: string, args: object = {}): Promise<T> {
        commands.push(command);
        if (command === 'emit_event') sent.push(args as { event: string; payload: unknown });
        return Promise.resolve((command === 'emacs_version' ? '30.1' : null) as T);
      },
      invokeBytes: () => Promise.reject(new Error('no bytes here')),
      listen: () => () => {},
    },
  };
}

const settled = () => new Promise((done) => setTimeout(done, 0));

describe('the first frame', () => {
  it('tells the host the page is ready once the workbench is made, and painted only after its frame', async () => {
    const { sent, shell } = recordingShell();
    let frame: (() => void) | undefined;
    performance.mark('glimmet: entry');
    const first = awaitFirstFrame(shell, (callback) => void (frame = callback));
    let painted = false;
    void afterFirstFrame().then(() => (painted = true));
    await settled();
    // The workbench not yet made: the window would show it empty.
    expect(sent).toEqual([]);

    first.made();
    await settled();
    // Made, but its frame not yet painted: nothing the frame doesn't need may start.
    expect(sent.map((s) => s.event)).toEqual(['page-ready']);
    expect(painted).toBe(false);

    frame?.();
    await settled();
    expect(sent.map((s) => s.event)).toEqual(['page-ready', 'page-painted']);
    expect(painted).toBe(true);
    const payload = sent[1].payload as { origin: number; marks: [string, number][] };
    expect(payload.origin).toBe(performance.timeOrigin);
    expect(payload.marks.map(([name]) => name)).toContain('entry');
  });

  it('sends nothing outside the desktop program, and still lets the waiting work go after the frame', async () => {
    const { sent, shell } = recordingShell();
    let frame: (() => void) | undefined;
    const first = awaitFirstFrame({ ...shell, isDesktop: false }, (callback) => void (frame = callback));
    let painted = false;
    void afterFirstFrame().then(() => (painted = true));
    first.made();
    frame?.();
    await settled();
    expect(sent).toEqual([]);
    expect(painted).toBe(true);
  });

  it('holds the question to an installed Emacs, which starts Emacs, until the first frame is painted', async () => {
    const { commands, shell } = recordingShell();
    let frame: (() => void) | undefined;
    const first = awaitFirstFrame(shell, (callback) => void (frame = callback));
    const version = installedEmacsVersion(shell);
    first.made();
    await settled();
    expect(commands).not.toContain('emacs_version');
    frame?.();
    expect(await version).toBe('30.1');
    expect(commands.filter((command) => command === 'emacs_version')).toHaveLength(1);
  });
});
