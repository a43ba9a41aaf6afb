// The companion's frames on its standard streams, and the request's and the answer's encoding
// (GlimmetJava.java runs the loop over them). The adapter that writes the requests and reads the
// answers is beside this file; the host carries them, reading a request's text key and whether an
// answer asks for that text, to send each request to the companion that keeps its text.
//
// Frames: a 4-byte big-endian length, then that many bytes. The first frame it writes, unasked, is
// {"version": …} once it is ready. Every other frame holds little-endian 32-bit integers and
// strings (a length in UTF-16 units, then the units, little-endian, padded to a multiple of 4
// bytes).
//
// A request: the text's key (two integers; 0 and 0 for a text that is not kept), a 0 or 1 for
// whether the text follows and then the text (2: the text follows only to be kept, and nothing is
// run: the answer is the kind 5 alone), the pattern, the flags, a 0 or 1 for a replacement
// and then the replacement, maxMatches, maxLength, the number of test strings and the test
// strings. A request without its text runs on the text last sent with the same key; the program
// keeps one such text, so that a keystroke in the pattern doesn't carry the whole text again.
//
// An answer begins with its kind: 0 a run, 1 a failure (its message follows), 2 the replaced text
// would pass maxLength, 3 the request named a text this program doesn't hold (send it again with
// the text), 4 a long answer deflated: its length, then the answer in raw deflate, 5 the text of a
// request that only carried it is kept. A run: the number of groups G and each group's name
// (length -1: no name), whether the matches were truncated, the number of matches kept, and a block of varints (its length in
// bytes, then the bytes, padded) holding per match its start less the end of the match before and
// its length, then per group 0 when it took no part, else its start less the match's plus one
// and its length; then the replaced text's form (-1: no replacement) and the replaced count.
// Form 0 is the replaced text itself as a long text and a block of its first spans (each start
// less the end of the span before, and length); form 1, smaller when the replacements are few and
// short, is a block holding per replacement its match's start less the end of the match before,
// its match's length and its piece's length, then every piece's units as one long text (the rest
// of the replaced text is the subject's own); form 2, where every match is in the answer and the
// replacement reads as a template that makes each piece Matcher made, is the template alone: its
// number of parts and per part the group it stands for, or -1 and a literal string (each piece is
// then the parts in order, a group that took no part adding nothing). Then the number of tests and per test the start and
// end of its first match (-1 and -1: none), and last the run's own time in microseconds: from the
// request read to the answer made, so that neither the request's way here nor the answer's way
// back counts. Varints carry 7 bits a byte, low bits first, every
// byte but the last with its high bit set; a number that may be below zero goes zigzagged (0, -1,
// 1, -2 … as 0, 1, 2, 3 …). A long text is its length in units, 1 when each unit goes as one
// byte (all ASCII) or 2 for two, and the bytes, padded.

import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;

final class Frames {
  private Frames() {}

  static final int RUN = 0;
  static final int FAILURE = 1;
  static final int TOO_LONG = 2;
  static final int TEXT_NEEDED = 3;
  static final int DEFLATED = 4;
  static final int KEPT = 5;
  // Answers longer than this go deflated: the web view hands an answer to the page 8 KB at a time,
  // each piece costing far more than deflating it.
  static final int DEFLATE_FROM = 8192;

  /** A request read from its frame; a text carried with a key is kept in `kept`, and one named by its key taken from there. */
  static Request read(ByteBuffer in, KeptText kept) {
    Request r = new Request();
    long key = (in.getInt() & 0xffffffffL) | ((long) in.getInt() << 32);
    int carries = in.getInt();
    boolean carried = carries != 0;
    r.keepOnly = carries == 2;
    if (carried) {
      r.text = string(in);
      if (key != 0) kept.keep(key, r.text);
    } else if (key != 0) {
      r.text = kept.text(key);
    }
    r.pattern = string(in);
    r.flags = string(in);
    r.replacement = in.getInt() != 0 ? string(in) : null;
    r.maxMatches = in.getInt();
    r.maxLength = in.getInt();
    int count = in.getInt();
    if (count < 0 || count > in.remaining() / 4) throw new IllegalArgumentException("bad test count");
    r.tests = new String[count];
    for (int k = 0; k < count; k++) r.tests[k] = string(in);
    return r;
  }

  static String string(ByteBuffer in) {
    int units = in.getInt();
    if (units < 0 || units > in.remaining() / 2) throw new IllegalArgumentException("bad string length");
    char[] chars = new char[units];
    in.asCharBuffer().get(chars);
    in.position(in.position() + padded(2 * units));
    return new String(chars);
  }

  static int padded(int bytes) {
    return (bytes + 3) & ~3;
  }

  /** A signed number as an unsigned one, small when it is near zero. */
  static int zigzag(int value) {
    return (value << 1) ^ (value >> 31);
  }

  /** The bytes of an unsigned varint (the int read as unsigned). */
  static int varintSize(int value) {
    int size = 1;
    while ((value & ~0x7f) != 0) {
      value >>>= 7;
      size++;
    }
    return size;
  }

  /** Whether the units of text[from, to) are all ASCII. */
  static boolean ascii(CharSequence text, int from, int to) {
    for (int k = from; k < to; k++) if (text.charAt(k) >= 0x80) return false;
    return true;
  }

  /** A frame of text, such as the first one, which tells the host the program is ready. */
  static void write(OutputStream out, String text) throws IOException {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    byte[] head = ByteBuffer.allocate(4).putInt(bytes.length).array();
    out.write(head);
    out.write(bytes);
    out.flush();
  }
}
