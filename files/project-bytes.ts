/**
 * A project file's bytes, written a slice of its text at a time: the same bytes as the UTF-8 of
 * `writeProject`'s text, without ever holding the text, the file's text or its escaped form whole.
 * Joining a 49 MB text, making it JSON and encoding that held the page for seconds; here each
 * slice of the text is escaped by the same `JSON.stringify` and encoded into a small buffer used
 * again and again, whose bytes go on to where the file is being made (the host's road for bodies,
 * or one buffer of the whole file), a slice a task. DOM-free.
 */
import { writeProject } from './project';
import type { WorkspaceSnapshot } from './records';
import { nextTask } from '../engines/next-task';
import { ByteCollector } from './byte-collector';

/** A text read in pieces, as an editor's document is (CodeMirror's `Text` is one). */
export interface SlicedText {
  readonly length: number;
  sliceString(from: number, to?: number): string;
}

/** The characters of the text escaped and encoded in one task. */
export const writeSlice = 1_000_000;

/** The bytes encoded before they are handed on. */
const pieceSize = 262_144;

/** Where the text's value begins in the project's JSON: the one top-level key "text" (every other
 * line that starts with two spaces and a quote is inside a string, or deeper). */
const textKey = '\n  "text": "';

/**
 * Writes the project file's bytes for `workspace` with the test text `text` (its `text` field is
 * not read) to `put`, which must take a copy of each piece before it returns: exactly
 * `new TextEncoder().encode(writeProject(...))` of the same state with the text whole. The text
 * is taken `slice` characters a task (never splitting a surrogate pair, so that each slice escapes
 * as it does within the whole), the page going on between tasks. Answers the number of bytes.
 */
export async function writeProjectBytes(
  { workspace, engine }: { workspace: WorkspaceSnapshot; engine?: string },
  text: SlicedText,
  put: (bytes: Uint8Array) => void,
  slice = writeSlice,
): Promise<number> {
  const rest = writeProject({ workspace: { ...workspace, text: '' }, engine });
  const at = rest.indexOf(textKey) + textKey.length;
  const encoder = new TextEncoder();
  const piece = new Uint8Array(pieceSize);
  let filled = 0;
  let total = 0;
  const flush = () => {
    if (filled > 0) put(piece.subarray(0, filled));
    total += filled;
    filled = 0;
  };
  // Escaped JSON holds no lone surrogate, so the encoder never splits a character between pieces.
  const write = (part: string) => {
    for (;;) {
      const { read, written } = encoder.encodeInto(part, piece.subarray(filled));
      filled += written;
      if (read === part.length) return;
      part = part.slice(read);
      flush();
    }
  };
  write(rest.slice(0, at));
  for (let from = 0; from < text.length; ) {
    if (from > 0) {
      flush();
      await nextTask();
    }
    let to = Math.min(from + slice, text.length);
    const last = text.sliceString(to - 1, to).charCodeAt(0);
    if (to < text.length && last >= 0xd800 && last <= 0xdbff) to++;
    write(JSON.stringify(text.sliceString(from, to)).slice(1, -1));
    from = to;
  }
  write(rest.slice(at));
  flush();
  return total;
}

/** The project file's bytes in one buffer, made as `writeProjectBytes` makes them. */
export async function projectBytes(
  fields: { workspace: WorkspaceSnapshot; engine?: string },
  text: SlicedText,
  slice = writeSlice,
): Promise<Uint8Array<ArrayBuffer>> {
  // Most texts take a byte a character; a line feed takes two as "\n".
  const collector = new ByteCollector(text.length + (text.length >> 4) + 4096);
  await writeProjectBytes(fields, text, (bytes) => collector.add(bytes), slice);
  return collector.bytes();
}
