// The pattern worker: reads a long pattern (its parse, lint and explanation) off the page's main
// thread and answers what the analysis shows, the explanation's rows in pieces ahead of the rest.

import { readPattern, repliesOfReading, type ReadingRequest } from './pattern-reading';

interface WorkerScope {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
scope.onmessage = (event) => {
  const { id, ask } = event.data as ReadingRequest;
  for (const message of repliesOfReading(id, readPattern(ask))) scope.postMessage(message);
};
