// The six `cpp-` flavors: libc++'s std::regex in a WebAssembly module, driven through the glue in
// glue.cc. The grammar comes from the flavor; by default the engine works on the UTF-8 bytes of
// the text, as std::regex on a std::string does, and with `w` on whole characters, as
// std::wregex on a std::wstring does. Every library error ends the call with a trap: the adapter
// reads the error's code from the module, starts a fresh instance and answers in its own words.

import {
  maxLength,
  messageOf,
  replacedTooLongMessage,
  ReplacedTooLongError,
  runWithEngine,
  utf16FromCodePoints,
  type CompileInfo,
  type EngineDialect,
  type FindingEngine,
  type FindResult,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import { packedRun, type PackedMatchesSuccess } from '../packed-matches';
import { GlueAdapter } from '../wasm/glue-adapter';
import { matchesFromOffsets } from '../match-offsets';
import { compileModule, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { readPackedPieces, type Utf8Copy } from '../wasm/utf8-calls';
import { moduleAnswer, moduleTooLong, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface CppExports extends ReactorExports {
  cx_alloc(bytes: number): number;
  cx_free(pointer: number): void;
  cx_compile(pattern: number, length: number, grammar: number, icase: number, multiline: number, characters: number): number;
  cx_find(subject: number, length: number, limit: number, template: number, templateLength: number, unitLimit: bigint): number;
  cx_error(): number;
  cx_out(): number;
  cx_out_length(): number;
  cx_find_packed(subject: number, length: number, limit: number, template: number, templateLength: number, unitLimit: bigint, keep: number): number;
  cx_answer(): number;
}

/** The grammars in the order of the glue's index, as libc++ names them. */
export const cppGrammars = ['ECMAScript', 'basic', 'extended', 'awk', 'grep', 'egrep'] as const;

/** Messages by libc++'s regex_error code (1 to 17). */
const errorMessages: readonly string[] = [
  '',
  'An invalid collating element name',
  'An invalid character class name, as in [[:foo:]]',
  'An invalid escape, or a backslash at the end',
  'An invalid backreference: there is no such group',
  'Mismatched [ and ]',
  'Mismatched ( and )',
  'Mismatched { and }',
  'An invalid range in {…}, as {3,2}',
  'An invalid range in a class, as [b-a]',
  'Not enough memory for the pattern',
  'One of * ? + { with nothing before it to repeat',
  'The match is too complex for std::regex',
  'Not enough memory to finish the match (too much backtracking)',
  // libc++'s own codes past the standard's thirteen.
  'libc++ doesn’t know the grammar asked for',
  'An empty pattern, alternative or group, or a character this grammar can’t take where it stands, as ? right after ( or a ) with no ( before it',
  'std::regex met a state it doesn’t know while matching',
  'This grammar stops reading the pattern before its end: look for a ) with no ( before it, or a repetition of a repetition, as a**',
];

export const stackMessage = 'The match ran out of stack: std::regex recurses as it goes along the text';
/** An exception that is no regex_error: libc++ names no fault of the pattern, and running out of memory is what throws. */
export const failedMessage = 'std::regex stopped without naming a fault in the pattern: most likely it ran out of memory';

/** Every WASI call the module imports answers "not supported". */
const wasi: WasiAnswers = { errno: wasiNotSupported };

/** The message of a trap: the stack message for a stack overflow, else the stored error code's. */
function trapMessage(failure: unknown, code: number): string {
  const text = messageOf(failure);
  if (/stack|out of bounds/i.test(text)) return stackMessage;
  return code >= 1 && code < errorMessages.length ? errorMessages[code] : failedMessage;
}

interface Compiled {
  source: string;
  flags: string;
  grammar: number;
  groups: number;
}

/**
 * The C++ std::regex adapter. Made by `load` from the module's bytes; serves one run at a time
 * and keeps its last compiled expression. Any trap in `compile` or `find` starts a fresh instance
 * and fails the call with a message; other exceptions pass on unchanged.
 */
export class CppRegex extends GlueAdapter<CppExports> implements RegexEngine {
  private compiled: Compiled | undefined;

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'cx', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`; the glue counts it exactly). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<CppRegex> {
    return new CppRegex(await compileModule(bytes), replacedLimit);
  }

  protected override start(): void {
    super.start();
    this.compiled = undefined;
  }

  /**
   * Runs one call into the module, the first text in the kept subject block when `search`; a trap
   * reads the error cell, restarts and throws the message.
   */
  private call<T>(texts: readonly string[], body: (x: CppExports, copies: Utf8Copy[]) => T, search = false): T {
    const describe = (failure: unknown, x: CppExports) => trapMessage(failure, x.cx_error());
    return search ? this.withSubject(texts, body, describe) : this.withTexts(texts, body, describe);
  }

  /** Compiles `source` in the grammar named by `dialect` ("ECMAScript" when none or unknown). */
  compile(source: string, flags: string, dialect?: EngineDialect): CompileInfo {
    const index = cppGrammars.indexOf(dialect as (typeof cppGrammars)[number]);
    const grammar = index < 0 ? 0 : index;
    this.compiled = undefined;
    const groups = this.call([source], (x, [pattern]) =>
      x.cx_compile(pattern.pointer, pattern.length, grammar, flags.includes('i') ? 1 : 0, flags.includes('m') ? 1 : 0, flags.includes('w') ? 1 : 0),
    );
    this.compiled = { source, flags, grammar, groups };
    return { groups, names: new Array(groups + 1).fill(undefined) };
  }

  /** Character mode's find: offsets in code points, each piece decoded on its own (pieces are whole characters). */
  find(text: string, limit: number, template: string | undefined): FindResult {
    const compiled = this.compiled;
    if (compiled === undefined) return template === undefined ? { matches: [] } : { matches: [], replacements: [] };
    const texts = template === undefined ? [text] : [text, template];
    return this.call(texts, (x, [subject, format]) => {
      const count = this.search(x, subject, format, limit);
      const pairs = compiled.groups + 1;
      const output = x.cx_out();
      const offsets = new Int32Array(this.reactor.memory.memory.buffer, output, count * pairs * 2);
      const matches = matchesFromOffsets(offsets, 0, count, new Array(pairs).fill(undefined), utf16FromCodePoints(text));
      if (format === undefined) return { matches };
      return { matches, replacements: readPackedPieces(this.reactor.memory, output, count * pairs * 2, count) };
    }, true);
  }

  /** Byte mode's find: offsets in UTF-8 bytes, handed with the pieces' bytes to `answer`. */
  findInto(text: string, limit: number, template: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const compiled = this.compiled;
    if (compiled === undefined) return;
    const texts = template === undefined ? [text] : [text, template];
    this.call(texts, (x, [subject, format]) => {
      const count = this.search(x, subject, format, limit);
      const memory = this.reactor.memory;
      answer.subject(memory.u8().subarray(subject.pointer), subject.length);
      const output = x.cx_out();
      const pairs = compiled.groups + 1;
      answer.matches(new Int32Array(memory.u32().buffer, output, count * pairs * 2), 0, count, pairs);
      if (format !== undefined) answer.wordPieces(memory, output, count * pairs * 2, count);
    }, true);
  }

  /** Byte mode's find answered ready for the page by the module: the first `keep` matches packed and the replaced text. */
  findPacked(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    const texts = template === undefined ? [text] : [text, template];
    return this.call(texts, (x, [subject, format]) => {
      const count = x.cx_find_packed(subject.pointer, subject.length, limit, format?.pointer ?? 0, format?.length ?? 0, BigInt(this.replacedLimit), keep);
      if (count === moduleTooLong) throw new ReplacedTooLongError();
      return moduleAnswer(this.reactor.memory, x.cx_answer(), count, keep, names, format !== undefined);
    }, true);
  }

  /** One walk over the subject in the module: the match count; fails when the replaced text would be too long. */
  private search(x: CppExports, subject: Utf8Copy, format: Utf8Copy | undefined, limit: number): number {
    const count = x.cx_find(subject.pointer, subject.length, limit, format?.pointer ?? 0, format?.length ?? 0, BigInt(this.replacedLimit));
    if (count === -2) throw new Error(replacedTooLongMessage);
    return count;
  }

  /** Binds the dialect: the engine `runWithEngine` and `runUtf8` drive for one grammar. */
  private bound(dialect: EngineDialect | undefined): FindingEngine & Utf8FindingEngine {
    return {
      compile: (source, flags) => this.compile(source, flags, dialect),
      find: (text, limit, template) => this.find(text, limit, template),
      findInto: (text, limit, template, names, answer) => this.findInto(text, limit, template, names, answer),
      findPacked: (text, limit, template, names, keep) => this.findPacked(text, limit, template, names, keep),
    };
  }

  run(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunResult {
    if (request.flags.includes('w')) return runWithEngine(this.bound(dialect), request, maxMatches);
    return runUtf8(this.bound(dialect), request, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number, dialect?: EngineDialect): RunFailure | PackedMatchesSuccess {
    if (request.flags.includes('w')) return packedRun(runWithEngine(this.bound(dialect), request, maxMatches));
    return runUtf8Packed(this.bound(dialect), request, maxMatches, this.replacedLimit);
  }
}
