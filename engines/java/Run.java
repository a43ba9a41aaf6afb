// One run of the companion: the pattern compiled with its flags, its matches found (SplitSearch),
// and the answer written: the groups' names, the matches, the replaced text (Replaced) and the
// tests; or the sentence for what stopped it.

import java.lang.reflect.Method;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;

final class Run {
  private Run() {}

  /** The replacement itself is at fault (Matcher's message). */
  static final class ReplacementFault extends RuntimeException {
    private static final long serialVersionUID = 1L;

    ReplacementFault(String message) {
      super(message, null, false, false);
    }
  }

  /** The replaced text would pass maxLength. */
  static final class TooLong extends RuntimeException {
    private static final long serialVersionUID = 1L;

    TooLong() {
      super(null, null, false, false);
    }
  }

  /** One whole answer: a run, or the sentence for what stopped it. */
  static void answer(Request r, Answer out) {
    out.restart();
    if (r.keepOnly) {
      out.integer(Frames.KEPT);
      return;
    }
    if (r.text == null) {
      out.integer(Frames.TEXT_NEEDED);
      return;
    }
    try {
      run(r, out);
    } catch (TooLong e) {
      out.restart().integer(Frames.TOO_LONG);
    } catch (StackOverflowError e) {
      out.restart().failure("Java ran out of stack (StackOverflowError): java.util.regex recurses once per repetition of a group, and this text repeats it too often for the stack.");
    } catch (OutOfMemoryError e) {
      out.restart().failure("Java ran out of memory (OutOfMemoryError) on this run.");
    } catch (RuntimeException e) {
      // java.util.regex's own faults, such as a grapheme boundary at the end of the text in 17.
      out.restart().failure(matchingFailure(e));
    }
  }

  static String matchingFailure(RuntimeException e) {
    return "java.util.regex failed while matching: " + e;
  }

  static void run(Request r, Answer out) {
    Pattern pattern;
    try {
      pattern = Pattern.compile(r.pattern, flagBits(r.flags));
    } catch (PatternSyntaxException e) {
      out.failure(syntaxMessage(e));
      return;
    } catch (IllegalArgumentException e) {
      out.failure(String.valueOf(e.getMessage()));
      return;
    }
    boolean global = r.flags.indexOf('g') >= 0;
    // Without a replacement, one match past maxMatches tells that there are more.
    int cap = !global ? 1 : r.replacement != null ? Integer.MAX_VALUE : r.maxMatches + 1;
    Found found;
    try {
      found = SplitSearch.found(r, pattern, global, cap);
    } catch (ReplacementFault e) {
      out.restart().failure("Replacement: " + e.getMessage());
      return;
    }
    int groups = found.groups;
    String[] names = groupNames(pattern, groups);
    out.integer(Frames.RUN).integer(groups);
    for (int g = 1; g <= groups; g++) out.string(names[g]);
    int kept = Math.min(found.count, r.maxMatches);
    out.integer(found.count > r.maxMatches ? 1 : 0).integer(kept);
    int block = out.block();
    int stride = 2 + 2 * groups;
    int[] spans = found.spans.values;
    int lastEnd = 0;
    for (int k = 0; k < kept; k++) {
      int at = k * stride;
      int start = spans[at];
      out.signed(start - lastEnd).signed(spans[at + 1] - start);
      for (int g = 1; g <= groups; g++) {
        int from = spans[at + 2 * g];
        if (from < 0) {
          out.unsigned(0);
        } else {
          out.unsigned(Frames.zigzag(from - start) + 1).signed(spans[at + 2 * g + 1] - from);
        }
      }
      lastEnd = spans[at + 1];
    }
    out.endBlock(block);
    if (found.pieces == null) {
      out.integer(-1);
    } else {
      Replaced.write(r, found, names, out);
    }
    out.integer(r.tests.length);
    for (String test : r.tests) {
      Matcher t = pattern.matcher(test);
      if (t.find()) out.integer(t.start()).integer(t.end());
      else out.integer(-1).integer(-1);
    }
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
}
