// The matches of a run: Matcher's own find loop over the text, and for a global search of a long
// text the same loop split among threads, each running it over a stretch of the text from its
// place, the stretches' matches joined where a later stretch meets the loop coming from before.

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicIntegerArray;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

final class SplitSearch {
  private SplitSearch() {}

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
          throw new Run.ReplacementFault(e.getMessage());
        }
        appended = m.end();
        pieces.append(scratch, before, scratch.length());
        pieceEnds.add(pieces.length());
        // The replaced text so far, as long as it is from the text's start: past the cap, it would
        // be too long whatever follows.
        if (start - removed + pieces.length() > maxLength) throw new Run.TooLong();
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
    } catch (Run.TooLong e) {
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

  /** Ends the warm-up's own threads once it is done. */
  static synchronized void endWarmPool() {
    if (warmPool != null) warmPool.shutdown();
    warmPool = null;
  }
}
