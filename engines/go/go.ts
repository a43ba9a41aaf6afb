// The `go` flavor: Go's regexp package in a Go program compiled to WebAssembly (main.go), which
// publishes `glimmetGo` with `compile` and `find` when it starts. Texts reach the program as
// UTF-8; the program maps offsets to UTF-16 and makes the replaced text (or, for the byte-level
// answer, hands back UTF-8 byte offsets and the pieces). Replacements are expanded by the program
// with Go's own template rules, and the replaced-length cap is checked there too.
//
// The program must never be left dead: a panic inside a call comes back as { panic } (the glue
// recovers it), and any exception out of a call or a program that has exited makes a fresh
// instance from the kept module, failing only that run.

import {
  engineStoppedMessage,
  maxLength,
  replacedTooLongMessage,
  type CompileInfo,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import type { PackedMatches, PackedMatchesSuccess } from '../packed-matches';
import { searchDone } from '../run-deadline';
import { runUtf8, runUtf8Packed, utf8Bytes, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';
import { newGoProgram, startGoProgram, type GoProgram } from './support';

/** What the program publishes. */
interface GoApi {
  compile(pattern: string, flags: string): unknown;
  /** `text` null searches the last subject again. */
  find(text: string | null, limit: number, replacement: string | null, maxLength?: number, keep?: number): unknown;
}

type Answer = Record<string, unknown>;

const goFlags = /[imsU]/g;

const utf16Decoder = new TextDecoder('utf-16le', { ignoreBOM: true });

/** Where an array of the program's lies in its memory, and how many items it holds. */
type Placed = [address: number, length: number];

function upperFirst(text: string): string {
  return text.length > 0 ? text[0].toUpperCase() + text.slice(1) : text;
}

/** A started program and what it published. */
interface Running {
  program: GoProgram;
  api: GoApi;
  memory: WebAssembly.Memory;
}

/** Starts a fresh program from the compiled module and takes the `glimmetGo` it publishes. */
function start(module: WebAssembly.Module): Running {
  const program = newGoProgram();
  const instance = new WebAssembly.Instance(module, program.importObject);
  const api = startGoProgram(program, instance, 'glimmetGo') as GoApi | undefined;
  if (program.exited || !api || typeof api.compile !== 'function' || typeof api.find !== 'function') {
    throw new Error('The Go program started but didn’t offer its regex engine');
  }
  return { program, api, memory: instance.exports.mem as WebAssembly.Memory };
}

/** The Go adapter. Serves one run at a time and keeps the last pattern that compiled. */
export class GoRegex implements RegexEngine, Utf8FindingEngine {
  private running: Running;
  /** The subject the program keeps from the last find, or null when it keeps none known here. */
  private sentText: string | null = null;
  /** The last subject and its UTF-8 bytes, which the program does not hand back. */
  private subjectText: string | null = null;
  private subjectBytes: Uint8Array = new Uint8Array(0);

  private constructor(private readonly module: WebAssembly.Module) {
    this.running = start(module);
  }

  /** Compiles the module and starts the program. */
  static async load(bytes: BufferSource | WebAssembly.Module): Promise<GoRegex> {
    return new GoRegex(bytes instanceof WebAssembly.Module ? bytes : await WebAssembly.compile(bytes));
  }

  /**
   * One call into the program. A recovered panic fails with its message; an exception, or a
   * program that exited during the call, starts a fresh program and fails with the stop message.
   */
  private call(make: (api: GoApi) => unknown): unknown {
    if (this.running.program.exited) this.restart();
    let answer: unknown;
    try {
      answer = make(this.running.api);
    } catch (failure) {
      this.restart();
      throw new Error(engineStoppedMessage('Go', failure));
    }
    if (this.running.program.exited) {
      this.restart();
      throw new Error(engineStoppedMessage('Go', new Error('the program exited')));
    }
    if (typeof answer === 'object' && answer !== null && typeof (answer as Answer).panic === 'string') {
      // The panic may have come before or after the program took the subject.
      this.sentText = null;
      throw new Error(`Go’s regexp panicked: ${(answer as Answer).panic as string}`);
    }
    return answer;
  }

  private restart(): void {
    this.running = start(this.module);
    this.sentText = null;
  }

  /** A find of `text`, which crosses to the program only when it is not the subject the program keeps. */
  private find(text: string, limit: number, replacement: string | undefined, keep?: number): Answer {
    const kept = text === this.sentText;
    this.sentText = text;
    return this.call((api) => api.find(kept ? null : text, limit, replacement ?? null, maxLength, keep)) as Answer;
  }

  compile(source: string, flags: string): CompileInfo {
    const letters = (flags.match(goFlags) ?? []).join('');
    const answer = this.call((api) => api.compile(source, letters));
    if (typeof answer === 'string') throw new Error(upperFirst(answer.replace(/^error parsing regexp: /, '')));
    const { groups, names } = answer as { groups: number; names: string[] };
    return { groups, names: names.map((name) => (name === '' ? undefined : name)) };
  }

  findInto(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const found = this.find(text, limit, replacement);
    if (found.tooLong) throw new Error(replacedTooLongMessage);
    if (this.subjectText !== text) {
      this.subjectBytes = utf8Bytes(text);
      this.subjectText = text;
    }
    answer.subject(this.subjectBytes, this.subjectBytes.length);
    const bytes = found.offsets as Uint8Array;
    const offsets = new Int32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >>> 2);
    answer.matches(offsets, 0, offsets.length / (names.length * 2), names.length);
    if (replacement !== undefined) (found.replacements as string[]).forEach((piece, k) => answer.pieceText(k, piece));
  }

  /**
   * The same search answered ready for the page: the first `keep` matches packed and the replaced
   * text made by the program. The program answers where its arrays lie in its memory; they are
   * read out before it is called again.
   */
  findPacked(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    const found = this.find(text, limit, replacement, keep);
    if (found.tooLong) throw new Error(replacedTooLongMessage);
    const buffer = this.running.memory.buffer;
    const float64s = ([address, length]: Placed): Float64Array => new Float64Array(buffer, address, length).slice();
    const count = found.count as number;
    const matches: PackedMatches = { packed: 'matches', count: Math.min(count, keep), positions: float64s(found.positions as Placed), names: names.map((name) => name ?? '') };
    if (replacement === undefined) return { count, matches };
    // The program's search is done: reading its replaced text out is no part of it.
    searchDone();
    const [address, length] = found.replaced as Placed;
    const replacedText = utf16Decoder.decode(new Uint16Array(buffer, address, length));
    return { count, matches, replaced: { text: replacedText, spans: { packed: 'spans', positions: float64s(found.spans as Placed) }, count } };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, request, maxMatches);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, request, maxMatches);
  }
}
