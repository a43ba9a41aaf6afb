/** Bytes that come in pieces, gathered into one buffer. DOM-free. */

/** Bytes gathered in one buffer, grown as it fills. */
export class ByteCollector {
  private buffer: Uint8Array;
  private length = 0;

  /** `expected`: about how many bytes will come; more room is made as needed. */
  constructor(expected = 65_536) {
    this.buffer = new Uint8Array(expected);
  }

  add(bytes: Uint8Array): void {
    if (this.length + bytes.length > this.buffer.length) {
      const larger = new Uint8Array(Math.max(this.length + bytes.length, this.buffer.length + (this.buffer.length >> 1)));
      larger.set(this.buffer.subarray(0, this.length));
      this.buffer = larger;
    }
    this.buffer.set(bytes, this.length);
    this.length += bytes.length;
  }

  /** The bytes gathered: a view from the start of the buffer. */
  bytes(): Uint8Array<ArrayBuffer> {
    return this.buffer.subarray(0, this.length) as Uint8Array<ArrayBuffer>;
  }
}
