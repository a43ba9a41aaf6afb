// The `ruby` flavor: Onigmo as Ruby carries it, with ports of Ruby's own pattern preprocessing
// and substitution rules, in a WebAssembly module driven through glue.c. A run finds what Ruby's
// `scan` and `gsub` find (with `g`) or what `match` and `sub` find (without it), and builds each
// replacement piece as Ruby's substitution does. The glue maps offsets to UTF-16 and makes the
// replaced text (or, for the byte-level answer, hands back UTF-8 byte offsets and the pieces). A
// trap (Onigmo's recursion running out of stack) starts a fresh instance and fails the call.

import { maxLength, ReplacedTooLongError, type CompileInfo, type RegexEngine, type RunFailure, type RunRequest, type RunResult } from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { yieldToRunClock } from '../run-deadline';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { readCString } from '../wasm/utf8-calls';
import { packedFind, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface RubyExports extends ReactorExports {
  rb_alloc(bytes: number): number;
  rb_free(pointer: number): void;
  rb_compile(pattern: number, length: number, options: number): number;
  rb_find(text: number, length: number, limit: number, replacement: number, replacementLength: number): number;
  rb_find_packed(text: number, length: number, limit: number, replacement: number, replacementLength: number, unitLimit: bigint, keep: number): number;
  rb_replaced(): number;
  rb_replaced_length(): number;
  rb_groups(): number;
  rb_out(): number;
  rb_out_length(): number;
  rb_message(): number;
}

/**
 * The C library's output streams are linked but never written; every WASI call is unsupported but
 * the yield the match loop makes every 65,536 backtracks, where a run past its time gives up.
 */
const wasi: WasiAnswers = {
  errno: wasiNotSupported,
  calls: { sched_yield: yieldToRunClock },
};

export const rubyStackMessage = 'Ruby’s regex engine gave up on this pattern (it ran out of stack)';
const messageBytes = 256;
const TOO_LONG = -3;
const CUTS_CHARACTER = -4;

/** Onigmo's option bits for the flags: i 1, x 2, m 4 (in Ruby, ^ and $ always work by line). */
export function rubyOptions(flags: string): number {
  return (flags.includes('i') ? 1 : 0) | (flags.includes('x') ? 2 : 0) | (flags.includes('m') ? 4 : 0);
}

/**
 * The Ruby adapter. Made by `load` from the module's bytes; serves one run at a time and keeps the
 * pattern of its last compile (a trap drops it with the instance; `runUtf8` compiles in
 * every run).
 */
export class RubyRegex extends GlueAdapter<RubyExports> implements RegexEngine, Utf8FindingEngine {
  private groups = 0;
  private source = '';
  private flags = '';

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'rb', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<RubyRegex> {
    return new RubyRegex(await compileModule(bytes), replacedLimit);
  }

  protected start(): void {
    super.start();
    this.source = '';
  }

  private message(x: RubyExports): string {
    return readCString(this.reactor.memory, x.rb_message(), messageBytes);
  }

  private ints(x: RubyExports): Int32Array {
    return new Int32Array(this.reactor.memory.u32().buffer, x.rb_out(), x.rb_out_length()).slice();
  }

  compile(source: string, flags: string): CompileInfo {
    const output = this.withTexts([source], (x, [pattern]) => {
      if (x.rb_compile(pattern.pointer, pattern.length, rubyOptions(flags)) < 0) {
        // Ruby's own form of a pattern error: the message, then the pattern as a literal.
        const letters = ['m', 'i', 'x'].filter((letter) => flags.includes(letter)).join('');
        throw new Error(`${this.message(x)}: /${source}/${letters}`);
      }
      return { groups: x.rb_groups(), names: this.ints(x) };
    }, () => rubyStackMessage);
    this.groups = output.groups;
    this.source = source;
    this.flags = flags;
    const names = new Array<string | undefined>(output.groups + 1).fill(undefined);
    const decoder = new TextDecoder();
    const bytes = new Uint8Array(output.names.buffer);
    for (let at = 0; at < output.names.length; ) {
      const length = output.names[at];
      const name = decoder.decode(bytes.subarray((at + 1) * 4, (at + 1) * 4 + length));
      at += 1 + Math.ceil(length / 4);
      const count = output.names[at++];
      for (let k = 0; k < count; k++) names[output.names[at++]] = name;
    }
    return { groups: output.groups, names };
  }

  findInto(text: string, limit: number, replacement: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const texts = replacement === undefined ? [text] : [text, replacement];
    const pairs = this.groups + 1;
    this.withSubject(
      texts,
      (x, [subject, template]) => {
        const count = x.rb_find(subject.pointer, subject.length, limit, template?.pointer ?? 0, template?.length ?? 0);
        if (count < 0) throw new Error(this.message(x));
        const memory = this.reactor.memory;
        answer.subject(memory.u8().subarray(subject.pointer), subject.length);
        const base = x.rb_out();
        answer.matches(new Int32Array(memory.memory.buffer, base, count * 2 * pairs), 0, count, pairs);
        if (template !== undefined) answer.wordPieces(memory, base, count * 2 * pairs, count);
      },
      () => rubyStackMessage,
    );
  }

  /** The same search answered ready for the page: the first `keep` matches packed and the replaced text made by the glue. */
  findPacked(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind | null {
    const texts = replacement === undefined ? [text] : [text, replacement];
    return this.withSubject(
      texts,
      (x, [subject, template]) => {
        const count = x.rb_find_packed(subject.pointer, subject.length, limit, template?.pointer ?? 0, template?.length ?? 0, BigInt(this.replacedLimit), keep);
        if (count === CUTS_CHARACTER) return null;
        if (count === TOO_LONG) throw new ReplacedTooLongError();
        if (count < 0) throw new Error(this.message(x));
        const memory = this.reactor.memory;
        const length = x.rb_out_length();
        const spans = template === undefined ? 0 : 2 * Math.min(count, keep);
        const out = new Int32Array(memory.memory.buffer, x.rb_out(), length);
        const units = new Uint16Array(memory.memory.buffer, x.rb_replaced(), x.rb_replaced_length());
        const replaced = template === undefined ? undefined : { units, spans: out.subarray(length - spans) };
        return packedFind({ count, keep, positions: out.subarray(0, length - spans), replaced }, names);
      },
      () => rubyStackMessage,
    );
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, request, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, request, maxMatches, this.replacedLimit);
  }
}
