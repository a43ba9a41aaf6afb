// The block of module memory a UTF-16 engine keeps its subject in from search to search: written
// only when the text changes (a run after an edit of the pattern searches the same text again),
// and made anew only when it is too small.

import type { ModuleMemory } from './reactor';

export class Utf16Subject {
  private pointer = 0;
  private bytes = 0;
  private text: string | null = null;

  /**
   * The address of `text` in `memory` (at least 2 bytes), copied in unless the block holds it.
   * `alloc` answers 0 when the module has no memory left, and `outOfMemory` is then thrown.
   */
  place(text: string, memory: () => ModuleMemory, alloc: (bytes: number) => number, free: (pointer: number) => void, outOfMemory: () => Error): number {
    if (this.text === text) return this.pointer;
    const bytes = Math.max(2, text.length * 2);
    if (bytes > this.bytes) {
      if (this.pointer !== 0) free(this.pointer);
      this.forget();
      const pointer = alloc(bytes);
      if (pointer === 0) throw outOfMemory();
      this.pointer = pointer;
      this.bytes = bytes;
    }
    memory().writeUtf16(this.pointer, text);
    this.text = text;
    return this.pointer;
  }

  /** Forgets the block, which belonged to an instance now dropped. */
  forget(): void {
    this.pointer = 0;
    this.bytes = 0;
    this.text = null;
  }
}
