// The colouring worker: colours a long pattern, replacement or Pomsky expression away from the
// page's main thread and answers its marks packed in one array, handed over rather than copied.

import { colourBy, packMarks, type ColourReply, type ColourRequest } from './colour-marks';

interface WorkerScope {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
scope.onmessage = (event) => {
  const { id, ask, text } = event.data as ColourRequest;
  const marks = packMarks(colourBy(ask, text));
  scope.postMessage({ id, marks } satisfies ColourReply, [marks.buffer]);
};
