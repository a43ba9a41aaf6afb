// The unpacking worker: unpacks each packed answer it is handed and hands the bytes back.

import { answerUnpack, unpackReady, type UnpackRequest } from './unpack';

interface WorkerScope {
  postMessage(message: unknown, transfer: Transferable[]): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

const scope = globalThis as unknown as WorkerScope;
scope.onmessage = (event) => {
  void answerUnpack(event.data as UnpackRequest).then(({ reply, transfer }) => scope.postMessage(reply, transfer));
};
scope.postMessage(unpackReady, []);
