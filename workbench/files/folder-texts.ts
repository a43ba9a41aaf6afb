/**
 * The texts the Files view reads from a folder, as it keeps them: each file's text, or the bytes
 * it decodes from with its length, or a mark for a file skipped or unreadable. The bounds of the
 * reading (the file cap, a file's size, the read budget) and the cut of the files into read calls
 * are here too: all of it without a DOM.
 */
import { textFilesPerCall, type FolderFile, type FolderRead, type FolderText } from '../../files/folder-types';
import { textOfSource, type TextSource } from '../../files/text-source';

export const folderFileCap = 20_000;
export const fileCharacterCap = 5_000_000;
export const binaryProbeLength = 8_000;
export const readBudgetLimit = 100_000_000;
/** A read call takes files until their listed sizes pass this many bytes. */
export const readBatchBytes = 4_000_000;
/** Read calls in flight at once. */
export const readCallsAtOnce = 8;

/** A file that failed to read for another reason than its size. */
export const unreadableText = Symbol('unreadable');
/** A text kept as the bytes it decodes from, with its length: decoded only where it is shown or
 * replaced, the search's workers decoding it from their own copy of the bytes. */
export interface HeldText {
  source: TextSource;
  length: number;
}
export type ReadText = string | HeldText | null | typeof unreadableText;

/** What a replacement compares each file with: the version of the bytes read, and whether they
 * were UTF-8. */
export interface ReadAs {
  version: string;
  utf8: boolean;
}

/** A kept text's length; 0 for none. */
export const lengthOf = (text: ReadText | undefined): number =>
  typeof text === 'string' ? text.length : text && typeof text === 'object' ? text.length : 0;

/** A kept text as a string, decoded from its bytes where it is kept as those; null for none. */
export const wholeText = (text: ReadText | undefined): string | null =>
  typeof text === 'string' ? text : text && typeof text === 'object' ? textOfSource(text.source) : null;

/** Whether a NUL is among a file's first `limit` characters, read from its bytes where it has them:
 * a character takes at least one byte and at most three per UTF-16 unit, and a NUL byte is always
 * the character NUL. */
export function nulNearStart(read: FolderText, limit: number): boolean {
  if (!read.source) return read.text.slice(0, limit).includes('\u0000');
  const { buffer, start, end } = read.source;
  const bytes = new Uint8Array(buffer, start, Math.min(end - start, 3 * limit + 3));
  const at = bytes.indexOf(0);
  if (at === -1) return false;
  return at < limit || textOfSource({ buffer, start, end: start + at }).length < limit;
}

/** A file's text as the search keeps it: null when skipped as binary or too large. */
export function keptText(read: FolderRead | undefined): ReadText {
  if (read === undefined || 'error' in read) return unreadableText;
  if ('tooLarge' in read) return null;
  if (read.length > fileCharacterCap || nulNearStart(read, binaryProbeLength)) return null;
  return read.source ? { source: read.source, length: read.length } : read.text;
}

/** The files in runs for one read call each: at most `textFilesPerCall` files, closed once their
 * listed sizes pass `readBatchBytes`. */
export function readBatches(files: readonly FolderFile[]): FolderFile[][] {
  const out: FolderFile[][] = [];
  let batch: FolderFile[] = [];
  let bytes = 0;
  for (const file of files) {
    if (batch.length === textFilesPerCall || (batch.length > 0 && bytes + file.size > readBatchBytes)) {
      out.push(batch);
      batch = [];
      bytes = 0;
    }
    batch.push(file);
    bytes += file.size;
  }
  if (batch.length > 0) out.push(batch);
  return out;
}
