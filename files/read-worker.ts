// The reading worker: parses what the user opens (a project's bytes, a library's text, a share
// link) with the strict readers, off the page's main thread, and answers what they read.

import { answerRead, repliesOf, transferOf, type ReadRequest } from './reader';

interface WorkerScope {
  postMessage(message: unknown, transfer: ArrayBuffer[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
scope.onmessage = (event) => {
  void answerRead(event.data as ReadRequest).then((reply) => {
    for (const message of repliesOf(reply)) scope.postMessage(message, transferOf(message));
  });
};
