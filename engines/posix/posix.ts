// The `posix-ere` and `posix-bre` flavors: musl's regcomp and regexec (TRE) in a WebAssembly
// module, driven through the glue in glue.c. The POSIX interface has no replacement of its own,
// so the glue makes each piece in the style of sed, as the POSIX replacement parser reads a
// template; it also maps offsets to UTF-16 and makes the replaced text.

import {
  maxLength,
  messageOf,
  ReplacedTooLongError,
  type CompileInfo,
  type EngineDialect,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { upperFirst, type Utf8Copy } from '../wasm/utf8-calls';
import { moduleAnswer, moduleTooLong, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface PosixExports extends ReactorExports {
  px_alloc(bytes: number): number;
  px_free(pointer: number): void;
  px_compile(pattern: number, extended: number, icase: number, newline: number): number;
  px_message(): number;
  px_find(subject: number, length: number, limit: number, template: number, templateLength: number): number;
  px_find_packed(subject: number, length: number, limit: number, template: number, templateLength: number, unitLimit: bigint, keep: number): number;
  px_answer(): number;
  px_out(): number;
  px_out_length(): number;
}

const wasi: WasiAnswers = { errno: wasiNotSupported };
const messageBytes = 256;

export const nulMessage = 'A POSIX pattern is a C string: it can’t hold a NUL character';
/** The glue's answer when regexec gave a match outside the subject's characters (PX_MISREAD). */
const moduleMisread = -4;
export const misreadMessage =
  'musl’s regexec answered a match that splits a character of the text: its back references misread characters of more than one byte, so this pattern can’t run on this text';

/** The failure of a run in which the module trapped; the instance has already been replaced. */
export function trapMessage(failure: unknown): string {
  const text = messageOf(failure);
  return `The POSIX engine stopped (${text.replace(/\.$/, '')}). It starts afresh on the next run.`;
}

/**
 * The POSIX adapter. Made by `load` from the module's bytes; serves one run at a time and keeps
 * its last compiled expression. A trap in any call starts a fresh instance from the kept module
 * and fails that call with a plain message; other exceptions pass on unchanged.
 */
export class PosixRegex extends GlueAdapter<PosixExports> implements RegexEngine {
  private groupCount = 0;

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'px', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<PosixRegex> {
    return new PosixRegex(await compileModule(bytes), replacedLimit);
  }

  protected override start(): void {
    super.start();
    this.groupCount = 0;
  }

  /**
   * Runs one call into the module, the first text in the kept subject block when `search`; a trap
   * restarts the instance and throws a plain message.
   */
  private call<T>(texts: readonly string[], body: (x: PosixExports, copies: Utf8Copy[]) => T, search = false): T {
    const describe = (failure: unknown) => trapMessage(failure);
    return search ? this.withSubject(texts, body, describe) : this.withTexts(texts, body, describe);
  }

  private compileOnce(source: string, flags: string, extended: boolean): { result: number; message: string } {
    return this.call([source], (x, [pattern]) => {
      const result = x.px_compile(pattern.pointer, extended ? 1 : 0, flags.includes('i') ? 1 : 0, flags.includes('m') ? 1 : 0);
      if (result >= 0) return { result, message: '' };
      const bytes = this.reactor.memory.u8();
      const at = x.px_message();
      let end = at;
      while (end < at + messageBytes && bytes[end] !== 0) end++;
      return { result, message: new TextDecoder().decode(bytes.subarray(at, end)) };
    });
  }

  /** Compiles `source`: extended syntax when `dialect` is true. Throws regerror's text, upper-cased. */
  compile(source: string, flags: string, dialect?: EngineDialect): CompileInfo {
    if (source.includes('\0')) throw new Error(nulMessage);
    const extended = dialect === true;
    let { result, message } = this.compileOnce(source, flags, extended);
    if (result < 0 && /memory/i.test(message)) {
      // A fresh instance has all its memory to give; one more try.
      this.start();
      ({ result, message } = this.compileOnce(source, flags, extended));
    }
    if (result < 0) throw new Error(upperFirst(message));
    this.groupCount = result;
    return { groups: result, names: new Array(result + 1).fill(undefined) };
  }

  /** The search by byte offsets, handed with the pieces' bytes to `answer`. */
  findInto(text: string, limit: number, template: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const pairs = this.groupCount + 1;
    this.call(
      template === undefined ? [text] : [text, template],
      (x, [subject, format]) => {
        const count = x.px_find(subject.pointer, subject.length, limit, format?.pointer ?? 0, format?.length ?? 0);
        if (count === moduleMisread) throw new Error(misreadMessage);
        const memory = this.reactor.memory;
        answer.subject(memory.u8().subarray(subject.pointer), subject.length);
        answer.matches(new Int32Array(memory.memory.buffer, x.px_out(), count * pairs * 2), 0, count, pairs);
        if (format !== undefined) answer.wordPieces(memory, x.px_out(), count * pairs * 2, count);
      },
      true,
    );
  }

  /** The same search answered ready for the page by the module: the first `keep` matches packed and the replaced text. */
  findPacked(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    return this.call(
      template === undefined ? [text] : [text, template],
      (x, [subject, format]) => {
        const count = x.px_find_packed(subject.pointer, subject.length, limit, format?.pointer ?? 0, format?.length ?? 0, BigInt(this.replacedLimit), keep);
        if (count === moduleMisread) throw new Error(misreadMessage);
        if (count === moduleTooLong) throw new ReplacedTooLongError();
        return moduleAnswer(this.reactor.memory, x.px_answer(), count, keep, names, format !== undefined);
      },
      true,
    );
  }

  /** Binds the dialect: the engine `runUtf8` drives for one syntax. */
  private bound(dialect: EngineDialect | undefined): Utf8FindingEngine {
    return {
      compile: (source, flags) => this.compile(source, flags, dialect),
      findInto: (text, limit, template, names, answer) => this.findInto(text, limit, template, names, answer),
      findPacked: (text, limit, template, names, keep) => this.findPacked(text, limit, template, names, keep),
    };
  }

  run(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunResult {
    return runUtf8(this.bound(dialect), { ...request, replacementEscapes: false }, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this.bound(dialect), { ...request, replacementEscapes: false }, maxMatches, this.replacedLimit);
  }
}
