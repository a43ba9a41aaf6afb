// The `ruby` flavor: Onigmo as Ruby carries it, with ports of Ruby's own pattern preprocessing
// and substitution rules, in a WebAssembly module driven through glue.c. A run finds what Ruby's
// `scan` and `gsub` find (with `g`) or what `match` and `sub` find (without it), and builds each
// replacement piece as Ruby's substitution does. Offsets come back as UTF-8 byte offsets. A trap
// (Onigmo's recursion running out of stack) starts a fresh instance and fails the call.

import { maxLength, runWithEngine, type CompileInfo, type FindResult, type RegexEngine, type RunRequest, type RunResult } from '../contract';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { ReplacedLength, readCString, readPackedPieces } from '../wasm/utf8-calls';
import { matchesFromOffsets, utf8OffsetWalker } from '../match-offsets';

interface RubyExports extends ReactorExports {
  rb_alloc(bytes: number): number;
  rb_free(pointer: number): void;
  rb_compile(pattern: number, length: number, options: number): number;
  rb_find(text: number, length: number, limit: number, replacement: number, replacementLength: number): number;
  rb_groups(): number;
  rb_out(): number;
  rb_out_length(): number;
  rb_message(): number;
}

/** The C library's output streams are linked but never written; every WASI call is unsupported. */
const wasi: WasiAnswers = { errno: wasiNotSupported };

export const rubyStackMessage = 'Ruby’s regex engine gave up on this pattern (it ran out of stack)';
const messageBytes = 256;

/** Onigmo's option bits for the flags: i 1, x 2, m 4 (in Ruby, ^ and $ always work by line). */
export function rubyOptions(flags: string): number {
  return (flags.includes('i') ? 1 : 0) | (flags.includes('x') ? 2 : 0) | (flags.includes('m') ? 4 : 0);
}

/**
 * The Ruby adapter. Made by `load` from the module's bytes; serves one run at a time and keeps the
 * pattern of its last compile (a trap drops it with the instance; `runWithEngine` compiles in
 * every run).
 */
export class RubyRegex extends GlueAdapter<RubyExports> implements RegexEngine {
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

  find(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[]): FindResult {
    const texts = replacement === undefined ? [text] : [text, replacement];
    const width = 2 * (this.groups + 1);
    const { count, output, pieces } = this.withSubject(
      texts,
      (x, [subject, template]) => {
        const count = x.rb_find(subject.pointer, subject.length, limit, template?.pointer ?? 0, template?.length ?? 0);
        if (count < 0) throw new Error(this.message(x));
        const base = x.rb_out();
        const output = new Int32Array(this.reactor.memory.u32().buffer, base, count * width).slice();
        const pieces = template ? readPackedPieces(this.reactor.memory, base, count * width, count) : [];
        return { count, output, pieces };
      },
      () => rubyStackMessage,
    );
    const matches = matchesFromOffsets(output, 0, count, names.slice(0, this.groups + 1), utf8OffsetWalker(text));
    if (replacement === undefined) return { matches };
    const length = new ReplacedLength(text.length, this.replacedLimit);
    for (let k = 0; k < count; k++) length.add(pieces[k], matches[k]);
    return { matches, replacements: pieces };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runWithEngine(this, request, maxMatches);
  }
}
