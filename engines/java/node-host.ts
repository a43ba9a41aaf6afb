// The host's side of the installed JDK for Node: a companion started from the built jar and spoken
// to in the host's frames, with each run answered synchronously (the contract's `run` is
// synchronous) by a worker thread that talks to the process while this thread waits on a shared
// word. Tests and the differential runs use it to drive the same adapter the page uses.

import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { MessageChannel, receiveMessageOnPort, Worker } from 'node:worker_threads';
import type { JavaHost } from './installed';

/** The companion's jar as the host's build makes it. */
export const builtJar = fileURLToPath(new URL('../../build/host/glimmet-java.jar', import.meta.url));

/** Whether a JDK and the built jar are here. */
export function javaAvailable(): boolean {
  return existsSync(builtJar) && spawnSync('java', ['-version']).status === 0;
}

// The worker: starts the companion, reads its first frame, then carries one request at a time.
const workerSource = `
const { parentPort, workerData } = require('node:worker_threads');
const { spawn } = require('node:child_process');
const { shared, jar, args, port } = workerData;
const flag = new Int32Array(shared);
const child = spawn('java', [...args, '-cp', jar, 'GlimmetJava'], { stdio: ['pipe', 'pipe', 'inherit'] });
let buffered = Buffer.alloc(0);
let waiting = [];
child.stdout.on('data', (chunk) => {
  buffered = Buffer.concat([buffered, chunk]);
  for (;;) {
    if (buffered.length < 4) return;
    const size = buffered.readUInt32BE(0);
    if (buffered.length < 4 + size) return;
    const frame = buffered.subarray(4, 4 + size);
    buffered = buffered.subarray(4 + size);
    waiting.shift()(frame);
  }
});
const answer = (frame) => { const copy = new Uint8Array(frame).buffer; port.postMessage(copy, [copy]); Atomics.store(flag, 0, 1); Atomics.notify(flag, 0); };
waiting.push(answer);
parentPort.on('message', (request) => {
  if (request === 'end') { child.kill('SIGKILL'); process.exit(0); }
  const head = Buffer.alloc(4);
  head.writeUInt32BE(request.byteLength);
  waiting.push(answer);
  child.stdin.write(head);
  child.stdin.write(Buffer.from(request));
});
`;

/** The JVM options the host gives its companions. */
export const companionOptions = ['-Xms96m', '-Xmx768m', '-Xss16m', '-XX:+UseSerialGC', '-XX:-UsePerfData', '--add-opens=java.base/java.util.regex=ALL-UNNAMED'];

/** A companion for this process, with `end` to stop it; `options` go to its JVM after the host's own. */
export function nodeJavaHost(options: readonly string[] = []): JavaHost & { end(): void } {
  const shared = new SharedArrayBuffer(4);
  const flag = new Int32Array(shared);
  const { port1, port2 } = new MessageChannel();
  const worker = new Worker(workerSource, { eval: true, workerData: { shared, jar: builtJar, args: [...companionOptions, ...options], port: port2 }, transferList: [port2] });
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const next = (): ArrayBuffer => {
    Atomics.wait(flag, 0, 0);
    Atomics.store(flag, 0, 0);
    // The worker posts the answer before it sets the word, but the message may reach this port a
    // moment after the word: taken as missing, it would be read as the next request's answer.
    for (let waited = 0; ; waited++) {
      const message = receiveMessageOnPort(port1);
      if (message) return message.message as ArrayBuffer;
      if (waited === 10_000) throw new Error('The companion gave no answer.');
      Atomics.wait(pause, 0, 0, 1);
    }
  };
  const hello = JSON.parse(new TextDecoder().decode(next())) as { version: string };
  return {
    start: async () => ({ usable: true, version: hello.version }),
    run(request) {
      worker.postMessage(request);
      return next();
    },
    end: () => {
      worker.postMessage('end');
      port1.close();
    },
  };
}
