// The `lua` flavor: the pattern matcher of Lua's string library in a WebAssembly module, driven
// through the glue in glue.c. A search walks the subject as string.gsub does (string.find's first
// match without `g`) and builds each piece by gsub's rules for a string replacement. There is no
// compile step in the module: the pattern travels with every search, and `compile` checks it by
// searching the empty text. Every Lua error traps; the adapter reads the error's text, starts a
// fresh instance and fails with that text.

import { maxLength, ReplacedTooLongError, type CompileInfo, type RegexEngine, type RunFailure, type RunRequest, type RunResult } from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { yieldToRunClock } from '../run-deadline';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiBadDescriptor, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { upperFirst } from '../wasm/utf8-calls';
import { moduleAnswer, moduleTooLong, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface LuaExports extends ReactorExports {
  lu_alloc(bytes: number): number;
  lu_free(pointer: number): void;
  lu_find(subject: number, length: number, pattern: number, patternLength: number, all: number, limit: number, template: number, templateLength: number): number;
  lu_message(): number;
  lu_out(): number;
  lu_out_length(): number;
  lu_find_packed(subject: number, length: number, pattern: number, patternLength: number, all: number, limit: number, template: number, templateLength: number, unitLimit: bigint, keep: number): number;
  lu_answer(): number;
}

/**
 * No preopened folders (fd_prestat_get answers "bad descriptor"); every other WASI call is
 * unsupported but the yield the matcher makes every 65,536 steps, where a run past its time gives up.
 */
const wasi: WasiAnswers = { errno: wasiNotSupported, answers: { fd_prestat_get: wasiBadDescriptor }, calls: { sched_yield: yieldToRunClock } };

const messageBytes = 512;

/**
 * The number of captures in a Lua pattern: every `(` outside a set (a position capture `()`
 * too); `%` skips the character after it (`%b` the two after that too); a set skips an optional `^` and then its first
 * character, whatever it is, and runs to the next `]`, skipping the character after each `%`
 * (after a first character `%` too, as Lua reads `[%]]`).
 */
export function countCaptures(pattern: string): number {
  let count = 0;
  let i = 0;
  while (i < pattern.length) {
    const c = pattern[i];
    if (c === '%') {
      // %bxy takes its two delimiters, whatever they are.
      i += pattern[i + 1] === 'b' ? 4 : 2;
    } else if (c === '[') {
      // As Lua's own set reader does: the first character never closes the set, and a `%`
      // (the first character's too) takes the character after it.
      i++;
      if (pattern[i] === '^') i++;
      do {
        i += pattern[i] === '%' ? 2 : 1;
      } while (i < pattern.length && pattern[i] !== ']');
      i++;
    } else {
      if (c === '(') count++;
      i++;
    }
  }
  return count;
}

/**
 * The Lua adapter. Made by `load` from the module's bytes; serves one run at a time and keeps the
 * pattern of its last compile. Every error restarts the instance before it is reported; other
 * exceptions pass on unchanged.
 */
export class LuaRegex extends GlueAdapter<LuaExports> implements RegexEngine, Utf8FindingEngine {
  private pattern = '';
  /** Lua's error text, upper-cased, read from the trapped instance. */
  private readonly describe = (_failure: unknown, x: LuaExports): string =>
    upperFirst(readCString(this.reactor.memory.u8(), x.lu_message(), messageBytes) || 'Lua error');

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'lu', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<LuaRegex> {
    return new LuaRegex(await compileModule(bytes), replacedLimit);
  }

  compile(source: string): CompileInfo {
    this.pattern = source;
    // A walk over the empty text, in a scratch block (which would only push the subject out of
    // the kept one), reports a malformed pattern.
    this.withTexts(['', source], (x, [subject, pattern]) => x.lu_find(subject.pointer, 0, pattern.pointer, pattern.length, 0, 1, 0, 0), this.describe);
    const groups = countCaptures(source);
    return { groups, names: new Array(groups + 1).fill(undefined) };
  }

  findInto(text: string, limit: number, template: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const texts = template === undefined ? [text, this.pattern] : [text, this.pattern, template];
    this.withSubject(
      texts,
      (x, [subject, pattern, format]) => {
        const count = x.lu_find(subject.pointer, subject.length, pattern.pointer, pattern.length, limit !== 1 ? 1 : 0, limit, format?.pointer ?? 0, format?.length ?? 0);
        const memory = this.reactor.memory;
        answer.subject(memory.u8().subarray(subject.pointer), subject.length);
        const words = memory.u32();
        const base = x.lu_out() >>> 2;
        let at = base;
        for (let k = 0; k < count; k++) {
          answer.match(words[at], words[at + 1]);
          const captures = words[at + 2];
          at += 3;
          for (let c = 0; c < captures; c++, at += 2) answer.group(c + 1, words[at], words[at + 1]);
        }
        if (format !== undefined) answer.wordPieces(memory, x.lu_out(), at - base, count);
      },
      this.describe,
    );
  }

  /** The same search answered ready for the page by the module: the first `keep` matches packed and the replaced text. */
  findPacked(text: string, limit: number, template: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    const texts = template === undefined ? [text, this.pattern] : [text, this.pattern, template];
    return this.withSubject(
      texts,
      (x, [subject, pattern, format]) => {
        const count = x.lu_find_packed(subject.pointer, subject.length, pattern.pointer, pattern.length, limit !== 1 ? 1 : 0, limit, format?.pointer ?? 0, format?.length ?? 0, BigInt(this.replacedLimit), keep);
        if (count === moduleTooLong) throw new ReplacedTooLongError();
        return moduleAnswer(this.reactor.memory, x.lu_answer(), count, keep, names, format !== undefined);
      },
      this.describe,
    );
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, request, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, request, maxMatches, this.replacedLimit);
  }
}

/** A zero-terminated byte string of at most `limit` bytes at `pointer`, read as UTF-8. */
function readCString(bytes: Uint8Array, pointer: number, limit: number): string {
  let end = pointer;
  while (end < pointer + limit && bytes[end] !== 0) end++;
  return new TextDecoder().decode(bytes.subarray(pointer, end));
}
