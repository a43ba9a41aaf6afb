/**
 * A project file's bytes, written a slice of its text at a time: the same bytes as the UTF-8 of
 * `writeProject`'s text, without ever holding the text, the file's text or its escaped form whole.
 * Joining a 49 MB text, making it JSON and encoding that held the page for seconds; here each
 * slice of the text is escaped by the same `JSON.stringify` and encoded straight into the file's
 * bytes in a task of its own. DOM-free.
 */
import { writeProject } from './project';
import type { WorkspaceSnapshot } from './records';
import { nextTask } from './reader';

/** A text read in pieces, as an editor's document is (CodeMirror's `Text` is one). */
export interface SlicedText {
  readonly length: number;
  sliceString(from: number, to?: number): string;
}

/** The characters of the text escaped and encoded in one task. */
export const writeSlice = 1_000_000;

/** Where the text's value begins in the project's JSON: the one top-level key "text" (every other
 * line that starts with two spaces and a quote is inside a string, or deeper). */
const textKey = '\n  "text": "';

/** Room for bytes written one piece after another, grown as it fills. */
class ByteSink {
  private buffer: Uint8Array;
  length = 0;
  private readonly encoder = new TextEncoder();

  constructor(capacity: number) {
    this.buffer = new Uint8Array(capacity);
  }

  /** Appends the UTF-8 of `text`, which holds no lone surrogate (escaped JSON never does). */
  write(text: string): void {
    for (;;) {
      const { read, written } = this.encoder.encodeInto(text, this.buffer.subarray(this.length));
      this.length += written;
      if (read === text.length) return;
      text = text.slice(read);
      // At most three bytes a UTF-16 unit, and half again so that growth stays rare.
      this.grow(this.length + Math.max(text.length * 3, this.buffer.length >> 1));
    }
  }

  private grow(capacity: number): void {
    const larger = new Uint8Array(capacity);
    larger.set(this.buffer.subarray(0, this.length));
    this.buffer = larger;
  }

  /** The bytes written: a view of the room, whose part never written is never touched either. */
  bytes(): Uint8Array<ArrayBuffer> {
    return this.buffer.subarray(0, this.length) as Uint8Array<ArrayBuffer>;
  }
}

/**
 * The project file's bytes for `workspace` with the test text `text` (its `text` field is not
 * read): exactly `new TextEncoder().encode(writeProject(...))` of the same state with the text
 * whole. The text is taken `slice` characters a task (never splitting a surrogate pair, so each
 * slice escapes as it does within the whole), the page going on between tasks.
 */
export async function writeProjectBytes(
  { workspace, engine }: { workspace: WorkspaceSnapshot; engine?: string },
  text: SlicedText,
  slice = writeSlice,
): Promise<Uint8Array<ArrayBuffer>> {
  const rest = writeProject({ workspace: { ...workspace, text: '' }, engine });
  const at = rest.indexOf(textKey) + textKey.length;
  // Most texts take a byte a character, a line feed two as "\n"; the sink grows past that.
  const sink = new ByteSink(rest.length + text.length + (text.length >> 5) + 1024);
  sink.write(rest.slice(0, at));
  for (let from = 0; from < text.length; ) {
    if (from > 0) await nextTask();
    let to = Math.min(from + slice, text.length);
    const last = text.sliceString(to - 1, to).charCodeAt(0);
    if (to < text.length && last >= 0xd800 && last <= 0xdbff) to++;
    const escaped = JSON.stringify(text.sliceString(from, to));
    sink.write(escaped.slice(1, -1));
    from = to;
  }
  sink.write(rest.slice(at));
  return sink.bytes();
}
