// An answer being written into its frame: integers, strings, long texts, blocks of varints, and its
// sending, deflated when long (the encoding is told in Frames.java).

import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.zip.Deflater;

/** An answer being written, after the frame's 4-byte length, which `send` fills in. */
final class Answer {
  private ByteBuffer out = ByteBuffer.allocate(1 << 16).order(ByteOrder.LITTLE_ENDIAN);

  Answer restart() {
    out.clear();
    out.position(4);
    return this;
  }

  private void room(int bytes) {
    if (out.remaining() >= bytes) return;
    long need = (long) out.position() + bytes;
    long capacity = Math.max(need, 2L * out.capacity());
    // The largest a frame may be: the host refuses more, and so does an array.
    if (capacity > (1 << 30)) capacity = Math.max(need, 1 << 30);
    if (capacity > Integer.MAX_VALUE - 8) throw new OutOfMemoryError("answer too large");
    ByteBuffer grown = ByteBuffer.allocate((int) capacity).order(ByteOrder.LITTLE_ENDIAN);
    out.flip();
    grown.put(out);
    out = grown;
  }

  Answer integer(int value) {
    room(4);
    out.putInt(value);
    return this;
  }

  /** Leaves room for `count` integers written later with `put`; answers where they stand. */
  int reserve(int count) {
    int at = out.position();
    for (int k = 0; k < count; k++) integer(0);
    return at;
  }

  Answer put(int at, int value) {
    out.putInt(at, value);
    return this;
  }

  /** A string, or length -1 for none. */
  Answer string(CharSequence text) {
    if (text == null) return integer(-1);
    integer(text.length());
    int at = out.position();
    units(text, 0, text.length(), false);
    return pad(at);
  }

  /** A long text: its length in units, 1 when it goes as one byte per unit (all ASCII) or 2, and its bytes. */
  Answer text(CharSequence text) {
    boolean narrow = Frames.ascii(text, 0, text.length());
    integer(text.length()).integer(narrow ? 1 : 2);
    int at = out.position();
    units(text, 0, text.length(), narrow);
    return pad(at);
  }

  /** Begins a block of varints: its length in bytes, filled in by `endBlock`, then the bytes. */
  int block() {
    return reserve(1);
  }

  void endBlock(int at) {
    put(at, out.position() - at - 4);
    pad(at);
  }

  /** An unsigned varint: 7 bits a byte, low bits first, the high bit set on every byte but the last. */
  Answer unsigned(int value) {
    room(5);
    while ((value & ~0x7f) != 0) {
      out.put((byte) ((value & 0x7f) | 0x80));
      value >>>= 7;
    }
    out.put((byte) value);
    return this;
  }

  Answer signed(int value) {
    return unsigned(Frames.zigzag(value));
  }

  /** The units of text[from, to), unpadded: one byte each when `narrow` (all ASCII), else two. */
  Answer units(CharSequence text, int from, int to, boolean narrow) {
    if (narrow) {
      room(to - from);
      for (int k = from; k < to; k++) out.put((byte) text.charAt(k));
      return this;
    }
    room(2 * (to - from));
    int at = out.position();
    if (text instanceof String) {
      out.asCharBuffer().put((String) text, from, to);
    } else {
      out.asCharBuffer().append(text, from, to);
    }
    out.position(at + 2 * (to - from));
    return this;
  }

  /** Pads what was written since `from` to a multiple of 4 bytes. */
  Answer pad(int from) {
    int extra = Frames.padded(out.position() - from) - (out.position() - from);
    room(extra);
    for (int k = 0; k < extra; k++) out.put((byte) 0);
    return this;
  }

  Answer failure(String message) {
    return integer(Frames.FAILURE).string(message);
  }

  /** Ends a run's answer with the run's own time. */
  void elapsed(long nanos) {
    if (out.getInt(4) == Frames.RUN) integer((int) Math.min(Integer.MAX_VALUE, nanos / 1000));
  }

  private final Deflater deflater = new Deflater(Deflater.BEST_SPEED, true);
  private byte[] packed = new byte[1 << 16];

  /**
   * Writes the frame: its big-endian length, then the answer; a long answer deflated (raw
   * deflate) after the kind DEFLATED and its own length, when that makes it shorter.
   */
  void send(OutputStream to) throws IOException {
    int length = out.position() - 4;
    if (length > Frames.DEFLATE_FROM && deflate(length, to)) return;
    out.order(ByteOrder.BIG_ENDIAN).putInt(0, length).order(ByteOrder.LITTLE_ENDIAN);
    to.write(out.array(), 0, out.position());
    to.flush();
    shrink();
  }

  private boolean deflate(int length, OutputStream to) throws IOException {
    deflater.reset();
    deflater.setInput(out.array(), 4, length);
    deflater.finish();
    int head = 12; // the frame's length, DEFLATED and the answer's own length
    if (packed.length < head + length) packed = new byte[head + length];
    int size = head;
    while (!deflater.finished() && size < head + length) size += deflater.deflate(packed, size, head + length - size);
    if (!deflater.finished()) return false;
    ByteBuffer.wrap(packed).putInt(0, size - 4).order(ByteOrder.LITTLE_ENDIAN).putInt(4, Frames.DEFLATED).putInt(8, length);
    to.write(packed, 0, size);
    to.flush();
    if (packed.length > (16 << 20)) packed = new byte[1 << 16];
    shrink();
    return true;
  }

  private void shrink() {
    // A rare answer far larger than usual gives its room back.
    if (out.capacity() > (16 << 20)) out = ByteBuffer.allocate(1 << 16).order(ByteOrder.LITTLE_ENDIAN);
  }
}
