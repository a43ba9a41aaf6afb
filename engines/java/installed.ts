// The `java` flavor on the JDK installed on the computer, where no Java pack is present: the host
// keeps companion programs of ours (GlimmetJava.java beside this file) running java.util.regex,
// and this adapter hands each run to one through the host's `run_java` command. The companion
// answers the pack's own contract, so the run is read exactly as a pack's (pack-run.ts).
//
// A run must answer synchronously (the contract's `run`), so the worker waits for the host with a
// synchronous request, which a worker may make. The worker's name is its session: when the worker's
// owner ends it for taking too long, the host is told (sessions.ts) and kills the companion that
// runs it, which is the only way to stop a pattern that backtracks catastrophically.

import type { CompileInfo, RegexEngine, RunRequest, RunResult } from '../contract';
import { compileOnPack, runOnPack, type PackCall } from '../hosted/pack-run';

/** What the host says of the installed Java (its commands `installed_java` and `start_java`). */
export interface JavaStatus {
  usable: boolean;
  version: string;
  /** The sentence for the user when not usable: what to install. */
  error?: string;
}

/** The host's side as the adapter uses it. */
export interface JavaHost {
  /** Starts a companion (when none runs) and answers its status. */
  start(): Promise<JavaStatus>;
  /** One run's request bytes to the companion's JSON text; fails with the host's sentence. */
  run(request: ArrayBuffer): string;
}

/**
 * The request bytes the companion reads: little-endian 32-bit integers and strings (a length in
 * UTF-16 units, then the units): pattern, flags, text, 0 or 1 and the replacement, maxMatches,
 * maxLength, the number of test strings and each of them. Strings go as their UTF-16 units
 * unchanged, lone surrogates too.
 */
export function encodeJavaRequest(call: PackCall): ArrayBuffer {
  const strings = [call.pattern, call.flags, call.text, ...(call.replacement === null ? [] : [call.replacement]), ...call.tests];
  let size = 4 * 4;
  for (const text of strings) size += 4 + 2 * text.length;
  const buffer = new ArrayBuffer(size);
  const view = new DataView(buffer);
  let at = 0;
  const int = (value: number) => {
    view.setInt32(at, value, true);
    at += 4;
  };
  const string = (text: string) => {
    int(text.length);
    // Every field before a string is a whole number of units long, so `at` is even here.
    const units = new Uint16Array(buffer, at, text.length);
    for (let k = 0; k < text.length; k++) units[k] = text.charCodeAt(k);
    at += 2 * text.length;
  };
  if (new Uint8Array(new Uint16Array([1]).buffer)[0] !== 1) throw new Error('Java’s requests are written for a little-endian machine.');
  string(call.pattern);
  string(call.flags);
  string(call.text);
  int(call.replacement === null ? 0 : 1);
  if (call.replacement !== null) string(call.replacement);
  int(call.maxMatches);
  int(call.maxLength);
  int(call.tests.length);
  for (const test of call.tests) string(test);
  return buffer;
}

/** The Java adapter over the installed JDK. */
export class InstalledJava implements RegexEngine {
  private readonly call: (args: PackCall) => string;

  constructor(
    host: JavaHost,
    /** The version of the JDK the companion runs on, such as "17.0.15". */
    readonly version: string,
  ) {
    this.call = (args) => host.run(encodeJavaRequest(args));
  }

  /** Starts the host's companion (or finds it running); fails with the sentence naming what to install. */
  static async load(host: JavaHost): Promise<InstalledJava> {
    const status = await host.start();
    if (!status.usable) throw new Error(status.error ?? 'Java can’t run here.');
    return new InstalledJava(host, status.version);
  }

  compile(source: string, flags: string): CompileInfo {
    return compileOnPack('Java', this.call, source, flags);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runOnPack('Java', this.call, request, maxMatches);
  }
}

/** The status in the host's answer, checked. */
export function readJavaStatus(answer: unknown): JavaStatus {
  const value = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<string, unknown>;
  const status: JavaStatus = { usable: value.usable === true, version: typeof value.version === 'string' ? value.version : '' };
  if (typeof value.error === 'string') status.error = value.error;
  else if (!status.usable) status.error = 'Glimmet couldn’t tell whether Java is installed.';
  return status;
}

/**
 * The host's Java commands, for a worker at the host's address `commands` (ending in "/"), in the
 * session `session`. The runs use synchronous requests: only a worker may make them.
 */
export function hostJava(commands: string, session: string): JavaHost {
  return {
    async start() {
      const response = await fetch(`${commands}start_java`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
      if (response.status !== 200) throw new Error((await response.text()) || `Java couldn’t be started (${response.status}).`);
      return readJavaStatus(await response.json());
    },
    run(request) {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', `${commands}run_java`, false);
      xhr.setRequestHeader('content-type', 'application/octet-stream');
      xhr.setRequestHeader('x-glimmet-args', encodeURIComponent(JSON.stringify({ session })));
      xhr.send(request);
      if (xhr.status !== 200) throw new Error(xhr.responseText || `Java didn’t answer (${xhr.status}).`);
      return xhr.responseText;
    },
  };
}
