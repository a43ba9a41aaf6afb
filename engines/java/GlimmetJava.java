// The companion program that runs the `java` flavor on the JDK installed on the computer: the
// host starts it once and keeps it, and it answers one run after another on its standard streams,
// each run carried out whole by java.util.regex (Matcher's own find loop, empty-match stepping and
// replacement syntax). It answers what the Java pack's `glimmetJava` answers: the replaced text
// would be too long, a failure with its message, or the matches, the replaced text and the tests,
// every offset in UTF-16 units, Java's own; in a compact binary form, since a keystroke's answer
// on a large text holds tens of thousands of matches.
//
// Its parts, one job a file: the frames and their encoding (Frames.java, Request.java, Answer.java),
// the long text kept between runs (KeptText.java), a run (Run.java), its search, split among threads
// on a long text (SplitSearch.java, Found.java, Ints.java), and its replaced text (Replaced.java,
// Template.java); this file is the loop over the frames, the warm-up and the watch on the program
// that started it.
//
// The user's text never reaches a command line, a file or the network. The program ends when its
// input ends, and when the program that started it is gone.

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;

public final class GlimmetJava {
  private GlimmetJava() {}

  // Whether a run asked for is being answered (the warm-up waits meanwhile).
  private static volatile boolean answering;

  // The warm-up's rounds: with three, the optimising compiler still took the search's own loops
  // during the first keystrokes on a large text, five of which took 20 to 30 ms more. The 24 take
  // about 0.3 s, while the program's page is still loading.
  static final int WARM_ROUNDS = Integer.getInteger("glimmet.warmRounds", 24);

  /**
   * Runs a few usual searches and replacements over a made-up text of 64 KB on a thread of its own,
   * once ready, so that the JIT has compiled what a run goes through before the first keystrokes on
   * a large text rather than during them (each of those took tens of milliseconds more while the
   * JVM interpreted), the split search's too. It shares only the split search's threads with the
   * runs, and waits while a run asked for is answered, so that it never holds one up for long.
   */

  static void warmUp() {
    Thread warm = new Thread(() -> {
      StringBuilder text = new StringBuilder();
      for (int k = 0; text.length() < (1 << 16); k++) text.append("item ").append(k).append(" lorem ipsum dolor sit amet, 2026-12-15 été\n");
      String[][] cases = {
        {"lorem", null}, {"[0-9]+", null}, {"(item|dolor) ([0-9]+|sit)", null}, {"item ([0-9]+)", "<$1>"},
        {"\\b\\w+\\b", null}, {"(?<y>\\d{4})-(\\d\\d)", "${y}"}, {"\\s+$", ""},
      };
      Answer out = new Answer();
      OutputStream nowhere = OutputStream.nullOutputStream();
      for (int round = 0; round < WARM_ROUNDS; round++) {
        for (String[] c : cases) {
          // A run asked for goes first: the warm-up waits while one is answered.
          while (answering) {
            try {
              Thread.sleep(2);
            } catch (InterruptedException e) {
              return;
            }
          }
          Request r = new Request();
          r.pattern = c[0];
          r.flags = round % 2 == 0 ? "g" : "gm";
          r.text = text.toString();
          r.replacement = c[1];
          r.maxMatches = 20000;
          r.maxLength = 1 << 26;
          r.tests = new String[0];
          // Every other round split among threads, as a long text's search is.
          if (round != 1) r.parallelFrom = 1 << 14;
          r.warming = true;
          Run.answer(r, out);
          try {
            out.send(nowhere);
          } catch (IOException e) {
            return;
          }
        }
      }
      SplitSearch.endWarmPool();
    }, "warm-up");
    warm.setDaemon(true);
    warm.setPriority(Thread.MIN_PRIORITY);
    warm.start();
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
    DataInputStream in = new DataInputStream(new BufferedInputStream(System.in, 1 << 16));
    OutputStream out = System.out;
    Answer answer = new Answer();
    KeptText kept = new KeptText();
    // A first run before telling the host it is ready, so that the classes of a run are loaded.
    Request warm = new Request();
    warm.pattern = "(?<w>a)|b";
    warm.flags = "g";
    warm.text = "ab";
    warm.replacement = "${w}$1";
    warm.maxMatches = 10;
    warm.maxLength = 100;
    warm.tests = new String[] {"a"};
    Run.answer(warm, answer);
    // The version has only digits, letters, dots, dashes, pluses and underscores.
    Frames.write(out, "{\"version\":\"" + System.getProperty("java.version").replaceAll("[^0-9A-Za-z._+-]", "") + "\"}");
    // Only once ready: the watch loads classes of its own, which the host need not wait for.
    watchParent();
    warmUp();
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
      answering = true;
      try {
        Request request = Frames.read(ByteBuffer.wrap(payload).order(ByteOrder.LITTLE_ENDIAN), kept);
        long began = System.nanoTime();
        Run.answer(request, answer);
        answer.elapsed(System.nanoTime() - began);
      } catch (RuntimeException e) {
        answer.restart().failure("Glimmet sent Java a request it couldn’t read (" + e + ").");
      } catch (OutOfMemoryError e) {
        answer.restart().failure("Java ran out of memory (OutOfMemoryError) on this run.");
      }
      payload = null;
      answer.send(out);
      answering = false;
    }
  }
}

