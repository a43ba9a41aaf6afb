// The pattern worker: reads a long pattern (its parse, lint and explanation) off the page's main
// thread and answers what the analysis shows, the explanation's rows in pieces ahead of the rest.
// Each message crosses as JSON text: the page's copy of a message of many small objects is made
// on its main thread, and reading the same as JSON takes a small part of that time.

import { readPattern, repliesOfReading, type ReadingRequest } from './pattern-reading';

interface WorkerScope {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
scope.onmessage = (event) => {
  const { id, ask } = event.data as ReadingRequest;
  for (const message of repliesOfReading(id, readPattern(ask))) scope.postMessage(JSON.stringify(message));
};
