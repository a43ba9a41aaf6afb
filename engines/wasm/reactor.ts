// Loading an engine module built as a WASI reactor, answering the WASI calls it imports as its
// engine's rules say, and copying strings in and out of its memory. Shared by every engine whose
// glue is C or C++ compiled with wasi-libc.

/** The exports every reactor has; the engine's own functions come beside them. */
export interface ReactorExports {
  memory: WebAssembly.Memory;
  _initialize: () => void;
}

/** The WASI module name that wasi-libc imports from. */
export const wasiModule = 'wasi_snapshot_preview1';

/** WASI's "function not supported" (ENOSYS) and "bad file descriptor" (EBADF) error numbers. */
export const wasiNotSupported = 52;
export const wasiBadDescriptor = 8;

/**
 * How a module's WASI calls are answered: every call answers `errno`, except the calls named in
 * `answers`, which answer their own number (0 for success). A call answered 0 writes nothing, so
 * answering 0 to `environ_sizes_get` or `args_sizes_get` must come with zeroed out-parameters:
 * those two are handled here as "no variables" and "no arguments" when answered 0.
 */
export interface WasiAnswers {
  errno: number;
  answers?: Readonly<Record<string, number>>;
  /** Calls answered by a function of the instance's memory and the call's arguments. */
  calls?: Readonly<Record<string, (memory: WebAssembly.Memory, ...args: number[]) => number>>;
}

/**
 * Import objects for `module` that answer each WASI function it imports by `policy`; a module
 * that imports nothing gets an empty import set.
 */
export function wasiImports(module: WebAssembly.Module, policy: WasiAnswers, memory: () => WebAssembly.Memory): WebAssembly.Imports {
  const functions: Record<string, (...args: number[]) => number> = {};
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.module !== wasiModule || entry.kind !== 'function') continue;
    const call = policy.calls?.[entry.name];
    const answer = policy.answers?.[entry.name] ?? policy.errno;
    if (call) {
      functions[entry.name] = (...args: number[]) => call(memory(), ...args);
    } else if (answer === 0 && (entry.name === 'environ_sizes_get' || entry.name === 'args_sizes_get')) {
      // Both out-parameters (count and buffer size) are zero: nothing to list.
      functions[entry.name] = (countPointer: number, sizePointer: number) => {
        const view = new DataView(memory().buffer);
        view.setUint32(countPointer, 0, true);
        view.setUint32(sizePointer, 0, true);
        return 0;
      };
    } else {
      functions[entry.name] = () => answer;
    }
  }
  return Object.keys(functions).length > 0 ? { [wasiModule]: functions } : {};
}

/** A reactor instance: its exports, typed by the caller, and its memory. */
export interface Reactor<E extends ReactorExports> {
  module: WebAssembly.Module;
  exports: E;
  memory: ModuleMemory;
}

/** Compiles module bytes (or takes a compiled module) once, for instances made later. */
export async function compileModule(source: BufferSource | WebAssembly.Module): Promise<WebAssembly.Module> {
  return source instanceof WebAssembly.Module ? source : WebAssembly.compile(source);
}

/**
 * Makes a fresh instance of a compiled reactor and calls its `_initialize` once. Synchronous, so
 * that an adapter can replace a trapped instance in the middle of a run. Modules with WASI imports
 * pass `policy`; a module importing anything it is not given fails to instantiate.
 */
export function instantiateReactor<E extends ReactorExports>(module: WebAssembly.Module, policy?: WasiAnswers): Reactor<E> {
  let memory: WebAssembly.Memory | undefined;
  const imports = policy ? wasiImports(module, policy, () => memory!) : {};
  const instance = new WebAssembly.Instance(module, imports);
  const exports = instance.exports as unknown as E;
  memory = exports.memory;
  exports._initialize();
  return { module, exports, memory: new ModuleMemory(memory) };
}

const utf8Encoder = new TextEncoder();
// ignoreBOM keeps a leading U+FEFF as text instead of swallowing it as a byte-order mark.
const utf8Decoder = new TextDecoder('utf-8', { ignoreBOM: true });

/**
 * Typed views of a module's memory, made again only when the memory has grown (growing detaches
 * the old buffer), so that per-call work allocates nothing.
 */
export class ModuleMemory {
  private buffer: ArrayBuffer;
  private bytes: Uint8Array;
  private units: Uint16Array;
  private words: Uint32Array;

  constructor(readonly memory: WebAssembly.Memory) {
    this.buffer = memory.buffer;
    this.bytes = new Uint8Array(this.buffer);
    this.units = new Uint16Array(this.buffer);
    this.words = new Uint32Array(this.buffer);
  }

  private refresh(): void {
    if (this.memory.buffer === this.buffer) return;
    this.buffer = this.memory.buffer;
    this.bytes = new Uint8Array(this.buffer);
    this.units = new Uint16Array(this.buffer);
    this.words = new Uint32Array(this.buffer);
  }

  /** The memory as bytes; valid until the module next allocates. */
  u8(): Uint8Array {
    this.refresh();
    return this.bytes;
  }

  /** The memory as 16-bit units (index = byte address / 2); valid until the module next allocates. */
  u16(): Uint16Array {
    this.refresh();
    return this.units;
  }

  /** The memory as 32-bit words (index = byte address / 4); valid until the module next allocates. */
  u32(): Uint32Array {
    this.refresh();
    return this.words;
  }

  /** Writes the UTF-16 units of `text` at byte address `pointer` (2-aligned). */
  writeUtf16(pointer: number, text: string): void {
    const units = this.u16();
    const base = pointer >>> 1;
    for (let i = 0; i < text.length; i++) units[base + i] = text.charCodeAt(i);
  }

  /** Reads `length` UTF-16 units at byte address `pointer` as they are (lone surrogates kept). */
  readUtf16(pointer: number, length: number): string {
    const units = this.u16();
    const base = pointer >>> 1;
    if (length <= 16) {
      let text = '';
      for (let i = 0; i < length; i++) text += String.fromCharCode(units[base + i]);
      return text;
    }
    const chunks: string[] = [];
    for (let at = 0; at < length; at += 8192) {
      const end = Math.min(length, at + 8192);
      chunks.push(String.fromCharCode.apply(null, units.subarray(base + at, base + end) as unknown as number[]));
    }
    return chunks.join('');
  }

  /** Reads a zero-terminated UTF-16 text of at most `limit` units at byte address `pointer`. */
  readUtf16z(pointer: number, limit: number): string {
    const units = this.u16();
    const base = pointer >>> 1;
    let length = 0;
    while (length < limit && units[base + length] !== 0) length++;
    return this.readUtf16(pointer, length);
  }

  /** The number of bytes `text` takes in UTF-8 (a lone surrogate as U+FFFD's three). */
  static utf8Length(text: string): number {
    let length = 0;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) length += 1;
      else if (unit < 0x800) length += 2;
      else if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        length += 4;
        i++;
      } else length += 3;
    }
    return length;
  }

  /** Writes `text` as UTF-8 at `pointer`, which has room for `utf8Length(text)` bytes; answers the bytes written. */
  writeUtf8(pointer: number, text: string): number {
    const room = ModuleMemory.utf8Length(text);
    return utf8Encoder.encodeInto(text, this.u8().subarray(pointer, pointer + room)).written;
  }

  /** Reads `length` bytes of UTF-8 at `pointer` (bytes that are not UTF-8 become U+FFFD). */
  readUtf8(pointer: number, length: number): string {
    return utf8Decoder.decode(this.u8().subarray(pointer, pointer + length));
  }
}

// The text last checked by isWellFormedUtf16 and its answer: a run after an edit of the pattern
// asks again about the same subject, and even the native check walks the whole text (about a
// millisecond per million units).
let lastChecked: string | null = null;
let lastWellFormed = true;

// A text shorter than this is checked afresh each time and leaves the last answer in place: a
// replacement's template, checked between two questions about its subject, would otherwise have
// the whole subject walked again at every run.
const rememberedLength = 4096;

/** Whether `text` is well-formed UTF-16: every surrogate is part of a pair. */
export function isWellFormedUtf16(text: string): boolean {
  if (text.length < rememberedLength) return wellFormedUtf16(text);
  if (text === lastChecked) return lastWellFormed;
  lastWellFormed = wellFormedUtf16(text);
  lastChecked = text;
  return lastWellFormed;
}

function wellFormedUtf16(text: string): boolean {
  const native = (text as { isWellFormed?: () => boolean }).isWellFormed;
  if (typeof native === 'function') return native.call(text);
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0xd800 || unit > 0xdfff) continue;
    if (unit > 0xdbff || (text.charCodeAt(i + 1) & 0xfc00) !== 0xdc00) return false;
    i++;
  }
  return true;
}
