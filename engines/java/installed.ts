// The `java` flavor on the JDK installed on the computer, where no Java pack is present: the host
// keeps companion programs of ours (GlimmetJava.java beside this file) running java.util.regex,
// and this adapter hands each run to one through the host's `run_java` command. The companion
// answers the pack's own contract: what it answers is checked as a pack's answer is (pack-answer.ts)
// and becomes the same result.
//
// A run must answer synchronously (the contract's `run`), so the worker waits for the host with a
// synchronous request, which a worker may make. The worker's name is its session: when the worker's
// owner ends it for taking too long, the host is told (sessions.ts) and kills the companion that
// runs it, which is the only way to stop a pattern that backtracks catastrophically.
//
// A keystroke on a large text must not carry the text again, nor thousands of matches as JSON:
// the companion keeps the last long text under a key, and answers in a compact binary form,
// deflated when long (the host's answer reaches a worker 8 KB at a time, each piece dear), read
// here straight into the packed matches the page takes (wire.ts writes the requests and reads the
// answers' bytes, answers.ts makes the result of them, template.ts applies a replacement that came
// as a template, answer-room.ts keeps memory ready for the next answer). A long text goes to the
// companion in a request of its own, before the run, while the run's clock stands still
// (run-deadline.ts): its way there is no part of the engine's work, and on tens of megabytes takes
// seconds. Where the worker's owner takes bodies (host-bodies.ts), that request goes before the
// run, its bytes to the host through the page, so that they never cross the web view's own way for
// request bodies, which holds the page's every command meanwhile. The time a run gives is the
// companion's own measure of its work.
//
// This file is the adapter itself: the text the companion keeps and its key, and the host's
// commands.

import {
  engineTemplate,
  maxLength,
  messageOf,
  type CompileInfo,
  type PackedMatchesSuccess,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
  type RunSuccess,
} from '../contract';
import type { PackCall } from '../hosted/pack-run';
import { readJavaStatus, type JavaStatus } from './status';
import { callWithBytesNow, jsonCall, type SentBody } from '../host-door';
import type { SendAhead } from '../host-bodies';
import { carryingText, textCarried } from '../run-deadline';
import { unpackAnswer } from '../packed-matches';
import { prepareRoom } from './answer-room';
import { readJavaAnswer } from './answers';
import { encodeJavaRequest, keptTextRoute, Kind, notKept, type Carried, type KeptTextRoute, type TextKey } from './wire';

/** The host's side as the adapter uses it. */
export interface JavaHost {
  /** Starts a companion (when none runs) and answers its status. */
  start(): Promise<JavaStatus>;
  /**
   * One run's request bytes to the companion's answer bytes, a request that names a kept text
   * going to the companion that keeps it (`text`); fails with the host's sentence.
   */
  run(request: ArrayBuffer, text?: KeptTextRoute): ArrayBuffer;
  /** Where the host takes a request's bytes ahead of it (host-bodies.ts). */
  ahead?: SendAhead;
  /** `run` of a request whose bytes went ahead under `ticket`. */
  runSent?(ticket: number, text?: KeptTextRoute): ArrayBuffer;
}

/** Texts shorter than this go whole with every request: keeping them saves nothing worth a key. */
const keptFrom = 16_384;

/** The Java adapter over the installed JDK. */
export class InstalledJava implements RegexEngine {
  // The text the companion is asked to keep, under `key`; `sent` once a request carried it.
  private heldText: string | undefined;
  private key: TextKey = notKept;
  private sent = false;

  constructor(
    private readonly host: JavaHost,
    /** The version of the JDK the companion runs on, such as "17.0.15". */
    readonly version: string,
    /** Texts at least this long are kept by the companion between runs. */
    private readonly keepFrom = keptFrom,
  ) {}

  /** Starts the host's companion (or finds it running); fails with the sentence naming what to install. */
  static async load(host: JavaHost, keepFrom?: number): Promise<InstalledJava> {
    return InstalledJava.started(host, await host.start(), keepFrom);
  }

  /** The adapter over a companion the host has started with `status`; fails with the sentence naming what to install. */
  static started(host: JavaHost, status: JavaStatus, keepFrom?: number): InstalledJava {
    if (!status.usable) throw new Error(status.error ?? 'Java can’t run here.');
    return new InstalledJava(host, status.version, keepFrom);
  }

  /** The text the companion is to keep: a new one gets a fresh key, and goes before a run names it. */
  private hold(text: string): void {
    if (text === this.heldText) return;
    this.heldText = text;
    this.key = freshKey();
    this.sent = false;
  }

  /**
   * Carries a long text to the companion before the run, where the host takes request bodies
   * ahead: its bytes then never cross the web view's own way for request bodies, which holds the
   * page's commands meanwhile, and the run names the text by its key. The run's clock stands
   * still meanwhile. Fails never: a text this didn't carry goes with the run.
   */
  async prepare(request: RunRequest, maxMatches: number): Promise<void> {
    const { ahead, runSent } = this.host;
    // The text's units alone: the request is a little longer.
    if (!ahead?.takes(2 * request.text.length) || !runSent || request.text.length < this.keepFrom) return;
    const call = packCall(request, maxMatches);
    this.hold(call.text);
    if (this.sent) return;
    const key = this.key;
    carryingText();
    try {
      const ticket = await ahead.send(encodeJavaRequest(call, key, 'keep'));
      // Another text may have come meanwhile.
      if (ticket === 0 || key !== this.key) return;
      this.sent = keptKind(runSent.call(this.host, ticket, keptTextRoute(key, 'keep')));
    } catch {
      // The run carries it.
    } finally {
      textCarried();
    }
  }

  /**
   * One call to the companion, its answer read. A long text goes once, in a request of its own
   * while the run's clock stands still, and is then named by its key; when the companion no longer
   * holds it (a fresh one took over), it goes again.
   */
  private call(call: PackCall, request: RunRequest): RunFailure | PackedMatchesSuccess {
    const ask = (key: TextKey, carried: Carried) =>
      readJavaAnswer(this.host.run(encodeJavaRequest(call, key, carried), keptTextRoute(key, carried)), call, request);
    if (call.text.length < this.keepFrom) return settled(ask(notKept, 'text'));
    this.hold(call.text);
    for (let tries = 0; ; tries++) {
      if (!this.sent) {
        const failure = this.carry(call);
        if (failure !== null) return failure;
      }
      const answer = ask(this.key, 'key');
      if (answer !== 'text needed') return answer;
      this.sent = false;
      if (tries > 0) return settled(answer);
    }
  }

  /** Has the companion keep the call's text under the key, the run's clock standing still meanwhile; a failure, or null. */
  private carry(call: PackCall): RunFailure | null {
    carryingText();
    let answer: ArrayBuffer;
    try {
      answer = this.host.run(encodeJavaRequest(call, this.key, 'keep'), keptTextRoute(this.key, 'keep'));
    } finally {
      textCarried();
    }
    if (keptKind(answer)) {
      this.sent = true;
      return null;
    }
    const read = readJavaAnswer(answer, call, { flavor: 'java', source: call.pattern, flags: call.flags, text: call.text });
    if (read !== 'text needed' && !read.ok) return read;
    return { ok: false, error: 'Java gave an answer Glimmet can’t use: it didn’t keep the text it was sent.' };
  }

  compile(source: string, flags: string): CompileInfo {
    const result = this.runPacked({ flavor: 'java', source, flags: flags.replace(/g/g, ''), text: '' }, 1);
    if (!result.ok) throw new Error(result.error);
    return { groups: 0, names: [undefined] };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    const result = this.runPacked(request, maxMatches);
    return result.ok ? (unpackAnswer(result) as unknown as RunSuccess) : result;
  }

  /** The run, its matches packed straight from the companion's answer. */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    const call = packCall(request, maxMatches);
    let answer: RunFailure | PackedMatchesSuccess;
    try {
      answer = this.call(call, request);
    } catch (failure) {
      return { ok: false, error: messageOf(failure) };
    }
    prepareRoom();
    return answer;
  }
}

/** The companion's call for a run. */
function packCall(request: RunRequest, maxMatches: number): PackCall {
  return {
    pattern: request.source,
    flags: request.flags,
    text: request.text,
    replacement: engineTemplate(request) ?? null,
    maxMatches,
    tests: request.tests ?? [],
    maxLength,
  };
}

/** Whether the answer says the companion kept the text it was carried. */
function keptKind(answer: ArrayBuffer): boolean {
  return answer.byteLength >= 4 && new DataView(answer).getInt32(0, true) === Kind.Kept;
}

/** An answer to a request that carried its text: asking for it again is a fault. */
function settled(answer: RunFailure | PackedMatchesSuccess | 'text needed'): RunFailure | PackedMatchesSuccess {
  return answer === 'text needed' ? { ok: false, error: 'Java gave an answer Glimmet can’t use: it asked for a text it was sent.' } : answer;
}

/** A key for a new text: random, so that no two texts sent to the companions share one. */
function freshKey(): TextKey {
  const key = crypto.getRandomValues(new Int32Array(2));
  return key[0] === 0 && key[1] === 0 ? [1, 0] : [key[0], key[1]];
}

/**
 * The host's Java commands, for a worker at the host's address `commands` (ending in "/"), in the
 * session `session`; with `ahead`, where the worker's owner sends large bodies ahead. The runs
 * use synchronous requests: only a worker may make them.
 */
export function hostJava(commands: string, session: string, ahead?: SendAhead): JavaHost {
  const argsOf = (text?: KeptTextRoute) => (text === undefined ? { session } : { session, text_key: text.key, carries_text: text.carried });
  const call = (body: ArrayBuffer | SentBody, text?: KeptTextRoute) => {
    const { status, bytes } = callWithBytesNow(commands, 'run_java', argsOf(text), body);
    if (status !== 200) throw new Error(new TextDecoder().decode(bytes) || `Java didn’t answer (${status}).`);
    return bytes;
  };
  return {
    async start() {
      const response = await fetch(`${commands}start_java`, jsonCall({}));
      if (response.status !== 200) throw new Error((await response.text()) || `Java couldn’t be started (${response.status}).`);
      return readJavaStatus(await response.json());
    },
    run: (request, text) => call(request, text),
    ...(ahead ? { ahead, runSent: (ticket: number, text?: KeptTextRoute) => call({ ticket }, text) } : {}),
  };
}
