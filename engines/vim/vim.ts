// The `vim` flavor: Vim's own regular-expression engine in a WebAssembly module, with glue that
// carries a port of the loop of Vim's :s command. A run answers the matches that :%s would
// substitute (every line's first without `g`, all with it) and each replacement piece as :s makes
// it. Offsets come back as UTF-8 byte offsets into the subject as it was given. A trap (Vim's
// recursion running out of stack) starts a fresh instance and fails the call.

import { maxLength, runWithEngine, type CompileInfo, type FindResult, type RegexEngine, type RunRequest, type RunResult } from '../contract';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { ReplacedLength, readCString, readPackedPieces } from '../wasm/utf8-calls';
import { matchesFromOffsets, utf8OffsetWalker } from '../match-offsets';

interface VimExports extends ReactorExports {
  vm_alloc(bytes: number): number;
  vm_free(pointer: number): void;
  vm_compile(pattern: number, length: number, ignorecase: number): number;
  vm_find(text: number, length: number, everyMatchInLine: number, limit: number, replacement: number, replacementLength: number): number;
  vm_out(): number;
  vm_out_length(): number;
  vm_message(): number;
}

/** The C library's output streams are linked but never written; every WASI call is unsupported. */
const wasi: WasiAnswers = { errno: wasiNotSupported };

export const vimStackMessage = 'Vim’s regex engine gave up on this pattern (it ran out of stack)';
const messageBytes = 512;
/** Integers per match: start and end of groups 0 to 9. */
const slots = 20;
/** Groups 0 to 9, none of them named (Vim has no named groups). */
const unnamed: readonly undefined[] = new Array(slots / 2).fill(undefined);

/**
 * The Vim adapter. Made by `load` from the module's bytes; serves one run at a time and keeps the
 * program of its last compile (a trap drops it with the instance; `runWithEngine` compiles in
 * every run).
 */
export class VimRegex extends GlueAdapter<VimExports> implements RegexEngine {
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

  find(text: string, limit: number, replacement: string | undefined): FindResult {
    const texts = replacement === undefined ? [text] : [text, replacement];
    const { count, output, pieces } = this.withSubject(
      texts,
      (x, [subject, template]) => {
        const every = this.all || limit === 1 ? 1 : 0;
        const count = x.vm_find(subject.pointer, subject.length, every, limit, template?.pointer ?? 0, template?.length ?? 0);
        if (count < 0) throw new Error(this.message(x));
        const base = x.vm_out();
        const output = new Int32Array(this.reactor.memory.u32().buffer, base, count * slots).slice();
        const pieces = template ? readPackedPieces(this.reactor.memory, base, count * slots, count) : [];
        return { count, output, pieces };
      },
      () => vimStackMessage,
    );
    const matches = matchesFromOffsets(output, 0, count, unnamed, utf8OffsetWalker(text));
    if (replacement === undefined) return { matches };
    const replacements = pieces;
    // The buffer's last line keeps its line end even when the last match took it.
    if (count > 0 && matches[count - 1].end === text.length && text.endsWith('\n')) replacements[count - 1] += '\n';
    const length = new ReplacedLength(text.length, this.replacedLimit);
    for (let k = 0; k < count; k++) length.add(replacements[k], matches[k]);
    return { matches, replacements };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    // Replacement escapes are never decoded for Vim: the substitute string goes to Vim as typed.
    return runWithEngine(this, { ...request, replacementEscapes: false }, maxMatches);
  }
}
