// The `re2` flavor: RE2 in a WebAssembly module, driven through the glue in glue.cc. RE2 works on
// UTF-8, so pattern, subject and template cross the boundary as UTF-8 bytes; the glue maps the
// byte offsets to UTF-16 offsets and makes the replaced text. `runUtf8` drives each run.

import {
  decodeRe2ReplacementEscapes,
  engineStoppedMessage,
  maxLength,
  replacedTooLongMessage,
  type CompileInfo,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiNotSupported, type ReactorExports } from '../wasm/reactor';
import { upperFirst, type Utf8Copy } from '../wasm/utf8-calls';
import { packedFind, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface Re2Exports extends ReactorExports {
  r2_alloc(bytes: number): number;
  r2_free(pointer: number): void;
  r2_compile(pattern: number, length: number, bits: number): number;
  r2_message(): number;
  r2_message_length(): number;
  r2_names(): number;
  r2_names_length(): number;
  r2_find(subject: number, length: number, limit: number, template: number, templateLength: number, unitLimit: bigint, keep: number): number;
  r2_out(): number;
  r2_out_length(): number;
  r2_replaced(): number;
  r2_replaced_length(): number;
}

const flagBits: Readonly<Record<string, number>> = { i: 1, m: 2, s: 4, U: 8, l: 16 };
const TOO_LONG = -2;
const FAILED = -3;
const CUTS_CHARACTER = -4;
/** `keep` for the glue's answer by bytes. */
const byBytes = -1;
/** Every WASI call the module makes is answered "not supported". */
const wasiPolicy = { errno: wasiNotSupported };

const stopped = (failure: unknown) => engineStoppedMessage('RE2', failure);

/**
 * The RE2 adapter. Made by `load` from the module's bytes; serves one run at a time and keeps its
 * last compiled pattern. A call that traps replaces the instance with a fresh one from the kept
 * module and fails with a plain message, so that run fails and the next one works.
 */
export class Re2Regex extends GlueAdapter<Re2Exports> implements RegexEngine, Utf8FindingEngine {
  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasiPolicy, 'r2', replacedLimit);
  }

  /**
   * Instantiates the module, answering every WASI call "not supported", and calls `_initialize`.
   * `replacedLimit` is the longest replaced text in UTF-16 units (`maxLength` unless a test asks
   * for less).
   */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<Re2Regex> {
    return new Re2Regex(await compileModule(bytes), replacedLimit);
  }

  private message(x: Re2Exports): string {
    return this.reactor.memory.readUtf8(x.r2_message(), x.r2_message_length());
  }

  /** Compiles `source` with the flag letters' settings; throws RE2's error text, first letter upper-cased. */
  compile(source: string, flags: string): CompileInfo {
    let bits = 0;
    for (const letter of flags) bits |= flagBits[letter] ?? 0;
    return this.withTexts(
      [source],
      (x, [pattern]) => {
        const groups = x.r2_compile(pattern.pointer, pattern.length, bits);
        if (groups < 0) throw new Error(upperFirst(this.message(x)));
        const list = this.reactor.memory.readUtf8(x.r2_names(), x.r2_names_length()).split('\0');
        const names: (string | undefined)[] = [undefined];
        for (let g = 1; g <= groups; g++) names.push(list[g - 1] ? list[g - 1] : undefined);
        return { groups, names };
      },
      stopped,
    );
  }

  /**
   * Walks the subject as RE2's GlobalReplace does: `limit` 1 for the first match, n for at most n,
   * -1 for all, with the template's piece for each match when one is given, handed to `answer`.
   * Throws `replacedTooLongMessage` as soon as the replaced text would pass the limit (`maxLength`
   * UTF-16 units, counted by the glue), and "Replacement: " with RE2's message when RE2 refuses the
   * template.
   */
  findInto(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], answer: Utf8Answer): void {
    this.search(text, limit, template, byBytes, (x, subject, count) => {
      const memory = this.reactor.memory;
      answer.subject(memory.u8().subarray(subject.pointer), subject.length);
      const output = x.r2_out();
      const pairs = names.length;
      answer.matches(new Int32Array(memory.memory.buffer, output, count * 2 * pairs), 0, count, pairs);
      if (template !== undefined) answer.wordPieces(memory, output, count * 2 * pairs, count);
    });
  }

  /** The same walk answered ready for the page: the first `keep` matches packed and the replaced text made by the glue. */
  findPacked(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind | null {
    return this.search(text, limit, template, keep, (x, _subject, count) => {
      if (count === CUTS_CHARACTER) return null;
      const memory = this.reactor.memory;
      const length = x.r2_out_length();
      const spans = template === undefined ? 0 : 2 * Math.min(count, keep);
      const out = new Int32Array(memory.memory.buffer, x.r2_out(), length);
      const replacedAt = x.r2_replaced();
      const replaced = template === undefined ? undefined : { units: new Uint16Array(memory.memory.buffer, replacedAt, x.r2_replaced_length()), spans: out.subarray(length - spans) };
      return packedFind({ count, keep, positions: out.subarray(0, length - spans), replaced }, names);
    });
  }

  /** Calls the glue's walk with the texts copied in, throwing its failures, and reads its answer with `read`. */
  private search<T>(text: string, limit: number, template: string | undefined, keep: number, read: (x: Re2Exports, subject: Utf8Copy, count: number) => T): T {
    const texts = template === undefined ? [text] : [text, template];
    return this.withSubject(
      texts,
      (x, [subject, rewrite]) => {
        const count = x.r2_find(subject.pointer, subject.length, limit, rewrite?.pointer ?? 0, rewrite?.length ?? 0, BigInt(this.replacedLimit), keep);
        if (count === TOO_LONG) throw new Error(replacedTooLongMessage);
        if (count === FAILED) throw new Error(`Replacement: ${this.message(x)}`);
        return read(x, subject, count);
      },
      stopped,
    );
  }

  /** The request with its template read by the `re2` escape rule. */
  private prepared(request: RunRequest): RunRequest {
    const prepared: RunRequest = { ...request, replacementEscapes: false };
    if (request.replacement !== undefined && request.replacementEscapes) {
      prepared.replacement = decodeRe2ReplacementEscapes(request.replacement);
    }
    return prepared;
  }

  /** One whole run by the run rules, with the template read by the `re2` escape rule. Never throws. */
  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, this.prepared(request), maxMatches, this.replacedLimit);
  }

  /** The same run, its matches packed as they are read from the module. Never throws. */
  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, this.prepared(request), maxMatches, this.replacedLimit);
  }
}
