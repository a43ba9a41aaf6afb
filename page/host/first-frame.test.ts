import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterFirstFrame, awaitFirstFrame, firstFrameTaken, shownWithinMs } from './first-frame';
import { installedEmacsVersion } from './installed-emacs';

/** A desktop shell that records the commands and the events the page sends the host, and lets a test send the page the host's events. */
function recordingShell() {
  const sent: { event: string; payload: unknown }[] = [];
  const commands: string[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  return {
    sent,
    commands,
    hostSays(event: string) {
      for (const listener of [...(listeners.get(event) ?? [])]) listener(null);
    },
    listening: (event: string) => listeners.get(event)?.size ?? 0,
    shell: {
      isDesktop: true,
      invoke<T>(command: string, args: object = {}): Promise<T> {
        commands.push(command);
        if (command === 'emit_event') sent.push(args as { event: string; payload: unknown });
        return Promise.resolve((command === 'emacs_version' ? '30.1' : null) as T);
      },
      invokeBytes: () => Promise.reject(new Error('no bytes here')),
      listen(event: string, handler: (payload: unknown) => void) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(handler);
        return () => void listeners.get(event)!.delete(handler);
      },
    },
  };
}

const settled = () => new Promise((done) => setTimeout(done, 0));

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the first frame', () => {
  it('tells the host the page is ready once made and painted once its frame is taken, and lets put-off work go once the window shows it', async () => {
    const host = recordingShell();
    let frame: (() => void) | undefined;
    performance.mark('glimmet: entry');
    const first = awaitFirstFrame(host.shell, (callback) => void (frame = callback));
    let painted = false;
    void afterFirstFrame().then(() => (painted = true));
    await settled();
    // The workbench not yet made: the window would show it empty.
    expect(host.sent).toEqual([]);

    first.made();
    await settled();
    expect(host.sent.map((s) => s.event)).toEqual(['page-ready']);

    frame?.();
    await settled();
    expect(host.sent.map((s) => s.event)).toEqual(['page-ready', 'page-painted']);
    const payload = host.sent[1].payload as { origin: number; marks: [string, number][] };
    expect(payload.origin).toBe(performance.timeOrigin);
    expect(payload.marks.map(([name]) => name)).toContain('entry');
    // Taken by the compositor, but not yet in the window: nothing the frame doesn't need may start.
    expect(painted).toBe(false);

    host.hostSays('page-shown');
    await settled();
    expect(painted).toBe(true);
    expect(host.listening('page-shown')).toBe(0);
  });

  it('lets the put-off work go anyway when the host never says the frame is shown', async () => {
    vi.useFakeTimers();
    const host = recordingShell();
    let frame: (() => void) | undefined;
    const first = awaitFirstFrame(host.shell, (callback) => void (frame = callback));
    let painted = false;
    void afterFirstFrame().then(() => (painted = true));
    first.made();
    frame?.();
    await vi.advanceTimersByTimeAsync(shownWithinMs - 1);
    expect(painted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(painted).toBe(true);
    expect(host.listening('page-shown')).toBe(0);
  });

  it('sends nothing outside the desktop program, and still lets the waiting work go after the frame', async () => {
    const host = recordingShell();
    let frame: (() => void) | undefined;
    const first = awaitFirstFrame({ ...host.shell, isDesktop: false }, (callback) => void (frame = callback));
    let painted = false;
    void afterFirstFrame().then(() => (painted = true));
    first.made();
    frame?.();
    await settled();
    expect(host.sent).toEqual([]);
    expect(painted).toBe(true);
  });

  it('holds the question to an installed Emacs, which starts Emacs, until the first frame is in the window', async () => {
    const host = recordingShell();
    let frame: (() => void) | undefined;
    const first = awaitFirstFrame(host.shell, (callback) => void (frame = callback));
    const version = installedEmacsVersion(host.shell);
    first.made();
    frame?.();
    await settled();
    expect(host.commands).not.toContain('emacs_version');
    host.hostSays('page-shown');
    expect(await version).toBe('30.1');
    expect(host.commands.filter((command) => command === 'emacs_version')).toHaveLength(1);
  });

  it('counts a frame as taken only when the frame after it begins', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    let taken = false;
    firstFrameTaken(() => (taken = true));
    frames.shift()!(0);
    await settled();
    expect(taken).toBe(false);
    frames.shift()!(16);
    // The task after the next frame's callbacks.
    expect(taken).toBe(false);
    await settled();
    expect(taken).toBe(true);
  });
});
