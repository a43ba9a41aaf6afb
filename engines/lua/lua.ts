// The `lua` flavor: the pattern matcher of Lua's string library in a WebAssembly module, driven
// through the glue in glue.c. A search walks the subject as string.gsub does (string.find's first
// match without `g`) and builds each piece by gsub's rules for a string replacement. There is no
// compile step in the module: the pattern travels with every search, and `compile` checks it by
// searching the empty text. Every Lua error traps; the adapter reads the error's text, starts a
// fresh instance and fails with that text.

import {
  maxLength,
  runWithEngine,
  utf16FromUtf8,
  type CompileInfo,
  type FindResult,
  type GroupSpan,
  type MatchRecord,
  type RegexEngine,
  type RunRequest,
  type RunResult,
} from '../contract';
import { GlueAdapter } from '../wasm/glue-adapter';
import { compileModule, wasiBadDescriptor, wasiNotSupported, type ReactorExports, type WasiAnswers } from '../wasm/reactor';
import { ReplacedLength, readPackedPieces, upperFirst, type Utf8Copy } from '../wasm/utf8-calls';

interface LuaExports extends ReactorExports {
  lu_alloc(bytes: number): number;
  lu_free(pointer: number): void;
  lu_find(subject: number, length: number, pattern: number, patternLength: number, all: number, limit: number, template: number, templateLength: number): number;
  lu_message(): number;
  lu_out(): number;
  lu_out_length(): number;
}

/** No preopened folders (fd_prestat_get answers "bad descriptor"); every other WASI call is unsupported. */
const wasi: WasiAnswers = { errno: wasiNotSupported, answers: { fd_prestat_get: wasiBadDescriptor } };

const messageBytes = 512;

/** What one search answers: the match count and the output words (matches, then pieces). */
export interface LuaSearch {
  count: number;
  output: Uint32Array;
}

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
export class LuaRegex extends GlueAdapter<LuaExports> implements RegexEngine {
  private pattern = '';

  private constructor(module: WebAssembly.Module, replacedLimit: number) {
    super(module, wasi, 'lu', replacedLimit);
  }

  /** Compiles the module and starts its first instance (`replacedLimit`: see `GlueAdapter`). */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<LuaRegex> {
    return new LuaRegex(await compileModule(bytes), replacedLimit);
  }

  /**
   * One walk over `text` with the remembered pattern, `text` in the kept subject block unless
   * `probe` (a walk over a scratch text, which would only push the subject out of it); on an error
   * restarts and throws Lua's text, upper-cased.
   */
  search(text: string, all: boolean, limit: number, template: string | null, probe = false): LuaSearch {
    const texts = template === null ? [text, this.pattern] : [text, this.pattern, template];
    const walk = (x: LuaExports, [subject, pattern, format]: Utf8Copy[]): LuaSearch => {
      const count = x.lu_find(subject.pointer, subject.length, pattern.pointer, pattern.length, all ? 1 : 0, limit, format?.pointer ?? 0, format?.length ?? 0);
      const base = x.lu_out() >>> 2;
      return { count, output: this.reactor.memory.u32().slice(base, base + x.lu_out_length()) };
    };
    const describe = (_failure: unknown, x: LuaExports) => upperFirst(readCString(this.reactor.memory.u8(), x.lu_message(), messageBytes) || 'Lua error');
    return probe ? this.withTexts(texts, walk, describe) : this.withSubject(texts, walk, describe);
  }

  compile(source: string): CompileInfo {
    this.pattern = source;
    this.search('', false, 1, null, true);
    const groups = countCaptures(source);
    return { groups, names: new Array(groups + 1).fill(undefined) };
  }

  find(text: string, limit: number, template: string | undefined): FindResult {
    const { count, output } = this.search(text, limit !== 1, limit, template ?? null);
    const toUtf16 = utf16FromUtf8(text);
    const matches: MatchRecord[] = new Array(count);
    let at = 0;
    for (let k = 0; k < count; k++) {
      const start = toUtf16(output[at]);
      const end = toUtf16(output[at + 1]);
      const captures = output[at + 2];
      at += 3;
      const groups: GroupSpan[] = [];
      for (let c = 0; c < captures; c++, at += 2) groups.push({ index: c + 1, start: toUtf16(output[at]), end: toUtf16(output[at + 1]) });
      matches[k] = { start, end, groups };
    }
    if (template === undefined) return { matches };
    const replacements = readPackedPieces(this.reactor.memory, this.reactor.exports.lu_out(), at, count);
    const length = new ReplacedLength(text.length, this.replacedLimit);
    for (let k = 0; k < count; k++) length.add(replacements[k], matches[k]);
    return { matches, replacements };
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runWithEngine(this, request, maxMatches);
  }
}

/** A zero-terminated byte string of at most `limit` bytes at `pointer`, read as UTF-8. */
function readCString(bytes: Uint8Array, pointer: number, limit: number): string {
  let end = pointer;
  while (end < pointer + limit && bytes[end] !== 0) end++;
  return new TextDecoder().decode(bytes.subarray(pointer, end));
}
