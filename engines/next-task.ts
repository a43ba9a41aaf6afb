/**
 * Resolves in a task of its own, after the tasks already waiting: a message through a channel of
 * its own, where the platform has channels, since a timer set from a chain of timers waits at
 * least 4 ms in the web view. Long work split into slices awaits it between slices.
 */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((next) => setTimeout(next, 0));
  return new Promise((next) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      next();
    };
    channel.port2.postMessage(null);
  });
}
