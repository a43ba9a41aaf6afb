// What the adapters of engines with UTF-8 glue share: the compiled module kept for restarts, the
// current instance, and one way to call into it with texts copied in, that frees the copies and
// replaces the instance when the call traps.

import { isTrap } from '../contract';
import { instantiateReactor, ModuleMemory, type Reactor, type ReactorExports, type WasiAnswers } from './reactor';
import { copyUtf8In, type GlueAllocator, type Utf8Copy } from './utf8-calls';

export class GlueAdapter<E extends ReactorExports> {
  protected reactor: Reactor<E>;
  /**
   * The block the subject of `withSubject` is copied into (0 before the first), its size in bytes,
   * and the text it holds with that text's UTF-8 length. It is kept from call to call and written
   * only when the text changes: a fresh block per call lands elsewhere once the allocator has
   * placed other things in the freed one, and the memory, which never shrinks, then grows by
   * another copy of a large subject.
   */
  private subjectPointer = 0;
  private subjectRoom = 0;
  private subjectText: string | null = null;
  private subjectLength = 0;

  /**
   * `prefix` names the glue's allocation exports (`<prefix>_alloc` and `<prefix>_free`);
   * `replacedLimit` is the longest replaced text in UTF-16 units (`maxLength` unless a test asks
   * for less).
   */
  protected constructor(
    private readonly module: WebAssembly.Module,
    private readonly wasi: WasiAnswers,
    private readonly prefix: string,
    protected readonly replacedLimit: number,
  ) {
    this.reactor = instantiateReactor<E>(module, wasi);
  }

  private allocator(x: E): GlueAllocator {
    const functions = x as unknown as Record<string, (value: number) => number>;
    const alloc = functions[`${this.prefix}_alloc`];
    const free = functions[`${this.prefix}_free`];
    return { alloc: (bytes) => alloc(bytes), free: (pointer) => void free(pointer) };
  }

  /** Replaces the instance with a fresh one of the kept module; subclasses forget what it held. */
  protected start(): void {
    this.reactor = instantiateReactor<E>(this.module, this.wasi);
    this.subjectPointer = 0;
    this.subjectRoom = 0;
    this.subjectText = null;
    this.subjectLength = 0;
  }

  /** The size of the module's memory, in bytes. */
  get memoryBytes(): number {
    return this.reactor.memory.memory.buffer.byteLength;
  }

  /** The subject in the kept block, zero-terminated UTF-8: written only when it holds another text. */
  private subjectCopy(allocator: GlueAllocator, text: string): Utf8Copy {
    if (this.subjectText !== text) {
      const room = ModuleMemory.utf8Length(text) + 1;
      if (room > this.subjectRoom) {
        if (this.subjectPointer !== 0) allocator.free(this.subjectPointer);
        this.subjectPointer = 0;
        this.subjectRoom = 0;
        this.subjectText = null;
        const pointer = allocator.alloc(room);
        if (pointer === 0) throw new Error('Out of memory');
        this.subjectPointer = pointer;
        this.subjectRoom = room;
      }
      const memory = this.reactor.memory;
      const length = memory.writeUtf8(this.subjectPointer, text);
      memory.u8()[this.subjectPointer + length] = 0;
      this.subjectText = text;
      this.subjectLength = length;
    }
    return { pointer: this.subjectPointer, length: this.subjectLength };
  }

  /**
   * Copies `texts` into module memory as zero-terminated UTF-8, runs `body` on them and frees
   * them. When the call traps (see `isTrap`), `describe` is asked for the message while the
   * trapped instance can still be read, a fresh instance is started, and an Error with that
   * message is thrown. Any other exception passes on unchanged.
   */
  protected withTexts<T>(texts: readonly string[], body: (x: E, copies: Utf8Copy[]) => T, describe: (failure: unknown, x: E) => string): T {
    return this.callWith(texts, false, body, describe);
  }

  /**
   * As `withTexts`, for a search: the first text is the subject, which stays in a block kept from
   * call to call (the glue only reads it) and is copied in again only when it changed; the others
   * are copied and freed as there.
   */
  protected withSubject<T>(texts: readonly string[], body: (x: E, copies: Utf8Copy[]) => T, describe: (failure: unknown, x: E) => string): T {
    return this.callWith(texts, true, body, describe);
  }

  private callWith<T>(texts: readonly string[], keepSubject: boolean, body: (x: E, copies: Utf8Copy[]) => T, describe: (failure: unknown, x: E) => string): T {
    const x = this.reactor.exports;
    const allocator = this.allocator(x);
    const copies: Utf8Copy[] = [];
    const copied = keepSubject ? 1 : 0;
    try {
      for (let k = 0; k < texts.length; k++) {
        copies.push(k < copied ? this.subjectCopy(allocator, texts[k]) : copyUtf8In(this.reactor.memory, allocator, texts[k]));
      }
      return body(x, copies);
    } catch (failure) {
      if (!isTrap(failure)) throw failure;
      const message = describe(failure, x);
      this.start();
      throw new Error(message);
    } finally {
      // After a restart the copies belonged to the dropped instance.
      if (this.reactor.exports === x) for (let k = copied; k < copies.length; k++) allocator.free(copies[k].pointer);
    }
  }
}
