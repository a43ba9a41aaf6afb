// The `rust` flavor: the regex crate in a WebAssembly module with the glue of src/lib.rs.
// Patterns, subjects, names and replacement pieces cross as UTF-8; the glue maps offsets to UTF-16
// and makes the replaced text (or, for the byte-level answer, hands back UTF-8 byte offsets and
// the pieces). Replacements are expanded by the crate's own template rules and the replaced-length
// cap is checked in the glue.
//
// Any exception out of the module (a panic or exhausted memory ends in a trap) makes a fresh
// instance from the kept module: after a trap the allocator may be corrupt.

import {
  engineStoppedMessage,
  isTrap,
  maxLength,
  replacedTooLongMessage,
  type CompileInfo,
  type RegexEngine,
  type RunFailure,
  type RunRequest,
  type RunResult,
} from '../contract';
import type { PackedMatchesSuccess } from '../packed-matches';
import { ModuleMemory } from '../wasm/reactor';
import { packedFind, runUtf8, runUtf8Packed, type PackedFind, type Utf8Answer, type Utf8FindingEngine } from '../wasm/utf8-run';

interface RustExports {
  memory: WebAssembly.Memory;
  alloc(bytes: number): number;
  dealloc(pointer: number, bytes: number): void;
  compile(pattern: number, length: number, flags: number, flagsLength: number): number;
  find(text: number, length: number, limit: number, replacement: number, replacementLength: number, maxLength: bigint, keep: number): number;
  out_ptr(): number;
  out_len(): number;
  words_ptr(): number;
  words_len(): number;
  units_ptr(): number;
  units_len(): number;
}

/** A live instance: its exports and views of its memory. */
interface Instance {
  x: RustExports;
  memory: ModuleMemory;
  /**
   * The last subject searched, kept in module memory from search to search and copied in again
   * only when the text changes: a run after an edit of the pattern searches the same text again.
   */
  subject?: Utf8Copy & { text: string };
}

const rustFlags = /[imsUxR]/g;
const noReplacement = 0xffffffff;
/** `keep` for the glue's answer by bytes. */
const byBytes = -1;

/** A text copied into module memory as UTF-8: where it starts, its byte length, and the bytes as copied. */
interface Utf8Copy {
  pointer: number;
  length: number;
  bytes: Uint8Array;
}

function instantiate(module: WebAssembly.Module): Instance {
  const x = new WebAssembly.Instance(module, {}).exports as unknown as RustExports;
  return { x, memory: new ModuleMemory(x.memory) };
}

const encoder = new TextEncoder();

/** Copies `text` into module memory as UTF-8 (a lone surrogate as U+FFFD); the caller frees it. */
function copyIn(instance: Instance, text: string): Utf8Copy {
  // The platform's encoder in one call beats measuring the text first and encoding into place.
  const bytes = encoder.encode(text);
  const pointer = instance.x.alloc(bytes.length);
  instance.memory.u8().set(bytes, pointer);
  return { pointer, length: bytes.length, bytes };
}

/** The subject in the instance's kept block: copied in only when the block holds another text. */
function subjectIn(instance: Instance, text: string): Utf8Copy {
  const kept = instance.subject;
  if (kept?.text === text) return kept;
  instance.subject = undefined;
  if (kept) instance.x.dealloc(kept.pointer, kept.length);
  const copy = copyIn(instance, text);
  instance.subject = { ...copy, text };
  return copy;
}

/**
 * The crate's error text as the user sees it: what follows "error: " on the first line that
 * begins with it, else the whole text trimmed; first letter upper-cased.
 */
export function rustErrorMessage(text: string): string {
  const line = text.split('\n').find((l) => l.startsWith('error: '));
  const message = line !== undefined ? line.slice('error: '.length) : text.trim();
  return message.length > 0 ? message[0].toUpperCase() + message.slice(1) : message;
}

/** The Rust adapter. Serves one run at a time and keeps the last pattern that compiled. */
export class RustRegex implements RegexEngine, Utf8FindingEngine {
  private instance: Instance;

  private constructor(private readonly module: WebAssembly.Module) {
    this.instance = instantiate(module);
  }

  /** Compiles and instantiates the module (it imports nothing). */
  static async load(bytes: BufferSource | WebAssembly.Module): Promise<RustRegex> {
    return new RustRegex(bytes instanceof WebAssembly.Module ? bytes : await WebAssembly.compile(bytes));
  }

  /**
   * Copies the texts into module memory, calls, and frees them again, also when the call fails;
   * with `keepSubject` the first is the subject, kept in the instance's block instead (see
   * `Instance.subject`). An exception out of the module replaces the instance and fails with the
   * stop message.
   */
  private call<T>(texts: readonly string[], body: (copies: Utf8Copy[], instance: Instance) => T, keepSubject = false): T {
    const instance = this.instance;
    const copies: Utf8Copy[] = [];
    const kept = keepSubject ? 1 : 0;
    const free = () => {
      for (let k = kept; k < copies.length; k++) instance.x.dealloc(copies[k].pointer, copies[k].length);
    };
    try {
      for (let k = 0; k < texts.length; k++) copies.push(k < kept ? subjectIn(instance, texts[k]) : copyIn(instance, texts[k]));
      const answer = body(copies, instance);
      free();
      return answer;
    } catch (failure) {
      if (!isTrap(failure)) {
        free();
        throw failure;
      }
      this.instance = instantiate(this.module);
      throw new Error(engineStoppedMessage('Rust', failure));
    }
  }

  /** The output buffer's bytes, as a view valid until the next call into the module. */
  private output(instance: Instance): Uint8Array {
    const pointer = instance.x.out_ptr();
    return instance.memory.u8().subarray(pointer, pointer + instance.x.out_len());
  }

  compile(source: string, flags: string): CompileInfo {
    const letters = (flags.match(rustFlags) ?? []).join('');
    return this.call([source, letters], ([pattern, flagBytes], instance) => {
      const compiled = instance.x.compile(pattern.pointer, pattern.length, flagBytes.pointer, flagBytes.length);
      const out = this.output(instance);
      if (compiled === 0) throw new Error(rustErrorMessage(new TextDecoder().decode(out)));
      const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
      const names: (string | undefined)[] = [];
      const decoder = new TextDecoder();
      for (let at = 0; at + 4 <= out.byteLength; ) {
        const length = view.getUint32(at, true);
        names.push(length === 0 ? undefined : decoder.decode(out.subarray(at + 4, at + 4 + length)));
        at += 4 + length;
      }
      return { groups: names.length - 1, names };
    });
  }

  findInto(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], answer: Utf8Answer): void {
    this.search(text, limit, replacement, byBytes, (subject, template, instance) => {
      // The subject's own bytes outside the module: its copy inside is freed before the replaced text is made.
      answer.subject(subject.bytes, subject.length);
      const bytes = instance.memory.u8();
      const out = this.output(instance);
      const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
      const count = view.getUint32(0, true);
      const pairs = names.length;
      const words = count * pairs * 2;
      // A 32-bit view needs an aligned start; the allocator gives one, but a copy keeps it safe.
      const start = out.byteOffset + 4;
      const offsets = start % 4 === 0 ? new Int32Array(out.buffer, start, words) : new Int32Array(out.slice(4, 4 + words * 4).buffer);
      answer.matches(offsets, 0, count, pairs);
      if (template) {
        let at = out.byteOffset + 4 + words * 4;
        for (let k = 0; k < count; k++) {
          const length = view.getUint32(at - out.byteOffset, true);
          answer.piece(k, bytes, at + 4, at + 4 + length);
          at += 4 + length;
        }
      }
    });
  }

  /** The same search answered ready for the page: the first `keep` matches packed and the replaced text made by the glue. */
  findPacked(text: string, limit: number, replacement: string | undefined, names: readonly (string | undefined)[], keep: number): PackedFind {
    return this.search(text, limit, replacement, keep, (_subject, template, instance) => {
      const x = instance.x;
      const length = x.words_len();
      const words = new Int32Array(instance.memory.memory.buffer, x.words_ptr(), length);
      const count = words[0];
      const spans = template ? 2 * Math.min(count, keep) : 0;
      const units = template ? new Uint16Array(instance.memory.memory.buffer, x.units_ptr(), x.units_len()) : undefined;
      const replaced = units ? { units, spans: words.subarray(length - spans) } : undefined;
      return packedFind({ count, keep, positions: words.subarray(1, length - spans), replaced }, names);
    });
  }

  /** Calls the glue's search with the texts copied in, throwing when the replaced text is too long, and reads its answer with `read`. */
  private search<T>(text: string, limit: number, replacement: string | undefined, keep: number, read: (subject: Utf8Copy, template: Utf8Copy | undefined, instance: Instance) => T): T {
    const texts = replacement === undefined ? [text] : [text, replacement];
    return this.call(texts, ([subject, template], instance) => {
      const found = instance.x.find(
        subject.pointer,
        subject.length,
        limit,
        template ? template.pointer : 0,
        template ? template.length : noReplacement,
        BigInt(maxLength),
        keep,
      );
      if (found === 0) throw new Error(replacedTooLongMessage);
      return read(subject, template, instance);
    }, true);
  }

  run(request: RunRequest, maxMatches: number): RunResult {
    return runUtf8(this, request, maxMatches);
  }

  runPacked(request: RunRequest, maxMatches: number): RunFailure | PackedMatchesSuccess {
    return runUtf8Packed(this, request, maxMatches);
  }
}
