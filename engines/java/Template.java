// A replacement read as a template of literals and group references, which the adapter applies to
// the matches' groups itself where it makes every piece Matcher made.

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * A replacement read as Matcher reads it: literal runs (after a backslash, the next unit as it
 * stands) and references to groups by number ($ and the most digits that still name a group) or
 * by name (${name}). Matcher stays the judge: the template is used only where it makes, for every
 * match of a run, the very piece Matcher made.
 */
final class Template {
  final int[] groups; // per part, the group it stands for, or -1 for the literal of the same place
  final String[] literals;

  private Template(int[] groups, String[] literals) {
    this.groups = groups;
    this.literals = literals;
  }

  /** The replacement's template; null where it doesn't read as one. */
  static Template of(String replacement, int groupCount, String[] names) {
    List<Integer> groups = new ArrayList<>();
    List<String> literals = new ArrayList<>();
    StringBuilder literal = new StringBuilder();
    int at = 0;
    int length = replacement.length();
    while (at < length) {
      char c = replacement.charAt(at);
      if (c == '\\') {
        if (at + 1 >= length) return null;
        literal.append(replacement.charAt(at + 1));
        at += 2;
        continue;
      }
      if (c != '$') {
        literal.append(c);
        at++;
        continue;
      }
      if (at + 1 >= length) return null;
      int group;
      if (replacement.charAt(at + 1) == '{') {
        int close = replacement.indexOf('}', at + 2);
        if (close < 0) return null;
        group = Arrays.asList(names).indexOf(replacement.substring(at + 2, close));
        if (group < 1) return null;
        at = close + 1;
      } else {
        group = replacement.charAt(at + 1) - '0';
        if (group < 0 || group > 9) return null;
        at += 2;
        while (at < length) {
          int digit = replacement.charAt(at) - '0';
          if (digit < 0 || digit > 9 || group * 10 + digit > groupCount) break;
          group = group * 10 + digit;
          at++;
        }
      }
      if (group > groupCount) return null;
      if (literal.length() > 0) {
        groups.add(-1);
        literals.add(literal.toString());
        literal.setLength(0);
      }
      groups.add(group);
      literals.add(null);
    }
    if (literal.length() > 0) {
      groups.add(-1);
      literals.add(literal.toString());
    }
    int[] numbers = new int[groups.size()];
    for (int p = 0; p < numbers.length; p++) numbers[p] = groups.get(p);
    return new Template(numbers, literals.toArray(new String[0]));
  }

  /** Whether this template makes each match's piece, from the match's groups in `text`. */
  boolean makes(Found found, String text) {
    int stride = 2 + 2 * found.groups;
    int[] spans = found.spans.values;
    int[] ends = found.pieceEnds.values;
    StringBuilder pieces = found.pieces;
    for (int k = 0; k < found.count; k++) {
      int at = k == 0 ? 0 : ends[k - 1];
      for (int p = 0; p < groups.length; p++) {
        CharSequence part = literals[p];
        int from = 0;
        int to;
        if (groups[p] < 0) {
          to = part.length();
        } else {
          part = text;
          from = spans[k * stride + 2 * groups[p]];
          to = spans[k * stride + 2 * groups[p] + 1];
          if (from < 0) continue;
        }
        if (at + to - from > ends[k]) return false;
        for (int u = from; u < to; u++) if (pieces.charAt(at++) != part.charAt(u)) return false;
      }
      if (at != ends[k]) return false;
    }
    return true;
  }
}
