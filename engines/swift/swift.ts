// The `swift` flavor on Swift*, Glimmet's own engine for Swift's Regex, written from its published
// documentation: a WebAssembly reactor that takes UTF-8 and answers UTF-16 offsets and the
// replaced text (or, for the byte-level answer, UTF-8 byte offsets). Swift's Regex has no
// replacement template, so every match is replaced by the replacement text as it is.
// Every call is guarded: when the module stops (a trap, a call stack that ran out), a fresh
// instance of the kept module replaces it and the call fails with what the module printed.

import { type CompileInfo, maxLength, messageOf, ReplacedTooLongError, type RegexEngine, type RunFailure, type RunRequest, type RunResult } from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { compileModule, ModuleMemory, wasiBadDescriptor, wasiModule, wasiNotSupported } from '../wasm/reactor';
import { upperFirst } from '../wasm/utf8-calls';
import { moduleAnswer, moduleTooLong, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

export interface SwiftExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  alloc(bytes: number): number;
  dealloc(pointer: number): void;
  compile(pattern: number, length: number, flags: number, flagsLength: number): number;
  find(text: number, length: number, limit: number): number;
  find_packed(text: number, length: number, limit: number, replacement: number, replacementLength: number, unitLimit: bigint, keep: number): number;
  answer(): number;
  out_ptr(): number;
  out_len(): number;
}

/** What the module says when its step budget runs out (its `find` answers 2 with it). */
export const swiftGaveUpMessage = 'Swift* gave up: this pattern backtracks too much';

/** The failure of a module that asked to exit: passed on as it is, with no fresh instance. */
class SwiftExit extends Error {
  constructor() {
    super('Swift stopped');
  }
}

/** The flag letters the module reads, kept in the order given. */
const moduleLetters = new Set(['i', 'm', 's', 'U', 'u', 'w', 'x', 'n']);

const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

/** Fills `bytes` from the platform's cryptographic source, 65,536 bytes at a time (its limit). */
function fillRandom(bytes: Uint8Array): void {
  for (let at = 0; at < bytes.length; at += 65536) crypto.getRandomValues(bytes.subarray(at, Math.min(bytes.length, at + 65536)));
}

export class SwiftRegex implements RegexEngine, Utf8FindingEngine {
  /** The current instance's exports. */
  private x!: SwiftExports;
  private memory!: ModuleMemory;
  /** What the current call wrote to any output stream. */
  private written = '';

  private constructor(
    private readonly module: WebAssembly.Module,
    private readonly replacedLimit: number,
  ) {
    this.start();
  }

  /**
   * Compiles the module once and starts its first instance. `replacedLimit` is the longest
   * replaced text in UTF-16 units (`maxLength` unless a test asks for less).
   */
  static async load(bytes: BufferSource | WebAssembly.Module, replacedLimit = maxLength): Promise<SwiftRegex> {
    return new SwiftRegex(await compileModule(bytes), replacedLimit);
  }

  /** Answers the module's WASI calls: time, random bytes, no arguments or environment, collected output. */
  private imports(): WebAssembly.Imports {
    const view = (): DataView => new DataView(this.x.memory.buffer);
    const known: Record<string, (...args: number[]) => number> = {
      args_sizes_get: (count, size) => {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      environ_sizes_get: (count, size) => {
        view().setUint32(count, 0, true);
        view().setUint32(size, 0, true);
        return 0;
      },
      args_get: () => 0,
      environ_get: () => 0,
      random_get: (pointer, length) => {
        fillRandom(new Uint8Array(this.x.memory.buffer, pointer, length));
        return 0;
      },
      clock_time_get: (_id, _precision, result) => {
        view().setBigUint64(result, BigInt(Date.now()) * 1_000_000n, true);
        return 0;
      },
      fd_write: (_fd, iovs, count, result) => {
        const memory = view();
        let total = 0;
        for (let k = 0; k < count; k++) {
          const pointer = memory.getUint32(iovs + k * 8, true);
          const length = memory.getUint32(iovs + k * 8 + 4, true);
          this.written += decoder.decode(new Uint8Array(this.x.memory.buffer, pointer, length));
          total += length;
        }
        memory.setUint32(result, total, true);
        return 0;
      },
      fd_prestat_get: () => wasiBadDescriptor,
      proc_exit: () => {
        throw new SwiftExit();
      },
    };
    const functions: Record<string, (...args: number[]) => number> = {};
    for (const entry of WebAssembly.Module.imports(this.module)) {
      if (entry.module !== wasiModule || entry.kind !== 'function') continue;
      functions[entry.name] = known[entry.name] ?? (() => wasiNotSupported);
    }
    return { [wasiModule]: functions };
  }

  /** Starts a fresh instance of the kept module. */
  private start(): void {
    const instance = new WebAssembly.Instance(this.module, this.imports());
    this.x = instance.exports as unknown as SwiftExports;
    this.memory = new ModuleMemory(this.x.memory);
    this.x._initialize();
  }

  /**
   * Makes `call` with `written` emptied. The module's request to exit passes on unchanged; any
   * other failure is a stop (a trap, or a call stack that ran out, which surfaces as a RangeError):
   * a fresh instance is started and the call fails with the first line of what the module printed,
   * or the failure's own message.
   */
  private guarded<T>(call: () => T): T {
    this.written = '';
    try {
      return call();
    } catch (failure) {
      if (failure instanceof SwiftExit) throw failure;
      const printed = this.written.trim().split('\n')[0];
      const message = printed !== '' ? printed : messageOf(failure);
      this.start();
      throw new Error(`Swift stopped: ${message}`);
    }
  }

  /** Copies `texts` into module memory as UTF-8 (no terminator), calls, and frees them afterwards. */
  private with<T>(texts: readonly string[], call: (...pointersAndLengths: number[]) => T): T {
    const x = this.x;
    const copies: number[] = [];
    const args: number[] = [];
    try {
      for (const text of texts) {
        const length = ModuleMemory.utf8Length(text);
        const pointer = x.alloc(Math.max(1, length));
        copies.push(pointer);
        args.push(pointer, this.memory.writeUtf8(pointer, text));
      }
      return call(...args);
    } finally {
      // A stopped instance may fail to free; it is replaced anyway.
      for (const pointer of copies) {
        try {
          x.dealloc(pointer);
        } catch {
          break;
        }
      }
    }
  }

  /** A copy of the module's output. */
  private out(): Uint8Array {
    return this.memory.u8().slice(this.x.out_ptr(), this.x.out_ptr() + this.x.out_len());
  }

  compile(source: string, flags: string): CompileInfo {
    const letters = [...flags].filter((letter) => moduleLetters.has(letter)).join('');
    const answer = this.guarded(() => this.with([source, letters], (p, pl, f, fl) => this.x.compile(p, pl, f, fl)));
    const output = this.out();
    if (answer !== 1) throw new Error(upperFirst(decoder.decode(output).trim()));
    const view = new DataView(output.buffer);
    const count = view.getInt32(0, true);
    const names: (string | undefined)[] = [];
    for (let k = 0, at = 4; k < count; k++) {
      const length = view.getInt32(at, true);
      const name = decoder.decode(output.subarray(at + 4, at + 4 + length));
      names.push(name === '' ? undefined : name);
      at += 4 + length;
    }
    return { groups: Math.max(0, names.length - 1), names };
  }

  findInto(text: string, limit: number, replacement: string | undefined, _names: readonly (string | undefined)[], answer: Utf8Answer): void {
    const found = this.guarded(() =>
      this.with([text], (t, tl) => {
        const found = this.x.find(t, tl, limit);
        if (found !== 1) return found;
        // The subject's copy is freed after this call, so every match is read inside it. The
        // replaced text needs only the text: Swift* matches whole characters.
        answer.subject(this.memory.u8().subarray(t), tl);
        const output = this.out();
        const words = new Int32Array(output.buffer, 0, output.length >> 2);
        answer.matches(words, 2, words[0], words[1]);
        return 1;
      }),
    );
    if (found === 2) throw new Error(decoder.decode(this.out()));
    if (found !== 1) throw new Error('No pattern is compiled');
    if (replacement !== undefined) for (let k = 0; k < answer.count; k++) answer.pieceText(k, replacement);
  }

  /** The same search answered ready for the page by the module: the first `keep` matches packed and the replaced text. */
  findPacked(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    const texts = replacement === undefined ? [text] : [text, replacement];
    const found = this.guarded(() =>
      this.with(texts, (t, tl, r, rl) => {
        const count = this.x.find_packed(t, tl, limit, r ?? 0, rl ?? 0, BigInt(this.replacedLimit), keep);
        // The subject's copy is freed after this call, so the answer is read inside it.
        return count < 0 ? count : moduleAnswer(this.memory, this.x.answer(), count, keep, names, replacement !== undefined);
      }),
    );
    if (found === moduleTooLong) throw new ReplacedTooLongError();
    if (found === -2) throw new Error(decoder.decode(this.out()));
    if (typeof found === 'number') throw new Error('No pattern is compiled');
    return found;
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, request, maxMatches, this.replacedLimit);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, request, maxMatches, this.replacedLimit);
  }
}
