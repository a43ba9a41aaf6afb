// The companion program that runs the `java` flavor on the JDK installed on the computer: the
// host starts it once and keeps it, and it answers one run after another on its standard streams,
// each run carried out whole by java.util.regex (Matcher's own find loop, empty-match stepping and
// replacement syntax). It answers the same JSON as the Java pack's `glimmetJava`: { "tooLong": true },
// { "ok": false, "error" }, or { "ok": true, "matches", "truncated", "replaced", "tests" }, every
// offset in UTF-16 units, Java's own.
//
// Frames: a 4-byte big-endian length, then that many bytes. The first frame it writes, unasked, is
// {"version": …} once it is ready. A request holds little-endian 32-bit integers and strings (a
// length in UTF-16 units, then the units, little-endian): pattern, flags, text, a 0 or 1 for a
// replacement and then the replacement when 1, maxMatches, maxLength, the number of test strings
// and the test strings. The answer is the JSON text in UTF-8.
//
// The user's text never reaches a command line, a file or the network. The program ends when its
// input ends, and when the program that started it is gone.

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.OutputStream;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;

public final class GlimmetJava {
  private GlimmetJava() {}

  /** One run as the host hands it over. */
  static final class Request {
    String pattern;
    String flags;
    String text;
    String replacement; // null: the run only finds
    int maxMatches;
    int maxLength;
    String[] tests;
  }

  /** The replaced text would pass maxLength. */
  static final class TooLong extends RuntimeException {
    private static final long serialVersionUID = 1L;

    TooLong() {
      super(null, null, false, false);
    }
  }

  static Request read(ByteBuffer in) {
    Request r = new Request();
    r.pattern = string(in);
    r.flags = string(in);
    r.text = string(in);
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
    in.position(in.position() + 2 * units);
    return new String(chars);
  }

  /** The flag letters of the `java` flavor as Pattern's bits; `g` and unknown letters add nothing. */
  static int flagBits(String flags) {
    int bits = 0;
    for (int k = 0; k < flags.length(); k++) {
      switch (flags.charAt(k)) {
        case 'i': bits |= Pattern.CASE_INSENSITIVE; break;
        case 'm': bits |= Pattern.MULTILINE; break;
        case 's': bits |= Pattern.DOTALL; break;
        case 'x': bits |= Pattern.COMMENTS; break;
        case 'u': bits |= Pattern.UNICODE_CASE; break;
        case 'U': bits |= Pattern.UNICODE_CHARACTER_CLASS; break;
        case 'd': bits |= Pattern.UNIX_LINES; break;
        default: break;
      }
    }
    return bits;
  }

  // The group names by number. Pattern tells them publicly from Java 20 on; before, through the
  // same method, opened to this program by the host's --add-opens.
  private static Method namedGroups;

  static String[] groupNames(Pattern pattern, int groups) {
    String[] names = new String[groups + 1];
    try {
      if (namedGroups == null) {
        namedGroups = Pattern.class.getDeclaredMethod("namedGroups");
        namedGroups.setAccessible(true);
      }
      @SuppressWarnings("unchecked")
      Map<String, Integer> table = (Map<String, Integer>) namedGroups.invoke(pattern);
      for (Map.Entry<String, Integer> entry : table.entrySet()) {
        int index = entry.getValue();
        if (index > 0 && index <= groups) names[index] = entry.getKey();
      }
    } catch (ReflectiveOperationException | RuntimeException unknown) {
      // Names stay unknown; the groups still have their numbers.
    }
    return names;
  }

  /** Pattern's own message for a refused pattern, its first line ("… near index N"). */
  static String syntaxMessage(PatternSyntaxException e) {
    String description = e.getDescription();
    return e.getIndex() >= 0 ? description + " near index " + e.getIndex() : description;
  }

  static String run(Request r) {
    Pattern pattern;
    try {
      pattern = Pattern.compile(r.pattern, flagBits(r.flags));
    } catch (PatternSyntaxException e) {
      return failure(syntaxMessage(e));
    } catch (IllegalArgumentException e) {
      return failure(String.valueOf(e.getMessage()));
    }
    boolean global = r.flags.indexOf('g') >= 0;
    Matcher m = pattern.matcher(r.text);
    int groups = m.groupCount();
    String[] names = groupNames(pattern, groups);
    Json out = new Json();
    out.raw("{\"ok\":true,\"matches\":[");
    int kept = 0;
    boolean truncated = false;
    StringBuilder replaced = r.replacement != null ? new StringBuilder() : null;
    Json spans = r.replacement != null ? new Json() : null;
    int count = 0;
    int appended = 0; // where Matcher's own append position stands in the text
    while (m.find()) {
      boolean keep = kept < r.maxMatches;
      if (keep) {
        if (kept > 0) out.raw(",");
        out.raw("{\"start\":").number(m.start()).raw(",\"end\":").number(m.end()).raw(",\"groups\":[");
        boolean first = true;
        for (int g = 1; g <= groups; g++) {
          int start = m.start(g);
          if (start < 0) continue;
          if (!first) out.raw(",");
          first = false;
          out.raw("{\"index\":").number(g);
          if (names[g] != null) out.raw(",\"name\":").string(names[g]);
          out.raw(",\"start\":").number(start).raw(",\"end\":").number(m.end(g)).raw("}");
        }
        out.raw("]}");
        kept++;
      } else {
        truncated = true;
        if (replaced == null) break;
      }
      if (replaced != null) {
        int before = replaced.length() + (m.start() - appended);
        try {
          m.appendReplacement(replaced, r.replacement);
        } catch (IllegalArgumentException | IndexOutOfBoundsException e) {
          return failure("Replacement: " + e.getMessage());
        }
        appended = m.end();
        if (replaced.length() > r.maxLength) throw new TooLong();
        if (keep) {
          if (count > 0) spans.raw(",");
          spans.raw("{\"start\":").number(before).raw(",\"end\":").number(replaced.length()).raw("}");
        }
        count++;
      }
      if (!global) break;
    }
    out.raw("],\"truncated\":").raw(truncated ? "true" : "false");
    if (replaced != null) {
      if (replaced.length() + (r.text.length() - appended) > r.maxLength) throw new TooLong();
      m.appendTail(replaced);
      out.raw(",\"replaced\":{\"text\":").string(replaced).raw(",\"spans\":[").raw(spans.toString()).raw("],\"count\":").number(count).raw("}");
    }
    out.raw(",\"tests\":[");
    for (int k = 0; k < r.tests.length; k++) {
      if (k > 0) out.raw(",");
      Matcher t = pattern.matcher(r.tests[k]);
      if (t.find()) out.raw("{\"start\":").number(t.start()).raw(",\"end\":").number(t.end()).raw("}");
      else out.raw("null");
    }
    out.raw("]}");
    return out.toString();
  }

  static String failure(String message) {
    return new Json().raw("{\"ok\":false,\"error\":").string(message).raw("}").toString();
  }

  /** One whole answer: a run, or the sentence for what stopped it. */
  static String answer(Request r) {
    try {
      return run(r);
    } catch (TooLong e) {
      return "{\"tooLong\":true}";
    } catch (StackOverflowError e) {
      return failure("Java ran out of stack (StackOverflowError): java.util.regex recurses once per repetition of a group, and this text repeats it too often for the stack.");
    } catch (OutOfMemoryError e) {
      return failure("Java ran out of memory (OutOfMemoryError) on this run.");
    } catch (RuntimeException e) {
      // java.util.regex's own faults, such as a grapheme boundary at the end of the text in 17.
      return failure(matchingFailure(e));
    }
  }

  static String matchingFailure(RuntimeException e) {
    return "java.util.regex failed while matching: " + e;
  }

  /** A JSON text being written; strings are escaped so that any UTF-16 text, lone surrogates too, comes back as it was. */
  static final class Json {
    private final StringBuilder out = new StringBuilder();

    Json raw(String text) {
      out.append(text);
      return this;
    }

    Json number(int value) {
      out.append(value);
      return this;
    }

    Json string(CharSequence text) {
      out.append('"');
      int n = text.length();
      for (int k = 0; k < n; k++) {
        char c = text.charAt(k);
        if (c == '"' || c == '\\') {
          out.append('\\').append(c);
        } else if (c < 0x20) {
          escape(c);
        } else if (Character.isHighSurrogate(c) && k + 1 < n && Character.isLowSurrogate(text.charAt(k + 1))) {
          out.append(c).append(text.charAt(++k));
        } else if (Character.isSurrogate(c)) {
          escape(c);
        } else {
          out.append(c);
        }
      }
      out.append('"');
      return this;
    }

    private void escape(char c) {
      out.append("\\u");
      String hex = Integer.toHexString(c);
      for (int k = hex.length(); k < 4; k++) out.append('0');
      out.append(hex);
    }

    @Override
    public String toString() {
      return out.toString();
    }
  }

  static void write(OutputStream out, String json) throws IOException {
    byte[] bytes = json.getBytes(StandardCharsets.UTF_8);
    byte[] head = ByteBuffer.allocate(4).putInt(bytes.length).array();
    out.write(head);
    out.write(bytes);
    out.flush();
  }

  /** Ends this program once the program that started it is gone (its input may never end then). */
  static void watchParent() {
    long parent = ProcessHandle.current().parent().map(ProcessHandle::pid).orElse(-1L);
    Thread watch = new Thread(() -> {
      for (;;) {
        try {
          Thread.sleep(500);
        } catch (InterruptedException e) {
          return;
        }
        long now = ProcessHandle.current().parent().map(ProcessHandle::pid).orElse(-1L);
        if (now != parent) Runtime.getRuntime().halt(0);
      }
    }, "parent-watch");
    watch.setDaemon(true);
    watch.start();
  }

  public static void main(String[] args) throws IOException {
    watchParent();
    DataInputStream in = new DataInputStream(new BufferedInputStream(System.in, 1 << 16));
    OutputStream out = new BufferedOutputStream(System.out, 1 << 16);
    // A first run before telling the host it is ready, so that the classes of a run are loaded.
    Request warm = new Request();
    warm.pattern = "(?<w>a)|b";
    warm.flags = "g";
    warm.text = "ab";
    warm.replacement = "${w}$1";
    warm.maxMatches = 10;
    warm.maxLength = 100;
    warm.tests = new String[] {"a"};
    answer(warm);
    write(out, new Json().raw("{\"version\":").string(System.getProperty("java.version")).raw("}").toString());
    for (;;) {
      int length;
      try {
        length = in.readInt();
      } catch (EOFException e) {
        return;
      }
      if (length < 0) return;
      byte[] payload = new byte[length];
      in.readFully(payload);
      String json;
      try {
        json = answer(read(ByteBuffer.wrap(payload).order(ByteOrder.LITTLE_ENDIAN)));
      } catch (RuntimeException e) {
        json = failure("Glimmet sent Java a request it couldn’t read (" + e + ").");
      } catch (OutOfMemoryError e) {
        json = failure("Java ran out of memory (OutOfMemoryError) on this run.");
      }
      payload = null;
      write(out, json);
    }
  }
}
