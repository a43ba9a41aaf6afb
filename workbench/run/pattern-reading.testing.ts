import { readPattern, repliesOfReading, type ReadingAsk, type ReadingRequest, type ReadingWorker } from './pattern-reading';

/**
 * A pattern worker as the platform gives one: messages cross as structured clones (the worker's
 * answers as the JSON text it sends), and its answers wait until the test lets them through
 * (`deliver`), as a worker's do until it has read.
 */
export function heldWorker() {
  const held: (() => void)[] = [];
  const asked: ReadingAsk[] = [];
  const worker: ReadingWorker & { held: typeof held; asked: typeof asked; deliver(): void } = {
    held,
    asked,
    onmessage: null,
    onerror: null,
    postMessage(message) {
      const { id, ask } = structuredClone(message) as ReadingRequest;
      asked.push(ask);
      held.push(() => {
        for (const reply of repliesOfReading(id, readPattern(ask))) worker.onmessage?.({ data: structuredClone(JSON.stringify(reply)) });
      });
    },
    terminate() {},
    deliver() {
      while (held.length > 0) held.shift()!();
    },
  };
  return worker;
}
