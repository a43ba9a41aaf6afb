// The `vim` flavor: Vim's own regular-expression engine in a WebAssembly module, with glue that
// carries a port of the loop of Vim's :s command. A run answers the matches that :%s would
// substitute (every line's first without `g`, all with it) and each replacement piece as :s makes
// it. The glue maps offsets to UTF-16 and makes the replaced text (or, for the byte-level answer,
// hands back UTF-8 byte offsets into the subject as it was given, and the pieces). A trap (Vim's
// recursion running out of stack) starts a fresh instance and fails the call.

import { maxLength, ReplacedTooLongError, type CompileInfo, type RegexEngine, type RunFailure, type RunRequest, type RunResult } from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { yieldToRunClock } from '../run-deadline';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { readCString } from '../wasm/utf8-calls';
import { moduleAnswer, moduleTooLong, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface VimExports extends ReactorExports {
  vm_alloc(bytes: number): number;
  vm_free(pointer: number): void;
  vm_compile(pattern: number, length: number, ignorecase: number): number;
  vm_find(text: number, length: number, everyMatchInLine: number, limit: number, replacement: number, replacementLength: number): number;
  vm_out(): number;
  vm_out_length(): number;
  vm_find_packed(text: number, length: number, everyMatchInLine: number, limit: number, replacement: number, replacementLength: number, unitLimit: bigint, keep: number): number;
  vm_answer(): number;
  vm_message(): number;
}

/**
 * The C library's output streams are linked but never written; every WASI call is unsupported but
 * the yield the match loops make every 65,536 steps, where a run past its time gives up.
 */
const wasi: WasiAnswers = { errno: wasiNotSupported, calls: { sched_yield: yieldToRunClock } };

export const vimStackMessage = 'Vim’s regex engine gave up on this pattern (it ran out of stack)';
const messageBytes = 512;
/** Integers per match: start and end of groups 0 to 9. */
const slots = 20;

/**
 * The Vim adapter. Made by `load` from the module's bytes; serves one run at a time and keeps the
 * program of its last compile (a trap drops it with the instance; `runUtf8` compiles in
 * every run).
 */
export class VimRegex extends GlueAdapter<VimExports> implements RegexEngine, Utf8FindingEngine {
  readonly everyLine = true;
  /** Whether the last compile's flags held `g`. */
  private all = false;

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'vm', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<VimRegex> {
    return new VimRegex(await compileModule(bytes), replacedLimit);
  }

  private message(x: VimExports): string {
    return readCString(this.reactor.memory, x.vm_message(), messageBytes);
  }

  compile(source: string, flags: string): CompileInfo {
    this.all = flags.includes('g');
    const groups = this.withTexts([source], (x, [pattern]) => {
      const answer = x.vm_compile(pattern.pointer, pattern.length, flags.includes('i') ? 1 : 0);
      if (answer < 0) throw new Error(this.message(x));
      return answer;
    }, () => vimStackMessage);
    return { groups, names: new Array<string | undefined>(groups + 1).fill(undefined) };
  }

  findInto(text: string, limit: number, replacement: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const texts = replacement === undefined ? [text] : [text, replacement];
    this.withSubject(
      texts,
      (x, [subject, template]) => {
        const every = this.all || limit === 1 ? 1 : 0;
        const count = x.vm_find(subject.pointer, subject.length, every, limit, template?.pointer ?? 0, template?.length ?? 0);
        if (count < 0) throw new Error(this.message(x));
        const memory = this.reactor.memory;
        answer.subject(memory.u8().subarray(subject.pointer), subject.length);
        const base = x.vm_out();
        const output = new Int32Array(memory.memory.buffer, base, count * slots);
        answer.matches(output, 0, count, slots / 2);
        if (template === undefined) return;
        answer.wordPieces(memory, base, count * slots, count);
        // The buffer's last line keeps its line end even when the last match took it.
        if (count > 0 && output[(count - 1) * slots + 1] === subject.length && text.endsWith('\n')) answer.pieceText(count - 1, '\n');
      },
      () => vimStackMessage,
    );
  }

  /** The same search answered ready for the page by the module: the first `keep` matches packed and the replaced text. */
  findPacked(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    const texts = replacement === undefined ? [text] : [text, replacement];
    return this.withSubject(
      texts,
      (x, [subject, template]) => {
        const every = this.all || limit === 1 ? 1 : 0;
        const count = x.vm_find_packed(subject.pointer, subject.length, every, limit, template?.pointer ?? 0, template?.length ?? 0, BigInt(this.replacedLimit), keep);
        if (count === moduleTooLong) throw new ReplacedTooLongError();
        if (count < 0) throw new Error(this.message(x));
        return moduleAnswer(this.reactor.memory, x.vm_answer(), count, keep, names, template !== undefined);
      },
      () => vimStackMessage,
    );
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    // Replacement escapes are never decoded for Vim: the substitute string goes to Vim as typed.
    return runUtf8(this, { ...request, replacementEscapes: false }, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, { ...request, replacementEscapes: false }, maxMatches, this.replacedLimit);
  }
}
