// The `posix-ere` and `posix-bre` flavors: musl's regcomp and regexec (TRE) in a WebAssembly
// module, driven through the glue in glue.c. The POSIX interface has no replacement of its own,
// so pieces are made here in the style of sed, from the template read by the POSIX replacement
// parser.

import {
  maxLength,
  messageOf,
  runWithEngine,
  type CompileInfo,
  type EngineDialect,
  type FindResult,
  type MatchRecord,
  type RegexEngine,
  type RunRequest,
  type RunResult,
} from '../contract';
import { renderReplacement } from '../../flavors/replacement/items';
import { parsePosixReplacement } from '../../flavors/replacement/other';
import type { GroupInfo } from '../../flavors/tree';
import { GlueAdapter } from '../wasm/glue-adapter';
import { Utf8Positions } from '../wasm/utf8-run';
import { matchesFromOffsets } from '../match-offsets';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { ReplacedLength, upperFirst, type Utf8Copy } from '../wasm/utf8-calls';

interface PosixExports extends ReactorExports {
  px_alloc(bytes: number): number;
  px_free(pointer: number): void;
  px_compile(pattern: number, extended: number, icase: number, newline: number): number;
  px_message(): number;
  px_find(subject: number, length: number, limit: number): number;
  px_out(): number;
  px_out_length(): number;
}

const wasi: WasiAnswers = { errno: wasiNotSupported };
const messageBytes = 256;

export const nulMessage = 'A POSIX pattern is a C string: it can’t hold a NUL character';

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

  find(text: string, limit: number, template: string | undefined): FindResult {
    const pairs = this.groupCount + 1;
    const matches = this.call(
      [text],
      (x, [subject]) => {
        const count = x.px_find(subject.pointer, subject.length, limit);
        const memory = this.reactor.memory;
        // The offsets are read while the subject is in the kept block: one cursor over its bytes.
        const positions = new Utf8Positions(memory.u8().subarray(subject.pointer), subject.length, text.length);
        const offsets = new Int32Array(memory.memory.buffer, x.px_out(), count * pairs * 2);
        return matchesFromOffsets(offsets, 0, count, new Array(pairs).fill(undefined), (offset) => positions.at(offset));
      },
      true,
    );
    if (template === undefined) return { matches };
    return { matches, replacements: this.pieces(text, matches, template) };
  }

  /** Each match's piece, sed's way; fails as soon as the replaced text would pass the limit. */
  private pieces(text: string, matches: readonly MatchRecord[], template: string): string[] {
    const groupList: GroupInfo[] = Array.from({ length: this.groupCount }, (_, k) => ({ number: k + 1 }));
    const items = parsePosixReplacement(template, groupList);
    const length = new ReplacedLength(text.length, this.replacedLimit);
    return matches.map((match) => {
      const groups: (string | undefined)[] = [];
      for (const group of match.groups) groups[group.index] = text.slice(group.start, group.end);
      const piece = renderReplacement(items, text.slice(match.start, match.end), groups);
      length.add(piece, match);
      return piece;
    });
  }

  run(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunResult {
    return runWithEngine(
      {
        compile: (source, flags) => this.compile(source, flags, dialect),
        find: (text, limit, template) => this.find(text, limit, template),
      },
      { ...request, replacementEscapes: false },
      maxMatches,
    );
  }
}
