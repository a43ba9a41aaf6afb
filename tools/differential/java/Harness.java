// The differential runner's native side for the `java` flavor: java.util.regex called directly,
// on the same JDK, by a route of its own (Matcher.find for the matches, Matcher.replaceAll and
// replaceFirst for the replaced text), reading cases as JSON lines and writing one outcome per
// line (see ../cases.ts). Errors are worded as the flavor words them.
//
//   java tools/differential/java/Harness.java < cases.jsonl

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;

public final class Harness {
  /** A small JSON reader: objects, strings, numbers, true, false, null. */
  static final class Reader {
    final String s;
    int at;

    Reader(String s) {
      this.s = s;
    }

    Object value() {
      space();
      char c = s.charAt(at);
      if (c == '{') {
        Map<String, Object> map = new LinkedHashMap<>();
        at++;
        space();
        if (s.charAt(at) == '}') {
          at++;
          return map;
        }
        for (;;) {
          space();
          String key = (String) value();
          space();
          at++; // :
          map.put(key, value());
          space();
          if (s.charAt(at++) == '}') return map;
        }
      }
      if (c == '"') return string();
      if (s.startsWith("true", at)) {
        at += 4;
        return Boolean.TRUE;
      }
      if (s.startsWith("false", at)) {
        at += 5;
        return Boolean.FALSE;
      }
      if (s.startsWith("null", at)) {
        at += 4;
        return null;
      }
      int start = at;
      while (at < s.length() && "-+.eE0123456789".indexOf(s.charAt(at)) >= 0) at++;
      return Long.parseLong(s.substring(start, at));
    }

    String string() {
      StringBuilder out = new StringBuilder();
      at++;
      for (;;) {
        char c = s.charAt(at++);
        if (c == '"') return out.toString();
        if (c != '\\') {
          out.append(c);
          continue;
        }
        char e = s.charAt(at++);
        switch (e) {
          case 'n': out.append('\n'); break;
          case 'r': out.append('\r'); break;
          case 't': out.append('\t'); break;
          case 'b': out.append('\b'); break;
          case 'f': out.append('\f'); break;
          case 'u': out.append((char) Integer.parseInt(s.substring(at, at + 4), 16)); at += 4; break;
          default: out.append(e);
        }
      }
    }

    void space() {
      while (at < s.length() && Character.isWhitespace(s.charAt(at))) at++;
    }
  }

  static String quote(String text) {
    StringBuilder out = new StringBuilder("\"");
    for (int k = 0; k < text.length(); k++) {
      char c = text.charAt(k);
      if (c == '"' || c == '\\') out.append('\\').append(c);
      else if (c < 0x20 || Character.isSurrogate(c)) out.append(String.format("\\u%04x", (int) c));
      else out.append(c);
    }
    return out.append('"').toString();
  }

  static int flags(String letters) {
    int bits = 0;
    if (letters.contains("i")) bits |= Pattern.CASE_INSENSITIVE;
    if (letters.contains("m")) bits |= Pattern.MULTILINE;
    if (letters.contains("s")) bits |= Pattern.DOTALL;
    if (letters.contains("x")) bits |= Pattern.COMMENTS;
    if (letters.contains("u")) bits |= Pattern.UNICODE_CASE;
    if (letters.contains("U")) bits |= Pattern.UNICODE_CHARACTER_CLASS;
    if (letters.contains("d")) bits |= Pattern.UNIX_LINES;
    return bits;
  }

  static String outcome(Map<String, Object> c) {
    long id = (Long) c.get("id");
    String pattern = (String) c.get("pattern");
    String letters = (String) c.get("flags");
    String text = (String) c.get("text");
    String replacement = (String) c.get("replacement");
    boolean global = letters.contains("g");
    Pattern p;
    try {
      p = Pattern.compile(pattern, flags(letters));
    } catch (PatternSyntaxException e) {
      String message = e.getDescription() + (e.getIndex() >= 0 ? " near index " + e.getIndex() : "");
      return "{\"id\":" + id + ",\"ok\":false,\"error\":" + quote(message) + "}";
    }
    Matcher m = p.matcher(text);
    List<String> rows = new ArrayList<>();
    try {
      while (m.find()) {
        StringBuilder row = new StringBuilder("[");
        for (int g = 0; g <= m.groupCount(); g++) {
          if (g > 0) row.append(',');
          row.append(m.start(g)).append(',').append(m.end(g));
        }
        rows.add(row.append(']').toString());
        if (!global) break;
      }
    } catch (RuntimeException e) {
      return "{\"id\":" + id + ",\"ok\":false,\"error\":" + quote("java.util.regex failed while matching: " + e) + "}";
    }
    StringBuilder out = new StringBuilder("{\"id\":" + id + ",\"ok\":true,\"matches\":[" + String.join(",", rows) + "]");
    if (replacement != null) {
      try {
        Matcher r = p.matcher(text);
        out.append(",\"replaced\":").append(quote(global ? r.replaceAll(replacement) : r.replaceFirst(replacement)));
      } catch (IllegalArgumentException | IndexOutOfBoundsException e) {
        return "{\"id\":" + id + ",\"ok\":false,\"error\":" + quote("Replacement: " + e.getMessage()) + "}";
      }
    }
    return out.append('}').toString();
  }

  public static void main(String[] args) throws Exception {
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    PrintStream out = new PrintStream(System.out, false, StandardCharsets.UTF_8);
    String line;
    while ((line = in.readLine()) != null) {
      if (line.isEmpty()) continue;
      @SuppressWarnings("unchecked")
      Map<String, Object> c = (Map<String, Object>) new Reader(line).value();
      out.println(outcome(c));
    }
    out.flush();
  }
}
