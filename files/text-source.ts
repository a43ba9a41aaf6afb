/** A file's bytes within the bytes of the batch it was read in (`start` and `end` count from the
 * buffer's first byte): UTF-8, decoded as the page decodes them (a leading byte-order mark
 * dropped, U+FFFD for what is not UTF-8). */
export interface TextSource {
  buffer: ArrayBuffer;
  start: number;
  end: number;
}

/** The text of a file's bytes, decoded as the page and the search's workers decode them. */
export function textOfSource({ buffer, start, end }: TextSource, decoder: TextDecoder = new TextDecoder('utf-8')): string {
  return decoder.decode(new Uint8Array(buffer, start, end - start));
}
