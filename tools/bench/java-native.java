// java.util.regex called directly, hot, on the text and cases of the Java benchmark
// (java-installed.mjs): the floor under the companion's run of each case. Per case, the find loop
// reading every match's and group's span, and for a replacement Matcher.replaceAll; prints one line
// of JSON, each figure the median of 30 runs in ms after 300 runs to let the JIT compile them.
//
//   java tools/bench/java-native.java
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public class JavaNative {
  public static void main(String[] args) {
    StringBuilder lines = new StringBuilder();
    for (int i = 0; i < 10000; i++) {
      String line = "item " + String.format("%05d", i) + " " + "lorem ipsum dolor sit amet ".repeat(4);
      lines.append(line, 0, 99).append('\n');
    }
    String text = lines.toString();
    String[][] cases = {{"lorem", null}, {"[0-9]+", null}, {"(item|dolor) ([0-9]+|sit)", null}, {"item ([0-9]+)", "<$1>"}};
    List<String> out = new ArrayList<>();
    for (String[] c : cases) {
      Pattern pattern = Pattern.compile(c[0]);
      double[] times = new double[30];
      long sink = 0;
      for (int k = 0; k < 330; k++) {
        long began = System.nanoTime();
        Matcher m = pattern.matcher(text);
        if (c[1] == null) {
          while (m.find()) {
            sink += m.start() + m.end();
            for (int g = 1; g <= m.groupCount(); g++) sink += m.start(g) + m.end(g);
          }
        } else {
          sink += m.replaceAll(c[1]).length();
        }
        if (k >= 300) times[k - 300] = (System.nanoTime() - began) / 1e6;
      }
      Arrays.sort(times);
      out.add(String.format("\"%s\":%.2f", c[0].replace("\\", "\\\\"), times[times.length / 2]));
      if (sink == 42) System.err.println();
    }
    System.out.println("{" + String.join(",", out) + "}");
  }
}
