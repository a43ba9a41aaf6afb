// The companion program that runs the `java` flavor on the JDK installed on the computer: the
// host starts it once and keeps it, and it answers one run after another on its standard streams,
// each run carried out whole by java.util.regex (Matcher's own find loop, empty-match stepping and
// replacement syntax). It answers what the Java pack's `glimmetJava` answers: the replaced text
// would be too long, a failure with its message, or the matches, the replaced text and the tests,
// every offset in UTF-16 units, Java's own; in a compact binary form, since a keystroke's answer
// on a large text holds tens of thousands of matches.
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
// request that only carried it is kept. A run: the number of groups G and each group's name (length -1: no name), whether
// the matches were truncated, the number of matches kept, and a block of varints (its length in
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
//
// The user's text never reaches a command line, a file or the network. The program ends when its
// input ends, and when the program that started it is gone.

import java.io.BufferedInputStream;
import java.io.DataInputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.OutputStream;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicIntegerArray;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;
import java.util.zip.Deflater;

public final class GlimmetJava {
  private GlimmetJava() {}

  static final int RUN = 0;
  static final int FAILURE = 1;
  static final int TOO_LONG = 2;
  static final int TEXT_NEEDED = 3;
  static final int DEFLATED = 4;
  static final int KEPT = 5;
  // Answers longer than this go deflated: the web view hands an answer to the page 8 KB at a time,
  // each piece costing far more than deflating it.
  static final int DEFLATE_FROM = 8192;

  /** One run as the host hands it over. */
  static final class Request {
    String pattern;
    String flags;
    String text; // null: the request named a kept text this program doesn't hold
    String replacement; // null: the run only finds
    int maxMatches;
    int maxLength;
    String[] tests;
    int parallelFrom = PARALLEL_FROM; // a global search of a text this long is split among threads
    boolean warming; // a run of the warm-up, whose stretches go to threads of its own
    boolean keepOnly; // the request only carried its text, to be kept
  }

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

  // The text last sent with a key, and that key.
  private static long keptKey;
  private static String keptText;

  static Request read(ByteBuffer in) {
    Request r = new Request();
    long key = (in.getInt() & 0xffffffffL) | ((long) in.getInt() << 32);
    int carries = in.getInt();
    boolean carried = carries != 0;
    r.keepOnly = carries == 2;
    if (carried) {
      r.text = string(in);
      if (key != 0) {
        keptKey = key;
        keptText = r.text;
      }
    } else if (key != 0 && key == keptKey) {
      r.text = keptText;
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

  /** Integers in a growing array. */
  static final class Ints {
    int[] values = new int[64];
    int size;

    void add(int value) {
      if (size == values.length) values = Arrays.copyOf(values, size * 2);
      values[size++] = value;
    }
  }

  // A global search over a text at least this long is split among threads (see `found`), in
  // stretches of about this many units, from one to four a thread.
  static final int PARALLEL_FROM = Integer.getInteger("glimmet.parallelFrom", 1 << 18);
  static final int STRETCH = Math.max(1, Integer.getInteger("glimmet.stretch", 1 << 16));
  static final int THREADS = Math.max(1, Math.min(4, Integer.getInteger("glimmet.threads", Runtime.getRuntime().availableProcessors())));
  private static ExecutorService pool;

  /**
   * One stretch of a find loop: Matcher's own find loop over the text from `from` (the text before
   * it still seen by lookbehinds, boundaries and anchors, as in a search of the whole text), each
   * match recorded with its groups and, for a replacement, its piece as appendReplacement writes it.
   */
  static final class Segment {
    final Matcher m;
    final int groups;
    final String replacement;
    final int cap; // the most matches recorded
    final int maxLength;
    final Ints spans = new Ints(); // per match its start and end, then each group's (-1 -1: no part)
    final StringBuilder pieces; // the replacement of every match, one after another
    final Ints pieceEnds; // where each match's piece ends in `pieces`
    private final StringBuilder scratch;
    private int appended; // where Matcher's own append position stands in the text
    private long removed; // the units of the matches recorded
    int count;
    boolean ended; // no match after the last one recorded

    Segment(Pattern pattern, String text, int from, String replacement, int cap, int maxLength) {
      m = pattern.matcher(text);
      if (from > 0) {
        m.region(from, text.length());
        m.useTransparentBounds(true);
        m.useAnchoringBounds(false);
        // appendReplacement copies the text from its append position to the match before the
        // piece: from 0, the first match of a stretch far in would copy everything before it.
        if (replacement != null && appendFrom(m, from)) appended = from;
      }
      groups = m.groupCount();
      this.replacement = replacement;
      this.cap = cap;
      this.maxLength = maxLength;
      pieces = replacement != null ? new StringBuilder() : null;
      pieceEnds = replacement != null ? new Ints() : null;
      scratch = replacement != null ? new StringBuilder() : null;
    }

    /** Finds and records the next match; false when there is none. */
    boolean next() {
      if (ended || !m.find()) {
        ended = true;
        return false;
      }
      int start = m.start();
      spans.add(start);
      spans.add(m.end());
      for (int g = 1; g <= groups; g++) {
        spans.add(m.start(g));
        spans.add(m.end(g));
      }
      count++;
      if (pieces != null) {
        scratch.setLength(0);
        int before = start - appended;
        try {
          m.appendReplacement(scratch, replacement);
        } catch (IllegalArgumentException | IndexOutOfBoundsException e) {
          throw new ReplacementFault(e.getMessage());
        }
        appended = m.end();
        pieces.append(scratch, before, scratch.length());
        pieceEnds.add(pieces.length());
        // The replaced text so far, as long as it is from the text's start: past the cap, it would
        // be too long whatever follows.
        if (start - removed + pieces.length() > maxLength) throw new TooLong();
        removed += m.end() - start;
      }
      return true;
    }

    /**
     * Records matches up to the first that starts at or after `until`, that one included, as stretch
     * `index` of a split search, whose stretches tell `recorded` how many matches they hold: it
     * stops once it and the stretches before it hold `cap` between them.
     */
    void runUntil(int until, int index, AtomicIntegerArray recorded) {
      while (count < cap && !enough(index, recorded) && next() && start(count - 1) < until) recorded.lazySet(index, count);
    }

    private boolean enough(int index, AtomicIntegerArray recorded) {
      if (cap == Integer.MAX_VALUE) return false;
      long held = count;
      for (int k = 0; k < index && held < cap; k++) held += recorded.get(k);
      return held >= cap;
    }

    int start(int k) {
      return spans.values[k * (2 + 2 * groups)];
    }

    /** The index of the recorded match that starts at `start`, else -1 less where it would stand. */
    int indexOf(int start) {
      int low = 0;
      int high = count - 1;
      while (low <= high) {
        int mid = (low + high) >>> 1;
        int at = start(mid);
        if (at < start) low = mid + 1;
        else if (at > start) high = mid - 1;
        else return mid;
      }
      return -low - 1;
    }
  }

  /** Every match of a run in order, with its groups and its replacement's piece. */
  static final class Found {
    final int groups;
    final Ints spans = new Ints();
    final StringBuilder pieces;
    final Ints pieceEnds;
    int count;

    Found(int groups, boolean replacing) {
      this.groups = groups;
      pieces = replacing ? new StringBuilder() : null;
      pieceEnds = replacing ? new Ints() : null;
    }

    void take(Segment s, int k) {
      int stride = 2 + 2 * groups;
      for (int at = k * stride; at < (k + 1) * stride; at++) spans.add(s.spans.values[at]);
      if (pieces != null) {
        pieces.append(s.pieces, k == 0 ? 0 : s.pieceEnds.values[k - 1], s.pieceEnds.values[k]);
        pieceEnds.add(pieces.length());
      }
      count++;
    }
  }

  /**
   * The matches of a run: what Matcher's find loop over the whole text finds, up to `cap`. A global
   * search of a long text is cut into stretches, which the threads take in order, each running the
   * find loop from its place; their matches are joined where a later stretch's match begins where
   * the loop coming from before finds one. A match at a given place is the same whichever search
   * reaches it (for the patterns `splittable` lets through), and from the same match on, the two
   * loops go on alike; a stretch that never meets the loop from before is left unused, and that
   * loop goes on itself. A stretch stops once it and the stretches before it hold `cap` matches:
   * what it would find after is past the cap. Where that guess falls short, the join goes on with
   * the stretch's own loop, so a stretch stopped early costs time, never a match.
   */
  static Found found(Request r, Pattern pattern, boolean global, int cap) {
    String text = r.text;
    boolean split = global && THREADS > 1 && text.length() >= r.parallelFrom && splittable(r.pattern, pattern);
    int stretches = split ? Math.max(THREADS, Math.min(4 * THREADS, text.length() / STRETCH)) : 1;
    int[] cuts = new int[stretches];
    for (int k = 1; k < stretches; k++) {
      int cut = (int) ((long) text.length() * k / stretches);
      // Never between the two halves of a surrogate pair, where no search from before would begin.
      if (cut > 0 && cut < text.length() && Character.isHighSurrogate(text.charAt(cut - 1)) && Character.isLowSurrogate(text.charAt(cut))) cut++;
      cuts[k] = Math.max(cut, cuts[k - 1]);
    }
    Segment[] segments = new Segment[stretches];
    for (int k = 0; k < stretches; k++) segments[k] = new Segment(pattern, text, cuts[k], r.replacement, cap, r.maxLength);
    if (stretches > 1 && !runStretches(segments, cuts, text.length(), cap, r.warming ? warmPool() : pool())) {
      // Whatever went wrong in a stretch, the loop over the whole text meets it as it would alone.
      return found(r, pattern, cap);
    }
    Found out = new Found(segments[0].groups, r.replacement != null);
    Segment s = segments[0];
    int i = 0;
    int k = 1;
    try {
      join:
      for (;;) {
        if (i == s.count && (out.count >= cap || !s.next())) break;
        if (!global && out.count == 1) break;
        int start = s.start(i);
        while (k < stretches && start >= cuts[k]) {
          Segment t = segments[k];
          int j = t.indexOf(start);
          if (j >= 0) {
            s = t;
            i = j;
            k++;
            continue join;
          }
          if (-j - 1 < t.count) break; // it may still meet the loop at a later match
          k++;
        }
        out.take(s, i++);
      }
    } catch (TooLong e) {
      // A later stretch counts only its own matches towards the replaced text's length, so going
      // on past its place it may take a text for too long that isn't: the loop over the whole text
      // decides. The first stretch counts from the text's start, as that loop does.
      if (s != segments[0]) return found(r, pattern, cap);
      throw e;
    }
    return out;
  }

  /**
   * Runs every stretch up to the next one's place, this thread and the pool's taking them in
   * order; false when one of them failed.
   */
  static boolean runStretches(Segment[] segments, int[] cuts, int length, int cap, ExecutorService threads) {
    int stretches = segments.length;
    AtomicInteger next = new AtomicInteger();
    AtomicIntegerArray recorded = new AtomicIntegerArray(stretches);
    AtomicBoolean failed = new AtomicBoolean();
    Runnable take = () -> {
      for (int k; (k = next.getAndIncrement()) < stretches;) {
        try {
          segments[k].runUntil(k + 1 < stretches ? cuts[k + 1] : length + 1, k, recorded);
        } catch (RuntimeException | Error e) {
          failed.set(true);
          next.set(stretches);
        }
      }
    };
    // Each helper claims its turn as it begins; one that hasn't begun by the time this thread has
    // taken the last stretch is claimed here instead, so that it never runs and isn't waited for.
    AtomicBoolean[] begun = new AtomicBoolean[THREADS - 1];
    List<Future<?>> helpers = new ArrayList<>();
    for (int h = 0; h < THREADS - 1; h++) {
      AtomicBoolean turn = begun[h] = new AtomicBoolean();
      helpers.add(threads.submit(() -> {
        if (turn.compareAndSet(false, true)) take.run();
      }));
    }
    take.run();
    for (int h = 0; h < THREADS - 1; h++) {
      if (begun[h].compareAndSet(false, true)) continue;
      try {
        helpers.get(h).get();
      } catch (InterruptedException | ExecutionException e) {
        return false;
      }
    }
    return !failed.get();
  }

  // Matcher's append position, which only a match appended moves.
  private static Field appendPosition;

  /** Moves `m`'s append position to `at`, as if a match ending there had been appended; false where it can't. */
  static boolean appendFrom(Matcher m, int at) {
    try {
      if (appendPosition == null) {
        Field field = Matcher.class.getDeclaredField("lastAppendPosition");
        field.setAccessible(true);
        appendPosition = field;
      }
      appendPosition.setInt(m, at);
      return true;
    } catch (ReflectiveOperationException | RuntimeException unknown) {
      return false;
    }
  }

  // The number of greedy group loops that remember where they failed (see `splittable`).
  private static Field closureCount;

  /**
   * Whether a match found at a place is the same whichever search reaches it, as the split search
   * needs. Not for \G (the end of the match before) nor \b{g} (which looks from there to the next
   * boundary); nor where a greedy group loop remembers the places it failed at for the rest of a
   * search, across the places the search starts from. Such patterns run whole.
   */
  static boolean splittable(String source, Pattern pattern) {
    if (source.contains("\\G") || source.contains("\\b{")) return false;
    try {
      if (closureCount == null) {
        Field field = Pattern.class.getDeclaredField("localTCNCount");
        field.setAccessible(true);
        closureCount = field;
      }
      return closureCount.getInt(pattern) == 0;
    } catch (ReflectiveOperationException | RuntimeException unknown) {
      return false;
    }
  }

  /** The matches of the find loop over the whole text on this thread alone. */
  static Found found(Request r, Pattern pattern, int cap) {
    Segment s = new Segment(pattern, r.text, 0, r.replacement, cap, r.maxLength);
    Found out = new Found(s.groups, r.replacement != null);
    for (int i = 0; out.count < cap && s.next(); i++) out.take(s, i);
    return out;
  }

  static synchronized ExecutorService pool() {
    if (pool == null) pool = threads("find");
    return pool;
  }

  // The warm-up's own threads: a run asked for while the warm-up runs never waits behind its stretches.
  private static ExecutorService warmPool;

  static synchronized ExecutorService warmPool() {
    if (warmPool == null) warmPool = threads("warm-up find");
    return warmPool;
  }

  static ExecutorService threads(String name) {
    return Executors.newFixedThreadPool(THREADS - 1, (task) -> {
      Thread thread = new Thread(task, name);
      thread.setDaemon(true);
      return thread;
    });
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
      found = found(r, pattern, global, cap);
    } catch (ReplacementFault e) {
      out.restart().failure("Replacement: " + e.getMessage());
      return;
    }
    int groups = found.groups;
    String[] names = groupNames(pattern, groups);
    out.integer(RUN).integer(groups);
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
          out.unsigned(zigzag(from - start) + 1).signed(spans[at + 2 * g + 1] - from);
        }
      }
      lastEnd = spans[at + 1];
    }
    out.endBlock(block);
    if (found.pieces == null) {
      out.integer(-1);
    } else {
      replacedText(r, found, names, out);
    }
    out.integer(r.tests.length);
    for (String test : r.tests) {
      Matcher t = pattern.matcher(test);
      if (t.find()) out.integer(t.start()).integer(t.end());
      else out.integer(-1).integer(-1);
    }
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

  /**
   * The replaced text in the smaller of its two forms: the text itself with the spans of its first
   * maxMatches pieces, or per replacement its match's place and its piece, the rest being the
   * subject's own.
   */
  static void replacedText(Request r, Found found, String[] names, Answer out) {
    String text = r.text;
    int count = found.count;
    int stride = 2 + 2 * found.groups;
    int[] spans = found.spans.values;
    int[] ends = found.pieceEnds.values;
    StringBuilder pieces = found.pieces;
    long length = text.length() + pieces.length();
    for (int k = 0; k < count; k++) length -= spans[k * stride + 1] - spans[k * stride];
    if (length > r.maxLength) throw new TooLong();
    // Every match's groups are in the answer: where the replacement is a template that makes each
    // piece Matcher made from them, the template alone goes.
    if (count <= r.maxMatches) {
      Template template = Template.of(r.replacement, found.groups, names);
      if (template != null && template.makes(found, text)) {
        out.integer(2).integer(count).integer(template.groups.length);
        for (int p = 0; p < template.groups.length; p++) {
          out.integer(template.groups[p]);
          if (template.groups[p] < 0) out.string(template.literals[p]);
        }
        return;
      }
    }
    int kept = Math.min(count, r.maxMatches);
    boolean piecesAscii = ascii(pieces, 0, pieces.length());
    long piecesBytes = piecesAscii ? pieces.length() : 2L * pieces.length();
    long wholeBytes = length; // as if it were all ASCII; the units' width is added below if needed
    int lastEnd = 0;
    int lastTo = 0; // where the last piece ends in the replaced text
    long shift = 0; // the replaced text's length less the subject's, up to the last match
    for (int k = 0; k < count; k++) {
      int start = spans[k * stride];
      int end = spans[k * stride + 1];
      int from = k == 0 ? 0 : ends[k - 1];
      int size = ends[k] - from;
      piecesBytes += varintSize(zigzag(start - lastEnd)) + varintSize(zigzag(end - start)) + varintSize(size);
      if (k < kept) {
        int to = (int) (start + shift);
        wholeBytes += varintSize(zigzag(to - lastTo)) + varintSize(zigzag(size));
        lastTo = to + size;
      }
      shift += size - (end - start);
      lastEnd = end;
    }
    // The whole text is read for units past ASCII only when the pieces don't already go shorter.
    if (piecesBytes >= wholeBytes) {
      boolean wholeAscii = piecesAscii;
      for (int k = 0, from = 0; k <= count && wholeAscii; k++) {
        int to = k < count ? spans[k * stride] : text.length();
        wholeAscii = ascii(text, from, to);
        if (k < count) from = spans[k * stride + 1];
      }
      if (!wholeAscii) wholeBytes += length;
    }
    if (piecesBytes < wholeBytes) {
      out.integer(1).integer(count);
      int block = out.block();
      lastEnd = 0;
      for (int k = 0; k < count; k++) {
        int start = spans[k * stride];
        int end = spans[k * stride + 1];
        out.signed(start - lastEnd).signed(end - start).unsigned(ends[k] - (k == 0 ? 0 : ends[k - 1]));
        lastEnd = end;
      }
      out.endBlock(block);
      out.text(pieces);
    } else {
      StringBuilder replaced = new StringBuilder((int) length);
      lastEnd = 0;
      for (int k = 0; k < count; k++) {
        replaced.append(text, lastEnd, spans[k * stride]).append(pieces, k == 0 ? 0 : ends[k - 1], ends[k]);
        lastEnd = spans[k * stride + 1];
      }
      replaced.append(text, lastEnd, text.length());
      out.integer(0).integer(count).text(replaced).integer(kept);
      int block = out.block();
      lastTo = 0;
      shift = 0;
      for (int k = 0; k < kept; k++) {
        int start = spans[k * stride];
        int size = ends[k] - (k == 0 ? 0 : ends[k - 1]);
        int to = (int) (start + shift);
        out.signed(to - lastTo).signed(size);
        lastTo = to + size;
        shift += size - (spans[k * stride + 1] - start);
      }
      out.endBlock(block);
    }
  }

  /**
   * A replacement read as Matcher reads it: literal runs (after a backslash, the next unit as it
   * stands) and references to groups by number ($ and the most digits that still name a group) or
   * by name (${name}). Matcher stays the judge: the template is used only where it makes, for every
   * match of a run, the very piece Matcher made.
   */
  static final class Template {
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

  /** One whole answer: a run, or the sentence for what stopped it. */
  static void answer(Request r, Answer out) {
    out.restart();
    if (r.keepOnly) {
      out.integer(KEPT);
      return;
    }
    if (r.text == null) {
      out.integer(TEXT_NEEDED);
      return;
    }
    try {
      run(r, out);
    } catch (TooLong e) {
      out.restart().integer(TOO_LONG);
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

  /** An answer being written, after the frame's 4-byte length, which `send` fills in. */
  static final class Answer {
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
      boolean narrow = ascii(text, 0, text.length());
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
      return unsigned(zigzag(value));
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
      int extra = padded(out.position() - from) - (out.position() - from);
      room(extra);
      for (int k = 0; k < extra; k++) out.put((byte) 0);
      return this;
    }

    Answer failure(String message) {
      return integer(FAILURE).string(message);
    }

    /** Ends a run's answer with the run's own time. */
    void elapsed(long nanos) {
      if (out.getInt(4) == RUN) integer((int) Math.min(Integer.MAX_VALUE, nanos / 1000));
    }

    private final Deflater deflater = new Deflater(Deflater.BEST_SPEED, true);
    private byte[] packed = new byte[1 << 16];

    /**
     * Writes the frame: its big-endian length, then the answer; a long answer deflated (raw
     * deflate) after the kind DEFLATED and its own length, when that makes it shorter.
     */
    void send(OutputStream to) throws IOException {
      int length = out.position() - 4;
      if (length > DEFLATE_FROM && deflate(length, to)) return;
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
      ByteBuffer.wrap(packed).putInt(0, size - 4).order(ByteOrder.LITTLE_ENDIAN).putInt(4, DEFLATED).putInt(8, length);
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

  static void write(OutputStream out, String text) throws IOException {
    byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
    byte[] head = ByteBuffer.allocate(4).putInt(bytes.length).array();
    out.write(head);
    out.write(bytes);
    out.flush();
  }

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
          answer(r, out);
          try {
            out.send(nowhere);
          } catch (IOException e) {
            return;
          }
        }
      }
      synchronized (GlimmetJava.class) {
        if (warmPool != null) warmPool.shutdown();
        warmPool = null;
      }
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
    // A first run before telling the host it is ready, so that the classes of a run are loaded.
    Request warm = new Request();
    warm.pattern = "(?<w>a)|b";
    warm.flags = "g";
    warm.text = "ab";
    warm.replacement = "${w}$1";
    warm.maxMatches = 10;
    warm.maxLength = 100;
    warm.tests = new String[] {"a"};
    answer(warm, answer);
    // The version has only digits, letters, dots, dashes, pluses and underscores.
    write(out, "{\"version\":\"" + System.getProperty("java.version").replaceAll("[^0-9A-Za-z._+-]", "") + "\"}");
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
        Request request = read(ByteBuffer.wrap(payload).order(ByteOrder.LITTLE_ENDIAN));
        long began = System.nanoTime();
        answer(request, answer);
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
